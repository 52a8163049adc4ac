#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"

namespace kw {

QCoro::Task<void> BlueprintCanvasController::openQuickBacktestWindow(QObject*) { co_return; }
QCoro::Task<void> BlueprintCanvasController::openQuickDebugWindow(QObject*) { co_return; }
QCoro::Task<void> BlueprintCanvasController::stopQuickBacktestWindow() { co_return; }
QString BlueprintCanvasController::resolveLaunchSymbol(const QString&) const { return QStringLiteral("BTCUSDT"); }

}  // namespace kw
