// A dragged take-profit or stop-loss line of an HTX swap order or position.
// HTX has no amend: the TP/SL order is cancelled and placed again at the new
// trigger (the protective replacement), or an open order carrying its legs is
// cancelled and placed again with the new pair (the primary replacement).
// Every new order counts the old row's whole contracts, and everything that
// can refuse the move is settled before the cancel.
#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "exchanges/htx/modify/htx_modify_paths.h"
#include "exchanges/htx/modify/htx_modify_rows.h"
#include "exchanges/htx/modify/htx_tpsl_targets.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/rows/tpsl_leg_move.h"

#include <cmath>

namespace kw {

using namespace htx_modify;

namespace {

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString priceText(double value) { return num::formatDouble(value); }

void put(Value& row, const char* key, Value value) { row.insert(QString::fromLatin1(key), std::move(value)); }

OrderResult refusal(const char* key, const QString& platform, const char* code) {
  return OrderResult::fail(tr(QString::fromLatin1(key), {{QStringLiteral("platform"), platform}}), platform,
                           QString::fromLatin1(code));
}

// The first of the rows whose key is present and not null, trimmed.
QString firstNonNullText(std::initializer_list<const Value*> rows, const char* key) {
  for (const Value* row : rows) {
    if (!row) continue;
    const Value value = row->value(literalKey(key));
    if (!value.isNull()) return OrderRows::text(value).trimmed();
  }
  return {};
}

// The side that closes what a TP/SL order protects: the order's own side,
// else the opposite of the position's (the position row, else the order's
// "positionSide"); none when neither tells.
std::optional<OrderSide> closeSideOf(const Value& row, const std::optional<Value>& position) {
  const QString side = trimmedOf(row, "side").toUpper();
  if (side == QLatin1String("SELL")) return OrderSide::sell;
  if (side == QLatin1String("BUY")) return OrderSide::buy;
  QString held = position ? HtxTpSlTargets::keySideOf(*position) : QString();
  if (held.isEmpty()) held = HtxTpSlTargets::keySideOf(row);
  if (held == QLatin1String("LONG")) return OrderSide::sell;
  if (held == QLatin1String("SHORT")) return OrderSide::buy;
  return std::nullopt;
}

QSet<QString> keysBeyond(const QString& accountKey, const Value& row, const Value& seed) {
  QSet<QString> keys = OrderMoveGuard::keysOf(accountKey, row);
  keys.subtract(OrderMoveGuard::keysOf(accountKey, seed));
  return keys;
}

// Several TP/SL orders that the line's price does not tell apart: none is
// guessed, and the open order is never placed again in their stead.
OrderResult ambiguousTarget(const char* source, const Value& account, const QString& accountKey, const QString& symbol,
                            bool isTakeProfit) {
  debugPrint(QStringLiteral("[TradeLine][modify-tpsl][htx-") + QLatin1String(source) +
             QStringLiteral("][ambiguous] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit));
  return refusal("htx_tpsl_target_ambiguous", trimmedOf(account, "platform"), "htx-tpsl-target-ambiguous");
}

}  // namespace

QCoro::Task<OrderResult> HtxModifyPaths::modifyHtxOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                          bool isTakeProfit, Value order,
                                                                          QString symbol, double newPrice) {
  const HtxTpSlTargets::Pick target = HtxTpSlTargets::findHtxTpSlOrderForOpenOrder(
      ValueList(port_.rows(OrderRowList::futuresOpenOrders).items()), accountKey, isTakeProfit, order, symbol);
  if (target.kind == HtxTpSlTargets::Pick::Kind::ambiguous) {
    co_return ambiguousTarget("open-order", account, accountKey, symbol, isTakeProfit);
  }
  if (target.kind == HtxTpSlTargets::Pick::Kind::one) {
    QCoro::Task<OrderResult> replace = replaceHtxTpSlProtectiveOrderByAccountKey(
        account, accountKey, isTakeProfit, symbol, newPrice, QStringLiteral("open-order"), target.row, order,
        std::nullopt);
    co_return co_await std::move(replace);
  }
  QCoro::Task<OrderResult> replace =
      replaceHtxPrimaryOpenOrderTpSlByAccountKey(account, accountKey, isTakeProfit, order, symbol, newPrice);
  co_return co_await std::move(replace);
}

QCoro::Task<OrderResult> HtxModifyPaths::modifyHtxPositionTpSlByAccountKey(Value account, QString accountKey,
                                                                         bool isTakeProfit, Value position,
                                                                         QString symbol, double newPrice) {
  const QString platform = trimmedOf(account, "platform");
  const HtxTpSlTargets::Pick target = HtxTpSlTargets::findHtxTpSlOrderForPosition(
      ValueList(port_.rows(OrderRowList::futuresOpenOrders).items()), accountKey, isTakeProfit, position, symbol);
  if (target.kind == HtxTpSlTargets::Pick::Kind::ambiguous) {
    co_return ambiguousTarget("position", account, accountKey, symbol, isTakeProfit);
  }
  if (target.kind == HtxTpSlTargets::Pick::Kind::none) {
    co_return OrderResult::fail(tr(QStringLiteral("not_found_modifiable_tp_sl_order")), platform,
                                QStringLiteral("htx-position-tpsl-target-missing"));
  }
  QCoro::Task<OrderResult> replace =
      replaceHtxTpSlProtectiveOrderByAccountKey(account, accountKey, isTakeProfit, symbol, newPrice,
                                                QStringLiteral("position"), target.row, std::nullopt, position);
  co_return co_await std::move(replace);
}

QCoro::Task<OrderResult> HtxModifyPaths::replaceHtxTpSlProtectiveOrderByAccountKey(
    Value account, QString accountKey, bool isTakeProfit, QString symbol, double newPrice, QString source, Value row,
    std::optional<Value> cueOrder, std::optional<Value> cuePosition) {
  const QString platform = trimmedOf(account, "platform");
  const QString tag = QStringLiteral("[TradeLine][modify-tpsl][htx-") + source + QLatin1Char(']');
  const Value* orderCue = cueOrder ? &*cueOrder : nullptr;
  const Value* positionCue = cuePosition ? &*cuePosition : nullptr;

  const QString positionSide = firstNonNullText({&row, positionCue, orderCue}, "positionSide");
  QString mode;
  for (const Value* from : {positionCue, orderCue, static_cast<const Value*>(&row)}) {
    if (mode.isEmpty() && from) mode = OrderRows::firstText(*from, {"productType", "mode"});
  }
  const OrderTypeKind kind =
      OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(true, trimmedOf(row, "type").toUpper(), row);
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  // Whole contracts: the order's own, else the position's.
  double quantity = OrderTradeLineRows::htxContractCountOf(row);
  if (!isPositive(quantity) && cuePosition) quantity = OrderTradeLineRows::htxContractCountOf(*cuePosition);

  // Everything that can refuse the move is settled before the cancel, so a
  // refusal never leaves the position unprotected.
  if (!isPositive(quantity)) co_return refusal("platform_tpsl_qty_invalid_cannot_modify", platform, "htx-tpsl-qty-invalid");
  if (kind == OrderTypeKind::limitStopLoss && !isPositive(orderPrice)) {
    co_return refusal("platform_limit_tpsl_missing_order_price_cannot_modify", platform, "htx-tpsl-order-price-missing");
  }
  const std::optional<OrderSide> side = closeSideOf(row, cuePosition);
  if (!side) co_return refusal("htx_tpsl_close_side_unknown", platform, "htx-tpsl-side-unknown");

  double referencePrice = 0;
  const double current = cuePosition && isPositive(numberOf(*cuePosition, "currentPrice"))
                             ? numberOf(*cuePosition, "currentPrice")
                             : (cueOrder ? numberOf(*cueOrder, "currentPrice") : 0.0);
  if (isPositive(current)) {
    referencePrice = current;
  } else if (cuePosition && isPositive(numberOf(*cuePosition, "openAvgPrice"))) {
    referencePrice = numberOf(*cuePosition, "openAvgPrice");
  } else {
    referencePrice = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
        cueOrder ? *cueOrder : row, isPositive(orderPrice) ? orderPrice : newPrice,
        [this](const QString& s) { return port_.lastKlineClose(s); });
  }

  Value extra = Value::object({{QStringLiteral("algoOrderType"), isTakeProfit ? QStringLiteral("TAKE_PROFIT_MARKET")
                                                                               : QStringLiteral("STOP_MARKET")},
                               {QStringLiteral("htxOrderKind"), QStringLiteral("TPSL")},
                               {QStringLiteral("htxQuantityInContract"), true},
                               {QStringLiteral("tpsl_order_type"), isTakeProfit ? QStringLiteral("tp") : QStringLiteral("sl")}});
  if (!positionSide.isEmpty()) put(extra, "positionSide", positionSide);
  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = OrderMarketType::futures,
                       .side = *side,
                       .type = kind,
                       .quantity = quantity,
                       .quantityUnit = OrderQuantityUnit::base,
                       .referencePrice = isPositive(referencePrice) ? std::optional<double>(referencePrice) : std::nullopt,
                       .price = kind == OrderTypeKind::limitStopLoss ? std::optional<double>(orderPrice) : std::nullopt,
                       .triggerPrice = newPrice,
                       .reduceOnly = true,
                       .mode = mode.isEmpty() ? std::nullopt : std::optional<QString>(mode),
                       .extra = extra};
  OrderRequest checked = request;
  if (std::optional<OrderResult> refused = port_.prepareOrderRequest(port_.toOrderAccount(accountKey, account), checked)) {
    co_return std::move(*refused);
  }
  // The target may be another row than the dragged one: it is held too.
  const QSet<QString> keys = keysBeyond(accountKey, row, cueOrder ? *cueOrder : cuePosition.value_or(Value::map()));
  std::optional<OrderMoveGuard::Ticket> ticket;
  if (!keys.isEmpty() && !(ticket = port_.moveGuard().tryBegin(keys))) co_return port_.moveInProgress(platform);

  Value cancelRow = row.shallowCopy();
  put(cancelRow, "platform", platform);
  put(cancelRow, "symbol", symbol);
  put(cancelRow, "disableGroupedCancel", true);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  put(cancelRow, "strictCancelVerify", true);
  debugPrint(tag + QStringLiteral("[submit] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" newPrice=") + priceText(newPrice) +
             QStringLiteral(" qty=") + priceText(quantity) + QStringLiteral(" side=") +
             (*side == OrderSide::sell ? QStringLiteral("SELL") : QStringLiteral("BUY")) + QStringLiteral(" orderType=") +
             name(kind) + QStringLiteral(" orderPrice=") + priceText(orderPrice) + QStringLiteral(" positionSide=") +
             positionSide + QStringLiteral(" mode=") + mode);
  // HTX holds TP/SL orders side by side: the new one stands before the old
  // one goes, so a refusal leaves the position as it was.
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> swapping = port_.placeLegThenCancelOld(accountKey, cancelRow, request, isTakeProfit);
  const OrderResult submit = co_await std::move(swapping);
  if (!guard) co_return submit;
  if (!submit.success) {
    debugPrint(tag + QStringLiteral("[not-moved] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
               QStringLiteral(" message=") + submit.message.value_or(QString()));
    co_return submit;
  }
  const std::optional<double> takeProfit = isTakeProfit ? std::optional<double>(newPrice) : std::nullopt;
  const std::optional<double> stopLoss = isTakeProfit ? std::nullopt : std::optional<double>(newPrice);
  // The positions take their values from the open orders first: HTX keeps
  // no value the orders lack, and the new TP/SL order is not listed yet, so
  // the moved leg is patched on afterwards and stands until HTX lists it.
  port_.syncPositionsTpSl(accountKey, true);
  if (cueOrder) {
    port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, *cueOrder, newPrice);
    port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, *cueOrder, stopLoss, takeProfit);
  }
  if (cuePosition) {
    port_.rememberPendingPositionTpSlCue(accountKey, isTakeProfit, *cuePosition, newPrice);
    port_.optimisticallyUpdateFuturesPositionTpSl(accountKey, *cuePosition, stopLoss, takeProfit);
  }
  port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
  co_return submit;
}

QCoro::Task<OrderResult> HtxModifyPaths::replaceHtxPrimaryOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                                 bool isTakeProfit, Value order,
                                                                                 QString symbol, double newPrice) {
  const QString platform = trimmedOf(account, "platform");
  // A conditional order placed again as a plain limit would lose its
  // trigger: it is refused, never re-placed so. (The trigger reader would
  // take a lone attached leg for a trigger; only the order's own counts.)
  if (isPositive(numberOf(order, "stopPrice")) || isPositive(numberOf(order, "triggerPrice")) ||
      OrderRows::isTrueFlag(order.value(QStringLiteral("isAlgo"))) ||
      OrderRows::isTrueFlag(order.value(QStringLiteral("isPlan")))) {
    co_return refusal("htx_conditional_order_tpsl_unsupported", platform, "htx-open-order-tpsl-conditional-unsupported");
  }
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(order);
  const double quantity = OrderTradeLineRows::htxContractCountOf(order);
  if (!isPositive(quantity)) {
    co_return refusal("platform_current_order_qty_invalid_cannot_modify_tpsl", platform, "htx-open-order-tpsl-qty-invalid");
  }
  if (!isPositive(orderPrice)) {
    co_return refusal("platform_original_order_price_invalid_cannot_modify_tpsl", platform,
                      "htx-open-order-tpsl-price-missing");
  }
  const TpSlLegMove legs = TpSlLegMove::of(order, isTakeProfit, newPrice);
  const OrderSide side = trimmedOf(order, "side").toUpper() == QLatin1String("SELL") ? OrderSide::sell : OrderSide::buy;
  const QString positionSide = trimmedOf(order, "positionSide").toUpper();
  const QString mode = firstNonNullText({&order}, order.value(QStringLiteral("productType")).isNull() ? "mode" : "productType");
  QString timeInForce = trimmedOf(order, "timeInForce").toUpper();
  if (timeInForce.isEmpty()) timeInForce = QStringLiteral("GTC");
  const bool reduceOnly = OrderRows::isTrueFlag(order.value(QStringLiteral("reduceOnly"))) ||
                          OrderRows::isTrueFlag(order.value(QStringLiteral("closePosition")));
  Value extra = Value::object({{QStringLiteral("htxQuantityInContract"), true}});
  if (!positionSide.isEmpty()) put(extra, "positionSide", positionSide);
  if (legs.takeProfit > 0) put(extra, "tp_trigger_price", legs.takeProfit);
  if (legs.stopLoss > 0) put(extra, "sl_trigger_price", legs.stopLoss);
  OrderRequest request{.platform = platform,
                       .symbol = symbol,
                       .marketType = OrderMarketType::futures,
                       .side = side,
                       .type = OrderTypeKind::limit,
                       .quantity = quantity,
                       .quantityUnit = OrderQuantityUnit::base,
                       .price = orderPrice,
                       .timeInForce = timeInForce,
                       .reduceOnly = reduceOnly,
                       .mode = mode.isEmpty() ? std::nullopt : std::optional<QString>(mode),
                       .extra = extra};
  traceTpSlStart(
      QStringLiteral("[TradeLine][modify-tpsl][htx-open-order-main]"), accountKey, symbol, isTakeProfit,
      QStringLiteral(" newPrice=") + priceText(newPrice) + QStringLiteral(" orderType=limit isStopOrder=false") +
          QStringLiteral(" requiresPrice=true orderPrice=") + priceText(orderPrice) +
          QStringLiteral(" triggerPrice=0") + QStringLiteral(" qty=") + priceText(quantity) + QStringLiteral(" side=") +
          (side == OrderSide::sell ? QStringLiteral("SELL") : QStringLiteral("BUY")) +
          QStringLiteral(" positionSide=") + positionSide + QStringLiteral(" oldTp=") +
          priceText(legs.currentTakeProfit) + QStringLiteral(" oldSl=") + priceText(legs.currentStopLoss) +
          QStringLiteral(" newTp=") + priceText(legs.takeProfit) + QStringLiteral(" newSl=") +
          priceText(legs.stopLoss));
  OrderRequest checked = request;
  if (std::optional<OrderResult> refused = port_.prepareOrderRequest(port_.toOrderAccount(accountKey, account), checked)) {
    co_return std::move(*refused);
  }

  Value cancelRow = order.shallowCopy();
  put(cancelRow, "platform", platform);
  put(cancelRow, "symbol", symbol);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  put(cancelRow, "strictCancelVerify", true);
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> cancelling = port_.cancelSingleFuturesOrderByAccountKey(account, accountKey, cancelRow, false);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!guard) {
    co_return port_.cancelOutcomeAfterClose(cancel, platform);
  }
  if (!cancel.success) {
    // A fill the order query found, or a cancel it could not confirm, leaves
    // nothing to place; the lists show what HTX holds.
    port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, true);
    co_return cancel;
  }
  QCoro::Task<OrderResult> submitting = port_.submitOrderByAccountKey(accountKey, request);
  const OrderResult submit = co_await std::move(submitting);
  if (!guard) co_return submit;
  traceTpSlSubmit(QStringLiteral("[TradeLine][modify-tpsl][htx-open-order-main]"), submit);
  if (!submit.success) co_return port_.cancelledNotReplaced(accountKey, true, submit);

  const qint64 now = clock().nowMs();
  const Value next = buildHtxOptimisticOpenOrder(accountKey, platform, order, submit, orderPrice, legs.stopLoss,
                                                 legs.takeProfit, 0, now);
  if (!trimmedOf(next, "orderId").isEmpty() || !trimmedOf(next, "clientOrderId").isEmpty()) {
    port_.markLatestWsOpenOrderUpdate(accountKey, now);
    port_.clearRecentSuppressedOpenOrder(accountKey, next);
    port_.wsUpsertOrderByAccount(OrderRowList::futuresOpenOrders, accountKey, next);
  }
  port_.rememberPendingOrderTpSlCue(accountKey, isTakeProfit, next, newPrice);
  port_.optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, next, isTakeProfit ? std::nullopt : std::optional<double>(newPrice),
                                           isTakeProfit ? std::optional<double>(newPrice) : std::nullopt);
  port_.syncPositionsTpSl(accountKey, true);
  port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
  co_return submit;
}

Value HtxModifyPaths::buildHtxOptimisticOpenOrder(const QString& accountKey, const QString& platform, const Value& order,
                                                const OrderResult& submit, double orderPrice, double stopLoss,
                                                double takeProfit, double triggerPrice, qint64 nowMs) {
  const Value raw = submit.raw && submit.raw->isMap() ? *submit.raw : Value::map();
  const Value data = raw.value(QStringLiteral("data")).isMap() ? raw.value(QStringLiteral("data")) : Value::map();
  Value row = order.shallowCopy();
  put(row, "accountKey", accountKey);
  put(row, "platform", platform);
  QString orderId = OrderRows::firstText(data, {"order_id", "order_id_str"});
  if (orderId.isEmpty()) orderId = trimmedOf(raw, "orderId");
  if (!orderId.isEmpty()) put(row, "orderId", orderId);
  QString clientOrderId = trimmedOf(data, "client_order_id");
  if (clientOrderId.isEmpty()) clientOrderId = trimmedOf(raw, "clientOrderId");
  if (clientOrderId.isEmpty() && order.contains(QStringLiteral("clientOrderId"))) clientOrderId = trimmedOf(order, "clientOrderId");
  if (!clientOrderId.isEmpty()) put(row, "clientOrderId", clientOrderId);
  put(row, "price", isPositive(orderPrice) ? Value(orderPrice) : order.value(QStringLiteral("price")));
  put(row, "orderPrice", isPositive(orderPrice) ? Value(orderPrice) : order.value(QStringLiteral("orderPrice")));
  if (isPositive(triggerPrice)) put(row, "stopPrice", triggerPrice);
  put(row, "takeProfitPrice", takeProfit);
  put(row, "stopLossPrice", stopLoss);
  const bool hasTpSl = takeProfit > 0 || stopLoss > 0;
  put(row, "htxHasTpSl", hasTpSl);
  put(row, "is_tpsl", hasTpSl ? 1 : 0);
  put(row, "status", QStringLiteral("SUBMITTED"));
  const QString label = trimmedOf(order, "statusLabel");
  put(row, "statusLabel", label.isEmpty() ? tr(QStringLiteral("waiting_execution_label")) : label);
  put(row, "time", nowMs);
  put(row, "updateTime", nowMs);
  return row;
}

QCoro::Task<std::optional<OrderResult>> HtxModifyPaths::changeFuturesOrderTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyHtxOpenOrderTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit,
                                                                          move.row, move.symbol, move.newPrice);
  co_return co_await std::move(changing);
}

QCoro::Task<std::optional<OrderResult>> HtxModifyPaths::changeFuturesPositionTpSl(TpSlMove move) {
  QCoro::Task<OrderResult> changing = modifyHtxPositionTpSlByAccountKey(move.account, move.accountKey, move.isTakeProfit,
                                                                         move.row, move.symbol, move.newPrice);
  co_return co_await std::move(changing);
}

QCoro::Task<std::optional<OrderResult>> HtxModifyPaths::changeSpotOrderTpSl(TpSlMove move) {
  if (!OrderTradeLineRows::isHtxSpotTriggerMainOrderForTradeLine(move.row)) co_return std::nullopt;
  co_return OrderResult::fail(tr(QStringLiteral("current_platform_spot_open_order_tpsl_modify_unsupported")),
                              move.platform, QStringLiteral("htx-spot-trigger-main-tpsl-not-supported"));
}

}  // namespace kw
