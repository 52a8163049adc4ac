// A move no exchange modify took: the order is cancelled and, only once the
// cancel is known to have succeeded, placed again at the moved price for
// what is still unfilled. A placement refused after the cancel says so.
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/platform/unavailable_order_adapter.h"

#include <QStringBuilder>

#include <cmath>

namespace kw {

namespace {

QString textOf(const Value& row, const char* key) { return OrderRows::text(row.get(literalKey(key))); }

QString trimmedOf(const Value& row, const char* key) { return textOf(row, key).trimmed(); }

// The first present of the keys, as trimmed text; empty when none is present.
QString firstPresentText(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (row.contains(literalKey(key))) return trimmedOf(row, key);
  }
  return {};
}

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

bool isStopKind(OrderTypeKind kind) {
  return kind == OrderTypeKind::limitStopLoss || kind == OrderTypeKind::marketStopLoss;
}

void put(Value& row, const char* key, Value value) { row.insert(literalKey(key), std::move(value)); }

// The unfilled rest of the order: its quantity less what already executed;
// 0 when nothing is left over 1e-8.
double remainingOf(double quantity, const Value& order) {
  const double rest = OrderRows::unfilledQuantity(quantity, order);
  return rest > 1e-8 ? rest : 0;
}

// An OKX swap row without a base quantity counts contracts ("sz").
bool isOkxContractRow(const TradeLineLimitModifyContext& context) {
  return context.isFutures && context.platformUpper == QLatin1String("OKX") &&
         !(OrderRows::toDouble(context.order.value(QStringLiteral("baseQty"))) > 0);
}

bool isHtxFutures(const TradeLineLimitModifyContext& context) {
  return context.isFutures && context.platformUpper == QLatin1String("HTX");
}

double remainingQuantity(const TradeLineLimitModifyContext& context) {
  // An HTX futures row counts contracts ("executedQty" too): its own
  // contracts, whatever else it shows.
  if (isHtxFutures(context)) {
    return remainingOf(OrderTradeLineRows::htxContractCountOf(context.order), context.order);
  }
  return remainingOf(context.quantity, context.order);
}

Value cancelRowOf(const TradeLineLimitModifyContext& context) {
  Value row = context.order.shallowCopy();
  if (context.isFutures) put(row, "disableGroupedCancel", true);
  if (isHtxFutures(context)) {
    // HTX tells a cancelled order from a filled one only by its order query.
    put(row, "strictCancelVerify", true);
    // The new order goes out right after the cancel's answer; the list and
    // the positions' TP/SL follow at once, before anything else runs.
    put(row, "keepListedUntilReplaced", true);
  }
  if (context.isBinanceSpotTriggerMain) {
    put(row, "preserveOpenOrderDuringTradeLineResubmit", true);
    put(row, "suppressSpotSnapshotRefresh", true);
  }
  put(row, "suppressTradeLineCancelOverride", true);
  return row;
}

QString priceText(double value) { return QString::number(value, 'g', 15); }

// The new order's ids as each exchange's placement answers them.
struct NewIds {
  QString orderId;
  QString clientOrderId;
};

QString firstNonEmpty(std::initializer_list<QString> values) {
  for (const QString& value : values) {
    if (!value.trimmed().isEmpty()) return value.trimmed();
  }
  return {};
}

NewIds htxFuturesIds(const Value& raw, const Value& old) {
  const Value data = raw.isMap() ? raw.value(QStringLiteral("data")) : Value();
  const Value dataMap = data.isMap() ? data : Value::map();
  return {firstNonEmpty({textOf(dataMap, "order_id"), textOf(dataMap, "order_id_str"),
                         raw.isMap() ? textOf(raw, "orderId") : QString()}),
          firstNonEmpty({textOf(dataMap, "client_order_id"), raw.isMap() ? textOf(raw, "clientOrderId") : QString(),
                         textOf(old, "clientOrderId")})};
}

NewIds htxSpotIds(const Value& raw, const Value& old, const QString& clientOrderId) {
  QString orderId;
  const Value data = raw.isMap() ? raw.value(QStringLiteral("data")) : Value();
  if (data.isString() || data.isNumber()) {
    orderId = OrderRows::text(data).trimmed();
  } else if (data.isMap()) {
    orderId = firstNonEmpty({textOf(data, "order-id"), textOf(data, "order_id"), textOf(data, "id")});
  }
  return {orderId, firstNonEmpty({clientOrderId, textOf(old, "clientOrderId")})};
}

NewIds binanceSpotIds(const Value& raw) {
  if (!raw.isMap()) return {};
  const Value result = raw.value(QStringLiteral("result"));
  const Value& answer = result.isMap() ? result : raw;
  return {firstNonEmpty({textOf(answer, "orderId"), textOf(raw, "orderId")}),
          firstNonEmpty({textOf(answer, "clientOrderId"), textOf(raw, "clientOrderId"), textOf(answer, "clientOrderID"),
                         textOf(raw, "clientOrderID")})};
}

}  // namespace

QString OrderService::resolveHtxSpotTriggerOperatorForModify(const Value& order) {
  const QString op = firstPresentText(order, {"operator", "htxOperator", "triggerOperator"}).toLower();
  if (op == QLatin1String("gte") || op == QLatin1String("lte")) return op;
  const QString type = firstPresentText(order, {"triggerType", "trigger_type"}).toLower();
  if (type == QLatin1String("ge")) return QStringLiteral("gte");
  if (type == QLatin1String("le")) return QStringLiteral("lte");
  return {};
}

QString OrderService::resolveBinanceSpotTriggerMainTradeLineGroupKey(const Value& order) {
  const QString group = trimmedOf(order, "groupKey");
  if (!group.isEmpty()) return group;
  return OrderRows::firstText(
      order, {"clientAlgoId", "algoClOrdId", "clOrdId", "clientOrderId", "algoId", "ordId", "orderId"});
}

QString OrderService::makeHtxSpotTriggerClientOrderId() {
  const Clock& now = clock();
  return QString::number(now.nowMs()) + QStringLiteral("%1").arg(now.nowUs() % 100000, 5, 10, QLatin1Char('0'));
}

Value OrderService::buildLimitOrderModifyExtra(bool isFutures, const Value& order, const QString& platform,
                                               const QString& positionSide) {
  Value extra = Value::map();
  const QString upper = platform.trimmed().toUpper();
  if (isFutures && !positionSide.trimmed().isEmpty()) put(extra, "positionSide", positionSide.trimmed());
  // An OKX order reaches this road only when its amend never reached OKX;
  // the new order keeps the old one's attached legs.
  // A Binance futures entry's take profit and stop loss wait for its fill
  // in the service: the new entry is held with them again.
  const bool holdsBinanceLegs = isFutures && upper == QLatin1String("BINANCE") &&
                                OrderRows::isTrueFlag(order.value(QStringLiteral("pendingAttachTpSl")));
  const bool attachesTpSl = (isFutures && (upper == QLatin1String("BYBIT") || upper == QLatin1String("HTX"))) ||
                            (!isFutures && upper == QLatin1String("BITGET")) || upper == QLatin1String("OKX") ||
                            holdsBinanceLegs;
  if (attachesTpSl) {
    if (const double tp = OrderTradeLineRows::resolveInlineTakeProfitPrice(order); tp > 0) {
      put(extra, "tp_trigger_price", tp);
    }
    if (const double sl = OrderTradeLineRows::resolveInlineStopLossPrice(order); sl > 0) {
      put(extra, "sl_trigger_price", sl);
    }
  }
  if (!isFutures && upper == QLatin1String("BINANCE") &&
      OrderTradeLineRows::isBinanceSpotTriggerMainOrderForTradeLine(order)) {
    QString algoType = trimmedOf(order, "algoOrderType");
    if (algoType.isEmpty()) algoType = trimmedOf(order, "type");
    if (!algoType.isEmpty()) put(extra, "algoOrderType", algoType.toUpper());
    const QString group = resolveBinanceSpotTriggerMainTradeLineGroupKey(order);
    if (!group.isEmpty()) put(extra, "preserveTradeLineGroupKey", group);
    put(extra, "skipOptimisticOpenOrderSubmit", true);
  }
  if (!isFutures && upper == QLatin1String("HTX") && OrderTradeLineRows::isHtxSpotTriggerMainOrderForTradeLine(order)) {
    const QString op = resolveHtxSpotTriggerOperatorForModify(order);
    if (!op.isEmpty()) put(extra, "htxOperator", op);
  }
  return extra;
}

std::optional<OrderResult> OrderService::precheckTradeLineResubmit(const TradeLineLimitModifyContext& context,
                                                                   OrderRequest& request) const {
  return prepareOrderRequest(toOrderAccount(context.accountKey, context.account), request);
}

QCoro::Task<OrderResult> OrderService::modifyTradeLineLimitOrderByResubmit(TradeLineLimitModifyContext context,
                                                                           bool retryBinanceUnknownOrderOnce) {
  const Value cancelRow = cancelRowOf(context);
  Value extra = buildLimitOrderModifyExtra(context.isFutures, context.order, context.platform, context.positionSide);
  const bool stopKind = isStopKind(context.typeKind);
  if (context.platformUpper == QLatin1String("HTX")) {
    if (context.isFutures) {
      // An HTX futures row counts contracts, whatever its kind.
      put(extra, "htxQuantityInContract", true);
      if (stopKind) {
        put(extra, "htxOrderKind", QStringLiteral("TRIGGER"));
        const QString triggerType = firstPresentText(context.order, {"triggerType", "trigger_type"}).toLower();
        if (triggerType == QLatin1String("ge") || triggerType == QLatin1String("le"))
          put(extra, "trigger_type", triggerType);
        const QString algoType = trimmedOf(context.order, "algoOrderType");
        if (!algoType.isEmpty()) put(extra, "algoOrderType", algoType);
      }
    } else if (context.isHtxSpotTriggerMain && stopKind) {
      const QString op = resolveHtxSpotTriggerOperatorForModify(context.order);
      if (!op.isEmpty()) put(extra, "htxOperator", op);
    }
  }
  if (isOkxContractRow(context)) put(extra, "okxQuantityInContract", true);
  const QString clientOrderId = context.isHtxSpotTriggerMain ? makeHtxSpotTriggerClientOrderId() : QString();
  OrderRequest request;
  request.platform = textOf(context.account, "platform");
  request.symbol = context.symbol;
  request.marketType = context.isFutures ? OrderMarketType::futures : OrderMarketType::spot;
  request.side = context.side;
  request.type = context.typeKind;
  request.quantity = remainingQuantity(context);
  if (!(request.quantity > 0)) {
    // Filled in full: there is nothing to place again, so nothing is cancelled.
    co_return OrderResult::fail(tr(QStringLiteral("order_filled_nothing_to_place_again")), context.platform,
                                QStringLiteral("trade-line-order-filled"));
  }
  request.quantityUnit = OrderQuantityUnit::base;
  if (isPositive(context.referencePrice)) request.referencePrice = context.referencePrice;
  const bool keepsLimit = context.dragsBitgetSpotTrigger || context.dragsBinanceSpotTrigger ||
                          context.dragsHtxSpotTrigger || context.dragsOkxSpotTrigger;
  if (context.typeKind == OrderTypeKind::limitStopLoss && keepsLimit) {
    // The trigger moves; the limit stays where it was.
    const double limit = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(context.order);
    if (limit > 0) request.price = limit;
  } else if (context.typeKind != OrderTypeKind::marketStopLoss) {
    request.price = context.newPrice;
  }
  if (isPositive(context.newTriggerPrice)) request.triggerPrice = context.newTriggerPrice;
  if (!context.timeInForce.isEmpty()) request.timeInForce = context.timeInForce;
  if (context.isFutures) request.reduceOnly = OrderRows::isTrueFlag(context.order.value(QStringLiteral("reduceOnly")));
  if (!clientOrderId.isEmpty()) request.clientOrderId = clientOrderId;
  if (context.isFutures && !context.productType.isEmpty()) request.mode = context.productType;
  request.extra = extra;

  if (std::optional<OrderResult> refused = precheckTradeLineResubmit(context, request)) {
    debugPrint(QStringLiteral("[TradeLine][modify][resubmit-refused] platform=") + context.platform +
               QStringLiteral(" accountKey=") + context.accountKey + QStringLiteral(" symbol=") + context.symbol +
               QStringLiteral(" code=") + refused->requestId);
    co_return std::move(*refused);
  }
  OrderModifyPaths* const paths = context.isBinanceSpotTriggerMain ? modifyPathsOf(context.platform) : nullptr;
  if (paths) paths->markSpotTriggerResubmit(context);
  const LifetimeGuard guard = lifetime_.guard();
  QCoro::Task<OrderResult> cancelling = context.isFutures
                                            ? cancelFuturesOrderOfAccount(context.account, context.accountKey, cancelRow)
                                            : cancelSpotOrderByAccountKey(context.accountKey, cancelRow);
  const OrderResult cancel = co_await cancelling;
  if (!guard) {
    // The service closed meanwhile: a cancelled order is not reported as moved.
    co_return cancelOutcomeAfterClose(cancel, context.platform);
  }
  // Only a cancel known to have succeeded frees the order's place: a lost or
  // unclear answer was settled by the cancel itself, and anything short of
  // success places nothing.
  if (!cancel.success) {
    if (retryBinanceUnknownOrderOnce && paths) {
      QCoro::Task<std::optional<OrderResult>> retrying = paths->retrySpotTriggerResubmitAfterFailedCancel(context, cancel);
      std::optional<OrderResult> retried = co_await retrying;
      if (!guard) co_return retried.value_or(cancel);
      if (retried) co_return std::move(*retried);
    }
    debugPrint(QStringLiteral("[TradeLine][modify][cancel-failed] platform=") + context.platform +
               QStringLiteral(" accountKey=") + context.accountKey + QStringLiteral(" symbol=") + context.symbol +
               QStringLiteral(" message=") + cancel.message.value_or(QString()));
    if (paths) paths->restoreSpotTriggerAfterFailedCancel(context);
    co_return cancel;
  }

  QString shownTriggerType = textOf(extra, "trigger_type");
  if (shownTriggerType.isEmpty()) shownTriggerType = textOf(extra, "htxOperator");
  debugPrint(QStringLiteral("[TradeLine][modify][resubmit-extra] platform=") % context.platform %
             QStringLiteral(" accountKey=") % context.accountKey % QStringLiteral(" symbol=") % context.symbol %
             QStringLiteral(" type=") % name(context.typeKind) % QStringLiteral(" trigger=") %
             priceText(context.newTriggerPrice) % QStringLiteral(" triggerType=") % shownTriggerType %
             QStringLiteral(" tp=") % textOf(extra, "tp_trigger_price") % QStringLiteral(" sl=") %
             textOf(extra, "sl_trigger_price") % QStringLiteral(" positionSide=") % textOf(extra, "positionSide"));

  // Checked before the cancel; not checked again.
  QCoro::Task<OrderResult> submitting = submitPreparedOrderByAccountKey(context.accountKey, request);
  if (isHtxFutures(context)) {
    // The submission runs up to its first wait, the frame sent; the cancel
    // is recorded and its row leaves in the same turn, as they would with
    // the cancel.
    applyLocalCancel(context.accountKey, cancelRow, true, true,
                     !OrderRows::isTrueFlag(cancelRow.value(QStringLiteral("suppressTradeLineCancelOverride"))));
    if (hooks_.syncPositionsTpSl) hooks_.syncPositionsTpSl(context.accountKey, false);
  }
  const OrderResult submit = co_await submitting;
  if (!guard) co_return submit;
  debugPrint(QStringLiteral("[TradeLine][modify][resubmit-result] platform=") + context.platform +
             QStringLiteral(" accountKey=") + context.accountKey + QStringLiteral(" symbol=") + context.symbol +
             QStringLiteral(" success=") + (submit.success ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" message=") + submit.message.value_or(QString()) + QStringLiteral(" requestId=") +
             submit.requestId);
  if (submit.success) {
    handleTradeLineLimitResubmitSuccess(context, extra, clientOrderId, submit);
    co_return submit;
  }
  if (context.isBinanceSpotTriggerMain) {
    Value gone = context.order.shallowCopy();
    put(gone, "forceRemovePreservedTradeLineResubmit", true);
    removeOrderByAccount(spotOpenOrders, context.accountKey, gone);
  }
  // The old order is cancelled and the new one was refused; nothing is
  // resent, the user is told and the list shows what the exchange holds.
  co_return cancelledNotReplaced(context.accountKey, context.isFutures, submit);
}

void OrderService::handleTradeLineLimitResubmitSuccess(const TradeLineLimitModifyContext& context, const Value& extra,
                                                       const QString& clientOrderId, const OrderResult& submit) {
  const bool htxFutures = isHtxFutures(context);
  if (!htxFutures && !context.isHtxSpotTriggerMain && !context.isBinanceSpotTriggerMain) return;
  const Value& old = context.order;
  const Value raw = submit.raw.value_or(Value());
  const NewIds ids = htxFutures                     ? htxFuturesIds(raw, old)
                     : context.isHtxSpotTriggerMain ? htxSpotIds(raw, old, clientOrderId)
                                                    : binanceSpotIds(raw);
  const qint64 now = clock().nowMs();
  const bool marketStop = context.typeKind == OrderTypeKind::marketStopLoss;
  const double oldLimit = OrderTradeLineRows::resolveTradeLineOpenOrderPriceForModify(old);
  const double price = marketStop ? 0.0 : (htxFutures ? context.newPrice : oldLimit);
  const double trigger = htxFutures
                             ? context.newTriggerPrice
                             : (isPositive(context.newTriggerPrice) ? context.newTriggerPrice : context.triggerPrice);
  const double takeProfit = OrderTradeLineRows::resolveInlineTakeProfitPrice(old);
  const double stopLoss = OrderTradeLineRows::resolveInlineStopLossPrice(old);

  Value row = old.shallowCopy();
  put(row, "accountKey", context.accountKey);
  put(row, "platform", context.platform);
  if (!ids.orderId.isEmpty()) put(row, "orderId", ids.orderId);
  if (!ids.clientOrderId.isEmpty()) put(row, "clientOrderId", ids.clientOrderId);
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) put(row, key, price);
  put(row, "stopPrice", trigger);
  put(row, "triggerPrice", trigger);
  put(row, "timeInForce", context.timeInForce);
  put(row, "takeProfitPrice", takeProfit);
  put(row, "stopLossPrice", stopLoss);
  put(row, "time", now);
  put(row, "updateTime", now);
  QString groupKey;
  if (htxFutures) {
    put(row, "status", QStringLiteral("SUBMITTED"));
    put(row, "statusLabel", tr(QStringLiteral("waiting_execution_label")));
    const bool hasTpSl = takeProfit > 0 || stopLoss > 0;
    put(row, "htxHasTpSl", hasTpSl);
    put(row, "is_tpsl", hasTpSl ? 1 : 0);
  } else {
    put(row, "statusLabel", tr(QStringLiteral("waiting_trigger_label")));
    put(row, "isPlan", true);
    put(row, "isAlgo", true);
    put(row, "__localOptimisticAmend", true);
  }
  if (context.isHtxSpotTriggerMain) {
    put(row, "status", QStringLiteral("UNTRIGGERED"));
    const QString plan = trimmedOf(old, "planType");
    put(row, "planType", plan.isEmpty() ? QStringLiteral("TRIGGER") : plan);
    const QString op = trimmedOf(extra, "htxOperator");
    if (!op.isEmpty()) put(row, "operator", op);
  } else if (context.isBinanceSpotTriggerMain) {
    put(row, "status", QStringLiteral("NEW"));
    put(row, "explicitTriggerPrice", trigger);
    put(row, "tp", takeProfit);
    put(row, "sl", stopLoss);
    groupKey = trimmedOf(extra, "preserveTradeLineGroupKey");
    if (groupKey.isEmpty()) groupKey = trimmedOf(old, "groupKey");
    if (!groupKey.isEmpty()) put(row, "groupKey", groupKey);
    put(row, "__preserveDuringTradeLineResubmit", false);
  }

  ObservableList<Value>& list = htxFutures ? futuresOpenOrders : spotOpenOrders;
  // A refresh within 12 s merges with this row instead of replacing it.
  latestWsOpenOrderAtMs_.insert(context.accountKey, now);
  clearRecentSuppressedOpenOrder(context.accountKey, row);
  wsUpsertOrderByAccount(list, context.accountKey, row);
  if (context.isHtxSpotTriggerMain) {
    rememberRecentAmendedOpenOrderPrice(
        context.accountKey, old, isPositive(context.newTriggerPrice) ? context.newTriggerPrice : context.newPrice);
  } else if (context.isBinanceSpotTriggerMain) {
    rememberRecentAmendedOpenOrderPrice(context.accountKey, old, trigger);
    collapseBinanceSpotTriggerOpenOrdersByTradeLineSlot(context.accountKey, row, old, groupKey);
  }
}

void OrderService::collapseBinanceSpotTriggerOpenOrdersByTradeLineSlot(const QString& accountKey, const Value& newRow,
                                                                       const Value& oldRow, const QString& groupKey) {
  const std::optional<ValueList> kept = OrderTradeLineRows::collapseBinanceSpotTriggerRowsByTradeLineSlot(
      ValueList(spotOpenOrders.items()), accountKey, newRow, oldRow, groupKey);
  if (kept) replaceByAccount(spotOpenOrders, accountKey.trimmed(), *kept);
}

}  // namespace kw
