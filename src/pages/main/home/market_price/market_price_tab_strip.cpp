#include "pages/main/home/market_price/market_price_tab_strip.h"

#include "kit/style/kit_color.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kw {

namespace {

const QColor kSelected = KitColor(KitColorRole::strongText).resolve();
const QColor kIdle = KitColor(KitColorRole::secondaryText).resolve();
const QColor kAccent = KitColor(KitColorRole::accent).resolve();
const QColor kChevron = KitColor(KitColorRole::bodyText).resolve();
const QColor kArrowBack = KitColor(KitColorRole::pageBackground).resolve();

}  // namespace

MarketPriceTabStrip::MarketPriceTabStrip(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kHeight);
  setCursor(Qt::PointingHandCursor);
}

QSize MarketPriceTabStrip::sizeHint() const { return {static_cast<int>(contentWidth()), kHeight}; }

QFont MarketPriceTabStrip::captionFont() const {
  QFont f = font();
  f.setPixelSize(12);
  return f;
}

QRectF MarketPriceTabStrip::contentRect(int index) const {
  const QFontMetricsF metrics(captionFont());
  double left = 0;
  for (int i = 0; i < index; ++i) left += metrics.horizontalAdvance(captions_[i]) + kGap;
  const double width = index >= 0 && index < count() ? metrics.horizontalAdvance(captions_[index]) : 0;
  return {left, (kHeight - kTabHeight) / 2.0, width, static_cast<double>(kTabHeight)};
}

double MarketPriceTabStrip::contentWidth() const {
  if (captions_.isEmpty()) return 0;
  return contentRect(count() - 1).right();
}

QRectF MarketPriceTabStrip::tabRect(int index) const { return contentRect(index).translated(-offset(), 0); }

double MarketPriceTabStrip::maxOffset() const { return std::max(0.0, contentWidth() - width()); }

void MarketPriceTabStrip::setCaptions(const QStringList& captions) {
  if (captions == captions_) return;
  captions_ = captions;
  updateGeometry();
  clampOffset();
  updateActiveUnderline(false);
  update();
}

void MarketPriceTabStrip::setCurrentIndex(int index) {
  if (index == current_) return;
  current_ = index;
  updateActiveUnderline(true);
  update();
}

void MarketPriceTabStrip::updateActiveUnderline(bool animate) {
  const QRectF box = contentRect(current_);
  const double width = current_ >= 0 && current_ < count() ? box.width() : 0;
  if (std::abs(box.left() - underlineLeft_.target()) <= 0.5 && std::abs(width - underlineWidth_.target()) <= 0.5) {
    return;
  }
  const qint64 ms = animate && underlineWidth_.target() > 0 ? kUnderlineMs : 0;
  underlineLeft_.animateTo(box.left(), ms, QEasingCurve::OutCubic);
  underlineWidth_.animateTo(width, ms, QEasingCurve::OutCubic);
}

void MarketPriceTabStrip::scrollPairs(double distance) {
  const double target = std::clamp(scroll_.target() + distance, 0.0, maxOffset());
  scroll_.animateTo(target, kScrollMs, QEasingCurve::OutQuad);
}

void MarketPriceTabStrip::clampOffset() {
  const double clamped = std::clamp(scroll_.target(), 0.0, maxOffset());
  if (clamped != scroll_.target()) scroll_.animateTo(clamped, 0);
}

void MarketPriceTabStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  clampOffset();
}

void MarketPriceTabStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(captionFont());
  for (int i = 0; i < count(); ++i) {
    p.setPen(i == current_ ? kSelected : kIdle);
    p.drawText(tabRect(i), Qt::AlignCenter, captions_[i]);
  }
  if (underlineWidth_.value() > 0) {
    p.fillRect(QRectF(underlineLeft_.value() - offset(), height() - 2, underlineWidth_.value(), 2), kAccent);
  }
  const auto arrow = [&](bool left) {
    const QRectF box(left ? 0 : width() - kArrowWidth, 0, kArrowWidth, kHeight);
    QLinearGradient fade(left ? box.topLeft() : box.topRight(), left ? box.topRight() : box.topLeft());
    fade.setColorAt(0, kArrowBack);
    fade.setColorAt(1, Qt::transparent);
    p.fillRect(box, fade);
    // A 16 px chevron 4 px from the outer edge.
    const double x = left ? box.left() + 4 : box.right() - 4 - 16;
    const double cy = box.center().y();
    p.setPen(QPen(kChevron, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double tip = left ? x + 5 : x + 11;
    const double tail = left ? x + 10 : x + 6;
    const QPointF pts[3] = {QPointF(tail, cy - 5), QPointF(tip, cy), QPointF(tail, cy + 5)};
    p.drawPolyline(pts, 3);
  };
  if (canScrollLeft()) arrow(true);
  if (canScrollRight()) arrow(false);
}

void MarketPriceTabStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF at = event->position();
  if (canScrollLeft() && at.x() < kArrowWidth) {
    scrollPairs(-kArrowStep);
    return;
  }
  if (canScrollRight() && at.x() > width() - kArrowWidth) {
    scrollPairs(kArrowStep);
    return;
  }
  for (int i = 0; i < count(); ++i) {
    if (tabRect(i).contains(at)) {
      setCurrentIndex(i);
      if (onTap_) onTap_(i);
      return;
    }
  }
}

void MarketPriceTabStrip::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int step = delta.x() != 0 ? delta.x() : delta.y();
  if (step == 0 || maxOffset() <= 0) return;
  const double target = std::clamp(scroll_.target() - step / 2.0, 0.0, maxOffset());
  scroll_.animateTo(target, 0);
  event->accept();
}

}  // namespace kw
