#include "trading/use_cases/futures_open_order_modify_use_case.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/order/modify/symbol_rules_refusal.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/entry_tpsl_hold.h"
#include "services/system/audio_service.h"
#include "trading/use_cases/futures_open_order_modify_run.h"
#include "trading/use_cases/futures_open_order_modify_support.h"
#include "trading/use_cases/futures_trade_protection_support.h"
#include "trading/use_cases/order_progress_mask.h"

#include <QSet>
#include <QStringList>

#include <cmath>
#include <exception>
#include <initializer_list>

namespace kw {
namespace {

using Support = FuturesOpenOrderModifySupport;
using Protection = FuturesTradeProtectionSupport;
using namespace open_order_modify;

constexpr double kEpsilon = 1e-8;
constexpr qint64 kConditionalOverlayClearMs = 1200;

QString messageOf(const OrderResult& result) { return result.message.value_or(QString()).trimmed(); }
QString messageOr(const OrderResult& result, const char* key) {
  const QString message = messageOf(result);
  return message.isEmpty() ? tr(QString::fromLatin1(key)) : message;
}

QString legLabel(bool isTp) { return tr(isTp ? QStringLiteral("take_profit") : QStringLiteral("stop_loss")); }

// A failed cancel the exchange settled as an order it no longer holds,
// unless it was filled: a filled order is never placed again.
bool isGoneUnfilled(const OrderResult& cancel) {
  if (!Protection::isCancelFailureForGoneOrder(cancel)) return false;
  const Value answer = cancel.raw.value_or(Value());
  return text(answer, "cancelSettled").trimmed().toLower() != QLatin1String("filled");
}

void play(void (AudioService::*cue)()) {
  if (AudioService* audio = tryFind<AudioService>()) (audio->*cue)();
}

// The first of the keys whose text is not blank; the fallback otherwise.
QString extractResultField(const std::optional<Value>& raw, std::initializer_list<const char*> keys,
                           const QString& fallback = {}) {
  if (!raw || !raw->isMap()) return fallback;
  for (const char* key : keys) {
    const QString value = trimmed(*raw, key);
    if (!value.isEmpty()) return value;
  }
  return fallback;
}

QString firstOr(const Value& row, std::initializer_list<const char*> keys, const QString& fallback) {
  const QString value = OrderRows::firstText(row, keys);
  return value.isEmpty() ? fallback : value;
}

}  // namespace

void FuturesOpenOrderModifyUseCase::precheck(const Run& run, const OrderRequest& request,
                                             const char* failureKey) const {
  const std::optional<Value> account = OrderService::findAccount(run.accountKey);
  if (!account) throw Error(tr(QStringLiteral("account_not_found")) + QStringLiteral(": ") + run.accountKey);
  OrderRequest checked = request;
  if (std::optional<OrderResult> refused =
          orderService_.prepareOrderRequest(OrderService::toOrderAccount(run.accountKey, *account), checked)) {
    throw Error(messageOr(*refused, failureKey));
  }
}

QCoro::Task<void> FuturesOpenOrderModifyUseCase::runOkx(const Run& run) {
  QCoro::Task<OrderResult> update = orderService_.updateOkxOpenOrderTpSlByAccountKey(
      run.accountKey, run.source.shallowCopy(), run.slChanged ? std::optional<double>(run.newSl) : std::nullopt,
      run.symbol, run.tpChanged ? std::optional<double>(run.newTp) : std::nullopt);
  const OrderResult result = co_await std::move(update);
  if (!result.success) throw Error(messageOr(result, "modify_take_profit_stop_loss_failed"));
}

// Bitget changes the order's TP/SL in place, with both prices (0 for none).
QCoro::Task<void> FuturesOpenOrderModifyUseCase::runBitget(const Run& run) {
  QCoro::Task<OrderResult> update = orderService_.updateBitgetOpenOrderTpSlByAccountKey(
      run.accountKey, run.source.shallowCopy(), run.symbol, run.newSl, run.newTp);
  const OrderResult result = co_await std::move(update);
  if (!result.success) throw Error(messageOr(result, "modify_take_profit_stop_loss_failed"));
}

QCoro::Task<void> FuturesOpenOrderModifyUseCase::submitLeg(Run& run, bool isTp, const OrderRequest& request) {
  QCoro::Task<OrderResult> placing = orderService_.submitOrderByAccountKey(run.accountKey, request);
  const OrderResult submit = co_await std::move(placing);
  if (submit.success) co_return;
  OrderResult refused = submit;
  refused.message = messageOr(submit, "rebuild_tpsl_order_failed");
  // This leg's old order is gone and its new one refused; a later wanted
  // leg of the same cancel is not sent either.
  QStringList removed{legLabel(isTp)};
  if (isTp && run.slWanted) removed.push_back(legLabel(false));
  const OrderResult notReplaced = orderService_.cancelledNotReplaced(run.accountKey, true, refused);
  throw Error(removed.join(QStringLiteral(" / ")) + QStringLiteral(": ") + messageOf(notReplaced));
}

QCoro::Task<void> FuturesOpenOrderModifyUseCase::cancelLegOrderIfNeeded(const Run& run,
                                                                        const std::optional<Value>& leg) {
  if (!leg) co_return;
  Value cancelRow = leg->shallowCopy();
  cancelRow.insert(QStringLiteral("platform"), QStringLiteral("Binance"));
  cancelRow.insert(QStringLiteral("symbol"), run.symbol);
  cancelRow.insert(QStringLiteral("isAlgo"), true);
  cancelRow.insert(QStringLiteral("disableGroupedCancel"), true);
  QCoro::Task<OrderResult> cancelling = orderService_.cancelFuturesOrderByAccountKey(run.accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  if (cancel.success) co_return;
  // Only the exchange's word that the leg is gone lets the edit go on; our
  // own list may simply be stale.
  if (Protection::isCancelFailureForGoneOrder(cancel)) co_return;
  throw Error(messageOr(cancel, "cancel_original_tpsl_order_failed"));
}

void FuturesOpenOrderModifyUseCase::registerDeferredBinanceTriggeredTpSl(const Run& run,
                                                                         const std::optional<Value>& raw,
                                                                         const Value& fallbackOrder) {
  if (!run.defer || !(run.tpWanted || run.slWanted)) return;
  const Value fallback = fallbackOrder.isMap() ? fallbackOrder : Value::map();
  const QString mainDefault = run.groupKey + QStringLiteral("_main");
  PendingEntryTpSl record;
  record.accountKey = run.accountKey;
  record.symbol = run.symbol;
  record.entrySide = run.side == QLatin1String("BUY") ? OrderSide::buy : OrderSide::sell;
  record.groupId = run.groupKey;
  record.mainOrderId =
      extractResultField(raw, {"orderId", "ordId"}, OrderRows::firstText(fallback, {"orderId", "ordId"}));
  record.mainClientOrderId = extractResultField(raw, {"clientOrderId", "clientOrdId", "newClientOrderId"},
                                                firstOr(fallback, {"clientOrderId", "clOrdId"}, mainDefault));
  record.mainAlgoId = extractResultField(raw, {"algoId", "aid"}, trimmed(fallback, "algoId"));
  record.mainClientAlgoId = extractResultField(raw, {"clientAlgoId", "algoClOrdId", "caid"},
                                               firstOr(fallback, {"clientAlgoId", "clientOrderId"}, mainDefault));
  record.takeProfitPrice = run.tpWanted ? run.newTp : 0;
  record.stopLossPrice = run.slWanted ? run.newSl : 0;
  const QString triggerPriceType = trimmed(run.source, "triggerPriceType");
  record.triggerPriceType = triggerPriceType.isEmpty() ? QStringLiteral("latest") : triggerPriceType;
  record.mode = run.productType;
  debugPrint(QStringLiteral("[Binance][inline-modify][defer-tpsl] symbol=") + run.symbol + QStringLiteral(" groupId=") +
             record.groupId + QStringLiteral(" mainOrderId=") + record.mainOrderId +
             QStringLiteral(" mainClientOrderId=") + record.mainClientOrderId + QStringLiteral(" mainAlgoId=") +
             record.mainAlgoId + QStringLiteral(" mainClientAlgoId=") + record.mainClientAlgoId +
             QStringLiteral(" tp=") + numberText(record.takeProfitPrice) + QStringLiteral(" sl=") +
             numberText(record.stopLossPrice));
  orderService_.registerPendingBinanceFuturesTriggeredTpSl(std::move(record));
}

QCoro::Task<void> FuturesOpenOrderModifyUseCase::runCancelAndResubmit(Run& run,
                                                                      const FuturesOpenOrderModifyPanel& panel) {
  const bool bybit = run.isPlatform("BYBIT");
  const bool bitget = run.isPlatform("BITGET");
  // Every order the edit places passes the road's checks (and Binance's
  // trigger check) before the old order is cancelled.
  struct PlannedLeg {
    bool isTp;
    OrderRequest request;
  };
  std::vector<PlannedLeg> legs;
  const bool rebuildLegs = run.isBinance() && (run.tpWanted || run.slWanted) && !run.defer;
  if (rebuildLegs) {
    for (const bool isTp : {true, false}) {
      if (!run.wanted(isTp)) continue;
      const std::optional<Value> leg = run.resolveSeparateAlgoLegOrder(isTp, false);
      legs.push_back({isTp, run.buildSeparateAlgoLegOrder(isTp, run.newValue(isTp), leg,
                                                         run.resolveSeparateAlgoLegClientAlgoId(isTp, leg), true)});
    }
  }
  precheck(run, run.replacement, "rebuild_main_order_failed");
  for (const PlannedLeg& leg : legs) precheck(run, leg.request, "rebuild_tpsl_order_failed");

  Value cancelRow = run.source.shallowCopy();
  if (bybit && run.conditional) cancelRow.insert(QStringLiteral("strictCancelVerify"), true);
  // HTX tells a cancelled order from one filled meanwhile only by its query.
  if (run.htxContracts) cancelRow.insert(QStringLiteral("strictCancelVerify"), true);
  QCoro::Task<OrderResult> cancelling = orderService_.cancelFuturesOrderByAccountKey(run.accountKey, cancelRow);
  const OrderResult cancel = co_await std::move(cancelling);
  if (!cancel.success) {
    // Only the exchange's word (the cancel's answer or its order query) that
    // the order is gone lets a Bybit edit place the replacement.
    if (!(bybit && isGoneUnfilled(cancel))) throw Error(messageOr(cancel, "cancel_original_order_failed"));
    debugPrint(QStringLiteral("[Bybit][inline-modify][cancel][stale-allow-recreate] accountKey=") + run.accountKey +
               QStringLiteral(" symbol=") + run.symbol + QStringLiteral(" orderId=") + trimmed(cancelRow, "orderId") +
               QStringLiteral(" clientOrderId=") + trimmed(cancelRow, "clientOrderId") + QStringLiteral(" message=") +
               messageOf(cancel));
  }

  QCoro::Task<OrderResult> submitting = orderService_.submitOrderByAccountKey(run.accountKey, run.replacement);
  const OrderResult submit = co_await std::move(submitting);
  if (!submit.success) {
    // The old order is cancelled and the new one refused: nothing is resent,
    // the user is told and the lists show what the exchange holds.
    OrderResult refused = submit;
    refused.message = messageOr(submit, "rebuild_main_order_failed");
    throw Error(messageOf(orderService_.cancelledNotReplaced(run.accountKey, true, refused)));
  }

  if (run.isPlatform("HTX")) {
    const Value raw = submit.raw.value_or(Value::map());
    const Value data =
        raw.isMap() && raw.value(QStringLiteral("data")).isMap() ? raw.value(QStringLiteral("data")) : Value::map();
    Value next = Value::map();
    const QString orderId = firstOr(data, {"order_id", "order_id_str"}, QString());
    if (!orderId.isEmpty()) next.insert(QStringLiteral("orderId"), orderId);
    QString clientOrderId = trimmed(data, "client_order_id");
    if (clientOrderId.isEmpty() && raw.isMap()) clientOrderId = trimmed(raw, "clientOrderId");
    if (!clientOrderId.isEmpty()) next.insert(QStringLiteral("clientOrderId"), clientOrderId);
    next.insert(QStringLiteral("price"), run.newPrice);
    next.insert(QStringLiteral("baseQty"), run.quantity);
    next.insert(QStringLiteral("qty"), run.quantity);
    if (positive(run.newPrice) && positive(run.quantity))
      next.insert(QStringLiteral("quoteQty"), run.newPrice * run.quantity);
    next.insert(QStringLiteral("takeProfitPrice"), run.newTp);
    next.insert(QStringLiteral("stopLossPrice"), run.newSl);
    next.insert(QStringLiteral("status"), QStringLiteral("SUBMITTED"));
    next.insert(QStringLiteral("statusLabel"), tr(QStringLiteral("waiting_execution_label")));
    const qint64 now = clock().nowMs();
    next.insert(QStringLiteral("time"), now);
    next.insert(QStringLiteral("updateTime"), now);
    if (panel.updatePendingFuturesOpenOrderModifyIdentity)
      panel.updatePendingFuturesOpenOrderModifyIdentity(run.intent.row, next);
  }

  if (run.defer) {
    Value fallback = run.source.shallowCopy();
    fallback.insert(QStringLiteral("clientOrderId"), run.groupKey + QStringLiteral("_main"));
    fallback.insert(QStringLiteral("clientAlgoId"), run.groupKey + QStringLiteral("_main"));
    registerDeferredBinanceTriggeredTpSl(run, submit.raw, fallback);
  }

  for (const PlannedLeg& leg : legs) {
    QCoro::Task<void> placing = submitLeg(run, leg.isTp, leg.request);
    co_await std::move(placing);
  }

  play(&AudioService::playOpenPosition);
  if (bybit || bitget) orderService_.wsScheduleFuturesOpenOrdersRefresh(run.accountKey);
  if (run.conditional && run.priceChanged && !run.tpChanged && !run.slChanged && !bybit && !bitget) {
    // The replacement's rows confirm a moved trigger order late: the
    // overlay goes after a while unless the panel has gone meanwhile.
    const std::function<bool()> isClosed = panel.isClosed;
    const std::function<void(const Value&)> clear = panel.clearPendingFuturesOpenOrderModify;
    const Value row = run.intent.row;
    scheduler().singleShot(kConditionalOverlayClearMs, [isClosed, clear, row] {
      if (isClosed && isClosed()) return;
      if (clear) clear(row);
    });
  }
}

QCoro::Task<void> FuturesOpenOrderModifyUseCase::runBinanceLegReplacement(Run& run) {
  if (run.defer) {
    // An entry order that has not triggered: its legs come once it has.
    for (const bool isTp : {true, false}) {
      if (!run.changed(isTp)) continue;
      QCoro::Task<void> cancelling = cancelLegOrderIfNeeded(run, run.resolveSeparateAlgoLegOrder(isTp, true));
      co_await std::move(cancelling);
    }
    registerDeferredBinanceTriggeredTpSl(run, std::nullopt, run.source);
    co_return;
  }
  struct PlannedLeg {
    bool isTp;
    std::optional<Value> existing;
    std::optional<OrderRequest> request;  // none: the leg is only removed
  };
  std::vector<PlannedLeg> legs;
  for (const bool isTp : {true, false}) {
    if (!run.changed(isTp)) continue;
    PlannedLeg planned{isTp, run.resolveSeparateAlgoLegOrder(isTp, true), std::nullopt};
    if (run.wanted(isTp)) {
      planned.request = run.buildSeparateAlgoLegOrder(isTp, run.newValue(isTp), planned.existing,
                                                      run.resolveSeparateAlgoLegClientAlgoId(isTp, planned.existing),
                                                      false);
    }
    legs.push_back(std::move(planned));
  }
  // Both new legs pass every check before the first old one is cancelled.
  for (const PlannedLeg& leg : legs) {
    if (leg.request) precheck(run, *leg.request, "rebuild_tpsl_order_failed");
  }
  for (const PlannedLeg& leg : legs) {
    QCoro::Task<void> cancelling = cancelLegOrderIfNeeded(run, leg.existing);
    co_await std::move(cancelling);
    if (!leg.request) continue;
    QCoro::Task<OrderResult> placing = orderService_.submitOrderByAccountKey(run.accountKey, *leg.request);
    const OrderResult submit = co_await std::move(placing);
    if (submit.success) continue;
    OrderResult refused = submit;
    refused.message = messageOr(submit, "rebuild_tpsl_order_failed");
    if (!leg.existing) throw Error(*refused.message);
    const OrderResult notReplaced = orderService_.cancelledNotReplaced(run.accountKey, true, refused);
    throw Error(legLabel(leg.isTp) + QStringLiteral(": ") + messageOf(notReplaced));
  }
}

QCoro::Task<bool> FuturesOpenOrderModifyUseCase::execute(FuturesOpenOrderModifyIntent intent,
                                                         FuturesOpenOrderModifyPanel panel) {
  const auto showError = [&panel](QString message, std::optional<QString> title) -> QCoro::Task<void> {
    if (!panel.onError) co_return;
    QCoro::Task<void> shown = panel.onError(std::move(message), std::move(title));
    co_await std::move(shown);
  };

  Run run;
  run.intent = std::move(intent);
  run.source = Support::resolveSourceRow(run.intent.row);
  const Value& source = run.source;
  run.accountKey = trimmed(source, "accountKey");
  run.symbol = text(source, "symbol");
  run.platform = trimmed(source, "platform");
  run.platformKey = run.platform.toUpper();
  run.type = text(source, "type").toUpper();
  run.side = text(source, "side").toUpper();
  run.positionSide = trimmed(source, "positionSide");
  run.timeInForce =
      source.contains(QStringLiteral("timeInForce")) ? trimmed(source, "timeInForce") : QStringLiteral("GTC");
  run.reduceOnly = flag(source, "reduceOnly");
  run.productType =
      source.contains(QStringLiteral("productType")) ? trimmed(source, "productType") : trimmed(source, "mode");
  run.oldPrice = number(source, "price");
  const double oldTp = number(source, "takeProfitPrice");
  const double oldSl = number(source, "stopLossPrice");
  run.triggerPrice = Support::resolveTriggerPrice(source);
  // An HTX futures row counts its contracts, and so does an OKX swap row
  // without a base quantity ("sz"); they are placed again as contracts,
  // never as base units.
  run.htxContracts = run.isPlatform("HTX");
  const double baseQty = number(source, "baseQty");
  const bool okxContracts = run.isPlatform("OKX") && !positive(baseQty);
  const double ordered =
      run.htxContracts || okxContracts ? number(source, "qty") : (baseQty > 0 ? baseQty : number(source, "qty"));
  // What already filled stays filled: only the rest is placed again.
  run.quantity = OrderRows::unfilledQuantity(ordered, source);

  const int subTab = panel.resolveFuturesOpenOrderType ? panel.resolveFuturesOpenOrderType(source) : 0;
  run.conditional = subTab != 0 || flag(source, "isAlgo") || flag(source, "isPlan") ||
                    run.type.contains(QLatin1String("STOP")) || run.type.contains(QLatin1String("TAKE_PROFIT"));

  if (run.accountKey.isEmpty() || run.symbol.trimmed().isEmpty() || run.platform.isEmpty()) {
    QCoro::Task<void> shown =
        showError(tr(QStringLiteral("missing_account_symbol_platform_cannot_modify_order")), std::nullopt);
    co_await std::move(shown);
    co_return false;
  }
  if (!run.conditional && run.type != QLatin1String("LIMIT")) {
    QCoro::Task<void> shown = showError(tr(QStringLiteral("only_limit_orders_supported_modify")), std::nullopt);
    co_await std::move(shown);
    co_return false;
  }

  const FuturesOpenOrderModifyIntent& wanted = run.intent;
  run.newPrice = wanted.price.value_or(run.oldPrice);
  run.priceChanged = wanted.price && std::abs(*wanted.price - run.oldPrice) > kEpsilon;
  run.newTp = wanted.clearTp ? 0.0 : wanted.tp.value_or(oldTp);
  run.tpChanged = wanted.clearTp || (wanted.tp && std::abs(*wanted.tp - oldTp) > kEpsilon);
  run.newSl = wanted.clearSl ? 0.0 : wanted.sl.value_or(oldSl);
  run.slChanged = wanted.clearSl || (wanted.sl && std::abs(*wanted.sl - oldSl) > kEpsilon);
  if (!run.priceChanged && !run.tpChanged && !run.slChanged) co_return true;
  // Before anything is cancelled: a replacement off the exchange's tick
  // would be refused with the order already gone.
  if (std::optional<OrderResult> refused = refuseMoveWithoutSymbolRules(run.platform, true, run.symbol)) {
    QCoro::Task<void> shown = showError(messageOf(*refused), std::nullopt);
    co_await std::move(shown);
    co_return false;
  }
  run.tpWanted = positive(run.newTp);
  run.slWanted = positive(run.newSl);

  if (run.isPlatform("BITGET")) {
    const QString tradeSide = OrderRows::upperText(source.value(QStringLiteral("tradeSide")));
    const QString planType = OrderRows::upperText(source.value(QStringLiteral("planType")));
    if (tradeSide == QLatin1String("OPEN")) {
      run.reduceOnly = false;
    } else if (tradeSide == QLatin1String("CLOSE")) {
      run.reduceOnly = true;
    } else if ((planType == QLatin1String("PROFIT_LOSS") || planType == QLatin1String("NORMAL_PLAN") ||
                planType == QLatin1String("PL")) &&
               !flag(run.intent.row, "closePosition") && !flag(source, "reduceOnly")) {
      run.reduceOnly = false;
    }
    QString holdSide = run.positionSide.toUpper();
    if (holdSide == QLatin1String("BUY")) holdSide = QStringLiteral("LONG");
    if (holdSide == QLatin1String("SELL")) holdSide = QStringLiteral("SHORT");
    const auto isLongShort = [](const QString& value) {
      return value == QLatin1String("LONG") || value == QLatin1String("SHORT");
    };
    if (!isLongShort(holdSide)) {
      const QString rowHoldSide = OrderRows::upperText(source.value(QStringLiteral("holdSide")));
      if (isLongShort(rowHoldSide)) {
        holdSide = rowHoldSide;
      } else if (run.side == QLatin1String("BUY")) {
        holdSide = QStringLiteral("LONG");
      } else if (run.side == QLatin1String("SELL")) {
        holdSide = QStringLiteral("SHORT");
      }
    }
    run.positionSide = holdSide;
  }

  run.kind = Support::resolveOrderTypeKind(run.conditional, run.type, source);
  run.hasTrigger = run.kind == OrderTypeKind::limitStopLoss || run.kind == OrderTypeKind::marketStopLoss;
  run.hasLimitPrice = run.kind == OrderTypeKind::limit || run.kind == OrderTypeKind::limitStopLoss;
  run.referencePrice = Support::resolveReferencePrice(source, positive(run.newPrice) ? run.newPrice : run.oldPrice);

  if (positive(ordered) && run.quantity <= kEpsilon) {
    QCoro::Task<void> shown = showError(tr(QStringLiteral("order_filled_nothing_to_place_again")), std::nullopt);
    co_await std::move(shown);
    co_return false;
  }
  if (!positive(run.quantity) || (run.hasLimitPrice && !positive(run.newPrice))) {
    QCoro::Task<void> shown = showError(tr(QStringLiteral("invalid_price_or_quantity")), std::nullopt);
    co_await std::move(shown);
    co_return false;
  }
  if (run.hasTrigger && !positive(run.triggerPrice)) {
    QCoro::Task<void> shown =
        showError(tr(QStringLiteral("missing_trigger_price_cannot_modify_conditional_order")), std::nullopt);
    co_await std::move(shown);
    co_return false;
  }

  const QString rowGroup = trimmed(source, "groupKey");
  run.groupKey = rowGroup.startsWith(kGroupPrefix) ? rowGroup : OrderRows::newTpSlGroupId(clock().nowMs());
  run.defer = run.isBinance() && !run.reduceOnly && (run.tpWanted || run.slWanted);
  run.algoType = Support::resolveAlgoType(run.slWanted, run.tpWanted, run.isBinance(), run.hasTrigger, source);

  OrderRequest& request = run.replacement;
  request.platform = run.platform;
  request.symbol = run.symbol;
  request.marketType = OrderMarketType::futures;
  request.side = run.side == QLatin1String("BUY") ? OrderSide::buy : OrderSide::sell;
  request.type = run.kind;
  request.quantity = run.quantity;
  request.quantityUnit = OrderQuantityUnit::base;
  if (run.hasTrigger && positive(run.referencePrice)) request.referencePrice = run.referencePrice;
  if (run.hasLimitPrice) request.price = run.newPrice;
  if (run.hasTrigger) request.triggerPrice = run.triggerPrice;
  if (run.hasLimitPrice) request.timeInForce = run.timeInForce;
  request.reduceOnly = run.reduceOnly;
  if (run.isBinance() && (run.tpWanted || run.slWanted)) request.clientOrderId = run.groupKey + QStringLiteral("_main");
  if (!run.productType.isEmpty()) request.mode = run.productType;
  Value extra = Value::map();
  if (!run.positionSide.isEmpty()) extra.insert(QStringLiteral("positionSide"), run.positionSide);
  if (!run.isBinance() && run.tpWanted) extra.insert(QStringLiteral("tp_trigger_price"), run.newTp);
  if (!run.isBinance() && run.slWanted) extra.insert(QStringLiteral("sl_trigger_price"), run.newSl);
  if (run.hasTrigger && !run.algoType.isEmpty()) extra.insert(QStringLiteral("algoOrderType"), run.algoType);
  if (run.isPlatform("BITGET")) {
    const QString tradeSide = OrderRows::upperText(source.value(QStringLiteral("tradeSide")));
    if (tradeSide == QLatin1String("OPEN")) extra.insert(QStringLiteral("tradeSide"), QStringLiteral("open"));
    if (tradeSide == QLatin1String("CLOSE")) extra.insert(QStringLiteral("tradeSide"), QStringLiteral("close"));
  }
  if (run.isPlatform("BYBIT") && run.hasTrigger) {
    const double direction = number(source, "triggerDirection");
    const int truncated = std::isfinite(direction) ? int(std::trunc(direction)) : 0;
    if (truncated == 1 || truncated == 2) extra.insert(QStringLiteral("bybitTriggerDirection"), truncated);
  }
  if (run.htxContracts) extra.insert(QStringLiteral("htxQuantityInContract"), true);
  if (okxContracts) extra.insert(QStringLiteral("okxQuantityInContract"), true);
  request.extra = extra;

  // The order and its legs are held against any other change (a dragged
  // line, a second edit) until the edit ends.
  QSet<QString> keys = OrderMoveGuard::keysOf(run.accountKey, source);
  keys.unite(OrderMoveGuard::keysOf(run.accountKey, run.intent.row));
  for (const Value& row : {source, run.intent.row}) {
    for (const Value& leg : legsOf(row)) keys.unite(OrderMoveGuard::keysOf(run.accountKey, leg));
  }
  // A Binance cancel takes the order's whole group: its listed members are
  // held as well.
  if (run.isBinance() && !rowGroup.isEmpty()) {
    const TradingSnapshot snapshot = Support::snapshotGateway().buildSnapshot(run.accountKey);
    for (const UnifiedOrder& member : snapshot.futuresOpenOrders()) {
      if (trimmed(member.raw(), "groupKey") == rowGroup)
        keys.unite(OrderMoveGuard::keysOf(run.accountKey, member.raw()));
    }
  }
  const std::optional<OrderMoveGuard::Ticket> ticket = orderService_.moveGuard().tryBegin(keys);
  if (!ticket) {
    QCoro::Task<void> shown = showError(messageOf(OrderService::moveInProgress(run.platform)), std::nullopt);
    co_await std::move(shown);
    co_return false;
  }

  OrderProgressMask mask;
  mask.show();
  bool failed = false;
  QString failure;
  try {
    const bool okxRoute = run.isPlatform("OKX") && !run.priceChanged && (run.tpChanged || run.slChanged);
    const bool protectivePlan = (flag(source, "isPlan") || flag(source, "isAlgo")) &&
                                (flag(source, "reduceOnly") || flag(source, "closePosition")) &&
                                (run.intent.clearTp || run.intent.clearSl);
    const bool bitgetRoute =
        run.isPlatform("BITGET") && !run.priceChanged && (run.tpChanged || run.slChanged) && !protectivePlan;
    const bool legRoute = run.isBinance() && run.hasTrigger && !run.priceChanged && (run.tpChanged || run.slChanged);
    if (panel.setPendingFuturesOpenOrderModify) {
      panel.setPendingFuturesOpenOrderModify(FuturesOpenOrderModifyOverlay{source, run.newPrice, run.quantity,
                                                                           run.newTp, run.newSl, run.tpChanged,
                                                                           run.slChanged, okxRoute || bitgetRoute});
    }
    if (okxRoute) {
      QCoro::Task<void> route = runOkx(run);
      co_await std::move(route);
    } else if (bitgetRoute) {
      QCoro::Task<void> route = runBitget(run);
      co_await std::move(route);
      play(&AudioService::playOpenPosition);
    } else if (legRoute) {
      QCoro::Task<void> route = runBinanceLegReplacement(run);
      co_await std::move(route);
      play(&AudioService::playOpenPosition);
    } else {
      QCoro::Task<void> route = runCancelAndResubmit(run, panel);
      co_await std::move(route);
    }
  } catch (const Error& error) {
    failed = true;
    failure = error.text();
  } catch (...) {
    failed = true;
    failure = describeException(std::current_exception());
  }
  if (!failed) {
    mask.hide();
    co_return true;
  }
  if (panel.clearPendingFuturesOpenOrderModify) panel.clearPendingFuturesOpenOrderModify(run.intent.row);
  play(&AudioService::playError);
  mask.hide();
  if (failure.trimmed().isEmpty()) failure = tr(QStringLiteral("modify_failed"));
  QCoro::Task<void> shown = showError(failure, tr(QStringLiteral("modify_failed")));
  co_await std::move(shown);
  co_return false;
}

}  // namespace kw
