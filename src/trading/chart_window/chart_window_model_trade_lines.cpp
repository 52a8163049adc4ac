// The trade lines of a chart panel: rebuilt from the order lists, focused
// by a tap, moved by drags, and handed to the coordinator on drop or removal.
#include "common/utils/app_alert_dialog.h"
#include "foundation/diagnostics.h"
#include "foundation/number_format.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/chart_window/loading_view_builder.h"
#include "trading/trade_lines/pending_spot_tpsl_display.h"
#include "trading/trade_lines/trade_line_facade.h"
#include "trading/trade_lines/trade_line_interaction_coordinator.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <cmath>

namespace kw {
namespace {

QCoro::Task<void> showTradeLineError(QPointer<QObject> context, QString message) {
  if (!context) co_return;
  // The task is made before it is awaited: g++ 12 mishandles temporaries
  // inside a co_await expression.
  // An error alert's own title is "operation_failed".
  auto shown = AppAlertDialog::show(context.data(), message, AppAlertType::error);
  co_await std::move(shown);
}

}  // namespace

TradeLineQuery ChartWindowModel::tradeLineQuery() const { return TradeLineQuery{args_.symbol, args_.type, args_.mode}; }

void ChartWindowModel::bindTradeLineState() {
  syncTradeLinesFromOrders();
  tradeLineWatcher_.release();
  TradingSnapshotBridgeService* snapshots = tryFind<TradingSnapshotBridgeService>();
  if (!snapshots) return;
  snapshots->versionSignalForMarketType(args_.type)
      .changes([this](const int&) { syncTradeLinesFromOrders(); }, tradeLineWatcher_);
}

void ChartWindowModel::syncTradeLinesFromOrders() {
  const TradeLineQuery query = tradeLineQuery();
  std::vector<JovTradeLine> lines = pendingOverrides_.apply(TradeLineFacade::buildLines(query), query);
  clearInvalidFocus(lines);
  // Equal lines would redraw the chart for nothing.
  if (!TradeLineFacade::equalsLines(tradeLines_.items(), lines)) tradeLines_.assign(std::move(lines));
}

void ChartWindowModel::clearInvalidFocus(const std::vector<JovTradeLine>& lines) {
  const std::optional<QString>& focus = focusedTradeLineGroupKey_.current();
  const QString key = focus.value_or(QString()).trimmed();
  if (key.isEmpty()) return;
  for (const JovTradeLine& line : lines) {
    if (TradeLineFacade::resolveFocusGroupKey(line) == key) return;
  }
  focusedTradeLineGroupKey_.set(std::nullopt);
}

std::vector<JovTradeLine> ChartWindowModel::displayTradeLines() const {
  return TradeLineFacade::applyFocusOpacity(tradeLines_.items(), focusedTradeLineGroupKey_.current());
}

JovTradeLine ChartWindowModel::normalizeForDisplay(const JovTradeLine& line) {
  // The chart hands back the lines it was shown, dimmed for the focus; the
  // stored and committed values stay at full opacity.
  if (std::abs(line.opacity - 1.0) < 1e-9) return line;
  return line.copyWith({.opacity = 1.0});
}

void ChartWindowModel::handleTradeLineTap(const JovTradeLineTapDetails& details) {
  focusedTradeLineGroupKey_.set(TradeLineFacade::resolveFocusGroupKey(details.line));
}

void ChartWindowModel::updateTradeLine(const JovTradeLineChangeDetails& details) { applyTradeLineChange(details); }

void ChartWindowModel::applyTradeLineChange(const JovTradeLineChangeDetails& details) {
  const int index = details.index;
  if (index < 0 || index >= static_cast<int>(tradeLines_.size())) return;
  dragOrigins_.try_emplace(index, normalizeForDisplay(details.previous));
  moveTradeLine(index, normalizeForDisplay(details.next));
}

void ChartWindowModel::moveTradeLine(int index, const JovTradeLine& next) {
  if (index < 0 || index >= static_cast<int>(tradeLines_.size())) return;
  tradeLines_.update([&](std::vector<JovTradeLine>& lines) { lines[static_cast<size_t>(index)] = next; });
}

QCoro::Task<void> ChartWindowModel::commitTradeLine(JovTradeLineChangeDetails details) {
  const JovTradeLine next = normalizeForDisplay(details.next);
  const JovTradeLine previous = normalizeForDisplay(details.previous);
  dragOrigins_.erase(details.index);
  debugPrint(
      QStringLiteral("[TradeLine][commit][%1][start] lineIndex=%2 previousPrice=%3 nextPrice=%4 label=%5 type=%6")
          .arg(args_.tradeLineScope, QString::number(details.index), num::formatDouble(previous.price),
               num::formatDouble(next.price), next.label, enumText(next.type)));
  pendingOverrides_.remember(previous, next);
  // The line stays where it was dropped while the exchange answers; the
  // drag is over, so its origin is not kept again.
  moveTradeLine(details.index, next);
  const TradeLineInteractionContext context{args_.symbol, args_.type, args_.mode, args_.tradeLineScope};
  auto handOver = TradeLineInteractionCoordinator::current().commitTradeLine(
      context, tradeLines_.items(), JovTradeLineChangeDetails{details.index, details.previous, next}, previous,
      tradeLineCallbacks(false));
  const LifetimeGuard guard = lifetime_.guard();
  co_await std::move(handOver);
  if (!guard) co_return;
  // Answered: from here the lists decide as soon as they hold the order's
  // new row, or no longer hold the order.
  pendingOverrides_.settle(previous);
  syncTradeLinesFromOrders();
}

QCoro::Task<void> ChartWindowModel::removeTradeLine(JovTradeLineRemoveDetails details) {
  const JovTradeLine line = normalizeForDisplay(details.line);
  const TradeLineInteractionContext context{args_.symbol, args_.type, args_.mode, args_.tradeLineScope};
  auto handOver = TradeLineInteractionCoordinator::current().removeTradeLine(
      context, tradeLines_.items(), JovTradeLineRemoveDetails{details.index, line}, tradeLineCallbacks(true));
  co_await std::move(handOver);
}

void ChartWindowModel::removeLocalTradeLine(int index) {
  if (index < 0 || index >= static_cast<int>(tradeLines_.size())) return;
  tradeLines_.removeAt(static_cast<size_t>(index));
}

void ChartWindowModel::syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row,
                                                                  std::optional<double> takeProfitPrice,
                                                                  std::optional<double> stopLossPrice) {
  pendingOverrides_.syncPendingSpotOpenOrderTradeLineOverrides(tradeLines_.items(), tradeLineQuery(), row,
                                                               stopLossPrice, takeProfitPrice);
  syncTradeLinesFromOrders();
}

TradeLineInteractionCallbacks ChartWindowModel::tradeLineCallbacks(bool forRemoval) {
  // The coordinator may answer after the panel closed: then only the
  // loading mask is taken down, since a mask left up would cover the window.
  const LifetimeGuard guard = lifetime_.guard();
  TradeLineInteractionCallbacks callbacks;
  callbacks.rememberPendingOverride = [this, guard](const JovTradeLine& previousLine, const JovTradeLine& nextLine) {
    if (guard) pendingOverrides_.remember(previousLine, nextLine);
  };
  callbacks.clearPendingOverride = [this, guard](const JovTradeLine& line) {
    if (guard) pendingOverrides_.clear(line);
  };
  callbacks.syncTradeLines = [this, guard] {
    if (guard) syncTradeLinesFromOrders();
  };
  if (tradeLineDialogs_.showLoading && tradeLineDialogs_.hideLoading && tradeLineDialogs_.showError) {
    // The chart's own window shows them; its hooks check their own window.
    callbacks.showLoading = [guard, show = tradeLineDialogs_.showLoading](const QString& text) {
      if (guard) show(text);
    };
    callbacks.hideLoading = tradeLineDialogs_.hideLoading;
    callbacks.showError = tradeLineDialogs_.showError;
  } else {
    auto loadingView = std::make_shared<QPointer<QObject>>();
    callbacks.showLoading = [guard, loadingView](const QString& text) {
      if (!guard) return;
      delete loadingView->data();  // one loading view at a time
      *loadingView = LoadingViewBuilder::build(text);
      ConfigService::showFullMask(loadingView->data());
    };
    callbacks.hideLoading = [loadingView] {
      if (isRegistered<ConfigService>()) ConfigService::hideFullMask();
      if (*loadingView) (*loadingView)->deleteLater();
      *loadingView = nullptr;
    };
    callbacks.showError = [this, guard](QString message) {
      return showTradeLineError(guard ? showContext_ : QPointer<QObject>(), std::move(message));
    };
  }
  callbacks.setPendingSpotTpSlDisplay = [](const TradeLineEntity& row, std::optional<double> stopLossPrice,
                                           std::optional<double> takeProfitPrice) {
    if (const auto& display = PendingSpotTpSlDisplay::installed(); display.set) {
      display.set(row, stopLossPrice, takeProfitPrice);
    }
  };
  callbacks.clearPendingSpotTpSlDisplay = [](const TradeLineEntity& row, bool clearStopLoss, bool clearTakeProfit) {
    if (const auto& display = PendingSpotTpSlDisplay::installed(); display.clear) {
      display.clear(row, clearStopLoss, clearTakeProfit);
    }
  };
  callbacks.syncPendingSpotOverrides = [this, guard](const TradeLineEntity& row, std::optional<double> takeProfitPrice,
                                                     std::optional<double> stopLossPrice) {
    if (guard) syncPendingSpotOpenOrderTradeLineOverrides(row, takeProfitPrice, stopLossPrice);
  };
  if (forRemoval) {
    callbacks.removeLocalLine = [this, guard](int index) {
      if (guard) removeLocalTradeLine(index);
    };
    callbacks.forgetDragOrigin = [this, guard](int index) {
      if (guard) dragOrigins_.erase(index);
    };
  }
  return callbacks;
}

}  // namespace kw
