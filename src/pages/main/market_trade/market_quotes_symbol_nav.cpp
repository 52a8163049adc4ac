#include "pages/main/market_trade/market_quotes_symbol_nav.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kw {

MarketQuotesSymbolNav::MarketQuotesSymbolNav(QWidget* parent) : KitWidget(parent) {
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
}

QFont MarketQuotesSymbolNav::captionFont() const {
  QFont f = font();
  f.setPixelSize(static_cast<int>(kTextSize));
  return f;
}

void MarketQuotesSymbolNav::setTabs(const QStringList& keys, int selected) {
  const int next = keys.isEmpty() ? 0 : std::clamp(selected, 0, static_cast<int>(keys.size()) - 1);
  if (keys == keys_ && next == selected_) return;
  const bool captionsChanged = keys != keys_;
  keys_ = keys;
  selected_ = next;
  if (captionsChanged) measure();
  update();
}

QString MarketQuotesSymbolNav::tabText(int index) const {
  return index >= 0 && index < count() ? kw::tr(keys_.at(index)) : QString();
}

void MarketQuotesSymbolNav::measure() {
  const QFontMetricsF metrics(captionFont());
  boxes_.clear();
  double left = 0;
  for (int i = 0; i < count(); ++i) {
    const double width = std::ceil(metrics.horizontalAdvance(tabText(i))) + 2 * kPadding;
    boxes_.emplace_back(left, 0, width, kHeight);
    left += width + kGap;
  }
  offset_ = std::clamp(offset_, 0.0, maxOffset());
  updateGeometry();
}

double MarketQuotesSymbolNav::maxOffset() const {
  const double content = boxes_.empty() ? 0 : boxes_.back().right();
  return std::max(0.0, content - width());
}

QRectF MarketQuotesSymbolNav::tabRect(int index) const {
  if (index < 0 || index >= static_cast<int>(boxes_.size())) return {};
  return boxes_[static_cast<size_t>(index)].translated(-offset_, 0);
}

QSize MarketQuotesSymbolNav::sizeHint() const {
  return {boxes_.empty() ? 0 : static_cast<int>(std::ceil(boxes_.back().right())), kHeight};
}

void MarketQuotesSymbolNav::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(captionFont());
  const QColor accent = color(KitColorRole::accent);
  for (int i = 0; i < count(); ++i) {
    const QRectF box = tabRect(i);
    if (box.right() < 0 || box.left() > width()) continue;
    const bool selected = i == selected_;
    if (selected) {
      QColor fill = accent;
      fill.setAlphaF(static_cast<float>(kFillOpacity));
      painter.setPen(QPen(accent, 1));
      painter.setBrush(fill);
      painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
    painter.setPen(color(selected ? KitColorRole::strongText : KitColorRole::secondaryText));
    painter.save();
    painter.setClipRect(box);
    painter.drawText(box, Qt::AlignCenter, tabText(i));
    painter.restore();
  }
}

void MarketQuotesSymbolNav::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  for (int i = 0; i < count(); ++i) {
    if (tabRect(i).contains(event->position())) {
      if (onTap_) onTap_(i);
      return;
    }
  }
}

void MarketQuotesSymbolNav::scrollBy(double distance) {
  const double next = std::clamp(offset_ + distance, 0.0, maxOffset());
  if (next == offset_) return;
  offset_ = next;
  update();
}

void MarketQuotesSymbolNav::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int steps = delta.x() != 0 ? delta.x() : delta.y();
  if (steps == 0 || maxOffset() <= 0) {
    event->ignore();
    return;
  }
  scrollBy(-steps / 4.0);
  event->accept();
}

void MarketQuotesSymbolNav::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  offset_ = std::clamp(offset_, 0.0, maxOffset());
}

void MarketQuotesSymbolNav::kitChanged(KitChange change) {
  if (change == KitChange::locale) measure();
}

}  // namespace kw
