#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_grid.h"

#include "kit/style/screen_colors.h"

#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr double kMajorSpacing = 60;
constexpr double kMinorSpacing = 10;
constexpr double kMinMinorPixels = 6;  // minor lines from zoom 0.6
constexpr QRgb kMinorColor = kCanvasGridMinor;
constexpr QRgb kMajorColor = kCanvasDark;

// Positions along one axis of `extent` pixels; every `skipEvery`-th index is
// left out (the majors stand there), 0 keeps them all.
std::vector<double> axisLines(double extent, double zoom, double offset, double spacing, int skipEvery) {
  std::vector<double> out;
  const double worldStart = -offset / zoom;
  const auto first = static_cast<long long>(std::floor(worldStart / spacing));
  const auto last = static_cast<long long>(std::ceil((extent / zoom + worldStart) / spacing)) + 1;
  if (last < first) return out;
  out.reserve(static_cast<size_t>(last - first + 1));
  for (long long i = first; i <= last; ++i) {
    if (skipEvery > 0 && i % skipEvery == 0) continue;
    out.push_back(static_cast<double>(i) * spacing * zoom + offset);
  }
  return out;
}

}  // namespace

CanvasGridLines canvasGridLines(QSizeF size, double zoom, QPointF offset) {
  CanvasGridLines lines;
  if (!(zoom > 0) || size.isEmpty()) return lines;
  const int ratio = std::max(1, static_cast<int>(std::lround(kMajorSpacing / kMinorSpacing)));
  if (kMinorSpacing * zoom >= kMinMinorPixels) {
    lines.minorX = axisLines(size.width(), zoom, offset.x(), kMinorSpacing, ratio);
    lines.minorY = axisLines(size.height(), zoom, offset.y(), kMinorSpacing, ratio);
  }
  lines.majorX = axisLines(size.width(), zoom, offset.x(), kMajorSpacing, 0);
  lines.majorY = axisLines(size.height(), zoom, offset.y(), kMajorSpacing, 0);
  return lines;
}

void paintCanvasGrid(QPainter& painter, QSizeF size, double zoom, QPointF offset) {
  const CanvasGridLines lines = canvasGridLines(size, zoom, offset);
  const double w = size.width();
  const double h = size.height();
  std::vector<QLineF> segments;
  auto stroke = [&](const std::vector<double>& xs, const std::vector<double>& ys, QRgb color) {
    segments.clear();
    segments.reserve(xs.size() + ys.size());
    for (double x : xs) segments.emplace_back(x, 0, x, h);
    for (double y : ys) segments.emplace_back(0, y, w, y);
    painter.setPen(QPen(QColor::fromRgba(color), 1));
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
  };
  painter.save();
  painter.setClipRect(QRectF(QPointF(), size));
  // Hairlines on whole pixels stay crisp.
  painter.setRenderHint(QPainter::Antialiasing, false);
  stroke(lines.minorX, lines.minorY, kMinorColor);
  stroke(lines.majorX, lines.majorY, kMajorColor);
  painter.restore();
}

}  // namespace kw
