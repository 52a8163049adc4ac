#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace kw {

// A drawing's text laid out for painting: lines broken only at "\n", at
// most a few of them, every line 1.2 font sizes tall whatever the glyphs.
struct DrawingTextLayout {
  QFont font{};
  QStringList lines{};
  double lineHeight = 0;
  // From a line's top to its baseline: the font's ascent share of the line.
  double baseline = 0;
  QSizeF size{};

  // Where a caret after the last shown character stands, from the top-left.
  QPointF endCaret() const;
};

// A drawing that carries a text and a font size: the free text, the note
// and the price note. The in-place editor sets isEditing and blinks
// caretVisible; the drawing only paints the caret.
class EditableTextObject : public PointDrawing {
 public:
  static constexpr double kLineHeight = 1.2;
  static constexpr double kCaretWidth = 1.4;

  // The lines of `text` at `fontSize` px, no more than `maxLines`.
  static DrawingTextLayout layOut(const QString& text, double fontSize, int maxLines);

  std::vector<DrawingToolbarActionId> toolbarActions() const override;
  // Whether the in-place editor opens on it (the price note shows a price).
  virtual bool editsInPlace() const { return true; }
  // The caret on the canvas while editing, for the input method's popup;
  // none when the drawing cannot be placed.
  virtual std::optional<QRectF> caretRect() const { return std::nullopt; }

  QString text;
  double fontSize = 14;
  bool isEditing = false;
  bool caretVisible = false;

 protected:
  EditableTextObject(MapperPtr mapper, ChartDataPoint at, int anchors, double size, QString text, bool caretVisible);

  // The copy's text, size, colour, width and editing state; dashed stays
  // dashed, any other line style becomes solid.
  void copyTextInto(EditableTextObject& copy) const;

  // Left and top edges inside, right and bottom edges outside.
  static bool inside(const QRectF& rect, QPointF point);
  static void paintText(QPainter& canvas, const DrawingTextLayout& layout, QPointF topLeft, const QColor& color);
  static void paintCaret(QPainter& canvas, QPointF top, double height, const QColor& color);
};

}  // namespace kw
