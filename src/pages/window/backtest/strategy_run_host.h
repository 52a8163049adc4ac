#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"
#include "pages/blueprint/index/runs/blueprint_order_record_reducer.h"
#include "pages/blueprint/index/controller/blueprint_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kw {

// How a replay runs: a backtest has neither flag, a debug replay both.
struct StrategyRunReplayOptions {
  bool debugReplay = false;
  bool debugTrace = false;
};

// What the strategy run windows (backtest and debug replay) use of the
// blueprint editor: its replay, the replay's shared flags, records and
// runtime state, and the active blueprint's execution settings. The editor
// controller implements it; tests hand the windows a fake.
//
// One replay runs in the whole application at a time; every window watches
// the same flags and reads the runtime state of its own blueprint.
class StrategyRunHost {
 public:
  virtual ~StrategyRunHost() = default;

  // ---- Shared replay state ---------------------------------------------------
  virtual ObservableValue<bool>& isBacktestReplayRunning() = 0;
  virtual ObservableValue<bool>& isBacktestReplayPaused() = 0;
  virtual ObservableValue<bool>& isDebugReplayRunning() = 0;
  // Bumped on every update of any blueprint's replay runtime state.
  virtual ObservableValue<int>& runtimeStateRevision() = 0;
  // The blueprint whose runtime state changed last.
  virtual QString runtimeStateBlueprintId() const = 0;
  // The backtest's trade list (newest first) and the editor's run log.
  virtual BlueprintOrderRecordList& backtestOrderRecords() = 0;
  virtual ObservableList<BlueprintLogRecord>& runLogRecords() = 0;
  virtual ObservableValue<BlueprintBacktestSummary>& backtestSummary() = 0;

  // ---- Runtime state of a blueprint's last replay (read-only views) --------
  virtual Value runtimeStateViewForBlueprint(const QString& blueprintId) const = 0;
  virtual QString backtestChartSymbolFor(const QString& blueprintId) const = 0;
  virtual Value chartVisualSceneFor(const QString& blueprintId) const = 0;
  virtual std::vector<KLineEntity> backtestChartCandlesFor(const QString& blueprintId) const = 0;
  virtual const BlueprintBacktestDebugFrames& backtestDebugFramesViewFor(
      const QString& blueprintId) const = 0;

  // ---- Replays -----------------------------------------------------------------
  // Replays the active blueprint in the worker; completes when the replay
  // has ended. Fails with BlueprintReplayDataUnavailableException when the
  // history candles cannot be loaded; everything else is reported by the
  // editor (run log, alerts) and the call returns normally.
  virtual QCoro::Task<void> runBacktestReplay(QString symbol, qint64 startTimeMs, qint64 endTimeMs,
                                              StrategyRunReplayOptions options) = 0;
  virtual QCoro::Task<void> stopToolbarExecution() = 0;
  virtual QCoro::Task<void> stopDebugReplay() = 0;
  virtual void pauseBacktestReplayRuntime() = 0;
  virtual void resumeBacktestReplayRuntime() = 0;
  virtual void pauseDebugReplayRuntime() = 0;
  virtual void resumeDebugReplayRuntime() = 0;
  // The active blueprint loses its replay state, frames, records and summary.
  virtual void resetBacktestSession() = 0;

  // ---- Workspace ----------------------------------------------------------------
  virtual BlueprintDocumentPtr blueprintById(const QString& blueprintId) const = 0;
  virtual QString blueprintDisplayName(const BlueprintDocument& document) const = 0;
  virtual void openBlueprintTab(const QString& blueprintId) = 0;

  // ---- Execution settings of the active blueprint -------------------------------
  virtual double activeExecutionFeeBps() const = 0;
  // The fee a document's execution settings name, in basis points (2 when
  // they name none), clamped to 0..500.
  virtual double executionFeeBpsOf(const BlueprintDocument& document) const = 0;
  virtual void setExecutionMarketType(const QString& value) = 0;
  virtual void setExecutionContractMode(const QString& text) = 0;
  virtual void setExecutionInterval(const QString& text) = 0;
  virtual void setExecutionInitialCapitalFromRaw(const QString& text) = 0;
  virtual void setExecutionMarginFromRaw(const QString& text) = 0;
  virtual void setExecutionLeverageFromRaw(const QString& text) = 0;
  virtual void setExecutionFeePercentFromRaw(const QString& text) = 0;
  virtual QStringList executionIntervals() const = 0;
};

// The run settings a launch hands the editor.
struct StrategyRunLaunchSettings {
  QString blueprintId;
  QString marketType;    // "spot" or "futures"
  QString contractMode;  // written for futures only, and only when not empty
  QString interval;
  double initialCapital = 0, margin = 0, leverage = 0, feePercent = 0;
};

// The launch settings of a run window's controller (either one: both have
// the same run-setting getters).
template <class Window>
StrategyRunLaunchSettings launchSettingsOf(const Window& window) {
  return {window.blueprintId(),       window.effectiveMarketType(),     window.effectiveContractMode(),
          window.effectiveInterval(), window.effectiveInitialCapital(), window.effectiveMargin(),
          window.effectiveLeverage(), window.effectiveFeePercent()};
}

// The first steps of a launch in either run window: the window's blueprint
// becomes the active one, its replay session is reset, and the run settings
// go into its execution settings, where the replay reads them.
void writeLaunchSettings(StrategyRunHost& host, const StrategyRunLaunchSettings& settings);

// The fee, in percent, a run window starts with: that of its own blueprint
// when the workspace holds it, else the active blueprint's.
double initialFeePercent(const StrategyRunHost& host, const QString& blueprintId);

// The clean-up of the backtest and debug windows when one closes: once no
// run window is left and no replay runs (checked up to 8 times, 60 ms
// apart), the editor's replay session is reset. Without the window manager
// it resets at once; with a run window still open, or a replay still
// running after the last check, it leaves the session alone.
QCoro::Task<void> clearReplayStateWhenLastRunWindowClosed(StrategyRunHost* host);

}  // namespace kw
