// The debug window's chart frames: the coalesced sync, the candles, the
// viewport, the scene and the chart area's signal.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

// Stubs until the chart frames land.
void BluePrintsDebugController::applyChartFrame(bool) {}
void BluePrintsDebugController::scheduleChartSync(bool) {}
bool BluePrintsDebugController::shouldSyncVisualScene(qint64, bool) const { return false; }
void BluePrintsDebugController::publishChartUiSignal(qint64, bool) {}
void BluePrintsDebugController::syncChartDataCache(qint64, bool, const Value&, const QString&) {}
void BluePrintsDebugController::logChartDebug(const QString&, qsizetype, const QString&, qint64,
                                              const std::vector<std::pair<QString, QString>>&) {}
void BluePrintsDebugController::resetChartState() {}
void BluePrintsDebugController::ensureChartFrameAppliedFromBuild(qsizetype, bool) {}

}  // namespace kw
