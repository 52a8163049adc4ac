#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QImage;
class QPainter;

namespace kw {

// Antialiased solid fills of polygons (odd-even rule, as QPainter's
// drawPolygon) drawn straight into the pixels of the image a painter paints
// on. Qt hands the spans of a large fill to its thread pool in small
// batches, and a chart's translucent bands and backgrounds cover much of
// the pane: waking the pool for every batch costs more than the blending.
// Each pixel's coverage is the exact part of it inside the polygon, as
// Qt's rasteriser takes it, so a fill differs from Qt's by a level at most
// along its edges; a run of pixels of one coverage is blended as one span.
//
// One raster serves the fills of one painter state: it reads the painter's
// device, transform and clip when it is made.
class JovVisualFillRaster {
 public:
  explicit JovVisualFillRaster(QPainter& canvas);

  // False when the painter is in a state whose pixels are not written
  // directly (see JovVisualPixels): the caller fills with QPainter.
  bool ready() const { return image_ != nullptr; }

  // The polygon through `points` (the painter's coordinates, closed from
  // the last point to the first) in `color`. False, with nothing drawn,
  // when the raster is not ready or a point is not finite.
  bool fillPolygon(std::span<const QPointF> points, const QColor& color);
  // A normalised rectangle, as QPainter::fillRect fills it.
  bool fillRect(const QRectF& rect, const QColor& color);

 private:
  // One cell's share of a row's coverage: the coverage of the pixels from
  // `x` on changes by `delta` (a full pixel is 1).
  struct Cell {
    int row;
    int x;
    double delta;
  };
  bool fill(std::span<const QPointF> points, const QColor& color, bool snapped);
  bool fillUpright(QPointF topLeft, QPointF bottomRight, const QColor& color);
  void addEdge(QPointF from, QPointF to);
  inline void addRowPiece(int row, double xa, double xb, double d);
  void addWideRowPiece(int row, double x0, double x1, int first, double d);
  void blendCells(std::uint32_t premultiplied);
  static void sortRow(Cell* first, Cell* last);
  // Pixels of one coverage in a row, from `from` up to `until`.
  struct Run {
    int from;
    int until;
    std::uint32_t coverage;
  };
  template <class Visit>
  void forEachRun(const Cell* first, const Cell* last, Visit&& visit) const;
  // `pixels`: the row's first pixel. blendSpan blends a run as a span of the
  // colour at the run's coverage; blendRun as Qt draws the colour, opaque or
  // translucent.
  static inline void blendSpan(std::uint32_t* pixels, const Run& run, std::uint32_t premultiplied);
  static inline void blendRun(std::uint32_t* pixels, const Run& run, std::uint32_t premultiplied);
  void blendRow(std::uint32_t* pixels, const Cell* first, const Cell* last, std::uint32_t premultiplied);

  QImage* image_ = nullptr;
  QTransform toDevice_;
  QRect clip_;  // device pixels
  std::vector<Cell> cells_;
  std::unique_ptr<Cell[]> sorted_;  // the cells row by row
  size_t sortedRoom_ = 0;
  std::vector<int> rowStarts_;
  std::vector<QPointF> device_;
  std::vector<Run> runs_;  // an upright rectangle's row
};

}  // namespace kw
