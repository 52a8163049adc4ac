#include "exchanges/bybit/bybit_spot_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/bybit/by_bit_service.h"
#include "exchanges/bybit/bybit_spot_order_frame.h"
#include "exchanges/shared/order_settle.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

// The display name the translated texts carry.
const QString kDisplayName = QStringLiteral("Bybit");
constexpr OrderMarketType kSpot = OrderMarketType::spot;
// Bybit's refusal of an orderLinkId the key holds already.
constexpr qint64 kDuplicateLinkId = 110072;

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

QString optionalNumber(const std::optional<double>& value) {
  return value ? bybit::orderNumberText(*value) : QStringLiteral("null");
}

bool isStopKind(OrderTypeKind type) { return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss; }

// The exchange's object of the order the look-up found; the look-up's
// outcome as the answer otherwise.
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpByLinkId(OrderAccount account, QString symbol,
                                                               QString orderLinkId) {
  ByBitService* service = tryFind<ByBitService>();
  if (!service) co_return exchange_shared::OrderLookUpAnswer{};
  auto looking = service->lookUpFuturesOrder(BybitOrderRef{.apiKey = account.apiKey,
                                                           .apiSecret = account.apiSecret,
                                                           .symbol = symbol,
                                                           .clientOrderId = orderLinkId,
                                                           .category = QStringLiteral("spot")});
  const BybitOrderLookup found = co_await std::move(looking);
  if (found.state == BybitOrderLookup::State::found) co_return exchange_shared::OrderLookUpAnswer{found.order, {}};
  co_return exchange_shared::OrderLookUpAnswer{
      std::nullopt, Value(found.state == BybitOrderLookup::State::failed ? QStringLiteral("look-up failed")
                                                                         : QStringLiteral("not listed"))};
}

}  // namespace

BybitSpotAdapter::BybitSpotAdapter(WebSocketService& ws)
    : OrderWsAdapterBase(ws), socket_(ws, QStringLiteral("Spot")) {}

BybitSpotAdapter::~BybitSpotAdapter() = default;

Value BybitSpotAdapter::buildOrderPayload(const OrderAccount&, const OrderRequest& request, const QString& requestId) {
  return bybit::buildSpotOrderFrame(request, requestId, clock().nowMs());
}

std::optional<QString> BybitSpotAdapter::extractResponseId(const Value& message) const {
  return bybit::tradeReplyId(message);
}

bool BybitSpotAdapter::isSuccess(const Value& reply) const { return bybit::isTradeReplySuccess(reply); }

QString BybitSpotAdapter::extractMessage(const Value& value) const {
  if (std::optional<QString> message = bybit::spotReplyMessage(value)) return *message;
  return OrderWsAdapterBase::extractMessage(value);
}

QString BybitSpotAdapter::nextRequestId() {
  // Two calls within one millisecond would share an id, and with it the
  // orderLinkId of an order that carries none of its own.
  lastRequestMs_ = std::max(clock().nowMs(), lastRequestMs_ + 1);
  return bybit::spotRequestId(lastRequestMs_);
}

bool BybitSpotAdapter::isTradeSocketReady(const OrderAccount& account) const {
  return socket_.isReady(bybit::tradeSocketKey(account, kSpot));
}

// --- Symbol rules

void BybitSpotAdapter::watchCatalog() {
  ConfigService* config = tryFind<ConfigService>();
  if (config == watchedConfig_) return;
  catalogWatch_.release();
  metaCache_.clear();
  watchedConfig_ = config;
  if (!config) return;
  // A catalog loaded again may carry other rules: they are read afresh.
  config->spotSymbolCatalog().changes([this](const std::vector<Value>&) { metaCache_.clear(); }, catalogWatch_);
}

std::optional<bybit::SpotSymbolMeta> BybitSpotAdapter::symbolMeta(const QString& symbol, QString* source) {
  watchCatalog();
  const QString key = symbol.toUpper();
  if (const auto held = metaCache_.find(key); held != metaCache_.end()) {
    if (source) *source = QStringLiteral("cache");
    return held->second;
  }
  const std::optional<bybit::SpotSymbolMeta> meta = bybit::catalogSpotSymbolMeta(symbol);
  if (source) *source = meta ? QStringLiteral("catalog") : QStringLiteral("none");
  if (meta) metaCache_[key] = *meta;
  return meta;
}

// --- Placement

QCoro::Task<OrderResult> BybitSpotAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  const QString requestId = nextRequestId();
  if (request.marketType != kSpot) {
    co_return OrderResult::fail(
        tr(QStringLiteral("platform_adapter_only_supports_spot_request"), {{QStringLiteral("platform"), kDisplayName}}),
        platform(), requestId);
  }
  const LifetimeGuard guard = lifetime_.guard();
  try {
    QString source;
    const std::optional<bybit::SpotSymbolMeta> meta = symbolMeta(request.symbol, &source);
    debugPrint(QStringLiteral("[Bybit][Spot][meta] requestId=") + requestId + QStringLiteral(" symbol=") +
               request.symbol + QStringLiteral(" source=") + source + u' ' + bybit::describeSpotSymbolMeta(meta));
    OrderRequest normalized = bybit::applySpotSymbolMeta(meta, request);
    // Every order carries an orderLinkId: the one thing a lost reply can
    // be settled by.
    if (normalized.clientOrderId.value_or(QString()).trimmed().isEmpty())
      normalized = normalized.copyWith({.clientOrderId = requestId});

    const double minNotional = meta && meta->minNotional ? *meta->minNotional : 0;
    // Equal passes; a product a rounding error below the minimum too.
    const auto below = [minNotional](double value) { return value > 0 && value < minNotional * (1 - 1e-9); };
    if (bybit::isSpotQuoteMarketBuy(normalized) && minNotional > 0 && below(bybit::spotQuoteAmount(normalized))) {
      co_return OrderResult::fail(
          tr(QStringLiteral("notional_below_min_current_value"),
             {{QStringLiteral("current"), bybit::orderNumberText(bybit::spotQuoteAmount(normalized))},
              {QStringLiteral("min"), bybit::orderNumberText(minNotional)}}),
          platform(), requestId);
    }
    if (minNotional > 0) {
      const double value = bybit::spotOrderValue(normalized);
      if (below(value)) {
        co_return OrderResult::fail(QStringLiteral("成交额小于最小下单额 ") + bybit::orderNumberText(minNotional) +
                                        QStringLiteral("（当前 ") + bybit::orderNumberText(value) + QStringLiteral("）"),
                                    platform(), requestId);
      }
    }
    if (!(normalized.quantity > 0)) {
      const bybit::SpotSymbolMeta shown = meta.value_or(bybit::SpotSymbolMeta{});
      debugPrint(QStringLiteral("[Bybit][Spot] 数量校验失败: symbol=") + request.symbol + QStringLiteral(" inputQty=") +
                 bybit::orderNumberText(request.quantity) + QStringLiteral(" normalizedQty=") +
                 bybit::orderNumberText(normalized.quantity) + QStringLiteral(" qtyStep=") +
                 optionalNumber(shown.qtyStep) + QStringLiteral(" minQty=") + optionalNumber(shown.minQty));
      co_return OrderResult::fail(QStringLiteral("数量精度不合法，请调整下单数量"), platform(), requestId);
    }

    Attempt first = co_await placeOverSocket(account, normalized, requestId);
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), requestId);
    if (first.result.success || !first.refusedByBybit || !isStopKind(normalized.type)) co_return first.result;
    // A conditional order Bybit refused for its trigger direction goes once
    // more with the direction Bybit names, under the same orderLinkId (only
    // one of the two can ever be held) and the same order filter.
    const std::optional<OrderRequest> retry = bybit::spotStopRetryRequest(
        normalized, first.result.message.value_or(QString()), first.result.raw.value_or(Value()));
    if (!retry) co_return first.result;
    Attempt second = co_await placeOverSocket(account, *retry, requestId + QStringLiteral("_retry1"));
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), requestId);
    second.result.requestId = requestId;
    co_return second.result;
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("[Bybit][Spot][WS] 下单异常: ") + error);
    co_return OrderResult::fail(error, platform(), requestId);
  }
}

QCoro::Task<BybitSpotAdapter::Attempt> BybitSpotAdapter::placeOverSocket(OrderAccount account, OrderRequest request,
                                                                         QString requestId) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString key = bybit::tradeSocketKey(account, kSpot);
  const auto failed = [&](const QString& message) {
    return Attempt{OrderResult::fail(message, platform(), requestId, Value::map())};
  };
  const Value frame = buildOrderPayload(account, request, requestId);
  const Value& args = frame.get(QStringLiteral("args"));
  if (!args.isList() || args.asList().empty() || !args.asList().front().isMap())
    co_return failed(QStringLiteral("Bybit 现货下单参数构建失败"));

  const bool ready = co_await socket_.ensureReady(account, kSpot);
  if (!guard) co_return failed(tr(QStringLiteral("unknown_error")));
  if (!ready) {
    co_return failed(ws_.isConnected(key) ? QStringLiteral("Bybit 现货交易 WS 鉴权失败")
                                          : QStringLiteral("订单 WS 未建立消息流"));
  }
  const QString linkId = request.clientOrderId.value_or(QString()).trimmed();
  debugPrint(QStringLiteral("[Bybit][Spot][WS][order.create][send] requestId=") + requestId + QStringLiteral(" symbol=") +
             request.symbol + QStringLiteral(" type=") + name(request.type) + QStringLiteral(" side=") +
             name(request.side) + QStringLiteral(" qty=") + bybit::orderNumberText(request.quantity) +
             QStringLiteral(" price=") + optionalNumber(request.price) + QStringLiteral(" triggerPrice=") +
             optionalNumber(request.triggerPrice) + QStringLiteral(" orderLinkId=") + linkId);
  auto exchanging = socket_.exchange(key, frame, requestId);
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (!guard) co_return failed(tr(QStringLiteral("unknown_error")));

  if (sent.delivery == OrderWsDelivery::notSent) {
    // Nothing reached Bybit: the order does not exist, and spot has no
    // other road.
    debugPrint(QStringLiteral("[Bybit][Spot][WS][order.create][error] requestId=") + requestId + u' ' + sent.failure);
    co_return failed(sent.failure);
  }
  if (!sent.reply) {
    // The frame left: Bybit may hold the order. It is looked up, never
    // sent again.
    debugPrint(QStringLiteral("[Bybit][Spot][WS][order.create][timeout] requestId=") + requestId + u' ' + sent.failure);
    auto settling = settleUnanswered(account, request, requestId);
    OrderResult settled = co_await std::move(settling);
    co_return Attempt{std::move(settled)};
  }
  const Value& reply = *sent.reply;
  debugPrint(QStringLiteral("[Bybit][Spot][WS][order.create][resp] requestId=") + requestId + QStringLiteral(" resp=") +
             json::writeText(reply));
  if (isSuccess(reply)) co_return Attempt{OrderResult::ok(platform(), reply, requestId)};
  // The caller's own resend of an orderLinkId Bybit holds: the first may
  // stand, and only the look-up tells.
  if (bybit::spotRetCode(reply) == kDuplicateLinkId) {
    auto settling = settleUnanswered(account, request, requestId);
    OrderResult settled = co_await std::move(settling);
    co_return Attempt{std::move(settled)};
  }
  co_return Attempt{OrderResult::fail(extractMessage(reply), platform(), requestId, reply), true};
}

QCoro::Task<OrderResult> BybitSpotAdapter::settleUnanswered(OrderAccount account, OrderRequest request,
                                                            QString requestId) {
  const QString linkId = request.clientOrderId.value_or(QString()).trimmed();
  const QString symbol = request.symbol;
  exchange_shared::OrderLookUp lookUp = [account, symbol, linkId] { return lookUpByLinkId(account, symbol, linkId); };
  auto settling = exchange_shared::settleByLookUp(
      {platform(), QStringLiteral("bybit_spot_order_unconfirmed_not_resent")}, std::move(lookUp), kSettleTag, linkId,
      requestId);
  co_return co_await std::move(settling);
}

// --- Cancels

QCoro::Task<Value> BybitSpotAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                          TradePlatformService& service) {
  if (!dynamic_cast<ByBitService*>(&service)) {
    co_return failure(tr(QStringLiteral("platform_service_type_mismatch"), {{QStringLiteral("platform"), kDisplayName}}));
  }
  const bybit::SpotCancelTarget target = bybit::spotCancelTarget(order);
  if (target.symbol.isEmpty()) co_return failure(tr(QStringLiteral("missing_trading_pair")));
  if (target.orderId.isEmpty() && target.clientOrderId.isEmpty())
    co_return failure(tr(QStringLiteral("missing_order_identifier")));

  const LifetimeGuard guard = lifetime_.guard();
  const QString key = bybit::tradeSocketKey(account, kSpot);
  const QString requestId = nextRequestId();
  const bool ready = co_await socket_.ensureReady(account, kSpot);
  if (!guard) co_return failure(tr(QStringLiteral("unknown_error")));
  if (!ready) {
    co_return failure(ws_.isConnected(key) ? tr(QStringLiteral("platform_trade_ws_auth_failed"),
                                                {{QStringLiteral("platform"), kDisplayName}})
                                           : tr(QStringLiteral("order_ws_stream_not_established")));
  }
  const Value frame = bybit::buildSpotCancelFrame(target, requestId, clock().nowMs());
  debugPrint(QStringLiteral("[Bybit][Spot][WS][order.cancel][send] requestId=") + requestId + QStringLiteral(" wsKey=") +
             key + QStringLiteral(" args=") + json::writeText(frame.get(QStringLiteral("args")).asList().front()));
  auto exchanging = socket_.exchange(key, frame, requestId);
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (!guard) co_return failure(tr(QStringLiteral("unknown_error")));
  if (!sent.reply) {
    debugPrint(QStringLiteral("[Bybit][Spot][WS][order.cancel][timeout] requestId=") + requestId + u' ' + sent.failure);
    // The translated time-out, or the socket closed before a reply: the
    // order may have been cancelled all the same, and the next list
    // refresh shows it. A caller that must know asks Bybit.
    const Value& strict = order.get(QStringLiteral("strictCancelVerify"));
    if (strict.isBool() && strict.toBool()) {
      auto settling = settleUnansweredCancel(account, target, sent.failure);
      co_return co_await std::move(settling);
    }
    co_return failure(sent.failure);
  }
  const Value& reply = *sent.reply;
  debugPrint(QStringLiteral("[Bybit][Spot][WS][order.cancel][resp] requestId=") + requestId + QStringLiteral(" resp=") +
             json::writeText(reply));
  if (isSuccess(reply)) {
    Value result = reply.deepCopy();
    result.insert(QStringLiteral("success"), true);
    co_return result;
  }
  Value result = failure(extractMessage(reply));
  result.insert(QStringLiteral("raw"), reply);
  co_return result;
}

QCoro::Task<Value> BybitSpotAdapter::settleUnansweredCancel(OrderAccount account, bybit::SpotCancelTarget target,
                                                            QString failureText) {
  ByBitService* service = tryFind<ByBitService>();
  Value unknown = failure(failureText);
  unknown.insert(QStringLiteral("cancelSettled"), QStringLiteral("unknown"));
  if (!service) co_return unknown;
  const LifetimeGuard guard = lifetime_.guard();
  BybitOrderRef ref{.apiKey = account.apiKey, .apiSecret = account.apiSecret, .symbol = target.symbol,
                    .category = QStringLiteral("spot")};
  if (!target.orderId.isEmpty()) {
    ref.orderId = target.orderId;
  } else {
    ref.clientOrderId = target.clientOrderId;
  }
  auto looking = service->lookUpFuturesOrder(ref);
  const BybitOrderLookup found = co_await std::move(looking);
  if (!guard || found.state != BybitOrderLookup::State::found) co_return unknown;
  const Value& status = found.order.get(QStringLiteral("orderStatus"));
  const QString state = status.isNull() ? QString() : status.toString().trimmed();
  debugPrint(QStringLiteral("[Bybit][Spot][cancel][verify-rest] symbol=") + target.symbol + QStringLiteral(" orderId=") +
             target.orderId + QStringLiteral(" orderLinkId=") + target.clientOrderId + QStringLiteral(" status=") + state);
  // Only a cancelled order frees its place; a filled or working one keeps it.
  if (state.contains(QLatin1String("Cancel"), Qt::CaseInsensitive) ||
      state.compare(QLatin1String("Deactivated"), Qt::CaseInsensitive) == 0) {
    Value result = found.order.deepCopy();
    result.insert(QStringLiteral("success"), true);
    result.insert(QStringLiteral("verifiedBy"), QStringLiteral("rest_query"));
    co_return result;
  }
  Value kept = failure(failureText);
  kept.insert(QStringLiteral("cancelSettled"), state.isEmpty() ? QStringLiteral("unknown") : state.toLower());
  co_return kept;
}

// --- Warm-up

QCoro::Task<std::optional<QString>> BybitSpotAdapter::warmupConnection(OrderAccount account, OrderMarketType) {
  // The spot adapter keeps spot sockets only: a futures key is the futures
  // adapter's.
  const QString key = bybit::tradeSocketKey(account, kSpot);
  co_await socket_.ensureReady(std::move(account), kSpot);
  co_return key;
}

QCoro::Task<void> BybitSpotAdapter::preloadOrderContext(OrderAccount account, std::optional<double>,
                                                        OrderMarketType marketType, QString symbol) {
  const LifetimeGuard guard = lifetime_.guard();
  co_await warmupConnection(std::move(account), marketType);
  if (!guard) co_return;
  symbol = symbol.trimmed().toUpper();
  if (marketType == kSpot && !symbol.isEmpty()) symbolMeta(symbol);
}

namespace bybit {

std::shared_ptr<OrderPlatformAdapter> makeSpotAdapter() {
  WebSocketService* ws = tryFind<WebSocketService>();
  return ws ? std::make_shared<BybitSpotAdapter>(*ws) : nullptr;
}

}  // namespace bybit

}  // namespace kw
