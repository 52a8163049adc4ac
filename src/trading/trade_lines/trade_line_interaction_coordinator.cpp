#include "trading/trade_lines/trade_line_interaction_coordinator.h"

#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/number_format.h"
#include "services/platform/rows/order_move_guard.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/trade_line_rule_support.h"
#include "services/system/audio_service.h"
#include "trading/trade_lines/trade_line_mutation_use_case.h"
#include "trading/trade_lines/trade_line_target_resolver.h"
#include "trading/trade_lines/trade_line_tick.h"

#include <exception>

namespace kw {

namespace {

using Purpose = TradeLineResolvePurpose;

bool isOneOf(const QString& platform, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (platform == QLatin1String(name)) return true;
  }
  return false;
}

// A successful change plays the open-position cue on these exchanges.
bool confirmsChangeWithCue(const QString& platform) {
  return isOneOf(platform, {"OKX", "BINANCE", "BYBIT", "BITGET"});
}

void playOpenPosition() {
  if (AudioService* audio = tryFind<AudioService>()) audio->playOpenPosition();
}
void playClosePosition() {
  if (AudioService* audio = tryFind<AudioService>()) audio->playClosePosition();
}
void playError() {
  if (AudioService* audio = tryFind<AudioService>()) audio->playError();
}

QString number(double value) { return num::formatDouble(value); }

// An alert shows the reason alone, never the "Exception: " of its origin.
QString withoutExceptionPrefix(QString text) {
  static const QString kPrefix = QStringLiteral("Exception: ");
  text = text.trimmed();
  while (text.startsWith(kPrefix)) text = text.mid(kPrefix.size()).trimmed();
  return text;
}

QString failureText(const OrderResult& result, const QString& fallbackKey) {
  const QString message = withoutExceptionPrefix(result.message.value_or(QString()));
  return message.isEmpty() ? tr(fallbackKey) : message;
}

QString resultFields(const OrderResult& result) {
  return QStringLiteral(" success=") + (result.success ? QStringLiteral("true") : QStringLiteral("false")) +
         QStringLiteral(" message=") + result.message.value_or(QString()) + QStringLiteral(" requestId=") +
         result.requestId;
}

QString idFields(const TradeLineEntity& row) {
  return QStringLiteral(" orderId=") + row.orderId() + QStringLiteral(" clOrdId=") + row.clientOrderId();
}

using Request = std::function<QCoro::Task<OrderResult>(TradeLineMutationUseCase&)>;

// The request through a use case over the gateway; an exception becomes a
// failure carrying its text.
QCoro::Task<OrderResult> send(TradeLineMutationGateway* gateway, Request request) {
  if (!gateway) {
    co_return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")), QString(),
                                QStringLiteral("trade-line-mutation-unavailable"));
  }
  TradeLineMutationUseCase useCase(*gateway);
  QString thrown;
  try {
    QCoro::Task<OrderResult> task = request(useCase);
    OrderResult result = co_await std::move(task);
    co_return result;
  } catch (const std::exception& e) {
    thrown = QString::fromUtf8(e.what());
  } catch (...) {
  }
  co_return OrderResult::fail(withoutExceptionPrefix(thrown), QString(), QStringLiteral("trade-line-exception"));
}

QCoro::Task<OrderResult> answered(OrderResult result) { co_return result; }

// A dropped price at the symbol's tick: the exchange takes no other, and
// the line then meets the row the exchange sends back.
double atTick(const TradeLineInteractionContext& context, const QString& platform, double price) {
  return TradeLineTick::round(
      price, TradeLineTick::lookUp(context.isFutures(), platform, context.symbol, context.mode.value_or(QString())));
}

// A cancel while the same order is being moved (cancelled and placed
// again) would leave its replacement standing: it waits for the move.
bool isBeingMoved(const QString& accountKey, const TradeLineEntity& order) {
  OrderService* service = tryFind<OrderService>();
  return service && service->moveGuard().isBusy(OrderMoveGuard::keysOf(accountKey, order.row));
}

// The line matched no order: nothing is left pending, the lines show the
// orders as they are, and the user learns that nothing changed.
QCoro::Task<void> reportNothingChanged(TradeLineInteractionCallbacks callbacks, JovTradeLine line, QString key) {
  callbacks.clearPendingOverride(line);
  callbacks.syncTradeLines();
  auto shown = callbacks.showError(tr(key));
  co_await std::move(shown);
}

// Lines of an account other than the logged-in one are shown, never
// changed from the chart.
// The message names the account as the lists show it, else by its key.
QCoro::Task<void> refuseOtherAccount(TradeLineInteractionCallbacks callbacks, JovTradeLine line, QString accountKey,
                                     QString accountName) {
  debugPrint(QStringLiteral("[TradeLine][refuse-other-account] accountKey=") + accountKey);
  callbacks.clearPendingOverride(line);
  callbacks.syncTradeLines();
  const QString account = accountName.isEmpty() ? accountKey : accountName;
  auto shown =
      callbacks.showError(tr(QStringLiteral("trade_line_other_account_refused"), {{QStringLiteral("account"), account}}));
  co_await std::move(shown);
}

// Whether the row may be changed from this chart: a row without an account
// stops silently, another account's row is refused with a message.
QCoro::Task<bool> admitsAccount(TradeLineInteractionCallbacks callbacks, JovTradeLine line, TradeLineEntity row,
                                QString currentAccountKey) {
  const QString accountKey = row.accountKey();
  if (accountKey.isEmpty()) co_return false;
  if (accountKey == currentAccountKey) co_return true;
  auto refused = refuseOtherAccount(callbacks, line, accountKey, OrderRows::firstText(row.row, {"accountName", "account"}));
  co_await std::move(refused);
  co_return false;
}

// A refusal or an exception: the error cue, the reason, then the lines as
// the orders have them.
QCoro::Task<void> reportFailure(TradeLineInteractionCallbacks callbacks, OrderResult result, QString fallbackKey) {
  playError();
  auto shown = callbacks.showError(failureText(result, fallbackKey));
  co_await std::move(shown);
  callbacks.syncTradeLines();
}

}  // namespace

TradeLineInteractionCoordinator& TradeLineInteractionCoordinator::current() {
  if (auto* registered = tryFind<TradeLineInteractionCoordinator>()) return *registered;
  static TradeLineInteractionCoordinator* fallback = new TradeLineInteractionCoordinator();
  return *fallback;
}

TradeLineMutationGateway* TradeLineInteractionCoordinator::mutationGateway() const {
  return mutations_ ? mutations_ : tryFind<TradeLineMutationGateway>();
}

TradeLineInteractionCoordinator::GestureRows TradeLineInteractionCoordinator::takeSnapshot(
    const TradeLineInteractionContext& context) const {
  const TradingSnapshotGateway& gateway = snapshots_ ? *snapshots_ : OrderServiceTradingSnapshotGateway::instance();
  const TradeLineQuery query = context.query();
  GestureRows rows;
  rows.runtime = TradeLineRuntimeContext::resolve(gateway.resolveTradeLineAccountKey(query), query);
  if (rows.runtime) rows.snapshot = gateway.buildSnapshot(rows.runtime->accountKey);
  rows.currentAccountKey = gateway.resolveCurrentAccountKey().value_or(QString()).trimmed();
  return rows;
}

double TradeLineInteractionCoordinator::resolveCommittedTradeLinePrice(const OrderResult& result,
                                                                      double submittedPrice) {
  if (!result.raw || !result.raw->isMap()) return submittedPrice;
  const Value local = result.raw->value(QStringLiteral("__localNewPrice"));
  if (local.isNumber()) {
    const double price = local.toDouble();
    return price > 0 ? price : submittedPrice;
  }
  if (local.isString()) {
    bool ok = false;
    const double price = local.toString().trimmed().toDouble(&ok);
    if (ok && price > 0) return price;
  }
  return submittedPrice;
}

bool TradeLineInteractionCoordinator::shouldTrackPendingSpotOpenOrderTpSl(bool isFutures, bool isOpenOrder,
                                                                          const QString& platform) {
  return !isFutures && isOpenOrder && isOneOf(platform, {"OKX", "BITGET", "BYBIT", "BINANCE"});
}

bool TradeLineInteractionCoordinator::isSameOrder(const TradeLineEntity& order, const TradeLineEntity& other) {
  const QString group = order.groupKey();
  if (!group.isEmpty() && group == other.groupKey()) return true;
  if (!order.orderId().isEmpty()) return order.orderId() == other.orderId();
  if (!order.clientOrderId().isEmpty()) return order.clientOrderId() == other.clientOrderId();
  if (!order.algoId().isEmpty()) return order.algoId() == other.algoId();
  if (!order.clientAlgoId().isEmpty()) return order.clientAlgoId() == other.clientAlgoId();
  return false;
}

std::vector<JovTradeLine> TradeLineInteractionCoordinator::pinSiblingTpSlLinesDuringResubmit(
    const std::vector<JovTradeLine>& lines, const TradeLineEntity& order, const GestureRows& rows,
    const TradeLineInteractionCallbacks& callbacks) {
  std::vector<JovTradeLine> pinned;
  if (!rows.runtime || !confirmsChangeWithCue(order.platform())) return pinned;
  if (!(TradeLineRuleSupport::resolveTakeProfitPrice(order.row) > 0) &&
      !(TradeLineRuleSupport::resolveStopLossPrice(order.row) > 0)) {
    return pinned;
  }
  for (const JovTradeLine& line : lines) {
    if (line.type != JovTradeLineType::takeProfit && line.type != JovTradeLineType::stopLoss) continue;
    // Pinning changes no order: the looser display rules may find it.
    const std::optional<TradeLineEntity> owner =
        TradeLineTargetResolver::resolveOpenOrderWithRuntime(line, *rows.runtime, rows.snapshot, Purpose::display);
    if (owner && isSameOrder(order, *owner)) {
      callbacks.rememberPendingOverride(line, line);
      pinned.push_back(line);
    }
  }
  return pinned;
}

QCoro::Task<void> TradeLineInteractionCoordinator::commitTradeLine(TradeLineInteractionContext context,
                                                                   std::vector<JovTradeLine> lines,
                                                                   JovTradeLineChangeDetails details,
                                                                   JovTradeLine previousLine,
                                                                   TradeLineInteractionCallbacks callbacks) {
  const JovTradeLineType type = details.next.type;
  if (type == JovTradeLineType::limitOrder) {
    auto commit = commitLimitOrder(std::move(context), std::move(lines), std::move(details), std::move(previousLine),
                                   std::move(callbacks));
    co_await std::move(commit);
  } else if (type == JovTradeLineType::takeProfit || type == JovTradeLineType::stopLoss) {
    auto commit = commitTpSl(std::move(context), std::move(details), std::move(previousLine), std::move(callbacks));
    co_await std::move(commit);
  }
}

QCoro::Task<void> TradeLineInteractionCoordinator::commitLimitOrder(TradeLineInteractionContext context,
                                                                    std::vector<JovTradeLine> lines,
                                                                    JovTradeLineChangeDetails details,
                                                                    JovTradeLine previousLine,
                                                                    TradeLineInteractionCallbacks callbacks) {
  const QString tag = QStringLiteral("[TradeLine][commit][") + context.scope + u']';
  const QString index = QString::number(details.index);
  debugPrint(tag + QStringLiteral("[resolve-start] lineIndex=") + index + QStringLiteral(" lookupPrice=") +
             number(previousLine.price) + QStringLiteral(" submitPrice=") + number(details.next.price) +
             QStringLiteral(" lookupLabel=") + previousLine.label);
  const GestureRows rows = takeSnapshot(context);
  TradeLineMutationGateway* gateway = mutationGateway();
  std::optional<TradeLineEntity> order;
  if (rows.runtime) {
    order = TradeLineTargetResolver::resolveOpenOrderWithRuntime(previousLine, *rows.runtime, rows.snapshot,
                                                                 Purpose::change);
  }
  if (!order) {
    debugPrint(tag + QStringLiteral("[resolve-miss] lineIndex=") + index + QStringLiteral(" lookupPrice=") +
               number(previousLine.price));
    auto told = reportNothingChanged(callbacks, previousLine, QStringLiteral("trade_line_order_not_found"));
    co_await std::move(told);
    co_return;
  }
  debugPrint(tag + QStringLiteral("[resolve-hit] lineIndex=") + index + idFields(*order) +
             QStringLiteral(" orderPrice=") + order->orderPriceText());
  const QString accountKey = order->accountKey();
  auto admitted = admitsAccount(callbacks, previousLine, *order, rows.currentAccountKey);
  const bool admits = co_await std::move(admitted);
  if (!admits) co_return;

  const double newPrice = atTick(context, order->platform(), details.next.price);
  const JovTradeLine next = details.next.copyWith({.price = newPrice});
  callbacks.rememberPendingOverride(previousLine, next);
  // The line moves to the tick it goes out at.
  if (newPrice != details.next.price) callbacks.syncTradeLines();
  const std::vector<JovTradeLine> pinned = pinSiblingTpSlLinesDuringResubmit(lines, *order, rows, callbacks);
  callbacks.showLoading(tr(QStringLiteral("modifying_order")));
  std::exception_ptr escaped;
  try {
    debugPrint(tag + QStringLiteral("[send] accountKey=") + accountKey + QStringLiteral(" newPrice=") +
               number(newPrice));
    const bool futures = context.isFutures();
    const TradeLineEntity target = *order;
    auto sent = send(gateway, [accountKey, futures, target, newPrice](TradeLineMutationUseCase& useCase) {
      return useCase.modifyLimitOrderPrice(accountKey, futures, target, newPrice);
    });
    const OrderResult result = co_await std::move(sent);
    debugPrint(tag + QStringLiteral("[result]") + resultFields(result));
    if (result.success) {
      callbacks.rememberPendingOverride(previousLine,
                                        next.copyWith({.price = resolveCommittedTradeLinePrice(result, newPrice)}));
      if (confirmsChangeWithCue(order->platform())) playOpenPosition();
    } else {
      callbacks.clearPendingOverride(previousLine);
      auto reported = reportFailure(callbacks, result, QStringLiteral("modify_order_failed"));
      co_await std::move(reported);
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  // Answered: the lists show the order's legs from here.
  for (const JovTradeLine& line : pinned) callbacks.clearPendingOverride(line);
  callbacks.hideLoading();
  if (escaped) std::rethrow_exception(escaped);
}

QCoro::Task<void> TradeLineInteractionCoordinator::commitTpSl(TradeLineInteractionContext context,
                                                              JovTradeLineChangeDetails details,
                                                              JovTradeLine previousLine,
                                                              TradeLineInteractionCallbacks callbacks) {
  const QString tag = QStringLiteral("[TradeLine][commit][") + context.scope + u']';
  const QString index = QString::number(details.index);
  double newPrice = details.next.price;
  const bool isTakeProfit = details.next.type == JovTradeLineType::takeProfit;
  const GestureRows rows = takeSnapshot(context);
  TradeLineMutationGateway* gateway = mutationGateway();
  std::optional<TradeLineResolvedTarget> target;
  if (rows.runtime) {
    target = TradeLineTargetResolver::resolveTpSlTargetWithRuntime(previousLine, *rows.runtime, rows.snapshot,
                                                                   Purpose::change);
  }
  debugPrint(tag + QStringLiteral("[resolve-start] lineIndex=") + index + QStringLiteral(" lookupPrice=") +
             number(previousLine.price) + QStringLiteral(" submitPrice=") + number(newPrice) +
             QStringLiteral(" lookupLabel=") + previousLine.label + QStringLiteral(" target=") +
             (target ? target->debugType() : QStringLiteral("unknown")));
  if (!target) {
    debugPrint(tag + QStringLiteral("[resolve-miss] lineIndex=") + index + QStringLiteral(" lookupPrice=") +
               number(previousLine.price) + QStringLiteral(" target=unknown"));
    auto told = reportNothingChanged(callbacks, previousLine, QStringLiteral("trade_line_target_not_found"));
    co_await std::move(told);
    co_return;
  }
  debugPrint(tag + QStringLiteral("[resolve-hit] lineIndex=") + index + QStringLiteral(" target=") +
             target->debugType() + idFields(target->entity()) + QStringLiteral(" tp=") +
             target->takeProfitPriceText() + QStringLiteral(" sl=") + target->stopLossPriceText());
  const QString accountKey = target->accountKey();
  auto admitted = admitsAccount(callbacks, previousLine, target->entity(), rows.currentAccountKey);
  const bool admits = co_await std::move(admitted);
  if (!admits) co_return;

  newPrice = atTick(context, target->platform(), newPrice);
  if (newPrice != details.next.price) {
    callbacks.rememberPendingOverride(previousLine, details.next.copyWith({.price = newPrice}));
    callbacks.syncTradeLines();
  }
  const TradeLineEntity& row = target->entity();
  const bool isOpenOrder = target->kind() == TradeLineResolvedTargetKind::openOrder;
  const bool tracked = shouldTrackPendingSpotOpenOrderTpSl(context.isFutures(), isOpenOrder, target->platform());
  const double tp0 = TradeLineRuleSupport::resolveTakeProfitPrice(row.row);
  const double sl0 = TradeLineRuleSupport::resolveStopLossPrice(row.row);
  const double tp = isTakeProfit ? newPrice : tp0;
  const double sl = isTakeProfit ? sl0 : newPrice;
  if (tracked) {
    const auto set = [](double price) { return price > 0 ? std::optional<double>(price) : std::nullopt; };
    callbacks.setPendingSpotTpSlDisplay(row, set(sl), set(tp));
    callbacks.syncPendingSpotOverrides(row, tp, sl);
  }
  callbacks.showLoading(tr(QStringLiteral("modifying_take_profit_stop_loss")));
  std::exception_ptr escaped;
  try {
    debugPrint(tag + QStringLiteral("[send] accountKey=") + accountKey + QStringLiteral(" newPrice=") +
               number(newPrice) + QStringLiteral(" target=") + target->debugType() + QStringLiteral(" isTakeProfit=") +
               (isTakeProfit ? QStringLiteral("true") : QStringLiteral("false")));
    const bool futures = context.isFutures();
    const TradeLineResolvedTarget resolved = *target;
    auto sent = send(gateway, [futures, isTakeProfit, resolved, newPrice](TradeLineMutationUseCase& useCase) {
      return useCase.modifyTpSlPrice(futures, isTakeProfit, resolved, newPrice);
    });
    const OrderResult result = co_await std::move(sent);
    debugPrint(tag + QStringLiteral("[result]") + resultFields(result));
    if (result.success) {
      // The override the chart remembered keeps the line at its new price.
      if (confirmsChangeWithCue(target->platform())) playOpenPosition();
    } else {
      callbacks.clearPendingOverride(previousLine);
      if (tracked) {
        callbacks.clearPendingSpotTpSlDisplay(row, !isTakeProfit, isTakeProfit);
        callbacks.syncPendingSpotOverrides(row, tp0, sl0);
      }
      auto reported = reportFailure(callbacks, result, QStringLiteral("modify_take_profit_stop_loss_failed"));
      co_await std::move(reported);
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  callbacks.hideLoading();
  if (escaped) std::rethrow_exception(escaped);
}

QCoro::Task<void> TradeLineInteractionCoordinator::removeTradeLine(TradeLineInteractionContext context,
                                                                   std::vector<JovTradeLine> lines,
                                                                   JovTradeLineRemoveDetails details,
                                                                   TradeLineInteractionCallbacks callbacks) {
  const int index = details.index;
  if (index < 0 || index >= static_cast<int>(lines.size())) co_return;
  const JovTradeLine line = details.line;
  const GestureRows rows = takeSnapshot(context);
  TradeLineMutationGateway* gateway = mutationGateway();
  std::optional<TradeLineEntity> order;
  if (rows.runtime) {
    order = TradeLineTargetResolver::resolveOpenOrderWithRuntime(line, *rows.runtime, rows.snapshot, Purpose::change);
  }
  if (!order) {
    // Taking the line off the chart alone could hide an order that is still
    // live: the lines are rebuilt from the orders instead.
    debugPrint(QStringLiteral("[TradeLine][remove][") + context.scope + QStringLiteral("][resolve-miss] lineIndex=") +
               QString::number(index) + QStringLiteral(" price=") + number(line.price));
    auto told = reportNothingChanged(callbacks, line, QStringLiteral("trade_line_close_order_not_found"));
    co_await std::move(told);
    co_return;
  }
  const QString accountKey = order->accountKey();
  auto admitted = admitsAccount(callbacks, line, *order, rows.currentAccountKey);
  const bool admits = co_await std::move(admitted);
  if (!admits) co_return;

  const bool futures = context.isFutures();
  const bool isTakeProfit = line.type == JovTradeLineType::takeProfit;
  const bool isTpSl = isTakeProfit || line.type == JovTradeLineType::stopLoss;
  const QString platform = order->platform();
  const bool clearsLeg = !futures && isTpSl && isOneOf(platform, {"OKX", "BINANCE"});
  const TradeLineEntity target = *order;
  std::exception_ptr escaped;
  try {
    if (clearsLeg) {
      const double tp0 = TradeLineRuleSupport::resolveTakeProfitPrice(target.row);
      const double sl0 = TradeLineRuleSupport::resolveStopLossPrice(target.row);
      const double tp = isTakeProfit ? 0.0 : tp0;
      const double sl = isTakeProfit ? sl0 : 0.0;
      callbacks.setPendingSpotTpSlDisplay(target, sl, tp);
      callbacks.syncPendingSpotOverrides(target, tp, sl);
      callbacks.showLoading(tr(QStringLiteral("modifying_take_profit_stop_loss")));
      const bool okx = platform == QLatin1String("OKX");
      const QString symbol = context.symbol;
      auto sent = send(gateway, [okx, accountKey, isTakeProfit, target, symbol](TradeLineMutationUseCase& useCase) {
        return okx ? useCase.clearOkxSpotOpenOrderTpSl(accountKey, isTakeProfit, target, symbol)
                   : useCase.clearBinanceSpotOpenOrderTpSl(accountKey, isTakeProfit, target, symbol);
      });
      const OrderResult result = co_await std::move(sent);
      if (result.success) {
        // The cleared leg's line stays hidden until the lists drop it.
        callbacks.rememberPendingOverride(line, line.copyWith({.price = 0.0, .visible = false}));
        callbacks.syncTradeLines();
        playOpenPosition();
      } else {
        callbacks.clearPendingSpotTpSlDisplay(target, !isTakeProfit, isTakeProfit);
        callbacks.syncPendingSpotOverrides(target, tp0, sl0);
        auto reported = reportFailure(callbacks, result, QStringLiteral("modify_take_profit_stop_loss_failed"));
        co_await std::move(reported);
      }
    } else {
      callbacks.showLoading(tr(QStringLiteral("cancelling_order")));
      auto sent = isBeingMoved(accountKey, target)
                      ? answered(OrderService::moveInProgress(platform))
                      : send(gateway, [accountKey, futures, target](TradeLineMutationUseCase& useCase) {
                          return useCase.cancelOpenOrder(accountKey, futures, target);
                        });
      const OrderResult result = co_await std::move(sent);
      if (result.success) {
        callbacks.clearPendingOverride(line);
        callbacks.syncTradeLines();
        if ((futures && platform == QLatin1String("OKX")) || line.type == JovTradeLineType::limitOrder) {
          playClosePosition();
        }
      } else {
        auto reported = reportFailure(callbacks, result, QStringLiteral("cancel_order_failed"));
        co_await std::move(reported);
      }
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  if (callbacks.forgetDragOrigin) callbacks.forgetDragOrigin(index);
  callbacks.hideLoading();
  if (escaped) std::rethrow_exception(escaped);
}

}  // namespace kw
