#include "pages/blueprint/blueprint_canvas/blueprint_connection_lines.h"

#include <QPainter>

namespace kw {

QColor flowKindColor(BlueprintFlowKind) { return QColor::fromRgba(0xFF32A5E4); }
std::vector<CanvasConnectionLine> buildConnectionLines(const CanvasConnectionLineInputs&) { return {}; }
bool isLineVisible(const CanvasConnectionLine&, const QRectF&) { return false; }
CanvasConnectionLineSets splitConnectionLines(const std::vector<CanvasConnectionLine>&, const QRectF&,
                                              const QSet<QString>&) {
  return {};
}
QPainterPath buildBlueprintConnectionPath(QPointF start, QPointF end) {
  QPainterPath path(start);
  path.lineTo(end);
  return path;
}
void drawConnectionCurve(QPainter& painter, const QPainterPath& path, bool, double) { painter.drawPath(path); }
qint64 DashFlowTicker::intervalForCount(int) { return 33; }
void DashFlowTicker::setActive(bool active, int) { active_ = active; }
double DashFlowTicker::elapsedSeconds() const { return 0; }

}  // namespace kw
