// Bybit spot order groups placed again: a group that cannot be amended in
// place is cancelled and placed again under a new group id, the main order
// first, then its legs. Every check runs before the cancel.
#include "common/i18n/translation.h"
#include "exchanges/bybit/modify/bybit_modify_paths.h"
#include "exchanges/bybit/modify/bybit_modify_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"

#include <cmath>

namespace kw {

using namespace bybit_modify;

namespace {

// The trigger direction a leg or stop order is sent with: the row's own
// when it names one Bybit knows, else the one its trigger gives against the
// reference price; 0 for none.
int directionFor(const Value& row, double referencePrice, double triggerPrice) {
  // A leg added for the first time has no source row and arrives as an empty value, hence the map
  // test. Any direction other than 1 or 2, such as 3 or unreadable text, is ignored and worked out
  // from the prices.
  const qint64 own =
      row.isMap() ? BybitModifyPaths::resolveBybitSpotInt(row.value(QStringLiteral("triggerDirection"))) : 0;
  if (own == 1 || own == 2) return int(own);
  return BybitModifyPaths::resolveBybitSpotTriggerDirectionForModify(referencePrice, triggerPrice);
}

}  // namespace

// Resolves the main order, settles prices, builds and checks all requests, cancels the old group,
// places the main order and then its legs, and finally updates the local lists. A missing optional
// keeps what the group has now, while a take profit or stop loss of 0 leaves that leg out of the
// new group. The parameters are taken by value because the coroutine still uses them after it has
// been suspended.
QCoro::Task<OrderResult> BybitModifyPaths::replaceBybitSpotOpenOrderGroupByAccountKey(
    Value account, QString accountKey, Value row, QString symbol, std::optional<double> orderPriceArg,
    std::optional<double> takeProfitArg, std::optional<double> stopLossArg) {
  const QString platform = trimmedText(account, "platform");
  symbol = symbol.trimmed().toUpper();
  if (symbol.isEmpty()) co_return refusal("missing_trading_pair", platform, "bybit-spot-symbol-empty");
  // From here on the resolved main order is read instead of the row passed in, which may be one of
  // the legs.
  const Value main = resolveBybitSpotMainOrderForModify(accountKey, row, symbol);
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineSpotOpenOrderTypeKindForModify(main);
  const bool stop = isStopKind(kind);
  const bool priced = requiresPrice(kind);
  // This one quantity is used for the main order and both legs, so the legs cover exactly what the
  // new main order asks for.
  const double quantity = OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(main);
  if (!isPositive(quantity)) {
    co_return refusal("invalid_remaining_qty_cannot_modify_tpsl", platform, "bybit-spot-open-order-qty-invalid");
  }
  const QString side = trimmedText(main, "side").toUpper();
  if (side != QLatin1String("BUY") && side != QLatin1String("SELL")) {
    co_return refusal("missing_account_symbol_or_side_cannot_modify_tpsl", platform,
                      "bybit-spot-open-order-side-invalid");
  }
  double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(main);
  double triggerPrice = OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(main);
  // The price argument means the trigger for a stop order and the order price for any other. A
  // stop order with price 99 and trigger 100, given 105, keeps price 99 and gets trigger 105. The
  // price a kind does not use is set to 0, so no leftover from the row reaches the request, the
  // log or the new row.
  if (stop) {
    if (kind == OrderTypeKind::marketStopLoss) orderPrice = 0;
    if (orderPriceArg) triggerPrice = *orderPriceArg;
  } else {
    if (orderPriceArg) orderPrice = *orderPriceArg;
    triggerPrice = 0;
  }
  // An argument replaces the current price even when it is 0, so "remove this leg" stays distinct
  // from "leave it as it is", which is a missing argument.
  const double takeProfit = takeProfitArg ? *takeProfitArg : OrderTradeLineRows::resolveInlineTakeProfitPrice(main);
  const double stopLoss = stopLossArg ? *stopLossArg : OrderTradeLineRows::resolveInlineStopLossPrice(main);
  const Value tifValue = main.value(QStringLiteral("timeInForce"));
  // Both a missing and a blank time in force become GTC.
  QString timeInForce = tifValue.isNull() ? QStringLiteral("GTC") : OrderRows::text(tifValue).trimmed().toUpper();
  if (timeInForce.isEmpty()) timeInForce = QStringLiteral("GTC");
  // Trigger directions for the main order and the legs are judged against this price. If it is not
  // positive, no reference price is set on the requests, and a direction is sent only where the
  // row already names one.
  const double referencePrice = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
      main, stop && isPositive(triggerPrice) ? triggerPrice : orderPrice,
      [this](const QString& s) { return port_.lastKlineClose(s); });
  if (priced && !isPositive(orderPrice)) {
    co_return refusal("original_order_price_invalid_cannot_modify_order", platform,
                      "bybit-spot-open-order-price-missing");
  }
  if (stop && !isPositive(triggerPrice)) {
    co_return refusal("original_conditional_order_missing_trigger_price_cannot_modify_order", platform,
                      "bybit-spot-open-order-trigger-missing");
  }
  // A leg price that is no number would be dropped without a word.
  if (!std::isfinite(takeProfit) || !std::isfinite(stopLoss)) {
    co_return refusal(std::isfinite(takeProfit) ? "invalid_stop_loss_price" : "invalid_take_profit_price", platform,
                      "bybit-spot-open-order-tpsl-price-invalid");
  }

  // Drawn once and shared by all the requests, because the common stem is what ties the new orders
  // into one group.
  const QString newGroupId = buildNextBybitSpotOpenOrderGroupId();
  const ValueList grouped = OrderRows::groupedOrdersOf(main);
  std::optional<Value> tpSource;
  std::optional<Value> slSource;
  // Remembers the first leg of each sort, so that a leg placed again keeps its own order filter
  // and any valid trigger direction.
  for (const Value& member : grouped) {
    if (!tpSource && isBybitSpotTpLeg(member)) tpSource = member;
    if (!slSource && isBybitSpotSlLeg(member)) slSource = member;
  }

  OrderRequest mainRequest;
  mainRequest.platform = platform;
  mainRequest.symbol = symbol;
  mainRequest.marketType = OrderMarketType::spot;
  mainRequest.side = side == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy;
  mainRequest.type = kind;
  mainRequest.quantity = quantity;
  mainRequest.quantityUnit = OrderQuantityUnit::base;
  if (stop && isPositive(referencePrice)) mainRequest.referencePrice = referencePrice;
  if (priced) mainRequest.price = orderPrice;
  if (stop) mainRequest.triggerPrice = triggerPrice;
  if (priced) mainRequest.timeInForce = timeInForce;
  mainRequest.clientOrderId = newGroupId + QStringLiteral("_main");
  Value mainExtra = Value::map();
  // Filter and trigger direction belong to conditional orders only; for other kinds the extra map
  // stays empty.
  if (stop) {
    const QString filter = resolveBybitSpotOrderFilterForModify(main);
    if (!filter.isEmpty()) put(mainExtra, "bybitSpotOrderFilter", filter);
    if (const int direction = directionFor(main, referencePrice, triggerPrice); direction != 0) {
      put(mainExtra, "bybitTriggerDirection", direction);
    }
  }
  mainRequest.extra = mainExtra;

  // A leg closes what the main order opens, so it takes the opposite side with the same quantity.
  // Both sorts are sent as marketStopLoss, and the trigger direction tells them apart: for a buy
  // with reference 100, a take profit at 110 gets direction 1 and a stop loss at 90 gets 2, unless
  // the old leg already named one.
  const auto legRequest = [&](bool isTakeProfit, double price, const std::optional<Value>& source) {
    OrderRequest leg;
    leg.platform = platform;
    leg.symbol = symbol;
    leg.marketType = OrderMarketType::spot;
    leg.side = mainRequest.side == OrderSide::sell ? OrderSide::buy : OrderSide::sell;
    leg.type = OrderTypeKind::marketStopLoss;
    leg.quantity = quantity;
    leg.quantityUnit = OrderQuantityUnit::base;
    if (isPositive(referencePrice)) leg.referencePrice = referencePrice;
    leg.triggerPrice = price;
    leg.clientOrderId = newGroupId + (isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl"));
    Value extra = Value::map();
    // A leg that existed keeps the filter of its old order; one that is new to the group is placed
    // as a "StopOrder".
    put(extra, "bybitSpotOrderFilter",
        source ? resolveBybitSpotOrderFilterForModify(*source) : QStringLiteral("StopOrder"));
    if (const int direction = directionFor(source.value_or(Value()), referencePrice, price); direction != 0) {
      put(extra, "bybitTriggerDirection", direction);
    }
    leg.extra = extra;
    return leg;
  };
  // The flag beside each request marks the take profit, and is needed later to name the leg that
  // failed. A price of 0 or below adds no leg.
  std::vector<std::pair<bool, OrderRequest>> legs;
  if (takeProfit > 0) legs.emplace_back(true, legRequest(true, takeProfit, tpSource));
  if (stopLoss > 0) legs.emplace_back(false, legRequest(false, stopLoss, slSource));

  // Every check the road would make runs before the cancel: once the group
  // is gone, only the exchange can refuse the new one.
  const OrderAccount orderAccount = port_.toOrderAccount(accountKey, account);
  {
    // The checks take a request they may change, so they run on copies, and the requests submitted
    // further down are the ones built above. The legs are checked here too, since a leg refused
    // after the cancel would leave the main order without it.
    OrderRequest checked = mainRequest;
    if (std::optional<OrderResult> refused = port_.prepareOrderRequest(orderAccount, checked))
      co_return std::move(*refused);
    for (const auto& [isTakeProfit, leg] : legs) {
      OrderRequest checkedLeg = leg;
      if (std::optional<OrderResult> refused = port_.prepareOrderRequest(orderAccount, checkedLeg)) {
        co_return std::move(*refused);
      }
    }
  }

  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][start] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" type=") + name(kind) +
             QStringLiteral(" oldGroupId=") + trimmedText(main, "groupKey") + QStringLiteral(" newGroupId=") +
             newGroupId + QStringLiteral(" price=") + num::formatDouble(orderPrice) + QStringLiteral(" trigger=") +
             num::formatDouble(triggerPrice) + QStringLiteral(" tp=") + num::formatDouble(takeProfit) +
             QStringLiteral(" sl=") + num::formatDouble(stopLoss) + QStringLiteral(" members=") +
             QString::number(grouped.size()));

  // The cancel request is the main row with the resolved platform and symbol put over its own,
  // which may be blank or written differently.
  Value cancelRow = main.shallowCopy();
  put(cancelRow, "platform", platform);
  put(cancelRow, "symbol", symbol);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  put(cancelRow, "suppressSpotSnapshotRefresh", true);
  // The exchange's word on every cancel: a lost answer is settled by a
  // query of the order before anything new is placed.
  put(cancelRow, "strictCancelVerify", true);
  ValueList cancelMembers;
  // The flags are repeated on every member, so each order to be cancelled carries the same
  // instructions as the row around it. The list comes from the resolved group and so covers the
  // main order as well as its legs.
  for (const Value& member : grouped) {
    Value copy = member.shallowCopy();
    put(copy, "suppressTradeLineCancelOverride", true);
    put(copy, "suppressSpotSnapshotRefresh", true);
    put(copy, "strictCancelVerify", true);
    cancelMembers.push_back(copy);
  }
  put(cancelRow, "groupedOrders", Value(cancelMembers));
  // Taken before the first suspension and tested after each one. Once it no longer holds, the
  // function returns the outcome it has and places nothing further, so a new co_await added here
  // needs the same test after it.
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> cancelling = port_.cancelSpotOrderByAccountKey(accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!guard) co_return port_.cancelOutcomeAfterClose(cancel, platform);
  // Nothing new may be placed while the old orders might still stand, or both groups could fill.
  // The cancel's own result is returned, so the caller sees why the change stopped.
  if (!cancel.success) {
    debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][cancel] success=false message=") +
               cancel.message.value_or(QString()));
    co_return cancel;
  }

  // Judged from the old group and not from the requested prices: it decides whether a failure has
  // to tell the user that an existing take profit or stop loss went away with the order.
  const bool hadProtection = OrderTradeLineRows::resolveInlineTakeProfitPrice(main) > 0 ||
                             OrderTradeLineRows::resolveInlineStopLossPrice(main) > 0;
  QCoro::Task<OrderResult> placing = port_.submitOrder(orderAccount, mainRequest, false);
  const OrderResult submit = co_await std::move(placing);
  if (!guard) co_return submit;
  debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][main] success=") +
             (submit.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" requestId=") +
             submit.requestId + QStringLiteral(" message=") + submit.message.value_or(QString()));
  if (!submit.success) {
    // The group is gone and nothing replaced it: said so, and the lists
    // show what the exchange holds.
    co_return cancelledGroupNotReplaced(accountKey, false, submit, hadProtection);
  }
  // Legs go out one after another and only once the main order has been accepted, so no leg is
  // sent for a main order that was refused.
  for (const auto& [isTakeProfit, leg] : legs) {
    QCoro::Task<OrderResult> legPlacing = port_.submitOrder(orderAccount, leg, false);
    const OrderResult placed = co_await std::move(legPlacing);
    if (!guard) co_return placed;
    if (placed.success) continue;
    // The main order stands without this leg: reported, never silent.
    const QString reason = placed.message.value_or(QString()).trimmed();
    // The message names the leg and gives the exchange's reason, or a request to retry later when
    // that reason is blank.
    const QString message =
        tr(QStringLiteral("order_group_leg_not_placed_reason"),
           {{QStringLiteral("leg"), tr(isTakeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"))},
            {QStringLiteral("reason"), reason.isEmpty() ? tr(QStringLiteral("please_retry_later")) : reason}});
    debugPrint(QStringLiteral("[TradeLine][modify][bybit-spot-group-replace][leg-failed] accountKey=") + accountKey +
               QStringLiteral(" symbol=") + symbol + QStringLiteral(" leg=") +
               (isTakeProfit ? QStringLiteral("tp") : QStringLiteral("sl")) + QStringLiteral(" code=") +
               placed.requestId);
    // The old orders are gone and the new main order stands, so the spot lists need a refresh even
    // though the call ends in failure. The result carries the failed leg's request id and answer,
    // not those of the main order.
    port_.listHookRefreshSpotOrdersAfterCancel(orderAccount);
    co_return OrderResult::fail(message, placed.platform, placed.requestId, placed.raw);
  }

  // The price the user moved: the trigger for a stop order, the order price otherwise. It is
  // remembered against the old main row and also returned to the caller as "__localNewPrice".
  const double cuePrice = stop && isPositive(triggerPrice) ? triggerPrice : orderPrice;
  if (isPositive(cuePrice)) port_.rememberRecentAmendedOpenOrderPrice(accountKey, main, cuePrice);
  // Only a price passed in by this call is remembered as a cue; one carried over from the old
  // group is not a change, and a removed one has no price to show.
  if (takeProfitArg && takeProfit > 0) port_.rememberPendingOrderTpSlCue(accountKey, true, main, takeProfit);
  if (stopLossArg && stopLoss > 0) port_.rememberPendingOrderTpSlCue(accountKey, false, main, stopLoss);
  // The new row is built and put into the open order list before the refresh is requested, so the
  // new group can be shown without waiting for the exchange's list.
  const Value newRow = buildBybitSpotOptimisticOpenOrder(accountKey, newGroupId, submit, kind, main, orderPrice,
                                                         quantity, stopLoss, takeProfit, triggerPrice);
  port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
  port_.clearRecentSuppressedOpenOrder(accountKey, newRow);
  port_.wsUpsertOrderByAccount(OrderRowList::spotOpenOrders, accountKey, newRow);
  port_.listHookRefreshSpotOrdersAfterCancel(orderAccount);
  // The answer may be missing or not a map; an empty map then takes its place, so the new price
  // can be added either way.
  Value raw = submit.raw && submit.raw->isMap() ? submit.raw->shallowCopy() : Value::map();
  if (isPositive(cuePrice)) put(raw, "__localNewPrice", cuePrice);
  co_return OrderResult::ok(platform, raw, submit.requestId);
}

// Starts from the general report for a cancelled order that was not replaced, and changes only its
// message when the old order had a take profit or stop loss. Without one, the general report goes
// back untouched. A blank reason becomes a request to retry later.
OrderResult BybitModifyPaths::cancelledGroupNotReplaced(const QString& accountKey, bool isFutures,
                                                        const OrderResult& refused, bool hadProtection) {
  OrderResult reported = port_.cancelledNotReplaced(accountKey, isFutures, refused);
  if (!hadProtection) return reported;
  const QString reason = refused.message.value_or(QString()).trimmed();
  reported.message = tr(QStringLiteral("order_with_tpsl_cancelled_not_replaced_reason"),
                        {{QStringLiteral("reason"), reason.isEmpty() ? tr(QStringLiteral("please_retry_later")) : reason}});
  return reported;
}

}  // namespace kw
