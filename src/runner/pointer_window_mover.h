#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace kw {

// Moves or resizes a window from the pointer until the button is released.
// Stands in where the window system refuses a system move or resize
// (startSystemMove()/startSystemResize() answer false, as on an X server
// without a window manager). A resize never goes below the window's own
// minimum size (800 x 600 for the main window).
class PointerWindowMover : public QObject {
  Q_OBJECT
 public:
  // Starts at the pointer's screen position `press`; ends itself on the
  // release, or when the window goes. At most one runs at a time.
  static PointerWindowMover* startMove(QWidget* window, QPoint press);
  static PointerWindowMover* startResize(QWidget* window, Qt::Edges edges, QPoint press);
  // The one running now, if any.
  static PointerWindowMover* active();

  ~PointerWindowMover() override;

  // The geometry the window gets with the pointer at `pointer`.
  QRect geometryFor(QPoint pointer) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PointerWindowMover(QWidget* window, Qt::Edges edges, QPoint press);
  static PointerWindowMover* start(QWidget* window, Qt::Edges edges, QPoint press);
  void finish();

  QPointer<QWidget> window_;
  Qt::Edges edges_;  // none: a move
  QPoint press_;
  QRect startGeometry_;
};

}  // namespace kw
