#include "exchanges/bitget/futures/bitget_futures_cancel.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bit_get_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

namespace kw::bitget {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

const QString kCancelPath = QStringLiteral("/api/v2/mix/order/cancel-order");
const QString kCancelPlanPath = QStringLiteral("/api/v2/mix/order/cancel-plan-order");
const QString kPlanPendingPath = QStringLiteral("/api/v2/mix/order/orders-plan-pending");
const QString kPlanHistoryPath = QStringLiteral("/api/v2/mix/order/orders-plan-history");
constexpr int kStrictChecks = 20;
constexpr qint64 kStrictPauseMs = 400;
constexpr int kBackgroundChecks = 8;
constexpr qint64 kBackgroundPauseMs = 500;

QString text(const Value& row, const char* key) { return valueText(row.value(QString::fromLatin1(key))).trimmed(); }

Value failure(const QString& message, std::optional<Value> raw = std::nullopt) {
  Value out = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
  if (raw) out.insert(QStringLiteral("raw"), *raw);
  return out;
}

QString translated(const char* key) {
  return tr(QString::fromLatin1(key), {{QStringLiteral("platform"), QStringLiteral("Bitget")}});
}

// What a signed POST brought: the answer map (accepted or refused), or
// none with what the transport said.
struct Posted {
  std::optional<Value> answer;
  QString rawText;
};

QCoro::Task<Posted> postSigned(CancelKeys keys, Value body, QString path) {
  Posted out;
  try {
    auto posting = BitGetService::to().signedPost(keys.apiKey, keys.apiPassphrase, keys.apiSecret, std::move(body),
                                                 path);
    const HttpServiceResponse<Value> answer = co_await std::move(posting);
    out.rawText = answer.body;
    if (answer.statusCode != 0 && answer.data && answer.data->isMap()) out.answer = *answer.data;
  } catch (const HttpFailure& failure) {
    const Value body = failure.response() ? failure.response()->data.value_or(Value()) : Value();
    if (body.isMap() && body.contains(QStringLiteral("code"))) out.answer = body;
    else out.rawText = QString::fromUtf8(failure.what());
  } catch (...) {
    out.rawText = describeException(std::current_exception());
  }
  co_return out;
}

// The accepted answer's shape, or the failure its data carries.
Value acceptedAnswer(const Value& answer) {
  const Value data = answer.value(QStringLiteral("data"));
  if (data.isMap()) {
    if (auto failed = cancelFailureMessage(data)) return failure(*failed, data);
    Value out = data.shallowCopy();
    out.insert(QStringLiteral("success"), true);
    return out;
  }
  if (data.isList()) {
    if (auto failed = cancelFailureMessageFromList(data)) return failure(*failed, data);
    return Value::object({{QStringLiteral("success"), true}, {QStringLiteral("successList"), data}});
  }
  return Value::object({{QStringLiteral("success"), true}, {QStringLiteral("raw"), answer}});
}

bool isSuccessAnswer(const Value& answer) { return answer.value(QStringLiteral("success")).toBool(); }

QString resolveProductType(const QString& given, const QString& symbol) {
  const QString type = given.trimmed().toUpper();
  if (!type.isEmpty()) return type;
  const QString s = symbol.toUpper();
  if (s.endsWith(u"USDC")) return QStringLiteral("USDC-FUTURES");
  if (s.endsWith(u"USDT")) return QStringLiteral("USDT-FUTURES");
  return QStringLiteral("COIN-FUTURES");
}

QString resolveMarginCoin(const QString& given, const QString& productType) {
  const QString coin = given.trimmed();
  if (!coin.isEmpty()) return coin;
  if (productType == u"USDT-FUTURES") return QStringLiteral("USDT");
  if (productType == u"USDC-FUTURES") return QStringLiteral("USDC");
  return {};
}

bool rowMatches(const Value& row, const QString& orderId, const QString& clientOrderId) {
  if (!orderId.isEmpty()) return valueText(firstPresent(row, {"orderId", "planId", "id"})).trimmed() == orderId;
  return valueText(firstPresent(row, {"clientOid", "clientOrderId"})).trimmed() == clientOrderId;
}

// The pending plan rows of one plan type; none when the query failed.
QCoro::Task<std::optional<ValueList>> pendingPlans(CancelKeys keys, QString productType, QString symbol,
                                                   QString planType) {
  ValueMap query{{QStringLiteral("productType"), Value(productType)},
                 {QStringLiteral("symbol"), Value(symbol)},
                 {QStringLiteral("planType"), Value(planType)}};
  try {
    auto getting = BitGetService::to().signedGet(keys.apiKey, keys.apiPassphrase, keys.apiSecret, kPlanPendingPath,
                                                std::move(query));
    const HttpServiceResponse<Value> answer = co_await std::move(getting);
    const Value body = answer.data.value_or(Value());
    if (answer.statusCode == 0 || !isOkResponse(body)) co_return std::nullopt;
    co_return BitGetService::extractListFromResponse(body);
  } catch (...) {
    debugPrint(QStringLiteral("Bitget pending plan query error(planType=%1): %2")
                   .arg(planType, describeException(std::current_exception())));
  }
  co_return std::nullopt;
}

QCoro::Task<QString> detectPendingPlanType(CancelKeys keys, QString orderId, QString clientOrderId,
                                           QString productType, QString symbol) {
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return QString();
  for (const QString& planType : {QStringLiteral("normal_plan"), QStringLiteral("profit_loss")}) {
    auto querying = pendingPlans(keys, productType, symbol, planType);
    const std::optional<ValueList> rows = co_await std::move(querying);
    if (!rows) continue;
    for (const Value& row : *rows) {
      if (!rowMatches(row, orderId, clientOrderId)) continue;
      const QString found = text(row, "planType").toLower();
      co_return found.isEmpty() ? planType : found;
    }
  }
  co_return QString();
}

// True when a query completed without finding the order.
QCoro::Task<bool> verifyPlanOrderCanceled(CancelKeys keys, QString orderId, QString clientOrderId, QString planType,
                                          QString productType, QString symbol) {
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return true;
  bool answered = false;
  for (const QString& type : buildVerifyPlanTypeCandidates(planType)) {
    auto querying = pendingPlans(keys, productType, symbol, type);
    const std::optional<ValueList> rows = co_await std::move(querying);
    if (!rows) continue;
    answered = true;
    for (const Value& row : *rows) {
      if (rowMatches(row, orderId, clientOrderId)) co_return false;
    }
  }
  co_return answered;
}

QCoro::Task<bool> verifyPlanOrderCanceledWithRetry(CancelKeys keys, QString orderId, QString clientOrderId,
                                                   QString planType, QString productType, QString symbol,
                                                   qint64 pauseMs, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) co_await scheduler().delay(pauseMs);
    auto checking = verifyPlanOrderCanceled(keys, orderId, clientOrderId, planType, productType, symbol);
    if (co_await std::move(checking)) co_return true;
  }
  co_return false;
}

QCoro::Task<void> verifyInBackground(CancelKeys keys, QString orderId, QString clientOrderId, QString planType,
                                     QString productType, QString symbol) {
  auto checking = verifyPlanOrderCanceledWithRetry(keys, orderId, clientOrderId, planType, productType, symbol,
                                                   kBackgroundPauseMs, kBackgroundChecks);
  if (!co_await std::move(checking)) {
    debugPrint(QStringLiteral("[Bitget][cancel-plan] background verify not canceled: symbol=%1, planType=%2, "
                              "orderId=%3, clientOrderId=%4")
                   .arg(symbol, planType, orderId, clientOrderId));
  }
}

// The status of a plan order no longer pending, from the plan history
// ("cancelled", "executed", ...); empty while it is still pending or when
// no query says.
QCoro::Task<QString> settleEndedPlanOrder(CancelKeys keys, QString orderId, QString clientOrderId, QString planType,
                                          QString productType, QString symbol) {
  auto pending = verifyPlanOrderCanceled(keys, orderId, clientOrderId, planType, productType, symbol);
  if (!co_await std::move(pending)) co_return QString();
  for (const QString& type : buildVerifyPlanTypeCandidates(planType)) {
    ValueMap query{{QStringLiteral("productType"), Value(productType)},
                   {QStringLiteral("symbol"), Value(symbol)},
                   {QStringLiteral("planType"), Value(type)}};
    if (!orderId.isEmpty()) query[QStringLiteral("orderId")] = Value(orderId);
    else query[QStringLiteral("clientOid")] = Value(clientOrderId);
    try {
      auto getting = BitGetService::to().signedGet(keys.apiKey, keys.apiPassphrase, keys.apiSecret, kPlanHistoryPath,
                                                  std::move(query));
      const HttpServiceResponse<Value> answer = co_await std::move(getting);
      const Value body = answer.data.value_or(Value());
      if (answer.statusCode == 0 || !isOkResponse(body)) continue;
      for (const Value& row : BitGetService::extractListFromResponse(body)) {
        if (rowMatches(row, orderId, clientOrderId)) co_return text(row, "planStatus").toLower();
      }
    } catch (...) {
      debugPrint(QStringLiteral("Bitget plan history query error(planType=%1): %2")
                     .arg(type, describeException(std::current_exception())));
    }
  }
  co_return QString();
}

}  // namespace

std::optional<QString> cancelFailureMessage(const Value& data) {
  const Value failures = firstPresent(data, {"failureList", "failList", "failures", "failure"});
  if (!failures.isList() || failures.size() == 0) return std::nullopt;
  const Value first = failures.at(0);
  QString message = first.isMap() ? valueText(firstPresent(first, {"errorCode", "code"})).trimmed() + u' ' +
                                        valueText(firstPresent(first, {"errorMsg", "msg", "message"})).trimmed()
                                  : valueText(first);
  message = message.trimmed();
  return message.isEmpty() ? QStringLiteral("Bitget 撤单失败") : message;
}

std::optional<QString> cancelFailureMessageFromList(const Value& list) {
  for (const Value& element : list.asList()) {
    if (!element.isMap()) continue;
    const QString code = valueText(firstPresent(element, {"errorCode", "code"})).trimmed();
    const QString message = valueText(firstPresent(element, {"errorMsg", "msg", "message"})).trimmed();
    const Value success = element.value(QStringLiteral("success"));
    const bool failed = (success.isBool() && !success.toBool()) || (!code.isEmpty() && code != u"0" && code != u"00000");
    if (!failed) continue;
    const QString out = (code + u' ' + message).trimmed();
    return out.isEmpty() ? QStringLiteral("Bitget 撤单失败") : out;
  }
  return std::nullopt;
}

QStringList buildCancelPlanTypeCandidates(const QString& detectedText, const QString& requestedText) {
  const QString detected = detectedText.trimmed().toLower();
  const QString requested = requestedText.trimmed().toLower();
  const QString base = detected.isEmpty() ? requested : detected;
  QStringList out;
  if (!detected.isEmpty()) out << detected;
  if (!requested.isEmpty() && requested != detected) out << requested;
  if (!base.isEmpty()) out << base;
  if (base == u"profit_plan" || base == u"loss_plan" || base == u"pos_profit" || base == u"pos_loss") {
    out << QStringLiteral("profit_loss");
  }
  if (base == u"profit_loss") {
    out << QStringLiteral("profit_plan") << QStringLiteral("loss_plan") << QStringLiteral("pos_profit")
        << QStringLiteral("pos_loss");
  }
  if (base.isEmpty()) {
    out << QStringLiteral("profit_loss") << QStringLiteral("profit_plan") << QStringLiteral("loss_plan")
        << QStringLiteral("pos_profit") << QStringLiteral("pos_loss") << QStringLiteral("normal_plan")
        << QStringLiteral("moving_plan");
  }
  out << QString();
  out.removeDuplicates();
  return out;
}

QStringList buildVerifyPlanTypeCandidates(const QString& planTypeText) {
  const QString planType = planTypeText.trimmed().toLower();
  QString mapped;
  if (planType == u"normal_plan") mapped = planType;
  else if (QStringList{"profit_loss", "profit_plan", "loss_plan", "pos_profit", "pos_loss", "moving_plan"}.contains(planType))
    mapped = QStringLiteral("profit_loss");
  QStringList out;
  if (!mapped.isEmpty()) out << mapped;
  if (planType != u"normal_plan") out << QStringLiteral("normal_plan");
  if (planType != u"profit_loss") out << QStringLiteral("profit_loss");
  out.removeDuplicates();
  return out;
}

QCoro::Task<Value> cancelFuturesOrderByMap(CancelKeys keys, Value row) {
  const QString symbol = valueText(row.value(QStringLiteral("symbol")));
  QString orderId = valueText(row.value(QStringLiteral("orderId")));
  QString clientOrderId = valueText(row.value(QStringLiteral("clientOrderId")));
  const QString productType = resolveProductType(valueText(row.value(QStringLiteral("productType"))), symbol);
  const QString marginCoin = resolveMarginCoin(valueText(row.value(QStringLiteral("marginCoin"))), productType);
  if (!orderId.isEmpty()) clientOrderId.clear();
  if (row.value(QStringLiteral("isPlan")).toBool() || row.value(QStringLiteral("isAlgo")).toBool()) {
    auto cancelling = cancelFuturesPlanOrder(keys, clientOrderId, marginCoin, orderId,
                                             valueText(row.value(QStringLiteral("planType"))), productType,
                                             row.value(QStringLiteral("strictPlanCancelVerify")).toBool(), symbol);
    co_return co_await std::move(cancelling);
  }
  auto cancelling = cancelFuturesOrder(keys, symbol, productType, marginCoin, orderId, clientOrderId);
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> cancelFuturesOrder(CancelKeys keys, QString symbol, QString productType, QString marginCoin,
                                      QString orderId, QString clientOrderId) {
  orderId = orderId.trimmed();
  clientOrderId = clientOrderId.trimmed();
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return Value::map();
  Value body = Value::map();
  body.insert(QStringLiteral("symbol"), symbol);
  body.insert(QStringLiteral("productType"), productType);
  if (!marginCoin.trimmed().isEmpty()) body.insert(QStringLiteral("marginCoin"), marginCoin.trimmed());
  if (!orderId.isEmpty()) body.insert(QStringLiteral("orderId"), orderId);
  else body.insert(QStringLiteral("clientOid"), clientOrderId);
  auto posting = postSigned(keys, body, kCancelPath);
  const Posted posted = co_await std::move(posting);
  if (!posted.answer) co_return failure(translated("platform_cancel_request_failed_check_network"));
  if (!isOkResponse(*posted.answer)) {
    const QString message = resolveApiError(*posted.answer);
    debugPrint(QStringLiteral("Bitget cancel order error: ") + message);
    co_return failure(message, *posted.answer);
  }
  co_return acceptedAnswer(*posted.answer);
}

QCoro::Task<Value> cancelFuturesPlanOrder(CancelKeys keys, QString clientOrderId, QString marginCoin, QString orderId,
                                          QString planType, QString productType, bool strictVerify, QString symbol) {
  orderId = orderId.trimmed();
  clientOrderId = clientOrderId.trimmed();
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return Value::map();
  const Value idEntry = orderId.isEmpty() ? Value::object({{QStringLiteral("clientOid"), clientOrderId}})
                                          : Value::object({{QStringLiteral("orderId"), orderId}});
  QString detected;
  if (planType.trimmed().isEmpty()) {
    auto detecting = detectPendingPlanType(keys, orderId, clientOrderId, productType, symbol);
    detected = co_await std::move(detecting);
  }
  const QStringList candidates = buildCancelPlanTypeCandidates(detected, planType);
  debugPrint(QStringLiteral("[Bitget][cancel-plan] detectedPlanType=%1, requestPlanType=%2, candidates=%3")
                 .arg(detected, planType.trimmed(), candidates.join(u',')));
  QString message = translated("platform_conditional_cancel_failed");
  std::optional<Value> raw;
  for (const QString& candidate : candidates) {
    Value body = Value::map();
    body.insert(QStringLiteral("symbol"), symbol);
    body.insert(QStringLiteral("productType"), productType);
    if (!marginCoin.trimmed().isEmpty()) body.insert(QStringLiteral("marginCoin"), marginCoin.trimmed());
    if (!candidate.isEmpty()) body.insert(QStringLiteral("planType"), candidate);
    body.insert(QStringLiteral("orderIdList"), Value(ValueList{idEntry}));
    auto posting = postSigned(keys, body, kCancelPlanPath);
    const Posted posted = co_await std::move(posting);
    if (!posted.answer) {
      message = translated("platform_conditional_cancel_request_failed_check_network");
      raw = Value(posted.rawText);
      continue;
    }
    if (!isOkResponse(*posted.answer)) {
      message = resolveApiError(*posted.answer);
      raw = *posted.answer;
      debugPrint(QStringLiteral("Bitget cancel plan order error(planType=%1): %2").arg(candidate, message));
      continue;
    }
    const Value answer = acceptedAnswer(*posted.answer);
    if (!isSuccessAnswer(answer)) {
      message = answer.value(QStringLiteral("message")).toString();
      raw = answer.value(QStringLiteral("raw"));
      continue;
    }
    if (strictVerify) {
      debugPrint(QStringLiteral("[Bitget][cancel-plan] strict-verify candidate=%1, symbol=%2, orderId=%3, "
                                "clientOrderId=%4")
                     .arg(candidate, symbol, orderId, clientOrderId));
      // A strict cancel answers once the order has left the pending lists.
      auto checking = verifyPlanOrderCanceledWithRetry(keys, orderId, clientOrderId, candidate, productType, symbol,
                                                       kStrictPauseMs, kStrictChecks);
      if (!co_await std::move(checking)) {
        co_return failure(tr(QStringLiteral("bitget_plan_cancel_still_pending")), answer);
      }
      co_return answer;
    }
    spawn(verifyInBackground(keys, orderId, clientOrderId, candidate, productType, symbol));
    co_return answer;
  }
  if (strictVerify) {
    // A cancel whose answer was lost may have gone through, and its resend
    // then finds nothing to cancel: the order's own record says which.
    auto settling = settleEndedPlanOrder(keys, orderId, clientOrderId, planType, productType, symbol);
    const QString status = co_await std::move(settling);
    debugPrint(QStringLiteral("[Bitget][cancel-plan] strict-settle symbol=%1, orderId=%2, clientOrderId=%3, status=%4")
                   .arg(symbol, orderId, clientOrderId, status));
    if (status == u"cancelled" || status == u"canceled") {
      co_return Value::object({{QStringLiteral("success"), true}, {QStringLiteral("settledBy"), QStringLiteral("history")}});
    }
  }
  co_return failure(message, raw);
}

}  // namespace kw::bitget
