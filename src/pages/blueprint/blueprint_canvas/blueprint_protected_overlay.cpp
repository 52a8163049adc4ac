#include "pages/blueprint/blueprint_canvas/blueprint_protected_overlay.h"

namespace kw {

BlueprintProtectedOverlay::BlueprintProtectedOverlay(QWidget* body) : QWidget(body) {}
void BlueprintProtectedOverlay::setMessage(const QString& message) { message_ = message; }
void BlueprintProtectedOverlay::paintEvent(QPaintEvent*) {}
void BlueprintProtectedOverlay::mousePressEvent(QMouseEvent*) {}
void BlueprintProtectedOverlay::mouseReleaseEvent(QMouseEvent*) {}
void BlueprintProtectedOverlay::mouseMoveEvent(QMouseEvent*) {}
void BlueprintProtectedOverlay::wheelEvent(QWheelEvent*) {}

}  // namespace kw
