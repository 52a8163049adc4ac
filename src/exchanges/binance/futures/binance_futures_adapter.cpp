#include "exchanges/binance/futures/binance_futures_adapter.h"

#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/trade_platform.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/market/binance_step_rounding.h"
#include "exchanges/binance/signing/binance_signed_http.h"
#include "exchanges/binance/signing/binance_signing.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/spot/binance_param_patterns.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Binance");
constexpr qint64 kRecvWindowMs = 60000;

// The adapter's own addresses by role; the exchange table's overrides reach them.
struct BuiltInAddress {
  const char* role;
  const char* address;
};
constexpr BuiltInAddress kBuiltInAddresses[] = {
    {"futures_order_ws", "wss://ws-fapi.binance.com/ws-fapi/v1"},
};

// Text extras and the values the exchange accepts for each.
struct TextExtra {
  const char* key;
  QStringList accepted;  // empty: checked elsewhere
  bool conditionalOnly = false;
};
const std::vector<TextExtra>& textExtras() {
  static const std::vector<TextExtra> extras{
      {"positionSide", {"BOTH", "LONG", "SHORT"}},
      {"workingType", {"MARK_PRICE", "CONTRACT_PRICE"}},
      {"newOrderRespType", {"ACK", "RESULT"}},
      {"priceMatch",
       {"NONE", "OPPONENT", "OPPONENT_5", "OPPONENT_10", "OPPONENT_20", "QUEUE", "QUEUE_5", "QUEUE_10", "QUEUE_20"}},
      {"selfTradePreventionMode", {"NONE", "EXPIRE_TAKER", "EXPIRE_MAKER", "EXPIRE_BOTH"}},
      {"algoOrderType", {"STOP_MARKET", "TAKE_PROFIT_MARKET", "STOP", "TAKE_PROFIT", "TRAILING_STOP_MARKET"}, true},
      {"clientAlgoId", {}, true},
  };
  return extras;
}
const QStringList kTimeInForce{"GTC", "IOC", "FOK", "GTX", "GTD"};

QString refusal(const QString& name, const QString& value) {
  return tr(QStringLiteral("binance_order_param_refused"), {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
}

QString trimmedText(const Value& value) { return value.isString() ? value.stringRef().trimmed() : QString(); }

// A number from extra as frame text: the JSON form and the signed text agree.
std::optional<QString> numberText(const Value& value) {
  if (value.isInt()) return QString::number(value.toInt());
  std::optional<double> number = value.isReal() || value.isString() ? binance::toDouble(value) : std::nullopt;
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return binance::fmtNum(*number);
}

bool readsTrue(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isInt()) return value.toInt() != 0;
  if (value.isReal()) return value.toDouble() != 0;
  const QString text = trimmedText(value).toLower();
  return text == u"true" || text == u"1";
}

void convertToConditional(ValueMap& params, const OrderRequest& request) {
  params[QStringLiteral("algoType")] = Value(QStringLiteral("CONDITIONAL"));
  if (auto stop = params.find(QStringLiteral("stopPrice")); stop != params.end()) {
    Value trigger = stop->second;
    params.erase(stop);
    params[QStringLiteral("triggerPrice")] = trigger;
  }
  if (auto algoType = params.find(QStringLiteral("algoOrderType")); algoType != params.end()) {
    params[QStringLiteral("type")] = algoType->second;
    params.erase(QStringLiteral("algoOrderType"));
  }
  if (params.contains(QStringLiteral("newClientOrderId")) && !params.contains(QStringLiteral("clientAlgoId"))) {
    params[QStringLiteral("clientAlgoId")] = params.at(QStringLiteral("newClientOrderId"));
    params.erase(QStringLiteral("newClientOrderId"));
  }
  const QString priceType = trimmedText(request.extra.value(QStringLiteral("triggerPriceType"))).toLower();
  if (priceType == u"mark") params[QStringLiteral("workingType")] = Value(QStringLiteral("MARK_PRICE"));
  if (priceType == u"latest") params[QStringLiteral("workingType")] = Value(QStringLiteral("CONTRACT_PRICE"));
  const QString type = OrderRows::upperText(params[QStringLiteral("type")]);
  const bool marketType = type == u"STOP_MARKET" || type == u"TAKE_PROFIT_MARKET";
  if (marketType) {
    params.erase(QStringLiteral("price"));
    params.erase(QStringLiteral("timeInForce"));
  } else if (type == u"STOP" || type == u"TAKE_PROFIT") {
    if (params.contains(QStringLiteral("priceMatch"))) params.erase(QStringLiteral("price"));
    if (!params.contains(QStringLiteral("timeInForce"))) params[QStringLiteral("timeInForce")] = Value(QStringLiteral("GTC"));
    params.erase(QStringLiteral("priceProtect"));
  }
  if (marketType && params.contains(QStringLiteral("closePosition")) &&
      readsTrue(params.at(QStringLiteral("closePosition")))) {
    params.erase(QStringLiteral("quantity"));
    params.erase(QStringLiteral("reduceOnly"));
  }
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString upperTrimmed(const std::optional<QString>& text) { return text ? text->trimmed().toUpper() : QString(); }
QString trimmed(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// A reply or error body whose code says the request's clock was off.
bool isClockError(const Value& reply) {
  const Value error = reply.value(QStringLiteral("error"));
  return BinanceTimeSync::isTimestampError(error.isMap() ? error : reply);
}

}  // namespace

BinanceFuturesAdapter::BinanceFuturesAdapter(WebSocketService& ws,
                                             binance::BinanceFuturesSymbolRules::RowLookup catalogRow)
    : OrderWsAdapterBase(ws),
      rules_(catalogRow ? std::move(catalogRow) : [](const QString&) { return std::optional<Value>(); }) {}

QString BinanceFuturesAdapter::builtInAddress(const QString& role) {
  for (const BuiltInAddress& entry : kBuiltInAddresses) {
    if (role != QLatin1String(entry.role)) continue;
    const QByteArray whole = qgetenv(("KWELT_ENDPOINT_BINANCE_" + role.toUpper().toLatin1()).constData()).trimmed();
    if (!whole.isEmpty()) return QString::fromUtf8(whole);
    QString address = QString::fromLatin1(entry.address);
    const QString host = QString::fromUtf8(qgetenv("KWELT_ENDPOINT_BINANCE_HOST").trimmed());
    if (!host.isEmpty()) {
      const qsizetype start = address.indexOf(QLatin1String("://")) + 3;
      const qsizetype end = address.indexOf(u'/', start);
      address = address.left(start) + host + (end < 0 ? QString() : address.mid(end));
    }
    return address;
  }
  return {};
}

QString BinanceFuturesAdapter::defaultWsUrl() const { return builtInAddress(QStringLiteral("futures_order_ws")); }

QString BinanceFuturesAdapter::makeClientOrderId() {
  static std::atomic<quint32> sequence{0};
  const quint32 random = QRandomGenerator::global()->bounded(1u << 24);
  return QStringLiteral("kwf-%1-%2-%3")
      .arg(QString::number(clock().nowMs(), 36), QString::number(sequence.fetch_add(1) % 46656u, 36),
           QString::number(random, 36));
}

bool BinanceFuturesAdapter::isConditional(OrderTypeKind type) {
  return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss;
}

bool BinanceFuturesAdapter::isWsMethodUnsupported(const QString& lowerText) {
  for (const char* marker : {"unknown method", "unsupported", "not supported", "invalid request", "invalid message",
                             "unknown variant"}) {
    if (lowerText.contains(QLatin1String(marker))) return true;
  }
  return false;
}

std::variant<ValueMap, QString> BinanceFuturesAdapter::buildParams(const OrderAccount& account,
                                                                  const OrderRequest& request) {
  const bool conditional = isConditional(request.type);
  const QString symbol = request.symbol.trimmed().toUpper();
  if (!binance::isSymbolParam(symbol)) return refusal(QStringLiteral("symbol"), request.symbol);
  const QString clientId = trimmed(request.clientOrderId);
  if (!clientId.isEmpty() && !binance::isClientIdParam(clientId)) {
    return refusal(QStringLiteral("newClientOrderId"), clientId);
  }
  const std::optional<binance::BinanceSymbolMeta> meta = rules_.getSymbolMeta(symbol, request.extra);
  const std::optional<binance::BinanceOrderNumber> quantity =
      binance::BinanceFuturesSymbolRules::quantizeQuantity(meta, request, request.quantity);
  if (!quantity) return refusal(QStringLiteral("quantity"), QString::number(request.quantity));
  if (quantity->value <= 0) return tr(QStringLiteral("binance_order_quantity_too_small"));

  ValueMap params;
  params[QStringLiteral("apiKey")] = Value(account.apiKey.reveal());
  params[QStringLiteral("symbol")] = Value(symbol);
  params[QStringLiteral("side")] = Value(request.side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  static const char* const kTypes[] = {"MARKET", "LIMIT", "STOP_MARKET", "STOP"};
  params[QStringLiteral("type")] = Value(QString::fromLatin1(kTypes[int(request.type)]));
  params[QStringLiteral("quantity")] = Value(quantity->text);
  params[QStringLiteral("timestamp")] = Value(BinanceTimeSync::currentTimestampMsCached(kBaseKey));
  params[QStringLiteral("recvWindow")] = Value(kRecvWindowMs);
  const auto price = [&](const char* key, std::optional<double> value) -> std::optional<QString> {
    const std::optional<binance::BinanceOrderNumber> rounded = binance::BinanceFuturesSymbolRules::quantizePrice(meta, value);
    if (!rounded) return refusal(QString::fromLatin1(key), QString::number(value.value_or(0)));
    params[QString::fromLatin1(key)] = Value(rounded->text);
    return std::nullopt;
  };
  if (request.type == OrderTypeKind::limit || request.type == OrderTypeKind::limitStopLoss) {
    if (auto refused = price("price", request.price)) return *refused;
    const QString tif = trimmed(request.timeInForce).toUpper();
    if (!tif.isEmpty() && !kTimeInForce.contains(tif)) return refusal(QStringLiteral("timeInForce"), tif);
    params[QStringLiteral("timeInForce")] = Value(tif.isEmpty() ? QStringLiteral("GTC") : tif);
  }
  if (conditional) {
    if (auto refused = price("stopPrice", request.triggerPrice)) return *refused;
  }
  if (request.reduceOnly) params[QStringLiteral("reduceOnly")] = Value(*request.reduceOnly);
  if (!clientId.isEmpty()) params[QStringLiteral("newClientOrderId")] = Value(clientId);

  const Value& extra = request.extra;
  if (extra.isMap()) {
    for (const TextExtra& entry : textExtras()) {
      const QString key = QString::fromLatin1(entry.key);
      const QString text = trimmedText(extra.value(key));
      if (text.isEmpty() || (entry.conditionalOnly && !conditional)) continue;
      const bool fits = entry.accepted.isEmpty() ? binance::isClientIdParam(text)
                                                 : entry.accepted.contains(text);
      if (!fits) return refusal(key, text);
      params[key] = Value(text);
    }
    for (const char* key : {"priceProtect", "closePosition"}) {
      const Value value = extra.value(QString::fromLatin1(key));
      if (value.isBool()) params[QString::fromLatin1(key)] = value;
    }
    for (const char* key : {"goodTillDate", "activationPrice", "callbackRate"}) {
      const Value value = extra.value(QString::fromLatin1(key));
      if (value.isNull()) continue;
      const std::optional<QString> text = numberText(value);
      if (!text) return refusal(QString::fromLatin1(key), binance::valueText(value));
      params[QString::fromLatin1(key)] = Value(*text);
    }
    // The USD-M order takes no take profit or stop loss: the order service
    // holds them until the entry fills. One that reaches here would be lost.
    for (const bool takeProfit : {true, false}) {
      const std::optional<double> leg = request.attachedTpSlPrice(takeProfit);
      if (leg && *leg > 0) {
        return refusal(takeProfit ? QStringLiteral("tp_trigger_price") : QStringLiteral("sl_trigger_price"),
                       QString::number(*leg));
      }
    }
  }
  if (conditional) convertToConditional(params, request);
  return params;
}

Value BinanceFuturesAdapter::signedFrame(const OrderAccount& account, const QString& requestId, const QString& method,
                                         ValueMap params) const {
  binance::signSocketParams(params, account.apiSecret);
  return Value::object({{QStringLiteral("id"), requestId}, {QStringLiteral("method"), method},
                        {QStringLiteral("params"), Value(std::move(params))}});
}

Value BinanceFuturesAdapter::buildOrderPayload(const OrderAccount& account, const OrderRequest& request,
                                               const QString& requestId) {
  std::variant<ValueMap, QString> built = buildParams(account, request);
  if (auto* refused = std::get_if<QString>(&built)) throw Error(*refused);
  const QString method = isConditional(request.type) ? QStringLiteral("algoOrder.place") : QStringLiteral("order.place");
  return signedFrame(account, requestId, method, std::get<ValueMap>(std::move(built)));
}

std::optional<QString> BinanceFuturesAdapter::extractResponseId(const Value& message) const {
  if (!message.isMap()) return std::nullopt;
  const Value id = message.value(QStringLiteral("id"));
  if (id.isNull()) return std::nullopt;
  return binance::valueText(id);
}

bool BinanceFuturesAdapter::isSuccess(const Value& reply) const {
  if (!reply.isMap()) return false;
  const Value status = reply.value(QStringLiteral("status"));
  if (status.isInt() && status.toInt() == 200) return true;
  return !reply.contains(QStringLiteral("error")) && reply.contains(QStringLiteral("result"));
}

QString BinanceFuturesAdapter::extractMessage(const Value& value) const {
  if (value.isMap()) {
    const Value error = value.value(QStringLiteral("error"));
    for (const Value* source : {&error, &value}) {
      if (!source->isMap()) continue;
      for (const char* key : {"msg", "message"}) {
        const Value text = source->value(QString::fromLatin1(key));
        if (!text.isNull()) return OrderRows::text(text);
      }
    }
  }
  return OrderWsAdapterBase::extractMessage(value);
}

QCoro::Task<OrderResult> BinanceFuturesAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::futures) {
    co_return OrderResult::fail(tr(QStringLiteral("binance_futures_adapter_spot_request")), kPlatform, buildRequestId());
  }
  if (trimmed(request.clientOrderId).isEmpty()) request = request.copyWith({.clientOrderId = makeClientOrderId()});
  // Refused here, the order never reaches a socket or REST.
  const std::variant<ValueMap, QString> checked = buildParams(account, request);
  if (const auto* refused = std::get_if<QString>(&checked)) {
    co_return OrderResult::fail(*refused, kPlatform, buildRequestId());
  }
  co_await BinanceTimeSync::ensureSynchronized(kBaseKey);
  auto leg = std::make_shared<OrderWsAttempt>();
  auto byRest = std::make_shared<bool>(false);
  const std::optional<binance::BinanceSymbolMeta> meta =
      rules_.getSymbolMeta(request.symbol.trimmed().toUpper(), request.extra);
  exchange_shared::OrderWrite write{
      .labels = binance::orderLabels(),
      .tag = QStringLiteral("Futures"),
      .clientOrderId = trimmed(request.clientOrderId),
      .requestId = buildRequestId(),
      .send = [this, account, request, leg, byRest](CallContext context) {
        return sendPlacement(account, request, leg, byRest, std::move(context));
      },
      .read = [leg, byRest](const exchange_shared::WriteAnswer& answer) {
        return *byRest ? readRestPlacement(answer) : readSocketPlacement(*leg);
      },
      .lookUp = [this, account, request] { return lookUpByClientId(account, request); },
      // -4116 lets the look-up find whichever open order holds the id.
      .found = exchange_shared::placedIfSame(
          {.sent = binance::sentShapeOf(std::get<ValueMap>(checked)),
           .steps = binance::stepsOf(meta ? &*meta : nullptr, request.type == OrderTypeKind::market),
           .shapeOf = binance::foundShapeOf,
           .placed = {},
           .platform = kPlatform,
           .clientOrderId = trimmed(request.clientOrderId)})};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult placed = co_await std::move(writing);
  // The answer names the quantity that went out, cut to the symbol's step.
  const ValueMap& sent = std::get<ValueMap>(checked);
  const auto quantity = sent.find(QStringLiteral("quantity"));
  if (placed.success && placed.raw && placed.raw->isMap() && quantity != sent.end()) {
    Value raw = placed.raw->shallowCopy();
    raw.insert(QStringLiteral("normalizedQuantity"), OrderRows::toDouble(quantity->second));
    raw.insert(QStringLiteral("normalizedQuantityUnit"), QStringLiteral("base"));
    placed.raw = std::move(raw);
  }
  co_return placed;
}

QCoro::Task<exchange_shared::WriteAnswer> BinanceFuturesAdapter::sendPlacement(OrderAccount account,
                                                                              OrderRequest request,
                                                                              std::shared_ptr<OrderWsAttempt> leg,
                                                                              std::shared_ptr<bool> byRest,
                                                                              CallContext context) {
  auto socketSending = submitOverSocket(account, request);
  *leg = co_await std::move(socketSending);
  const std::optional<Value>& raw = leg->result.raw;
  if (!leg->result.success && raw && isClockError(*raw)) {
    // The next order measures the clock again instead of repeating the error.
    const Value error = raw->value(QStringLiteral("error"));
    BinanceTimeSync::recordTimestampError(kBaseKey, error.isMap() ? error : *raw);
  }
  // Only a frame that never left, or a method the socket lacks, placed
  // nothing and may go by REST.
  bool rest = leg->delivery == OrderWsDelivery::notSent;
  if (!leg->result.success && leg->delivery == OrderWsDelivery::answered && raw && raw->isMap()) {
    const Value error = raw->value(QStringLiteral("error"));
    if (error.isMap()) {
      const QString text = binance::valueText(error.value(QStringLiteral("code"))) + u' ' +
                           OrderRows::text(error.contains(QStringLiteral("msg")) ? error.value(QStringLiteral("msg"))
                                                                               : error.value(QStringLiteral("message")));
      rest = isWsMethodUnsupported(text.toLower());
    }
  }
  if (!rest) co_return binance::socketAnswerOf(*leg);
  *byRest = true;
  std::variant<ValueMap, QString> built = buildParams(account, request);
  if (auto* refused = std::get_if<QString>(&built)) {
    exchange_shared::WriteAnswer unsent;
    unsent.sent = false;
    unsent.text = *refused;
    co_return unsent;
  }
  ValueMap params = std::get<ValueMap>(std::move(built));
  params.erase(QStringLiteral("apiKey"));
  // The service signs with its own timestamp and window.
  params.erase(QStringLiteral("timestamp"));
  params.erase(QStringLiteral("recvWindow"));
  const QString path = isConditional(request.type) ? QStringLiteral("/fapi/v1/algoOrder") : QStringLiteral("/fapi/v1/order");
  auto posting = BinanceService::to().signedOrderWrite(QStringLiteral("POST"), account.apiKey, account.apiSecret,
                                                       kBaseKey, path, std::move(params), std::move(context));
  co_return co_await std::move(posting);
}

std::optional<OrderResult> BinanceFuturesAdapter::readSocketPlacement(const OrderWsAttempt& attempt) {
  OrderResult result = attempt.result;
  // The exchange's code goes with its text, as on the REST road.
  if (!result.success && result.raw && result.raw->value(QStringLiteral("error")).isMap()) {
    result.message = BinanceService::resolveApiError(result.raw->value(QStringLiteral("error")));
  }
  return result;
}

std::optional<OrderResult> BinanceFuturesAdapter::readRestPlacement(const exchange_shared::WriteAnswer& answer) {
  const int status = answer.status;
  const Value& body = answer.body;
  if (status >= 200 && status <= 299) {
    // A 200 that cannot be read says nothing of the order: look it up.
    if (!body.isMap()) return std::nullopt;
    const QString code = binance::valueText(body.value(QStringLiteral("code"))).trimmed();
    if (code.isEmpty() || code == u"0") return OrderResult::ok(kPlatform, body, QString());
    return OrderResult::fail(BinanceService::resolveApiError(body), kPlatform, QString(), body);
  }
  if (status == 429 || status == 418) {
    return OrderResult::fail(binance::rateLimitText(status, answer.retryAfter.trimmed()), kPlatform, QString(),
                             body.isMap() ? std::optional<Value>(body) : std::nullopt);
  }
  // A server error leaves the order's fate open: look it up. So does -4116:
  // an open order holds this client id, after a lost answer most likely this
  // very one.
  if (status >= 500) return std::nullopt;
  if (body.isMap() && binance::valueText(body.value(QStringLiteral("code"))).trimmed() == u"-4116") return std::nullopt;
  if (body.isMap()) return OrderResult::fail(BinanceService::resolveApiError(body), kPlatform, QString(), body);
  return OrderResult::fail(tr(QStringLiteral("binance_order_submit_failed_http"),
                              {{QStringLiteral("statusCode"), QString::number(status)}}),
                           kPlatform, QString());
}

QCoro::Task<binance::OrderLookUpAnswer> BinanceFuturesAdapter::lookUpByClientId(OrderAccount account,
                                                                                OrderRequest request) {
  const bool conditional = isConditional(request.type);
  ValueMap params;
  params[QStringLiteral("symbol")] = Value(request.symbol.trimmed().toUpper());
  params[conditional ? QStringLiteral("clientAlgoId") : QStringLiteral("origClientOrderId")] =
      Value(trimmed(request.clientOrderId));
  const QString path = conditional ? QStringLiteral("/fapi/v1/algoOrder") : QStringLiteral("/fapi/v1/order");
  BinanceService::SignedOutcome found;
  try {
    auto looking = BinanceService::to().signedFuturesOrderRequest(QStringLiteral("GET"), account.apiKey,
                                                                  account.apiSecret, path, std::move(params));
    found = co_await std::move(looking);
  } catch (...) {
    found.failureText = describeException(std::current_exception());
  }
  binance::OrderLookUpAnswer out{std::nullopt, found.errorBody};
  if (found.answered && found.data.isMap() &&
      (found.data.contains(QStringLiteral("orderId")) || found.data.contains(QStringLiteral("algoId")))) {
    out.row = found.data;
  }
  co_return out;
}

QCoro::Task<std::optional<Value>> BinanceFuturesAdapter::lookUpOrderByClientId(OrderAccount account,
                                                                               OrderRequest request) {
  auto looking = lookUpByClientId(std::move(account), std::move(request));
  const binance::OrderLookUpAnswer found = co_await std::move(looking);
  co_return found.row;
}

QCoro::Task<OrderWsAttempt> BinanceFuturesAdapter::runSocketCall(OrderAccount account, SocketCall call,
                                                                 QString timeoutTag, QString timeoutText) {
  const QString requestId = buildRequestId();
  const QString key = QStringLiteral("order_ws_Binance_futures_") + account.accountKey.trimmed();
  const QString url = resolveWsUrl(OrderMarketType::futures).trimmed();
  if (url.isEmpty()) {
    co_return OrderWsAttempt{OrderResult::fail(tr(QStringLiteral("order_ws_url_not_configured_with_market_type"),
                                                  {{QStringLiteral("marketType"), QStringLiteral("futures")}}),
                                               kPlatform, requestId)};
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    co_await BinanceTimeSync::ensureSynchronized(kBaseKey, attempt > 0);
    ValueMap params;
    params[QStringLiteral("apiKey")] = Value(account.apiKey.reveal());
    for (const auto& [name, value] : call.params) params[name] = value;
    params[QStringLiteral("timestamp")] = Value(BinanceTimeSync::currentTimestampMsCached(kBaseKey));
    params[QStringLiteral("recvWindow")] = Value(kRecvWindowMs);
    auto exchangeOverSocketTask =
        exchangeOverSocket(key, url, signedFrame(account, requestId, call.method, std::move(params)), requestId);
    OrderWsExchange exchange = co_await std::move(exchangeOverSocketTask);
    if (!exchange.reply) {
      debugPrint(QStringLiteral("[Binance][Futures][WS][") + call.method + QStringLiteral("][") + timeoutTag +
                 QStringLiteral("] requestId=") + requestId + QStringLiteral(" ") + exchange.failure);
      const bool timedOut = exchange.failure == tr(QStringLiteral("order_response_timeout_seconds"),
                                                   {{QStringLiteral("seconds"), QStringLiteral("8")}});
      co_return OrderWsAttempt{OrderResult::fail(timedOut ? timeoutText : exchange.failure, kPlatform, requestId),
                               exchange.delivery};
    }
    const Value& reply = *exchange.reply;
    if (isSuccess(reply)) co_return OrderWsAttempt{OrderResult::ok(kPlatform, reply, requestId), exchange.delivery};
    if (attempt == 0 && isClockError(reply)) {
      const Value error = reply.value(QStringLiteral("error"));
      BinanceTimeSync::recordTimestampError(kBaseKey, error.isMap() ? error : reply);
      debugPrint(QStringLiteral("[Binance][Futures][WS][") + call.method + QStringLiteral("][retry-sync-time] requestId=") +
                 requestId + QStringLiteral(" response=") + binance::valueText(error));
      continue;
    }
    co_return OrderWsAttempt{OrderResult::fail(extractMessage(reply), kPlatform, requestId, reply), exchange.delivery};
  }
  co_return OrderWsAttempt{OrderResult::fail(timeoutText, kPlatform, requestId), OrderWsDelivery::answered};
}

QCoro::Task<OrderResult> BinanceFuturesAdapter::cancelFuturesOrder(OrderAccount account, std::optional<QString> algoId,
                                                                   std::optional<QString> clientAlgoId,
                                                                   std::optional<QString> clientOrderId,
                                                                   std::optional<QString> orderId,
                                                                   std::optional<QString> symbol) {
  OrderWsAttempt attempt = co_await cancelOverSocket(std::move(account), std::move(algoId), std::move(clientAlgoId),
                                                     std::move(clientOrderId), std::move(orderId), std::move(symbol));
  co_return std::move(attempt.result);
}

QCoro::Task<OrderWsAttempt> BinanceFuturesAdapter::cancelOverSocket(OrderAccount account, std::optional<QString> algoId,
                                                                    std::optional<QString> clientAlgoId,
                                                                    std::optional<QString> clientOrderId,
                                                                    std::optional<QString> orderId,
                                                                    std::optional<QString> symbol) {
  const QString sym = upperTrimmed(symbol);
  const bool conditional = !trimmed(algoId).isEmpty() || !trimmed(clientAlgoId).isEmpty();
  SocketCall call{conditional ? QStringLiteral("algoOrder.cancel") : QStringLiteral("order.cancel"), {}};
  if (conditional) {
    if (!trimmed(algoId).isEmpty()) call.params[QStringLiteral("algoId")] = Value(trimmed(algoId));
    if (!trimmed(clientAlgoId).isEmpty()) call.params[QStringLiteral("clientAlgoId")] = Value(trimmed(clientAlgoId));
  } else {
    if (sym.isEmpty()) {
      co_return OrderWsAttempt{OrderResult::fail(tr(QStringLiteral("binance_cancel_missing_symbol")), kPlatform, buildRequestId()),
                               OrderWsDelivery::answered};
    }
    if (trimmed(orderId).isEmpty() && trimmed(clientOrderId).isEmpty()) {
      co_return OrderWsAttempt{OrderResult::fail(tr(QStringLiteral("binance_cancel_missing_order_id")), kPlatform, buildRequestId()),
                               OrderWsDelivery::answered};
    }
    call.params[QStringLiteral("symbol")] = Value(sym);
    if (!trimmed(orderId).isEmpty()) {
      call.params[QStringLiteral("orderId")] = Value(trimmed(orderId));
    } else {
      call.params[QStringLiteral("origClientOrderId")] = Value(trimmed(clientOrderId));
    }
  }
  auto runSocketCallTask = runSocketCall(std::move(account), std::move(call), QStringLiteral("cancel"),
                                         tr(QStringLiteral("binance_cancel_response_timeout")));
  co_return co_await std::move(runSocketCallTask);
}

QCoro::Task<Value> BinanceFuturesAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                               TradePlatformService& service) {
  auto* binanceService = dynamic_cast<BinanceService*>(&service);
  if (!binanceService) {
    co_return Value::object({{QStringLiteral("success"), false},
                             {QStringLiteral("message"), tr(QStringLiteral("binance_service_mismatch"))}});
  }
  const auto field = [&](const char* key) { return OrderRows::text(order.value(QString::fromLatin1(key))).trimmed(); };
  const QString symbol = field("symbol"), orderId = field("orderId"), clientOrderId = field("clientOrderId"),
                algoId = field("algoId"), clientAlgoId = field("clientAlgoId");
  const Value isAlgo = order.value(QStringLiteral("isAlgo"));
  const bool conditional = (isAlgo.isBool() && isAlgo.toBool()) || !algoId.isEmpty() || !clientAlgoId.isEmpty();
  const auto some = [](const QString& text, bool when) { return when && !text.isEmpty() ? std::optional<QString>(text) : std::nullopt; };
  auto cancelOverSocketTask =
      cancelOverSocket(account, some(algoId, conditional), some(clientAlgoId, conditional && algoId.isEmpty()),
                       some(clientOrderId, orderId.isEmpty()), some(orderId, true), symbol);
  const OrderWsAttempt attempt = co_await std::move(cancelOverSocketTask);
  const OrderResult& result = attempt.result;

  // Only a socket that failed, or a server error, goes on to REST.
  bool fallback = false;
  if (!result.success) {
    const Value status = result.raw && result.raw->isMap() ? result.raw->value(QStringLiteral("status")) : Value();
    const std::optional<qint64> code = binance::toInt(status);
    const QString message = result.message.value_or(QString()).trimmed().toLower();
    fallback = attempt.delivery == OrderWsDelivery::notSent || (code && *code >= 500) || message.isEmpty();
    for (const QString& marker : {tr(QStringLiteral("order_ws_url_not_configured_with_market_type"),
                                     {{QStringLiteral("marketType"), QStringLiteral("futures")}}),
                                  tr(QStringLiteral("order_ws_stream_not_established")),
                                  tr(QStringLiteral("order_ws_frame_not_sent")),
                                  tr(QStringLiteral("order_ws_stream_closed_before_reply")),
                                  tr(QStringLiteral("binance_cancel_response_timeout"))}) {
      if (message == marker.trimmed().toLower()) fallback = true;
    }
    for (const char* marker : {"websocket", "unknown method", "unsupported", "not supported", "connection", "handshake",
                               "timeout"}) {
      if (message.contains(QLatin1String(marker))) fallback = true;
    }
  }
  debugPrint(QStringLiteral("[Binance][Futures][WS][cancel][%1] orderId=%2 clientOrderId=%3 algoId=%4 clientAlgoId=%5 "
                            "isAlgo=%6 requestId=%7 success=%8 fallbackToRest=%9 message=%10")
                 .arg(symbol, orderId, clientOrderId, algoId, clientAlgoId, boolText(conditional), result.requestId,
                      boolText(result.success), boolText(fallback))
                 .arg(result.message.value_or(QString())));
  if (fallback) {
    // A socket cancel that got no answer may have worked: the REST cancel's
    // -2011 is then settled by querying the order.
    const bool unanswered = attempt.delivery == OrderWsDelivery::sentUnanswered;
    if (conditional) {
      auto cancelling = binanceService->cancelFuturesAlgoOrder(some(algoId, true), account.apiKey, account.apiSecret,
                                                               some(clientAlgoId, true), symbol, unanswered);
      co_return co_await std::move(cancelling);
    }
    auto cancelling = binanceService->cancelFuturesOrder(account.apiKey, account.apiSecret, symbol, some(orderId, true),
                                                         some(clientOrderId, orderId.isEmpty()), unanswered);
    co_return co_await std::move(cancelling);
  }
  Value map = Value::object({{QStringLiteral("success"), result.success},
                             {QStringLiteral("message"), result.message.value_or(QString())},
                             {QStringLiteral("requestId"), result.requestId}});
  if (result.raw && result.raw->isMap()) {
    for (const auto& [key, value] : result.raw->asMap()) map.insert(key, value);
  } else if (result.raw) {
    map.insert(QStringLiteral("raw"), *result.raw);
  }
  co_return map;
}

QCoro::Task<OrderResult> BinanceFuturesAdapter::modifyFuturesLimitOrderByWs(OrderAccount account, QString clientOrderId,
                                                                            QString orderId, QString positionSide,
                                                                            OrderSide side, double price, double quantity,
                                                                            QString symbol) {
  LimitOrderAmend amend{.symbol = std::move(symbol), .orderId = std::move(orderId),
                        .clientOrderId = std::move(clientOrderId), .positionSide = std::move(positionSide),
                        .side = side, .price = price, .quantity = quantity};
  auto modifying = modifyOverSocket(std::move(account), std::move(amend));
  LimitOrderAmendAnswer answer = co_await std::move(modifying);
  co_return std::move(answer.result);
}

QCoro::Task<std::optional<LimitOrderAmendAnswer>> BinanceFuturesAdapter::amendLimitOrderByWs(OrderAccount account,
                                                                                            LimitOrderAmend amend) {
  auto modifying = modifyOverSocket(std::move(account), std::move(amend));
  LimitOrderAmendAnswer answer = co_await std::move(modifying);
  co_return std::optional<LimitOrderAmendAnswer>(std::move(answer));
}

QCoro::Task<LimitOrderAmendAnswer> BinanceFuturesAdapter::modifyOverSocket(OrderAccount account, LimitOrderAmend amend) {
  const QString sym = amend.symbol.trimmed().toUpper();
  const QString orderId = amend.orderId.trimmed();
  const QString clientOrderId = amend.clientOrderId.trimmed();
  const auto refused = [&](const QString& message) {
    return LimitOrderAmendAnswer{OrderResult::fail(message, kPlatform, buildRequestId())};
  };
  if (sym.isEmpty()) co_return refused(tr(QStringLiteral("binance_modify_missing_symbol")));
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return refused(tr(QStringLiteral("binance_modify_missing_order_id")));
  if (!binance::isSymbolParam(sym)) co_return refused(refusal(QStringLiteral("symbol"), amend.symbol));
  const std::optional<binance::BinanceSymbolMeta> meta = rules_.getSymbolMeta(sym);
  OrderRequest asLimit{.platform = kPlatform, .symbol = sym, .marketType = OrderMarketType::futures, .side = amend.side,
                       .type = OrderTypeKind::limit, .quantity = amend.quantity};
  const auto roundedQuantity = binance::BinanceFuturesSymbolRules::quantizeQuantity(meta, asLimit, amend.quantity);
  const auto roundedPrice = binance::BinanceFuturesSymbolRules::quantizePrice(meta, amend.price);
  if (!roundedQuantity || !roundedPrice || !(roundedQuantity->value > 0) || !(roundedPrice->value > 0)) {
    co_return refused(tr(QStringLiteral("binance_modify_params_invalid")));
  }
  SocketCall call{QStringLiteral("order.modify"), {}};
  call.params[QStringLiteral("symbol")] = Value(sym);
  call.params[QStringLiteral("side")] = Value(amend.side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  call.params[QStringLiteral("origType")] = Value(QStringLiteral("LIMIT"));
  call.params[QStringLiteral("price")] = Value(roundedPrice->text);
  call.params[QStringLiteral("quantity")] = Value(roundedQuantity->text);
  if (!orderId.isEmpty()) {
    call.params[QStringLiteral("orderId")] = Value(orderId);
  } else {
    call.params[QStringLiteral("origClientOrderId")] = Value(clientOrderId);
  }
  const QString positionSide = amend.positionSide.trimmed().toUpper();
  if (!positionSide.isEmpty()) call.params[QStringLiteral("positionSide")] = Value(positionSide);
  const QString timeoutText =
      tr(QStringLiteral("order_response_timeout_seconds"), {{QStringLiteral("seconds"), QStringLiteral("8")}});
  const QString connection = QStringLiteral("order_ws_Binance_futures_") + account.accountKey.trimmed();
  // The params without the key, the timestamp and the signature.
  debugPrint(QStringLiteral("[Binance][Futures][WS][order.modify][send][") + connection + QStringLiteral("] params=") +
             binance::valueText(Value(call.params)));
  // A frame left unanswered is settled by asking for the same order and
  // values, never by sending it again.
  amend.symbol = sym;
  auto leg = std::make_shared<OrderWsAttempt>();
  exchange_shared::OrderWrite write{
      .labels = binance::orderLabels(),
      .tag = QStringLiteral("Futures][order.modify"),
      .clientOrderId = orderId.isEmpty() ? clientOrderId : orderId,
      .requestId = buildRequestId(),
      .send = [this, account, call, leg, timeoutText](CallContext) {
        return sendOverSocket(account, call, QStringLiteral("timeout"), timeoutText, leg);
      },
      .read = [leg](const exchange_shared::WriteAnswer&) { return std::optional<OrderResult>(leg->result); },
      .lookUp =
          [this, account, amend, price = roundedPrice->text, quantity = roundedQuantity->text] {
            return lookUpModified(account, amend, price, quantity);
          },
      .found = [leg](const Value& row) {
        // In the reply's own form, so readers of the answer take it alike.
        return OrderResult::ok(kPlatform,
                               Value::object({{QStringLiteral("id"), leg->result.requestId},
                                              {QStringLiteral("status"), 200},
                                              {QStringLiteral("result"), row}}),
                               QString());
      }};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  if (leg->delivery != OrderWsDelivery::notSent) result.requestId = leg->result.requestId;
  LimitOrderAmendAnswer answer{std::move(result), leg->delivery, roundedPrice->value};
  debugPrint(QStringLiteral("[Binance][Futures][WS][order.modify][resp][") + connection + QStringLiteral("] requestId=") +
             answer.result.requestId + QStringLiteral(" success=") + boolText(answer.result.success) +
             QStringLiteral(" resp=") +
             (answer.result.raw ? binance::valueText(*answer.result.raw) : answer.result.message.value_or(QString())));
  co_return answer;
}

QCoro::Task<exchange_shared::WriteAnswer> BinanceFuturesAdapter::sendOverSocket(OrderAccount account, SocketCall call,
                                                                               QString timeoutTag, QString timeoutText,
                                                                               std::shared_ptr<OrderWsAttempt> leg) {
  auto calling = runSocketCall(std::move(account), std::move(call), std::move(timeoutTag), std::move(timeoutText));
  *leg = co_await std::move(calling);
  co_return binance::socketAnswerOf(*leg);
}

QCoro::Task<binance::OrderLookUpAnswer> BinanceFuturesAdapter::lookUpModified(OrderAccount account,
                                                                              LimitOrderAmend amend, QString price,
                                                                              QString quantity) {
  ValueMap params;
  params[QStringLiteral("symbol")] = Value(amend.symbol);
  if (!amend.orderId.trimmed().isEmpty()) {
    params[QStringLiteral("orderId")] = Value(amend.orderId.trimmed());
  } else {
    params[QStringLiteral("origClientOrderId")] = Value(amend.clientOrderId.trimmed());
  }
  BinanceService::SignedOutcome found;
  try {
    auto looking = BinanceService::to().signedFuturesOrderRequest(QStringLiteral("GET"), account.apiKey,
                                                                  account.apiSecret, QStringLiteral("/fapi/v1/order"),
                                                                  std::move(params));
    found = co_await std::move(looking);
  } catch (...) {
    found.failureText = describeException(std::current_exception());
  }
  binance::OrderLookUpAnswer out{std::nullopt, found.errorBody};
  const auto same = [](const Value& held, const QString& sent) {
    const std::optional<double> a = binance::toDouble(held);
    const std::optional<double> b = binance::toDouble(Value(sent));
    return a && b && *a == *b;
  };
  if (found.answered && found.data.isMap() && same(found.data.value(QStringLiteral("price")), price) &&
      same(found.data.value(QStringLiteral("origQty")), quantity)) {
    out.row = found.data;
  } else if (found.answered) {
    out.answer = found.data;
  }
  co_return out;
}

QCoro::Task<std::optional<QString>> BinanceFuturesAdapter::warmupConnection(OrderAccount account, OrderMarketType) {
  const QString key = QStringLiteral("order_ws_Binance_futures_") + account.accountKey.trimmed();
  const QString url = resolveWsUrl(OrderMarketType::futures).trimmed();
  if (url.isEmpty()) co_return key;
  try {
    co_await ws_.connect(key, url);
    debugPrint(QStringLiteral("[BinanceFuturesAdapter] trade WS connected: ") + key);
  } catch (...) {
    debugPrint(QStringLiteral("[BinanceFuturesAdapter] pre-connect failed: ") + describeException(std::current_exception()));
  }
  co_return key;
}

}  // namespace kw
