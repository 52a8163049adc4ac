#include "pages/main/extension/market_rating_stars.h"

#include "kit/widgets/icons/icon_glyph.h"
#include "pages/main/extension/extension_market_texts.h"

#include <QPainter>

#include <cmath>

namespace kw {

MarketRatingStars::MarketRatingStars(double rating, double starSize, QWidget* parent)
    : KitWidget(parent), rating_(rating), starSize_(starSize) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MarketRatingStars::setRating(double rating) {
  if (rating == rating_ || (std::isnan(rating) && std::isnan(rating_))) return;
  rating_ = rating;
  update();
}

QSize MarketRatingStars::sizeHint() const { return {kitPixels(5 * starSize_), kitPixels(starSize_)}; }

void MarketRatingStars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, {0, 0}, rating_, starSize_);
}

void MarketRatingStars::paint(QPainter& painter, QPointF origin, double rating, double starSize) {
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(iconGlyphFont(starSize));
  const std::array<MarketStarKind, 5> stars = marketStarKinds(rating);
  for (int i = 0; i < 5; ++i) {
    const MarketStarKind kind = stars[i];
    const IconGlyph glyph = kind == MarketStarKind::full   ? IconGlyph::star()
                            : kind == MarketStarKind::half ? IconGlyph::starHalf()
                                                           : IconGlyph::starBorder();
    painter.setPen(QColor::fromRgba(kind == MarketStarKind::empty ? kMarketStarGrey : kMarketStarGold));
    painter.drawText(QRectF(origin.x() + i * starSize, origin.y(), starSize, starSize), Qt::AlignCenter, glyph.text());
  }
  painter.restore();
}

}  // namespace kw
