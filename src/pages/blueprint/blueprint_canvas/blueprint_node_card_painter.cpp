#include "pages/blueprint/blueprint_canvas/blueprint_node_card_painter.h"

namespace kw {

struct BlueprintNodeCardPainter::Cache {};
BlueprintNodeCardPainter::BlueprintNodeCardPainter() : cache_(std::make_unique<Cache>()) {}
BlueprintNodeCardPainter::~BlueprintNodeCardPainter() = default;
void BlueprintNodeCardPainter::paint(QPainter&, const BlueprintCanvasFrame&, QPointF, const QSet<QString>&) {}

}  // namespace kw
