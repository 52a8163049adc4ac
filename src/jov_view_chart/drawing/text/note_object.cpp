/*
 * Places, paints and hit-tests a label box tied to a noted point. geometry turns both anchors into
 * canvas positions and derives the box from them; painting, hit tests and the caret all start from
 * its result. Dragging the box spans three calls: hitTestHandles stores the pointer's offset,
 * updateHandle subtracts it on each move, and finishMoving clears it.
 */
#include "jov_view_chart/drawing/text/note_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

namespace kw {

NoteObject::NoteObject(MapperPtr mapper, ChartDataPoint at, double size, QString initial)
    : EditableTextObject(std::move(mapper), at, 2, size, std::move(initial), false) {}

std::optional<NoteObject::Geometry> NoteObject::geometry(const ToScreen& toScreen, bool forHit) const {
  const std::optional<QPointF> noted = canvas(start(), toScreen);
  const std::optional<QPointF> label = canvas(end(), toScreen);
  if (!noted || !label) return std::nullopt;
  QString shown = labelText();
  if (shown.isEmpty()) shown = forHit ? QStringLiteral("Note") : QStringLiteral(" ");
  Geometry g;
  g.noted = *noted;
  g.label = *label;
  // The box lies on the side away from the noted point; equal x counts as right. With the noted
  // point at x 100, a label point at 150 starts the box at 156, and one at 60 ends it at 54.
  g.right = label->x() >= noted->x();
  g.layout = layOut(shown, fontSize, kMaxLines);
  const QSizeF box(g.layout.size.width() + 2 * kPaddingX, g.layout.size.height() + 2 * kPaddingY);
  const double left = g.right ? label->x() + kGap : label->x() - box.width() - kGap;
  g.box = QRectF(QPointF(left, label->y() - box.height() / 2), box);
  g.textTopLeft = g.box.topLeft() + QPointF(kPaddingX, kPaddingY);
  return g;
}

bool NoteObject::hitTest(double index, double price) const {
  const std::optional<QPointF> pointer = mapped({index, price});
  // A null toScreen leaves placement to the mapper, hence the check before the call.
  const std::optional<Geometry> g = mapper() ? geometry(nullptr, true) : std::nullopt;
  if (!pointer || !g) return false;
  return inside(g->box.adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin), *pointer) ||
         DrawingGeometry::distanceToSegment(*pointer, g->noted, g->label) <= kHitMargin;
}

std::optional<int> NoteObject::hitTestHandles(double index, double price, double, double, double) const {
  const std::optional<QPointF> pointer = mapped({index, price});
  const std::optional<Geometry> g = mapper() ? geometry(nullptr, true) : std::nullopt;
  if (!pointer || !g) return std::nullopt;
  if (DrawingGeometry::length(*pointer - g->noted) <= kHandleReach) return 0;
  // The reach of 8 px exceeds the 6 px gap, so the part of the box nearest the label point yields
  // handle 1, not 2.
  if (DrawingGeometry::length(*pointer - g->label) <= kHandleReach) return 1;
  if (inside(g->box.adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin), *pointer)) {
    // This const test has a side effect: a later drag of handle 2 depends on the offset stored
    // here.
    grabOffset_ = *pointer - g->label;
    return 2;
  }
  return std::nullopt;
}

void NoteObject::updateHandle(int handle, double index, double price) {
  if (handle == 0) return setAnchor(0, {index, price});
  if (handle == 2 && mapper() && grabOffset_) {
    const std::optional<QPointF> pointer = mapped({index, price});
    if (!pointer) return;
    // The offset is in pixels, so the subtraction happens on the canvas before going back to data
    // units. A box grabbed 30 px right of its label point puts that point at x 170 when the
    // pointer is at 200.
    const QPointF label = *pointer - *grabOffset_;
    const ChartDataPoint at = mapper()->localToData(label);
    return setAnchor(1, {at.index, at.price});
  }
  // Handle 1 lands here, and so does handle 2 without a mapper or a stored offset; the label point
  // then goes to the pointer itself.
  setAnchor(1, {index, price});
}

void NoteObject::finishMoving() {
  PointDrawing::finishMoving();
  grabOffset_.reset();
}

void NoteObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<Geometry> g = geometry(toScreen, false);
  if (!g) return;
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  DrawingPainting::styledLine(canvas, g->noted, g->label, pen, LineStyle::solid);
  // Filled after the pointer line, so the box covers any part of the line that runs beneath it.
  canvas.fillRect(g->box, color);
  const QPointF edge(g->right ? g->box.left() : g->box.right(), g->box.center().y());
  DrawingPainting::styledLine(canvas, g->label, edge, pen, LineStyle::solid);
  paintText(canvas, g->layout, g->textTopLeft, Qt::white);
  if (editsInPlace() && isEditing && caretVisible) {
    // Measured again from the real label, since the painted layout of an empty note holds a space
    // that would push the caret right.
    const DrawingTextLayout typed = layOut(labelText(), fontSize, kMaxLines);
    paintCaret(canvas, g->textTopLeft + typed.endCaret(), typed.lineHeight, Qt::white);
  }
  if (isSelected || isHovered || isEditing) paintSelection(canvas, toScreen);
}

DrawingObject::Ptr NoteObject::copyWith(ChartDataPoint end, ChartDataPoint start) const {
  auto copy = std::make_shared<NoteObject>(mapper(), start, fontSize, text);
  copy->setAnchor(1, end);
  copyTextInto(*copy);
  return copy;
}

std::optional<QRectF> NoteObject::caretRect() const {
  const std::optional<Geometry> g = mapper() ? geometry(nullptr, false) : std::nullopt;
  if (!g) return std::nullopt;
  const DrawingTextLayout typed = layOut(labelText(), fontSize, kMaxLines);
  return QRectF(g->textTopLeft + typed.endCaret(), QSizeF(kCaretWidth, typed.lineHeight));
}

}  // namespace kw
