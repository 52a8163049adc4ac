#include "pages/blueprint/blueprint_canvas/blueprint_connection_painter.h"

namespace kw {

struct BlueprintConnectionPainter::Cache {};
BlueprintConnectionPainter::BlueprintConnectionPainter() : cache_(std::make_unique<Cache>()) {}
BlueprintConnectionPainter::~BlueprintConnectionPainter() = default;
void BlueprintConnectionPainter::paint(QPainter&, const BlueprintCanvasFrame&, QPointF, const QSet<QString>&, double) {}

}  // namespace kw
