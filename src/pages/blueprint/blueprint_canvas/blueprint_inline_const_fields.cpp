#include "pages/blueprint/blueprint_canvas/blueprint_inline_const_fields.h"

#include <QLineEdit>

namespace kw {

BlueprintInlineConstFields::BlueprintInlineConstFields(BlueprintCanvasController& canvas, QWidget* body)
    : canvas_(&canvas), body_(body) {}
BlueprintInlineConstFields::~BlueprintInlineConstFields() = default;
void BlueprintInlineConstFields::sync(const BlueprintCanvasFrame&, QPointF, QPointF, const QSet<QString>&) {}
QLineEdit* BlueprintInlineConstFields::fieldFor(const QString& nodeId, const QString& paramKey) const {
  return fields_.value(nodeId + QLatin1Char('/') + paramKey);
}

}  // namespace kw
