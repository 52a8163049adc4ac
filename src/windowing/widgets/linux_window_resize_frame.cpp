/*
 * Lays eight border widgets over the edges and corners of the wrapped content and turns a left
 * press on one into a resize request to the window-control service. One refresh step computes
 * their geometry and decides whether they show, and it runs again whenever the frame or its
 * top-level window changes. To learn of window changes the frame filters the events of the window
 * it currently sits in, and moves that filter when it lands in another. The resize itself is
 * requested by view id, or for the current window when no view encloses the frame.
 */
#include "windowing/widgets/linux_window_resize_frame.h"

#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "services/system/window_control_service.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace kw {

class LinuxWindowResizeFrame::Border final : public QWidget {
 public:
  Border(LinuxWindowResizeFrame* frame, Qt::Edges edges) : QWidget(frame), frame_(frame), edges_(edges) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(cursorFor(edges));
  }
  Qt::Edges edges() const { return edges_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Other buttons get the default handling, which ignores the press so that it travels on to the
    // parent.
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    e->accept();
    frame_->startResize(edges_);
  }

 private:
  static Qt::CursorShape cursorFor(Qt::Edges edges) {
    // Corners are tested first: top-left also contains the left edge and would otherwise get the
    // horizontal cursor.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge)) return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
  }

  LinuxWindowResizeFrame* frame_;
  Qt::Edges edges_;
};

LinuxWindowResizeFrame::LinuxWindowResizeFrame(QWidget* child, bool enabled, QWidget* parent)
    : QWidget(parent), child_(child), enabled_(enabled) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child_) layout->addWidget(child_);
  // Disabled, the array keeps its null pointers, so code that walks the borders must check
  // enabled_ first.
  if (!enabled_) return;
  const Qt::Edges all[] = {Qt::TopEdge,
                           Qt::BottomEdge,
                           Qt::LeftEdge,
                           Qt::RightEdge,
                           Qt::TopEdge | Qt::LeftEdge,
                           Qt::TopEdge | Qt::RightEdge,
                           Qt::BottomEdge | Qt::LeftEdge,
                           Qt::BottomEdge | Qt::RightEdge};
  for (size_t i = 0; i < borders_.size(); ++i) borders_[i] = new Border(this, all[i]);
  refreshBorders();
}

// Needs a frameless top-level window other than the frame itself, neither maximised nor
// full-screen. Equal minimum and maximum sizes mean that the window cannot be resized in either
// direction.
bool LinuxWindowResizeFrame::bordersActive() const {
  if (!enabled_) return false;
  const QWidget* top = window();
  if (!top || top == this || !top->isWindow()) return false;
  if (!(top->windowFlags() & Qt::FramelessWindowHint)) return false;
  if (top->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return false;
  return top->minimumSize() != top->maximumSize();
}

bool LinuxWindowResizeFrame::event(QEvent* e) {
  if (enabled_ && (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)) {
    QWidget* top = window();
    if (top != watchedWindow_) {
      // The old window must lose the filter, or its events would still arrive here after the move.
      if (watchedWindow_) watchedWindow_->removeEventFilter(this);
      watchedWindow_ = top;
      if (top && top != this) top->installEventFilter(this);
    }
    refreshBorders();
  }
  return QWidget::event(e);
}

bool LinuxWindowResizeFrame::eventFilter(QObject* watched, QEvent* e) {
  // Chrome changes (frameless, fixed size) and maximising reach the window.
  if (watched == watchedWindow_ && (e->type() == QEvent::WindowStateChange || e->type() == QEvent::Show ||
                                    e->type() == QEvent::Resize)) {
    refreshBorders();
  }
  // The base returns false, so the window still receives every event seen here.
  return QWidget::eventFilter(watched, e);
}

void LinuxWindowResizeFrame::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  refreshBorders();
}

// The borders are not in the layout, so they are placed by hand. In a 200 by 100 frame, b is 5 and
// c is 10: the top edge gets (10, 0, 180, 5) and the bottom-right corner (190, 90, 10, 10). The
// edges stop short of the corners, so no two areas overlap.
void LinuxWindowResizeFrame::refreshBorders() {
  if (!enabled_) return;
  const bool active = bordersActive();
  const int w = width();
  const int h = height();
  const int b = kBorderWidth;
  const int c = 2 * kBorderWidth;
  for (Border* border : borders_) {
    const Qt::Edges edges = border->edges();
    QRect r;
    if (edges == Qt::TopEdge) r = QRect(c, 0, w - 2 * c, b);
    else if (edges == Qt::BottomEdge) r = QRect(c, h - b, w - 2 * c, b);
    else if (edges == Qt::LeftEdge) r = QRect(0, c, b, h - 2 * c);
    else if (edges == Qt::RightEdge) r = QRect(w - b, c, b, h - 2 * c);
    else {
      const int x = (edges & Qt::LeftEdge) ? 0 : w - c;
      const int y = (edges & Qt::TopEdge) ? 0 : h - c;
      r = QRect(x, y, c, c);
    }
    border->setGeometry(r);
    border->setVisible(active);
    // Raised above the content, which would otherwise take the presses.
    if (active) border->raise();
  }
}

void LinuxWindowResizeFrame::startResize(Qt::Edges edges) {
  // The enclosing engine view names the window; without one, the runner's
  // main window is meant.
  for (QWidget* w = this; w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<EngineView*>(w)) {
      spawn(WindowControlService::startWindowResizeByViewId(view->viewId(), edges));
      return;
    }
  }
  spawn(WindowControlService::startCurrentWindowResize(edges));
}

}  // namespace kw
