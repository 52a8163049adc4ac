#pragma once

#include <memory>

class QPainter;
class QWidget;

namespace kw {

// A builder cell that shows only what it paints: the table keeps its widget
// hidden and draws it in the body's own pass, where the widget stands, so a
// row of such cells costs the table no child widgets to paint. The widget
// still holds the cell's state and geometry; it takes no input unless it
// asks for the pointer's. A cell may show itself as a widget for a while
// (an editor open): the table then neither draws it nor hands it input.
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

  // What of the pointer the cell takes while the table draws it.
  enum class Input {
    none,
    // The buttons' presses, double clicks and releases on the cell go to
    // its widget as the window would send them (a release to the cell its
    // press was on), after the table has seen the press; the pointer over
    // it shows the widget's cursor.
    pointer,
  };

  explicit AppTablePaintedCell(Pixels pixels = Pixels::paintedEachTime, Input input = Input::none);
  virtual ~AppTablePaintedCell();
  AppTablePaintedCell(const AppTablePaintedCell&) = delete;
  AppTablePaintedCell& operator=(const AppTablePaintedCell&) = delete;

  // Paints the cell in its own coordinates, as its paintEvent would on a
  // fresh painter.
  virtual void paintCell(QPainter& painter) const = 0;
  // The cell shows as its widget now, painting itself and taking its input.
  virtual bool showsAsWidget() const { return false; }

 protected:
  // What paintCell draws changed (a text, a colour): the kept pixels go.
  void lookChanged();
  // What showsAsWidget answers or what paintCell draws changed: the table
  // shows or hides the widget as it now answers and draws it again.
  void formChanged();

 private:
  friend class AppTable;
  struct KeptPixels;

  Pixels pixels_;
  Input input_;
  QWidget* placed_ = nullptr;                 // this cell's widget while a table holds it
  mutable std::unique_ptr<KeptPixels> kept_;  // filled by the table as it draws
};

}  // namespace kw
