/*
 * Shows a menu's rows in a fixed box, scrolls them and turns pointer events into the callbacks in
 * actions_. scrollOffset_ ties the parts together: rowRect subtracts it to place a row, rowAt adds
 * it back to find one, and the thumb's position follows from it. After a change of offset or size
 * placeRows must run, or the widgets no longer match the hit-testing. A callback may lead to the
 * panel's end, so handlers call it last or check a lifetime guard afterwards.
 */
#include "kit/widgets/menus/context_menu_panel.h"

#include "kit/style/context_menu_style.h"
#include "kit/widgets/menus/context_menu_row.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kw::detail {
namespace {

const st::ContextMenuStyle& menuStyle() { return st::contextMenu; }

// The panel's 1-px outline stays clear of the rows.
constexpr int kFrame = 1;

}  // namespace

// The scroll bar's thumb, above the rows; the panel handles its dragging.
class ContextMenuPanel::Thumb : public KitWidget {
 public:
  explicit Thumb(QWidget* parent) : KitWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color(menuStyle().scrollThumb));
    const double r = width() / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
  }
};

ContextMenuPanel::ContextMenuPanel(std::vector<ContextMenuItem> items, double width, double height, bool showIcons,
                                   bool isSubMenu, QWidget* parent)
    : KitWidget(parent), items_(std::move(items)), isSubMenu_(isSubMenu) {
  // Without tracking, mouse moves would arrive only while a button is held.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  // The viewport clips scrolled rows to the area inside the outline, and lets the pointer through
  // to the panel.
  viewport_ = new QWidget(this);
  viewport_->setAttribute(Qt::WA_TransparentForMouseEvents);
  rows_.reserve(items_.size());
  // rows_ keeps the order and indices of items_, dividers included, so one index serves both. The
  // viewport owns the rows as their parent.
  for (const ContextMenuItem& item : items_) rows_.push_back(new ContextMenuRow(item, showIcons, isSubMenu, viewport_));
  // Created after the viewport, so it stacks above it. placeRows uses both, so they must exist
  // before the first resize event.
  thumb_ = new Thumb(this);
  resize(kitPixels(width), kitPixels(height));
}

double ContextMenuPanel::contentHeight() const {
  return estimateContextMenuHeight(items_) + 2 * menuStyle().innerMargin;
}

double ContextMenuPanel::maxScrollOffset() const { return std::max(0.0, contentHeight() - height()); }

void ContextMenuPanel::scrollTo(double offset) {
  // A non-finite offset counts as 0. With 400 px of content in a 300-px box the limit is 100, so a
  // request for 130 gives 100.
  const double next = kitClamp(std::isfinite(offset) ? offset : 0, 0, maxScrollOffset());
  if (next == scrollOffset_) return;
  scrollOffset_ = next;
  placeRows();
}

QRectF ContextMenuPanel::scrollThumbRect() const {
  // Past this check maxScrollOffset() is above zero, so the division below is defined.
  if (!isScrollable()) return {};
  const double lane = height() - 2 * menuStyle().innerMargin;
  // The thumb takes the share of the lane that the box takes of the content, but not less than the
  // minimum. With 5-px margins, a 210-px box and 420 px of content, the lane is 200 and the thumb
  // 100; at offset 105 of 210 its top is 5 + 100 * 105 / 210 = 55.
  const double length = std::max(menuStyle().scrollThumbMinLength, lane * height() / contentHeight());
  const double top = menuStyle().innerMargin + (lane - length) * scrollOffset_ / maxScrollOffset();
  return QRectF(width() - menuStyle().scrollThumbInset - menuStyle().scrollThumbWidth, top, menuStyle().scrollThumbWidth, length);
}

ContextMenuRow* ContextMenuPanel::row(int index) const {
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(index)] : nullptr;
}

QRect ContextMenuPanel::rowRect(int index) const {
  if (!row(index)) return {};
  // For rows of 36, 13 and 36 scrolled by 20, row 2 starts at 5 + 49 - 20 = 34.
  const double top = menuStyle().innerMargin + contextMenuRowTop(items_, index) - scrollOffset_;
  return QRect(kFrame, qRound(top), width() - 2 * kFrame, qRound(contextMenuItemHeight(items_[size_t(index)])));
}

bool ContextMenuPanel::isRowOnScreen(int index) const {
  const QRect box = rowRect(index);
  return box.isValid() && box.intersects(rect());
}

std::optional<int> ContextMenuPanel::rowAt(double panelY) const {
  // The inverse of rowRect: in that same menu y = 34 becomes 34 - 5 + 20 = 49, the top of row 2.
  return hitTestContextMenu(items_, panelY - menuStyle().innerMargin + scrollOffset_);
}

void ContextMenuPanel::setHoveredRow(std::optional<int> index) {
  // An index without a row becomes none, so hovered_ can be dereferenced into row() without a null
  // check.
  if (index && !row(*index)) index.reset();
  if (hovered_ == index) return;
  if (hovered_) row(*hovered_)->setHovered(false);
  hovered_ = index;
  if (hovered_) row(*hovered_)->setHovered(true);
}

void ContextMenuPanel::resizeEvent(QResizeEvent*) {
  // A taller box lowers the largest offset. The rows are placed even when the offset stays,
  // because their width depends on the panel's.
  scrollOffset_ = std::min(scrollOffset_, maxScrollOffset());
  placeRows();
}

void ContextMenuPanel::placeRows() {
  viewport_->setGeometry(kFrame, kFrame, std::max(0, width() - 2 * kFrame), std::max(0, height() - 2 * kFrame));
  // rowRect speaks in panel coordinates; the viewport starts kFrame further in, so the shift is
  // taken back.
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) rows_[size_t(i)]->setGeometry(rowRect(i).translated(-kFrame, -kFrame));
  thumb_->setVisible(isScrollable());
  if (isScrollable()) {
    thumb_->setGeometry(scrollThumbRect().toRect());
    thumb_->raise();
  }
}

bool ContextMenuPanel::onThumbLane(QPointF at) const {
  // The lane reaches from 4 px left of the thumb to the panel's right edge, over the full height,
  // so a press beside the thumb also starts a drag.
  return isScrollable() && at.x() >= width() - menuStyle().scrollThumbInset - menuStyle().scrollThumbWidth - 4;
}

bool ContextMenuPanel::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverMove:
    case QEvent::HoverEnter: {
      const double y = static_cast<QHoverEvent*>(event)->position().y();
      // One movement can arrive both as a hover and as a mouse move; the shared lastPointerY_ lets
      // only the first be reported. Sideways movement changes no row and is dropped, and a thumb
      // drag reports nothing.
      if (!dragStartY_ && y != lastPointerY_) {
        lastPointerY_ = y;
        actions_.pointerAt(y);
      }
      break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
      // Forgets the height, so that coming back at the same one is reported again.
      lastPointerY_ = -1;
      actions_.pointerLeft();
      break;
    default:
      break;
  }
  return KitWidget::event(event);
}

void ContextMenuPanel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  const QPointF at = event->position();
  if (dragStartY_) {
    const double lane = height() - 2 * menuStyle().innerMargin - scrollThumbRect().height();
    // Pointer travel is scaled to scroll travel: with 100 px of free lane and a largest offset of
    // 210, a 10-px drag scrolls 21. Measuring from the drag's start keeps rounding from adding up.
    if (lane > 0) scrollTo(dragStartOffset_ + (at.y() - *dragStartY_) * maxScrollOffset() / lane);
    return;
  }
  if (at.y() == lastPointerY_) return;
  lastPointerY_ = at.y();
  actions_.pointerAt(at.y());
}

void ContextMenuPanel::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const QPointF at = event->position();
  // Tested before the rows, so grabbing the thumb does not press the row beneath it.
  if (event->button() == Qt::LeftButton && onThumbLane(at)) {
    dragStartY_ = at.y();
    dragStartOffset_ = scrollOffset_;
    return;
  }
  lastPointerY_ = at.y();
  // The pointerAt callback may end this panel; the guard is checked before any member is touched
  // again.
  const LifetimeGuard guard = lifetime().guard();
  actions_.pointerAt(at.y());
  if (!guard) return;
  pressedRow_ = rowAt(at.y());
  if (pressedRow_) actions_.pressed(*pressedRow_);
}

void ContextMenuPanel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (dragStartY_) {
    // The release that ends a drag is not a tap.
    dragStartY_.reset();
    return;
  }
  // Cleared before the callback runs, as nothing here may be touched after tapped().
  const std::optional<int> pressed = std::exchange(pressedRow_, std::nullopt);
  if (pressed && rect().contains(event->position().toPoint()) && rowAt(event->position().y()) == pressed) {
    actions_.tapped(*pressed);
  }
}

void ContextMenuPanel::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (!isScrollable()) return;
  const QPoint pixels = event->pixelDelta();
  // Touchpads report pixels; a wheel reports 120 per notch, which scrolls one row height. Turning
  // away from the user gives a positive delta and moves back towards the top.
  const double delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * menuStyle().rowHeight;
  scrollTo(scrollOffset_ - delta);
  // The rows moved under a still pointer.
  lastPointerY_ = event->position().y();
  actions_.pointerAt(lastPointerY_);
}

void ContextMenuPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1-px pen on whole pixels, which keeps the outline sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(color(menuStyle().panelBorder), 1));
  p.setBrush(color(menuStyle().panelFill));
  p.drawRoundedRect(box, menuStyle().radius, menuStyle().radius);
}

}  // namespace kw::detail
