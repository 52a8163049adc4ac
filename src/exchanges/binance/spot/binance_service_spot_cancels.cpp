#include "exchanges/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/signing/binance_signed_http.h"
#include "exchanges/binance/spot/binance_param_patterns.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"

#include <memory>

namespace kw {

namespace {

const QString kSpotBase = QStringLiteral("spot_http");
const QString kOrderPath = QStringLiteral("/api/v3/order");
const QString kOrderListPath = QStringLiteral("/api/v3/orderList");

Value failed(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

QString refused(const QString& name, const QString& value) {
  return tr(QStringLiteral("binance_cancel_param_refused"), {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
}

QString trimmed(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// The id a cancel names its order (or list) by, for the diagnostic lines.
QString cancelledId(const ValueMap& params) {
  for (const char* key : {"orderId", "origClientOrderId", "algoId", "clientAlgoId", "orderListId", "listClientOrderId"}) {
    const auto found = params.find(QString::fromLatin1(key));
    if (found != params.end()) return binance::valueText(found->second);
  }
  return {};
}

// Why a cancel of this (trimmed, upper-cased) symbol cannot be sent, if it cannot.
std::optional<Value> symbolRefusal(const QString& symbol) {
  if (symbol.isEmpty()) return failed(tr(QStringLiteral("missing_trading_pair")));
  if (!binance::isSymbolParam(symbol)) return failed(refused(QStringLiteral("symbol"), symbol));
  return std::nullopt;
}

}  // namespace

Value BinanceService::readSpotCancelAnswer(const ValueMap& answer) {
  const QString cancelFailed = tr(QStringLiteral("platform_cancel_failed"), {{QStringLiteral("platform"), QStringLiteral("Binance")}});
  if (answer.empty()) return failed(cancelFailed);
  ValueMap out = answer;
  const auto code = answer.find(QStringLiteral("code"));
  const QString codeText = code == answer.end() ? QString() : binance::valueText(code->second).trimmed();
  if (codeText.isEmpty() || codeText == u"0") {
    out[QStringLiteral("success")] = Value(true);
    return Value(std::move(out));
  }
  QString message;
  for (const char* key : {"msg", "message"}) {
    const auto found = answer.find(QString::fromLatin1(key));
    if (found != answer.end() && !found->second.isNull()) {
      message = binance::valueText(found->second).trimmed();
      break;
    }
  }
  out[QStringLiteral("success")] = Value(false);
  out[QStringLiteral("message")] =
      Value(tr(QStringLiteral("platform_error_with_code_message"),
               {{QStringLiteral("platform"), QStringLiteral("Binance")},
                {QStringLiteral("code"), codeText + u' '},
                {QStringLiteral("message"), message.isEmpty() ? cancelFailed : message}}));
  return Value(std::move(out));
}

QCoro::Task<Value> BinanceService::cancelSpotOrder(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                   std::optional<QString> orderId,
                                                   std::optional<QString> clientOrderId) {
  const QString sym = symbol.trimmed().toUpper();
  const QString id = trimmed(orderId);
  const QString clientId = trimmed(clientOrderId);
  if (std::optional<Value> refusal = symbolRefusal(sym)) co_return *refusal;
  if (id.isEmpty() && clientId.isEmpty()) co_return failed(tr(QStringLiteral("missing_order_identifier")));
  ValueMap params;
  params[QStringLiteral("symbol")] = Value(sym);
  if (!id.isEmpty()) {
    if (!binance::isNumericIdParam(id)) co_return failed(refused(QStringLiteral("orderId"), id));
    params[QStringLiteral("orderId")] = Value(id);
  } else {
    if (!binance::isClientIdParam(clientId)) co_return failed(refused(QStringLiteral("origClientOrderId"), clientId));
    params[QStringLiteral("origClientOrderId")] = Value(clientId);
  }
  auto cancelling = cancelOnOrderRoad(
      apiKey, apiSecret, kSpotBase, kOrderPath, params,
      [](const BinanceSignedResult<ValueMap>& answer) { return readSpotCancelAnswer(answer.value); },
      [this, guard = lifetime_.guard(), apiKey, apiSecret, params] {
        return queryOrder(guard, apiKey, apiSecret, kSpotBase, kOrderPath, params);
      });
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> BinanceService::cancelOnOrderRoad(SecretText apiKey, SecretText apiSecret, QString baseKey,
                                                     QString path, ValueMap params, CancelReading readable,
                                                     exchange_shared::OrderLookUp lookUp, bool afterUnansweredTry) {
  // Without a key or secret nothing is sent, so nothing is open to settle.
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return readable({});
  // The cancel's own answer as read, for a look-up that finds no such order.
  auto own = std::make_shared<Value>(readable({}));
  const auto settledBy = [own](const binance::OrderLookUpAnswer& query) {
    const Value settled = binance::settledCancelAnswer(query, *own);
    debugPrint(QStringLiteral("[Binance][cancel][settle] outcome=%1")
                   .arg(binance::valueText(settled.value(QStringLiteral("cancelSettled")))));
    return OrderResult{.success = settled.value(QStringLiteral("success")) == Value(true), .raw = settled};
  };
  exchange_shared::OrderWrite write{
      .labels = {QStringLiteral("Binance"), QStringLiteral("binance_cancel_outcome_unknown")},
      .tag = QStringLiteral("Cancel"),
      .clientOrderId = cancelledId(params),
      .requestId = {},
      .send =
          [this, apiKey, apiSecret, baseKey, path, params](CallContext context) {
            return signedOrderWrite(QStringLiteral("DELETE"), apiKey, apiSecret, baseKey, path, params,
                                    std::move(context));
          },
      .read = [own, readable, afterUnansweredTry](const exchange_shared::WriteAnswer& answer)
          -> std::optional<OrderResult> {
        BinanceSignedResult<ValueMap> result;
        result.ok = answer.status >= 200 && answer.status <= 299 && answer.body.isMap();
        if (answer.body.isMap()) result.value = answer.body.asMap();
        *own = readable(result);
        if (binance::cancelNeedsOrderQuery(result.ok, result.value, afterUnansweredTry)) return std::nullopt;
        return OrderResult{.success = own->value(QStringLiteral("success")) != Value(false), .raw = *own};
      },
      .lookUp = std::move(lookUp),
      .found = [settledBy](const Value& row) { return settledBy({row, Value()}); },
      .notFound = [settledBy](const Value& answer) { return settledBy({std::nullopt, answer}); }};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult result = co_await std::move(writing);
  if (result.raw && result.raw->isMap()) co_return *result.raw;
  // Refused before it was sent (the base's rate-limit hold).
  co_return failed(result.message.value_or(tr(QStringLiteral("platform_cancel_failed"),
                                              {{QStringLiteral("platform"), QStringLiteral("Binance")}})));
}

QCoro::Task<binance::OrderLookUpAnswer> BinanceService::queryOrder(LifetimeGuard guard, SecretText apiKey,
                                                                   SecretText apiSecret, QString baseKey, QString path,
                                                                   ValueMap ids) {
  binance::OrderLookUpAnswer query;
  if (!guard) co_return query;
  auto querying = signedRequest(QStringLiteral("GET"), QStringLiteral("cancel-query"), std::move(apiKey),
                                std::move(apiSecret), std::move(baseKey), std::move(path), std::move(ids),
                                CallContext().withAnswerLimit(binance::kOrderAnswerLimitMs));
  const SignedOutcome outcome = co_await std::move(querying);
  if (!guard) co_return query;
  query.answer = outcome.errorBody;
  if (outcome.answered && outcome.data.isMap() &&
      (outcome.data.contains(QStringLiteral("orderId")) || outcome.data.contains(QStringLiteral("algoId")))) {
    query.row = outcome.data;
  }
  co_return query;
}

QCoro::Task<Value> BinanceService::cancelSpotOrderList(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                       std::optional<QString> listId,
                                                       std::optional<QString> listClientId) {
  const QString sym = symbol.trimmed().toUpper();
  const QString id = trimmed(listId);
  const QString clientId = trimmed(listClientId);
  if (std::optional<Value> refusal = symbolRefusal(sym)) co_return *refusal;
  ValueMap params;
  params[QStringLiteral("symbol")] = Value(sym);
  // A list id that is no exchange id gives way to the list's client id.
  if (binance::isNumericIdParam(id)) {
    params[QStringLiteral("orderListId")] = Value(id);
  } else if (!clientId.isEmpty()) {
    if (!binance::isClientIdParam(clientId)) co_return failed(refused(QStringLiteral("listClientOrderId"), clientId));
    params[QStringLiteral("listClientOrderId")] = Value(clientId);
  } else {
    co_return failed(tr(QStringLiteral("missing_order_identifier")));
  }
  // The list query names the list's client id origClientOrderId and takes no symbol.
  ValueMap ids;
  if (const auto byId = params.find(QStringLiteral("orderListId")); byId != params.end()) {
    ids[QStringLiteral("orderListId")] = byId->second;
  } else {
    ids[QStringLiteral("origClientOrderId")] = Value(clientId);
  }
  auto cancelling = cancelOnOrderRoad(
      apiKey, apiSecret, kSpotBase, kOrderListPath, std::move(params),
      [](const BinanceSignedResult<ValueMap>& answer) { return readSpotCancelAnswer(answer.value); },
      [this, guard = lifetime_.guard(), apiKey, apiSecret, sym, ids] {
        return queryOrderList(guard, apiKey, apiSecret, sym, ids);
      });
  co_return co_await std::move(cancelling);
}

QCoro::Task<binance::OrderLookUpAnswer> BinanceService::queryOrderList(LifetimeGuard guard, SecretText apiKey,
                                                                       SecretText apiSecret, QString symbol,
                                                                       ValueMap ids) {
  binance::OrderLookUpAnswer query;
  if (!guard) co_return query;
  const CallContext limit = CallContext().withAnswerLimit(binance::kOrderAnswerLimitMs);
  auto querying = signedRequest(QStringLiteral("GET"), QStringLiteral("list-cancel-query"), apiKey, apiSecret,
                                kSpotBase, kOrderListPath, std::move(ids), limit);
  const SignedOutcome outcome = co_await std::move(querying);
  if (!guard) co_return query;
  query.answer = outcome.errorBody;
  if (!outcome.answered || !outcome.data.isMap() || !outcome.data.contains(QStringLiteral("orderListId"))) {
    co_return query;
  }
  // The list answers its own state only; its legs tell a cancelled list
  // from one that ended in a fill. An unreadable state stays unknown.
  QString status;
  const QString state = binance::valueText(outcome.data.value(QStringLiteral("listOrderStatus"))).trimmed().toUpper();
  if (state == u"EXECUTING") status = QStringLiteral("NEW");
  const Value legs = outcome.data.value(QStringLiteral("orders"));
  if (state == u"ALL_DONE" && legs.isList() && legs.size() > 0) {
    status = QStringLiteral("CANCELED");
    for (qsizetype i = 0; i < legs.size() && status == u"CANCELED"; ++i) {
      ValueMap leg;
      leg[QStringLiteral("symbol")] = Value(symbol);
      leg[QStringLiteral("orderId")] = Value(binance::valueText(legs.at(i).value(QStringLiteral("orderId"))));
      auto legQuery = signedRequest(QStringLiteral("GET"), QStringLiteral("list-cancel-query"), apiKey, apiSecret,
                                    kSpotBase, kOrderPath, std::move(leg), limit);
      const SignedOutcome legOutcome = co_await std::move(legQuery);
      if (!guard) co_return binance::OrderLookUpAnswer{};
      const QString legState = legOutcome.answered && legOutcome.data.isMap()
                                   ? binance::valueText(legOutcome.data.value(QStringLiteral("status"))).trimmed().toUpper()
                                   : QString();
      if (legState == u"FILLED" || legState == u"PARTIALLY_FILLED") {
        status = QStringLiteral("FILLED");
      } else if (legState != u"CANCELED" && legState != u"EXPIRED" && legState != u"EXPIRED_IN_MATCH" &&
                 legState != u"REJECTED") {
        status.clear();
      }
    }
  }
  Value row = outcome.data.shallowCopy();
  row.insert(QStringLiteral("status"), status);
  query.row = row;
  co_return query;
}

}  // namespace kw
