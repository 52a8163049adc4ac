#include "kit/components/chart/image/chart_layer_image.h"

#include <QWidget>

#include <cmath>

namespace kw {

QImage renderChartLayer(QWidget& layer, qreal ratio) {
  if (!(ratio > 0) || !std::isfinite(ratio) || layer.size().isEmpty()) return QImage();
  QImage image((QSizeF(layer.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(ratio);
  // The chart claims its pixels and, on the default transparent ground,
  // paints none there: they stay transparent rather than undefined.
  image.fill(Qt::transparent);
  layer.render(&image);
  return image;
}

}  // namespace kw
