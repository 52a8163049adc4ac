#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace kw {

std::optional<JovVisualPixels> JovVisualPixels::of(QPainter& canvas) {
  if (!canvas.isActive() || !canvas.testRenderHint(QPainter::Antialiasing) ||
      canvas.compositionMode() != QPainter::CompositionMode_SourceOver || canvas.opacity() < 1.0) {
    return std::nullopt;
  }
  QPaintDevice* device = canvas.device();
  if (!device || device->devType() != QInternal::Image) return std::nullopt;
  // An image being painted is never shared (a copy made meanwhile is a
  // deep one), so writing to its bits does not detach it from the painter.
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) {
    return std::nullopt;
  }
  const QTransform toDevice = canvas.deviceTransform();
  if (toDevice.type() > QTransform::TxScale || std::abs(std::abs(toDevice.m11()) - std::abs(toDevice.m22())) > 1e-9) {
    return std::nullopt;
  }
  QRect clip = image->rect();
  if (canvas.hasClipping()) {
    if (canvas.clipRegion().rectCount() > 1) return std::nullopt;
    // Rectangles clip to whole device pixels, each edge rounded.
    const QRectF shown = toDevice.mapRect(canvas.clipBoundingRect());
    const auto edge = [](double at, int size) { return int(std::lround(std::clamp(at, -1.0, double(size) + 1))); };
    const int left = edge(shown.left(), clip.width());
    const int top = edge(shown.top(), clip.height());
    const int right = edge(shown.right(), clip.width());
    const int bottom = edge(shown.bottom(), clip.height());
    clip &= QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  }
  return JovVisualPixels{image, toDevice, std::abs(toDevice.m11()), clip};
}

}  // namespace kw
