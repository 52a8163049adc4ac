/*
 * Lays out and paints the multi-line text that text-carrying drawings share. layOut splits and
 * measures a string once; paintText then draws its lines and endCaret tells where paintCaret
 * should start, so text and caret rest on the same measurements. Positions in a layout count from
 * its top-left corner, and callers add the canvas position.
 */
#include "jov_view_chart/drawing/text/editable_text_object.h"

#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

QPointF DrawingTextLayout::endCaret() const {
  if (lines.isEmpty()) return {};
  const QFontMetricsF metrics(font);
  // Three lines at 12 px are 14.4 px tall each, so the caret's top is 28.8 px down.
  return {metrics.horizontalAdvance(lines.back()), lineHeight * double(lines.size() - 1)};
}

DrawingTextLayout EditableTextObject::layOut(const QString& text, double fontSize, int maxLines) {
  DrawingTextLayout laid;
  // A zero, negative or non-finite size falls back to 14.
  const double size = std::isfinite(fontSize) && fontSize > 0 ? fontSize : 14;
  laid.font = ChartTextPainter::chartFont(size);
  laid.lines = text.split(u'\n');
  // Extra lines are cut from the layout only, not from the drawing's text. At least one line
  // stays, even for a limit of 0.
  if (laid.lines.size() > maxLines) laid.lines.resize(std::max(1, maxLines));
  const QFontMetricsF metrics(laid.font);
  laid.lineHeight = kLineHeight * size;
  // With an ascent of 9 and a descent of 3, a 14.4 px line has its baseline at 10.8.
  const double glyphs = metrics.ascent() + metrics.descent();
  // The strut's spare height is shared above and below as the font's own
  // ascent and descent are.
  laid.baseline = glyphs > 0 ? laid.lineHeight * metrics.ascent() / glyphs : laid.lineHeight;
  double width = 0;
  for (const QString& line : laid.lines) width = std::max(width, metrics.horizontalAdvance(line));
  laid.size = QSizeF(width, laid.lineHeight * double(laid.lines.size()));
  return laid;
}

EditableTextObject::EditableTextObject(MapperPtr mapper, ChartDataPoint at, int anchors, double size, QString text,
                                       bool caretVisible)
    : PointDrawing(std::move(mapper), at, anchors), text(std::move(text)), fontSize(size), caretVisible(caretVisible) {}

std::vector<DrawingToolbarActionId> EditableTextObject::toolbarActions() const {
  using Id = DrawingToolbarActionId;
  return {Id::color, Id::fontSize, Id::lock, Id::remove};
}

void EditableTextObject::copyTextInto(EditableTextObject& copy) const {
  // Anchors are not copied here; the caller places the copy itself.
  copy.text = text;
  copy.fontSize = fontSize;
  copy.color = color;
  copy.setStrokeWidth(strokeWidth());
  copy.lineStyle = lineStyle == LineStyle::dashed ? LineStyle::dashed : LineStyle::solid;
  copy.isEditing = isEditing;
  copy.caretVisible = caretVisible;
}

bool EditableTextObject::inside(const QRectF& rect, QPointF point) {
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

void EditableTextObject::paintText(QPainter& canvas, const DrawingTextLayout& layout, QPointF topLeft,
                                   const QColor& color) {
  PainterSave saved(canvas);
  canvas.setFont(layout.font);
  canvas.setPen(color);
  double y = topLeft.y() + layout.baseline;
  for (const QString& line : layout.lines) {
    if (!line.isEmpty()) canvas.drawText(QPointF(topLeft.x(), y), line);
    // An empty line draws nothing but still takes its height.
    y += layout.lineHeight;
  }
}

void EditableTextObject::paintCaret(QPainter& canvas, QPointF top, double height, const QColor& color) {
  QPen pen(color, kCaretWidth);
  // Qt's default square cap would lengthen the caret by half its width, 0.7 px, at each end.
  pen.setCapStyle(Qt::FlatCap);
  canvas.setPen(pen);
  canvas.drawLine(top, top + QPointF(0, height));
}

}  // namespace kw
