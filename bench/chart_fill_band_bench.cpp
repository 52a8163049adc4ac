// A strategy's translucent band and box over a 1,920 x 1,080 frame: a fill
// node's polygon between two lines of 240 points 8 px apart (a full-width
// chart of 8 px candles) that step as channel bounds do, and a box over
// most of the pane, over candle-like columns.
// - Raster: drawn straight into the frame's pixels, as the chart draws them.
// - Qt: the same polygon and rectangle filled by QPainter.
#include "jov_view_chart/visuals/jov_visual_fill_raster.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace kw;

QPolygonF channel() {
  QPolygonF upper, lower;
  double high = 200, low = 800;
  for (int i = 0; i < 240; ++i) {
    if (i % 17 == 0) high += std::sin(i * 0.3) * 40;
    if (i % 13 == 0) low += std::cos(i * 0.2) * 40;
    upper << QPointF(4 + i * 8.0, high);
    lower << QPointF(4 + i * 8.0, low);
  }
  QPolygonF polygon = upper;
  for (qsizetype i = lower.size(); i-- > 0;) polygon << lower[i];
  return polygon;
}

QImage ground() {
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(0xFF16181C);
  QPainter painter(&image);
  for (int i = 0; i < 240; ++i) {
    painter.fillRect(QRectF(1 + i * 8.0, 300 + (i * 37) % 400, 6, 60), i % 2 ? QColor(0x22C55E) : QColor(0xEF4444));
  }
  return image;
}

void run(benchmark::State& state, bool raster) {
  const QPolygonF band = channel();
  const QRectF box(300.5, 250.25, 1400, 560);
  const QColor bandColor = QColor::fromRgba(0x1238BDF8);
  const QColor boxColor = QColor::fromRgba(0x0F38BDF8);
  const QImage start = ground();
  QImage image = start;
  for (auto _ : state) {
    state.PauseTiming();
    image = start.copy();
    state.ResumeTiming();
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setClipRect(QRectF(0, 0, 1860, 1060));
    if (raster) {
      JovVisualFillRaster fills(canvas);
      fills.fillPolygon(std::span<const QPointF>(band.constData(), size_t(band.size())), bandColor);
      fills.fillRect(box, boxColor);
    } else {
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(bandColor);
      canvas.drawPolygon(band);
      canvas.fillRect(box, boxColor);
    }
    canvas.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_ChartFillBandRaster(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_ChartFillBandRaster)->Unit(benchmark::kMicrosecond);

void BM_ChartFillBandQt(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ChartFillBandQt)->Unit(benchmark::kMicrosecond);

}  // namespace
