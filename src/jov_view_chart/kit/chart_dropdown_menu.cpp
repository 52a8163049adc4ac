/*
 * Paints a column of texts and turns mouse events into one index handed to a callback. Painting
 * and hit testing depend on the same geometry: itemRect() maps an index to a rectangle and
 * indexAt() goes the other way, both using itemHeight(), the top padding and scroll_, so a change
 * in one must be matched in the other. The widget does not close itself on a choice; that is left
 * to the callback.
 */
#include "jov_view_chart/kit/chart_dropdown_menu.h"

#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace kw {
namespace {

using namespace chart_kit;

QFont itemFont() { return JovVisualFonts::text(ChartDropdownMenu::kItemFontSize, ChartDropdownMenu::kItemFontWeight); }

}  // namespace

ChartDropdownMenu::ChartDropdownMenu(QStringList texts, double radius, std::function<void(int)> onChosen)
    : texts_(std::move(texts)), radius_(radius), onChosen_(std::move(onChosen)) {
  // Without tracking, move events arrive only while a button is held, and the hover would not
  // follow the mouse.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

int ChartDropdownMenu::itemHeight() { return QFontMetrics(itemFont()).height() + 2 * kItemPaddingY; }

QSize ChartDropdownMenu::naturalSize() const {
  const QFontMetrics metrics(itemFont());
  int widest = 0;
  for (const QString& text : texts_) widest = std::max(widest, metrics.horizontalAdvance(text));
  // A widest text of 60 gives 60 + 28 + 1 = 89. The extra pixel leaves that text slightly more
  // than its measured width where paintEvent() elides.
  return {widest + 2 * kItemPaddingX + 1, int(texts_.size()) * itemHeight() + 2 * kVerticalPadding};
}

QRect ChartDropdownMenu::itemRect(int index) const {
  return {0, kVerticalPadding + index * itemHeight() - scroll_, width(), itemHeight()};
}

std::optional<int> ChartDropdownMenu::indexAt(QPoint position) const {
  if (!rect().contains(position)) return std::nullopt;
  const int y = position.y() + scroll_ - kVerticalPadding;
  // Must come before the division, which truncates towards zero: −3 / 30 would give item 0 for a
  // point in the top padding. With items 30 high and scroll_ at 40, a position of 25 gives 61 and
  // so item 2.
  if (y < 0) return std::nullopt;
  const int index = y / itemHeight();
  if (index >= texts_.size()) return std::nullopt;
  return index;
}

void ChartDropdownMenu::setHovered(std::optional<int> index) {
  if (index == hovered_) return;
  hovered_ = index;
  update();
}

void ChartDropdownMenu::mouseMoveEvent(QMouseEvent* event) { setHovered(indexAt(event->position().toPoint())); }

void ChartDropdownMenu::leaveEvent(QEvent*) { setHovered(std::nullopt); }

void ChartDropdownMenu::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Another button clears the remembered item, so a later release chooses nothing.
  pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : std::nullopt;
}

void ChartDropdownMenu::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const std::optional<int> index = indexAt(event->position().toPoint());
  const bool tapped = pressed_ && index == pressed_ && event->button() == Qt::LeftButton;
  // Reset before the callback, which comes last because it may close the menu.
  pressed_ = std::nullopt;
  if (tapped && onChosen_) onChosen_(*index);
}

void ChartDropdownMenu::wheelEvent(QWheelEvent* event) {
  event->accept();
  // The furthest scroll that still fills the box: 308 of content in a height of 128 gives 180, and
  // content that fits gives 0.
  const int most = std::max(0, naturalSize().height() - height());
  // Pixel deltas are used when the device reports them; otherwise a wheel notch of 120 moves by
  // one item. A positive delta scrolls back towards the top.
  const int step = event->pixelDelta().y() != 0 ? event->pixelDelta().y() : event->angleDelta().y() / 120 * itemHeight();
  const int next = std::clamp(scroll_ - step, 0, most);
  if (next == scroll_) return;
  scroll_ = next;
  // The items move under a still cursor without a move event, so the hover is worked out again
  // here.
  setHovered(indexAt(mapFromGlobal(QCursor::pos())));
  // Needed even after setHovered(), which repaints only when the index changes.
  update();
}

void ChartDropdownMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  QPainterPath shape;
  shape.addRoundedRect(box, radius_, radius_);
  QLinearGradient ground(box.topLeft(), box.bottomLeft());
  ground.setColorAt(0, QColor::fromRgba(kMenuTop));
  ground.setColorAt(1, QColor::fromRgba(kMenuBottom));
  painter.fillPath(shape, ground);

  // Keeps the lit rectangles of the first and last items inside the rounded corners.
  painter.setClipPath(shape);
  painter.setFont(itemFont());
  for (int i = 0; i < texts_.size(); ++i) {
    const QRect item = itemRect(i);
    if (!item.intersects(rect())) continue;
    const bool hovered = hovered_ == i;
    if (hovered) {
      QLinearGradient lit(item.topLeft(), item.topRight());
      lit.setColorAt(0, withAlpha(kAccent, 0.2));
      lit.setColorAt(0.5, withAlpha(kAccent, 0.4));
      lit.setColorAt(1, withAlpha(kAccent, 0.2));
      painter.fillRect(item, lit);
      QLinearGradient line(item.topLeft(), item.topRight());
      line.setColorAt(0, withAlpha(kAccent, 0.4));
      line.setColorAt(0.33, QColor::fromRgba(kAccent));
      line.setColorAt(0.67, QColor::fromRgba(kAccent));
      line.setColorAt(1, withAlpha(kAccent, 0.4));
      painter.fillRect(QRect(item.left(), item.top(), item.width(), 1), line);
      painter.fillRect(QRect(item.left(), item.bottom(), item.width(), 1), line);
    }
    painter.setPen(QColor::fromRgba(hovered ? kWhite : kSecondaryText));
    painter.drawText(item.adjusted(kItemPaddingX, kItemPaddingY, -kItemPaddingX, -kItemPaddingY),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(itemFont()).elidedText(texts_[i], Qt::ElideRight, item.width() - 2 * kItemPaddingX));
  }
}

}  // namespace kw
