// Moving a Bitget stand-alone TP/SL order (how a position's TP/SL exists on
// Bitget): changed by Bitget's own TP/SL modify, and cancelled and placed
// again only when Bitget says it does not offer that change. A position
// without such an order gets a new one.
#include "exchanges/bitget/modify/bitget_modify_paths.h"

#include "exchanges/bitget/modify/bitget_modify_tpsl_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/platform/rows/order_trade_line_rows.h"

namespace kw {

using namespace bitget_tpsl;

namespace {

// The reduce-only TP/SL order of a position: its kind by the leg, its hold
// side from the position side.
OrderRequest protectiveRequest(const QString& platform, const QString& symbol, OrderSide side, OrderTypeKind kind,
                               double quantity, double triggerPrice, const QString& productType, double reference,
                               bool isTakeProfit, const QString& positionSide) {
  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = OrderMarketType::futures,
                       .side = side,
                       .type = kind,
                       .quantity = quantity,
                       .quantityUnit = OrderQuantityUnit::base,
                       .triggerPrice = triggerPrice,
                       .reduceOnly = true,
                       .mode = productType.isEmpty() ? std::nullopt : std::optional<QString>(productType)};
  if (positive(reference)) request.referencePrice = reference;
  request.extra = Value::object({{QStringLiteral("algoOrderType"), isTakeProfit ? QStringLiteral("TAKE_PROFIT_MARKET")
                                                                                 : QStringLiteral("STOP_MARKET")}});
  if (!positionSide.isEmpty()) put(request.extra, "positionSide", positionSide);
  return request;
}

}  // namespace

QCoro::Task<std::optional<OrderResult>> BitgetModifyPaths::changeFuturesPositionTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyBitgetPositionTpSlByAccountKey(
      std::move(move.account), std::move(move.accountKey), move.isTakeProfit, std::move(move.row),
      std::move(move.symbol), move.newPrice);
  co_return co_await std::move(changing);
}

QCoro::Task<OrderResult> BitgetModifyPaths::replaceBitgetTpSlProtectiveOrderByAccountKey(
    Value account, QString accountKey, bool isTakeProfit, QString source, Value order, double newPrice, QString symbol,
    std::optional<Value> cueOrder, std::optional<Value> cuePosition) {
  const QString platform = trimmedText(account, "platform");
  const QString tag = QStringLiteral("[TradeLine][modify-tpsl][bitget-") + source + QLatin1Char(']');
  QString positionSide = upperText(order, "positionSide");
  if (positionSide.isEmpty() && cuePosition) positionSide = upperText(*cuePosition, "positionSide");
  if (positionSide.isEmpty() && cueOrder) positionSide = upperText(*cueOrder, "positionSide");
  // The order closes the position it guards: a long's is a sell.
  QString sideText = upperText(order, "side");
  if (sideText.isEmpty()) {
    const QString guarded = cuePosition ? OrderTradeLineRows::resolvePositionKeySide(positionSide, textOf(*cuePosition, "side"))
                                        : OrderTradeLineRows::resolvePositionKeySide(positionSide, QString());
    sideText = guarded == QLatin1String("LONG") ? QStringLiteral("SELL") : QStringLiteral("BUY");
  }
  QString productType;
  for (const std::optional<Value>& from : {cuePosition, cueOrder, std::optional<Value>(order)}) {
    if (from && productType.isEmpty()) productType = firstNonEmpty(*from, {"productType", "mode"});
  }
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(true, textOf(order, "type"), order);
  const bool limitTpSl = kind == OrderTypeKind::limitStopLoss;
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(order);
  double quantity = numberOf(order, "baseQty");
  if (!positive(quantity)) quantity = numberOf(order, "qty");
  // A short position's size may be written negative; the order closes its
  // size all the same.
  if (!positive(quantity) && cuePosition) quantity = std::abs(numberOf(*cuePosition, "qty"));
  double reference = 0;
  if (cuePosition) reference = numberOf(*cuePosition, "currentPrice");
  if (!positive(reference) && cueOrder) reference = numberOf(*cueOrder, "currentPrice");
  if (!positive(reference) && cuePosition) reference = numberOf(*cuePosition, "openAvgPrice");
  if (!positive(reference)) {
    reference = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
        cueOrder ? *cueOrder : order, positive(orderPrice) ? orderPrice : newPrice,
        [this](const QString& s) { return port_.lastKlineClose(s); });
  }

  if (!positive(quantity)) co_return failure("platform_tpsl_qty_invalid_cannot_modify", platform, "bitget-tpsl-qty-invalid");
  if (limitTpSl && !positive(orderPrice)) {
    co_return failure("platform_limit_tpsl_missing_order_price_cannot_modify", platform, "bitget-tpsl-order-price-missing");
  }
  const std::optional<double> takeProfit = legIf(isTakeProfit, newPrice);
  const std::optional<double> stopLoss = legIf(!isTakeProfit, newPrice);
  const auto followPosition = [&] {
    if (!cuePosition) return;
    port_.rememberPendingPositionTpSlCue(accountKey, isTakeProfit, *cuePosition, newPrice);
    port_.optimisticallyUpdateFuturesPositionTpSl(accountKey, *cuePosition, stopLoss, takeProfit);
  };

  const LifetimeGuard guard = port_.lifetimeGuard();
  if (const std::shared_ptr<BitgetFuturesTpSlChanges> adapter = bitgetFuturesAdapter(port_)) {
    const QString modifyType = productType.isEmpty() ? OrderRows::firstText(order, {"productType", "mode"}) : productType;
    const BitgetFuturesTpSlChanges::Target target{symbol, modifyType, trimmedText(order, "marginCoin"),
                                                    trimmedText(order, "orderId"), trimmedText(order, "clientOrderId")};
    QCoro::Task<OrderResult> modify =
        adapter->changeTpSlOrder(port_.toOrderAccount(accountKey, account), target, newPrice, triggerTypeOf(order),
                                        limitTpSl ? orderPrice : 0, sizeText(order, quantity));
    const OrderResult result = co_await std::move(modify);
    if (!guard) co_return result;
    if (result.success) {
      const qint64 now = clock().nowMs();
      Value amend = order.shallowCopy();
      put(amend, "accountKey", accountKey);
      put(amend, "platform", kBitget);
      put(amend, "__localOptimisticAmend", true);
      put(amend, "time", now);
      put(amend, "updateTime", now);
      port_.markLatestWsOpenOrderUpdate(accountKey, now);
      port_.clearRecentSuppressedOpenOrder(accountKey, amend);
      if (cueOrder) port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, *cueOrder, newPrice);
      port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, amend, stopLoss, takeProfit);
      followPosition();
      port_.syncPositionsTpSl(accountKey, true);
      port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
      co_return result;
    }
    // Only Bitget's word that it does not offer the change lets the order
    // be cancelled and placed again; any other refusal, or a lost answer
    // (the change may have been made), leaves the order standing.
    if (!isBitgetModifyUnsupported(result)) {
      debugPrint(tag + QStringLiteral("[fast-modify-failed]") + resultLine(result));
      co_return result;
    }
    debugPrint(tag + QStringLiteral("[fast-modify-fallback] message=") + result.message.value_or(QString()));
  }

  OrderRequest request = protectiveRequest(
      platform, symbol, sideText == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy,
      limitTpSl ? OrderTypeKind::limitStopLoss : OrderTypeKind::marketStopLoss, quantity, newPrice, productType,
      reference, isTakeProfit, positionSide);
  if (limitTpSl) request.price = orderPrice;
  Value cancelRow = order.shallowCopy();
  put(cancelRow, "platform", platform);
  put(cancelRow, "symbol", symbol);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  debugPrint(tag + QStringLiteral("[submit] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" newPrice=") + priceText(newPrice) +
             QStringLiteral(" qty=") + priceText(quantity) + QStringLiteral(" side=") + sideText +
             QStringLiteral(" orderType=") + name(request.type) + QStringLiteral(" orderPrice=") + priceText(orderPrice) +
             QStringLiteral(" positionSide=") + positionSide + QStringLiteral(" mode=") + productType);
  // Bitget holds partial TP/SL orders side by side: the new one stands
  // before the old one goes, so a refusal leaves the position as it was.
  // A plan order's cancel answers once Bitget no longer lists it.
  put(cancelRow, "strictPlanCancelVerify", true);
  QCoro::Task<OrderResult> replacing = port_.placeLegThenCancelOld(accountKey, cancelRow, request, isTakeProfit);
  const OrderResult submit = co_await std::move(replacing);
  if (!guard) co_return submit;
  if (submit.success) {
    const Value placed = buildBitgetOptimisticOpenOrder(accountKey, platform, order, submit, limitTpSl ? orderPrice : 0,
                                                        isTakeProfit ? 0 : newPrice, isTakeProfit ? newPrice : 0, newPrice);
    showBitgetReplacementOrder(accountKey, placed);
    port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, placed, newPrice);
    port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, placed, stopLoss, takeProfit);
    followPosition();
    port_.syncPositionsTpSl(accountKey, true);
  }
  port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
  co_return submit;
}

std::optional<Value> BitgetModifyPaths::findBitgetTpSlOrderForPosition(const QString& accountKey, bool isTakeProfit,
                                                                       const Value& position,
                                                                       const QString& symbol) const {
  const QString wanted = symbol.trimmed().toUpper();
  const QString sideKey =
      OrderTradeLineRows::resolvePositionKeySide(textOf(position, "positionSide"), textOf(position, "side"));
  if (wanted.isEmpty() || sideKey.isEmpty()) return std::nullopt;
  for (const Value& row : port_.rows(OrderRowList::futuresOpenOrders).items()) {
    if (trimmedText(row, "accountKey") != accountKey || upperText(row, "platform") != QLatin1String("BITGET") ||
        upperText(row, "symbol") != wanted || !OrderTradeLineRows::isBitgetProtectiveTpSlOrder(row)) {
      continue;
    }
    if (OrderTradeLineRows::resolvePositionKeySide(textOf(row, "positionSide"), textOf(row, "side")) != sideKey) continue;
    const bool kindFits = isTakeProfit ? OrderTradeLineRows::isBinanceTpProtectiveOrder(row)
                                       : OrderTradeLineRows::isBinanceSlProtectiveOrder(row);
    if (kindFits) return row.shallowCopy();
  }
  return std::nullopt;
}

QCoro::Task<OrderResult> BitgetModifyPaths::modifyBitgetPositionTpSlByAccountKey(Value account, QString accountKey,
                                                                                 bool isTakeProfit, Value position,
                                                                                 QString symbol, double newPrice) {
  const QString platform = trimmedText(account, "platform");
  if (const std::optional<Value> found = findBitgetTpSlOrderForPosition(accountKey, isTakeProfit, position, symbol)) {
    // The order the line stands for is held as well as the position's leg.
    QSet<QString> keys = OrderMoveGuard::keysOf(accountKey, *found);
    keys.subtract(OrderMoveGuard::keysOf(accountKey, position));
    std::optional<OrderMoveGuard::Ticket> ticket;
    if (!keys.isEmpty() && !(ticket = port_.moveGuard().tryBegin(keys))) co_return port_.moveInProgress(platform);
    QCoro::Task<OrderResult> replace = replaceBitgetTpSlProtectiveOrderByAccountKey(
        account, accountKey, isTakeProfit, QStringLiteral("position"), *found, newPrice, symbol, std::nullopt, position);
    co_return co_await std::move(replace);
  }

  // No such order: a new one for the whole position.
  const double quantity = std::abs(numberOf(position, "qty"));
  if (!positive(quantity)) {
    co_return failure("platform_current_position_qty_invalid_cannot_modify_tpsl", platform,
                      "bitget-position-tpsl-qty-invalid");
  }
  double reference = numberOf(position, "currentPrice");
  if (!positive(reference)) reference = numberOf(position, "openAvgPrice");
  const QString productType = firstNonEmpty(position, {"productType", "mode"});
  const QString positionSide = upperText(position, "positionSide");
  const OrderRequest request = protectiveRequest(
      platform, symbol, upperText(position, "side") == QLatin1String("BUY") ? OrderSide::sell : OrderSide::buy,
      OrderTypeKind::marketStopLoss, quantity, newPrice, productType, reference, isTakeProfit, positionSide);
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> submitting = port_.submitOrderByAccountKey(accountKey, request);
  const OrderResult submit = co_await std::move(submitting);
  if (!guard || !submit.success) co_return submit;
  port_.rememberPendingPositionTpSlCue(accountKey, isTakeProfit, position, newPrice);
  port_.optimisticallyUpdateFuturesPositionTpSl(accountKey, position, legIf(!isTakeProfit, newPrice),
                                                legIf(isTakeProfit, newPrice));
  port_.syncPositionsTpSl(accountKey, true);
  port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
  co_return submit;
}

}  // namespace kw
