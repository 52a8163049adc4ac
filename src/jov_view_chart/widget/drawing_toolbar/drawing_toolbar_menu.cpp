/*
 * Lays out choices as a column of equally sized rows, paints them with hover and press highlights,
 * and reports the index of a row that was both pressed and released. The constructor measures the
 * entries once, and the size hint, painting and hit testing all derive from that one row size.
 * Mouse handlers only change the hovered and pressed rows and ask for a repaint.
 */
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_menu.h"

#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_control.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kw {

namespace {

constexpr QRgb kHover = 0x14FFFFFF;
constexpr QRgb kPress = 0x26FFFFFF;

}  // namespace

DrawingToolbarMenu::DrawingToolbarMenu(std::vector<Entry> entries, bool centred, std::function<void(int)> chosen,
                                       QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), centred_(centred), chosen_(std::move(chosen)) {
  // Without tracking, moves arrive only while a button is held, and the hover highlight would not
  // follow the pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  // The widest and the tallest entry set the size of all rows, so a row's place follows from its
  // index alone.
  for (const Entry& entry : entries_) {
    const QSizeF content = entryContentSize(entry);
    rowWidth_ = std::max(rowWidth_, content.width() + 2 * kEntryPadding);
    rowHeight_ = std::max(rowHeight_, content.height() + 2 * kEntryPadding);
  }
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 51));
  shadow->setOffset(0, 2);
  shadow->setBlurRadius(8);
  setGraphicsEffect(shadow);
  // Must follow the loop, since the hint is computed from the row size found there.
  resize(sizeHint());
}

// Icon, gap and text side by side, the gap counted only when both are there: a 20 px icon with
// 30.2 px of text gives 20 + 6 + 30.2, rounded up to 57. The height is at least one line of text,
// even for a row with only an icon.
QSizeF DrawingToolbarMenu::entryContentSize(const Entry& entry) const {
  const QFontMetricsF metrics(ChartTextPainter::chartFont(kFontSize));
  const double text = entry.text.isEmpty() ? 0 : metrics.horizontalAdvance(entry.text);
  const double icon = entry.icon.isEmpty() ? 0 : entry.iconSize.width();
  const double gap = icon > 0 && text > 0 ? kIconGap : 0;
  const double height = std::max(entry.icon.isEmpty() ? 0 : entry.iconSize.height(), metrics.height());
  return QSizeF(std::ceil(icon + gap + text), std::ceil(height));
}

QSize DrawingToolbarMenu::sizeHint() const {
  // Three rows of 60 x 28 give 76 x 96. With no entries only the padding is left.
  return QSize(int(std::ceil(rowWidth_ + 2 * kPaddingX)),
               int(std::ceil(rowHeight_ * double(entries_.size()) + 2 * kPaddingY)));
}

QRectF DrawingToolbarMenu::entryRect(int index) const {
  return QRectF(kPaddingX, kPaddingY + rowHeight_ * index, rowWidth_, rowHeight_);
}

// Points in the menu's padding give no row. A point exactly on the edge shared by two rows counts
// for the upper one, as the rectangles include their edges and the search runs downwards.
std::optional<int> DrawingToolbarMenu::entryAt(QPointF at) const {
  for (int i = 0; i < int(entries_.size()); ++i) {
    if (entryRect(i).contains(at)) return i;
  }
  return std::nullopt;
}

void DrawingToolbarMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  painter.fillPath(box, QColor::fromRgba(kBackground));
  const QFont font = ChartTextPainter::chartFont(kFontSize);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  for (int i = 0; i < int(entries_.size()); ++i) {
    const Entry& entry = entries_[size_t(i)];
    const QRectF row = entryRect(i);
    // A row both pressed and hovered gets the press colour alone, not the two on top of each
    // other.
    if (pressed_ == i || hovered_ == i) {
      QPainterPath highlight;
      highlight.addRoundedRect(row, 4, 4);
      painter.fillPath(highlight, QColor::fromRgba(pressed_ == i ? kPress : kHover));
    }
    const QSizeF content = entryContentSize(entry);
    const double left = centred_ ? row.center().x() - content.width() / 2 : row.left() + kEntryPadding;
    double x = left;
    if (!entry.icon.isEmpty()) {
      const QRectF icon(QPointF(x, row.center().y() - entry.iconSize.height() / 2), entry.iconSize);
      DrawingToolbarControl::paintIcon(painter, entry.icon, icon);
      x = icon.right() + (entry.text.isEmpty() ? 0 : kIconGap);
    }
    if (!entry.text.isEmpty()) {
      painter.setPen(QColor::fromRgba(kText));
      painter.drawText(QRectF(x, row.top(), row.right() - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       entry.text);
    }
  }
}

void DrawingToolbarMenu::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<int> now = entryAt(event->position());
  // Repaints only when the pointer crosses into another row or off the rows, not on every move.
  if (now != hovered_) {
    hovered_ = now;
    update();
  }
  event->accept();
}

void DrawingToolbarMenu::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = entryAt(event->position());
    update();
  }
  event->accept();
}

void DrawingToolbarMenu::mouseReleaseEvent(QMouseEvent* event) {
  // The press is cleared before anything else, so a release of any button ends it, even one that
  // chooses nothing.
  const std::optional<int> pressed = std::exchange(pressed_, std::nullopt);
  event->accept();
  update();
  if (event->button() != Qt::LeftButton || !pressed || entryAt(event->position()) != pressed) return;
  if (chosen_) {
    // A copy, so the callable outlives this menu should the call destroy it; the index is a local
    // too.
    const std::function<void(int)> chosen = chosen_;
    chosen(*pressed);
  }
}

void DrawingToolbarMenu::leaveEvent(QEvent* event) {
  // No move event follows once the pointer is outside, so the highlight would otherwise stay on
  // the last row.
  hovered_.reset();
  update();
  QWidget::leaveEvent(event);
}

}  // namespace kw
