// Launching, stopping and restarting a backtest, and the window's clean-up.
#include "pages/window/backtest/controller/back_test_controller.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "pages/blueprint/index/runs/blueprint_backtest_data.h"

namespace kw {

namespace {

constexpr qint64 kRestartWaitStepMs = 16;
constexpr qint64 kRestartWaitUs = 3'000'000;

}  // namespace

bool BackTestController::isBacktestLaunchPending() const {
  return isLaunchPending_.current() && !host_.isBacktestReplayRunning().current();
}

bool BackTestController::isRestartablePausedBacktest() const {
  return host_.isBacktestReplayRunning().current() &&
         (isPlaybackPaused_.current() || host_.isBacktestReplayPaused().current());
}

bool BackTestController::canRestartBacktest() const {
  if (isBacktestLaunchPending()) return false;
  if (!host_.isBacktestReplayRunning().current()) return true;
  return isRestartablePausedBacktest();
}

void BackTestController::showWindowAlert(const QString& message, AppAlertType type) {
  QObject* context = windowContext_.data();
  if (context == nullptr) return;
  spawn(AppAlertDialog::show(context, message, type));
}

void BackTestController::resetForLaunch() {
  isLaunchPending_.set(true);
  hasCompletedRun_.set(false);
  isPlaybackPaused_.set(false);
  playbackCursor_.set(0);
  chart_.resetData();  // the candles and the series cache
  playbackFrames_.clear();
  lastChartFrameAtMs_ = 0;
  lastAppliedFrameIndex_ = -1;
  lastCapturedSourceIndex_ = -1;
  lastPublishedPlaybackIndex_ = -1;
  lastPublishedOrderCount_ = -1;
  lastPublishedLogCount_ = -1;
  chartUiSignal_.set(0);
  playbackSignal_.set(0);
  orderRecordsSignal_.set(0);
  logRecordsSignal_.set(0);
  chart_.setFollowLatest(true);
  chart_.clearScene();
}

QCoro::Task<void> BackTestController::startBacktest() {
  if (closed_ || !canRestartBacktest()) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  const int generation = ++runGeneration_;
  isLaunchPending_.set(true);
  const auto settle = [this, generation] {
    if (!closed_ && generation == runGeneration_) isLaunchPending_.set(false);
  };

  // A blueprint that left the workspace would make the editor replay its
  // active blueprint with this window's settings: refuse instead.
  if (host_.blueprintById(args_.blueprintId) == nullptr) {
    showWindowAlert(tr(QStringLiteral("blueprint_trade_mount_blueprint_missing")), AppAlertType::warning);
    settle();
    co_return;
  }

  if (host_.isBacktestReplayRunning().current()) {
    const bool stopped = co_await stopRunningBacktestBeforeRestart();
    if (!guard || closed_) co_return;
    if (!stopped) {
      settle();
      co_return;
    }
  }

  resetForLaunch();
  writeLaunchSettings(host_, launchSettingsOf(*this));

  try {
    auto replay = host_.runBacktestReplay(effectiveSymbol(), effectiveStartTimeMs(), effectiveEndTimeMs(),
                                          StrategyRunReplayOptions{});
    co_await std::move(replay);
  } catch (const BlueprintReplayDataUnavailableException& error) {
    if (!guard || closed_) co_return;
    showWindowAlert(error.text(), AppAlertType::error);
    settle();
    co_return;
  } catch (...) {
    if (guard && !closed_) settle();
    throw;
  }
  if (!guard || closed_) co_return;
  hasCompletedRun_.set(true);
  if (!isPlaybackPaused_.current()) applyChartFrame(true);
  settle();
}

QCoro::Task<bool> BackTestController::stopRunningBacktestBeforeRestart() {
  if (!host_.isBacktestReplayRunning().current()) co_return true;
  const LifetimeGuard guard = lifetime_.guard();
  co_await host_.stopToolbarExecution();
  const qint64 startedUs = clock().nowUs();
  while (guard && !closed_ && host_.isBacktestReplayRunning().current() &&
         clock().nowUs() - startedUs < kRestartWaitUs) {
    co_await scheduler().delay(kRestartWaitStepMs);
  }
  if (!guard || closed_) co_return false;
  if (!host_.isBacktestReplayRunning().current()) co_return true;
  showWindowAlert(tr(QStringLiteral("please_retry_later")), AppAlertType::warning);
  co_return false;
}

QCoro::Task<void> BackTestController::stopBacktest() {
  if (closed_) co_return;
  const LifetimeGuard guard = lifetime_.guard();
  stopRequested_ = true;
  isPlaybackPaused_.set(true);
  chart_.setFollowLatest(false);
  co_await host_.stopToolbarExecution();
  if (!guard || closed_) co_return;
  // A replay still winding down is finished by the running-flag listener.
  if (!host_.isBacktestReplayRunning().current()) {
    captureLatestPlaybackFrame(true);
    finishStopBacktestReset();
  }
}

void BackTestController::finishStopBacktestReset() {
  if (closed_) return;
  stopRequested_ = false;
  isPlaybackPaused_.set(true);
  chart_.setFollowLatest(true);
  if (!playbackFrames_.empty()) {
    playbackCursor_.set(0);
    lastAppliedFrameIndex_ = -1;
    chart_.resetSceneState();
    applyChartFrame(true);
  } else {
    chart_.clearScene();
    bump(chartUiSignal_);
  }
  bump(playbackSignal_);
}

void BackTestController::requestAutoStart() {
  if (closed_ || autoStartRequested_) return;
  autoStartRequested_ = true;
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard || closed_ || !canRestartBacktest()) return;
    spawn(startBacktest());
  });
}

}  // namespace kw
