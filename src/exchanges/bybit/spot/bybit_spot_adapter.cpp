#include "exchanges/bybit/spot/bybit_spot_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/spot/bybit_spot_order_frame.h"
#include "exchanges/bybit/futures/bybit_order_write.h"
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

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

QString optionalNumber(const std::optional<double>& value) {
  return value ? bybit::orderNumberText(*value) : QStringLiteral("null");
}

bool isStopKind(OrderTypeKind type) { return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss; }

// Bybit's refusal as the spot road shows it (bybit::spotReplyMessage).
QString spotRefusalText(const Value& answer) { return bybit::spotReplyMessage(answer).value_or(QString()); }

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
    // be settled by: the caller's fitted to Bybit's rule, else one made here.
    const QString callersId = normalized.clientOrderId.value_or(QString()).trimmed();
    const QString linkId = bybit::fitLinkId(callersId, requestId);
    normalized = normalized.copyWith({.clientOrderId = linkId});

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
        co_return OrderResult::fail(tr(QStringLiteral("notional_below_min_current_value"),
                                       {{QStringLiteral("current"), bybit::orderNumberText(value)},
                                        {QStringLiteral("min"), bybit::orderNumberText(minNotional)}}),
                                    platform(), requestId);
      }
    }
    if (!(normalized.quantity > 0)) {
      const bybit::SpotSymbolMeta shown = meta.value_or(bybit::SpotSymbolMeta{});
      debugPrint(QStringLiteral("[Bybit][Spot] quantity check failed: symbol=") + request.symbol + QStringLiteral(" inputQty=") +
                 bybit::orderNumberText(request.quantity) + QStringLiteral(" normalizedQty=") +
                 bybit::orderNumberText(normalized.quantity) + QStringLiteral(" qtyStep=") +
                 optionalNumber(shown.qtyStep) + QStringLiteral(" minQty=") + optionalNumber(shown.minQty));
      co_return OrderResult::fail(tr(QStringLiteral("quantity_precision_invalid_adjust_quantity")), platform(), requestId);
    }

    auto placing = placeOverSocket(account, normalized, requestId);
    OrderResult first = co_await std::move(placing);
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), requestId);
    if (first.success || !isStopKind(normalized.type)) co_return bybit::namingSentLinkId(std::move(first), callersId, linkId);
    // A conditional order Bybit refused for its trigger direction goes once
    // more with the direction Bybit names, under the same orderLinkId (only
    // one of the two can ever be held) and the same order filter. Only
    // Bybit's own refusal carries its retCode.
    const std::optional<OrderRequest> retry =
        bybit::spotStopRetryRequest(normalized, first.message.value_or(QString()), first.raw.value_or(Value()));
    if (!retry) co_return first;
    auto again = placeOverSocket(account, *retry, requestId + QStringLiteral("_retry1"));
    OrderResult second = co_await std::move(again);
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform(), requestId);
    second.requestId = requestId;
    co_return bybit::namingSentLinkId(std::move(second), callersId, linkId);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("[Bybit][Spot][WS] placement failed: ") + error);
    co_return OrderResult::fail(error, platform(), requestId);
  }
}

QCoro::Task<OrderResult> BybitSpotAdapter::placeOverSocket(OrderAccount account, OrderRequest request,
                                                            QString requestId) {
  const Value frame = buildOrderPayload(account, request, requestId);
  const Value& args = frame.get(QStringLiteral("args"));
  if (!args.isList() || args.asList().empty() || !args.asList().front().isMap())
    co_return OrderResult::fail(tr(QStringLiteral("bybit_spot_order_build_failed")), platform(), requestId, Value::map());
  const QString linkId = request.clientOrderId.value_or(QString()).trimmed();
  debugPrint(QStringLiteral("[Bybit][Spot][WS][order.create][send] requestId=") + requestId + QStringLiteral(" symbol=") +
             request.symbol + QStringLiteral(" type=") + name(request.type) + QStringLiteral(" side=") +
             name(request.side) + QStringLiteral(" qty=") + bybit::orderNumberText(request.quantity) +
             QStringLiteral(" price=") + optionalNumber(request.price) + QStringLiteral(" triggerPrice=") +
             optionalNumber(request.triggerPrice) + QStringLiteral(" orderLinkId=") + linkId);
  ByBitService* service = tryFind<ByBitService>();
  const BybitOrderRef ref{.apiKey = account.apiKey,
                          .apiSecret = account.apiSecret,
                          .symbol = request.symbol,
                          .clientOrderId = linkId,
                          .category = QStringLiteral("spot")};
  exchange_shared::OrderWrite write{
      .labels = {platform(), QStringLiteral("bybit_spot_order_unconfirmed_not_resent")},
      .tag = kSettleTag,
      .clientOrderId = linkId,
      .requestId = requestId,
      // Spot has no other road: a frame that never left is the failure.
      .send = [this, account, frame, requestId](CallContext context) {
        return sendFrame(account, frame, requestId, std::move(context));
      },
      // The caller's own resend of an orderLinkId Bybit holds: the first may
      // stand, and only the look-up tells.
      .read = [](const exchange_shared::WriteAnswer& answer) {
        return bybit::readOrderWrite(answer, spotRefusalText, {bybit::kDuplicateLinkIdCode});
      },
      .lookUp = [service, ref] { return bybit::lookUpForWrite(service, ref); },
      .found = bybit::placementFound(args.asList().front(), linkId)};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  co_return co_await std::move(writing);
}

QCoro::Task<exchange_shared::WriteAnswer> BybitSpotAdapter::sendFrame(OrderAccount account, Value frame,
                                                                      QString requestId, CallContext context) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString key = bybit::tradeSocketKey(account, kSpot);
  const QString op = frame.get(QStringLiteral("op")).toString();
  exchange_shared::WriteAnswer unsent;
  unsent.sent = false;
  auto readying = socket_.ensureReady(account, kSpot);
  const bool ready = co_await std::move(readying);
  if (!guard) {
    unsent.text = tr(QStringLiteral("unknown_error"));
    co_return unsent;
  }
  if (!ready) {
    unsent.text = ws_.isConnected(key) ? tr(QStringLiteral("platform_trade_ws_auth_failed"),
                                            {{QStringLiteral("platform"), kDisplayName}})
                                       : tr(QStringLiteral("order_ws_stream_not_established"));
    co_return unsent;
  }
  auto exchanging = socket_.exchange(key, frame, requestId, context.answerLimitMs());
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (!guard) {
    unsent.text = tr(QStringLiteral("unknown_error"));
    co_return unsent;
  }
  if (sent.reply) {
    debugPrint(QStringLiteral("[Bybit][Spot][WS][") + op + QStringLiteral("][resp] requestId=") + requestId +
               QStringLiteral(" resp=") + json::writeText(*sent.reply));
  } else {
    debugPrint(QStringLiteral("[Bybit][Spot][WS][") + op + QStringLiteral("][") +
               (sent.delivery == OrderWsDelivery::notSent ? QStringLiteral("error") : QStringLiteral("timeout")) +
               QStringLiteral("] requestId=") + requestId + u' ' + sent.failure);
  }
  co_return bybit::answerOfExchange(sent);
}

// --- Cancels

QCoro::Task<Value> BybitSpotAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                          TradePlatformService& service) {
  auto* bybit = dynamic_cast<ByBitService*>(&service);
  if (!bybit) {
    co_return failure(tr(QStringLiteral("platform_service_type_mismatch"), {{QStringLiteral("platform"), kDisplayName}}));
  }
  const bybit::SpotCancelTarget target = bybit::spotCancelTarget(order);
  if (target.symbol.isEmpty()) co_return failure(tr(QStringLiteral("missing_trading_pair")));
  if (target.orderId.isEmpty() && target.clientOrderId.isEmpty())
    co_return failure(tr(QStringLiteral("missing_order_identifier")));

  const LifetimeGuard guard = lifetime_.guard();
  const QString requestId = nextRequestId();
  const Value frame = bybit::buildSpotCancelFrame(target, requestId, clock().nowMs());
  debugPrint(QStringLiteral("[Bybit][Spot][WS][order.cancel][send] requestId=") + requestId + QStringLiteral(" args=") +
             json::writeText(frame.get(QStringLiteral("args")).asList().front()));
  BybitOrderRef ref{.apiKey = account.apiKey, .apiSecret = account.apiSecret, .symbol = target.symbol,
                    .category = QStringLiteral("spot")};
  if (!target.orderId.isEmpty()) {
    ref.orderId = target.orderId;
  } else {
    ref.clientOrderId = target.clientOrderId;
  }
  // A cancel without a reply may have gone through all the same: the
  // look-up tells, and only a cancelled order frees its place.
  exchange_shared::OrderWrite write{
      .labels = {platform(), QStringLiteral("bybit_cancel_unconfirmed")},
      .tag = QStringLiteral("Cancel"),
      .clientOrderId = target.orderId.isEmpty() ? target.clientOrderId : target.orderId,
      .requestId = requestId,
      .send = [this, account, frame, requestId](CallContext context) {
        return sendFrame(account, frame, requestId, std::move(context));
      },
      .read = [](const exchange_shared::WriteAnswer& answer) {
        return bybit::readOrderWrite(answer, spotRefusalText);
      },
      .lookUp = [bybit, ref] { return bybit::lookUpForWrite(bybit, ref); },
      .found = bybit::cancelFound};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult outcome = co_await std::move(writing);
  if (!guard) co_return failure(tr(QStringLiteral("unknown_error")));
  if (!outcome.success) co_return bybit::cancelAnswerOf(outcome, target.orderId, target.clientOrderId);
  // Bybit's reply (or the row the look-up found cancelled) as it is.
  Value result = outcome.raw.value_or(Value()).isMap() ? outcome.raw->deepCopy() : Value::map();
  result.insert(QStringLiteral("success"), true);
  co_return result;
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
