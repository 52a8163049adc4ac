#include "trading/use_cases/futures_position_tp_sl_modify_use_case.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/platform/rows/order_move_guard.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "services/system/audio_service.h"
#include "trading/use_cases/futures_trade_protection_support.h"
#include "trading/use_cases/order_progress_mask.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <exception>

namespace kw {
namespace {

constexpr double kEpsilon = 1e-8;

QString text(const Value& row, const char* name) { return value_readers::valueText(row.value(QLatin1String(name))); }
QString trimmed(const Value& row, const char* name) { return text(row, name).trimmed(); }

double number(const Value& row, const char* name) {
  const double value = value_readers::asDouble(row.value(QLatin1String(name)));
  return std::isfinite(value) ? value : 0.0;
}

QString messageOf(const OrderResult& result) { return result.message.value_or(QString()).trimmed(); }

// Binance's, Bitget's, HTX's and OKX's reduce-only conditional orders carry
// their own quantity, and any number of them stand beside each other.
bool holdsTwoLegsOfAKind(const QString& upperPlatform) {
  return upperPlatform == QLatin1String("BINANCE") || upperPlatform == QLatin1String("BITGET") ||
         upperPlatform == QLatin1String("HTX") || upperPlatform == QLatin1String("OKX");
}

QString legLabel(bool isTakeProfit) {
  return tr(isTakeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"));
}

bool isKnownExchange(const QString& upperPlatform) {
  static const QSet<QString> known{QStringLiteral("OKX"), QStringLiteral("HTX"), QStringLiteral("BINANCE"),
                                   QStringLiteral("BITGET"), QStringLiteral("BYBIT")};
  return known.contains(upperPlatform);
}


void play(void (AudioService::*cue)()) {
  if (AudioService* audio = tryFind<AudioService>()) (audio->*cue)();
}

}  // namespace

// What one run works out once and what it has done so far.
struct FuturesPositionTpSlModifyUseCase::Run {
  struct Leg {
    bool changed = false;
    bool cancel = false;
    bool place = false;
    double value = 0;     // sent for a changed leg: 0 when cleared
  };

  Value row;
  QString accountKey;
  QString symbol;
  QString upperPlatform;
  QString positionSide;
  QString side;
  QString groupId;
  Leg tp;
  Leg sl;
  FuturesTradeProtectionSupport::Ports ports;
  // The exchange keeps a second leg of one kind beside the first, so a new
  // leg is placed before the old one is cancelled.
  bool placeFirst = false;
  // The open orders as they stood before the run placed anything.
  ValueList listed;

  Leg& leg(bool isTakeProfit) { return isTakeProfit ? tp : sl; }
  const Leg& leg(bool isTakeProfit) const { return isTakeProfit ? tp : sl; }
};

OrderRequest FuturesPositionTpSlModifyUseCase::buildLegRequest(const Value& row, bool isTakeProfit, double triggerPrice,
                                                               const QString& groupId) {
  const QString upperPlatform = trimmed(row, "platform").toUpper();
  double referencePrice = number(row, "currentPrice");
  if (!(referencePrice > 0)) referencePrice = number(row, "openAvgPrice");
  Value extra = Value::map();
  extra.insert(QStringLiteral("algoOrderType"),
               isTakeProfit ? QStringLiteral("TAKE_PROFIT_MARKET") : QStringLiteral("STOP_MARKET"));
  extra.insert(QStringLiteral("clientAlgoId"), groupId + (isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl")));
  // The row's own unit: a quantity the row lists in base units is never sent
  // as contracts.
  const bool inContracts = FuturesTradeProtectionSupport::isPositionQuantityInContracts(row);
  if (upperPlatform == QLatin1String("OKX") && inContracts) extra.insert(QStringLiteral("okxQuantityInContract"), true);
  if (upperPlatform == QLatin1String("HTX")) {
    if (inContracts) extra.insert(QStringLiteral("htxQuantityInContract"), true);
    extra.insert(QStringLiteral("htxOrderKind"), QStringLiteral("TPSL"));
  }
  const QString positionSide = trimmed(row, "positionSide");
  if (!positionSide.isEmpty()) extra.insert(QStringLiteral("positionSide"), positionSide);
  OrderRequest request{
      .platform = text(row, "platform"),
      .symbol = text(row, "symbol"),
      .marketType = OrderMarketType::futures,
      .side = trimmed(row, "side").toUpper() == QLatin1String("BUY") ? OrderSide::sell : OrderSide::buy,
      .type = OrderTypeKind::marketStopLoss,
      .quantity = number(row, "qty"),
      .quantityUnit = OrderQuantityUnit::base,
      .referencePrice = referencePrice > 0 ? std::optional<double>(referencePrice) : std::nullopt,
      .triggerPrice = triggerPrice,
      .reduceOnly = true,
      .extra = extra};
  return request;
}

void FuturesPositionTpSlModifyUseCase::precheckLeg(const Run& run, bool isTakeProfit) const {
  const std::optional<Value> account = OrderService::findAccount(run.accountKey);
  if (!account) throw Error(tr(QStringLiteral("account_not_found")) + QStringLiteral(": ") + run.accountKey);
  OrderRequest checked = buildLegRequest(run.row, isTakeProfit, run.leg(isTakeProfit).value, run.groupId);
  if (std::optional<OrderResult> refused =
          orderService_.prepareOrderRequest(OrderService::toOrderAccount(run.accountKey, *account), checked)) {
    const QString message = messageOf(*refused);
    throw Error(message.isEmpty() ? tr(isTakeProfit ? QStringLiteral("take_profit_order_failed")
                                                    : QStringLiteral("stop_loss_order_failed"))
                                  : message);
  }
}

QCoro::Task<OrderResult> FuturesPositionTpSlModifyUseCase::submitLeg(const Run& run, bool isTakeProfit,
                                                                     double triggerPrice) {
  const OrderRequest request = buildLegRequest(run.row, isTakeProfit, triggerPrice, run.groupId);
  QCoro::Task<OrderResult> placing = orderService_.submitOrderByAccountKey(run.accountKey, request);
  OrderResult submit = co_await std::move(placing);
  if (submit.success) co_return submit;
  const QString reason = messageOf(submit);
  submit.message = reason.isEmpty() ? tr(isTakeProfit ? QStringLiteral("take_profit_order_failed")
                                                      : QStringLiteral("stop_loss_order_failed"))
                                    : reason;
  co_return submit;
}

QCoro::Task<void> FuturesPositionTpSlModifyUseCase::cancelOldLeg(const Run& run, bool isTakeProfit) {
  // Only the orders listed before this run placed anything are the old
  // leg's: the new one must never be taken for it.
  FuturesTradeProtectionSupport::Ports ports = run.ports;
  ports.futuresOpenOrders = [listed = run.listed] { return listed; };
  if (run.upperPlatform == QLatin1String("BINANCE")) {
    FuturesTradeProtectionSupport::AlgoLegCancel cancel;
    cancel.accountKey = run.accountKey;
    cancel.cancelStopLoss = !isTakeProfit;
    cancel.cancelTakeProfit = isTakeProfit;
    cancel.positionSide = run.positionSide;
    cancel.side = run.side;
    cancel.failOnOpenLeg = true;
    cancel.symbol = run.symbol;
    if (isTakeProfit) {
      cancel.tpAlgoId = trimmed(run.row, "tpAlgoId");
      cancel.tpClientAlgoId = trimmed(run.row, "tpClientAlgoId");
    } else {
      cancel.slAlgoId = trimmed(run.row, "slAlgoId");
      cancel.slClientAlgoId = trimmed(run.row, "slClientAlgoId");
    }
    QCoro::Task<void> cancelling = FuturesTradeProtectionSupport::cancelBinancePositionTpSlOrders(cancel, ports);
    co_await std::move(cancelling);
  } else {
    FuturesTradeProtectionSupport::GenericCancel cancel{run.accountKey, !isTakeProfit, isTakeProfit,
                                                        text(run.row, "platform"), run.positionSide, run.side,
                                                        run.symbol};
    QCoro::Task<void> cancelling = FuturesTradeProtectionSupport::cancelPositionTpSlOrdersGeneric(cancel, ports);
    co_await std::move(cancelling);
  }
}

QCoro::Task<void> FuturesPositionTpSlModifyUseCase::replaceLeg(Run& run, bool isTakeProfit) {
  Run::Leg& leg = run.leg(isTakeProfit);
  if (!leg.cancel && !leg.place) co_return;
  if (leg.place && run.placeFirst) {
    // The new leg stands before the old one goes: a refusal leaves the
    // position as it was.
    QCoro::Task<OrderResult> placing = submitLeg(run, isTakeProfit, leg.value);
    const OrderResult placed = co_await std::move(placing);
    if (!placed.success) throw Error(messageOf(placed));
    if (!leg.cancel) co_return;
    try {
      QCoro::Task<void> cancelling = cancelOldLeg(run, isTakeProfit);
      co_await std::move(cancelling);
    } catch (const Error& error) {
      // Both legs protect the position now: the trader is told which stays.
      throw Error(tr(QStringLiteral("tpsl_old_leg_left_beside_new_reason"),
                     {{QStringLiteral("leg"), legLabel(isTakeProfit)}, {QStringLiteral("reason"), error.text()}}));
    }
    co_return;
  }
  // An exchange not known to hold two of a kind: the old leg goes first.
  if (leg.cancel) {
    QCoro::Task<void> cancelling = cancelOldLeg(run, isTakeProfit);
    co_await std::move(cancelling);
  }
  if (!leg.place) co_return;
  QCoro::Task<OrderResult> placing = submitLeg(run, isTakeProfit, leg.value);
  const OrderResult placed = co_await std::move(placing);
  if (!placed.success) throw Error(messageOf(placed));
}

QCoro::Task<void> FuturesPositionTpSlModifyUseCase::runBybit(const Run& run) {
  QString category = trimmed(run.row, "productType");
  if (category.isEmpty()) category = trimmed(run.row, "mode");
  QCoro::Task<OrderResult> update = orderService_.updateFuturesPositionTpSlByAccountKey(
      run.accountKey, run.row.shallowCopy(), run.positionSide,
      run.sl.changed ? std::optional<double>(run.sl.value) : std::nullopt, run.symbol,
      run.tp.changed ? std::optional<double>(run.tp.value) : std::nullopt, category);
  const OrderResult result = co_await std::move(update);
  if (!result.success) {
    const QString message = messageOf(result);
    throw Error(message.isEmpty() ? tr(QStringLiteral("modify_take_profit_stop_loss_failed")) : message);
  }
  if (!run.tp.cancel && !run.sl.cancel) co_return;
  // The old conditional orders go only once the trading stop holds the new
  // legs; a refused trading stop leaves them standing.
  try {
    FuturesTradeProtectionSupport::GenericCancel cancel{run.accountKey, run.sl.cancel, run.tp.cancel,
                                                        text(run.row, "platform"), run.positionSide, run.side,
                                                        run.symbol};
    QCoro::Task<void> cancelling = FuturesTradeProtectionSupport::cancelPositionTpSlOrdersGeneric(cancel, run.ports);
    co_await std::move(cancelling);
  } catch (...) {
    debugPrint(QStringLiteral("[Bybit] clean-up of old TP/SL conditional orders failed: ") +
               describeException(std::current_exception()));
  }
}

QCoro::Task<void> FuturesPositionTpSlModifyUseCase::runOkx(Run& run) {
  for (const bool isTakeProfit : {true, false}) {
    Run::Leg& leg = run.leg(isTakeProfit);
    if (!leg.changed) continue;
    if (leg.place) {
      FuturesTradeProtectionSupport::AlgoLegAmend amend{
          run.accountKey,
          trimmed(run.row, isTakeProfit ? "tpAlgoId" : "slAlgoId"),
          trimmed(run.row, isTakeProfit ? "tpClientAlgoId" : "slClientAlgoId"),
          isTakeProfit,
          run.positionSide,
          run.side,
          leg.value,
          run.symbol};
      QCoro::Task<bool> amending = FuturesTradeProtectionSupport::amendOkxPositionTpSlOrderIfPossible(amend, run.ports);
      if (co_await std::move(amending)) continue;
      precheckLeg(run, isTakeProfit);
    }
    QCoro::Task<void> replacing = replaceLeg(run, isTakeProfit);
    co_await std::move(replacing);
  }
}

QCoro::Task<void> FuturesPositionTpSlModifyUseCase::runByReplacement(Run& run) {
  if (run.tp.place) precheckLeg(run, true);
  if (run.sl.place) precheckLeg(run, false);
  if (run.upperPlatform == QLatin1String("BITGET") && run.ports.exchangeFuturesOpenOrders) {
    // Our list may be stale; the legs the exchange holds now are the ones a
    // new leg replaces, so none is doubled.
    QCoro::Task<ValueList> reading = run.ports.exchangeFuturesOpenOrders(run.accountKey);
    ValueList fresh = co_await std::move(reading);
    run.listed = std::move(fresh);
  }
  // One leg at a time, so a refusal of the one never costs the other.
  for (const bool isTakeProfit : {true, false}) {
    QCoro::Task<void> replacing = replaceLeg(run, isTakeProfit);
    co_await std::move(replacing);
  }
}

QCoro::Task<bool> FuturesPositionTpSlModifyUseCase::execute(FuturesPositionTpSlModifyIntent intent,
                                                            FuturesPositionTpSlModifyPanel panel) {
  const auto message = [&panel](QString text) -> QCoro::Task<void> {
    if (!panel.onMessage) co_return;
    QCoro::Task<void> shown = panel.onMessage(std::move(text));
    co_await std::move(shown);
  };

  Run run;
  run.row = intent.row;
  run.accountKey = trimmed(run.row, "accountKey");
  run.symbol = trimmed(run.row, "symbol");
  run.upperPlatform = trimmed(run.row, "platform").toUpper();
  run.positionSide = text(run.row, "positionSide");
  run.side = text(run.row, "side");
  if (run.accountKey.isEmpty() || run.symbol.isEmpty() || !(number(run.row, "qty") > 0)) {
    QCoro::Task<void> shown = message(tr(QStringLiteral("missing_account_symbol_quantity_cannot_set_tp_sl")));
    co_await std::move(shown);
    co_return false;
  }

  const bool known = isKnownExchange(run.upperPlatform);
  const auto workOut = [&](Run::Leg& leg, bool clear, const std::optional<double>& wanted, const char* current) {
    const double requested = wanted.value_or(0);
    leg.changed = clear || (wanted && std::abs(*wanted - number(run.row, current)) > kEpsilon);
    leg.value = clear ? 0.0 : requested;
    leg.cancel = known ? leg.changed : clear;
    leg.place = known ? leg.changed && !clear : requested > 0;
  };
  workOut(run.tp, intent.clearTp, intent.tp, "tp");
  workOut(run.sl, intent.clearSl, intent.sl, "sl");
  if (known && !run.tp.changed && !run.sl.changed) co_return true;
  if (!run.tp.cancel && !run.sl.cancel && !run.tp.place && !run.sl.place) {
    QCoro::Task<void> shown = message(tr(QStringLiteral("please_enter_tp_or_sl")));
    co_await std::move(shown);
    co_return false;
  }
  // A new leg without a usable trigger is refused before anything moves.
  for (const bool isTakeProfit : {true, false}) {
    const Run::Leg& leg = run.leg(isTakeProfit);
    if (!leg.place || (std::isfinite(leg.value) && leg.value > 0)) continue;
    QCoro::Task<void> shown = message(tr(isTakeProfit ? QStringLiteral("invalid_take_profit_price")
                                                      : QStringLiteral("invalid_stop_loss_price")));
    co_await std::move(shown);
    co_return false;
  }

  // The position's legs are held against any other change until the run
  // ends: a second run or a dragged line would cancel and place beside us.
  QSet<QString> keys = OrderMoveGuard::keysOf(run.accountKey, run.row);
  const QString positionKey = OrderRows::positionKey(run.row);
  for (const bool isTakeProfit : {true, false}) {
    if (!run.leg(isTakeProfit).changed && !run.leg(isTakeProfit).place) continue;
    keys.insert(run.accountKey + QStringLiteral("|position:") + positionKey +
                (isTakeProfit ? QStringLiteral("|TP") : QStringLiteral("|SL")));
    const Value named = Value::object(
        {{QStringLiteral("symbol"), run.symbol},
         {QStringLiteral("algoId"), trimmed(run.row, isTakeProfit ? "tpAlgoId" : "slAlgoId")},
         {QStringLiteral("clientAlgoId"), trimmed(run.row, isTakeProfit ? "tpClientAlgoId" : "slClientAlgoId")}});
    keys.unite(OrderMoveGuard::keysOf(run.accountKey, named));
  }
  const std::optional<OrderMoveGuard::Ticket> ticket = orderService_.moveGuard().tryBegin(keys);
  if (!ticket) {
    QCoro::Task<void> shown = message(messageOf(OrderService::moveInProgress(text(run.row, "platform").trimmed())));
    co_await std::move(shown);
    co_return false;
  }

  if (panel.onPendingTpSl) {
    panel.onPendingTpSl(run.row, PendingFuturesTpSl{
                                     run.tp.changed ? std::optional<double>(run.tp.value) : std::nullopt,
                                     run.sl.changed ? std::optional<double>(run.sl.value) : std::nullopt});
  }
  OrderProgressMask mask;
  mask.show();

  const QString freshGroup = OrderRows::newTpSlGroupId(clock().nowMs());
  run.placeFirst = holdsTwoLegsOfAKind(run.upperPlatform);
  run.groupId = run.upperPlatform == QLatin1String("BINANCE")
                    ? FuturesTradeProtectionSupport::resolveBinanceTpSlGroupId(trimmed(run.row, "slClientAlgoId"),
                                                                               trimmed(run.row, "tpClientAlgoId"))
                    : freshGroup;
  // A new leg placed beside the old one cannot reuse its client id: the
  // exchange holds client ids unique among open orders.
  for (const bool isTakeProfit : {true, false}) {
    const char* clientAlgoId = isTakeProfit ? "tpClientAlgoId" : "slClientAlgoId";
    const QString ownId = run.groupId + (isTakeProfit ? QStringLiteral("_tp") : QStringLiteral("_sl"));
    if (run.placeFirst && run.leg(isTakeProfit).place && trimmed(run.row, clientAlgoId) == ownId) run.groupId = freshGroup;
  }
  run.ports = FuturesTradeProtectionSupport::portsOf(orderService_);
  if (run.ports.futuresOpenOrders) run.listed = run.ports.futuresOpenOrders();
  bool failed = false;
  QString failure;
  try {
    QCoro::Task<void> route = run.upperPlatform == QLatin1String("BYBIT")     ? runBybit(run)
                              : run.upperPlatform == QLatin1String("OKX")     ? runOkx(run)
                                                                              : runByReplacement(run);
    co_await std::move(route);
    if (run.upperPlatform == QLatin1String("BITGET")) {
      // The following snapshots keep showing the new legs until the
      // exchange lists them.
      orderService_.registerPendingFuturesPositionTpSlProtection(
          run.accountKey, run.row.shallowCopy(), run.sl.changed ? std::optional<double>(run.sl.value) : std::nullopt,
          run.tp.changed ? std::optional<double>(run.tp.value) : std::nullopt);
    }
  } catch (const Error& error) {
    failed = true;
    failure = error.text();
  } catch (...) {
    failed = true;
    failure = describeException(std::current_exception());
  }
  if (!failed) {
    play(&AudioService::playOpenPosition);
    mask.hide();
    co_return true;
  }
  if (panel.onPendingTpSlCleared) panel.onPendingTpSlCleared(run.row, PendingFuturesTpSlClear{run.tp.changed, run.sl.changed});
  play(&AudioService::playError);
  mask.hide();
  if (failure.trimmed().isEmpty()) failure = tr(QStringLiteral("modify_take_profit_stop_loss_failed"));
  QCoro::Task<void> shown = message(failure);
  co_await std::move(shown);
  co_return false;
}

}  // namespace kw
