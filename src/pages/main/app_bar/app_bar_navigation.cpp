/*
 * Places a row of child buttons by hand, shifted left by a scroll offset, and paints one line
 * under the active one. The ends of the underline are kept in unscrolled row coordinates and the
 * offset is subtracted when drawing, so scrolling during a glide does not disturb the animation. A
 * resize, a changed label and the wheel all lead to layoutItems, which clamps the offset, places
 * the buttons and works out the underline's target again.
 */
#include "pages/main/app_bar/app_bar_navigation.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"

#include <QPainter>
#include <QWheelEvent>

namespace kw {

AppBarNavigation::AppBarNavigation(QStringList labelKeys, std::function<void(int)> onTap, QWidget* parent)
    : KitWidget(parent), underline_(this, [this] { update(); }) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  for (int i = 0; i < labelKeys.size(); ++i) {
    auto* label = new TextWidget(TextWidgetOptions{.text = labelKeys.at(i),
                                                   .color = KitColorRole::bodyText,
                                                   .size = kLabelSize,
                                                   .softWrap = false});
    auto* button = new ButtonWidget(ButtonWidgetOptions{.type = ButtonWidgetType::child,
                                                        .onTap = [onTap, i] { onTap(i); },
                                                        .child = label,
                                                        .height = kRowHeight,
                                                        .padding = QMarginsF(kItemPadding, 0, kItemPadding, 0)},
                                    this);
    button->setObjectName(QStringLiteral("navItem%1").arg(i));
    items_.push_back(Item{button, label});
  }
  layoutItems();
}

void AppBarNavigation::setActiveIndex(int index) {
  // A repeated index must not restart the glide.
  if (index == active_) return;
  // The underline glides from where it is drawn now.
  const QRectF drawn = drawnUnderline();
  active_ = index;
  applyColors();
  // The drawn place was read before the ends change, since drawnUnderline interpolates between
  // them. A switch halfway through a glide therefore goes on from the halfway point.
  underlineFrom_ = drawn;
  underlineTo_ = underlineFor(index);
  // With no item on one side there is nothing to glide from or to, so the underline goes straight
  // to its final state.
  if (underlineFrom_.isEmpty() || underlineTo_.isEmpty()) {
    underline_.start(1, 1, 0);
  } else {
    underline_.start(0, 1, kUnderlineMs, QEasingCurve(QEasingCurve::OutCubic));
  }
  update();
}

void AppBarNavigation::applyColors() {
  for (int i = 0; i < itemCount(); ++i) {
    TextWidgetOptions options = items_[static_cast<size_t>(i)].label->options();
    options.color = i == active_ ? KitColorRole::strongText : KitColorRole::bodyText;
    items_[static_cast<size_t>(i)].label->setOptions(options);
  }
}

int AppBarNavigation::contentWidth() const {
  int width = 0;
  for (const Item& item : items_) width += item.button->sizeHint().width();
  return width;
}

// Buttons scrolled out of the row still have geometry outside it, hence the cut to the row's own
// rectangle.
QRect AppBarNavigation::itemsRect() const {
  QRect all;
  for (const Item& item : items_) {
    if (item.button->isVisible()) all = all.united(item.button->geometry());
  }
  return all.intersected(rect());
}

QSize AppBarNavigation::sizeHint() const { return QSize(contentWidth(), kRowHeight); }

bool AppBarNavigation::event(QEvent* event) {
  // An item's label changed its size (another language): the bar places the row anew.
  if (event->type() == QEvent::LayoutRequest) {
    layoutItems();
    updateGeometry();
  }
  return KitWidget::event(event);
}

// A button's x already has the offset taken off, so it is added back: at offset 30 the first
// button sits at -30 and its line starts at 0 + 15. This holds only while the buttons were placed
// with the current offset_.
QRectF AppBarNavigation::underlineFor(int index) const {
  if (index < 0 || index >= itemCount()) return {};
  const Item& item = items_[static_cast<size_t>(index)];
  // Under the label, in row coordinates without the scroll offset.
  const double left = item.button->x() + offset_ + kItemPadding;
  return QRectF(left, height() - kUnderlineHeight, item.label->sizeHint().width(), kUnderlineHeight);
}

void AppBarNavigation::layoutItems() {
  // Clamped again because the room may have grown: content 500 in a width of 300 allows 200, but
  // at width 400 the offset falls back to 100.
  setOffset(offset_);
  int x = -offset_;
  for (const Item& item : items_) {
    const int w = item.button->sizeHint().width();
    item.button->setGeometry(x, 0, w, height());
    x += w;
  }
  underlineTo_ = underlineFor(active_);
  // A running glide keeps its start and just gets the new target; at rest both ends must agree.
  if (!underline_.isRunning()) underlineFrom_ = underlineTo_;
  update();
}

void AppBarNavigation::setOffset(int offset) {
  offset_ = qBound(0, offset, qMax(0, contentWidth() - width()));
}

void AppBarNavigation::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  layoutItems();
}

void AppBarNavigation::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // A sideways delta wins over a vertical one. A usual wheel notch of 120 moves the row by 30
  // pixels.
  const int step = delta.x() != 0 ? delta.x() : delta.y();
  const int before = offset_;
  setOffset(offset_ - step / 4);
  if (offset_ != before) layoutItems();
  event->accept();
}

QRectF AppBarNavigation::drawnUnderline() const {
  if (!underline_.isRunning() || underlineFrom_.isEmpty()) return underlineTo_;
  const double t = underline_.value();
  // From x 15, width 40 to x 115, width 60, t = 0.5 gives x 65, width 50.
  return QRectF(underlineFrom_.x() + (underlineTo_.x() - underlineFrom_.x()) * t, underlineTo_.y(),
                underlineFrom_.width() + (underlineTo_.width() - underlineFrom_.width()) * t, underlineTo_.height());
}

void AppBarNavigation::paintEvent(QPaintEvent*) {
  if (active_ < 0 || active_ >= itemCount()) return;
  const QRectF line = drawnUnderline().translated(-offset_, 0);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(line, color(KitColorRole::accent));
}

}  // namespace kw
