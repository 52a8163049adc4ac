#pragma once

#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class QImage;
class QPainter;

namespace kw {

// Antialiased solid polylines with round caps and joins, drawn straight into
// the pixels of the image a painter paints on. Qt turns a line wider than a
// pixel into an outline and rasterises that; a chart's plot lines are long
// and thin and cost far less as each pixel's distance to the line. Every
// pixel of one stroke is blended once, with the largest coverage any of its
// segments gives it, so a translucent line shows no darker joins.
//
// One raster serves the strokes of one width on one painter state: it reads
// the painter's device, transform and clip when it is made, or when it is
// reset for the strokes of another.
class JovVisualLineRaster {
 public:
  JovVisualLineRaster(QPainter& canvas, double width) { reset(canvas, width); }

  // The raster of the painting thread, not ready until reset: a frame's
  // plot lines are drawn with it, so its buffers (a band of coverage as wide
  // as the clip) are made once rather than each frame.
  static JovVisualLineRaster& shared();

  // Reads the painter's state and takes the width afresh for the strokes
  // that follow; the buffers the strokes before left (their coverage all
  // clear again) are kept, so a frame's lines share one set.
  void reset(QPainter& canvas, double width);

  // False when the painter is in a state whose pixels are not written
  // directly (see JovVisualPixels) or the line is thinner than a device
  // pixel (Qt draws those as hairlines): the caller strokes with QPainter.
  bool ready() const { return image_ != nullptr; }

  // The polyline through `points` (the painter's coordinates) in `color`;
  // nothing unless ready(). Points that are not finite break the line.
  void stroke(std::span<const QPointF> points, const QColor& color);

  // Whether strokes take the pixels of a row four at a time (where the
  // processor has AVX2) or two; the pixels come out the same. Tests draw
  // with both: four is taken only where the processor has it.
  static bool fourLanes();
  static void setFourLanesForTests(bool four);

 private:
  // One segment in device pixels.
  struct Segment {
    double x0 = 0, y0 = 0;           // where it starts
    double ux = 1, uy = 0;           // its direction, of length one
    double length = 0;
    double xPerRow = 0;              // its centre line's x per row, when not level
    double halfRow = 0;              // half the width it covers on a row, when not level; below 0 for a level run
    double left = 0, right = 0;      // its columns, grown by the reach
    int rowFrom = 0, rowTo = 0;      // device rows it can cover, inside the clip
    // A level run: the pixels between `left` and `right` along a chain of
    // level segments, at each row the coverage of its distance from them.
    bool levelRun() const { return halfRow < 0.0; }
  };

  void strokeBand(int top, int bottom, std::span<const Segment> segments);
  // The band's coverage gathered into mask_, a row's pixels `Lanes` at a
  // time, and its runs into runs_; the runs' count.
  template <class Lanes>
  size_t coverBand(int top, int bottom, std::span<const Segment> segments);
  // coverBand four pixels a turn, built for AVX2.
  size_t coverBandFourLanes(int top, int bottom, std::span<const Segment> segments);
  // The forms of a row's per-pixel loop coverBand takes.
  struct TwoLanes;
  struct FourLanes;

  static constexpr int kCoverageSteps = 512;
  static constexpr size_t kKeptTables = 4;
  // A pixel's coverage by its squared distance to the line.
  struct CoverageTable {
    double reach = -1;
    double stepsPerSquare = 0;
    // Three more entries past the reach, so that four pixels a turn may
    // read four entries from any step.
    std::array<std::uint8_t, kCoverageSteps + 4> bySquare{};
  };
  static const CoverageTable& coverageTable(double reach);

  JovVisualLineRaster() = default;

  QImage* image_ = nullptr;
  QTransform toDevice_;
  QRect clip_;         // device pixels
  double radius_ = 0;  // half the line's device width
  CoverageTable table_;
  // Coverage of one band of the clip, zero between strokes, and three bytes
  // past it that four pixels a turn at its last column read and write back.
  std::vector<std::uint8_t> mask_;
  struct Run {
    int row, from, to;
  };
  // The columns of the band each segment reached, and their pixels and
  // coverage: room kept for a band's most, the band's own counted apart.
  std::vector<Run> runs_;
  std::vector<JovVisualPixels::CoverageRun> blends_;
  std::uint32_t premultiplied_ = 0;                    // the stroke's colour
  std::vector<QPointF> device_;                        // the stroke's points in device pixels
  std::vector<Segment> segments_;
  std::vector<int> bandStarts_;
  std::vector<int> bandNext_;  // where each band's next segment goes while they are sorted
  std::vector<Segment> banded_;
};

}  // namespace kw
