// The debug window's run settings, launch, pause, resume and stop, its
// poll and listeners, and its clean-up.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "pages/blueprint/index/runs/blueprint_backtest_data.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace kw {

namespace {

namespace keys = runtime::keys;

}  // namespace

qint64 DebugTimelineView::at(qsizetype i) const {
  // The source may have been reconverted since the view was taken.
  if (source_ == nullptr || i < 0 || i >= length_ || start_ + i >= qsizetype(source_->size())) {
    throw std::out_of_range("debug timeline index out of range");
  }
  return (*source_)[size_t(start_ + i)];
}

BluePrintsDebugController::BluePrintsDebugController(BluePrintsDebugControllerArgs args, StrategyRunHost& host)
    : StrategyRunSettings(RangeOrder::orderBounds),
      args_(std::move(args)),
      host_(host),
      chart_(StrategyRunChartPolicy::debug(), clock()),
      chartStyle_(StrategyRunChart::defaultStyle()),
      debugInstanceId_(reinterpret_cast<quintptr>(this)) {
  seedRunSettings(args_);
}

BluePrintsDebugController::~BluePrintsDebugController() {
  pollTimer_.cancel();
  chartSyncTimer_.cancel();
  lifetime_.release();
}

void BluePrintsDebugController::onInit() {
  if (closed_) return;
  seedRunSettings(args_);
  selectedFeePercent_.set(initialFeePercent(host_, args_.blueprintId));
  chartController().setDataRefreshMinInterval(std::chrono::milliseconds(kChartRefreshMinIntervalMs));
  chartController().setCrosshairBlocked(QStringLiteral("replay"), false);
  // A change of the chart settings drops a chart type chosen here.
  StrategyRunChart::followChartSettings(chartStyle_, chartUiSignal_, lifetime_);
  pollTimer_ = scheduler().periodic(kPollMs, [this, guard = lifetime_.guard()] {
    if (!guard || closed_) return;
    runGuarded("poll", [this] { onPoll(); });
  });
  host_.isDebugReplayRunning().changes(
      [this](const bool&) { runGuarded("replay flag", [this] { onDebugRunningChanged(); }); }, lifetime_);
  host_.runtimeStateRevision().changes(
      [this](const int&) {
        if (closed_ || host_.runtimeStateBlueprintId() != args_.blueprintId) return;
        scheduleChartSync(false);
      },
      lifetime_);
  syncTimelineHoverToCursor();
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard || closed_) return;
    runGuarded("ready", [this] { onReady(); });
  });
}

void BluePrintsDebugController::onReady() {
  syncDebugFrames(true);
  applyChartFrame(true);
  syncTimelineHoverToCursor();
}

void BluePrintsDebugController::onPoll() {
  const bool changed = syncDebugFrames(false);
  if (!changed) {
    const Value state = runtimeState();
    if (!state.isMap() || state.size() == 0) return;
    const qint64 index = toInt(state.value(keys::backtestIndex), -1);
    if (!chart_.candles().empty() && index == lastAppliedDisplayEndIndex_) return;
  }
  scheduleChartSync(changed);
}

void BluePrintsDebugController::onDebugRunningChanged() {
  if (closed_) return;
  syncDebugFrames(true);
  // A replay that ended while paused leaves the chart on the pinned bar.
  if (!host_.isDebugReplayRunning().current() && isPaused_.current()) return;
  scheduleChartSync(true);
}

void BluePrintsDebugController::runGuarded(const char* step, const std::function<void()>& body) {
  // A timer, listener or deferred step that fails reports it and leaves
  // the window as it was; the next poll tries again. A failure repeated
  // step after step is printed once.
  try {
    body();
  } catch (...) {
    const QString line = QStringLiteral("[BluePrintsDebug][") + args_.blueprintId + QStringLiteral("][instance=") +
                         QString::number(debugInstanceId_) + QStringLiteral("] ") + QLatin1String(step) +
                         QStringLiteral(": ") + describeException(std::current_exception());
    if (line == lastStepFailureLine_) return;
    lastStepFailureLine_ = line;
    debugPrint(line);
  }
}

void BluePrintsDebugController::resetForLaunch() {
  isPaused_.set(false);
  followRuntimeBar_.set(true);
  chart_.setFollowLatest(true);
  selectedFrameIndex_.set(-1);
  pinnedBarIndex_.set(-1);
  selectedNodeId_.set(std::nullopt);
  debugFrames_.clear();
  resetFrameSyncSignature();
  syncTimelineHoverToCursor();
  resetChartState();
  frameTimes_.clear();
  dropNodeTraceCaches();
  chartUiSignal_.set(0);
  debugUiSignal_.set(0);
}

void BluePrintsDebugController::showWindowAlert(const QString& message, AppAlertType type) {
  QObject* context = windowContext_.data();
  if (context == nullptr) return;
  spawn(AppAlertDialog::show(context, message, type));
}

void BluePrintsDebugController::onClose() {
  if (closed_) return;
  aboutToClose_.emit();
  closed_ = true;
  const bool debugRunning = host_.isDebugReplayRunning().current();
  pollTimer_.cancel();
  chartSyncTimer_.cancel();
  chartSyncPending_ = false;
  lifetime_.release();
  chart_.resetData();
  chart_.clearScene();
  chart_.close();
  debugFrames_.clear();
  frameTimes_.clear();
  releaseRetiredTimer_.cancel();
  retiredFrames_.clear();
  dropNodeTraceCaches();
  selectedNodeId_.set(std::nullopt);
  StrategyRunHost* host = &host_;
  if (debugRunning) {
    // Closing the window stops its running debug replay; a running backtest
    // is left alone.
    scheduler().post([host] { spawn(host->stopDebugReplay()); });
  }
  spawn(clearReplayStateWhenLastRunWindowClosed(host));
}

// ---- Run settings ------------------------------------------------------------------

void BluePrintsDebugController::changeChartStyle(ChartStyle style) {
  chartStyle_.set(chartStyle_.current()->copyWith(style));
}

void BluePrintsDebugController::setParametersPanelWidth(double width) { parametersPanelWidth_.set(width); }

bool BluePrintsDebugController::canStartReplay() const {
  return !host_.isBacktestReplayRunning().current() && !host_.isDebugReplayRunning().current() &&
         !isStartingReplay_.current();
}

bool BluePrintsDebugController::canStopReplay() const {
  return host_.isDebugReplayRunning().current() || isStartingReplay_.current();
}

// ---- Run control ------------------------------------------------------------------

QCoro::Task<void> BluePrintsDebugController::startDebugReplay() {
  if (closed_ || !canStartReplay()) co_return;
  const LifetimeGuard guard = lifetime_.guard();

  // A blueprint that left the workspace would make the editor replay its
  // active blueprint with this window's settings: refuse instead.
  if (host_.blueprintById(args_.blueprintId) == nullptr) {
    showWindowAlert(tr(QStringLiteral("blueprint_trade_mount_blueprint_missing")), AppAlertType::warning);
    co_return;
  }

  isStartingReplay_.set(true);
  resetForLaunch();
  writeLaunchSettings(host_, launchSettingsOf(*this));

  const StrategyRunReplayOptions traced{.debugReplay = true, .debugTrace = true};
  try {
    auto replay = host_.runBacktestReplay(effectiveSymbol(), effectiveStartTimeMs(), effectiveEndTimeMs(), traced);
    co_await std::move(replay);
  } catch (const BlueprintReplayDataUnavailableException& error) {
    if (!guard || closed_) co_return;
    showWindowAlert(error.text(), AppAlertType::error);
    isStartingReplay_.set(false);
    co_return;
  } catch (...) {
    if (guard && !closed_) isStartingReplay_.set(false);
    throw;
  }
  if (!guard || closed_) co_return;
  syncDebugFrames(true);
  if (!isPaused_.current()) applyChartFrame(true);
  isStartingReplay_.set(false);
}

void BluePrintsDebugController::pauseDebugReplay() {
  if (closed_ || !host_.isDebugReplayRunning().current() || isPaused_.current()) return;
  isPaused_.set(true);
  host_.pauseDebugReplayRuntime();
  followRuntimeBar_.set(false);
  chart_.setFollowLatest(false);
  setPlaybackCursor(toInt(runtimeState().value(keys::backtestIndex), currentBarIndex()));
}

void BluePrintsDebugController::resumeDebugReplay() {
  if (closed_ || !host_.isDebugReplayRunning().current() || !isPaused_.current()) return;
  isPaused_.set(false);
  host_.resumeDebugReplayRuntime();
  followRuntimeBar_.set(true);
  chart_.setFollowLatest(true);
  syncDebugFrames(true);
  applyChartFrame(true);
}

QCoro::Task<void> BluePrintsDebugController::stopDebugReplay() {
  if (closed_) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  co_await host_.stopDebugReplay();
  if (!guard || closed_) co_return;
  syncDebugFrames(true);
  applyChartFrame(true);
}

void BluePrintsDebugController::toggleReplayPlayback() {
  if (closed_) return;
  if (!host_.isDebugReplayRunning().current()) {
    spawn(startDebugReplay());
  } else if (isPaused_.current()) {
    resumeDebugReplay();
  } else {
    pauseDebugReplay();
  }
}

void BluePrintsDebugController::requestAutoStart() {
  if (closed_ || autoStartRequested_) return;
  autoStartRequested_ = true;
  // After the next frame, and only when nothing runs by then: a window
  // opened during another replay does not start by itself.
  scheduler().post([this, guard = lifetime_.guard()] {
    if (guard && !closed_ && canStartReplay()) spawn(startDebugReplay());
  });
}

// ---- Value coercions ------------------------------------------------------------------

qint64 BluePrintsDebugController::toInt(const Value& value, qint64 fallback) {
  return backtest_replay::toInt(value, fallback);
}

double BluePrintsDebugController::toDouble(const Value& value) {
  if (value.isInt()) return double(value.toInt());
  if (value.isReal()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double parsed = value.stringRef().trimmed().toDouble(&ok);
    if (ok) return parsed;
  }
  return std::nan("");
}

}  // namespace kw
