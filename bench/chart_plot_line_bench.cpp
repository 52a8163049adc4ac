// A strategy's plot lines over a 1,920 x 1,080 frame: four lines of 240
// points 8 px apart (a full-width chart of 8 px candles), 1.2 and 1.3 px
// wide, wandering over the pane as moving averages and bands do.
// - Raster: drawn straight into the frame's pixels, as the chart draws them.
// - Qt: the same lines stroked by QPainter with the same caps and joins,
//   in pieces as the chart strokes them where the raster cannot draw.
#include "jov_view_chart/visuals/jov_visual_line_raster.h"
#include "jov_view_chart/visuals/jov_visual_stroke.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <vector>

namespace {

using namespace kw;

std::vector<std::vector<QPointF>> plotLines() {
  std::vector<std::vector<QPointF>> lines;
  for (int line = 0; line < 4; ++line) {
    std::vector<QPointF> points;
    double y = 300 + line * 120;
    for (int i = 0; i < 240; ++i) {
      y += std::sin(i * 0.7 + line) * 9 + std::sin(i * 0.05) * 3;
      points.emplace_back(4 + i * 8.0, y);
    }
    lines.push_back(std::move(points));
  }
  return lines;
}

void run(benchmark::State& state, bool raster) {
  const auto lines = plotLines();
  const QColor colors[] = {QColor(0x5E, 0xCC, 0x89), QColor(0xED, 0x20, 0x1D), QColor(0xF4, 0x72, 0xB6),
                           QColor(0x3B, 0x82, 0xF6)};
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFF16181C);
  const QRectF pane(0, 0, 1860, 1060);
  for (auto _ : state) {
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setClipRect(pane);
    for (size_t i = 0; i < lines.size(); ++i) {
      const double width = i % 2 == 0 ? 1.2 : 1.3;
      if (raster) {
        JovVisualLineRaster(canvas, width).stroke(lines[i], colors[i]);
      } else {
        JovVisualStroke::strokePolyline(canvas, lines[i], JovVisualStroke::cutArea(pane, width),
                                        QPen(colors[i], width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      }
    }
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_ChartPlotLinesRaster(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_ChartPlotLinesRaster)->Unit(benchmark::kMicrosecond);

void BM_ChartPlotLinesQt(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ChartPlotLinesQt)->Unit(benchmark::kMicrosecond);

}  // namespace
