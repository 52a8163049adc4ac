#pragma once

#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace kw {

// Small drawings painted many times per frame with the same look (the
// text-shape markers): each look is painted once per sub-pixel place into
// an image and copied from then on. A copy lands on the same device pixels
// as the drawing would, its place kept to an eighth of a pixel, so edges
// stay smooth and in place. Canvases that rotate, shear, stretch one axis
// or blend other than source-over are drawn on directly.
class JovVisualSpriteCache {
 public:
  // Sub-pixel places per device pixel and axis.
  static constexpr int kPhases = 8;
  // Kept images; the cache starts over when a new one would pass this.
  static constexpr std::size_t kCapacity = 2048;

  // What tells two drawings apart; callers fill what their drawing reads.
  struct Look {
    int kind = 0;
    quint32 code = 0;
    double size = 0.0;
    double rotation = 0.0;
    quint32 color = 0;
    quint32 borderColor = 0;
    double borderWidth = 0.0;
    auto tie() const { return std::tie(kind, code, size, rotation, color, borderColor, borderWidth); }
    bool operator==(const Look& other) const { return tie() == other.tie(); }
  };
  // Paints around the origin in logical pixels.
  using Draw = std::function<void(QPainter&)>;

  // What `draw` can paint around the origin (logical pixels, strokes
  // included); asked only when an image is made.
  using Extent = std::function<QRectF()>;

  // Paints `draw` moved to `center`. Given the pixels of the canvas's
  // present state (see JovVisualPixels), a copy at the device's own scale
  // is blended straight into them rather than drawn by Qt, the same bytes
  // for less work.
  void paint(QPainter& canvas, const Look& look, QPointF center, const Extent& extent, const Draw& draw,
             const JovVisualPixels* pixels = nullptr);

  std::size_t size() const { return sprites_.size(); }

  // The cache of the painting thread.
  static JovVisualSpriteCache& shared();

 private:
  struct Sprite {
    QImage image;
    QPoint origin;  // the device pixel of the image the drawing's origin falls in
    // Each row's columns from its first pixel of any ink to past its last
    // (equal on a row of none): only those are blended into a canvas.
    std::vector<std::pair<int, int>> ink;
  };
  using Key = std::tuple<Look, double, int, int>;  // look, device scale, x and y place
  // Hashed: a frame looks up every marker's copy.
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  // Larger drawings (in device pixels) are not kept.
  static constexpr double kMaxSide = 512.0;
  static void paintDirectly(QPainter& canvas, QPointF center, const Draw& draw);
  // The sprite's premultiplied pixels over the canvas's, its top left at
  // that device pixel, within the clip: as Qt's raster engine draws an
  // image on whole pixels.
  void blendInto(const JovVisualPixels& pixels, const Sprite& sprite, QPoint topLeft);
  static Sprite render(const QRectF& extent, double scale, QPointF phase, const Draw& draw);

  std::unordered_map<Key, Sprite, KeyHash> sprites_;
  std::vector<JovVisualPixels::SourceRun> runs_;  // a copy's rows, room kept
};

}  // namespace kw
