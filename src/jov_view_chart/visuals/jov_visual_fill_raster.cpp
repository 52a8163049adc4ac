#include "jov_view_chart/visuals/jov_visual_fill_raster.h"

#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QImage>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw {
namespace {

// The 8-bit coverage of a pixel whose winding-weighted covered part is
// `area`, by the odd-even rule: as Qt's rasteriser takes it, in 256ths of a
// pixel, cut down, a whole pixel counting 255.
int oddEvenCoverage(double area) {
  int coverage = int(std::abs(area) * 256.0 + 1e-7);
  coverage &= 511;
  if (coverage > 256) return 512 - coverage;
  return coverage == 256 ? 255 : coverage;
}

}  // namespace

JovVisualFillRaster::JovVisualFillRaster(QPainter& canvas) {
  const std::optional<JovVisualPixels> pixels = JovVisualPixels::of(canvas);
  if (!pixels) return;
  image_ = pixels->image;
  toDevice_ = pixels->toDevice;
  clip_ = pixels->clip;
}

bool JovVisualFillRaster::fillRect(const QRectF& rect, const QColor& color) {
  const QPointF corners[] = {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
  // A normalised rectangle under a transform that keeps the axes' senses
  // has two upright edges, whose cells are the same in every row of the
  // same covered height: each such row is blended from one row's cells.
  if (image_ && toDevice_.m11() > 0.0 && toDevice_.m22() > 0.0 && rect.width() >= 0.0 && rect.height() >= 0.0) {
    return fillUpright(toDevice_.map(corners[0]), toDevice_.map(corners[2]), color);
  }
  return fill(corners, color, false);
}

bool JovVisualFillRaster::fillPolygon(std::span<const QPointF> points, const QColor& color) {
  return fill(points, color, true);
}

bool JovVisualFillRaster::fill(std::span<const QPointF> points, const QColor& color, bool snapped) {
  if (!image_) return false;
  device_.clear();
  for (const QPointF& p : points) {
    QPointF at = toDevice_.map(p);
    if (!std::isfinite(at.x()) || !std::isfinite(at.y())) return false;
    // Qt's outlines hold their points in 64ths of a pixel (its rectangles
    // keep them exact).
    if (snapped) at = QPointF(std::round(at.x() * 64.0) / 64.0, std::round(at.y() * 64.0) / 64.0);
    device_.push_back(at);
  }
  if (device_.size() < 3 || clip_.isEmpty() || color.alpha() == 0) return true;
  cells_.clear();
  // Room for the cells the edges can make, so that they are gathered without
  // being moved: a row's piece makes two, and one more for each column it
  // crosses past the first; an edge cut at the clip's sides makes up to
  // three parts.
  double room = 0.0;
  for (size_t i = 0; i < device_.size(); ++i) {
    const QPointF from = device_[i];
    const QPointF to = device_[(i + 1) % device_.size()];
    room += std::min(std::abs(to.x() - from.x()), double(clip_.width())) +
            3.0 * (std::min(std::abs(to.y() - from.y()), double(clip_.height())) + 2.0) + 12.0;
  }
  cells_.reserve(size_t(room));
  for (size_t i = 0; i < device_.size(); ++i) addEdge(device_[i], device_[(i + 1) % device_.size()]);
  // The colour as Qt's raster engine premultiplies a solid brush's.
  blendCells(color.rgba64().premultiplied().toArgb32());
  return true;
}

// An edge's part beside the clip reaches the pixels inside only through
// its winding, so it is moved onto the clip's side: the coverage of every
// pixel inside stays what it was.
void JovVisualFillRaster::addEdge(QPointF from, QPointF to) {
  if (from.y() == to.y()) return;
  const double left = clip_.left();
  const double right = double(clip_.right()) + 1.0;
  // Where along the edge it crosses the sides, in order.
  double cuts[4] = {0.0, 0.0, 0.0, 1.0};
  int count = 1;
  const double dx = to.x() - from.x();
  if (dx != 0.0) {
    for (const double side : {left, right}) {
      const double t = (side - from.x()) / dx;
      if (t > 0.0 && t < 1.0) cuts[count++] = t;
    }
    if (count == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
  }
  cuts[count++] = 1.0;
  const double dy = to.y() - from.y();
  const auto at = [&](double t) {
    const QPointF p = t == 0.0 ? from : t == 1.0 ? to : QPointF(from.x() + dx * t, from.y() + dy * t);
    return QPointF(std::clamp(p.x(), left, right), p.y());
  };
  for (int i = 1; i < count; ++i) {
    QPointF top = at(cuts[i - 1]);
    QPointF bottom = at(cuts[i]);
    double winding = 1.0;
    if (top.y() > bottom.y()) {
      std::swap(top, bottom);
      winding = -1.0;
    }
    const double y0 = std::max(top.y(), double(clip_.top()));
    const double y1 = std::min(bottom.y(), double(clip_.bottom()) + 1.0);
    if (!(y0 < y1)) continue;
    const double xPerY = (bottom.x() - top.x()) / (bottom.y() - top.y());
    // Kept within the sides, which rounding could pass by a hair.
    const auto xAt = [&](double y) { return std::clamp(top.x() + (y - top.y()) * xPerY, left, right); };
    // Where a piece ends a row the next begins, at the same y: its x is
    // taken over rather than worked out again.
    double xa = xAt(y0);
    for (int row = int(std::floor(y0)); row < y1; ++row) {
      const double ya = std::max(double(row), y0);
      const double yb = std::min(double(row) + 1.0, y1);
      if (!(yb > ya)) continue;
      const double xb = xAt(yb);
      addRowPiece(row, xa, xb, winding * (yb - ya));
      xa = xb;
    }
  }
}

// The piece of an edge within one row, from xa to xb, covering `d` of the
// row's height (signed by its direction). Each pixel's share is the part of
// it right of the piece; a cell holds the change of that share from the
// pixel before, so a row's running sum is each pixel's coverage.
// A piece within one pixel, as most are, is added in line.
inline void JovVisualFillRaster::addRowPiece(int row, double xa, double xb, double d) {
  const double x0 = std::min(xa, xb);
  const double x1 = std::max(xa, xb);
  // A piece lies within the clip's sides, which lie in the image: x0 is not
  // negative, so cutting it towards zero floors it.
  const int first = int(x0);
  if (x1 <= double(first) + 1.0) {
    const double middle = 0.5 * (x0 + x1) - first;
    cells_.push_back({row, first, d * (1.0 - middle)});
    cells_.push_back({row, first + 1, d * middle});
    return;
  }
  addWideRowPiece(row, x0, x1, first, d);
}

// A piece across more than one pixel, from x0 to x1, its first pixel `first`.
void JovVisualFillRaster::addWideRowPiece(int row, double x0, double x1, int first, double d) {
  // The share of pixel c is G(c + 1) − G(c), G the integral of the part of
  // the piece left of u.
  const double perX = 1.0 / (x1 - x0);
  const auto integral = [&](double u) {
    if (u <= x0) return 0.0;
    if (u >= x1) return 0.5 * (x1 - x0) + (u - x1);
    return 0.5 * perX * (u - x0) * (u - x0);
  };
  const int last = int(std::ceil(x1)) - 1;
  double before = 0.0;
  double low = integral(first);
  for (int c = first; c <= last; ++c) {
    const double high = integral(double(c) + 1.0);
    const double share = high - low;
    cells_.push_back({row, c, d * (share - before)});
    before = share;
    low = high;
  }
  cells_.push_back({row, last + 1, d * (1.0 - before)});
}

void JovVisualFillRaster::blendCells(std::uint32_t premultiplied) {
  if (cells_.empty()) return;
  // The cells row by row (a counting sort), then each row's by column.
  const int top = clip_.top();
  rowStarts_.assign(size_t(clip_.height()) + 1, 0);
  for (const Cell& cell : cells_) ++rowStarts_[size_t(cell.row - top) + 1];
  for (size_t row = 1; row < rowStarts_.size(); ++row) rowStarts_[row] += rowStarts_[row - 1];
  // Every place is written by the scatter: the room is not cleared first.
  if (sortedRoom_ < cells_.size()) {
    sorted_ = std::make_unique_for_overwrite<Cell[]>(cells_.size());
    sortedRoom_ = cells_.size();
  }
  for (const Cell& cell : cells_) sorted_[size_t(rowStarts_[size_t(cell.row - top)]++)] = cell;
  // The starts moved on by one row while scattering.
  for (size_t row = rowStarts_.size() - 1; row > 0; --row) rowStarts_[row] = rowStarts_[row - 1];
  rowStarts_[0] = 0;

  uchar* bits = image_->bits();
  const qsizetype stride = image_->bytesPerLine();
  for (int row = 0; row < clip_.height(); ++row) {
    Cell* const first = sorted_.get() + rowStarts_[size_t(row)];
    Cell* const last = sorted_.get() + rowStarts_[size_t(row) + 1];
    if (first == last) continue;
    sortRow(first, last);
    blendRow(reinterpret_cast<std::uint32_t*>(bits + stride * (top + row)), first, last, premultiplied);
  }
}

// A row holds a handful of cells: they are put in order one by one, as
// std::sort orders so few, cells of one column keeping their order (and
// so their sum); a longer row goes to std::sort.
void JovVisualFillRaster::sortRow(Cell* first, Cell* last) {
  if (last - first > 16) {
    std::sort(first, last, [](const Cell& a, const Cell& b) { return a.x < b.x; });
    return;
  }
  for (Cell* next = first + 1; next < last; ++next) {
    const Cell cell = *next;
    Cell* at = next;
    for (; at > first && cell.x < (at - 1)->x; --at) *at = *(at - 1);
    *at = cell;
  }
}

// One row's cells, sorted by column: the running sum of their changes is
// each pixel's coverage. Neighbouring runs of one coverage (a cell may
// change it by nothing) are taken as one.
template <class Visit>
void JovVisualFillRaster::forEachRun(const Cell* first, const Cell* last, Visit&& visit) const {
  const int end = clip_.right() + 1;
  double area = 0.0;
  Run pending{0, 0, 0};
  for (const Cell* cell = first; cell != last;) {
    const int x = cell->x;
    if (x >= end) break;
    while (cell != last && cell->x == x) area += (cell++)->delta;
    // Up to the next cell every pixel has the same coverage.
    const int until = cell != last ? std::min(cell->x, end) : end;
    const auto coverage = std::uint32_t(oddEvenCoverage(area));
    if (coverage == pending.coverage && x == pending.until) {
      pending.until = until;
      continue;
    }
    if (pending.coverage != 0) visit(pending);
    pending = Run{x, until, coverage};
  }
  if (pending.coverage != 0) visit(pending);
}

// Most runs are single pixels along a row's edges: one is blended in line,
// as the span would blend it.
inline void JovVisualFillRaster::blendSpan(std::uint32_t* pixels, const Run& run, std::uint32_t premultiplied) {
  if (run.until - run.from == 1) {
    JovVisualPixels::blend(pixels[run.from], premultiplied, run.coverage);
    return;
  }
  JovVisualPixels::blendSpan(pixels + run.from, run.until - run.from, premultiplied, run.coverage);
}

inline void JovVisualFillRaster::blendRun(std::uint32_t* pixels, const Run& run, std::uint32_t premultiplied) {
  if (premultiplied >> 24 == 255 && run.coverage < 255) {
    // Qt draws an opaque colour as a source, each edge pixel interpolated
    // towards it with one rounding.
    for (int at = run.from; at < run.until; ++at) {
      pixels[at] = JovVisualPixels::interpolate(premultiplied, run.coverage, pixels[at], 255 - run.coverage);
    }
  } else {
    blendSpan(pixels, run, premultiplied);
  }
}

void JovVisualFillRaster::blendRow(std::uint32_t* pixels, const Cell* first, const Cell* last,
                                   std::uint32_t premultiplied) {
  // A translucent colour's runs are all spans: told apart once per row.
  if (premultiplied >> 24 != 255) {
    forEachRun(first, last, [&](const Run& run) { blendSpan(pixels, run, premultiplied); });
    return;
  }
  forEachRun(first, last, [&](const Run& run) { blendRun(pixels, run, premultiplied); });
}

// The polygon of the rectangle's corners from `topLeft` round to
// `bottomRight` (device pixels), as fill() takes it: its level edges add
// nothing, its right edge runs down and its left edge up, both moved onto
// the clip's sides where they pass them. A row's cells are the right
// edge's two and then the left edge's two, as the row sort finds them;
// they depend only on the row's covered height, so rows of the same height
// (all but the first and the last) share them and the runs they make.
bool JovVisualFillRaster::fillUpright(QPointF topLeft, QPointF bottomRight, const QColor& color) {
  for (const QPointF p : {topLeft, bottomRight}) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) return false;
  }
  if (clip_.isEmpty() || color.alpha() == 0 || topLeft.y() == bottomRight.y()) return true;
  const double left = clip_.left();
  const double right = double(clip_.right()) + 1.0;
  // Each edge's column, as addEdge reads it on every row of an upright edge.
  const auto column = [&](double x) {
    const double onSide = std::clamp(x, left, right);
    return std::clamp(onSide + 0.0, left, right);
  };
  const double rightX = column(bottomRight.x());
  const double leftX = column(topLeft.x());
  const double y0 = std::max(topLeft.y(), double(clip_.top()));
  const double y1 = std::min(bottomRight.y(), double(clip_.bottom()) + 1.0);
  if (!(y0 < y1)) return true;
  const std::uint32_t premultiplied = color.rgba64().premultiplied().toArgb32();
  uchar* bits = image_->bits();
  const qsizetype stride = image_->bytesPerLine();
  std::optional<double> height;  // of the row the cells were made for
  for (int row = int(std::floor(y0)); row < y1; ++row) {
    const double ya = std::max(double(row), y0);
    const double yb = std::min(double(row) + 1.0, y1);
    if (!(yb > ya)) continue;
    const double d = yb - ya;
    if (!height || *height != d) {
      cells_.clear();
      addRowPiece(row, rightX, rightX, d);
      addRowPiece(row, leftX, leftX, -1.0 * d);
      sortRow(cells_.data(), cells_.data() + cells_.size());
      runs_.clear();
      forEachRun(cells_.data(), cells_.data() + cells_.size(), [&](const Run& run) { runs_.push_back(run); });
      height = d;
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(bits + stride * row);
    for (const Run& run : runs_) blendRun(pixels, run, premultiplied);
  }
  return true;
}

}  // namespace kw
