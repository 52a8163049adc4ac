// One applied playback step of a run window's chart over 2,000 candles:
// the candle list grows by one bar (series from the runtime state, through
// the series cache), the viewport is refreshed and moved to the cursor, and
// the strategy scene, at least as large as the playback caps let through in
// every list, is cut to the cursor, built and set on the visual controller.
// The step is forced, so the scene is filtered and built on every run.
//
// The chart is laid out 1,920 px wide with 8 px candles (900 history bars:
// 902 plot and fill points, 225 text shapes, 240 lines and boxes, 48
// levels). The scene builder is the one start-up installs.
//
// "Painted" is the step and the frame the chart then paints at 1920 x 1080
// (the scene drawn over the candles); "paint without scene" paints the same
// 2,000 candles in the same view with no scene, as the chart paint
// benchmark does. Their ratio is what the playback adds to a frame.
#include "bench_application.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/renderer/painter.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "foundation/value.h"
#include "pages/window/backtest/playback/strategy_run_chart.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

using namespace kw;

constexpr int kBars = 2000;
constexpr qint64 kT0 = 1'700'000'000'000;
const QString kSymbol = QStringLiteral("BTCUSDT");

Value anchor(qint64 bar) { return Value::object({{"type", "index"}, {"value", bar}}); }

Value replayState() {
  ValueList time, open, high, low, close;
  double price = 30000;
  for (int i = 0; i < kBars; ++i) {
    const double next = price + ((i * 7919) % 41 - 20);
    time.push_back(Value(kT0 + qint64(i) * 60'000));
    open.push_back(Value(price));
    close.push_back(Value(next));
    high.push_back(Value(std::max(price, next) + 5));
    low.push_back(Value(std::min(price, next) - 5));
    price = next;
  }
  return Value::object({{"backtest.primarySymbol", kSymbol},
                        {"backtest.startIndex", 0},
                        {"backtest.time." + kSymbol, Value(std::move(time))},
                        {"backtest.open." + kSymbol, Value(std::move(open))},
                        {"backtest.high." + kSymbol, Value(std::move(high))},
                        {"backtest.low." + kSymbol, Value(std::move(low))},
                        {"backtest.close." + kSymbol, Value(std::move(close))}});
}

Value node(const char* id, const char* kind, const char* key, ValueList items) {
  return Value::object({{"id", id}, {"kind", kind}, {"visible", true}, {key, Value(std::move(items))}});
}

// One item per bar in every list but the levels.
Value scene() {
  ValueList plot, fill, shapes, lines, boxes, levels;
  for (int i = 0; i < kBars; ++i) {
    plot.push_back(Value::object({{"anchor", anchor(i)}, {"value", 30000.0 + i}, {"color", "#FF5ECC89"}}));
    fill.push_back(Value::object({{"anchor", anchor(i)}, {"upper", 30100.0}, {"lower", 29900.0}}));
    shapes.push_back(Value::object(
        {{"anchor", anchor(i)}, {"value", 30000.0}, {"shape", "arrowUp"}, {"text", "B"}, {"color", "#FF5ECC89"}}));
    lines.push_back(Value::object({{"start", anchor(i)}, {"end", anchor(i + 5)}, {"startValue", 30000.0},
                                   {"endValue", 30050.0}, {"color", "#FFED201D"}}));
    boxes.push_back(Value::object({{"left", anchor(i)}, {"right", anchor(i + 10)}, {"top", 30100.0},
                                   {"bottom", 29900.0}, {"borderColor", "#FF808080"}}));
  }
  for (int i = 0; i < 100; ++i) levels.push_back(Value::object({{"value", 29000.0 + i * 20}}));
  ValueList nodes{node("plot", "plot", "points", std::move(plot)), node("fill", "fill", "points", std::move(fill)),
                  node("shapes", "textShape", "items", std::move(shapes)),
                  node("lines", "line", "lines", std::move(lines)), node("boxes", "box", "boxes", std::move(boxes)),
                  node("levels", "level", "levels", std::move(levels))};
  return Value::object({{"version", 1}, {"layers", ValueList{Value::object({{"id", "strategy"}, {"nodes", Value(std::move(nodes))}})}}});
}

// The viewport following `cursor`, as a playback step leaves it. Set before
// the first frame, so that a frame painted without a step shows the candles
// a stepped frame shows.
void followCursor(StrategyRunChart& chart, qint64 cursor) {
  chart.syncViewportOffset(cursor, false, qsizetype(chart.candles().size()));
  chart.refreshViewport(false, qsizetype(chart.candles().size()));
}

// One applied playback step at `cursor`: the bar before it is a rebuild and
// not timed; the append, the viewport and the scene cut are.
void applyStep(benchmark::State& state, StrategyRunChart& chart, qint64 cursor, const Value& runtime,
               const Value& raw, bool forceScene) {
  state.PauseTiming();
  chart.syncDataCache(cursor - 1, false, runtime, kSymbol);
  state.ResumeTiming();
  chart.syncDataCache(cursor, false, runtime, kSymbol);
  followCursor(chart, cursor);
  chart.syncVisualScene(cursor, chart.candles().back().timestamp, forceScene, raw);
}

void BM_PlaybackStepAppendOneCandle(benchmark::State& state) {
  ManualScheduler clock;
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock);
  chart.chartController().updateViewport(kBars, 1920);
  const Value runtime = replayState();
  const Value raw = scene();
  const qint64 cursor = kBars - 1;
  for (auto _ : state) {
    applyStep(state, chart, cursor, runtime, raw, true);
    benchmark::DoNotOptimize(chart.visualController().revision());
  }
  state.counters["candles"] = double(chart.candles().size());
  state.counters["history_bars"] = chart.historyBars();
}
BENCHMARK(BM_PlaybackStepAppendOneCandle)->Unit(benchmark::kMicrosecond);

// The chart's frame over the window's chart, with or without its scene.
void paintFrame(StrategyRunChart& chart, QImage& image, bool withScene) {
  ChartCoordinateMapper::Inputs in;
  in.viewSize = QSizeF(image.width(), image.height());
  in.candles = std::make_shared<const std::vector<KLineEntity>>(chart.candles());
  in.visuals = withScene ? &chart.visualController() : nullptr;
  Painter::Inputs paint;
  paint.controller = &chart.chartController();
  paint.mapper = std::make_shared<const ChartCoordinateMapper>(chart.chartController(), std::move(in));
  paint.currentPrice = chart.candles().back().close;
  paint.drawMain = true;
  image.fill(0xFF16181C);
  QPainter canvas(&image);
  Painter(paint).paint(canvas);
}

void runPaintedStep(benchmark::State& state, bool step) {
  bench::ensureApplication();
  ChartVisualSceneBuilder::install();
  ManualScheduler clock;
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock);
  chart.chartController().updateViewport(kBars, 1920);
  const Value runtime = replayState();
  const Value raw = scene();
  const qint64 cursor = kBars - 1;
  chart.syncDataCache(cursor, false, runtime, kSymbol);
  followCursor(chart, cursor);
  chart.syncVisualScene(cursor, chart.candles().back().timestamp, true, raw);
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  paintFrame(chart, image, step);  // fonts and caches warm
  for (auto _ : state) {
    if (step) applyStep(state, chart, cursor, runtime, raw, true);
    paintFrame(chart, image, step);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// A built-in template's replay: the breakout template (the built-in whose
// scene grows most per bar) stepped over 2,000 seeded bars by the runtime
// with its own chart nodes, as the backtest worker steps it. Its last state
// holds the replay's series and the scene the playback cuts.
const Value& templateReplayState() {
  static const Value state = [] {
    const BacktestCandles candles = BacktestCandleGenerator::generate(size_t(kBars), 2024);
    const auto& builtIns = BlueprintTemplateLibrary::builtIns();
    const auto breakout = std::find_if(builtIns.begin(), builtIns.end(), [](const BlueprintTemplate& t) {
      return t.id == QLatin1String("tpl_breakout_trading");
    });
    BlueprintCompilerService compiler(BlueprintNodeCatalog::instance());
    const auto compiled = compiler.compile(breakout->build());
    const auto plan = std::make_shared<const CompiledBlueprint>(*compiled.compiled);
    runtime::BlueprintBacktestRuntimeGateway gateway;
    ManualScheduler clock{candles.time[0]};
    runtime::BlueprintRuntimeService service{gateway, runtime::BlueprintRuntimeChartNodes::shared(), clock};
    Value next = Value::map();
    BacktestCandleGenerator::seedState(next, kSymbol, candles);
    for (qint64 bar = 0; bar < kBars; ++bar) {
      next.insert(runtime::keys::backtestIndex, bar);
      next = service.executeBacktestStep(plan, false, std::move(next), candles.time[size_t(bar)]).nextRuntimeState;
    }
    return next;
  }();
  return state;
}

// The items of a scene's node lists.
double sceneItems(const Value& scene) {
  double count = 0;
  for (const Value& layer : scene.get(QStringLiteral("layers")).asList()) {
    for (const Value& node : layer.get(QStringLiteral("nodes")).asList()) {
      for (const char* key : {"spans", "points", "levels", "lines", "boxes", "bars", "rows", "items"}) {
        const Value list = node.get(QString::fromLatin1(key));
        if (list.isList()) count += double(list.asList().size());
      }
    }
  }
  return count;
}

// One applied playback frame of the template's replay as the playback
// applies it every second bar: the candle list grows by one bar, the
// viewport follows, and the scene cut to the new cursor differs from the
// last one, so it is built, stacked and set; then the frame is painted.
// Beside it the same candles painted without a scene.
void runTemplatePaintedStep(benchmark::State& state, bool step, bool paint = true) {
  bench::ensureApplication();
  ChartVisualSceneBuilder::install();
  ManualScheduler clock;
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock);
  chart.chartController().updateViewport(kBars, 1920);
  const Value& runtime = templateReplayState();
  const Value raw = StrategyRunChart::extractScene(runtime);
  qint64 cursor = kBars - 1;
  chart.syncDataCache(cursor, false, runtime, kSymbol);
  followCursor(chart, cursor);
  chart.syncVisualScene(cursor, chart.candles().back().timestamp, true, raw);
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  paintFrame(chart, image, step);
  const qint64 revision = chart.visualController().revision();
  for (auto _ : state) {
    if (step) {
      // Two bars back and forth: each step shows another cut of the scene.
      cursor = cursor == kBars - 1 ? kBars - 3 : kBars - 1;
      applyStep(state, chart, cursor, runtime, raw, false);
    }
    if (paint) paintFrame(chart, image, step);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["scenes_set"] = double(chart.visualController().revision() - revision);
  // How large the template's scene is, and what the playback keeps of it.
  state.counters["raw_items"] = sceneItems(raw);
  const playback_scene::Cursor kept{kBars - 1, chart.candles().back().timestamp, chart.historyBars(),
                                    playback_scene::visualWindow(kBars - 1, chart.historyBars(), chart.candles(),
                                                                 chart.candleStartIndex())};
  state.counters["kept_items"] = sceneItems(playback_scene::filterScene(raw, kept, chart.policy()));
}

void BM_PlaybackTemplateStepPainted(benchmark::State& state) { runTemplatePaintedStep(state, true); }
BENCHMARK(BM_PlaybackTemplateStepPainted)->Unit(benchmark::kMillisecond);

void BM_PlaybackTemplatePaintWithoutScene(benchmark::State& state) { runTemplatePaintedStep(state, false); }
BENCHMARK(BM_PlaybackTemplatePaintWithoutScene)->Unit(benchmark::kMillisecond);

// The step alone: what the painted step costs beyond it is the scene's paint.
void BM_PlaybackTemplateStepUnpainted(benchmark::State& state) { runTemplatePaintedStep(state, true, false); }
BENCHMARK(BM_PlaybackTemplateStepUnpainted)->Unit(benchmark::kMillisecond);

void BM_PlaybackStepPainted(benchmark::State& state) { runPaintedStep(state, true); }
BENCHMARK(BM_PlaybackStepPainted)->Unit(benchmark::kMillisecond);

void BM_PlaybackPaintWithoutScene(benchmark::State& state) { runPaintedStep(state, false); }
BENCHMARK(BM_PlaybackPaintWithoutScene)->Unit(benchmark::kMillisecond);

// The parts of the step: the cut alone and the signature of what it keeps.
void BM_PlaybackSceneFilter(benchmark::State& state) {
  const Value raw = scene();
  const StrategyRunChartPolicy policy = StrategyRunChartPolicy::backtest();
  const playback_scene::Cursor cursor{kBars - 1, 0, 900, {kBars - 1 - 900, 0}};
  for (auto _ : state) benchmark::DoNotOptimize(playback_scene::filterScene(raw, cursor, policy));
}
BENCHMARK(BM_PlaybackSceneFilter)->Unit(benchmark::kMicrosecond);

void BM_PlaybackSceneSignature(benchmark::State& state) {
  const playback_scene::Cursor cursor{kBars - 1, 0, 900, {kBars - 1 - 900, 0}};
  const Value filtered = playback_scene::filterScene(scene(), cursor, StrategyRunChartPolicy::backtest());
  for (auto _ : state) benchmark::DoNotOptimize(playback_scene::signature(filtered.get(QStringLiteral("layers"))));
}
BENCHMARK(BM_PlaybackSceneSignature)->Unit(benchmark::kMicrosecond);

// The template's scene cut at two cursors in turn, as the template step cuts
// it: uncached filter and signature, and one walk through a chart's cache.
// The template's items are anchored by time, so each cursor carries its
// bar's time and its window's first time, as the step's do.
void runTemplateCut(benchmark::State& state, bool cached) {
  const Value raw = StrategyRunChart::extractScene(templateReplayState());
  const StrategyRunChartPolicy policy = StrategyRunChartPolicy::backtest();
  const BacktestCandles candles = BacktestCandleGenerator::generate(size_t(kBars), 2024);
  const auto cursorAt = [&](qint64 bar) {
    return playback_scene::Cursor{bar, candles.time[size_t(bar)], 900, {bar - 900, candles.time[size_t(bar - 900)]}};
  };
  playback_scene::SceneCutCache cache;
  qint64 bar = kBars - 1;
  for (auto _ : state) {
    bar = bar == kBars - 1 ? kBars - 3 : kBars - 1;
    const playback_scene::Cursor cursor = cursorAt(bar);
    if (cached) {
      benchmark::DoNotOptimize(playback_scene::cutScene(raw, cursor, policy, cache).signature);
    } else {
      const Value cut = playback_scene::filterScene(raw, cursor, policy);
      benchmark::DoNotOptimize(playback_scene::signature(cut.get(QStringLiteral("layers"))));
    }
  }
  state.counters["kept_items"] = sceneItems(playback_scene::filterScene(raw, cursorAt(kBars - 1), policy));
}

void BM_PlaybackTemplateCutUncached(benchmark::State& state) { runTemplateCut(state, false); }
BENCHMARK(BM_PlaybackTemplateCutUncached)->Unit(benchmark::kMicrosecond);

void BM_PlaybackTemplateCutCached(benchmark::State& state) { runTemplateCut(state, true); }
BENCHMARK(BM_PlaybackTemplateCutCached)->Unit(benchmark::kMicrosecond);

}  // namespace
