#pragma once

#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <QHash>
#include <QPointF>
#include <QPointer>

class QLineEdit;
class QWidget;

namespace kw {

class BlueprintCanvasController;

// The inline constant fields of the shown cards: real line edits, one per
// row that has one, placed over the card by the world transform and
// removed when the card leaves the view.
class BlueprintInlineConstFields {
 public:
  BlueprintInlineConstFields(BlueprintCanvasController& canvas, QWidget* body);
  ~BlueprintInlineConstFields();
  // After a rebuild or a repaint that moved the view or a drag.
  void sync(const BlueprintCanvasFrame& frame, QPointF liveOffset, QPointF dragOffset, const QSet<QString>& dragIds);
  // Keyed "nodeId/paramKey".
  QLineEdit* fieldFor(const QString& nodeId, const QString& paramKey) const;

 private:
  BlueprintCanvasController* canvas_;
  QWidget* body_;
  QHash<QString, QPointer<QLineEdit>> fields_;
};

}  // namespace kw
