#include "pages/main/market_trade/market_quotes_view_mode_button.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"

#include <QMouseEvent>
#include <QPainter>

namespace kw {

MarketQuotesViewModeButton::MarketQuotesViewModeButton(const QString& assetPath, QWidget* parent)
    : KitWidget(parent),
      icon_(IconWidget::svg(assetPath, {.size = kIconSize}, this)),
      look_(this, [this] { update(); }) {
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MarketQuotesViewModeButton::setSelected(bool selected) {
  if (shown_ && selected == selected_) return;
  selected_ = selected;
  if (shown_) {
    look_.animateTo(selected ? 1 : 0, kLookMs);
  } else {
    look_.start(selected ? 1 : 0, selected ? 1 : 0, 0);
  }
  shown_ = true;
  update();
}

void MarketQuotesViewModeButton::paintEvent(QPaintEvent*) {
  const double share = look_.value();
  if (share <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor border = color(KitColorRole::accent);
  QColor fill = border;
  border.setAlphaF(static_cast<float>(share));
  fill.setAlphaF(static_cast<float>(kFillOpacity * share));
  painter.setPen(QPen(border, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void MarketQuotesViewModeButton::mousePressEvent(QMouseEvent* event) {
  event->setAccepted(event->button() == Qt::LeftButton);
}

void MarketQuotesViewModeButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

void MarketQuotesViewModeButton::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  const QSize box = icon_->sizeHint();
  icon_->setGeometry((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(), box.height());
}

}  // namespace kw
