#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_still_layer.h"

#include <QPaintEngine>
#include <QPainter>

namespace kw {

bool BlueprintCanvasStillLayer::paint(QPainter& painter, QSize size, const Key& key,
                                      const std::function<void(QPainter&)>& paintStill) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || !painter.device() || size.isEmpty()) return false;
  // The picture takes the target's own format, so that what is drawn into it
  // comes out as it would on the target (text included).
  const QPaintDevice* target = engine->paintDevice();
  if (!target || target->devType() != QInternal::Image) return false;
  const QImage::Format format = static_cast<const QImage*>(target)->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return false;
  const qreal dpr = painter.device()->devicePixelRatioF();
  const Key seen = lastKey_;
  lastKey_ = key;
  if (image_.isNull() || image_.format() != format || size_ != size || dpr_ != dpr || !(key_ == key)) {
    // While something of it moves on every paint (a pan, a board drag, a
    // zoom), a picture would serve one paint only: the layers are drawn
    // straight to the target until its key holds for a second paint.
    if (!(key == seen)) return false;
    image_ = QImage((QSizeF(size) * dpr).toSize(), format);
    image_.setDevicePixelRatio(dpr);
    QPainter still(&image_);
    still.setRenderHints(painter.renderHints());
    still.setFont(painter.font());
    still.setPen(painter.pen());
    still.setBrush(painter.brush());
    still.setLayoutDirection(painter.layoutDirection());
    paintStill(still);
    key_ = key;
    size_ = size;
    dpr_ = dpr;
  }
  // Every pixel of it is opaque: a plain copy draws the same as a blend.
  const QPainter::CompositionMode mode = painter.compositionMode();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPointF(), image_);
  painter.setCompositionMode(mode);
  return true;
}

}  // namespace kw
