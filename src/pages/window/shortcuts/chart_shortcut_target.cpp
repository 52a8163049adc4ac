#include "pages/window/shortcuts/chart_shortcut_target.h"

#include "foundation/errors.h"
#include "pages/window/shortcuts/chart_window_shortcut_port.h"
#include "trading/presentation/home_presentation_bridge_service.h"

namespace kw {

std::optional<AppWindowEntry> windowEntryFrom(const Value& arguments) {
  if (!arguments.isMap()) return std::nullopt;
  const Value value = arguments.value(QStringLiteral("windowEntry"));
  if (!value.isObject()) return std::nullopt;
  if (std::shared_ptr<const AppWindowEntry> entry = AppWindowEntry::fromArgument(value)) return *entry;
  return std::nullopt;
}

std::vector<ChartWindowModel*> homeChartWindowsSnapshot() {
  if (!isRegistered<HomePresentationBridgeService>()) return {};
  return find<HomePresentationBridgeService>().chartWindowsSnapshot();
}

QString homeChartWindowKey(const ChartWindowModel& panel) {
  if (isRegistered<HomePresentationBridgeService>()) return find<HomePresentationBridgeService>().chartWindowKey(panel);
  return HomePresentationBridgeService().chartWindowKey(panel);
}

ChartWindowModel* activeHomeChartWindow(const std::vector<ChartWindowModel*>& panels, const QString& activeKey) {
  if (panels.empty()) return nullptr;
  if (!activeKey.isEmpty()) {
    for (ChartWindowModel* panel : panels) {
      if (homeChartWindowKey(*panel) == activeKey) return panel;
    }
  }
  return panels.back();
}

ChartShortcutTarget chartTargetFromHomePanel(ChartWindowModel& panel) {
  ChartShortcutTarget target;
  target.symbol = panel.symbol();
  target.marketType = panel.type();
  target.mode = panel.mode().value_or(QString());
  target.interval = panel.interval();
  target.chartWindowKey = homeChartWindowKey(panel);
  target.chart = &panel;
  target.refresh = [panel = &panel]() -> QCoro::Task<void> {
    if (!isRegistered<HomePresentationBridgeService>()) co_return;
    auto reload = find<HomePresentationBridgeService>().refreshChartData(*panel);
    co_await std::move(reload);
  };
  return target;
}

std::optional<ChartShortcutTarget> chartTargetFromChartWindow(const QString& windowId) {
  const QString tag = ChartWindowShortcutPort::tagFor(windowId);
  if (!isRegistered<ChartWindowShortcutPort>(tag)) return std::nullopt;
  ChartWindowShortcutPort* port = &find<ChartWindowShortcutPort>(tag);
  ChartWindowModel& chart = port->chart();
  ChartShortcutTarget target;
  target.symbol = chart.symbol();
  target.marketType = chart.type();
  target.mode = chart.mode().value_or(QString());
  target.interval = chart.interval();
  target.windowId = windowId;
  target.chart = &chart;
  target.refresh = [port]() { return port->refreshChartData(); };
  return target;
}

std::optional<ChartShortcutTarget> chartTargetFor(const CommandContext& context) {
  const std::optional<AppWindowEntry> entry = windowEntryFrom(context.arguments);
  if (!entry) {
    const QString activeKey =
        isRegistered<HomePresentationBridgeService>() ? find<HomePresentationBridgeService>().activeChartWindowKey() : QString();
    ChartWindowModel* panel = activeHomeChartWindow(homeChartWindowsSnapshot(), activeKey);
    if (!panel) return std::nullopt;
    return chartTargetFromHomePanel(*panel);
  }
  if (entry->scene() != AppWindowSceneType::chart) return std::nullopt;
  return chartTargetFromChartWindow(entry->windowId());
}

}  // namespace kw
