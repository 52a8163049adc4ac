// Playback frames of a backtest, their controls and the chart frame step.
#include "pages/window/backtest/controller/back_test_controller.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "common/utils/value_readers.h"
#include "foundation/async.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

namespace keys = runtime::keys;

bool isEmptyState(const Value& state) { return !state.isMap() || state.size() == 0; }

qint64 intOf(const Value& value, qint64 fallback) { return value_readers::toInt(value).value_or(fallback); }

const Value& emptyScene() {
  static const Value empty = Value::object({});
  return empty;
}

// A list viewed without a copy: the editor's own list, valid while the
// editor holds it.
template <class T>
std::shared_ptr<const T> liveView(const T& list) {
  return std::shared_ptr<const T>(std::shared_ptr<const void>(), &list);
}

// A frozen copy of the editor's list; the last frame's copy while the list
// is unchanged.
template <class T>
std::shared_ptr<const T> frozenList(const T& live, const std::shared_ptr<const T>& last) {
  if (last && *last == live) return last;
  return std::make_shared<const T>(live);
}

}  // namespace

// ---- Frames ---------------------------------------------------------------------------

std::shared_ptr<const BackTestPlaybackFrame::OrderRecords> BackTestController::frameOrderRecords(bool force) const {
  if (!force && host_.isBacktestReplayRunning().current()) return nullptr;
  return frozenList(host_.backtestOrderRecords().items(),
                    playbackFrames_.empty() ? nullptr : playbackFrames_.back().orderRecords);
}

std::shared_ptr<const BackTestPlaybackFrame::LogRecords> BackTestController::frameLogRecords(bool force) const {
  if (!force && host_.isBacktestReplayRunning().current()) return nullptr;
  return frozenList(host_.runLogRecords().items(), playbackFrames_.empty() ? nullptr : playbackFrames_.back().logRecords);
}

void BackTestController::captureLatestPlaybackFrame(bool force) {
  if (closed_) return;
  const bool running = host_.isBacktestReplayRunning().current();
  if (playbackFrames_.empty() && !running && !hasCompletedRun_.current()) return;
  const Value state = host_.runtimeStateViewForBlueprint(args_.blueprintId);
  if (isEmptyState(state)) return;
  const qint64 index = intOf(state.value(keys::backtestIndex), -1);
  if (index < 0) return;
  if (!playbackFrames_.empty() && index < playbackFrames_.back().sourceIndex) {
    // The replay went back: a new run has begun.
    playbackFrames_.clear();
    playbackCursor_.set(0);
    lastAppliedFrameIndex_ = -1;
    chart_.resetSceneState();
  }
  if (!force && index == lastCapturedSourceIndex_) return;

  BackTestPlaybackFrame frame;
  frame.sourceIndex = index;
  frame.runtimeSnapshot = BlueprintBacktestRuntimeSnapshot::fromState(state, effectiveSymbol(), chart_.seriesCache());
  frame.runtimeSnapshot.baseEquity = BlueprintBacktestRuntimeSnapshot::equityBase(state);
  frame.summary = host_.backtestSummary().current();
  const bool freezeScene =
      force || isPlaybackPaused_.current() || host_.isBacktestReplayPaused().current() || !running;
  frame.chartVisualScene =
      freezeScene ? StrategyRunChart::freezeScene(host_.chartVisualSceneFor(args_.blueprintId)) : emptyScene();
  frame.orderRecords = frameOrderRecords(force);
  frame.logRecords = frameLogRecords(force);

  if (!playbackFrames_.empty() && playbackFrames_.back().sourceIndex == index) {
    playbackFrames_.back() = std::move(frame);
  } else {
    playbackFrames_.push_back(std::move(frame));
  }
  trimPlaybackFramesIfNeeded();
  lastCapturedSourceIndex_ = index;
}

void BackTestController::trimPlaybackFramesIfNeeded() {
  if (!host_.isBacktestReplayRunning().current()) return;
  const auto n = static_cast<qsizetype>(playbackFrames_.size());
  if (n <= kMaxRunningFrames) return;
  const qsizetype k = n - kMaxRunningFrames;
  // The first frame stays; the oldest after it go.
  playbackFrames_.erase(playbackFrames_.begin() + 1, playbackFrames_.begin() + 1 + k);
  if (!isPlaybackPaused_.current() && !host_.isBacktestReplayPaused().current()) {
    playbackCursor_.set(static_cast<qsizetype>(playbackFrames_.size()) - 1);
    return;
  }
  const qsizetype cursor = playbackCursor_.current();
  if (cursor > k) {
    playbackCursor_.set(cursor - k);
  } else if (cursor >= 1) {
    playbackCursor_.set(1);
  }
}

void BackTestController::advancePlaybackFrame(bool force) {
  if (closed_ || playbackFrames_.empty()) return;
  if (!force && (stopRequested_ || isPlaybackPaused_.current())) return;
  const auto last = static_cast<qsizetype>(playbackFrames_.size()) - 1;
  if (playbackCursor_.current() < last) {
    playbackCursor_.set(playbackCursor_.current() + 1);
  } else if (!host_.isBacktestReplayRunning().current()) {
    isPlaybackPaused_.set(true);  // the end of the frames
  }
}

void BackTestController::pausePlayback() {
  isPlaybackPaused_.set(true);
  chart_.setFollowLatest(false);
  if (host_.isBacktestReplayRunning().current()) host_.pauseBacktestReplayRuntime();
  bump(playbackSignal_);
}

void BackTestController::resumePlayback() {
  isPlaybackPaused_.set(false);
  chart_.setFollowLatest(true);
  if (host_.isBacktestReplayRunning().current()) host_.resumeBacktestReplayRuntime();
  bump(playbackSignal_);
}

const BackTestPlaybackFrame* BackTestController::currentPlaybackFrame() const {
  if (playbackFrames_.empty()) return nullptr;
  const auto last = static_cast<qsizetype>(playbackFrames_.size()) - 1;
  return &playbackFrames_[static_cast<size_t>(std::clamp<qsizetype>(playbackCursor_.current(), 0, last))];
}

// ---- Controls ---------------------------------------------------------------------------

void BackTestController::togglePlayback() {
  if (closed_) return;
  if (playbackFrames_.empty()) {
    if (canRestartBacktest()) spawn(startBacktest());
    return;
  }
  if (isPlaybackRunning()) {
    pausePlayback();
    return;
  }
  const auto last = static_cast<qsizetype>(playbackFrames_.size()) - 1;
  if (!host_.isBacktestReplayRunning().current() && playbackCursor_.current() >= last) playbackCursor_.set(0);
  resumePlayback();
  applyChartFrame(true);
}

void BackTestController::fastForwardPlayback() {
  if (closed_ || playbackFrames_.empty()) return;
  pausePlayback();
  seekToNearestFrameBySourceIndex(currentPlaybackSourceIndex() + resolvePlaybackSeekBars());
}

void BackTestController::rewindPlayback() {
  if (closed_ || playbackFrames_.empty()) return;
  pausePlayback();
  seekToNearestFrameBySourceIndex(currentPlaybackSourceIndex() - resolvePlaybackSeekBars());
}

void BackTestController::seekPlaybackProgress(double ratio) {
  if (closed_ || playbackFrames_.size() < 2) return;
  pausePlayback();
  const auto [first, last] = resolvePlaybackBounds();
  const double clamped = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
  seekToNearestFrameBySourceIndex(first + std::llround(static_cast<double>(last - first) * clamped));
}

void BackTestController::jumpToEnd() {
  if (closed_ || playbackFrames_.empty()) return;
  pausePlayback();
  chart_.setFollowLatest(true);
  playbackCursor_.set(static_cast<qsizetype>(playbackFrames_.size()) - 1);
  applyChartFrame(true);
}

void BackTestController::seekToNearestFrameBySourceIndex(qint64 target) {
  if (closed_ || playbackFrames_.empty()) return;
  const auto it = std::lower_bound(playbackFrames_.begin(), playbackFrames_.end(), target,
                                   [](const BackTestPlaybackFrame& f, qint64 t) { return f.sourceIndex < t; });
  auto index = static_cast<qsizetype>(it - playbackFrames_.begin());
  if (it == playbackFrames_.end()) {
    index = static_cast<qsizetype>(playbackFrames_.size()) - 1;
  } else if (it->sourceIndex != target && index > 0) {
    const qint64 before = target - playbackFrames_[static_cast<size_t>(index - 1)].sourceIndex;
    const qint64 after = it->sourceIndex - target;
    if (before <= after) --index;
  }
  playbackCursor_.set(index);
  applyChartFrame(true);
}

std::pair<qint64, qint64> BackTestController::resolvePlaybackBounds() const {
  const Value state = host_.runtimeStateViewForBlueprint(args_.blueprintId);
  const QString symbol = host_.backtestChartSymbolFor(args_.blueprintId);
  if (!symbol.isEmpty() && state.isMap()) {
    const BacktestChartSeriesCache::Series series = chart_.seriesCache().read(state, symbol);
    if (!series.time.empty() && !series.close.empty()) {
      const qint64 n = series.barCount();
      const qint64 first = std::clamp<qint64>(intOf(state.value(keys::backtestStartIndex), 0), 0, n - 1);
      return {first, n - 1};
    }
  }
  if (!playbackFrames_.empty()) return {playbackFrames_.front().sourceIndex, playbackFrames_.back().sourceIndex};
  return {0, 0};
}

qint64 BackTestController::resolvePlaybackSeekBars() const {
  if (playbackFrames_.empty()) return 1;
  const auto [first, last] = resolvePlaybackBounds();
  const qint64 span = std::max<qint64>(1, last - first);
  if (span <= 240) return 12;
  if (span <= 2400) return 48;
  if (span <= 24000) return 160;
  return 400;
}

// ---- What the views read -------------------------------------------------------------------

bool BackTestController::isPlaybackRunning() const {
  if (isPlaybackPaused_.current() || host_.isBacktestReplayPaused().current()) return false;
  if (host_.isBacktestReplayRunning().current()) return true;
  return playbackCursor_.current() < static_cast<qsizetype>(playbackFrames_.size()) - 1;
}

double BackTestController::playbackProgress() const {
  if (playbackFrames_.empty()) return 0;
  const auto [first, last] = resolvePlaybackBounds();
  const double ratio = static_cast<double>(currentPlaybackSourceIndex() - first) /
                       static_cast<double>(std::max<qint64>(1, last - first));
  return std::clamp(ratio, 0.0, 1.0);
}

BlueprintBacktestSummary BackTestController::playbackSummary() const {
  const BackTestPlaybackFrame* frame = currentPlaybackFrame();
  if (frame != nullptr && frame->summary) return *frame->summary;
  return host_.backtestSummary().current();
}

qint64 BackTestController::currentPlaybackSourceIndex() const {
  const BackTestPlaybackFrame* frame = currentPlaybackFrame();
  return frame != nullptr ? frame->sourceIndex : 0;
}

std::shared_ptr<const BackTestPlaybackFrame::OrderRecords> BackTestController::orderRecords() const {
  const auto& live = host_.backtestOrderRecords().items();
  const BackTestPlaybackFrame* frame = currentPlaybackFrame();
  if (frame == nullptr) return std::make_shared<const BackTestPlaybackFrame::OrderRecords>(live);
  return frame->orderRecords ? frame->orderRecords : liveView(live);
}

std::shared_ptr<const BackTestPlaybackFrame::LogRecords> BackTestController::logRecords() const {
  const auto& live = host_.runLogRecords().items();
  const BackTestPlaybackFrame* frame = currentPlaybackFrame();
  if (frame == nullptr) return std::make_shared<const BackTestPlaybackFrame::LogRecords>(live);
  return frame->logRecords ? frame->logRecords : liveView(live);
}

BlueprintBacktestRuntimeSnapshot BackTestController::runtimeSnapshot() const {
  if (const BackTestPlaybackFrame* frame = currentPlaybackFrame()) return frame->runtimeSnapshot;
  return BlueprintBacktestRuntimeSnapshot::fromState(host_.runtimeStateViewForBlueprint(args_.blueprintId),
                                                     effectiveSymbol(), chart_.seriesCache());
}

std::optional<double> BackTestController::playbackEquityBase() const {
  const BackTestPlaybackFrame* frame = currentPlaybackFrame();
  if (frame == nullptr) return std::nullopt;
  return frame->runtimeSnapshot.baseEquity;
}

double BackTestController::currentPrice() const {
  if (!chart_.candles().empty()) return chart_.candles().back().close;
  const std::vector<KLineEntity> candles = host_.backtestChartCandlesFor(args_.blueprintId);
  return candles.empty() ? 0 : candles.back().close;
}

// ---- Chart frames ------------------------------------------------------------------------------

void BackTestController::publishPlaybackUiSignals(bool force, const BackTestPlaybackFrame* frame) {
  if (closed_) return;
  const qint64 step = frame != nullptr ? frame->sourceIndex : lastAppliedFrameIndex_;
  const auto orders = static_cast<qint64>(frame != nullptr && frame->orderRecords
                                              ? frame->orderRecords->size()
                                              : host_.backtestOrderRecords().size());
  const auto logs = static_cast<qint64>(frame != nullptr && frame->logRecords ? frame->logRecords->size()
                                                                                : host_.runLogRecords().size());
  if (force || lastPublishedPlaybackIndex_ < 0 || std::abs(step - lastPublishedPlaybackIndex_) >= 2) {
    lastPublishedPlaybackIndex_ = step;
    bump(playbackSignal_);
  }
  if (force || orders != lastPublishedOrderCount_) {
    lastPublishedOrderCount_ = orders;
    bump(orderRecordsSignal_);
  }
  if (force || logs != lastPublishedLogCount_) {
    lastPublishedLogCount_ = logs;
    bump(logRecordsSignal_);
  }
}

qsizetype BackTestController::shownCandleCount() const {
  if (!chart_.candles().empty()) return static_cast<qsizetype>(chart_.candles().size());
  return static_cast<qsizetype>(host_.backtestChartCandlesFor(args_.blueprintId).size());
}

bool BackTestController::applyChartFrame(bool force) {
  if (closed_) return false;
  const Value state = host_.runtimeStateViewForBlueprint(args_.blueprintId);
  const BackTestPlaybackFrame* frame = currentPlaybackFrame();
  const qint64 index = frame != nullptr ? frame->sourceIndex : intOf(state.value(keys::backtestIndex), -1);
  if (!force && index == lastAppliedFrameIndex_ && !isEmptyState(state)) return false;

  chart_.syncDataCache(index, force, state, host_.backtestChartSymbolFor(args_.blueprintId));
  const qsizetype shown = shownCandleCount();
  if (!chart_.followsLatest()) chart_.syncViewportOffset(index, force, shown);
  chart_.refreshViewport(force, shown);
  const bool frozenScene =
      frame != nullptr && frame->chartVisualScene.isMap() && frame->chartVisualScene.size() > 0;
  chart_.syncVisualScene(index, frame != nullptr ? frame->runtimeSnapshot.timeMs : 0, force,
                         frozenScene ? frame->chartVisualScene : host_.chartVisualSceneFor(args_.blueprintId));

  lastAppliedFrameIndex_ = index;
  publishPlaybackUiSignals(force, frame);
  bump(chartUiSignal_);
  lastChartFrameAtMs_ = clock().nowMs();
  return true;
}

qint64 BackTestController::resolveChartFrameMinIntervalMs() {
  const qsizetype size = std::max({chart_.lastDataLength(), static_cast<qsizetype>(chart_.candles().size()),
                                   static_cast<qsizetype>(playbackFrames_.size())});
  if (size <= 0 || !chart_.hasChartData().current()) return 0;
  if (size <= 2000) return 60;
  if (size <= 8000) return 90;
  if (size <= 24000) return 130;
  return 180;
}

void BackTestController::requestChartFrame() {
  if (closed_) return;
  const qint64 minInterval = resolveChartFrameMinIntervalMs();
  if (minInterval > 0 && lastChartFrameAtMs_ > 0 && clock().nowMs() - lastChartFrameAtMs_ < minInterval) return;
  applyChartFrame(false);
}

}  // namespace kw
