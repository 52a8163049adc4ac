// The chart's frame painter on a 1920 x 1080 raster image: a full repaint
// of one-minute candles (seeded walk) with the volume pane, grid, both axes
// and the current price, as the chart view does it on a scroll (a new mapper
// and painter, then the paint), beside the bare QPainter work of the same
// frame: the same bodies, wicks and volume bars with the same pens and hints
// and no chart logic. "Crosshair move" is the overlay's repaint after a
// pointer move, from the main frame's snapshot.
//
// The controller zooms no further than 2 px a candle, so 2,000 candles fill
// 4,000 px: on 1920 px the frame shows the 930 that fit, and the
// "all in view" runs paint all 2,000 on a 4,060 px wide image.
//
// Allocations are counted by this program's operator new: "allocs_per_frame"
// of the scroll and zoom runs must not grow with the candles in view, with
// or without 50 trend lines in the frame.
//
// "With indicators" is the full repaint with MA (its three default lines),
// BOLL, MACD, RSI and Volume, from the renderers' warm caches as on a
// scroll. "Profile paint" is one draw of the volume or market profile over
// 1,000 visible candles (each rebuilds its rows on every paint). "Legend
// rebuild" is one crosshair move on the shown chart widget with ten
// indicators: to a new candle (every legend formats its values) or within
// the same candle (all from the badge cache).
#include "bench_allocations.h"
#include "bench_application.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/drawing/lines/line_object.h"
#include "jov_view_chart/indicators/indicator_factory.h"
#include "jov_view_chart/indicators/profiles/market_profile_renderer.h"
#include "jov_view_chart/indicators/profiles/volume_profile_renderer.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter.h"
#include "jov_view_chart/widget/indicator_overlay.h"
#include "jov_view_chart/widget/jov_chart_widget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace {

using namespace kw;

constexpr int kCandles = 2000;
constexpr int kHeight = 1080;
constexpr int kScreenWidth = 1920;
// 2,000 candles at the smallest zoom (2 px) and the 60 px price axis.
constexpr int kAllInViewWidth = 4060;

// One-minute candles of a seeded random walk with wicks and volumes.
KLineList walk() {
  static const KLineList candles = [] {
    auto out = std::make_shared<std::vector<KLineEntity>>();
    std::mt19937_64 random(2000);
    std::normal_distribution<double> step(0.0, 6.0);
    std::exponential_distribution<double> wick(0.4);
    std::uniform_real_distribution<double> size(5.0, 120.0);
    double close = 42000.0;
    for (int i = 0; i < kCandles; ++i) {
      const double open = close;
      close = std::round((close + step(random)) * 100) / 100;
      KLineEntity candle;
      candle.open = open;
      candle.close = close;
      candle.high = std::round((std::max(open, close) + wick(random)) * 100) / 100;
      candle.low = std::round((std::min(open, close) - wick(random)) * 100) / 100;
      candle.volume = std::round(size(random) * 1000) / 1000;
      candle.timestamp = 1'709'251'200'000 + qint64(i) * 60'000;
      out->push_back(candle);
    }
    return KLineList(std::move(out));
  }();
  return candles;
}

QImage canvasOf(int width) {
  QImage image(width, kHeight, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  return image;
}

// A chart as its view holds it: controller, style, a volume pane.
struct Chart {
  explicit Chart(int viewWidth, double candleWidth, double offset)
      : width(viewWidth), style(std::make_shared<const JovChartStyle>()), candles(walk()) {
    volume = IndicatorInstance::fromRenderer(std::make_shared<VolumeRenderer>(style->upColor, style->downColor));
    instances = {volume};
    controller.setScale(kCandles, candleWidth, 0);
    controller.setInitialScrollOffset(offset);
  }

  std::shared_ptr<const ChartCoordinateMapper> mapper() const {
    ChartCoordinateMapper::Inputs in;
    in.viewSize = QSizeF(width, kHeight);
    in.candles = candles;
    in.instances = instances;
    in.style = style;
    return std::make_shared<const ChartCoordinateMapper>(controller, std::move(in));
  }
  // Trend lines across the candles, each over 40 of them.
  void addDrawings(int count) {
    for (int i = 0; i < count; ++i) {
      const double index = double(i * kCandles / std::max(count, 1));
      auto line = std::make_shared<LineObject>(nullptr, ChartDataPoint{index, 41980.0 + i});
      line->update(index + 40, 42020.0 - i);
      drawings.addObject(std::move(line));
    }
  }
  Painter::Inputs inputs(bool main) {
    Painter::Inputs in;
    in.controller = &controller;
    in.mapper = mapper();
    if (main && !drawings.objects().empty()) {
      // As the interaction handler does on every layout.
      for (const DrawingController::DrawingPtr& drawing : drawings.objects()) drawing->setMapper(in.mapper);
      in.drawingController = &drawings;
    }
    in.currentPrice = candles->back().close;
    in.drawMain = main;
    in.drawCrosshair = !main;
    return in;
  }
  // A rebuild and a frame, as on a scroll.
  void repaint(QImage& image) {
    image.fill(0xFF16181C);
    QPainter canvas(&image);
    Painter(inputs(true)).paint(canvas);
  }

  int width;
  JovChartController controller;
  std::shared_ptr<const JovChartStyle> style;
  KLineList candles;
  IndicatorInstancePtr volume;
  // In display order; the volume pane alone unless a run sets others.
  std::vector<IndicatorInstancePtr> instances;
  DrawingController drawings;
};

void runFullRepaint(benchmark::State& state, Chart& chart) {
  QImage image = canvasOf(chart.width);
  // Fonts and dash paths warm and the indicators' series computed, as after the first frame.
  chart.repaint(image);
  for (auto _ : state) {
    chart.repaint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["visible"] = double(chart.mapper()->visibleRange().count());
}

// {view width, candle width x 100}: the screen, and all 2,000 in view.
void frameArgs(benchmark::internal::Benchmark* b) {
  b->Args({kScreenWidth, 200})->Args({kAllInViewWidth, 200})->ArgNames({"width", "candle_px_x100"});
}

void BM_ChartFullRepaint(benchmark::State& state) {
  bench::ensureApplication();
  Chart chart(int(state.range(0)), state.range(1) / 100.0, 0);
  runFullRepaint(state, chart);
}
BENCHMARK(BM_ChartFullRepaint)->Apply(frameArgs)->Unit(benchmark::kMillisecond);

// The frame above with the common indicator set, beside it in the same run.
void BM_ChartFullRepaintWithIndicators(benchmark::State& state) {
  bench::ensureApplication();
  Chart chart(int(state.range(0)), state.range(1) / 100.0, 0);
  chart.instances.clear();
  for (const char* name : {"MA", "BOLL", "MACD", "RSI", "Volume"})
    chart.instances.push_back(IndicatorInstance::fromRenderer(createIndicator(QString::fromLatin1(name))));
  runFullRepaint(state, chart);
}
BENCHMARK(BM_ChartFullRepaintWithIndicators)->Apply(frameArgs)->Unit(benchmark::kMillisecond);

// One paint of a price profile over 1,000 visible candles on the price
// pane of a 1920 x 1080 frame. Volume: bars, or bars and area with the
// value area. Market: letters, or blocks split by direction with the value
// area.
void BM_ProfilePaint(benchmark::State& state) {
  bench::ensureApplication();
  const bool market = state.range(0) != 0;
  const bool rich = state.range(1) != 0;
  constexpr size_t kVisible = 1000;
  const std::span<const KLineEntity> visible(walk()->data(), kVisible);
  JovPriceBounds bounds{visible.front().high, visible.front().low};
  for (const KLineEntity& c : visible) {
    bounds.max = std::max(bounds.max, c.high);
    bounds.min = std::min(bounds.min, c.low);
  }
  const JovChartStyle style;
  std::shared_ptr<IndicatorRenderer> renderer;
  if (market) {
    auto tpo = std::make_shared<MarketProfileRenderer>(style.upColor, style.downColor);
    if (rich) tpo->tpoStyle = MarketProfileTpoStyle::blocks;
    tpo->showValueArea = rich;
    renderer = tpo;
  } else {
    auto vpvr = std::make_shared<VolumeProfileRenderer>(style.upColor, style.downColor);
    if (rich) vpvr->graphStyle = VolumeProfileGraphStyle::barsAndArea;
    vpvr->showValueArea = rich;
    renderer = vpvr;
  }
  const QRectF pane(0, 0, kScreenWidth - style.priceAxisWidth, 860);
  const double candleWidth = pane.width() / double(kVisible);
  QImage image = canvasOf(kScreenWidth);
  for (auto _ : state) {
    state.PauseTiming();
    image.fill(0xFF16181C);
    state.ResumeTiming();
    QPainter canvas(&image);
    renderer->draw(canvas, pane, visible, bounds, 0, candleWidth, 0);
    canvas.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
// {market profile, blocks or bars and area with the value area}
BENCHMARK(BM_ProfilePaint)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"market", "rich"})
    ->Unit(benchmark::kMicrosecond);

// The same candles, wicks and volume bars straight onto a QPainter: the
// floor the chart's logic adds to.
void BM_BareQPainterFrame(benchmark::State& state) {
  bench::ensureApplication();
  const int width = int(state.range(0));
  const double cw = state.range(1) / 100.0;
  const std::vector<KLineEntity>& candles = *walk();
  const JovChartStyle style;
  // The layout of the chart above: main pane over a volume pane of 80 px.
  const double plotWidth = width - style.priceAxisWidth;
  const double paneArea = kHeight - 20;
  const double volumeTop = paneArea - 80;
  const double mainBottom = volumeTop - 4;
  const size_t visible = std::min(candles.size(), size_t(std::ceil(plotWidth / cw)));
  double high = -1e300;
  double low = 1e300;
  double loudest = 0;
  for (size_t i = 0; i < visible; ++i) {
    high = std::max(high, candles[i].high);
    low = std::min(low, candles[i].low);
    loudest = std::max(loudest, candles[i].volume);
  }
  const QPen upPen = chartPen(style.upColor, 1);
  const QPen downPen = chartPen(style.downColor, 1);
  QImage image = canvasOf(width);
  long long counted = 0;
  long long frames = 0;
  for (auto _ : state) {
    const long long before = bench::allocationCount();
    image.fill(0xFF16181C);
    QPainter canvas(&image);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    const auto y = [&](double price) { return mainBottom * (high - price) / (high - low); };
    for (size_t i = 0; i < visible; ++i) {
      const KLineEntity& c = candles[i];
      const double x = (double(i) + 0.5) * cw;
      const bool up = c.close >= c.open;
      canvas.setPen(up ? upPen : downPen);
      canvas.drawLine(QPointF(x, y(c.high)), QPointF(x, y(c.low)));
      const double top = y(std::max(c.open, c.close));
      const double bottom = y(std::min(c.open, c.close));
      if (bottom > top) canvas.fillRect(QRectF(x - 0.3 * cw, top, 0.6 * cw, bottom - top), up ? style.upColor : style.downColor);
      const double bar = c.volume / loudest * 80 * 0.85;
      canvas.fillRect(QRectF(x - 0.3 * cw, paneArea - bar, 0.6 * cw, bar), up ? style.upColor : style.downColor);
    }
    canvas.end();
    counted += bench::allocationCount() - before;
    ++frames;
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["visible"] = double(visible);
  state.counters["allocs_per_frame"] = double(counted) / double(frames);
}
BENCHMARK(BM_BareQPainterFrame)
    ->Args({kScreenWidth, 200})
    ->Args({kAllInViewWidth, 200})
    ->ArgNames({"width", "candle_px_x100"})
    ->Unit(benchmark::kMillisecond);

// A pointer move: the overlay repaints the crosshair from the snapshot the
// main frame left. Its transparent layer is cleared first, as a widget's
// is; "clear_ms" is that clearing alone, left out of the time.
void BM_ChartCrosshairMove(benchmark::State& state) {
  bench::ensureApplication();
  Chart chart(kScreenWidth, 2, 0);
  QImage main = canvasOf(kScreenWidth);
  chart.repaint(main);
  Painter overlay(chart.inputs(false));
  QImage layer = canvasOf(kScreenWidth);
  int step = 0;
  double clearing = 0;
  for (auto _ : state) {
    const qint64 index = 100 + (step++ % 600);
    chart.controller.showCrosshair(QPointF(double(index) * 2 + 1, 300 + (step % 200)), index, kCandles);
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    layer.fill(Qt::transparent);
    clearing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
    QPainter canvas(&layer);
    overlay.paint(canvas);
    benchmark::DoNotOptimize(layer.constBits());
  }
  state.counters["clear_ms"] = clearing / double(step);
}
BENCHMARK(BM_ChartCrosshairMove)->Unit(benchmark::kMicrosecond);

// One crosshair move on the shown widget with ten indicators, five on the
// price pane and five panes: the legends and headers rebuild through the
// badge cache. "formatted_per_move" is how many legends formatted values.
void BM_LegendRebuildCrosshairMove(benchmark::State& state) {
  bench::ensureApplication();
  const bool newCandle = state.range(0) != 0;
  JovChartController controller;
  DrawingController drawings;
  QWidget window;
  window.resize(kScreenWidth, kHeight);
  auto* widget = new JovChartWidget(&window);
  widget->setGeometry(0, 0, kScreenWidth, kHeight);
  JovChartWidgetOptions options;
  options.controller = &controller;
  options.drawingController = &drawings;
  options.candles = walk();
  options.style = std::make_shared<const JovChartStyle>();
  for (const char* name : {"MA", "EMA", "BOLL", "SAR", "SuperTrend", "MACD", "RSI", "KDJ", "ATR", "Volume"})
    options.indicatorRenderers.push_back(createIndicator(QString::fromLatin1(name)));
  widget->setOptions(std::move(options));
  window.show();
  QApplication::processEvents();
  const IndicatorOverlay* overlay = widget->indicatorOverlay();
  const qint64 formattedBefore = overlay ? overlay->badgeCache().formatted() : 0;
  qint64 moves = 0;
  for (auto _ : state) {
    // Two pixels a move: a new candle each time, or back and forth inside one.
    const qint64 index = newCandle ? 1000 + (moves % 600) : 1000;
    const double x = newCandle ? double(index) * 2 + 1 : 2001 + double(moves % 2);
    controller.showCrosshair(QPointF(x, 300 + double(moves % 200)), index, kCandles);
    ++moves;
  }
  if (overlay) {
    const qint64 formatted = overlay->badgeCache().formatted() - formattedBefore;
    state.counters["formatted_per_move"] = double(formatted) / double(moves);
  }
  controller.hideCrosshair();
}
BENCHMARK(BM_LegendRebuildCrosshairMove)->Arg(1)->Arg(0)->ArgName("new_candle")->Unit(benchmark::kMicrosecond);

// Allocations of one frame by the candles in view, on the wide image so
// that 2,000 fit. Scrolling: at 2 px a candle with 2,000 in view, or
// scrolled to the last 500 (the axes the same). Zooming: 500 in view at
// 8 px, 2,000 at 2 px (the time axis then has fewer, wider ticks).
void BM_ChartFrameAllocations(benchmark::State& state) {
  bench::ensureApplication();
  const int visible = int(state.range(0));
  const bool zoom = state.range(1) != 0;
  const double cw = zoom ? double(kAllInViewWidth - 60) / visible : 2.0;
  const double offset = zoom ? 0.0 : double(kCandles - visible);
  Chart chart(kAllInViewWidth, cw, offset);
  chart.addDrawings(int(state.range(2)));
  QImage image = canvasOf(kAllInViewWidth);
  chart.repaint(image);
  long long counted = 0;
  long long frames = 0;
  for (auto _ : state) {
    // Back and forth, so the frame stays where it is.
    const double sign = (frames % 2) ? -1 : 1;
    if (zoom) {
      chart.controller.setScale(kCandles, cw + sign * 0.01, 0);
    } else {
      chart.controller.setInitialScrollOffset(std::max(0.0, offset + (sign > 0 ? 0.5 : 0.0)));
    }
    const long long before = bench::allocationCount();
    chart.repaint(image);
    counted += bench::allocationCount() - before;
    ++frames;
  }
  state.counters["visible"] = double(chart.mapper()->visibleRange().count());
  state.counters["allocs_per_frame"] = double(counted) / double(frames);
}
// {candles in view, zoom instead of scroll, trend lines}
BENCHMARK(BM_ChartFrameAllocations)
    ->Args({500, 0, 0})
    ->Args({2000, 0, 0})
    ->Args({500, 1, 0})
    ->Args({2000, 1, 0})
    ->Args({500, 0, 50})
    ->Args({2000, 0, 50})
    ->ArgNames({"visible", "zoom", "drawings"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
