#pragma once

#include "shell/shortcuts/command_context.h"
#include "trading/chart_window/chart_window_model.h"
#include "windowing/models/app_window_entry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// The chart a chart command acts on, built for one command and never kept:
// a panel of the home board or the chart of a detached chart window.
struct ChartShortcutTarget {
  QString symbol;
  QString marketType;
  QString mode;
  QString interval;
  std::optional<QString> chartWindowKey;  // home panels only
  std::optional<QString> windowId;        // detached windows only
  // Pointer mode, active tool, viewport, drawings, indicators, chart image.
  ChartWindowModel* chart = nullptr;
  // Reloads the chart's candles; awaited, its failure reaches the caller.
  std::function<QCoro::Task<void>()> refresh;
};

// The window record under "windowEntry" in a command's arguments; none when
// there is nothing there or something else.
std::optional<AppWindowEntry> windowEntryFrom(const Value& arguments);

// The home board's panels, in board order, through the presentation bridge;
// empty while no board has registered there, so commands without a window
// entry find no chart.
std::vector<ChartWindowModel*> homeChartWindowsSnapshot();

// A panel's key on the home board, as the presentation bridge gives it.
QString homeChartWindowKey(const ChartWindowModel& panel);

// The first panel whose key is activeKey; the last panel when the key is
// empty or no panel has it; none for an empty board.
ChartWindowModel* activeHomeChartWindow(const std::vector<ChartWindowModel*>& panels, const QString& activeKey);

ChartShortcutTarget chartTargetFromHomePanel(ChartWindowModel& panel);

// The chart of the detached chart window with this id, when that window has
// registered its shortcut port.
std::optional<ChartShortcutTarget> chartTargetFromChartWindow(const QString& windowId);

// The command's chart: the detached window's own chart when the arguments
// carry a chart window's entry, the home board's active panel when they
// carry no entry, and none for any other window.
std::optional<ChartShortcutTarget> chartTargetFor(const CommandContext& context);

}  // namespace kw
