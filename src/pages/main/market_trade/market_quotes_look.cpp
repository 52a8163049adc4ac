#include "pages/main/market_trade/market_quotes_look.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace kw {

std::array<QRect, MarketQuotesLook::kColumnCount> MarketQuotesLook::columnRects(const QRect& box) {
  static constexpr std::array<int, kColumnCount> kShares{3, 2, 2, 2, 2, 2, 2};
  static constexpr int kTotal = 15;
  std::array<QRect, kColumnCount> out;
  int share = 0;
  int left = box.left();
  for (int i = 0; i < kColumnCount; ++i) {
    share += kShares[static_cast<size_t>(i)];
    const int right = box.left() + box.width() * share / kTotal;
    out[static_cast<size_t>(i)] = QRect(left, box.top(), right - left, box.height());
    left = right;
  }
  return out;
}

QColor MarketQuotesLook::changeTextColor(const std::optional<double>& percent) {
  if (!percent) return kWhite;
  return *percent >= 0 ? kRise : kFall;
}

QString MarketQuotesLook::changeArrowAsset(const std::optional<double>& percent) {
  return percent.value_or(0) >= 0 ? QStringLiteral("assets/svg/up.svg") : QStringLiteral("assets/svg/down.svg");
}

QString MarketQuotesLook::starAsset(bool favorite) {
  return favorite ? QStringLiteral("assets/svg/star_active.svg") : QStringLiteral("assets/svg/star.svg");
}

int MarketQuotesLook::gridColumnCount(double width) {
  const auto clampColumns = [](double n) {
    if (!std::isfinite(n)) return 1;
    return static_cast<int>(std::clamp(n, 1.0, double(kMaxGridColumns)));
  };
  const int byMinimum = clampColumns(std::ceil((width + 1) / 121));
  const int byMaximum = clampColumns(std::floor((width + 1) / 111));
  return std::max(byMinimum, byMaximum);
}

QColor MarketQuotesLook::cardBackground(const std::optional<double>& percent) {
  if (!percent) {
    QColor c = KitColor(KitColorRole::raised).resolve();
    c.setAlphaF(0.45);
    return c;
  }
  const double p = *percent;
  if (p >= 0) {
    if (p <= 0.5) return QColor(kQuotesRiseHalf);
    if (p <= 1) return QColor(kQuotesRiseOne);
    if (p <= 3) return QColor(kQuotesRiseThree);
    return QColor(kQuotesRiseMore);
  }
  if (p >= -0.5) return QColor(kQuotesFallHalf);
  if (p >= -1) return QColor(kQuotesFallOne);
  if (p >= -3) return QColor(kQuotesFallThree);
  return QColor(kQuotesFallMore);
}

QPixmap MarketQuotesLook::tintedIcon(const QString& assetPath, int size, const QColor& color, qreal pixelRatio) {
  const QString key = QStringLiteral("kw.quotes|%1|%2|%3|%4")
                          .arg(assetPath)
                          .arg(size)
                          .arg(color.isValid() ? QString::number(color.rgba(), 16) : QStringLiteral("-"))
                          .arg(pixelRatio);
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;
  QSvgRenderer renderer(QStringLiteral(":/") + assetPath);
  if (!renderer.isValid() || size <= 0) return {};
  const int pixels = static_cast<int>(std::ceil(size * pixelRatio));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    if (color.isValid()) {
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(image.rect(), color);
    }
  }
  image.setDevicePixelRatio(pixelRatio);
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

void MarketQuotesLook::paintIcon(QPainter& p, const QRectF& box, const QString& assetPath, int size,
                                 const QColor& color) {
  const QPixmap icon = tintedIcon(assetPath, size, color, p.device() ? p.device()->devicePixelRatioF() : 1.0);
  if (icon.isNull()) return;
  const QPointF at(box.center().x() - size / 2.0, box.center().y() - size / 2.0);
  p.drawPixmap(QRectF(at, QSizeF(size, size)), icon, QRectF(icon.rect()));
}

}  // namespace kw
