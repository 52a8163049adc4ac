#pragma once

#include <memory>

class QPainter;

namespace kw {

// A builder cell that shows only what it paints: the table keeps its widget
// hidden and draws it in the body's own pass, where the widget stands, so a
// row of such cells costs the table no child widgets to paint. The widget
// still holds the cell's state and geometry; it takes no input.
class AppTablePaintedCell {
 public:
  // Whether the table may draw the pixels it last drew for the cell again.
  enum class Pixels {
    paintedEachTime,
    // Kept while the cell's look, its size, the pixels beneath it and the
    // kit's palette and language stay: the cell reports each change of what
    // paintCell draws through lookChanged.
    keptWhileUnchanged,
  };

  explicit AppTablePaintedCell(Pixels pixels = Pixels::paintedEachTime);
  virtual ~AppTablePaintedCell();
  AppTablePaintedCell(const AppTablePaintedCell&) = delete;
  AppTablePaintedCell& operator=(const AppTablePaintedCell&) = delete;

  // Paints the cell in its own coordinates, as its paintEvent would on a
  // fresh painter.
  virtual void paintCell(QPainter& painter) const = 0;

 protected:
  // What paintCell draws changed (a text, a colour): the kept pixels go.
  void lookChanged();

 private:
  friend class AppTable;
  struct KeptPixels;

  Pixels pixels_;
  mutable std::unique_ptr<KeptPixels> kept_;  // filled by the table as it draws
};

}  // namespace kw
