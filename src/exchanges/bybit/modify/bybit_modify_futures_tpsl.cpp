// The take profit or stop loss of a Bybit futures open order.
// Bybit keeps them on the order itself, so the order is cancelled and, once
// the cancel is confirmed, placed again with the same terms and the new
// pair. One cancel, one placement, nothing sent twice.
#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "exchanges/bybit/futures/bybit_futures_order_check.h"
#include "exchanges/bybit/modify/bybit_modify_paths.h"
#include "exchanges/bybit/modify/bybit_modify_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/platform/order_platform_adapter.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/tpsl_leg_move.h"

#include <cmath>

namespace kw {

using namespace bybit_modify;

namespace {

double numberOf(const Value& row, const char* key) {
  const double value = OrderRows::toDouble(row.value(literalKey(key)));
  return std::isfinite(value) ? value : 0;
}

// The trigger written on the order; a lone attached take profit or stop
// loss is a leg of a plain order, never its trigger.
double writtenTrigger(const Value& row) {
  for (const char* key : {"stopPrice", "triggerPrice"}) {
    if (const double value = numberOf(row, key); value > 0) return value;
  }
  return 0;
}

// The first non-empty trimmed text of the keys in the submit's raw answer,
// then its "data", then its "result"; maps only.
QString answerId(const Value& raw, std::initializer_list<const char*> keys) {
  std::vector<Value> maps;
  if (raw.isMap()) {
    maps.push_back(raw);
    for (const char* nested : {"data", "result"}) {
      const Value inner = raw.value(QString::fromLatin1(nested));
      if (inner.isMap()) maps.push_back(inner);
    }
  }
  for (const Value& map : maps) {
    for (const char* key : keys) {
      const QString text = trimmedText(map, key);
      if (!text.isEmpty()) return text;
    }
  }
  return {};
}

}  // namespace

Value BybitModifyPaths::buildBybitOptimisticOpenOrder(const QString& accountKey, const QString& platform,
                                                      const Value& row, const OrderResult& submit, double orderPrice,
                                                      double stopLoss, double takeProfit, double triggerPrice) {
  const Value raw = submit.raw.value_or(Value());
  const qint64 now = clock().nowMs();
  Value out = row.shallowCopy();
  out.insert(QStringLiteral("platform"), platform);
  out.insert(QStringLiteral("accountKey"), accountKey);
  out.insert(QStringLiteral("orderId"), answerId(raw, {"orderId"}));
  out.insert(QStringLiteral("clientOrderId"), answerId(raw, {"orderLinkId", "clientOrderId"}));
  if (orderPrice > 0) out.insert(QStringLiteral("price"), orderPrice);
  if (triggerPrice > 0) {
    out.insert(QStringLiteral("triggerPrice"), triggerPrice);
    out.insert(QStringLiteral("stopPrice"), triggerPrice);
  }
  out.insert(QStringLiteral("takeProfitPrice"), takeProfit);
  out.insert(QStringLiteral("tp"), takeProfit);
  out.insert(QStringLiteral("stopLossPrice"), stopLoss);
  out.insert(QStringLiteral("sl"), stopLoss);
  out.insert(QStringLiteral("time"), now);
  const double openTime = numberOf(row, "openTime");
  out.insert(QStringLiteral("openTime"), openTime > 0 ? row.value(QStringLiteral("openTime")) : Value(now));
  return out;
}

QCoro::Task<OrderResult> BybitModifyPaths::modifyBybitOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                                bool isTakeProfit, Value row,
                                                                                QString symbol, double newPrice) {
  const QString platform = trimmedText(account, "platform");
  const double trigger = writtenTrigger(row);
  const bool conditional = OrderRows::isTrue(row.value(QStringLiteral("isAlgo"))) ||
                           OrderRows::isTrue(row.value(QStringLiteral("isPlan"))) || trigger > 0;
  const QString type = trimmedText(row, "type");
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(conditional, type, row);
  const bool isStopOrder = kind == OrderTypeKind::marketStopLoss || kind == OrderTypeKind::limitStopLoss;
  const bool requiresPrice = kind == OrderTypeKind::limit || kind == OrderTypeKind::limitStopLoss;
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  const double triggerPrice = isStopOrder ? trigger : 0;
  double quantity = numberOf(row, "baseQty");
  if (!(quantity > 0)) quantity = numberOf(row, "qty");
  if (!(quantity > 0)) quantity = numberOf(row, "origQty");

  if (!isPositive(quantity)) {
    co_return refusal("order_quantity_invalid_cannot_modify_tp_sl", platform, "bybit-open-order-tpsl-qty-invalid");
  }
  if (requiresPrice && !isPositive(orderPrice)) {
    co_return refusal("original_order_price_invalid_cannot_modify_tp_sl", platform,
                      "bybit-open-order-tpsl-price-missing");
  }
  if (isStopOrder && !isPositive(triggerPrice)) {
    co_return refusal("original_conditional_order_missing_trigger_price_cannot_modify_tp_sl", platform,
                      "bybit-open-order-tpsl-trigger-missing");
  }

  const TpSlLegMove legs = TpSlLegMove::of(row, isTakeProfit, newPrice);
  const OrderSide side = trimmedText(row, "side").toUpper() == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy;
  const QString positionSide = trimmedText(row, "positionSide").toUpper();
  QString mode = row.value(QStringLiteral("productType")).isNull() ? trimmedText(row, "mode")
                                                                   : trimmedText(row, "productType");
  const Value tifValue = row.value(QStringLiteral("timeInForce"));
  QString timeInForce = tifValue.isNull() ? QStringLiteral("GTC") : OrderRows::text(tifValue).trimmed().toUpper();
  if (timeInForce.isEmpty()) timeInForce = QStringLiteral("GTC");
  const bool reduceOnly = OrderRows::isTrue(row.value(QStringLiteral("reduceOnly"))) ||
                          OrderRows::isTrue(row.value(QStringLiteral("closePosition")));
  const double referencePrice = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
      row, orderPrice > 0 ? orderPrice : triggerPrice, [this](const QString& s) { return port_.lastKlineClose(s); });
  const qint64 direction = resolveBybitSpotInt(row.value(QStringLiteral("triggerDirection")));

  Value extra = Value::map();
  if (!positionSide.isEmpty()) extra.insert(QStringLiteral("positionSide"), positionSide);
  if (legs.takeProfit > 0) extra.insert(QStringLiteral("tp_trigger_price"), legs.takeProfit);
  if (legs.stopLoss > 0) extra.insert(QStringLiteral("sl_trigger_price"), legs.stopLoss);
  if (isStopOrder && (direction == 1 || direction == 2)) extra.insert(QStringLiteral("bybitTriggerDirection"), direction);

  traceTpSlStart(QStringLiteral("[TradeLine][modify-tpsl][bybit-open-order]"), accountKey, symbol, isTakeProfit,
                 QStringLiteral(" newPrice=") + num::formatDouble(newPrice) + QStringLiteral(" orderType=") +
                     name(kind) + QStringLiteral(" isStopOrder=") + flag(isStopOrder) +
                     QStringLiteral(" requiresPrice=") + flag(requiresPrice) + QStringLiteral(" orderPrice=") +
                     num::formatDouble(orderPrice) + QStringLiteral(" triggerPrice=") +
                     num::formatDouble(triggerPrice) + QStringLiteral(" qty=") + num::formatDouble(quantity) +
                     QStringLiteral(" side=") + name(side) + QStringLiteral(" positionSide=") + positionSide +
                     legs.trace() + QStringLiteral(" triggerDirection=") + QString::number(direction));

  OrderRequest request;
  request.platform = platform;
  request.symbol = symbol;
  request.marketType = OrderMarketType::futures;
  request.side = side;
  request.type = kind;
  request.quantity = quantity;
  request.quantityUnit = OrderQuantityUnit::base;
  if (isStopOrder && isPositive(referencePrice)) request.referencePrice = referencePrice;
  if (requiresPrice) request.price = orderPrice;
  if (isStopOrder) request.triggerPrice = triggerPrice;
  if (requiresPrice) request.timeInForce = timeInForce;
  request.reduceOnly = reduceOnly;
  if (!mode.isEmpty()) request.mode = mode;
  request.extra = extra;

  // The road's own checks, and Bybit's rules for the symbol's size, run
  // before the cancel: a request they would refuse never costs the order
  // its place or its protection.
  OrderRequest checked = request;
  if (std::optional<OrderResult> refused =
          port_.prepareOrderRequest(port_.toOrderAccount(accountKey, account), checked)) {
    co_return std::move(*refused);
  }
  const LifetimeGuard guard = port_.lifetimeGuard();
  if (const auto rules =
          std::dynamic_pointer_cast<BybitFuturesOrderCheck>(port_.adapterOf(platform, OrderMarketType::futures))) {
    QCoro::Task<std::optional<OrderResult>> checking = rules->checkOrderSize(checked);
    std::optional<OrderResult> refused = co_await std::move(checking);
    if (!guard) co_return OrderResult::fail(tr(QStringLiteral("unknown_error")), platform, QStringLiteral("service-closed"));
    if (refused) co_return std::move(*refused);
  }

  Value cancelRow = row.shallowCopy();
  cancelRow.insert(QStringLiteral("platform"), platform);
  cancelRow.insert(QStringLiteral("symbol"), symbol);
  // Success only once Bybit shows the order ended.
  cancelRow.insert(QStringLiteral("strictCancelVerify"), true);
  cancelRow.insert(QStringLiteral("suppressTradeLineCancelOverride"), true);
  QCoro::Task<OrderResult> cancelling =
      port_.cancelSingleFuturesOrderByAccountKey(account, accountKey, cancelRow, false);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!guard) co_return port_.cancelOutcomeAfterClose(cancel, platform);
  if (!cancel.success) {
    debugPrint(QStringLiteral("[TradeLine][modify-tpsl][bybit-open-order][cancel] success=false message=") +
               cancel.message.value_or(QString()));
    co_return cancel;
  }

  QCoro::Task<OrderResult> placing = port_.submitOrderByAccountKey(accountKey, request);
  const OrderResult submit = co_await std::move(placing);
  if (!guard) co_return submit;
  traceTpSlSubmit(QStringLiteral("[TradeLine][modify-tpsl][bybit-open-order]"), submit);
  if (!submit.success) {
    // The order and the protection it carried are gone and nothing
    // replaced them: said so, and the lists refresh.
    co_return cancelledGroupNotReplaced(
        accountKey, true, submit,
        legs.currentTakeProfit > 0 || legs.currentStopLoss > 0 || legs.takeProfit > 0 || legs.stopLoss > 0);
  }

  const Value newRow = buildBybitOptimisticOpenOrder(accountKey, platform, row, submit, orderPrice, legs.stopLoss,
                                                     legs.takeProfit, triggerPrice);
  if (!trimmedText(newRow, "orderId").isEmpty() || !trimmedText(newRow, "clientOrderId").isEmpty()) {
    port_.markLatestWsOpenOrderUpdate(accountKey, clock().nowMs());
    port_.clearRecentSuppressedOpenOrder(accountKey, newRow);
    port_.wsUpsertOrderByAccount(OrderRowList::futuresOpenOrders, accountKey, newRow);
  }
  port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, newRow, newPrice);
  port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, newRow,
                                                 isTakeProfit ? std::nullopt : std::optional(newPrice),
                                                 isTakeProfit ? std::optional(newPrice) : std::nullopt);
  port_.listHookSyncPositionsTpSl(accountKey, true);
  port_.listHookScheduleFuturesOpenOrdersRefresh(accountKey, false);
  co_return submit;
}

}  // namespace kw
