// The chart widget at 1920 x 1080 with 2,000 one-minute candles, 50
// drawings and 20 trade lines with their label pills. "Pointer move": one
// mouse move through the widget (the event, the trade-line and drawing hover
// hit tests, the crosshair update) and the repaint of the region the widget
// invalidated for it (the crosshair's bands and the hovered drawing's old and
// new handles), over the cached main layer; "repainted_px" is that region's
// area, "hover_changes" how many moves changed the hovered drawing, and
// "main_renders" must stay 0. "Pan step": one 2 px drag step over 2,000
// candles on a 4,060 px wide view at 2 px a candle, with all 2,000 in view or
// scrolled to the last 500 (the axes the same), which renders the main layer
// once; "allocs_per_step" must not grow with the candles in view.
// "Trade-line drag step": one step of a grip drag, with its report and one
// main render.
#include "bench_allocations.h"
#include "bench_application.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace kw;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kCandles = 2000;
constexpr int kDrawings = 50;
constexpr int kTradeLines = 20;

KLineList minuteCandles() {
  auto out = std::make_shared<std::vector<KLineEntity>>();
  double close = 42000;
  for (int i = 0; i < kCandles; ++i) {
    KLineEntity c;
    c.open = close;
    close = std::round((42000 + 300 * std::sin(i / 37.0) + 40 * std::sin(i * 1.7)) * 100) / 100;
    c.close = close;
    c.high = std::max(c.open, c.close) + 8;
    c.low = std::min(c.open, c.close) - 8;
    c.volume = 10 + i % 17;
    c.timestamp = 1'709'251'200'000 + qint64(i) * 60'000;
    out->push_back(c);
  }
  return out;
}

// Five positions, each with an entry, a take profit, a stop loss and a
// trigger, spread over the visible prices.
std::vector<JovTradeLine> tradeLines() {
  std::vector<JovTradeLine> lines;
  const JovTradeLineType types[] = {JovTradeLineType::stopLoss, JovTradeLineType::entry,
                                    JovTradeLineType::limitOrder, JovTradeLineType::takeProfit};
  for (int i = 0; i < kTradeLines; ++i) {
    JovTradeLine line;
    line.type = types[i % 4];
    line.price = 41760 + i * 24;
    line.groupKey = QString::number(i / 4);
    line.draggable = line.type != JovTradeLineType::entry;
    lines.push_back(line);
  }
  return lines;
}

// A shown chart widget with its drawings made through the pointer.
struct WidgetChart {
  explicit WidgetChart(int width = kWidth, double candleWidth = 4, int visible = 400)
      : target(width, kHeight, QImage::Format_ARGB32_Premultiplied) {
    widget.resize(width, kHeight);
    JovChartWidgetOptions o;
    o.controller = &chart;
    o.drawingController = &drawings;
    o.candles = minuteCandles();
    o.currentPrice = o.candles->back().close;
    o.style = std::make_shared<const JovChartStyle>();
    o.tradeLines = tradeLines();
    widget.setOptions(o);
    widget.show();
    // Every callback set, so hover tests pills, bands, grips and close marks.
    TradeLineLayer::Callbacks callbacks;
    callbacks.onTradeLineTap = [](const JovTradeLineTapDetails&) {};
    callbacks.onTradeLineChanged = [this](const JovTradeLineChangeDetails&) { ++tradeLineSteps; };
    callbacks.onTradeLineChangeEnd = [](const JovTradeLineChangeDetails&) {};
    callbacks.onTradeLineRemoveRequested = [](const JovTradeLineRemoveDetails&) {};
    layer->setCallbacks(std::move(callbacks));
    chart.setScale(kCandles, candleWidth, 0);
    chart.setInitialScrollOffset(kCandles - visible);
    ChartInteractionHandler& handler = *widget.interactionHandler();
    const QRectF pane = widget.mapper()->mainRect();
    for (int i = 0; i < kDrawings; ++i) {
      chart.setTool(std::make_shared<LineTool>());
      const double x = pane.left() + 20 + (i * 37) % int(pane.width() - 200);
      const double y = pane.top() + 20 + (i * 53) % int(pane.height() - 60);
      handler.press(QPointF(x, y), Qt::LeftButton);
      handler.release(QPointF(x, y));
      handler.move(QPointF(x + 120, y + 30), Qt::NoButton);
      handler.press(QPointF(x + 120, y + 30), Qt::LeftButton);
      handler.release(QPointF(x + 120, y + 30));
    }
    target.fill(Qt::black);
    widget.render(&target);
  }

  // A primary-button press, move or release.
  void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &e);
  }

  // Paints what the widget invalidated, as the window would.
  void paint(const QRegion& region) {
    if (!region.isEmpty()) widget.render(&target, region.boundingRect().topLeft(), region);
  }

  bool app = bench::ensureApplication();
  JovChartController chart;
  DrawingController drawings;
  JovChartWidget widget;
  TradeLineLayer* layer = new TradeLineLayer(&widget);
  long long tradeLineSteps = 0;
  QImage target;
};

void BM_ChartWidgetPointerMove(benchmark::State& state) {
  WidgetChart c;
  const QRectF pane = c.widget.mapper()->mainRect();
  const int rendersBefore = c.widget.mainRenderCount();
  long long step = 0;
  long long hoverChanges = 0;
  double area = 0;
  for (auto _ : state) {
    const QPointF at(pane.left() + 10 + double(step * 7 % int(pane.width() - 20)),
                     pane.top() + 10 + double(step * 3 % int(pane.height() - 20)));
    const std::optional<QPointF> before = c.chart.crosshairPosition();
    const DrawingObject::Ptr hoveredBefore = c.drawings.hoveredObject();
    QRegion dirty = c.widget.hoverRegion();
    QMouseEvent move(QEvent::MouseMove, at, c.widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&c.widget, &move);
    if (before) dirty += c.widget.crosshairRegion(*before);
    if (const auto& now = c.chart.crosshairPosition()) dirty += c.widget.crosshairRegion(*now);
    dirty += c.widget.hoverRegion();
    if (c.drawings.hoveredObject() != hoveredBefore) ++hoverChanges;
    c.paint(dirty);
    for (const QRect& r : dirty) area += double(r.width()) * r.height();
    ++step;
  }
  state.counters["repainted_px"] = area / double(step);
  state.counters["repainted_share"] = area / double(step) / (double(kWidth) * kHeight);
  state.counters["hover_changes"] = double(hoverChanges);
  state.counters["main_renders"] = double(c.widget.mainRenderCount() - rendersBefore);
}
BENCHMARK(BM_ChartWidgetPointerMove)->Unit(benchmark::kMicrosecond);

void BM_ChartWidgetPanStep(benchmark::State& state) {
  const int visible = int(state.range(0));
  // 2 px candles, the least, fit all 2,000 on 4,060 px with the 60 px axis.
  const int width = 4060;
  WidgetChart c(width, 2.0, visible);
  const QPointF start = c.widget.mapper()->mainRect().center();
  const auto send = [&c](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) { c.send(type, at, buttons); };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPointF(20, 0), Qt::LeftButton);
  c.paint(QRegion(0, 0, width, kHeight));
  const int rendersBefore = c.widget.mainRenderCount();
  long long step = 0;
  long long allocations = 0;
  for (auto _ : state) {
    // Back and forth, so the view stays among the candles.
    const long long phase = step % 200;
    const double x = 20 + 2.0 * double(phase < 100 ? phase : 200 - phase);
    const long long before = bench::allocationCount();
    send(QEvent::MouseMove, start + QPointF(x, 0), Qt::LeftButton);
    c.paint(QRegion(0, 0, width, kHeight));
    allocations += bench::allocationCount() - before;
    ++step;
  }
  send(QEvent::MouseButtonRelease, start, Qt::NoButton);
  state.counters["visible"] = double(c.widget.mapper()->visibleRange().count());
  state.counters["main_renders_per_step"] = double(c.widget.mainRenderCount() - rendersBefore) / double(step);
  state.counters["allocs_per_step"] = double(allocations) / double(step);
}
BENCHMARK(BM_ChartWidgetPanStep)->Arg(500)->Arg(2000)->ArgName("visible")->Unit(benchmark::kMicrosecond);

void BM_ChartWidgetTradeLineDragStep(benchmark::State& state) {
  WidgetChart c;
  const QPointF grip = c.layer->labelLayout(c.widget.options().tradeLines[3])->gripRect.center();
  const auto send = [&c](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) { c.send(type, at, buttons); };
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  send(QEvent::MouseMove, grip + QPointF(0, 20), Qt::LeftButton);
  c.paint(QRegion(0, 0, kWidth, kHeight));
  const int rendersBefore = c.widget.mainRenderCount();
  const long long stepsBefore = c.tradeLineSteps;
  long long step = 0;
  for (auto _ : state) {
    // Up and down within the pane, one pixel per step.
    const long long phase = step % 200;
    const double dy = 20 + double(phase < 100 ? phase : 200 - phase);
    send(QEvent::MouseMove, grip + QPointF(0, dy), Qt::LeftButton);
    c.paint(QRegion(0, 0, kWidth, kHeight));
    ++step;
  }
  send(QEvent::MouseButtonRelease, grip, Qt::NoButton);
  state.counters["main_renders_per_step"] = double(c.widget.mainRenderCount() - rendersBefore) / double(step);
  state.counters["reports_per_step"] = double(c.tradeLineSteps - stepsBefore) / double(step);
}
BENCHMARK(BM_ChartWidgetTradeLineDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
