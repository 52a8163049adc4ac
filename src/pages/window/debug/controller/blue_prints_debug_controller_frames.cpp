// The debug window's copy of the editor's frames, the bar timeline and the
// playback cursor.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

// Stubs until the frame sync lands.
bool BluePrintsDebugController::syncDebugFrames(bool) { return false; }
void BluePrintsDebugController::resetFrameSyncSignature() {}
bool BluePrintsDebugController::canAppendDebugFrames(const std::deque<Frame>&, const std::vector<Frame>&) {
  return false;
}
std::pair<qint64, qint64> BluePrintsDebugController::resolvePlaybackBounds() const { return {0, 0}; }
qsizetype BluePrintsDebugController::findExactFrameIndexByBar(qint64) const { return -1; }
qint64 BluePrintsDebugController::resolveTimelineMsByBarIndex(qint64, qint64 fallbackTimeMs) const {
  return fallbackTimeMs;
}
qint64 BluePrintsDebugController::resolvePlaybackBarIndex(const QString&, qint64 bar, const Value&) const {
  return bar;
}
void BluePrintsDebugController::setPlaybackCursor(qint64) {}
void BluePrintsDebugController::syncTimelineHoverToCursor() {}
void BluePrintsDebugController::publishDebugUiSignals() {}
const std::vector<qint64>& BluePrintsDebugController::timeSeries() const {
  static const std::vector<qint64> none;
  return none;
}
Value BluePrintsDebugController::runtimeState() const { return host_.runtimeStateViewForBlueprint(args_.blueprintId); }
QString BluePrintsDebugController::chartSymbol() const { return host_.backtestChartSymbolFor(args_.blueprintId); }

DebugTimelineView BluePrintsDebugController::playbackTimeline() const { return {}; }
std::pair<qint64, qint64> BluePrintsDebugController::playbackDisplayBounds() const { return {0, 0}; }
qsizetype BluePrintsDebugController::currentPlaybackOffset() const { return 0; }
double BluePrintsDebugController::playbackProgressRatio() const { return 0; }
qint64 BluePrintsDebugController::playbackCursorBarIndex() const { return 0; }
qint64 BluePrintsDebugController::currentBarIndex() const { return -1; }
const BluePrintsDebugController::Frame* BluePrintsDebugController::currentFrame() const { return nullptr; }
const BluePrintsDebugController::Frame* BluePrintsDebugController::currentPlaybackFrame() const { return nullptr; }
qint64 BluePrintsDebugController::currentPlaybackDisplayTimeMs() const { return 0; }
void BluePrintsDebugController::seekToPlaybackOffset(qsizetype) {}
void BluePrintsDebugController::setTimelineHover(std::optional<double>) {}
void BluePrintsDebugController::startTimelineDrag() {}
void BluePrintsDebugController::endTimelineDrag() {}

}  // namespace kw
