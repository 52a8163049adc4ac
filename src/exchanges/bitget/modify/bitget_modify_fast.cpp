// Bitget's own price moves: a futures limit order by "modify-order" (the
// exchange gives it new ids), a futures plan order by "modify-plan-order",
// a spot limit order by "cancel-replace-order" at a price aligned to the
// symbol's scale. The order's preset TP/SL goes along unchanged, and the
// list shows the expected row at once.
#include "exchanges/bitget/modify/bitget_modify_paths.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "exchanges/bitget/modify/bitget_order_changes.h"

#include <cmath>
#include <variant>

namespace kw {

namespace {

const QString kBitget = QStringLiteral("Bitget");

QString trimmedOf(const Value& row, const char* key) { return OrderRows::text(row.value(literalKey(key))).trimmed(); }

bool flagOf(const Value& row, const char* key) { return OrderRows::isTrueFlag(row.value(literalKey(key))); }

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

double numberOf(const Value& row, const char* key) {
  const double value = OrderRows::toDouble(row.value(literalKey(key)));
  return std::isfinite(value) ? value : 0;
}

void put(Value& row, const char* key, Value value) { row.insert(QString::fromLatin1(key), std::move(value)); }

void putPrice(Value& row, double price) {
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) put(row, key, price);
}

QString number(double value) { return QString::number(value, 'g', 15); }

// What the diagnostic lines print of a result: its raw answer, else its
// message.
QString responseText(const OrderResult& result) {
  if (result.raw && !result.raw->isNull()) return result.raw->debugString();
  return result.message.value_or(QString());
}

OrderResult failure(const char* key, const char* code, const QString& platform = kBitget) {
  return OrderResult::fail(tr(QString::fromLatin1(key), {{QStringLiteral("platform"), kBitget}}), platform,
                           QString::fromLatin1(code));
}

// A futures order triggered by its own marks. A lone preset take profit or
// stop loss makes no trigger order: such a limit order keeps its price road.
bool isBitgetFuturesTriggerOrder(const Value& row) {
  return flagOf(row, "isAlgo") || flagOf(row, "isPlan") ||
         isPositive(OrderTradeLineRows::number(row.value(QStringLiteral("stopPrice")))) ||
         isPositive(OrderTradeLineRows::number(row.value(QStringLiteral("triggerPrice"))));
}

bool isBitgetSpotPlanOrder(const Value& row) {
  return flagOf(row, "isAlgo") || flagOf(row, "isPlan") ||
         isPositive(OrderTradeLineRows::resolveTradeLineSpotExplicitTriggerPriceForModify(row));
}

std::optional<double> positiveOrNone(double value) {
  return isPositive(value) ? std::optional<double>(value) : std::nullopt;
}

double localNumber(const Value& raw, const char* key) {
  return raw.isMap() ? numberOf(raw, key) : 0;
}

// What both futures changes check first: the account, Bitget's futures
// adapter and the order's product type; the target they change.
struct FuturesChange {
  Value account;
  std::shared_ptr<OrderPlatformAdapter> adapter;  // keeps `changes` alive
  BitgetFuturesOrderChanges* changes = nullptr;
  BitgetOrderTarget target;
};

std::variant<FuturesChange, OrderResult> futuresChangeOf(OrderModifyPort& port, const QString& accountKey,
                                                         const Value& order, const QString& symbol,
                                                         const char* productTypeMissingKey) {
  const std::optional<Value> account = port.findAccount(accountKey);
  if (!account) return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  FuturesChange change;
  change.account = *account;
  change.adapter = port.adapterOf(QStringLiteral("BITGET"), OrderMarketType::futures);
  change.changes = dynamic_cast<BitgetFuturesOrderChanges*>(change.adapter.get());
  if (!change.changes) return failure("platform_futures_adapter_unavailable", "bitget-futures-adapter-missing");
  QString productType = trimmedOf(order, "productType");
  if (productType.isEmpty()) productType = trimmedOf(order, "mode");
  if (productType.isEmpty()) return failure(productTypeMissingKey, "bitget-product-type-missing");
  change.target = BitgetOrderTarget{symbol, productType, trimmedOf(order, "marginCoin"), trimmedOf(order, "orderId"),
                                    trimmedOf(order, "clientOrderId")};
  return change;
}

}  // namespace

QCoro::Task<TradeLineFastPathResult> BitgetModifyPaths::moveLimit(TradeLineLimitModifyContext context) {
  if (context.platformUpper != QLatin1String("BITGET")) co_return TradeLineFastPathResult::notHandled();
  const LifetimeGuard guard = port_.lifetimeGuard();
  if (context.isFutures) {
    const bool trigger = isBitgetFuturesTriggerOrder(context.order);
    QCoro::Task<OrderResult> modifying =
        trigger ? modifyBitgetTriggerOrderPriceByAccountKey(context.accountKey, context.order, context.typeKind,
                                                            context.symbol, context.newPrice, context.quantity)
                : modifyBitgetLimitOrderPriceByAccountKey(context.accountKey, context.order, context.symbol,
                                                          context.newPrice, context.quantity);
    OrderResult result = co_await std::move(modifying);
    if (guard) debugPrint(QStringLiteral("[TradeLine][modify][bitget-fast-modify] resp=") + responseText(result));
    co_return TradeLineFastPathResult::done(std::move(result));
  }
  // A spot plan order is cancelled and placed again.
  if (isBitgetSpotPlanOrder(context.order)) co_return TradeLineFastPathResult::notHandled();
  // The replacement is a new order: it carries what is still open.
  double quantity = OrderTradeLineRows::resolveTradeLineSpotOpenOrderRemainingQtyForModify(context.order);
  if (!(quantity > 0)) quantity = context.quantity;
  QCoro::Task<OrderResult> replacing = modifyBitgetSpotLimitOrderPriceByAccountKey(
      context.accountKey, context.order, context.symbol, context.newPrice, quantity);
  OrderResult result = co_await std::move(replacing);
  if (guard) debugPrint(QStringLiteral("[TradeLine][modify][bitget-spot-fast-modify] resp=") + responseText(result));
  co_return TradeLineFastPathResult::done(std::move(result));
}

QCoro::Task<OrderResult> BitgetModifyPaths::modifyBitgetLimitOrderPriceByAccountKey(QString accountKey, Value order,
                                                                                    QString symbol, double newPrice,
                                                                                    double quantity) {
  std::variant<FuturesChange, OrderResult> checked =
      futuresChangeOf(port_, accountKey, order, symbol, "platform_product_type_missing_cannot_modify_price");
  if (OrderResult* refused = std::get_if<OrderResult>(&checked)) co_return std::move(*refused);
  const FuturesChange change = std::get<FuturesChange>(std::move(checked));
  const double takeProfit = OrderTradeLineRows::resolveInlineTakeProfitPrice(order);
  const double stopLoss = OrderTradeLineRows::resolveInlineStopLossPrice(order);
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> modifying =
      change.changes->modifyFuturesLimitOrder(port_.toOrderAccount(accountKey, change.account), change.target, newPrice,
                                              quantity, positiveOrNone(takeProfit), positiveOrNone(stopLoss));
  OrderResult result = co_await std::move(modifying);
  if (!guard || !result.success) co_return result;

  const qint64 now = clock().nowMs();
  const Value raw = result.raw.value_or(Value());
  const QString newClientOid = raw.isMap() ? trimmedOf(raw, "__localNewClientOid") : QString();
  const double sentPrice = localNumber(raw, "__localNewPrice");
  const double sentSize = localNumber(raw, "__localNewSize");
  const double price = sentPrice > 0 ? sentPrice : newPrice;
  const double size = sentSize > 0 ? sentSize : quantity;
  port_.rememberRecentLocalOpenOrderCancel(accountKey, order);
  port_.removeOrderByAccount(OrderRowList::futuresOpenOrders, accountKey, order);

  Value row = order.shallowCopy();
  put(row, "accountKey", accountKey);
  put(row, "platform", kBitget);
  // The changed order's new id comes with the exchange's next row.
  put(row, "orderId", QString());
  if (!newClientOid.isEmpty()) put(row, "clientOrderId", newClientOid);
  putPrice(row, price);
  put(row, "qty", size);
  put(row, "baseQty", size);
  if (price > 0 && size > 0) put(row, "quoteQty", price * size);
  put(row, "takeProfitPrice", isPositive(takeProfit) ? takeProfit : 0.0);
  put(row, "tp", isPositive(takeProfit) ? takeProfit : 0.0);
  put(row, "stopLossPrice", isPositive(stopLoss) ? stopLoss : 0.0);
  put(row, "sl", isPositive(stopLoss) ? stopLoss : 0.0);
  put(row, "status", QStringLiteral("SUBMITTED"));
  put(row, "statusLabel", tr(QStringLiteral("waiting_execution_label")));
  put(row, "time", now);
  put(row, "updateTime", now);
  put(row, "__localOptimisticAmend", true);
  showBitgetFuturesChangedRow(accountKey, row, now);
  co_return result;
}

QCoro::Task<OrderResult> BitgetModifyPaths::modifyBitgetTriggerOrderPriceByAccountKey(
    QString accountKey, Value order, OrderTypeKind kind, QString symbol, double newTriggerPrice, double quantity) {
  std::variant<FuturesChange, OrderResult> checked =
      futuresChangeOf(port_, accountKey, order, symbol, "platform_product_type_missing_cannot_modify_conditional_order");
  if (OrderResult* refused = std::get_if<OrderResult>(&checked)) co_return std::move(*refused);
  const FuturesChange target = std::get<FuturesChange>(std::move(checked));
  // The trigger moves; a stop-limit keeps its limit price.
  const double limitPrice = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(order);
  const std::optional<double> executePrice =
      kind == OrderTypeKind::limitStopLoss ? positiveOrNone(limitPrice) : std::nullopt;
  const double takeProfit = std::max(0.0, OrderTradeLineRows::resolveInlineTakeProfitPrice(order));
  const double stopLoss = std::max(0.0, OrderTradeLineRows::resolveInlineStopLossPrice(order));
  QString triggerType = trimmedOf(order, "triggerType");
  if (triggerType.isEmpty()) triggerType = trimmedOf(order, "triggerPriceType");
  if (triggerType.isEmpty()) triggerType = trimmedOf(order, "planTriggerType");
  if (triggerType.isEmpty()) triggerType = QStringLiteral("fill_price");

  BitgetPlanChange change;
  change.planType = trimmedOf(order, "planType");
  change.limitExecution = kind != OrderTypeKind::marketStopLoss;
  change.triggerPrice = newTriggerPrice;
  change.triggerPriceType = triggerType;
  change.executePrice = executePrice;
  change.size = quantity;
  change.takeProfit = takeProfit;
  change.stopLoss = stopLoss;
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> modifying = target.changes->modifyFuturesPlanOrder(
      port_.toOrderAccount(accountKey, target.account), target.target, std::move(change));
  OrderResult result = co_await std::move(modifying);
  if (!guard || !result.success) co_return result;

  const qint64 now = clock().nowMs();
  port_.rememberRecentAmendedOpenOrderPrice(accountKey, order, newTriggerPrice);
  Value row = order.shallowCopy();
  put(row, "accountKey", accountKey);
  put(row, "platform", kBitget);
  put(row, "__localOptimisticAmend", true);
  if (executePrice) putPrice(row, *executePrice);
  put(row, "stopPrice", newTriggerPrice);
  put(row, "triggerPrice", newTriggerPrice);
  put(row, "qty", quantity);
  put(row, "baseQty", quantity);
  put(row, "time", now);
  put(row, "updateTime", now);
  put(row, "takeProfitPrice", takeProfit);
  put(row, "tp", takeProfit);
  put(row, "stopLossPrice", stopLoss);
  put(row, "sl", stopLoss);
  // The plan order keeps its id: the row merges in place.
  showBitgetFuturesChangedRow(accountKey, row, now);
  co_return result;
}

QCoro::Task<OrderResult> BitgetModifyPaths::modifyBitgetSpotLimitOrderPriceByAccountKey(QString accountKey, Value order,
                                                                                        QString symbol, double newPrice,
                                                                                        double quantity) {
  std::variant<BitgetSpotTarget, OrderResult> resolved = resolveBitgetSpotTarget(accountKey);
  if (OrderResult* refused = std::get_if<OrderResult>(&resolved)) co_return std::move(*refused);
  const BitgetSpotTarget target = std::get<BitgetSpotTarget>(std::move(resolved));
  if (isBitgetSpotPlanOrder(order)) {
    co_return failure("platform_spot_plan_order_price_direct_modify_unsupported",
                      "bitget-spot-plan-limit-modify-unsupported");
  }
  symbol = symbol.trimmed().toUpper();
  const QString orderId = trimmedOf(order, "orderId");
  const QString clientOrderId = trimmedOf(order, "clientOrderId");
  const std::optional<int> hint = resolveBitgetSpotPriceScaleHintFromOrder(order);
  double currentPrice = 0;
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
    if (!order.contains(literalKey(key))) continue;
    currentPrice = numberOf(order, key);
    break;
  }
  const double aligned = alignBitgetSpotLimitModifyPriceForTradeLine(hint, currentPrice, newPrice);
  const double takeProfit = OrderTradeLineRows::resolveInlineTakeProfitPrice(order);
  const double stopLoss = OrderTradeLineRows::resolveInlineStopLossPrice(order);
  const double takeProfitExecute = numberOf(order, "executeTakeProfitPrice");
  const double stopLossExecute = numberOf(order, "executeStopLossPrice");
  const QString hintText = hint ? QString::number(*hint) : QString();
  debugPrint(QStringLiteral("[TradeLine][modify][bitget-spot-fast-modify][start] accountKey=") + accountKey +
             QStringLiteral(" symbol=") + symbol + QStringLiteral(" orderId=") + orderId +
             QStringLiteral(" clientOrderId=") + clientOrderId + QStringLiteral(" currentPrice=") + number(currentPrice) +
             QStringLiteral(" targetPrice=") + number(newPrice) + QStringLiteral(" alignedPrice=") + number(aligned) +
             QStringLiteral(" qty=") + number(quantity) + QStringLiteral(" tp=") + number(takeProfit) +
             QStringLiteral(" tpExec=") + number(takeProfitExecute) + QStringLiteral(" sl=") + number(stopLoss) +
             QStringLiteral(" slExec=") + number(stopLossExecute) + QStringLiteral(" priceScaleHint=") + hintText);
  if (currentPrice > 0) {
    double tolerance = 1e-8;
    if (hint) {
      tolerance = 1;
      for (int i = 0; i < *hint + 2; ++i) tolerance /= 10;
    }
    if (!(std::abs(aligned - currentPrice) >= tolerance)) {
      co_return failure("minimum_price_tick_not_reached_continue_dragging", "bitget-spot-price-unchanged-after-quantize");
    }
  }

  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<OrderResult> replacing = target.changes->cancelReplaceSpotOpenOrderPresetTpSl(
      port_.toOrderAccount(accountKey, target.account),
      bitgetSpotReplaceOf(order, symbol, aligned, quantity, hint, takeProfit, stopLoss));
  OrderResult result = co_await std::move(replacing);
  if (!guard) co_return result;
  if (!result.success) {
    QCoro::Task<OrderResult> reporting = reportBitgetSpotReplaceFailure(accountKey, target, order, std::move(result));
    co_return co_await std::move(reporting);
  }

  const double sentPrice = localNumber(result.raw.value_or(Value()), "__localNewPrice");
  const double sentSize = localNumber(result.raw.value_or(Value()), "__localNewSize");
  const double price = sentPrice > 0 ? sentPrice : aligned;
  const double size = sentSize > 0 ? sentSize : quantity;
  port_.rememberRecentAmendedOpenOrderPrice(accountKey, order, price);
  writeBitgetSpotReplacementRow(accountKey, order, symbol, result, price, size, takeProfit, stopLoss);
  debugPrint(QStringLiteral("[TradeLine][modify][bitget-spot-fast-modify][local-update] accountKey=") + accountKey +
             QStringLiteral(" orderId=") + orderId + QStringLiteral(" clientOrderId=") + clientOrderId +
             QStringLiteral(" price=") + number(price) + QStringLiteral(" tp=") + number(takeProfit) +
             QStringLiteral(" sl=") + number(stopLoss));
  co_return result;
}

std::variant<BitgetModifyPaths::BitgetSpotTarget, OrderResult> BitgetModifyPaths::resolveBitgetSpotTarget(
    const QString& accountKey) const {
  const std::optional<Value> account = port_.findAccount(accountKey);
  if (!account) return OrderResult::fail(tr(QStringLiteral("account_not_found")), QString(), QStringLiteral("account-not-found"));
  BitgetSpotTarget target;
  target.account = *account;
  target.adapter = port_.adapterOf(QStringLiteral("BITGET"), OrderMarketType::spot);
  target.changes = dynamic_cast<BitgetSpotOrderChanges*>(target.adapter.get());
  if (!target.changes) return failure("platform_spot_adapter_unavailable", "bitget-spot-adapter-missing");
  return target;
}

QCoro::Task<OrderResult> BitgetModifyPaths::reportBitgetSpotReplaceFailure(QString accountKey, BitgetSpotTarget target,
                                                                           Value old, OrderResult failed) {
  // A failure of the checks before the request carries no answer.
  if (failed.success || !failed.raw) co_return failed;
  const LifetimeGuard guard = port_.lifetimeGuard();
  QCoro::Task<QString> asking = target.changes->spotOrderState(port_.toOrderAccount(accountKey, target.account),
                                                               trimmedOf(old, "orderId"), trimmedOf(old, "clientOrderId"));
  const QString state = co_await std::move(asking);
  if (!guard || (state != u"cancelled" && state != u"canceled")) co_return failed;
  debugPrint(QStringLiteral("[TradeLine][modify][bitget-spot-replace][cancelled-not-replaced] accountKey=") + accountKey +
             QStringLiteral(" orderId=") + trimmedOf(old, "orderId"));
  co_return port_.cancelledNotReplaced(accountKey, false, failed);
}

void BitgetModifyPaths::showBitgetFuturesChangedRow(const QString& accountKey, const Value& row, qint64 now) {
  port_.markLatestWsOpenOrderUpdate(accountKey, now);
  port_.clearRecentSuppressedOpenOrder(accountKey, row);
  port_.wsUpsertOrderByAccount(OrderRowList::futuresOpenOrders, accountKey, row);
  port_.wsScheduleFuturesOpenOrdersRefresh(accountKey, false);
}

BitgetSpotReplace BitgetModifyPaths::bitgetSpotReplaceOf(const Value& order, const QString& symbol, double price,
                                                         double quantity, std::optional<int> hint, double takeProfit,
                                                         double stopLoss) {
  BitgetSpotReplace replace;
  replace.symbol = symbol;
  replace.orderId = trimmedOf(order, "orderId");
  replace.clientOrderId = trimmedOf(order, "clientOrderId");
  replace.price = price;
  replace.quantity = quantity;
  replace.priceScaleHint = hint;
  replace.takeProfit = positiveOrNone(takeProfit);
  replace.stopLoss = positiveOrNone(stopLoss);
  replace.takeProfitExecute = positiveOrNone(numberOf(order, "executeTakeProfitPrice"));
  replace.stopLossExecute = positiveOrNone(numberOf(order, "executeStopLossPrice"));
  return replace;
}

void BitgetModifyPaths::writeBitgetSpotReplacementRow(const QString& accountKey, const Value& old,
                                                      const QString& symbol, const OrderResult& result, double price,
                                                      double size, double takeProfit, double stopLoss) {
  const Value raw = result.raw && result.raw->isMap() ? *result.raw : Value::map();
  const Value data = raw.value(QStringLiteral("data"));
  const Value dataMap = data.isMap() ? data : Value::map();
  const QString oldOrderId = trimmedOf(old, "orderId");
  const QString oldClientOrderId = trimmedOf(old, "clientOrderId");
  QString newOrderId = trimmedOf(dataMap, "orderId");
  if (newOrderId.isEmpty()) newOrderId = trimmedOf(raw, "orderId");
  QString newClientOrderId;
  for (const QString& candidate : {trimmedOf(dataMap, "clientOid"), trimmedOf(raw, "clientOid"),
                                   trimmedOf(raw, "__localNewClientOid"), oldClientOrderId}) {
    if (!candidate.isEmpty()) {
      newClientOrderId = candidate;
      break;
    }
  }
  const qint64 now = clock().nowMs();
  Value row = old.shallowCopy();
  put(row, "accountKey", accountKey);
  put(row, "platform", kBitget);
  put(row, "symbol", symbol.trimmed().toUpper());
  put(row, "orderId", newOrderId);
  put(row, "clientOrderId", newClientOrderId);
  putPrice(row, price);
  put(row, "qty", size);
  if (price > 0 && size > 0) put(row, "quoteQty", price * size);
  put(row, "executeTakeProfitPrice", numberOf(old, "executeTakeProfitPrice"));
  put(row, "executeStopLossPrice", numberOf(old, "executeStopLossPrice"));
  put(row, "time", now);
  put(row, "updateTime", now);
  put(row, "__localOptimisticAmend", true);
  OrderTradeLineRows::applyTakeProfitPriceToOpenOrderRow(row, takeProfit);
  OrderTradeLineRows::applyStopLossPriceToOpenOrderRow(row, stopLoss);

  // The pushed removal of the replaced order plays no cue.
  port_.rememberRecentLocalOpenOrderCancel(accountKey, old);
  port_.markLatestWsOpenOrderUpdate(accountKey, now);
  port_.clearRecentSuppressedOpenOrder(accountKey, row);
  const QString key = accountKey.trimmed();
  std::optional<size_t> at;
  const std::vector<Value>& items = port_.rows(OrderRowList::spotOpenOrders).items();
  for (size_t i = 0; i < items.size(); ++i) {
    const Value& listed = items[i];
    if (trimmedOf(listed, "accountKey") != key) continue;
    if ((!oldOrderId.isEmpty() && trimmedOf(listed, "orderId") == oldOrderId) ||
        (!oldClientOrderId.isEmpty() && trimmedOf(listed, "clientOrderId") == oldClientOrderId)) {
      at = i;
      break;
    }
  }
  if (at) {
    port_.rows(OrderRowList::spotOpenOrders).update([&](std::vector<Value>& rows) { rows[*at] = row; });
  } else {
    port_.wsUpsertOrderByAccount(OrderRowList::spotOpenOrders, accountKey, row);
  }
}

}  // namespace kw
