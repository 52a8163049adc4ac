/*
 * Runs the quick launches of the backtest and debug windows, and the stop of a backtest. The two
 * openers share one coroutine, runQuickLaunch, and differ in the flag they hold and the window
 * they open. It shows the blueprint's tab, awaits the compile check, packs the settings with
 * quickLaunchFor and awaits the window. The controller may go during an await, so a guard taken
 * beforehand is tested before the controller is used again.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"

#include "foundation/scheduler.h"
#include "pages/blueprint/blueprint_canvas/blueprint_quick_launch_range.h"
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/debug/blue_prints_debug_page.h"

namespace kw {

namespace {

// A symbol of " ethusdt " becomes "ETHUSDT"; an empty or blank one becomes "BTCUSDT".
QString launchSymbolOf(const BlueprintController& editor, const QString& blueprintId) {
  const QString symbol = editor.backtestChartSymbolFor(blueprintId).trimmed();
  return symbol.isEmpty() ? QStringLiteral("BTCUSDT") : symbol.toUpper();
}

// Keeps a launch flag on while its launch runs and clears it however the
// launch ends, failures included, unless the controller went meanwhile.
class LaunchFlagHold {
 public:
  LaunchFlagHold(ObservableValue<bool>& flag, LifetimeGuard guard) : flag_(&flag), guard_(std::move(guard)) {
    flag_->set(true);
  }
  ~LaunchFlagHold() {
    // The flag is a member of the controller, so the guard has to be tested before the pointer is
    // followed.
    if (guard_) flag_->set(false);
  }
  LaunchFlagHold(const LaunchFlagHold&) = delete;
  LaunchFlagHold& operator=(const LaunchFlagHold&) = delete;

 private:
  ObservableValue<bool>* flag_;
  LifetimeGuard guard_;
};

using WindowOpener = QCoro::Task<void> (*)(BackTestLaunch);

QCoro::Task<void> runQuickLaunch(BlueprintCanvasController* canvas, ObservableValue<bool>* flag, LifetimeGuard guard,
                                 WindowOpener open, QObject* context) {
  // A second launch of the same kind ends here quietly. Backtest and debug have separate flags, so
  // neither blocks the other.
  if (flag->current()) co_return;
  const BlueprintDocumentPtr document = canvas->activeBlueprint();
  if (!document) co_return;
  // Set only after both early exits and before the first await, so a repeated press during the
  // compile finds the flag on.
  const LaunchFlagHold hold(*flag, guard);
  canvas->openBlueprintTab(document->id());
  auto compiled = canvas->editor().validateBacktestLaunchCompile(context);
  const bool ok = co_await std::move(compiled);
  // The guard comes first: the next line uses the controller, which may have gone during the
  // compile.
  if (!guard || !ok) co_return;
  // Settings and time are read after the compile, so changes made while it ran are part of the
  // launch.
  const BackTestLaunch launch = BlueprintCanvasController::quickLaunchFor(canvas->editor(), *document, clock().nowMs());
  auto opening = open(launch);
  co_await std::move(opening);
}

}  // namespace

QCoro::Task<void> BlueprintCanvasController::openQuickBacktestWindow(QObject* context) {
  auto launch = runQuickLaunch(this, &quickBacktestLaunching_, lifetime_.guard(), &BackTestPage::openWindow, context);
  co_await std::move(launch);
}

QCoro::Task<void> BlueprintCanvasController::openQuickDebugWindow(QObject* context) {
  auto launch =
      runQuickLaunch(this, &quickDebugLaunching_, lifetime_.guard(), &BluePrintsDebugPage::openWindow, context);
  co_await std::move(launch);
}

QCoro::Task<void> BlueprintCanvasController::stopQuickBacktestWindow() {
  const LifetimeGuard guard = lifetime_.guard();
  auto stopping = editor_->stopToolbarExecution();
  co_await std::move(stopping);
  // If the controller went while the execution was stopping, the backtest windows are left open.
  if (!guard) co_return;
  // Debug windows stay open.
  auto closing = BackTestPage::closeOpenWindows();
  co_await std::move(closing);
}

QString BlueprintCanvasController::resolveLaunchSymbol(const QString& blueprintId) const {
  return launchSymbolOf(*editor_, blueprintId);
}

BackTestLaunch BlueprintCanvasController::quickLaunchFor(const BlueprintController& editor,
                                                         const BlueprintDocument& document, qint64 nowMs) {
  const QString interval = editor.activeExecutionInterval();
  const QString marketType = editor.activeExecutionMarketType();
  const QuickReplayRange range = resolveQuickReplayRange(interval, nowMs);
  // Both ends of the range come from one nowMs, so they belong together. The contract mode is
  // filled in for "futures" only and stays empty for every other market type.
  return {.blueprintId = document.id(),
          .blueprintName = editor.blueprintDisplayName(document),
          .contractMode = marketType == u"futures" ? editor.activeExecutionContractMode() : QString(),
          .endTimeMs = range.endTimeMs,
          .interval = interval,
          .marketType = marketType,
          .initialCapital = editor.activeExecutionInitialCapital(),
          .leverage = editor.activeExecutionLeverage(),
          .margin = editor.activeExecutionMargin(),
          .startTimeMs = range.startTimeMs,
          .symbol = launchSymbolOf(editor, document.id())};
}

}  // namespace kw
