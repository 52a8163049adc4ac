#include "exchanges/binance/spot/binance_spot_order_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/trade_platform.h"
#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/spot/binance_param_patterns.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_signed_http.h"
#include "exchanges/binance/signing/binance_signing.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/spot/binance_spot_order_lists.h"
#include "exchanges/binance/market/binance_step_rounding.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"

#include <QRandomGenerator>
#include <QUrl>

#include <cmath>
#include <memory>

namespace kw {

namespace {

const QString kBaseKey = QStringLiteral("spot_http");
const QString kOrderPath = QStringLiteral("/api/v3/order");

// The addresses Binance publishes that the exchange table does not carry.
struct BuiltInEndpoint {
  const char* role;
  const char* address;
};
constexpr BuiltInEndpoint kEndpoints[] = {
    {"spot_order_ws", "wss://ws-api.binance.com:443/ws-api/v3"},
};

QString text(const Value& value) { return binance::valueText(value).trimmed(); }

QString messageOf(const Value& error) {
  if (!error.isMap()) return {};
  const QString msg = text(error.value(QStringLiteral("msg")));
  return msg.isEmpty() ? text(error.value(QStringLiteral("message"))) : msg;
}

bool isQuotePrecisionError(const Value& error) {
  if (!error.isMap() || text(error.value(QStringLiteral("code"))) != QLatin1String("-1111")) return false;
  const QString msg = messageOf(error).toLower();
  return msg.contains(QLatin1String("quoteorderqty")) || msg.contains(QLatin1String("quote order qty")) ||
         msg.contains(QLatin1String("precision"));
}

bool isNotionalError(const Value& error) {
  return error.isMap() && text(error.value(QStringLiteral("code"))) == QLatin1String("-1013") &&
         messageOf(error).toUpper().contains(QLatin1String("NOTIONAL"));
}

// Only these replies mean the exchange refused the request as such:
// nothing was placed, so REST may carry it.
bool isUnsupportedMethod(const Value& error) {
  const QString lower = (text(error.value(QStringLiteral("code"))) + u' ' + messageOf(error)).toLower();
  for (const char* marker : {"unknown method", "unsupported", "not supported", "invalid request", "invalid message",
                             "unknown variant"}) {
    if (lower.contains(QLatin1String(marker))) return true;
  }
  return false;
}

bool isFinite(const std::optional<double>& value) { return !value || std::isfinite(*value); }

int decimalPlaces(const QString& number) {
  const qsizetype point = number.indexOf(u'.');
  return point < 0 ? 0 : int(number.size() - point - 1);
}

}  // namespace

BinanceSpotOrderAdapter::BinanceSpotOrderAdapter(WebSocketService& ws,
                                                 binance::BinanceSpotSymbolRules::RowLookup lookup)
    : OrderWsAdapterBase(ws), rules_(std::move(lookup)) {}

std::shared_ptr<BinanceSpotOrderAdapter> BinanceSpotOrderAdapter::create() {
  WebSocketService* ws = tryFind<WebSocketService>();
  if (!ws) return nullptr;
  return std::make_shared<BinanceSpotOrderAdapter>(*ws, [](const QString& symbol) -> std::optional<Value> {
    const ConfigService* config = tryFind<ConfigService>();
    if (!config) return std::nullopt;
    return config->findSymbolCatalogItem(false, QStringLiteral("Binance"), symbol);
  });
}

QString BinanceSpotOrderAdapter::endpoint(const QString& role) {
  // The exchange table answers first, overrides included.
  try {
    return TradePlatform::getPlatformValue(role, QStringLiteral("Binance"));
  } catch (...) {
  }
  for (const BuiltInEndpoint& entry : kEndpoints) {
    if (role != QLatin1String(entry.role)) continue;
    const QString host = qEnvironmentVariable("KWELT_ENDPOINT_BINANCE_HOST").trimmed();
    QUrl url(QString::fromLatin1(entry.address));
    if (!host.isEmpty()) {
      const QUrl replacement(QStringLiteral("//") + host);
      url.setHost(replacement.host());
      url.setPort(replacement.port());
    }
    return url.toString();
  }
  return {};
}

QString BinanceSpotOrderAdapter::defaultWsUrl() const { return endpoint(QStringLiteral("spot_order_ws")); }

QString BinanceSpotOrderAdapter::normalizeSpotClientOrderId(const QString& id) {
  return binance::normalizeSpotId(id, QStringLiteral("bsd"), 36);
}

QString BinanceSpotOrderAdapter::makeClientOrderId() {
  const quint32 random = QRandomGenerator::global()->bounded(1u << 30);
  return QStringLiteral("kw") + QString::number(clock().nowMs(), 36) + u'_' + QString::number(random, 36);
}

QString BinanceSpotOrderAdapter::resolveSpotOrderType(const OrderRequest& request) {
  const bool limitTrigger = request.type == OrderTypeKind::limit &&
                            (request.extra.value(QStringLiteral("spotLimitAsTrigger")) == Value(true) ||
                             request.triggerPrice.value_or(0) > 0);
  if (request.type == OrderTypeKind::market) return QStringLiteral("MARKET");
  if (request.type == OrderTypeKind::limit && !limitTrigger) return QStringLiteral("LIMIT");
  QString kind;
  const QString hint = text(request.extra.value(QStringLiteral("algoOrderType"))).toUpper();
  if (hint.contains(QLatin1String("TAKE_PROFIT"))) {
    kind = QStringLiteral("TAKE_PROFIT");
  } else if (hint.contains(QLatin1String("STOP"))) {
    kind = QStringLiteral("STOP_LOSS");
  } else {
    const double trigger = request.triggerPrice.value_or(0);
    const double reference = binance::toDouble(request.extra.value(QStringLiteral("liveReferencePrice")))
                                 .value_or(request.referencePrice.value_or(0));
    const bool above = trigger > reference;
    const bool below = trigger < reference;
    const bool takeProfit = trigger > 0 && reference > 0 && (request.side == OrderSide::sell ? above : below);
    kind = takeProfit ? QStringLiteral("TAKE_PROFIT") : QStringLiteral("STOP_LOSS");
  }
  const bool withLimit = request.type == OrderTypeKind::limitStopLoss || limitTrigger;
  return withLimit ? kind + QStringLiteral("_LIMIT") : kind;
}

std::optional<QString> BinanceSpotOrderAdapter::refusal(const OrderRequest& request) {
  // Binance's documented forms of symbols and client ids.
  if (!binance::isSymbolParam(request.symbol)) {
    return tr(QStringLiteral("binance_order_symbol_invalid"), {{QStringLiteral("symbol"), request.symbol}});
  }
  if (request.clientOrderId && !binance::isClientIdParam(*request.clientOrderId)) {
    return tr(QStringLiteral("binance_order_client_id_invalid"),
              {{QStringLiteral("clientOrderId"), *request.clientOrderId}});
  }
  if (!std::isfinite(request.quantity) || !isFinite(request.price) || !isFinite(request.triggerPrice) ||
      !isFinite(request.referencePrice)) {
    return tr(QStringLiteral("binance_order_number_not_finite"));
  }
  if (request.timeInForce) {
    const QString tif = request.timeInForce->trimmed();
    if (tif != QLatin1String("GTC") && tif != QLatin1String("IOC") && tif != QLatin1String("FOK")) {
      return tr(QStringLiteral("binance_order_value_invalid"),
                {{QStringLiteral("field"), QStringLiteral("timeInForce")},
                 {QStringLiteral("value"), tif},
                 {QStringLiteral("allowed"), QStringLiteral("GTC, IOC, FOK")}});
    }
  }
  const QString listKind = text(request.extra.value(QStringLiteral("binanceSpotOrderListType"))).toUpper();
  if (!listKind.isEmpty() && listKind != QLatin1String("OTO") && listKind != QLatin1String("OTOCO")) {
    return tr(QStringLiteral("binance_order_value_invalid"),
              {{QStringLiteral("field"), QStringLiteral("binanceSpotOrderListType")},
               {QStringLiteral("value"), listKind},
               {QStringLiteral("allowed"), QStringLiteral("OTO, OTOCO")}});
  }
  return std::nullopt;
}

QString BinanceSpotOrderAdapter::errorText(const Value& error) {
  return tr(QStringLiteral("binance_error_with_code_message"),
            {{QStringLiteral("code"), text(error.value(QStringLiteral("code")))},
             {QStringLiteral("msg"), messageOf(error)}})
      .trimmed();
}

BinanceSpotOrderAdapter::Params BinanceSpotOrderAdapter::buildBaseParams(const OrderRequest& request) {
  Params out;
  const std::optional<binance::BinanceSpotSymbolMeta> meta = rules_.getSymbolMeta(request.symbol);
  ValueMap& p = out.values;
  const QString type = resolveSpotOrderType(request);
  p[QStringLiteral("symbol")] = Value(request.symbol);
  p[QStringLiteral("side")] = Value(request.side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  p[QStringLiteral("type")] = Value(type);
  p[QStringLiteral("timestamp")] = Value(BinanceTimeSync::currentTimestampMsCached(kBaseKey));
  p[QStringLiteral("recvWindow")] = Value(60000);
  if (request.clientOrderId) p[QStringLiteral("newClientOrderId")] = Value(*request.clientOrderId);

  bool quoteSized = false;
  if (request.type == OrderTypeKind::market && request.side == OrderSide::buy &&
      request.extra.value(QStringLiteral("normalizedFromQuote")) == Value(true)) {
    double amount = binance::toDouble(request.extra.value(QStringLiteral("normalizedOriginalQuantity"))).value_or(0);
    if (!(amount > 0)) {
      const double price = request.referencePrice.value_or(
          binance::toDouble(request.extra.value(QStringLiteral("normalizedReferencePrice"))).value_or(0));
      if (price > 0) amount = request.quantity * price;
    }
    if (amount > 0) {
      if (const auto quote = binance::BinanceSpotSymbolRules::quantizeQuoteOrderQty(meta, amount);
          quote && quote->value > 0) {
        p[QStringLiteral("quoteOrderQty")] = Value(quote->text);
        quoteSized = true;
      }
    }
  }
  if (!quoteSized) {
    const auto quantity = binance::BinanceSpotSymbolRules::quantizeQuantity(meta, request, request.quantity);
    if (!quantity || !(quantity->value > 0)) {
      out.failure = tr(QStringLiteral("binance_order_quantity_too_small"));
      return out;
    }
    p[QStringLiteral("quantity")] = Value(quantity->text);
  }
  if (type == QLatin1String("LIMIT") || type.endsWith(QLatin1String("_LIMIT"))) {
    const auto price = binance::BinanceSpotSymbolRules::quantizePrice(meta, request.price);
    if (!price || !(price->value > 0)) {
      out.failure = tr(QStringLiteral("binance_order_price_missing"));
      return out;
    }
    p[QStringLiteral("price")] = Value(price->text);
    const QString tif = request.timeInForce ? request.timeInForce->trimmed() : QString();
    p[QStringLiteral("timeInForce")] = Value(tif.isEmpty() ? QStringLiteral("GTC") : tif);
  }
  if (type.startsWith(QLatin1String("STOP_LOSS")) || type.startsWith(QLatin1String("TAKE_PROFIT"))) {
    const auto stop = binance::BinanceSpotSymbolRules::quantizePrice(meta, request.triggerPrice ? request.triggerPrice
                                                                                               : request.price);
    if (!stop || !(stop->value > 0)) {
      out.failure = tr(QStringLiteral("binance_order_price_missing"));
      return out;
    }
    p[QStringLiteral("stopPrice")] = Value(stop->text);
  }
  return out;
}

Value BinanceSpotOrderAdapter::buildOrderPayload(const OrderAccount& account, const OrderRequest& request,
                                                 const QString& requestId) {
  Params params = buildBaseParams(request);
  if (!params.failure.isEmpty()) throw Error(params.failure);
  ValueMap& p = params.values;
  p[QStringLiteral("apiKey")] = Value(account.apiKey.reveal());
  binance::signSocketParams(p, account.apiSecret);
  return Value::object({{QStringLiteral("id"), Value(requestId)},
                        {QStringLiteral("method"), Value(QStringLiteral("order.place"))},
                        {QStringLiteral("params"), Value(std::move(p))}});
}

std::optional<QString> BinanceSpotOrderAdapter::extractResponseId(const Value& message) const {
  if (!message.isMap()) return std::nullopt;
  const Value id = message.value(QStringLiteral("id"));
  if (id.isNull()) return std::nullopt;
  return binance::valueText(id);
}

bool BinanceSpotOrderAdapter::isSuccess(const Value& reply) const {
  if (!reply.isMap()) return false;
  if (reply.value(QStringLiteral("status")) == Value(200)) return true;
  return reply.value(QStringLiteral("error")).isNull() && !reply.value(QStringLiteral("result")).isNull();
}

QString BinanceSpotOrderAdapter::extractMessage(const Value& value) const {
  if (value.isMap()) {
    const QString nested = messageOf(value.value(QStringLiteral("error")));
    if (!nested.isEmpty()) return nested;
    const QString own = messageOf(value);
    if (!own.isEmpty()) return own;
  }
  return OrderWsAdapterBase::extractMessage(value);
}

QCoro::Task<OrderResult> BinanceSpotOrderAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  if (request.marketType != OrderMarketType::spot) {
    co_return OrderResult::fail(tr(QStringLiteral("binance_spot_adapter_futures_request")), platform(),
                                buildRequestId());
  }
  // A list derives every id from its group id; it goes over REST alone.
  if (binance::shouldUseSpotOrderListRest(request)) {
    co_return co_await submitSpotOrderListByRest(std::move(account), std::move(request));
  }
  // One client id for the socket, REST and any look-up.
  const QString clientId = request.clientOrderId && !request.clientOrderId->trimmed().isEmpty()
                               ? normalizeSpotClientOrderId(*request.clientOrderId)
                               : makeClientOrderId();
  request = request.copyWith({.clientOrderId = clientId});
  if (const std::optional<QString> refused = refusal(request)) {
    co_return OrderResult::fail(*refused, platform(), buildRequestId());
  }
  co_await BinanceTimeSync::ensureSynchronized(kBaseKey);
  // Checked before the socket: a frame that cannot be built must not read
  // as "not sent" and go to REST.
  const Params check = buildBaseParams(request);
  if (!check.failure.isEmpty()) co_return OrderResult::fail(check.failure, platform(), buildRequestId());
  const bool quoteSized = check.values.find(QStringLiteral("quoteOrderQty")) != check.values.end();

  const QString requestId = buildRequestId();
  auto leg = std::make_shared<SocketLeg>();
  exchange_shared::OrderWrite write =
      placementWrite(account, request, request, requestId, binance::sentShapeOf(check.values), leg);
  write.send = [this, account, request, params = check.values, quoteSized, leg](CallContext context) {
    return sendPlacement(account, request, params, quoteSized, leg, std::move(context));
  };
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  if (!leg->byRest) co_return result;
  // Only a quote amount's precision is repaired, over REST.
  auto repairing = repairQuotePrecision(std::move(account), std::move(request), check.values, std::move(result));
  co_return co_await std::move(repairing);
}

exchange_shared::OrderWrite BinanceSpotOrderAdapter::placementWrite(const OrderAccount& account,
                                                                    const OrderRequest& request,
                                                                    const OrderRequest& lookUpAs,
                                                                    const QString& requestId,
                                                                    const exchange_shared::OrderShape& sent,
                                                                    std::shared_ptr<SocketLeg> leg) {
  const QString clientId = lookUpAs.clientOrderId.value_or(QString());
  const auto meta = rules_.getSymbolMeta(lookUpAs.symbol);
  return exchange_shared::OrderWrite{
      .labels = binance::orderLabels(),
      .tag = QStringLiteral("Spot"),
      .clientOrderId = clientId,
      .requestId = requestId,
      .send = {},
      .read = [this, account, request, leg](const exchange_shared::WriteAnswer& answer) {
        std::optional<OrderResult> read = leg && !leg->byRest ? readSocketPlacement(request, leg->attempt)
                                                              : readRestPlacement(request, answer);
        if (read && read->success) registerOptimisticSpotOpenOrderIfPossible(account, request, read->raw.value_or(Value()));
        return read;
      },
      .lookUp = [this, account, symbol = lookUpAs.symbol, clientId] { return lookUpByClientId(account, symbol, clientId); },
      // -2010 "Duplicate order sent." lets the look-up find whichever open
      // order holds the id.
      .found = exchange_shared::placedIfSame(
          {.sent = sent,
           .steps = binance::stepsOf(meta ? &*meta : nullptr, lookUpAs.type == OrderTypeKind::market),
           .shapeOf = binance::foundShapeOf,
           .placed = [this, account, lookUpAs](const Value& row) {
             registerOptimisticSpotOpenOrderIfPossible(account, lookUpAs, row);
             return OrderResult::ok(platform(), row, QString());
           },
           .platform = platform(),
           .clientOrderId = clientId})};
}

QCoro::Task<exchange_shared::WriteAnswer> BinanceSpotOrderAdapter::sendPlacement(OrderAccount account,
                                                                                OrderRequest request, ValueMap params,
                                                                                bool quoteSized,
                                                                                std::shared_ptr<SocketLeg> leg,
                                                                                CallContext context) {
  auto socketSending = submitOverSocket(account, request);
  leg->attempt = co_await std::move(socketSending);
  const OrderWsAttempt& attempt = leg->attempt;
  // Only a frame that never left, a method the socket lacks, or a quote
  // amount's precision placed nothing and goes by REST; any other refusal
  // would meet REST the same way.
  bool rest = attempt.delivery == OrderWsDelivery::notSent;
  if (!attempt.result.success && attempt.delivery == OrderWsDelivery::answered && attempt.result.raw) {
    const Value error = attempt.result.raw->value(QStringLiteral("error"));
    rest = error.isMap() && (isUnsupportedMethod(error) || (quoteSized && isQuotePrecisionError(error)));
  }
  if (!rest) co_return binance::socketAnswerOf(attempt);
  leg->byRest = true;
  auto posting = BinanceService::to().signedOrderWrite(QStringLiteral("POST"), account.apiKey, account.apiSecret,
                                                       kBaseKey, kOrderPath, std::move(params), std::move(context));
  co_return co_await std::move(posting);
}

std::optional<OrderResult> BinanceSpotOrderAdapter::readSocketPlacement(const OrderRequest& request,
                                                                        const OrderWsAttempt& attempt) {
  if (attempt.result.success) return attempt.result;
  const Value error = attempt.result.raw ? attempt.result.raw->value(QStringLiteral("error")) : Value();
  if (!error.isMap()) return attempt.result;
  RestAnswer answer;
  answer.status = attempt.result.raw->value(QStringLiteral("status")).toInt();
  answer.body = error;
  return rejection(request, answer, attempt.result.requestId);
}

std::optional<OrderResult> BinanceSpotOrderAdapter::readRestPlacement(const OrderRequest& request,
                                                                      const exchange_shared::WriteAnswer& written) {
  RestAnswer answer;
  answer.status = written.status;
  answer.body = written.body;
  answer.retryAfter = written.retryAfter;
  answer.failureText = written.text;
  if (answer.accepted()) return OrderResult::ok(platform(), answer.body, QString());
  if (answer.mayHavePlaced() || answer.refusedAsDuplicate()) return std::nullopt;
  return rejection(request, answer, QString());
}

bool BinanceSpotOrderAdapter::RestAnswer::accepted() const {
  if (status < 200 || status >= 300 || !body.isMap()) return false;
  const QString code = text(body.value(QStringLiteral("code")));
  return code.isEmpty() || code == QLatin1String("0");
}

bool BinanceSpotOrderAdapter::RestAnswer::mayHavePlaced() const {
  return status == 0 || status >= 500 || (status >= 200 && status < 300 && !body.isMap());
}

bool BinanceSpotOrderAdapter::RestAnswer::refusedAsDuplicate() const {
  return body.isMap() && text(body.value(QStringLiteral("code"))) == QLatin1String("-2010") &&
         messageOf(body).toLower().contains(QLatin1String("duplicate"));
}

QCoro::Task<BinanceSpotOrderAdapter::RestAnswer> BinanceSpotOrderAdapter::signedRest(const OrderAccount& account,
                                                                                     QString method, QString path,
                                                                                     ValueMap params) {
  RestAnswer out;
  // The service's signed path: the base's rate-limit hold, its own timestamp
  // and window, and the one repeat after a clock refusal. Look-ups only:
  // the writes go by the order road.
  try {
    auto sending = BinanceService::to().signedSpotOrderRequest(std::move(method), account.apiKey, account.apiSecret,
                                                               std::move(path), std::move(params));
    const BinanceService::SignedOutcome outcome = co_await std::move(sending);
    // Only a 2xx answers; the client fails every other status.
    out.status = outcome.answered ? 200 : outcome.failureStatus;
    out.body = outcome.answered ? outcome.data : outcome.errorBody;
    out.failureText = outcome.failureText;
    out.retryAfter = outcome.retryAfter;
  } catch (...) {
    out.failureText = describeException(std::current_exception());
  }
  co_return out;
}

OrderResult BinanceSpotOrderAdapter::rejection(const OrderRequest& request, const RestAnswer& answer,
                                               const QString& requestId) {
  const Value& error = answer.body;
  const std::optional<Value> raw = error.isNull() ? std::nullopt : std::optional<Value>(error);
  if (answer.status == 429 || answer.status == 418) {
    return OrderResult::fail(binance::rateLimitText(answer.status, answer.retryAfter), platform(), requestId, raw);
  }
  if (BinanceTimeSync::isTimestampError(error)) BinanceTimeSync::recordTimestampError(kBaseKey, error);
  if (!error.isMap() || messageOf(error).isEmpty()) {
    const QString message = answer.failureText.isEmpty()
                                ? tr(QStringLiteral("binance_order_submit_failed_http"),
                                     {{QStringLiteral("statusCode"), QString::number(answer.status)}})
                                : answer.failureText;
    return OrderResult::fail(message, platform(), requestId, raw);
  }
  if (isNotionalError(error)) {
    const auto meta = rules_.getSymbolMeta(request.symbol);
    if (meta && meta->minNotional) {
      return OrderResult::fail(tr(QStringLiteral("binance_order_below_min_notional"),
                                  {{QStringLiteral("message"), errorText(error)},
                                   {QStringLiteral("minNotional"), binance::fmtNum(*meta->minNotional)}}),
                               platform(), requestId, raw);
    }
  }
  return OrderResult::fail(errorText(error), platform(), requestId, raw);
}

QCoro::Task<OrderResult> BinanceSpotOrderAdapter::repairQuotePrecision(OrderAccount account, OrderRequest request,
                                                                       ValueMap params, OrderResult result) {
  // Each refusal placed nothing: the amount goes again at fewer decimals,
  // then by quantity, each a placement of its own.
  bool switched = false;
  for (int posts = 1;; ++posts) {
    if (result.success || !result.raw || !isQuotePrecisionError(*result.raw)) co_return result;
    const auto quoteAt = params.find(QStringLiteral("quoteOrderQty"));
    const QString quote = quoteAt == params.end() ? QString() : quoteAt->second.toString();
    const int decimals = decimalPlaces(quote);
    bool changed = false;
    if (!quote.isEmpty() && decimals > 0) {
      const QString tightened = binance::fmtNum(binance::truncateDecimals(decimals - 1, quote.toDouble()));
      if (!tightened.isEmpty() && tightened != quote && tightened.toDouble() > 0) {
        debugPrint(QStringLiteral("[Binance][Spot] quoteOrderQty too precise, retrying at fewer decimals: ") + tightened);
        params[QStringLiteral("quoteOrderQty")] = Value(tightened);
        changed = true;
      }
    }
    if (!changed && !switched && !quote.isEmpty()) {
      const auto meta = rules_.getSymbolMeta(request.symbol);
      const auto quantity = binance::BinanceSpotSymbolRules::quantizeQuantity(meta, request, request.quantity);
      if (quantity && quantity->value > 0) {
        switched = changed = true;
        params.erase(QStringLiteral("quoteOrderQty"));
        params[QStringLiteral("quantity")] = Value(quantity->text);
        debugPrint(QStringLiteral("[Binance][Spot] quoteOrderQty correction failed, retrying the market buy by quantity: ") +
                   quantity->text);
      }
    }
    if (!changed) co_return result;
    if (posts >= kMaxRestAttempts) {
      co_return OrderResult::fail(tr(QStringLiteral("binance_quote_precision_retries_exhausted")), platform(),
                                  result.requestId);
    }
    exchange_shared::OrderWrite write =
        placementWrite(account, request, request, result.requestId, binance::sentShapeOf(params));
    write.send = [account, params](CallContext context) {
      return BinanceService::to().signedOrderWrite(QStringLiteral("POST"), account.apiKey, account.apiSecret, kBaseKey,
                                                   kOrderPath, params, std::move(context));
    };
    auto writing = exchange_shared::sendOrderWrite(std::move(write));
    result = co_await std::move(writing);
  }
}

QCoro::Task<binance::OrderLookUpAnswer> BinanceSpotOrderAdapter::lookUpByClientId(OrderAccount account,
                                                                                  QString symbol,
                                                                                  QString clientId) {
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(symbol);
  query[QStringLiteral("origClientOrderId")] = Value(clientId);
  // The service's signed path adds the timestamp and the receive window.
  auto looking = signedRest(account, QStringLiteral("GET"), kOrderPath, std::move(query));
  const RestAnswer answer = co_await std::move(looking);
  binance::OrderLookUpAnswer out{std::nullopt, answer.body};
  if (answer.status == 200 && answer.body.isMap() && !answer.body.value(QStringLiteral("orderId")).isNull()) {
    out.row = answer.body;
  }
  co_return out;
}

}  // namespace kw
