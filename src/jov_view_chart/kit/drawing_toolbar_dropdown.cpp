#include "jov_view_chart/kit/drawing_toolbar_dropdown.h"

#include "jov_view_chart/widget/top_overlay_host.h"

#include <QEvent>

#include <cmath>

namespace kw {
namespace {

// The point of rect an alignment names.
QPointF anchorPoint(const QRectF& rect, Qt::Alignment alignment) {
  double x = rect.left();
  if (alignment & Qt::AlignHCenter) x = rect.center().x();
  if (alignment & Qt::AlignRight) x = rect.right();
  double y = rect.top();
  if (alignment & Qt::AlignVCenter) y = rect.center().y();
  if (alignment & Qt::AlignBottom) y = rect.bottom();
  return {x, y};
}

bool within(const QWidget* ancestor, const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

}  // namespace

DrawingToolbarDropdown::DrawingToolbarDropdown(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  TopOverlayHost::pointerPresses().subscribe([this](const TopOverlayHost::PointerPress& p) { onPress(p.target); },
                                             lifetime_);
  rebuildTrigger();
}

DrawingToolbarDropdown::~DrawingToolbarDropdown() {
  lifetime_.release();
  if (popup_) {
    popup_->hide();
    popup_->deleteLater();
  }
}

QPointF DrawingToolbarDropdown::nudgeInside(const QRectF& rect, QSizeF bounds, double margin) {
  auto axis = [margin](double low, double high, double size) {
    double shift = 0;
    if (high > size - margin) shift = (size - margin) - high;
    if (low + shift < margin) shift = margin - low;
    return shift;
  };
  return {axis(rect.left(), rect.right(), bounds.width()), axis(rect.top(), rect.bottom(), bounds.height())};
}

QSize DrawingToolbarDropdown::sizeHint() const { return trigger_ ? trigger_->sizeHint() : QSize(0, 0); }

void DrawingToolbarDropdown::resizeEvent(QResizeEvent*) {
  if (trigger_) trigger_->setGeometry(rect());
}

void DrawingToolbarDropdown::rebuildTrigger() {
  if (!params_.builder) return;
  const LifetimeGuard guard = lifetime_.guard();
  QWidget* built = params_.builder([this, guard] { if (guard) toggle(); }, isOpen());
  if (built == trigger_) return;
  if (trigger_) {
    // It may be the widget whose tap got us here.
    trigger_->hide();
    trigger_->deleteLater();
  }
  trigger_ = built;
  if (trigger_) {
    trigger_->setParent(this);
    if (!testAttribute(Qt::WA_Resized)) resize(trigger_->sizeHint());
    trigger_->setGeometry(rect());
    trigger_->show();
  }
  updateGeometry();
}

void DrawingToolbarDropdown::toggle() {
  if (suppressToggle_) {
    suppressToggle_ = false;
    return;
  }
  if (isOpen()) {
    close();
  } else {
    open();
  }
}

void DrawingToolbarDropdown::open() {
  if (isOpen() || !params_.popupBuilder) return;
  TopOverlayHost* host = TopOverlayHost::of(this);
  if (!host || !host->root()) return;
  root_ = host->root();
  const LifetimeGuard guard = lifetime_.guard();
  QWidget* popup = params_.popupBuilder([this, guard](bool notify) { if (guard) close(notify); });
  if (!popup || !guard) return;
  popup->setParent(root_);
  popup->adjustSize();
  popup_ = popup;
  nudge_ = {};
  place();
  host->add(popup);
  if (!isVisible()) popup->hide();
  popup->installEventFilter(this);
  watchAncestors(true);
  rebuildTrigger();
}

void DrawingToolbarDropdown::close(bool notify) {
  if (!popup_) return;
  watchAncestors(false);
  // The press that closes it may still be on its way.
  popup_->hide();
  popup_->deleteLater();
  popup_ = nullptr;
  if (notify) rebuildTrigger();
}

// Hung from the trigger, then shifted inside the window.
void DrawingToolbarDropdown::place() {
  if (!popup_ || !root_) return;
  const QSizeF size = popup_->size();
  if (size.isEmpty() || root_->size().isEmpty()) return;
  const QRectF target(QPointF(mapTo(root_, QPoint(0, 0))), QSizeF(this->size()));
  const QPointF anchor = anchorPoint(target, params_.targetAnchor) + params_.offset;
  const QPointF follower = anchorPoint(QRectF(QPointF(0, 0), size), params_.followerAnchor);
  const QRectF unshifted(anchor - follower, size);
  const QPointF shift = nudgeInside(unshifted, QSizeF(root_->size()), params_.screenMargin);
  if (std::hypot(shift.x() - nudge_.x(), shift.y() - nudge_.y()) > 0.5) nudge_ = shift;
  popup_->move((unshifted.topLeft() + nudge_).toPoint());
}

void DrawingToolbarDropdown::watchAncestors(bool watch) {
  for (QWidget* w = this; w && w != root_; w = w->parentWidget()) {
    if (watch) {
      w->installEventFilter(this);
    } else {
      w->removeEventFilter(this);
    }
  }
  if (!root_) return;
  if (watch) {
    root_->installEventFilter(this);
  } else {
    root_->removeEventFilter(this);
  }
}

bool DrawingToolbarDropdown::eventFilter(QObject* watched, QEvent* event) {
  if (!popup_) return false;
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
      place();
      break;
    case QEvent::Show:
    case QEvent::Hide:
      if (watched == this) popup_->setVisible(isVisible());
      break;
    default:
      break;
  }
  return false;
}

// Every press of the application comes here before its widget.
void DrawingToolbarDropdown::onPress(QWidget* target) {
  suppressToggle_ = false;
  if (!popup_ || within(popup_, target)) return;
  close();
  // The trigger's own tap of this press must not open it again.
  if (within(this, target)) suppressToggle_ = true;
}

}  // namespace kw
