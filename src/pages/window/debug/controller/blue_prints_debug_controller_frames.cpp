// The debug window's copy of the editor's frames, the bar timeline and the
// playback cursor.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

namespace keys = runtime::keys;

// Clamps into lo..hi; a range with hi below lo gives lo (malformed bars).
qint64 clampBar(qint64 value, qint64 lo, qint64 hi) { return hi < lo ? lo : std::clamp(value, lo, hi); }

// The bars the series of `symbol` give: from the first bar to show to the
// last bar every used series has; none without times or closes.
std::optional<std::pair<qint64, qint64>> seriesBounds(BacktestChartSeriesCache& cache, const Value& state,
                                                      const QString& symbol) {
  if (symbol.isEmpty() || !state.isMap()) return std::nullopt;
  const BacktestChartSeriesCache::Series series = cache.read(state, symbol);
  if (series.time.empty() || series.close.empty()) return std::nullopt;
  const qint64 last = series.barCount() - 1;
  return std::pair{
      std::clamp<qint64>(BluePrintsDebugController::toInt(state.get(keys::backtestStartIndex), 0), 0, last), last};
}

// The series' bounds, else the first and last frame's bars, else (0, 0).
std::pair<qint64, qint64> playbackBoundsOf(BacktestChartSeriesCache& cache, const Value& state, const QString& symbol,
                                           const BlueprintBacktestDebugFrames& frames) {
  if (const auto bounds = seriesBounds(cache, state, symbol)) return *bounds;
  if (!frames.empty()) return {frames.front().barIndex, frames.back().barIndex};
  return {0, 0};
}

}  // namespace

// ---- Frame sync -------------------------------------------------------------------

bool BluePrintsDebugController::syncDebugFrames(bool force) {
  if (closed_) return false;
  const BlueprintBacktestDebugFrames& source = host_.backtestDebugFramesViewFor(args_.blueprintId);
  const qint64 lastTimeMs = source.empty() ? -1 : source.back().timeMs;
  const qint64 lastBarIndex = source.empty() ? -1 : source.back().barIndex;
  const auto sourceCount = qsizetype(source.size());
  if (!force && sourceCount == lastSyncedFrameCount_ && lastTimeMs == lastSyncedFrameTimeMs_ &&
      lastBarIndex == lastSyncedFrameBarIndex_) {
    return false;
  }

  // A poll takes only what changed: the frames the editor dropped leave
  // the front, its newest of the window's is taken again (it may have been
  // replaced) and the new ones are appended. A forced sync (opening, a
  // replay starting or ending, a resume) takes the whole list afresh. The
  // frames are the editor's own, shared: only pointers are copied.
  const std::optional<size_t> newest = force ? std::nullopt : continuedDebugFrameIndex(debugFrames_, source);
  if (newest) {
    const qsizetype dropped = std::max<qsizetype>(qsizetype(debugFrames_.size()) - qsizetype(*newest) - 1, 0);
    retireOldestFrames(dropped);
    retireFrame(debugFrames_.sharedBack());
    debugFrames_.replace(debugFrames_.size() - 1, source.shared(*newest));
    for (size_t i = *newest + 1; i < source.size(); ++i) {
      debugFrames_.push_back(source.shared(i));
      frameTimes_.push_back(source[i].timeMs);
    }
    if (dropped > 0 && selectedFrameIndex_.current() >= 0) {
      selectedFrameIndex_.set(std::max<qsizetype>(selectedFrameIndex_.current() - dropped, 0));
    }
  } else {
    debugFrames_ = source;
    frameTimes_.clear();
    frameTimes_.reserve(source.size());
    for (const Frame& frame : source) frameTimes_.push_back(frame.timeMs);
  }

  if (qsizetype(debugFrames_.size()) > kMaxFrames) {
    const qsizetype dropped = qsizetype(debugFrames_.size()) - kMaxFrames;
    retireOldestFrames(dropped);
    if (selectedFrameIndex_.current() >= 0) selectedFrameIndex_.set(selectedFrameIndex_.current() - dropped);
    if (pinnedBarIndex_.current() >= 0) {
      pinnedBarIndex_.set(
          clampBar(pinnedBarIndex_.current(), debugFrames_.front().barIndex, debugFrames_.back().barIndex));
    }
  }

  dropNodeTraceCaches();
  // The count compared on the next poll is the editor's, so a list longer
  // than the window keeps reads as unchanged until it changes again.
  lastSyncedFrameCount_ = sourceCount;
  lastSyncedFrameTimeMs_ = lastTimeMs;
  lastSyncedFrameBarIndex_ = lastBarIndex;

  if (!debugFrames_.empty()) {
    const qsizetype last = qsizetype(debugFrames_.size()) - 1;
    if (isPaused_.current() && host_.isDebugReplayRunning().current()) {
      // Paused during a running replay: new frames do not move the cursor.
      followRuntimeBar_.set(false);
      if (pinnedBarIndex_.current() < 0) pinnedBarIndex_.set(playbackCursorBarIndex());
      const qsizetype exact = findExactFrameIndexByBar(pinnedBarIndex_.current());
      if (exact >= 0) {
        selectedFrameIndex_.set(exact);
      } else if (selectedFrameIndex_.current() < 0) {
        selectedFrameIndex_.set(0);
      }
    } else {
      if (followRuntimeBar_.current()) {
        pinnedBarIndex_.set(-1);
        selectedFrameIndex_.set(last);
      } else if (pinnedBarIndex_.current() >= 0) {
        const auto [start, end] = playbackDisplayBounds();
        pinnedBarIndex_.set(clampBar(pinnedBarIndex_.current(), start, end));
        selectedFrameIndex_.set(findExactFrameIndexByBar(pinnedBarIndex_.current()));
      }
      if (pinnedBarIndex_.current() < 0) {
        selectedFrameIndex_.set(std::clamp<qsizetype>(selectedFrameIndex_.current(), 0, last));
      }
      if (selectedFrameIndex_.current() > last) selectedFrameIndex_.set(last);
    }
    syncTimelineHoverToCursor();
    ensureSelectedNode();
  } else {
    selectedFrameIndex_.set(-1);
    pinnedBarIndex_.set(-1);
    selectedNodeId_.set(std::nullopt);
    syncTimelineHoverToCursor();
  }
  publishDebugUiSignals();
  return true;
}

std::optional<size_t> BluePrintsDebugController::continuedDebugFrameIndex(const BlueprintBacktestDebugFrames& local,
                                                                         const BlueprintBacktestDebugFrames& source) {
  if (local.empty() || source.empty()) return std::nullopt;
  const auto same = [](const Frame& a, const Frame& b) { return a.barIndex == b.barIndex && a.timeMs == b.timeMs; };
  // From the newest end: the window's newest frame lies a batch or so back.
  for (size_t k = source.size(); k-- > 0;) {
    if (!same(source[k], local.back())) continue;
    // Where the shorter of the two runs up to it begins, in the other.
    const bool lineUp = k + 1 <= local.size() ? same(local[local.size() - 1 - k], source.front())
                                              : same(local.front(), source[k + 1 - local.size()]);
    return lineUp ? std::optional<size_t>(k) : std::nullopt;
  }
  return std::nullopt;
}

void BluePrintsDebugController::retireOldestFrames(qsizetype count) {
  retiredFrames_.reserve(retiredFrames_.size() + size_t(count) + 1);
  for (qsizetype i = 0; i < count; ++i) retireFrame(debugFrames_.takeFront());
  frameTimes_.erase(frameTimes_.begin(), frameTimes_.begin() + std::min(count, qsizetype(frameTimes_.size())));
}

void BluePrintsDebugController::retireFrame(BlueprintBacktestDebugFrames::Shared frame) {
  retiredFrames_.push_back(std::move(frame));
  if (releaseRetiredTimer_.isActive()) return;
  releaseRetiredTimer_ = scheduler().post([this, guard = lifetime_.guard()] {
    if (guard) retiredFrames_.clear();
  });
}

void BluePrintsDebugController::resetFrameSyncSignature() {
  lastSyncedFrameCount_ = 0;
  lastSyncedFrameTimeMs_ = -1;
  lastSyncedFrameBarIndex_ = -1;
}

qsizetype BluePrintsDebugController::findExactFrameIndexByBar(qint64 bar) const {
  const auto it = std::lower_bound(debugFrames_.begin(), debugFrames_.end(), bar,
                                   [](const Frame& frame, qint64 wanted) { return frame.barIndex < wanted; });
  return it != debugFrames_.end() && it->barIndex == bar ? qsizetype(it - debugFrames_.begin()) : -1;
}

// ---- Runtime series and the timeline --------------------------------------------------

Value BluePrintsDebugController::runtimeState() const { return host_.runtimeStateViewForBlueprint(args_.blueprintId); }
QString BluePrintsDebugController::chartSymbol() const { return host_.backtestChartSymbolFor(args_.blueprintId); }

const std::vector<qint64>& BluePrintsDebugController::timeSeriesOf(const Value& state, const QString& symbol) const {
  static const std::vector<qint64> none;
  if (symbol.isEmpty() || !state.isMap()) return none;
  BacktestChartSeriesCache& cache = chart_.seriesCache();
  cache.ensureSymbol(symbol);
  return cache.timeSeries(BacktestChartSeriesCache::valuesOf(state, symbol).time);
}

const std::vector<qint64>& BluePrintsDebugController::timeSeries() const {
  return timeSeriesOf(runtimeState(), chartSymbol());
}

std::pair<qint64, qint64> BluePrintsDebugController::resolvePlaybackBounds() const {
  return playbackBoundsOf(chart_.seriesCache(), runtimeState(), chartSymbol(), debugFrames_);
}

BluePrintsDebugController::PlaybackSpan BluePrintsDebugController::playbackSpan() const {
  const Value state = runtimeState();
  const QString symbol = chartSymbol();
  const auto bounds = playbackBoundsOf(chart_.seriesCache(), state, symbol, debugFrames_);
  PlaybackSpan span{{}, bounds.first, bounds.second};
  const std::vector<qint64>& times = timeSeriesOf(state, symbol);
  if (times.empty()) {
    span.timeline = DebugTimelineView(&frameTimes_, 0, qsizetype(frameTimes_.size()) - 1);
  } else {
    const qint64 n = qint64(times.size());
    const qint64 from = std::clamp<qint64>(bounds.first, 0, n - 1);
    const qint64 to = std::clamp<qint64>(bounds.second, 0, n - 1);
    if (to >= from) span.timeline = DebugTimelineView(&times, from, to);
  }
  if (!symbol.isEmpty() && !span.timeline.empty()) {
    span.start = clampBar(bounds.first, 0, bounds.second);
    span.end = span.start + span.timeline.size() - 1;
  }
  return span;
}

DebugTimelineView BluePrintsDebugController::playbackTimeline() const { return playbackSpan().timeline; }

std::pair<qint64, qint64> BluePrintsDebugController::playbackDisplayBounds() const {
  const PlaybackSpan span = playbackSpan();
  return {span.start, span.end};
}

qint64 BluePrintsDebugController::resolveTimelineMsByBarIndex(qint64 bar, qint64 fallbackTimeMs) const {
  const PlaybackSpan span = playbackSpan();
  if (span.timeline.empty()) return fallbackTimeMs;
  return span.timeline.at(std::clamp<qint64>(bar - span.start, 0, span.timeline.size() - 1));
}

qint64 BluePrintsDebugController::resolvePlaybackBarIndex(const QString& symbol, qint64 bar, const Value& state) const {
  const PlaybackSpan span = playbackSpan();
  if (bar >= span.start && bar <= span.end) return bar;
  // Warm-up bars before the display start stay reachable.
  const std::vector<qint64>& times = timeSeriesOf(state, symbol);
  if (!times.empty()) return std::clamp<qint64>(bar, 0, qint64(times.size()) - 1);
  return clampBar(bar, span.start, span.end);
}

// ---- Cursor -------------------------------------------------------------------------

qint64 BluePrintsDebugController::currentBarIndex() const {
  const Value state = runtimeState();
  const qint64 runtimeBar = toInt(state.get(keys::backtestIndex), -1);
  if (host_.isDebugReplayRunning().current() && followRuntimeBar_.current() && !isPaused_.current() &&
      runtimeBar >= 0) {
    return runtimeBar;
  }
  const Frame* frame = currentFrame();
  return frame != nullptr && frame->barIndex >= 0 ? frame->barIndex : runtimeBar;
}

qint64 BluePrintsDebugController::playbackCursorBarIndex() const {
  if (!followRuntimeBar_.current() && pinnedBarIndex_.current() >= 0) return pinnedBarIndex_.current();
  const auto [start, end] = playbackDisplayBounds();
  return start < end ? std::clamp(currentBarIndex(), start, end) : start;
}

const BluePrintsDebugController::Frame* BluePrintsDebugController::currentFrame() const {
  const qsizetype index = selectedFrameIndex_.current();
  return index >= 0 && index < qsizetype(debugFrames_.size()) ? &debugFrames_[size_t(index)] : nullptr;
}

const BluePrintsDebugController::Frame* BluePrintsDebugController::currentPlaybackFrame() const {
  if (debugFrames_.empty()) return nullptr;
  if (pinnedBarIndex_.current() < 0) return currentFrame();
  const qsizetype index = findExactFrameIndexByBar(pinnedBarIndex_.current());
  return index >= 0 ? &debugFrames_[size_t(index)] : nullptr;
}

qsizetype BluePrintsDebugController::currentPlaybackOffset() const {
  const PlaybackSpan span = playbackSpan();
  if (span.timeline.empty()) return 0;
  return std::clamp<qint64>(playbackCursorBarIndex() - span.start, 0, std::max<qint64>(span.end - span.start, 0));
}

double BluePrintsDebugController::playbackProgressRatio() const {
  const qsizetype length = playbackTimelineLength();
  if (length <= 1) return 0.0;
  return std::clamp(double(currentPlaybackOffset()) / double(length - 1), 0.0, 1.0);
}

qint64 BluePrintsDebugController::currentPlaybackDisplayTimeMs() const {
  const DebugTimelineView timeline = playbackTimeline();
  if (timeline.empty()) {
    const Frame* frame = currentPlaybackFrame();
    return frame != nullptr ? frame->timeMs : 0;
  }
  const qsizetype offset = currentPlaybackOffset();
  return offset >= 0 && offset < timeline.size() ? timeline.at(offset) : 0;
}

qsizetype BluePrintsDebugController::recordedPlaybackLength() const {
  if (debugFrames_.empty()) return 0;
  const PlaybackSpan span = playbackSpan();
  // A timeline of the frame times holds recorded steps only.
  if (timeSeries().empty()) return span.timeline.size();
  return std::clamp<qint64>(debugFrames_.back().barIndex - span.start + 1, 0, span.timeline.size());
}

bool BluePrintsDebugController::isCursorPastRecordedSteps() const {
  // Following the replay the cursor is the runtime's bar, recorded by the
  // next poll; only a sought bar can stand ahead of the recording.
  const qint64 pinned = pinnedBarIndex_.current();
  if (followRuntimeBar_.current() || pinned < 0) return false;
  return debugFrames_.empty() || pinned > debugFrames_.back().barIndex;
}

void BluePrintsDebugController::seekToPlaybackOffset(qsizetype offset) {
  if (closed_) return;
  const PlaybackSpan span = playbackSpan();
  const qint64 reach = span.end - span.start;
  if (span.timeline.empty() || reach <= 0) return;
  followRuntimeBar_.set(false);
  setPlaybackCursor(span.start + std::clamp<qint64>(offset, 0, reach));
}

void BluePrintsDebugController::setPlaybackCursor(qint64 bar) {
  if (closed_) return;
  const auto [start, end] = playbackDisplayBounds();
  pinnedBarIndex_.set(clampBar(bar, start, end));
  selectedFrameIndex_.set(findExactFrameIndexByBar(pinnedBarIndex_.current()));
  syncTimelineHoverToCursor();
  ensureSelectedNode();
  applyChartFrame(true);
  publishDebugUiSignals();
}

// ---- Hover and drag on the ruler -------------------------------------------------------

void BluePrintsDebugController::setTimelineHover(std::optional<double> ratio) {
  if (closed_) return;
  if (!ratio && timelineDragging_) return;
  timelineHovering_ = ratio.has_value();
  timelineHoverRatio_.set(ratio && playbackTimelineLength() > 1 ? std::clamp(*ratio, 0.0, 1.0)
                                                                : playbackProgressRatio());
}

void BluePrintsDebugController::startTimelineDrag() {
  if (!closed_) timelineDragging_ = true;
}

void BluePrintsDebugController::endTimelineDrag() {
  if (closed_ || !timelineDragging_) return;
  timelineDragging_ = false;
  setTimelineHover(std::nullopt);
}

void BluePrintsDebugController::syncTimelineHoverToCursor() {
  if (!closed_ && !timelineHovering_) timelineHoverRatio_.set(playbackProgressRatio());
}

void BluePrintsDebugController::publishDebugUiSignals() {
  if (!closed_) bump(debugUiSignal_);
}

}  // namespace kw
