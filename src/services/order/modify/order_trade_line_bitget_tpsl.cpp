// OrderService: moving the take profit or stop loss of a Bitget futures
// order or position. A limit order carries its legs as presets and a plan
// order on the plan, both changed in place; a stand-alone TP/SL order (how a
// position's TP/SL exists on Bitget) is changed by Bitget's own TP/SL
// modify, and cancelled and placed again only when Bitget says it does not
// offer that change. A position without such an order gets a new one.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/order/order_trade_line_rows.h"
#include "exchanges/bitget/modify/bitget_futures_tpsl_changes.h"

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

const QString kBitget = QStringLiteral("Bitget");

QString textOf(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))); }
QString trimmedText(const Value& row, const char* key) { return textOf(row, key).trimmed(); }
QString upperText(const Value& row, const char* key) { return trimmedText(row, key).toUpper(); }
double numberOf(const Value& row, const char* key) { return OrderRows::toDouble(row.value(literalKey(key))); }
bool positive(double value) { return std::isfinite(value) && value > 0; }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString priceText(double value) { return num::formatDouble(value); }
void put(Value& row, const char* key, Value value) { row.insert(QString::fromLatin1(key), std::move(value)); }

QString firstNonEmpty(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = trimmedText(row, key);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// The row's own trigger: an attached leg alone makes no order a trigger
// order (it would be cancelled and placed again as a stop).
double ownTriggerPrice(const Value& row) {
  for (const char* key : {"stopPrice", "triggerPrice"}) {
    if (const double price = numberOf(row, key); positive(price)) return price;
  }
  return 0;
}

bool hasTriggerFlag(const Value& row) {
  return OrderRows::isTrueFlag(row.value(QStringLiteral("isAlgo"))) ||
         OrderRows::isTrueFlag(row.value(QStringLiteral("isPlan"))) || ownTriggerPrice(row) > 0;
}

bool isStopKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limitStopLoss || kind == OrderTypeKind::marketStopLoss;
}

double quantityOf(const Value& row) {
  const double base = numberOf(row, "baseQty");
  return positive(base) ? base : numberOf(row, "qty");
}

QString triggerTypeOf(const Value& row) {
  const QString type = firstNonEmpty(row, {"triggerType", "triggerPriceType", "planTriggerType"});
  return type.isEmpty() ? QStringLiteral("fill_price") : type;
}

OrderResult failure(const char* key, const QString& platform, const char* code) {
  return OrderResult::fail(tr(QString::fromLatin1(key), {{QStringLiteral("platform"), kBitget}}), platform,
                           QString::fromLatin1(code));
}

std::optional<double> legIf(bool wanted, double price) { return wanted ? std::optional<double>(price) : std::nullopt; }

// The registered Bitget futures adapter, kept alive while a change runs;
// none when the adapter registered cannot change TP/SL.
std::shared_ptr<BitgetFuturesTpSlChanges> bitgetFuturesAdapter(const OrderService& orders) {
  return std::dynamic_pointer_cast<BitgetFuturesTpSlChanges>(orders.adapterOf(QStringLiteral("BITGET"), OrderMarketType::futures));
}

QString resultLine(const OrderResult& result) {
  return QStringLiteral(" success=") + flag(result.success) + QStringLiteral(" message=") +
         result.message.value_or(QString()) + QStringLiteral(" requestId=") + result.requestId;
}

// The size a TP/SL order's change names: none for the position's own TP/SL
// ("pos_profit", "pos_loss"), which closes the whole position and takes no
// size; else the positive decimal text, empty for none.
QString sizeText(const Value& order, double quantity) {
  const QString planType = trimmedText(order, "planType").toLower();
  if (planType == QLatin1String("pos_profit") || planType == QLatin1String("pos_loss")) return {};
  return positive(quantity) ? num::formatDouble(quantity) : QString();
}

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

bool OrderService::isBitgetModifyUnsupported(const OrderResult& result) {
  if (result.success || !result.raw || !result.raw->isMap()) return false;
  // "40404" is Bitget's answer to a path it does not serve.
  if (trimmedText(*result.raw, "code") == QLatin1String("40404")) return true;
  const QString message = textOf(*result.raw, "msg").toLower();
  for (const char* phrase : {"not support", "unsupported"}) {
    if (message.contains(QLatin1String(phrase))) return true;
  }
  return message.contains(QStringLiteral("不支持"));
}

Value OrderService::buildBitgetOptimisticOpenOrder(const QString& accountKey, const QString& platform,
                                                   const Value& source, const OrderResult& submit, double orderPrice,
                                                   double stopLoss, double takeProfit, double triggerPrice) {
  const Value answer = submit.raw && submit.raw->isMap() ? *submit.raw : Value::map();
  const Value data = answer.value(QStringLiteral("data")).isMap() ? answer.value(QStringLiteral("data")) : Value::map();
  QString orderId = trimmedText(data, "orderId");
  if (orderId.isEmpty()) orderId = trimmedText(answer, "orderId");
  QString clientId = firstNonEmpty(data, {"clientOid", "clientOrderId"});
  if (clientId.isEmpty()) clientId = firstNonEmpty(answer, {"clientOid", "clientOrderId"});
  if (clientId.isEmpty()) clientId = trimmedText(source, "clientOrderId");

  Value row = source.shallowCopy();
  put(row, "accountKey", accountKey);
  put(row, "platform", platform);
  if (!orderId.isEmpty()) put(row, "orderId", orderId);
  if (!clientId.isEmpty()) put(row, "clientOrderId", clientId);
  if (positive(orderPrice)) {
    for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) put(row, key, orderPrice);
  }
  if (positive(triggerPrice)) {
    put(row, "stopPrice", triggerPrice);
    put(row, "triggerPrice", triggerPrice);
  }
  put(row, "takeProfitPrice", positive(takeProfit) ? Value(takeProfit) : Value(0));
  put(row, "stopLossPrice", positive(stopLoss) ? Value(stopLoss) : Value(0));
  put(row, "status", QStringLiteral("SUBMITTED"));
  if (!source.contains(QStringLiteral("statusLabel"))) put(row, "statusLabel", tr(QStringLiteral("waiting_execution_label")));
  const qint64 now = clock().nowMs();
  put(row, "time", now);
  put(row, "updateTime", now);
  return row;
}

QCoro::Task<OrderResult> OrderService::updateBitgetOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                             QString symbol, double stopLoss,
                                                                             double takeProfit) {
  const std::optional<Value> account = findAccount(accountKey);
  if (!account) co_return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  const std::shared_ptr<BitgetFuturesTpSlChanges> adapter = bitgetFuturesAdapter(*this);
  if (!adapter) co_return failure("platform_futures_adapter_unavailable", kBitget, "bitget-futures-adapter-missing");
  // A price that is no number would read as "no leg" and clear it.
  if (!std::isfinite(takeProfit) || !std::isfinite(stopLoss)) {
    co_return OrderResult::fail(tr(std::isfinite(takeProfit) ? QStringLiteral("invalid_stop_loss_price")
                                                             : QStringLiteral("invalid_take_profit_price")),
                                kBitget, QStringLiteral("bitget-open-order-tpsl-price-invalid"));
  }
  const QString productType = firstNonEmpty(row, {"productType", "mode"});
  if (productType.isEmpty()) {
    co_return failure("platform_product_type_missing_cannot_modify_tpsl", kBitget, "bitget-product-type-missing");
  }

  const OrderAccount orderAccount = toOrderAccount(accountKey, *account);
  const BitgetFuturesTpSlChanges::Target target{symbol, productType, trimmedText(row, "marginCoin"),
                                                  trimmedText(row, "orderId"), trimmedText(row, "clientOrderId")};
  const double quantity = quantityOf(row);
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  const bool limitExecution =
      OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(true, textOf(row, "type"), row) ==
      OrderTypeKind::limitStopLoss;
  const LifetimeGuard guard = lifetime_.guard();
  OrderResult result;
  if (OrderTradeLineRows::isBitgetProtectiveTpSlOrder(row)) {
    QCoro::Task<OrderResult> modify = adapter->changeTpSlOrder(
        orderAccount, target, positive(takeProfit) ? takeProfit : stopLoss, triggerTypeOf(row),
        limitExecution ? orderPrice : 0, sizeText(row, quantity));
    result = co_await std::move(modify);
  } else if (OrderTradeLineRows::isBitgetTriggerMainOrder(row)) {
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
    QCoro::Task<OrderResult> modify =
        adapter->changeOpenOrderPresetTpSl(orderAccount, target, takeProfit, stopLoss);
    result = co_await std::move(modify);
  }
  if (!guard || !result.success) co_return result;

  if (takeProfit > 0) rememberPendingOrderTpSlCue(accountKey, true, row, takeProfit);
  if (stopLoss > 0) rememberPendingOrderTpSlCue(accountKey, false, row, stopLoss);
  const qint64 now = clock().nowMs();
  Value amend = row.shallowCopy();
  put(amend, "accountKey", accountKey);
  put(amend, "platform", kBitget);
  put(amend, "__localOptimisticAmend", true);
  put(amend, "orderId", trimmedText(row, "orderId"));
  put(amend, "clientOrderId", trimmedText(row, "clientOrderId"));
  for (const char* key : {"takeProfitPrice", "tp"}) put(amend, key, takeProfit > 0 ? Value(takeProfit) : Value(0));
  for (const char* key : {"stopLossPrice", "sl"}) put(amend, key, stopLoss > 0 ? Value(stopLoss) : Value(0));
  put(amend, "time", now);
  put(amend, "updateTime", now);
  latestWsOpenOrderAtMs_.insert(accountKey, now);
  clearRecentSuppressedOpenOrder(accountKey, amend);
  optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, amend, stopLoss, takeProfit);
  syncPositionsTpSl(accountKey, true);
  wsScheduleFuturesOpenOrdersRefresh(accountKey);
  co_return result;
}

QCoro::Task<OrderResult> OrderService::cancelAndReplaceBitgetFuturesOrder(Value account, QString accountKey,
                                                                          Value cancelRow, OrderRequest request,
                                                                          QString removed) {
  const QString platform = trimmedText(account, "platform");
  // The new order passes the road's checks before the old one goes, so a
  // refusal never costs the standing order.
  OrderRequest checked = request;
  if (std::optional<OrderResult> refused = prepareOrderRequest(toOrderAccount(accountKey, account), checked)) {
    co_return std::move(*refused);
  }
  // A plan or TP/SL order's cancel answers once Bitget no longer lists it:
  // only a cancel known to have worked frees the order's place.
  put(cancelRow, "strictPlanCancelVerify", true);
  const LifetimeGuard guard = lifetime_.guard();
  QCoro::Task<OrderResult> cancelling = cancelFuturesOrderByAccountKey(accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!guard) {
    co_return cancelOutcomeAfterClose(cancel, platform);
  }
  if (!cancel.success) co_return cancel;
  QCoro::Task<OrderResult> submitting = submitOrderByAccountKey(accountKey, request);
  OrderResult submit = co_await std::move(submitting);
  if (!guard || submit.success) co_return submit;
  // Cancelled and not placed again: nothing is resent, the user is told
  // what is gone and the lists show what Bitget holds.
  OrderResult gone = cancelledNotReplaced(accountKey, true, submit);
  if (!removed.isEmpty()) gone.message = removed + QStringLiteral(": ") + gone.message.value_or(QString());
  co_return gone;
}

void OrderService::showBitgetReplacementOrder(const QString& accountKey, const Value& placed) {
  if (trimmedText(placed, "orderId").isEmpty() && trimmedText(placed, "clientOrderId").isEmpty()) return;
  latestWsOpenOrderAtMs_.insert(accountKey, clock().nowMs());
  clearRecentSuppressedOpenOrder(accountKey, placed);
  wsUpsertOrderByAccount(futuresOpenOrders, accountKey, placed);
}

QCoro::Task<OrderResult> OrderService::replaceBitgetPrimaryOpenOrderTpSlByAccountKey(Value account, QString accountKey,
                                                                                     bool isTakeProfit, Value row,
                                                                                     QString symbol, double newPrice) {
  const QString platform = trimmedText(account, "platform");
  const bool trigger = hasTriggerFlag(row);
  const OrderTypeKind kind = OrderTradeLineRows::resolveTradeLineOpenOrderTypeKindForModify(trigger, textOf(row, "type"), row);
  const bool stopKind = isStopKind(kind);
  const bool priced = kind == OrderTypeKind::limit || kind == OrderTypeKind::limitStopLoss;
  const double orderPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(row);
  const double triggerPrice = ownTriggerPrice(row);
  const double quantity = quantityOf(row);
  if (!positive(quantity)) {
    co_return failure("platform_current_order_qty_invalid_cannot_modify_tpsl", platform, "bitget-open-order-tpsl-qty-invalid");
  }
  if (priced && !positive(orderPrice)) {
    co_return failure("platform_original_order_price_invalid_cannot_modify_tpsl", platform,
                      "bitget-open-order-tpsl-price-missing");
  }
  if (stopKind && !positive(triggerPrice)) {
    co_return failure("platform_conditional_order_missing_trigger_price_cannot_modify_tpsl", platform,
                      "bitget-open-order-tpsl-trigger-missing");
  }
  // The leg not dragged keeps its value: Bitget gets both.
  const double currentTp = OrderTradeLineRows::resolveInlineTakeProfitPrice(row);
  const double currentSl = OrderTradeLineRows::resolveInlineStopLossPrice(row);
  const double newTp = isTakeProfit ? newPrice : currentTp;
  const double newSl = isTakeProfit ? currentSl : newPrice;
  const QString side = upperText(row, "side");
  const QString positionSide = upperText(row, "positionSide");
  const QString productType = firstNonEmpty(row, {"productType", "mode"});
  const QString tradeSide = trimmedText(row, "tradeSide").toLower();
  const QString tag = QStringLiteral("[TradeLine][modify-tpsl][bitget-open-order-main]");
  debugPrint(tag + QStringLiteral("[start] accountKey=") + accountKey + QStringLiteral(" symbol=") + symbol +
             QStringLiteral(" isTakeProfit=") + flag(isTakeProfit) + QStringLiteral(" newPrice=") + priceText(newPrice) +
             QStringLiteral(" orderType=") + name(kind) + QStringLiteral(" isStopOrder=") + flag(stopKind) +
             QStringLiteral(" requiresPrice=") + flag(priced) + QStringLiteral(" orderPrice=") + priceText(orderPrice) +
             QStringLiteral(" triggerPrice=") + priceText(triggerPrice) + QStringLiteral(" qty=") + priceText(quantity) +
             QStringLiteral(" side=") + side + QStringLiteral(" positionSide=") + positionSide +
             QStringLiteral(" tradeSide=") + tradeSide + QStringLiteral(" tp=") + priceText(currentTp) +
             QStringLiteral("->") + priceText(newTp) + QStringLiteral(" sl=") + priceText(currentSl) +
             QStringLiteral("->") + priceText(newSl));

  if ((!trigger && kind == OrderTypeKind::limit) || OrderTradeLineRows::isBitgetTriggerMainOrder(row)) {
    QCoro::Task<OrderResult> update = updateBitgetOpenOrderTpSlByAccountKey(accountKey, row, symbol, newSl, newTp);
    const OrderResult result = co_await std::move(update);
    debugPrint(tag + (trigger ? QStringLiteral("[fast-modify-plan]") : QStringLiteral("[fast-modify]")) +
               resultLine(result));
    co_return result;
  }

  // A trigger order whose row does not name Bitget: cancelled and placed
  // again with the new pair.
  Value extra = Value::map();
  if (!positionSide.isEmpty()) put(extra, "positionSide", positionSide);
  if (newTp > 0) put(extra, "tp_trigger_price", newTp);
  if (newSl > 0) put(extra, "sl_trigger_price", newSl);
  if (tradeSide == QLatin1String("open") || tradeSide == QLatin1String("close")) put(extra, "tradeSide", tradeSide);
  if (const QString algoType = trimmedText(row, "algoOrderType"); stopKind && !algoType.isEmpty()) {
    put(extra, "algoOrderType", algoType);
  }
  const double reference = OrderTradeLineRows::resolveTradeLineOpenOrderReferencePriceForModify(
      row, orderPrice > 0 ? orderPrice : triggerPrice, [this](const QString& s) { return lastKlineClose(s); });
  const QString timeInForce = trimmedText(row, "timeInForce").toUpper();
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
    request.timeInForce = timeInForce.isEmpty() ? QStringLiteral("GTC") : timeInForce;
  }
  if (stopKind) request.triggerPrice = triggerPrice;
  Value cancelRow = row.shallowCopy();
  put(cancelRow, "platform", platform);
  put(cancelRow, "symbol", symbol);
  put(cancelRow, "suppressTradeLineCancelOverride", true);
  QCoro::Task<OrderResult> replacing = cancelAndReplaceBitgetFuturesOrder(
      account, accountKey, cancelRow, request, QString());
  const OrderResult submit = co_await std::move(replacing);
  debugPrint(tag + QStringLiteral("[submit]") + resultLine(submit));
  if (submit.success) {
    const Value placed = buildBitgetOptimisticOpenOrder(accountKey, platform, row, submit, priced ? orderPrice : 0,
                                                        newSl, newTp, stopKind ? triggerPrice : 0);
    showBitgetReplacementOrder(accountKey, placed);
    rememberPendingOrderTpSlCue(accountKey, isTakeProfit, placed, newPrice);
    optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, placed, legIf(!isTakeProfit, newPrice), legIf(isTakeProfit, newPrice));
    syncPositionsTpSl(accountKey, true);
  }
  wsScheduleFuturesOpenOrdersRefresh(accountKey);
  co_return submit;
}

QCoro::Task<OrderResult> OrderService::modifyBitgetOpenOrderTpSlByAccountKey(Value account, QString accountKey,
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

QCoro::Task<OrderResult> OrderService::replaceBitgetTpSlProtectiveOrderByAccountKey(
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
        [this](const QString& s) { return lastKlineClose(s); });
  }

  if (!positive(quantity)) co_return failure("platform_tpsl_qty_invalid_cannot_modify", platform, "bitget-tpsl-qty-invalid");
  if (limitTpSl && !positive(orderPrice)) {
    co_return failure("platform_limit_tpsl_missing_order_price_cannot_modify", platform, "bitget-tpsl-order-price-missing");
  }
  const std::optional<double> takeProfit = legIf(isTakeProfit, newPrice);
  const std::optional<double> stopLoss = legIf(!isTakeProfit, newPrice);
  const auto followPosition = [&] {
    if (!cuePosition) return;
    rememberPendingPositionTpSlCue(accountKey, isTakeProfit, *cuePosition, newPrice);
    optimisticallyUpdateFuturesPositionTpSl(accountKey, *cuePosition, stopLoss, takeProfit);
  };

  const LifetimeGuard guard = lifetime_.guard();
  if (const std::shared_ptr<BitgetFuturesTpSlChanges> adapter = bitgetFuturesAdapter(*this)) {
    const QString modifyType = productType.isEmpty() ? OrderRows::firstText(order, {"productType", "mode"}) : productType;
    const BitgetFuturesTpSlChanges::Target target{symbol, modifyType, trimmedText(order, "marginCoin"),
                                                    trimmedText(order, "orderId"), trimmedText(order, "clientOrderId")};
    QCoro::Task<OrderResult> modify =
        adapter->changeTpSlOrder(toOrderAccount(accountKey, account), target, newPrice, triggerTypeOf(order),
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
      latestWsOpenOrderAtMs_.insert(accountKey, now);
      clearRecentSuppressedOpenOrder(accountKey, amend);
      if (cueOrder) rememberPendingOrderTpSlCue(accountKey, isTakeProfit, *cueOrder, newPrice);
      optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, amend, stopLoss, takeProfit);
      followPosition();
      syncPositionsTpSl(accountKey, true);
      wsScheduleFuturesOpenOrdersRefresh(accountKey);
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
  QCoro::Task<OrderResult> replacing = placeLegThenCancelOld(accountKey, cancelRow, request, isTakeProfit);
  const OrderResult submit = co_await std::move(replacing);
  if (!guard) co_return submit;
  if (submit.success) {
    const Value placed = buildBitgetOptimisticOpenOrder(accountKey, platform, order, submit, limitTpSl ? orderPrice : 0,
                                                        isTakeProfit ? 0 : newPrice, isTakeProfit ? newPrice : 0, newPrice);
    showBitgetReplacementOrder(accountKey, placed);
    rememberPendingOrderTpSlCue(accountKey, isTakeProfit, placed, newPrice);
    optimisticallyUpdateFuturesOpenOrderTpSl(accountKey, placed, stopLoss, takeProfit);
    followPosition();
    syncPositionsTpSl(accountKey, true);
  }
  wsScheduleFuturesOpenOrdersRefresh(accountKey);
  co_return submit;
}

std::optional<Value> OrderService::findBitgetTpSlOrderForPosition(const QString& accountKey, bool isTakeProfit,
                                                                  const Value& position, const QString& symbol) const {
  const QString wanted = symbol.trimmed().toUpper();
  const QString sideKey =
      OrderTradeLineRows::resolvePositionKeySide(textOf(position, "positionSide"), textOf(position, "side"));
  if (wanted.isEmpty() || sideKey.isEmpty()) return std::nullopt;
  for (const Value& row : futuresOpenOrders.items()) {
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

QCoro::Task<OrderResult> OrderService::modifyBitgetPositionTpSlByAccountKey(Value account, QString accountKey,
                                                                            bool isTakeProfit, Value position,
                                                                            QString symbol, double newPrice) {
  const QString platform = trimmedText(account, "platform");
  if (const std::optional<Value> found = findBitgetTpSlOrderForPosition(accountKey, isTakeProfit, position, symbol)) {
    // The order the line stands for is held as well as the position's leg.
    QSet<QString> keys = OrderMoveGuard::keysOf(accountKey, *found);
    keys.subtract(OrderMoveGuard::keysOf(accountKey, position));
    std::optional<OrderMoveGuard::Ticket> ticket;
    if (!keys.isEmpty() && !(ticket = moveGuard().tryBegin(keys))) co_return moveInProgress(platform);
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
  const LifetimeGuard guard = lifetime_.guard();
  QCoro::Task<OrderResult> submitting = submitOrderByAccountKey(accountKey, request);
  const OrderResult submit = co_await std::move(submitting);
  if (!guard || !submit.success) co_return submit;
  rememberPendingPositionTpSlCue(accountKey, isTakeProfit, position, newPrice);
  optimisticallyUpdateFuturesPositionTpSl(accountKey, position, legIf(!isTakeProfit, newPrice), legIf(isTakeProfit, newPrice));
  syncPositionsTpSl(accountKey, true);
  wsScheduleFuturesOpenOrdersRefresh(accountKey);
  co_return submit;
}

}  // namespace kw
