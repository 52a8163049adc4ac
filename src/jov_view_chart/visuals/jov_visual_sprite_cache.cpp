#include "jov_view_chart/visuals/jov_visual_sprite_cache.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace kw {

std::size_t JovVisualSpriteCache::KeyHash::operator()(const Key& key) const {
  const auto& [look, scale, x, y] = key;
  std::size_t seed = 0;
  const auto add = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
  // Equal keys hash alike: both zeros of a double as one.
  const auto real = [](double value) { return std::hash<double>{}(value == 0.0 ? 0.0 : value); };
  add(std::hash<int>{}(look.kind));
  add(std::hash<quint32>{}(look.code));
  add(real(look.size));
  add(real(look.rotation));
  add(std::hash<quint32>{}(look.color));
  add(std::hash<quint32>{}(look.borderColor));
  add(real(look.borderWidth));
  add(real(scale));
  add(std::hash<int>{}(x));
  add(std::hash<int>{}(y));
  return seed;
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
