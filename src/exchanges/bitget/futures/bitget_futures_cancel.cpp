#include "exchanges/bitget/futures/bitget_futures_cancel.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/spot/bitget_order_write.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

namespace kw::bitget {

namespace {

using exchange_shared::firstPresent;
using value_readers::valueText;

const QString kPlatform = QStringLiteral("Bitget");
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

// The plan order as the exchange holds it: its pending row, else its row in
// the plan history (whose "planStatus" says "cancelled" or "executed").
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpPlanOrder(CancelKeys keys, QString orderId,
                                                                QString clientOrderId, QString planType,
                                                                QString productType, QString symbol) {
  const OrderAccount account = accountOf(keys.apiKey, keys.apiSecret, keys.apiPassphrase);
  const RowPick pick = [orderId, clientOrderId](const Value& data) { return orderRowById(data, orderId, clientOrderId); };
  exchange_shared::OrderLookUpAnswer found;
  for (const QString& path : {kPlanPendingPath, kPlanHistoryPath}) {
    for (const QString& type : buildVerifyPlanTypeCandidates(planType)) {
      ValueMap query{{QStringLiteral("productType"), Value(productType)},
                     {QStringLiteral("symbol"), Value(symbol)},
                     {QStringLiteral("planType"), Value(type)}};
      if (path == kPlanHistoryPath) {
        if (!orderId.isEmpty()) query[QStringLiteral("orderId")] = Value(orderId);
        else query[QStringLiteral("clientOid")] = Value(clientOrderId);
      }
      auto looking = lookUpOnce(account, path, std::move(query), pick);
      found = co_await std::move(looking);
      if (found.row) co_return found;
    }
  }
  co_return found;
}

exchange_shared::OrderLookUp planOrderLookUp(CancelKeys keys, QString orderId, QString clientOrderId,
                                             QString planType, QString productType, QString symbol) {
  return [=] { return lookUpPlanOrder(keys, orderId, clientOrderId, planType, productType, symbol); };
}

// What a plan order found after its cancel went wrong means: cancelled is
// done; still pending or executed is not.
OrderResult planCancelFound(const Value& row) {
  const QString status = text(row, "planStatus").toLower();
  if (status == u"cancelled" || status == u"canceled") {
    return OrderResult::ok(kPlatform,
                           Value::object({{QStringLiteral("success"), true},
                                          {QStringLiteral("cancelSettled"), true},
                                          {QStringLiteral("orderId"), text(row, "orderId")}}),
                           {});
  }
  if (status == u"live" || status.isEmpty()) {
    return OrderResult::fail(tr(QStringLiteral("bitget_plan_cancel_still_pending")), kPlatform, {}, row);
  }
  return OrderResult::fail(tr(QStringLiteral("order_no_longer_open")), kPlatform, {}, row);
}

// What a normal order found after its cancel went wrong means.
OrderResult cancelFound(const Value& row) {
  const QString state = text(row, "state").isEmpty() ? text(row, "status").toLower() : text(row, "state").toLower();
  if (state == u"canceled" || state == u"cancelled") {
    return OrderResult::ok(kPlatform,
                           Value::object({{QStringLiteral("success"), true},
                                          {QStringLiteral("cancelSettled"), true},
                                          {QStringLiteral("orderId"), text(row, "orderId")}}),
                           {});
  }
  if (state == u"filled") return OrderResult::fail(tr(QStringLiteral("order_no_longer_open")), kPlatform, {}, row);
  return OrderResult::fail(tr(QStringLiteral("bitget_cancel_not_done"), {{QStringLiteral("orderId"), text(row, "orderId")}}),
                           kPlatform, {}, row);
}

// The cancel's result as the cancel roads answer it.
Value cancelValueOf(const OrderResult& result) {
  const Value raw = result.raw.value_or(Value());
  if (!result.success) return failure(result.message.value_or(translated("platform_cancel_failed")), raw.isNull() ? std::nullopt : std::optional<Value>(raw));
  if (raw.value(QStringLiteral("cancelSettled")).toBool()) return raw;
  return acceptedAnswer(raw);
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
  return message.isEmpty() ? tr(QStringLiteral("bitget_cancel_failed")) : message;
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
    return out.isEmpty() ? tr(QStringLiteral("bitget_cancel_failed")) : out;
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
  const OrderAccount account = accountOf(keys.apiKey, keys.apiSecret, keys.apiPassphrase);
  exchange_shared::OrderWrite write =
      orderWrite(account, kCancelPath, body, QStringLiteral("Cancel"), orderId.isEmpty() ? clientOrderId : orderId,
                 {}, "bitget_cancel_unconfirmed");
  // "Order does not exist" may answer a cancel that went through just
  // before: the order's own state decides.
  write.read = [](const exchange_shared::WriteAnswer& answer) -> std::optional<OrderResult> {
    if (answerCode(answer.body) == u"40768") return std::nullopt;
    return readWriteAnswer(answer);
  };
  ValueMap query{{QStringLiteral("symbol"), Value(symbol)}, {QStringLiteral("productType"), Value(productType)}};
  if (!orderId.isEmpty()) query[QStringLiteral("orderId")] = Value(orderId);
  else query[QStringLiteral("clientOid")] = Value(clientOrderId);
  write.lookUp = [account, query, orderId, clientOrderId] {
    return lookUpOnce(account, QStringLiteral("/api/v2/mix/order/detail"), query,
                      [orderId, clientOrderId](const Value& data) { return orderRowById(data, orderId, clientOrderId); });
  };
  write.found = cancelFound;
  auto sending = sendWrite(std::move(write));
  const WriteOutcome sent = co_await std::move(sending);
  if (!sent.result.success) debugPrint(QStringLiteral("Bitget cancel order error: ") + sent.result.message.value_or(QString()));
  // "Does not exist", and the look-up finds no such order: the refusal.
  if (!sent.result.success && !sent.found && answerCode(sent.answer) == u"40768") {
    co_return failure(resolveApiError(sent.answer), sent.answer);
  }
  co_return cancelValueOf(sent.result);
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
  const OrderAccount account = accountOf(keys.apiKey, keys.apiSecret, keys.apiPassphrase);
  QString message = translated("platform_conditional_cancel_failed");
  std::optional<Value> raw;
  for (const QString& candidate : candidates) {
    Value body = Value::map();
    body.insert(QStringLiteral("symbol"), symbol);
    body.insert(QStringLiteral("productType"), productType);
    if (!marginCoin.trimmed().isEmpty()) body.insert(QStringLiteral("marginCoin"), marginCoin.trimmed());
    if (!candidate.isEmpty()) body.insert(QStringLiteral("planType"), candidate);
    body.insert(QStringLiteral("orderIdList"), Value(ValueList{idEntry}));
    exchange_shared::OrderWrite write =
        orderWrite(account, kCancelPlanPath, body, QStringLiteral("CancelPlan"),
                   orderId.isEmpty() ? clientOrderId : orderId, {}, "bitget_cancel_unconfirmed");
    // An accepted answer whose failure list names the order is this plan
    // type's refusal: the next type is tried.
    write.read = [](const exchange_shared::WriteAnswer& sent) -> std::optional<OrderResult> {
      std::optional<OrderResult> read = readWriteAnswer(sent);
      if (!read || !read->success) return read;
      const Value shaped = acceptedAnswer(sent.body);
      if (isSuccessAnswer(shaped)) return read;
      return OrderResult::fail(shaped.value(QStringLiteral("message")).toString(), kPlatform, {},
                               shaped.value(QStringLiteral("raw")));
    };
    write.lookUp = planOrderLookUp(keys, orderId, clientOrderId, candidate, productType, symbol);
    write.found = planCancelFound;
    auto sending = sendWrite(std::move(write));
    const WriteOutcome sent = co_await std::move(sending);
    if (!sent.result.success) {
      if (!sent.refusal) co_return cancelValueOf(sent.result);
      message = sent.result.message.value_or(message);
      raw = sent.result.raw;
      debugPrint(QStringLiteral("Bitget cancel plan order error(planType=%1): %2").arg(candidate, message));
      continue;
    }
    const Value settledAnswer = sent.result.raw.value_or(Value());
    if (settledAnswer.value(QStringLiteral("cancelSettled")).toBool()) co_return settledAnswer;
    const Value answer = acceptedAnswer(settledAnswer);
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
    // Every plan type refused: the cancel may have gone through before
    // (another window, an earlier try), and the order's own record says so.
    auto settling = exchange_shared::settleByLookUp(
        {kPlatform, QStringLiteral("bitget_cancel_unconfirmed")},
        planOrderLookUp(keys, orderId, clientOrderId, planType, productType, symbol), QStringLiteral("CancelPlan"),
        orderId.isEmpty() ? clientOrderId : orderId, {}, planCancelFound);
    const OrderResult settled = co_await std::move(settling);
    debugPrint(QStringLiteral("[Bitget][cancel-plan] strict-settle symbol=%1, orderId=%2, clientOrderId=%3, settled=%4")
                   .arg(symbol, orderId, clientOrderId, settled.success ? QStringLiteral("true") : QStringLiteral("false")));
    if (settled.success) co_return settled.raw.value_or(Value());
  }
  co_return failure(message, raw);
}

}  // namespace kw::bitget
