#include "kit/components/chart/chart_space_key_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace kw {

ChartSpaceKeyGuard::ChartSpaceKeyGuard(QWidget* child, QWidget* parent) : KitWidget(parent) {
  setObjectName(QString::fromLatin1(kFocusLabel));
  // Focus only on request: clicks bring it here, Tab passes it by.
  setFocusPolicy(Qt::NoFocus);
  child_ = child ? child : new QWidget;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child_);
  kitWatchTree(child_, this);
}

bool ChartSpaceKeyGuard::handleKeyEvent(const QKeyEvent& event) { return event.key() == Qt::Key_Space; }

bool ChartSpaceKeyGuard::holdsFocus() const {
  const QWidget* focused = QApplication::focusWidget();
  return focused && (focused == this || isAncestorOf(focused));
}

void ChartSpaceKeyGuard::watchWindow() {
  QWindow* now = window()->windowHandle();
  if (now == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = now;
  if (window_) window_->installEventFilter(this);
}

bool ChartSpaceKeyGuard::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
      watchWindow();
      break;
    // The override announcement too, so no QShortcut on space fires first.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (handleKeyEvent(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    default:
      break;
  }
  return KitWidget::event(event);
}

bool ChartSpaceKeyGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    if (event->type() == QEvent::MouseButtonPress) heldAtPress_ = holdsFocus() ? QApplication::focusWidget() : nullptr;
    return false;
  }
  kitWatchAddedChild(event, this);
  if (event->type() == QEvent::MouseButtonPress && !holdsFocus()) {
    // An enclosing click-focus widget may have taken it from inside the chart.
    QWidget* back = heldAtPress_ && isAncestorOf(heldAtPress_) ? heldAtPress_.data() : this;
    back->setFocus(Qt::MouseFocusReason);
  }
  return false;  // the press still reaches the chart
}

}  // namespace kw
