#include "kit/widgets/anchored_overlay_panel.h"

#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/widgets/kit_widget.h"

#include <QEvent>

#include <cmath>
#include <utility>

namespace kw {

AnchoredOverlayPanel::AnchoredOverlayPanel(QObject* parent) : QObject(parent) {
  // Every press, open or not: a new press ends a stale trigger skip (its
  // trigger's handler never ran) before it reaches the trigger.
  TopOverlayHost::pointerPresses().subscribe(
      [this](const TopOverlayHost::PointerPress& press) {
        ignoreTrigger_ = false;
        if (!content_ || !window_ || !press.target) return;
        if (press.target->window() != window_) return;  // another window's press
        if (inside(press.target, content_)) return;
        QWidget* trigger = trigger_ ? trigger_.data() : anchor_.data();
        const QRect triggerRect = anchorRect(trigger);
        if (!triggerRect.isNull() && triggerRect.contains(window_->mapFromGlobal(press.globalPosition))) {
          ignoreTrigger_ = true;
          finish(AnchoredPanelClose::triggerPress);
        } else {
          finish(AnchoredPanelClose::outsidePress);
        }
      },
      presses_);
}

AnchoredOverlayPanel::~AnchoredOverlayPanel() {
  onClosed = {};
  if (isOpen()) finish(AnchoredPanelClose::owner);
}

QRect AnchoredOverlayPanel::anchorRect(const QWidget* anchor) {
  if (!anchor || !anchor->isVisible()) return {};
  const QWidget* window = anchor->window();
  return {anchor == window ? QPoint() : anchor->mapTo(window, QPoint()), anchor->size()};
}

QSize AnchoredOverlayPanel::windowSize(const QWidget* anchor) {
  return anchor ? anchor->window()->size() : QSize();
}

bool AnchoredOverlayPanel::open(QWidget* anchor, QWidget* content, AnchoredPlacement placement, QWidget* trigger) {
  if (isOpen()) finish(AnchoredPanelClose::owner);
  if (!content) return false;
  const QRect rect = anchorRect(anchor);
  if (rect.isNull()) {
    content->deleteLater();
    return false;
  }
  TopOverlayHost* host = TopOverlayHost::of(anchor);
  anchor_ = anchor;
  trigger_ = trigger;
  window_ = host->root();
  placement_ = placement;
  openedAnchorRect_ = rect;
  content_ = content;
  host->add(content);
  watch(true);
  place();
  return true;
}

void AnchoredOverlayPanel::close() {
  if (isOpen()) finish(AnchoredPanelClose::owner);
}

void AnchoredOverlayPanel::setPlacement(AnchoredPlacement placement) {
  placement_ = placement;
  place();
}

void AnchoredOverlayPanel::place() {
  if (!content_ || !window_) return;
  const QRect a = placement_.followAnchor ? anchorRect(anchor_) : openedAnchorRect_;
  if (a.isNull()) return;  // going: its hide closes the panel
  const int outset = placement_.outset;
  const QSize size = content_->size() - QSize(2 * outset, 2 * outset);
  const QSize room = window_->size();
  const double left = placement_.align == AnchoredPlacement::Align::start
                          ? a.left()
                          : a.left() + a.width() / 2.0 - size.width() / 2.0;
  const double top = placement_.side == AnchoredPlacement::Side::below ? a.top() + a.height() + placement_.gap
                                                                       : a.top() - placement_.gap - size.height();
  const double margin = placement_.margin;
  const double x = kitClamp(left, margin, room.width() - margin - size.width());
  const double y = placement_.clampVertically ? kitClamp(top, margin, room.height() - margin - size.height()) : top;
  content_->move(static_cast<int>(std::lround(x)) - outset, static_cast<int>(std::lround(y)) - outset);
}

bool AnchoredOverlayPanel::takeTriggerPress() {
  return std::exchange(ignoreTrigger_, false);
}

bool AnchoredOverlayPanel::inside(const QWidget* widget, const QWidget* ancestor) const {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

void AnchoredOverlayPanel::watch(bool on) {
  for (const QPointer<QWidget>& w : watched_) {
    if (w) w->removeEventFilter(this);
  }
  watched_.clear();
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  connections_.clear();
  if (!on) return;
  // The anchor and every widget up to the window: a move of any of them
  // moves the anchor; the window's own close, hide and resize count too.
  for (QWidget* w = anchor_; w; w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.emplace_back(w);
    if (w == window_) break;
  }
  content_->installEventFilter(this);
  watched_.emplace_back(content_);
  // Deletions: a window deleted while shown is hidden first (windowGone
  // from the filter); these catch the rest.
  connections_.push_back(connect(anchor_, &QObject::destroyed, this, [this] {
    finish(window_ && window_->isVisible() ? AnchoredPanelClose::anchorGone : AnchoredPanelClose::windowGone);
  }));
  connections_.push_back(connect(content_, &QObject::destroyed, this, [this] {
    finish(window_ && window_->isVisible() ? AnchoredPanelClose::owner : AnchoredPanelClose::windowGone);
  }));
}

bool AnchoredOverlayPanel::eventFilter(QObject* watched, QEvent* event) {
  if (!content_) return false;
  const QEvent::Type type = event->type();
  if (watched == content_) {
    if (type == QEvent::Resize) place();
    return false;
  }
  if (watched == window_ && (type == QEvent::Close || type == QEvent::Hide)) {
    finish(AnchoredPanelClose::windowGone);
    return false;
  }
  if (watched == anchor_ && type == QEvent::Hide) {
    finish(AnchoredPanelClose::anchorGone);
    return false;
  }
  if (type == QEvent::Resize && watched == window_) {
    place();
  } else if ((type == QEvent::Move || type == QEvent::Resize) && watched != window_ && placement_.followAnchor) {
    place();
  }
  return false;
}

void AnchoredOverlayPanel::finish(AnchoredPanelClose reason) {
  QPointer<QWidget> content = content_;
  content_ = nullptr;
  watch(false);
  if (content) {
    content->hide();
    content->deleteLater();
  }
  anchor_ = nullptr;
  trigger_ = nullptr;
  window_ = nullptr;
  const KitAction<AnchoredPanelClose> closed = onClosed;  // the owner may reopen from inside it
  closed(reason);
}

}  // namespace kw
