#include "runner/pointer_window_mover.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace kw {
namespace {

PointerWindowMover*& current() {
  static PointerWindowMover* mover = nullptr;
  return mover;
}

}  // namespace

PointerWindowMover* PointerWindowMover::startMove(QWidget* window, QPoint press) { return start(window, {}, press); }

PointerWindowMover* PointerWindowMover::startResize(QWidget* window, Qt::Edges edges, QPoint press) {
  if (!edges) return nullptr;
  return start(window, edges, press);
}

PointerWindowMover* PointerWindowMover::active() { return current(); }

PointerWindowMover* PointerWindowMover::start(QWidget* window, Qt::Edges edges, QPoint press) {
  if (!window || !QCoreApplication::instance()) return nullptr;
  delete current();
  current() = new PointerWindowMover(window, edges, press);
  return current();
}

PointerWindowMover::PointerWindowMover(QWidget* window, Qt::Edges edges, QPoint press)
    : QObject(QCoreApplication::instance()), window_(window), edges_(edges), press_(press),
      startGeometry_(window->geometry()) {
  // The pointer is grabbed by the widget it was pressed on, so its moves
  // arrive anywhere on the screen while the button is held.
  QCoreApplication::instance()->installEventFilter(this);
}

PointerWindowMover::~PointerWindowMover() {
  if (current() == this) current() = nullptr;
}

QRect PointerWindowMover::geometryFor(QPoint pointer) const {
  const QPoint delta = pointer - press_;
  if (!edges_) return startGeometry_.translated(delta);
  const QSize minimum = window_ ? window_->minimumSize() : QSize();
  QRect g = startGeometry_;
  // The opposite edge stays put; the moved one stops at the minimum size.
  if (edges_ & Qt::LeftEdge) g.setLeft(qMin(g.left() + delta.x(), g.right() + 1 - minimum.width()));
  if (edges_ & Qt::RightEdge) g.setRight(qMax(g.right() + delta.x(), g.left() + minimum.width() - 1));
  if (edges_ & Qt::TopEdge) g.setTop(qMin(g.top() + delta.y(), g.bottom() + 1 - minimum.height()));
  if (edges_ & Qt::BottomEdge) g.setBottom(qMax(g.bottom() + delta.y(), g.top() + minimum.height() - 1));
  return g;
}

bool PointerWindowMover::eventFilter(QObject*, QEvent* event) {
  if (!window_) {
    finish();
    return false;
  }
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->buttons() == Qt::NoButton) {
        finish();
        return false;
      }
      const QRect next = geometryFor(mouse->globalPosition().toPoint());
      if (next != window_->geometry()) window_->setGeometry(next);
      return true;
    }
    case QEvent::MouseButtonRelease:
      finish();
      return false;
    default:
      return false;
  }
}

void PointerWindowMover::finish() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  if (current() == this) current() = nullptr;
  deleteLater();
}

}  // namespace kw
