/*
 * Paints, hit-tests and copies a free text hung from a single anchor. The layout is measured
 * afresh from the current text and font size whenever it is needed, so no stored size has to be
 * kept in step with edits. Text, rectangle and caret all start from the anchor as their top-left
 * corner.
 */
#include "jov_view_chart/drawing/text/text_object.h"

#include <QPainter>

namespace kw {

TextObject::TextObject(MapperPtr mapper, ChartDataPoint at, double size, QString initial)
    : EditableTextObject(std::move(mapper), at, 1, size, std::move(initial), true) {}

std::optional<QRectF> TextObject::textRect(const ToScreen& toScreen) const {
  const std::optional<QPointF> anchor = canvas(start(), toScreen);
  if (!anchor) return std::nullopt;
  // An empty text still has one line: no width, but 16.8 px of height at font size 14.
  return QRectF(*anchor, layout().size);
}

std::optional<QRectF> TextObject::textRect() const { return mapper() ? textRect(nullptr) : std::nullopt; }

bool TextObject::hitTest(double index, double price) const {
  const std::optional<QPointF> pointer = mapped({index, price});
  const std::optional<QRectF> rect = textRect();
  return pointer && rect && inside(rect->adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin), *pointer);
}

void TextObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> anchor = this->canvas(start(), toScreen);
  if (!anchor) return;
  const DrawingTextLayout laid = layout();
  paintText(canvas, laid, *anchor, color);
  if (isEditing && caretVisible) paintCaret(canvas, *anchor + laid.endCaret(), laid.lineHeight, color);
  finishPaint(canvas, toScreen);
}

void TextObject::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QRectF> rect = textRect(toScreen);
  if (!rect) return;
  canvas.setPen(QPen(color, 1));
  // drawRect also fills with the current brush, which could cover the text inside.
  canvas.setBrush(Qt::NoBrush);
  canvas.drawRect(rect->adjusted(-kSelectionMargin, -kSelectionMargin, kSelectionMargin, kSelectionMargin));
}

// The end point is ignored, as there is only one anchor.
DrawingObject::Ptr TextObject::copyWith(ChartDataPoint, ChartDataPoint start) const {
  auto copy = std::make_shared<TextObject>(mapper(), start, fontSize, text);
  // The constructor turns the caret on; this puts back the source's own caret and editing state.
  copyTextInto(*copy);
  return copy;
}

std::optional<QRectF> TextObject::caretRect() const {
  const std::optional<QRectF> rect = textRect();
  if (!rect) return std::nullopt;
  const DrawingTextLayout laid = layout();
  return QRectF(rect->topLeft() + laid.endCaret(), QSizeF(kCaretWidth, laid.lineHeight));
}

}  // namespace kw
