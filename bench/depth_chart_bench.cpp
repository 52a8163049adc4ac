// The depth chart's frame at pixel ratio 2 on a 600 x 300 canvas, 1,000
// levels a side: the chart's own paint (grid, both stepped areas, axes, the
// mid-price marker, with and without the hover read-out) beside a bare
// QPainter that builds and draws the same two stepped paths with the same
// gradients, clip and strokes and nothing else. "Same book" is the rebuild
// after a hand-over of the very same lists and hover: the decimal counts
// and header texts are worked out again, the canvas repaint is skipped
// (counted in "skipped").
#include "bench_application.h"
#include "kit/components/chart/depth/depth_chart_canvas.h"
#include "kit/components/chart/depth/depth_chart_painter.h"
#include "kit/components/chart/depth/depth_chart_widget.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace kw;

constexpr int kLevels = 1000;
constexpr QSizeF kCanvas(600, 300);
constexpr qreal kRatio = 2;

// A seeded book around 43,250.5 with half-dollar steps.
DepthPointList bookSide(double best, double step, unsigned seed) {
  auto points = std::make_shared<std::vector<DepthPoint>>();
  std::mt19937 random(seed);
  std::exponential_distribution<double> size(1.5);
  double sum = 0;
  for (int i = 0; i < kLevels; ++i) {
    const double q = std::round(size(random) * 1000) / 1000;
    sum += q;
    points->push_back({best + step * i, q, sum});
  }
  return points;
}

const DepthPointList& bids() {
  static const DepthPointList side = bookSide(43250.5, -0.5, 1);
  return side;
}
const DepthPointList& asks() {
  static const DepthPointList side = bookSide(43251, 0.5, 2);
  return side;
}

QImage canvasImage() {
  QImage image((kCanvas * kRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kRatio);
  return image;
}

void BM_DepthChartPaint(benchmark::State& state) {
  bench::ensureApplication();
  detail::DepthChartPainter chart{.bids = bids(), .asks = asks(), .priceDecimals = 2, .axisQtyDecimals = 2};
  if (state.range(0) != 0) chart.hover = QPointF(200, 150);
  QImage image = canvasImage();
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    chart.paint(painter, kCanvas);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DepthChartPaint)->ArgName("hover")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The two stepped areas alone, by hand.
void drawBareSide(QPainter& painter, const std::vector<DepthPoint>& side, const QRectF& plot, double direction,
                  double scale, const QColor& color) {
  const int n = int(side.size());
  const double cx = plot.center().x();
  const double hw = plot.width() / 2;
  QPainterPath outline;
  QPainterPath area;
  outline.reserve(2 * n);
  area.reserve(2 * n + 3);
  double previousY = 0;
  for (int i = 0; i < n; ++i) {
    const double x = cx + direction * double(i) / double(n - 1) * hw;
    const double y = plot.bottom() - std::clamp(side[size_t(i)].cumulativeQuantity / scale, 0.0, 1.0) * plot.height();
    if (i == 0) {
      outline.moveTo(x, y);
      area.moveTo(x, plot.bottom());
      area.lineTo(x, y);
    } else {
      outline.lineTo(x, previousY);
      outline.lineTo(x, y);
      area.lineTo(x, previousY);
      area.lineTo(x, y);
    }
    previousY = y;
  }
  area.lineTo(cx + direction * hw, plot.bottom());
  area.closeSubpath();
  const QRectF bounds = area.boundingRect();
  QLinearGradient fill(direction < 0 ? bounds.bottomLeft() : bounds.bottomRight(),
                       QPointF(bounds.center().x(), bounds.top()));
  QColor clear = color;
  clear.setAlphaF(0);
  QColor tint = color;
  tint.setAlphaF(0.33f);
  fill.setColorAt(0, clear);
  fill.setColorAt(1, tint);
  painter.fillPath(area, fill);
  painter.strokePath(outline, QPen(color, 1));
}

void BM_DepthChartBarePaths(benchmark::State& state) {
  bench::ensureApplication();
  QImage image = canvasImage();
  const QRectF plot = detail::DepthChartPainter::plotRect(kCanvas);
  const double scale = std::max(bids()->back().cumulativeQuantity, asks()->back().cumulativeQuantity);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(plot);
    drawBareSide(painter, *bids(), plot, -1, scale, QColor::fromRgba(0xFF19C37D));
    drawBareSide(painter, *asks(), plot, 1, scale, QColor::fromRgba(0xFFFF4D4F));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DepthChartBarePaths)->Unit(benchmark::kMicrosecond);

void BM_DepthChartSameBook(benchmark::State& state) {
  bench::ensureApplication();
  DepthChartWidget widget({bids(), asks(), kCanvas.height()});
  widget.resize(int(kCanvas.width()) + 4, widget.sizeHint().height());
  const int skippedBefore = widget.canvas()->repaintsSkipped();
  const int askedBefore = widget.canvas()->repaintsAsked();
  for (auto _ : state) widget.setOptions({bids(), asks(), kCanvas.height()});
  state.counters["skipped"] = benchmark::Counter(double(widget.canvas()->repaintsSkipped() - skippedBefore),
                                                 benchmark::Counter::kAvgIterations);
  state.counters["repaints"] = double(widget.canvas()->repaintsAsked() - askedBefore);
}
BENCHMARK(BM_DepthChartSameBook)->Unit(benchmark::kMicrosecond);

}  // namespace
