#pragma once

class QPainter;

namespace kw {

// A builder cell that shows only what it paints: the table keeps its widget
// hidden and draws it in the body's own pass, where the widget stands, so a
// row of such cells costs the table no child widgets to paint. The widget
// still holds the cell's state and geometry; it takes no input.
class AppTablePaintedCell {
 public:
  virtual ~AppTablePaintedCell() = default;
  // Paints the cell in its own coordinates, as its paintEvent would on a
  // fresh painter.
  virtual void paintCell(QPainter& painter) const = 0;
};

}  // namespace kw
