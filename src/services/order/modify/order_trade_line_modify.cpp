// A moved limit or trigger price: the checks, the record of the move, one
// move per order, then the exchanges' own modifies in a fixed order before
// cancel and resubmit.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "services/order/made_per_platform.h"
#include "services/order/modify/order_modify_port_impl.h"
#include "services/order/modify/symbol_rules_refusal.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/trade_platform_router.h"

#include <QStringBuilder>

#include <cmath>

namespace kw {

namespace {

QString textOf(const Value& row, const char* key) { return OrderRows::text(row.get(literalKey(key))); }

QString trimmedOf(const Value& row, const char* key) { return textOf(row, key).trimmed(); }

// A row number that is no finite number reads as 0.
double numberOf(const Value& row, const char* key) {
  const double value = OrderRows::toDouble(row.get(literalKey(key)));
  return std::isfinite(value) ? value : 0;
}

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

bool isStopKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limitStopLoss || kind == OrderTypeKind::marketStopLoss;
}

// The value of the first price key the row has; 0 without one.
double firstPresentPrice(const Value& row) {
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
    if (row.contains(literalKey(key))) return numberOf(row, key);
  }
  return 0;
}

QString firstNonEmpty(const Value& row, const char* first, const char* second) {
  const QString value = textOf(row, first);
  return value.isEmpty() ? textOf(row, second) : value;
}

OrderResult refusal(const char* key, const QString& platform, const char* code) {
  return OrderResult::fail(tr(QString::fromLatin1(key)), platform, QString::fromLatin1(code));
}

OrderResult notAvailable(const QString& platform) {
  return refusal("trade_line_modify_unavailable", platform, "trade-line-modify-unavailable");
}

bool flagOf(const Value& row, const char* key) { return OrderRows::isTrueFlag(row.get(literalKey(key))); }

}  // namespace

OrderModifyPaths* OrderService::modifyPathsOf(const QString& platform) {
  return madePerPlatform(modifyPaths_, normalizePlatformKey(platform), [&]() -> std::unique_ptr<OrderModifyPaths> {
    const OrderModifyPathsFactory factory = TradePlatformRouter::orderModifyPathsOf(platform);
    if (!factory) return nullptr;
    if (!modifyPort_) modifyPort_ = std::make_unique<OrderServiceModifyPort>(*this);
    return factory(*modifyPort_);
  });
}

std::variant<TradeLineLimitModifyContext, OrderResult> OrderService::resolveTradeLineLimitModifyContext(
    const QString& accountKey, bool isFutures, const Value& order, double newPrice) const {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) return refusal("account_not_found", textOf(order, "platform"), "account-not-found");
  const QString accountPlatform = textOf(*account, "platform");
  if (!isPositive(newPrice)) return refusal("new_order_price_invalid", accountPlatform, "price-invalid");

  TradeLineLimitModifyContext context;
  context.accountKey = accountKey;
  context.account = *account;
  context.order = order;
  context.newPrice = newPrice;
  context.isFutures = isFutures;
  context.symbol = trimmedOf(order, "symbol");
  if (context.symbol.isEmpty()) context.symbol = trimmedOf(order, "rawSymbol");
  context.platform = accountPlatform.trimmed();
  context.platformUpper = context.platform.toUpper();
  context.typeUpper = trimmedOf(order, "type").toUpper();
  const double explicitTrigger =
      isFutures ? 0 : OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(order);

  const QString& platform = context.platformUpper;
  const bool spot = !isFutures;
  const bool htx = platform == QLatin1String("HTX");
  const bool bitget = platform == QLatin1String("BITGET");
  const bool bybitSpotTriggerMain =
      spot && platform == QLatin1String("BYBIT") && OrderTradeLineRows::isBybitSpotTriggerMainOrderForTradeLine(order);
  const bool bitgetTriggerMain = bitget && OrderTradeLineRows::isBitgetTriggerMainOrder(order);
  context.isBinanceSpotTriggerMain = spot && platform == QLatin1String("BINANCE") &&
                                     OrderTradeLineRows::isBinanceSpotTriggerMainOrderForTradeLine(order);
  context.isHtxSpotTriggerMain = spot && htx && OrderTradeLineRows::isHtxSpotTriggerMainOrderForTradeLine(order);
  context.isOkxSpotTriggerMain =
      spot && platform == QLatin1String("OKX") && OrderTradeLineRows::isOkxSpotTriggerMainOrderForTradeLine(order);
  const bool htxFuturesAlgo = isFutures && htx && (flagOf(order, "isAlgo") || flagOf(order, "isPlan"));
  const bool isTriggerOrder = htxFuturesAlgo || context.isHtxSpotTriggerMain || bitgetTriggerMain ||
                              bybitSpotTriggerMain || context.isBinanceSpotTriggerMain || context.isOkxSpotTriggerMain;
  context.typeKind =
      isTriggerOrder ? OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(true, context.typeUpper, order)
                     : OrderTypeKind::limit;
  const bool stopKind = isStopKind(context.typeKind);

  if (context.typeUpper == QLatin1String("LIMIT")) {
    context.isLimitOrder = true;
  } else if (!isTriggerOrder) {
    context.isLimitOrder = context.typeUpper.contains(QLatin1String("LIMIT")) ||
                           trimmedOf(order, "typeLabel").contains(tr(QStringLiteral("limit_keyword")));
  }

  if (context.symbol.isEmpty()) return refusal("missing_symbol_cannot_modify_order", accountPlatform, "symbol-empty");
  if (std::optional<OrderResult> refused = refuseMoveWithoutSymbolRules(context.platform, isFutures, context.symbol)) {
    return std::move(*refused);
  }
  if (!context.isLimitOrder && !isTriggerOrder) {
    return refusal("chart_trade_line_only_supports_limit_order_modify", accountPlatform, "type-not-supported");
  }
  const double baseQty = numberOf(order, "baseQty");
  context.quantity = baseQty > 0 ? baseQty : numberOf(order, "qty");
  if (!(context.quantity > 0)) {
    return refusal("order_quantity_invalid_cannot_modify_order", accountPlatform, "qty-invalid");
  }
  {
    // An order the exchange filled in full has nothing left to move; its
    // fill counts in the row's own unit (contracts on HTX and OKX swaps).
    const bool contracts = context.isFutures && (context.platformUpper == QLatin1String("HTX") ||
                                                 (context.platformUpper == QLatin1String("OKX") && !(baseQty > 0)));
    const double ordered = !contracts                                   ? context.quantity
                           : context.platformUpper == QLatin1String("HTX") ? OrderTradeLineRows::htxContractCountOf(order)
                                                                          : numberOf(order, "qty");
    if (OrderRows::filledQuantity(order) > 0 && !(OrderRows::unfilledQuantity(ordered, order) > 1e-8)) {
      return refusal("order_filled_nothing_to_place_again", accountPlatform, "trade-line-order-filled");
    }
  }

  if (stopKind) {
    const bool readsExplicitTrigger =
        context.isHtxSpotTriggerMain || bybitSpotTriggerMain || context.isOkxSpotTriggerMain;
    context.triggerPrice = readsExplicitTrigger
                               ? explicitTrigger
                               : OrderTradeLineRows::resolveTradeLineOpenOrderTriggerPriceForModify(order);
    if (!isPositive(context.triggerPrice)) {
      return refusal("conditional_order_missing_original_trigger_price_cannot_drag_modify", accountPlatform,
                     "trigger-price-missing");
    }
  }

  context.side = trimmedOf(order, "side").toUpper() == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy;
  context.timeInForce =
      order.contains(QStringLiteral("timeInForce")) ? trimmedOf(order, "timeInForce").toUpper() : QStringLiteral("GTC");
  context.productType = trimmedOf(order, "productType");
  if (context.productType.isEmpty()) context.productType = trimmedOf(order, "mode");
  context.positionSide = trimmedOf(order, "positionSide");
  context.dragsBinanceSpotTrigger = context.isBinanceSpotTriggerMain && stopKind;
  context.dragsBitgetSpotTrigger = spot && bitgetTriggerMain && stopKind;
  context.dragsHtxSpotTrigger = context.isHtxSpotTriggerMain && stopKind;
  context.dragsOkxSpotTrigger = context.isOkxSpotTriggerMain && stopKind;
  const bool movesTrigger = context.typeKind == OrderTypeKind::marketStopLoss || context.dragsBinanceSpotTrigger ||
                            context.dragsBitgetSpotTrigger || context.dragsHtxSpotTrigger ||
                            context.dragsOkxSpotTrigger || (bybitSpotTriggerMain && stopKind);
  context.newTriggerPrice = movesTrigger ? newPrice : context.triggerPrice;
  if (stopKind) {
    context.referencePrice = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
        order, newPrice, [this](const QString& symbol) { return lastKlineClose(symbol); });
  }
  return context;
}

QCoro::Task<OrderResult> OrderService::modifyLimitOrderPriceByAccountKeyImpl(QString accountKey, bool isFutures,
                                                                             Value order, double newPrice) {
  std::variant<TradeLineLimitModifyContext, OrderResult> resolved =
      resolveTradeLineLimitModifyContext(accountKey, isFutures, order, newPrice);
  if (OrderResult* refused = std::get_if<OrderResult>(&resolved)) co_return std::move(*refused);
  TradeLineLimitModifyContext context = std::get<TradeLineLimitModifyContext>(std::move(resolved));
  const QString accountPlatform = textOf(context.account, "platform");
  debugPrint(
      QStringLiteral("[TradeLine][modify][start] platform=") % context.platform % QStringLiteral(" accountKey=") %
      accountKey % QStringLiteral(" isFutures=") % (isFutures ? QStringLiteral("true") : QStringLiteral("false")) %
      QStringLiteral(" symbol=") % context.symbol % QStringLiteral(" type=") % context.typeUpper %
      QStringLiteral(" oldPrice=") % QString::number(firstPresentPrice(order), 'g', 15) % QStringLiteral(" newPrice=") %
      QString::number(newPrice, 'g', 15) % QStringLiteral(" orderId=") % firstNonEmpty(order, "orderId", "ordId") %
      QStringLiteral(" clOrdId=") % firstNonEmpty(order, "clientOrderId", "clOrdId"));

  // A row that names no order cannot be cancelled or amended.
  const QSet<QString> keys = OrderMoveGuard::keysOf(accountKey, order);
  if (keys.isEmpty()) co_return refusal("missing_order_identifier", accountPlatform, "order-id-missing");
  std::optional<OrderMoveGuard::Ticket> ticket = moveGuard().tryBegin(keys);
  if (!ticket) {
    debugPrint(QStringLiteral("[TradeLine][modify][in-progress] platform=") + context.platform +
               QStringLiteral(" accountKey=") + accountKey + QStringLiteral(" symbol=") + context.symbol);
    co_return moveInProgress(accountPlatform);
  }

  // HTX has no modify of its own: every move is a cancel and a new order.
  if (context.platformUpper != QLatin1String("HTX")) {
    const LifetimeGuard guard = lifetime_.guard();
    QCoro::Task<TradeLineFastPathResult> fast = tryFastModifyTradeLineLimitOrder(context);
    TradeLineFastPathResult taken = co_await fast;
    if (!guard) co_return taken.result ? std::move(*taken.result) : notAvailable(context.platform);
    if (taken.handled) co_return taken.result ? std::move(*taken.result) : notAvailable(context.platform);
  }
  QCoro::Task<OrderResult> resubmit = modifyTradeLineLimitOrderByResubmit(std::move(context));
  co_return co_await resubmit;
}

// Each exchange's own one-request modify, where it has one; each of them
// still declines what it cannot move in one request.
QCoro::Task<TradeLineFastPathResult> OrderService::tryFastModifyTradeLineLimitOrder(
    TradeLineLimitModifyContext context) {
  if (OrderModifyPaths* paths = modifyPathsOf(context.platform)) {
    QCoro::Task<TradeLineFastPathResult> moving = paths->moveLimit(std::move(context));
    co_return co_await std::move(moving);
  }
  co_return TradeLineFastPathResult::notHandled();
}

}  // namespace kw
