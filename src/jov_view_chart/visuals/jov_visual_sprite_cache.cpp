/*
 * Draws marker bodies by rendering a look once into an image and copying that image wherever the
 * same look recurs. paint snaps the centre to a fraction of a device pixel, finds or renders the
 * sprite for that look, scale and fraction, then either blends its rows straight into the target
 * image or lets Qt draw it. Canvases, centres and sizes that a copy cannot serve go through
 * paintDirectly with the same callback, which therefore has to draw around the origin.
 */
#include "jov_view_chart/visuals/jov_visual_sprite_cache.h"

#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kw {

// A field that Key compares but this leaves out would only cost collisions; mixing in one that
// equality ignores would make equal keys miss each other.
std::size_t JovVisualSpriteCache::KeyHash::operator()(const Key& key) const {
  const auto& [look, scale, x, y] = key;
  std::size_t seed = 0;
  const auto add = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
  // Equal keys hash alike: both zeros of a double as one. A double's bits
  // are mixed in as they are (std::hash hashes their bytes, a frame's
  // markers each looking up four).
  const auto real = [](double value) { return std::size_t(std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value)); };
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
  // One cache per thread, so the sprites and the scratch runs_ need no lock; the reference should
  // stay on the thread that asked for it.
  thread_local JovVisualSpriteCache cache;
  return cache;
}

void JovVisualSpriteCache::paintDirectly(QPainter& canvas, QPointF center, const Draw& draw) {
  canvas.save();
  canvas.translate(center);
  draw(canvas);
  canvas.restore();
}

// The extent is relative to the centre, in unscaled units. For -5 to 5 at scale 1 and phase 0.25,
// left is floor(-4.75) - 1 = -6 and right is ceil(5.25) + 1 = 7: 13 columns, with the centre's
// pixel at column 6, kept as the origin.
JovVisualSpriteCache::Sprite JovVisualSpriteCache::render(const QRectF& extent, double scale, QPointF phase,
                                                          const Draw& draw) {
  // One spare pixel each side for antialiased edges.
  const int left = int(std::floor(extent.left() * scale + phase.x())) - 1;
  const int top = int(std::floor(extent.top() * scale + phase.y())) - 1;
  const int right = int(std::ceil(extent.right() * scale + phase.x())) + 1;
  const int bottom = int(std::ceil(extent.bottom() * scale + phase.y())) + 1;
  Sprite sprite{QImage(right - left, bottom - top, QImage::Format_ARGB32_Premultiplied), QPoint(-left, -top), {}};
  sprite.image.fill(Qt::transparent);
  QPainter painter(&sprite.image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Translating before scaling keeps this offset in device pixels.
  painter.translate(double(-left) + phase.x(), double(-top) + phase.y());
  painter.scale(scale, scale);
  draw(painter);
  painter.end();
  // Set after painting, since a painter opened on an image with this ratio would apply the scale a
  // second time. drawImage then maps one sprite pixel to one device pixel.
  sprite.image.setDevicePixelRatio(scale);
  sprite.ink.reserve(size_t(sprite.image.height()));
  // Ink is a half-open column range per row: pixels at columns 3 and 7 give (3, 8), and an empty
  // row gives (width, width), which blendInto skips.
  for (int row = 0; row < sprite.image.height(); ++row) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(sprite.image.constScanLine(row));
    int from = 0;
    int until = sprite.image.width();
    while (from < until && line[from] == 0) ++from;
    while (until > from && line[until - 1] == 0) --until;
    sprite.ink.emplace_back(from, until);
  }
  return sprite;
}

void JovVisualSpriteCache::blendInto(const JovVisualPixels& pixels, const Sprite& sprite, QPoint topLeft) {
  const QRect shown = pixels.clip & QRect(topLeft, sprite.image.size());
  if (shown.isEmpty()) return;
  uchar* bits = pixels.image->bits();
  const qsizetype stride = pixels.image->bytesPerLine();
  const uchar* sourceBits = sprite.image.constBits();
  const qsizetype sourceStride = sprite.image.bytesPerLine();
  runs_.clear();
  for (int row = shown.top(); row <= shown.bottom(); ++row) {
    const auto [inkFrom, inkUntil] = sprite.ink[size_t(row - topLeft.y())];
    const int from = std::max(shown.left(), topLeft.x() + inkFrom);
    // QRect's right() is inclusive, hence the + 1. With the sprite at x 10, ink (3, 8) and
    // shown.right() 14, the run covers 13 and 14 and reads from sprite column 3.
    const int until = std::min(shown.right() + 1, topLeft.x() + inkUntil);
    if (from >= until) continue;
    const auto* source = reinterpret_cast<const std::uint32_t*>(sourceBits + sourceStride * (row - topLeft.y()));
    auto* to = reinterpret_cast<std::uint32_t*>(bits + stride * row);
    runs_.push_back({to + from, source + (from - topLeft.x()), until - from});
  }
  JovVisualPixels::overSources(runs_);
}

void JovVisualSpriteCache::paint(QPainter& canvas, const Look& look, QPointF center, const Extent& extent,
                                 const Draw& draw, const JovVisualPixels* pixels) {
  const QTransform device = canvas.deviceTransform();
  const double scale = device.m11();
  // A sprite holds a single positive scale, so rotated, mirrored or unevenly scaled canvases are
  // drawn directly.
  const bool copyable = device.type() <= QTransform::TxScale && scale > 0.0 && device.m22() == scale &&
                        canvas.compositionMode() == QPainter::CompositionMode_SourceOver;
  const QPointF at = device.map(center);
  // The limit also keeps the later conversions to int in range.
  if (!copyable || !std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > 1e7 ||
      std::abs(at.y()) > 1e7) {
    return paintDirectly(canvas, center, draw);
  }
  // The device pixel the centre falls in and the nearest place within it.
  double px = std::floor(at.x());
  double py = std::floor(at.y());
  int phaseX = int(std::lround((at.x() - px) * kPhases));
  int phaseY = int(std::lround((at.y() - py) * kPhases));
  // Rounding can reach kPhases, which is phase 0 of the next pixel: if kPhases were 4, 10.9 would
  // give 3.6, rounded to 4, and become pixel 11, phase 0.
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
    // The negated comparisons also turn away NaN sizes.
    if (!bounds.isValid() || !(bounds.width() * scale < kMaxSide) || !(bounds.height() * scale < kMaxSide)) {
      return paintDirectly(canvas, center, draw);
    }
    // Clearing has to come before the insertion, or the new sprite would go too.
    if (sprites_.size() >= kCapacity) sprites_.clear();
    const QPointF phase(double(phaseX) / kPhases, double(phaseY) / kPhases);
    found = sprites_.emplace(key, render(bounds, scale, phase, draw)).first;
  }
  const Sprite& sprite = found->second;
  // Both terms are whole numbers, so the int conversions below lose nothing, even left of or above
  // the device's origin.
  const QPointF topLeft(px - double(sprite.origin.x()), py - double(sprite.origin.y()));
  // Unscaled, the copy lands on whole device pixels, where Qt blends it
  // as they are (see blendInto).
  if (pixels && scale == 1.0 && pixels->toDevice == device && pixels->image == canvas.device() &&
      pixels->image->format() == QImage::Format_ARGB32_Premultiplied) {
    return blendInto(*pixels, found->second, QPoint(int(topLeft.x()), int(topLeft.y())));
  }
  // drawImage takes canvas coordinates, so the device position is mapped back; the positive scale
  // guarantees an inverse.
  canvas.drawImage(device.inverted().map(topLeft), sprite.image);
}

}  // namespace kw
