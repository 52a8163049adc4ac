#include "pages/window/create_order/widgets/futures_price_tags.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace kw {

FuturesPriceTags::FuturesPriceTags(FuturesPriceTagsOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  sell_ = new PriceTag({.priceText = options_.sellPrice,
                        .gradient = kSellGradient,
                        .direction = PriceTagDirection::right,
                        .label = QStringLiteral("sell_to_open_short"),
                        .labelInset = QMarginsF(50, 5, 0, 0)},
                       this);
  // Drawn over the sell tag.
  buy_ = new PriceTag({.priceText = options_.buyPrice,
                       .gradient = kBuyGradient,
                       .direction = PriceTagDirection::left,
                       .label = QStringLiteral("buy_to_open_long"),
                       .labelInset = QMarginsF(10, 5, 0, 0)},
                      this);
  place();
}

void FuturesPriceTags::setOptions(FuturesPriceTagsOptions options) {
  options_ = std::move(options);  // the latest closure, also when equal
  PriceTagOptions buy = buy_->options();
  buy.priceText = options_.buyPrice;
  buy_->setOptions(std::move(buy));
  PriceTagOptions sell = sell_->options();
  sell.priceText = options_.sellPrice;
  sell_->setOptions(std::move(sell));
}

void FuturesPriceTags::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  place();
}

void FuturesPriceTags::place() {
  const double w = width();
  const int tag = static_cast<int>(std::lround(tagWidth(w)));
  buy_->setGeometry(0, 0, tag, kHeight);
  sell_->setGeometry(static_cast<int>(std::lround(sellLeft(w))), 0, tag, kHeight);
}

std::optional<int> FuturesPriceTags::directionAt(QPointF point, double areaWidth) {
  const QSizeF tag(tagWidth(areaWidth), kHeight);
  const double sellX = sellLeft(areaWidth);
  const bool inBuy = detail::PriceTagPainter::buildPath(tag, PriceTagDirection::left).contains(point);
  const bool inSell =
      detail::PriceTagPainter::buildPath(tag, PriceTagDirection::right).contains(point - QPointF(sellX, 0));
  if (!inBuy && !inSell) return std::nullopt;
  if (inBuy != inSell) return inBuy ? 0 : 1;
  // Overlapping outlines (a narrow area): the buy tag's slanted edge decides.
  const double s = detail::PriceTagPainter::slantOf(tag);
  const double t = std::clamp(point.y() / kHeight, 0.0, 1.0);
  return point.x() > tag.width() - s * t ? 1 : 0;
}

void FuturesPriceTags::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !options_.enabled) return;
  const std::optional<int> direction = directionAt(event->position(), width());
  if (!direction) return;
  const KitAction<int> press = options_.onPress;  // the owner may hand new options from inside it
  press(*direction);
}

}  // namespace kw
