// Moving the take profit or stop loss of a Bitget futures open order. A
// limit order carries its legs as presets and a plan order on the plan, both
// changed in place; a stand-alone TP/SL order goes to its own path
// (bitget_modify_tpsl_protective.cpp).
#include "exchanges/bitget/modify/bitget_modify_paths.h"
#include "exchanges/bitget/modify/bitget_modify_tpsl_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/tpsl_leg_move.h"

namespace kw {

using namespace bitget_tpsl;

namespace {

// The row's own trigger: an attached leg alone makes no order a trigger
// order (it would be cancelled and placed again as a stop).
double ownTriggerPrice(const Value& row) {
  // The first positive value wins, with stopPrice ahead: a stopPrice of 0 and a triggerPrice of 98
  // give 98. With neither, the result is 0, which callers read as "no trigger".
  for (const char* key : {"stopPrice", "triggerPrice"}) {
    if (const double price = numberOf(row, key); positive(price)) return price;
  }
  return 0;
}

// One sign is enough: either flag, or a trigger price of the row's own. A take profit or stop loss
// attached to the row is not looked at.
bool hasTriggerFlag(const Value& row) {
  return OrderRows::isTrueFlag(row.value(QStringLiteral("isAlgo"))) ||
         OrderRows::isTrueFlag(row.value(QStringLiteral("isPlan"))) || ownTriggerPrice(row) > 0;
}

// These two kinds can't be placed without a trigger price; the replacement below refuses them when
// it is missing.
bool isStopKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limitStopLoss || kind == OrderTypeKind::marketStopLoss;
}

// Prefers baseQty and falls back to qty: 0 and 3 give 3. The fallback is returned untested, so
// callers must check that it is positive before relying on it.
double quantityOf(const Value& row) {
  const double base = numberOf(row, "baseQty");
  return positive(base) ? base : numberOf(row, "qty");
}

}  // namespace

// Unpacks a drag and passes it on; the choice of road by kind of order is made in the method
// called. The optional returned is always filled.
QCoro::Task<std::optional<OrderResult>> BitgetModifyPaths::changeFuturesOrderTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyBitgetOpenOrderTpSlByAccountKey(
      std::move(move.account), std::move(move.accountKey), move.isTakeProfit, std::move(move.row),
      std::move(move.symbol), move.newPrice);
  co_return co_await std::move(changing);
}

// Both legs are set at once, stop loss first. The two doubles look alike to the compiler, so their
// order has to be kept by hand.
QCoro::Task<std::optional<OrderResult>> BitgetModifyPaths::setFuturesOrderTpSl(QString accountKey, Value row,
                                                                               QString symbol, double stopLoss,
                                                                               double takeProfit) {
  QCoro::Task<OrderResult> setting = updateBitgetOpenOrderTpSlByAccountKey(std::move(accountKey), std::move(row),
                                                                           std::move(symbol), stopLoss, takeProfit);
  co_return co_await std::move(setting);
}

// Tells "Bitget can't do this" from other failures by reading the raw answer only. A success, or a
// failure without a map to read, gives false, so a network error is not taken for a missing
// feature.
bool BitgetModifyPaths::isBitgetModifyUnsupported(const OrderResult& result) {
  if (result.success || !result.raw || !result.raw->isMap()) return false;
  // "40404" is Bitget's answer to a path it does not serve.
  if (trimmedText(*result.raw, "code") == QLatin1String("40404")) return true;
  const QString message = textOf(*result.raw, "msg").toLower();
  // The message was lowered first, so "Not Supported" matches as well; the short phrase covers
  // "not support", "not supported" and "not supporting".
  for (const char* phrase : {"not support", "unsupported"}) {
    if (message.contains(QLatin1String(phrase))) return true;
  }
  return message.contains(QStringLiteral("不支持"));  // the exchange's own words
}

// Makes the row to show for a new order before the exchange's own list brings it: the source row
// is the base, and the ids, prices, legs and times are laid over it.
Value BitgetModifyPaths::buildBitgetOptimisticOpenOrder(const QString& accountKey, const QString& platform,
                                                        const Value& source, const OrderResult& submit,
                                                        double orderPrice, double stopLoss, double takeProfit,
                                                        double triggerPrice) {
  // An answer or a data part that is no map is read as an empty one, so the lookups below need no
  // tests of their own.
  const Value answer = submit.raw && submit.raw->isMap() ? *submit.raw : Value::map();
  const Value data = answer.value(QStringLiteral("data")).isMap() ? answer.value(QStringLiteral("data")) : Value::map();
  // The nested data is asked first, then the top level of the answer, so both shapes of reply are
  // understood.
  QString orderId = trimmedText(data, "orderId");
  if (orderId.isEmpty()) orderId = trimmedText(answer, "orderId");
  QString clientId = firstNonEmpty(data, {"clientOid", "clientOrderId"});
  if (clientId.isEmpty()) clientId = firstNonEmpty(answer, {"clientOid", "clientOrderId"});
  // Last resort for the client id: the one on the source row.
  if (clientId.isEmpty()) clientId = trimmedText(source, "clientOrderId");

  Value row = source.shallowCopy();
  put(row, "accountKey", accountKey);
  put(row, "platform", platform);
  if (!orderId.isEmpty()) put(row, "orderId", orderId);
  if (!clientId.isEmpty()) put(row, "clientOrderId", clientId);
  // The same price is written under every spelling, so that readers using different keys agree. A
  // price of 0 skips this and leaves the source's values standing.
  if (positive(orderPrice)) {
    for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) put(row, key, orderPrice);
  }
  // Both keys are set together because ownTriggerPrice reads stopPrice first; updating only
  // triggerPrice would leave an old stopPrice in charge.
  if (positive(triggerPrice)) {
    put(row, "stopPrice", triggerPrice);
    put(row, "triggerPrice", triggerPrice);
  }
  // Unlike the prices above, the legs are written in every case. A 0 must overwrite the source's
  // value, or a removed leg would still be shown.
  put(row, "takeProfitPrice", positive(takeProfit) ? Value(takeProfit) : Value(0));
  put(row, "stopLossPrice", positive(stopLoss) ? Value(stopLoss) : Value(0));
  put(row, "status", QStringLiteral("SUBMITTED"));
  // A label already on the source is kept; the waiting text only fills a gap.
  if (!source.contains(QStringLiteral("statusLabel"))) put(row, "statusLabel", tr(QStringLiteral("waiting_execution_label")));
  // Read once, so that both time fields carry the same instant.
  const qint64 now = clock().nowMs();
  put(row, "time", now);
  put(row, "updateTime", now);
  return row;
}

// Changes the legs in place along one of three roads, chosen by the kind of row, and after a
// success brings the local lists into line. Both values are the wanted end state: on the plan
// road, and in the local row, 0 or less stands for no leg.
QCoro::Task<OrderResult> BitgetModifyPaths::updateBitgetOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                  QString symbol, double stopLoss,
                                                                                  double takeProfit) {
  const std::optional<Value> account = port_.findAccount(accountKey);
  if (!account) co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  const std::shared_ptr<BitgetFuturesTpSlChanges> adapter = bitgetFuturesAdapter(port_);
  if (!adapter) co_return failure("platform_futures_adapter_unavailable", kBitget, "bitget-futures-adapter-missing");
  // A price that is no number would read as "no leg" and clear it.
  if (!std::isfinite(takeProfit) || !std::isfinite(stopLoss)) {
    co_return OrderResult::fail(tr(std::isfinite(takeProfit) ? QStringLiteral("invalid_stop_loss_price")
                                                             : QStringLiteral("invalid_take_profit_price")),
                                kBitget, QStringLiteral("bitget-open-order-tpsl-price-invalid"));
  }
  // The product type is part of the order's address on this exchange, so the change can't be sent
  // without it. The row may hold it under either key.
  const QString productType = firstNonEmpty(row, {"productType", "mode"});
  if (productType.isEmpty()) {
    co_return failure("platform_product_type_missing_cannot_modify_tpsl", kBitget, "bitget-product-type-missing");
  }

  const OrderAccount orderAccount = port_.toOrderAccount(accountKey, *account);
  // Carries both ids, read from the row as they stand.
  const BitgetFuturesTpSlChanges::Target target{symbol, productType, trimmedText(row, "marginCoin"),
                                                  trimmedText(row, "orderId"), trimmedText(row, "clientOrderId")};
  const double quantity = quantityOf(row);
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  // The row is resolved as a trigger order here, whatever its flags say. Only a limit stop then
  // executes at a price; for a market stop the execute price is passed as 0 or left unset.
  const bool limitExecution =
      OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(true, textOf(row, "type"), row) ==
      OrderTypeKind::limitStopLoss;
  // Taken before the request is awaited, and asked once afterwards for all three roads.
  const LifetimeGuard guard = port_.lifetimeGuard();
  OrderResult result;
  // A stand-alone TP/SL order has a single price, so just one of the two values is used: the take
  // profit if positive, otherwise the stop loss. With 0 and 95 the order is moved to 95.
  if (OrderTradeLineRows::isBitgetProtectiveTpSlOrder(row)) {
    QCoro::Task<OrderResult> modify = adapter->changeTpSlOrder(
        orderAccount, target, positive(takeProfit) ? takeProfit : stopLoss, triggerTypeOf(row),
        limitExecution ? orderPrice : 0, sizeText(row, quantity));
    result = co_await std::move(modify);
  } else if (OrderTradeLineRows::isBitgetTriggerMainOrder(row)) {
    // Trigger, execute price and size are filled only when the row has positive ones, so an
    // unknown value is not sent as 0. The two legs are always filled, with 0 for none.
    BitgetFuturesTpSlChanges::PlanLegs change;
    change.planType = trimmedText(row, "planType");
    change.limitExecution = limitExecution;
    if (const double trigger = ownTriggerPrice(row); trigger > 0) change.triggerPrice = trigger;
    change.triggerPriceType = triggerTypeOf(row);
    if (limitExecution && positive(orderPrice)) change.executePrice = orderPrice;
    if (positive(quantity)) change.size = quantity;
    change.takeProfit = positive(takeProfit) ? takeProfit : 0;
    change.stopLoss = positive(stopLoss) ? stopLoss : 0;
    QCoro::Task<OrderResult> modify = adapter->changePlanOrderTpSl(orderAccount, target, change);
    result = co_await std::move(modify);
  } else {
    // Both presets go in one call, so the leg that didn't move has to be passed with its present
    // value by the caller.
    QCoro::Task<OrderResult> modify =
        adapter->changeOpenOrderPresetTpSl(orderAccount, target, takeProfit, stopLoss);
    result = co_await std::move(modify);
  }
  // From here on only local state is touched. A failed change leaves the rows as they were, so the
  // list doesn't show legs the exchange refused.
  if (!guard || !result.success) co_return result;

  // Every leg that exists gets a cue, whether or not it moved, since this method doesn't compare
  // with the old values. A leg of 0 gets none.
  if (takeProfit > 0) port_.rememberPendingOrderTpSlCue(accountKey, true, row, takeProfit);
  if (stopLoss > 0) port_.rememberPendingOrderTpSlCue(accountKey, false, row, stopLoss);
  const qint64 now = clock().nowMs();
  // Starts from the whole row so that price, quantity and the other fields survive, then replaces
  // only what the change touched. The caller's row is left alone.
  Value amend = row.shallowCopy();
  put(amend, "accountKey", accountKey);
  put(amend, "platform", kBitget);
  put(amend, "__localOptimisticAmend", true);
  put(amend, "orderId", trimmedText(row, "orderId"));
  put(amend, "clientOrderId", trimmedText(row, "clientOrderId"));
  // Each leg is written under both of its keys, including the 0 of a removed one; otherwise a
  // reader of "tp" or "sl" could still find the old price.
  for (const char* key : {"takeProfitPrice", "tp"}) put(amend, key, takeProfit > 0 ? Value(takeProfit) : Value(0));
  for (const char* key : {"stopLossPrice", "sl"}) put(amend, key, stopLoss > 0 ? Value(stopLoss) : Value(0));
  put(amend, "time", now);
  put(amend, "updateTime", now);
  // The mark carries the same instant as the time fields on the amended row. The local update
  // comes next, and the refresh is only scheduled at the end, once the lists already show the new
  // legs.
  port_.markLatestWsOpenOrderUpdate(accountKey, now);
  port_.clearRecentSuppressedOpenOrder(accountKey, amend);
  port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, amend, stopLoss, takeProfit);
  port_.syncPositionsTpSl(accountKey, true);
  port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
  co_return result;
}

// Runs in a fixed order: check the new order, cancel the old one, place the new one. A failure in
// the first two steps ends it before anything is placed, so the old and new orders are not asked
// for side by side.
QCoro::Task<OrderResult> BitgetModifyPaths::cancelAndReplaceBitgetFuturesOrder(Value account, QString accountKey,
                                                                               Value cancelRow, OrderRequest request,
                                                                               QString removed) {
  const QString platform = trimmedText(account, "platform");
  // The new order passes the road's checks before the old one goes, so a
  // refusal never costs the standing order.
  OrderRequest checked = request;
  // The check gets a copy, and the request itself is what is submitted later.
  if (std::optional<OrderResult> refused =
          port_.prepareOrderRequest(port_.toOrderAccount(accountKey, account), checked)) {
    co_return std::move(*refused);
  }
  // A plan or TP/SL order's cancel answers once Bitget no longer lists it:
  // only a cancel known to have worked frees the order's place.
  put(cancelRow, "strictPlanCancelVerify", true);
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> cancelling = port_.cancelFuturesOrderByAccountKey(accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  // With the guard gone after the cancel, no new order is placed; the caller gets an outcome made
  // from the cancel.
  if (!guard) {
    co_return port_.cancelOutcomeAfterClose(cancel, platform);
  }
  // Returned whole, so the exchange's message and request id reach the caller.
  if (!cancel.success) co_return cancel;
  QCoro::Task<OrderResult> submitting = port_.submitOrderByAccountKey(accountKey, request);
  OrderResult submit = co_await std::move(submitting);
  // Two cases end here: the new order stands, or the guard has dropped and the bare answer is all
  // that is returned. Only a refusal with the guard still valid goes on to the report below.
  if (!guard || submit.success) co_return submit;
  // Cancelled and not placed again: nothing is resent, the user is told
  // what is gone and the lists show what Bitget holds.
  OrderResult gone = port_.cancelledNotReplaced(accountKey, true, submit);
  // The text for what was removed goes in front: with "TP 105" the message reads "TP 105: "
  // followed by the port's own words.
  if (!removed.isEmpty()) gone.message = removed + QStringLiteral(": ") + gone.message.value_or(QString());
  co_return gone;
}

// Puts a freshly placed order into the futures list at once. A row with neither id has nothing to
// identify the order by, so it is not added.
void BitgetModifyPaths::showBitgetReplacementOrder(const QString& accountKey, const Value& placed) {
  if (trimmedText(placed, "orderId").isEmpty() && trimmedText(placed, "clientOrderId").isEmpty()) return;
  port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
  port_.clearRecentSuppressedOpenOrder(accountKey, placed);
  port_.wsUpsertOrderByAccount(OrderRowList::futuresOpenOrders, accountKey, placed);
}

// Moves one leg of an order that is not a stand-alone TP/SL. It checks the row, works out both
// legs and prefers the change in place; only a trigger order that can't be changed that way is
// cancelled and placed again.
QCoro::Task<OrderResult> BitgetModifyPaths::replaceBitgetPrimaryOpenOrderTpSlByAccountKey(
    Value account, QString accountKey, bool isTakeProfit, Value row, QString symbol, double newPrice) {
  const QString platform = trimmedText(account, "platform");
  // Feeds the kind resolver, so the same "type" text can be read differently for a plain and for a
  // conditional order.
  const bool trigger = hasTriggerFlag(row);
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(trigger, textOf(row, "type"), row);
  const bool stopKind = isStopKind(kind);
  // The kinds that rest or execute at a limit price. Market kinds pass the price check below
  // without one.
  const bool priced = kind == OrderTypeKind::limit || kind == OrderTypeKind::limitStopLoss;
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  const double triggerPrice = ownTriggerPrice(row);
  const double quantity = quantityOf(row);
  // Checked before the roads part, as are price and trigger, so that a bad row is refused while
  // the order still stands.
  if (!positive(quantity)) {
    co_return failure("platform_current_order_qty_invalid_cannot_modify_tpsl", platform, "bitget-open-order-tpsl-qty-invalid");
  }
  if (priced && !positive(orderPrice)) {
    co_return failure("platform_original_order_price_invalid_cannot_modify_tpsl", platform,
                      "bitget-open-order-tpsl-price-missing");
  }
  // The new stop order is given this trigger, so without it the old one could not be rebuilt.
  if (stopKind && !positive(triggerPrice)) {
    co_return failure("platform_conditional_order_missing_trigger_price_cannot_modify_tpsl", platform,
                      "bitget-open-order-tpsl-trigger-missing");
  }
  // The leg not dragged keeps its value: Bitget gets both.
  const TpSlLegMove legs = TpSlLegMove::of(row, isTakeProfit, newPrice);
  const QString side = upperText(row, "side");
  const QString positionSide = upperText(row, "positionSide");
  const QString productType = firstNonEmpty(row, {"productType", "mode"});
  // Lowered because it is compared with "open" and "close" below; the sides above are raised for
  // the same reason.
  const QString tradeSide = trimmedText(row, "tradeSide").toLower();
  const QString tag = QStringLiteral("[TradeLine][modify-tpsl][bitget-open-order-main]");
  debugPrint(tag + QStringLiteral("[start] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" newPrice=") +
             priceText(newPrice) + QStringLiteral(" orderType=") + name(kind) + QStringLiteral(" isStopOrder=") +
             flag(stopKind) + QStringLiteral(" requiresPrice=") + flag(priced) + QStringLiteral(" orderPrice=") +
             priceText(orderPrice) + QStringLiteral(" triggerPrice=") + priceText(triggerPrice) +
             QStringLiteral(" qty=") + priceText(quantity) + QStringLiteral(" side=") + side +
             QStringLiteral(" positionSide=") + positionSide + QStringLiteral(" tradeSide=") + tradeSide +
             legs.trace());

  // The two cases Bitget changes in place: a limit order with no trigger of its own, and a plan
  // order. What falls through goes by cancel and resubmit.
  if ((!trigger && kind == OrderTypeKind::limit) || OrderTradeLineRows::isBitgetTriggerMainOrder(row)) {
    QCoro::Task<OrderResult> update =
        updateBitgetOpenOrderTpSlByAccountKey(accountKey, row, symbol, legs.stopLoss, legs.takeProfit);
    const OrderResult result = co_await std::move(update);
    debugPrint(tag + (trigger ? QStringLiteral("[fast-modify-plan]") : QStringLiteral("[fast-modify]")) +
               resultLine(result));
    co_return result;
  }

  // A trigger order whose row does not name Bitget: cancelled and placed
  // again with the new pair.
  Value extra = Value::map();
  if (!positionSide.isEmpty()) put(extra, "positionSide", positionSide);
  // A leg at 0 is left out, so the new order is placed without it. The other leg is carried over
  // even when only one was dragged.
  if (legs.takeProfit > 0) put(extra, "tp_trigger_price", legs.takeProfit);
  if (legs.stopLoss > 0) put(extra, "sl_trigger_price", legs.stopLoss);
  // Only the two known words are passed on; another value on the row is dropped and not sent with
  // the order.
  if (tradeSide == QLatin1String("open") || tradeSide == QLatin1String("close")) put(extra, "tradeSide", tradeSide);
  if (const QString algoType = trimmedText(row, "algoOrderType"); stopKind && !algoType.isEmpty()) {
    put(extra, "algoOrderType", algoType);
  }
  // The fallback handed to the resolver is the limit price, or the trigger for a market stop that
  // has none: with 0 and 98 it is 98.
  const double reference = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
      row, orderPrice > 0 ? orderPrice : triggerPrice, [this](const QString& s) { return port_.lastKlineClose(s); });
  const QString timeInForce = trimmedText(row, "timeInForce").toUpper();
  // Designated initialisers must follow the order in which the struct declares its members. A row
  // marked closePosition is also sent as reduce-only, so the replacement can't open a new
  // position. An unset mode stays empty and is not sent as blank text.
  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = OrderMarketType::futures,
                       .side = side == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy,
                       .type = kind,
                       .quantity = quantity,
                       .quantityUnit = OrderQuantityUnit::base,
                       .reduceOnly = OrderRows::isTrueFlag(row.value(QStringLiteral("reduceOnly"))) ||
                                     OrderRows::isTrueFlag(row.value(QStringLiteral("closePosition"))),
                       .mode = productType.isEmpty() ? std::nullopt : std::optional<QString>(productType),
                       .extra = extra};
  if (stopKind && positive(reference)) request.referencePrice = reference;
  if (priced) {
    request.price = orderPrice;
    // A row without a time in force gets GTC, so the replaced order keeps resting.
    request.timeInForce = timeInForce.isEmpty() ? QStringLiteral("GTC") : timeInForce;
  }
  if (stopKind) request.triggerPrice = triggerPrice;
  // The copy is given the checked platform and symbol, so the cancel doesn't depend on what the
  // row itself says.
  Value cancelRow = row.shallowCopy();
  put(cancelRow, "platform", platform);
  put(cancelRow, "symbol", symbol);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  QCoro::Task<OrderResult> replacing = cancelAndReplaceBitgetFuturesOrder(
      account, accountKey, cancelRow, request, QString());
  const OrderResult submit = co_await std::move(replacing);
  debugPrint(tag + QStringLiteral("[submit]") + resultLine(submit));
  // The local lists change only when the new order stands. After a refusal the lines below are
  // skipped and the refresh brings the true state.
  if (submit.success) {
    // A 0 for the price or the trigger means "doesn't apply to this kind" and leaves those keys of
    // the source row untouched.
    const Value placed = buildBitgetOptimisticOpenOrder(accountKey, platform, row, submit, priced ? orderPrice : 0,
                                                        legs.stopLoss, legs.takeProfit, stopKind ? triggerPrice : 0);
    showBitgetReplacementOrder(accountKey, placed);
    // The cue is tied to the placed row and not the old one, whose order has been cancelled.
    port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, placed, newPrice);
    // Only the dragged leg's slot is chosen to carry newPrice: for a take profit drag that is the
    // last argument, for a stop loss the one before it.
    port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, placed, legIf(!isTakeProfit, newPrice),
                                                   legIf(isTakeProfit, newPrice));
    port_.syncPositionsTpSl(accountKey, true);
  }
  // Outside the success branch on purpose: a refused submit may follow a cancel that worked, and
  // the list then has to be fetched again too.
  port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
  co_return submit;
}

// Splits by what the row is. A stand-alone TP/SL order is itself the leg, so moving it means
// changing that order; for other rows the leg hangs on a main order, which the primary path
// handles.
QCoro::Task<OrderResult> BitgetModifyPaths::modifyBitgetOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                                  bool isTakeProfit, Value row,
                                                                                  QString symbol, double newPrice) {
  if (OrderTradeLineRows::isBitgetProtectiveTpSlOrder(row)) {
    QCoro::Task<OrderResult> replace = replaceBitgetTpSlProtectiveOrderByAccountKey(
        account, accountKey, isTakeProfit, QStringLiteral("open-order"), row, newPrice, symbol, row, std::nullopt);
    co_return co_await std::move(replace);
  }
  QCoro::Task<OrderResult> primary =
      replaceBitgetPrimaryOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, row, symbol, newPrice);
  co_return co_await std::move(primary);
}

}  // namespace kw
