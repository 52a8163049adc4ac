#include "jov_view_chart/visuals/jov_visual_sprite_cache.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace kw {

bool JovVisualSpriteCache::KeyLess::operator()(const Key& a, const Key& b) const {
  const auto& [lookA, scaleA, xA, yA] = a;
  const auto& [lookB, scaleB, xB, yB] = b;
  if (lookA < lookB) return true;
  if (lookB < lookA) return false;
  return std::tie(scaleA, xA, yA) < std::tie(scaleB, xB, yB);
}

JovVisualSpriteCache& JovVisualSpriteCache::shared() {
  thread_local JovVisualSpriteCache cache;
  return cache;
}

void JovVisualSpriteCache::paintDirectly(QPainter& canvas, QPointF center, const Draw& draw) {
  canvas.save();
  canvas.translate(center);
  draw(canvas);
  canvas.restore();
}

JovVisualSpriteCache::Sprite JovVisualSpriteCache::render(const QRectF& extent, double scale, QPointF phase,
                                                          const Draw& draw) {
  // One spare pixel each side for antialiased edges.
  const int left = int(std::floor(extent.left() * scale + phase.x())) - 1;
  const int top = int(std::floor(extent.top() * scale + phase.y())) - 1;
  const int right = int(std::ceil(extent.right() * scale + phase.x())) + 1;
  const int bottom = int(std::ceil(extent.bottom() * scale + phase.y())) + 1;
  Sprite sprite{QImage(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied), QPoint(-left, -top)};
  sprite.image.fill(Qt::transparent);
  QPainter painter(&sprite.image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(double(-left) + phase.x(), double(-top) + phase.y());
  painter.scale(scale, scale);
  draw(painter);
  painter.end();
  sprite.image.setDevicePixelRatio(scale);
  return sprite;
}

void JovVisualSpriteCache::paint(QPainter& canvas, const Look& look, QPointF center, const Extent& extent,
                                 const Draw& draw) {
  const QTransform device = canvas.deviceTransform();
  const double scale = device.m11();
  const bool copyable = device.type() <= QTransform::TxScale && scale > 0.0 && device.m22() == scale &&
                        canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
  const QPointF at = device.map(center);
  if (!copyable || !std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e7 ||
      std::abs(at.y()) > 1e7) {
    return paintDirectly(canvas, center, draw);
  }
  // The device pixel the centre falls in and the nearest place within it.
  double px = std::floor(at.x());
  double py = std::floor(at.y());
  int phaseX = int(std::lround((at.x() - px) * kPhases));
  int phaseY = int(std::lround((at.y() - py) * kPhases));
  if (phaseX == kPhases) {
    px += 1.0;
    phaseX = 0;
  }
  if (phaseY == kPhases) {
    py += 1.0;
    phaseY = 0;
  }
  const Key key{look, scale, phaseX, phaseY};
  auto found = sprites_.find(key);
  if (found == sprites_.end()) {
    const QRectF bounds = extent();
    if (!bounds.isValid() || !(bounds.width() * scale < kMaxSide) || !(bounds.height() * scale < kMaxSide)) {
      return paintDirectly(canvas, center, draw);
    }
    if (sprites_.size() >= kCapacity) sprites_.clear();
    const QPointF phase(double(phaseX) / kPhases, double(phaseY) / kPhases);
    found = sprites_.emplace(key, render(bounds, scale, phase, draw)).first;
  }
  const Sprite& sprite = found->second;
  const QPointF topLeft(px - double(sprite.origin.x()), py - double(sprite.origin.y()));
  canvas.drawImage(device.inverted().map(topLeft), sprite.image);
}

}  // namespace kw
