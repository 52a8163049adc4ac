// The chart scene builder, as every chart runs it on a scene change and
// the run windows on every playback step.
// - StackTextShapeMarkers: 2,000 markers of 20 nodes on 200 candles,
//   several nodes on each candle and price, so most groups hold blocks to
//   push apart.
// - BuildSceneAtCaps: a template-sized scene with its lists at the chart's
//   caps (four plots of 6,000 points, 3,000 markers, a full table) read from
//   its map over 2,000 candles, stacking and limits included.
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kw;

// Candles and anchors both count from this time, so bar n in an anchor is the candle at index n.
constexpr qint64 kFirstBar = 1'700'000'000'000;
constexpr qint64 kBarMs = 60'000;

// Ascending candles one bar apart with only the timestamp set; the other fields keep their
// defaults, so prices come from the scene items alone.
std::vector<KLineEntity> candles(int count) {
  std::vector<KLineEntity> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out[static_cast<size_t>(i)].timestamp = kFirstBar + i * kBarMs;
  return out;
}

std::vector<JovVisualLayer> markerLayers() {
  constexpr int kNodes = 20;
  constexpr int kPerNode = 100;
  JovVisualLayer layer{.id = QStringLiteral("signals")};
  for (int n = 0; n < kNodes; ++n) {
    std::vector<JovVisualTextShapeItem> items;
    for (int i = 0; i < kPerNode; ++i) {
      // 7 shares no factor with 200, so the 100 items of one node land on 100 different candles,
      // while the shift by n makes nodes meet: item 29 of node 0 (203 % 200) and item 0 of node 3
      // are both on bar 3.
      const int bar = (i * 7 + n) % 200;
      // One second past the bar's open, so no anchor equals a candle's timestamp, yet each stays
      // inside its own 60-second bar.
      items.push_back({.anchor = JovVisualAnchor::atTime(kFirstBar + bar * kBarMs + 1000),
                       .value = 100.0 + (bar % 3),
                       .shape = n % 2 ? JovVisualTextShape::arrowUp : JovVisualTextShape::labelDown,
                       .yOffsetPx = (n % 4 < 2 ? -1.0 : 1.0) * (8.0 + n),
                       .size = 12.0});
    }
    layer.nodes.push_back(makeJovVisualNode({.id = QStringLiteral("node%1").arg(n)},
                                            JovVisualTextShapeNode{.items = std::move(items)}));
  }
  return {layer};
}

void StackTextShapeMarkers(benchmark::State& state) {
  // Built once outside the loop and const, so each iteration starts from the same unstacked
  // markers.
  const std::vector<JovVisualLayer> layers = markerLayers();
  const std::vector<KLineEntity> bars = candles(200);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChartVisualSceneBuilder::normalizeTextShapeScene(layers, bars));
  }
  // 2,000 is kNodes * kPerNode in markerLayers(); change them together or the items rate is wrong.
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(StackTextShapeMarkers)->Unit(benchmark::kMicrosecond);

Value anchorAt(qint64 bar) {
  return Value::object({{QStringLiteral("type"), QStringLiteral("time")},
                        {QStringLiteral("value"), kFirstBar + bar * kBarMs},
                        {QStringLiteral("snap"), QStringLiteral("nearest")}});
}

// List lengths come from JovVisualSceneLimits, so the scene follows the caps when they change.
Value sceneAtCaps() {
  ValueList nodes;
  for (int plot = 0; plot < 4; ++plot) {
    ValueList points;
    for (qint64 i = 0; i < JovVisualSceneLimits::kMaxPointsPerNode; ++i) {
      // The anchor wraps at 2,000 bars while the value keeps rising: in plot 0, point 0 is 100.0
      // and point 2000 is 120.0, both on candle 0. The times in one list therefore do not ascend
      // throughout.
      points.push_back(Value::object({{QStringLiteral("anchor"), anchorAt(i % 2000)},
                                      {QStringLiteral("value"), 100.0 + plot + i * 0.01},
                                      {QStringLiteral("color"), QStringLiteral("#FF38BDF8")}}));
    }
    nodes.push_back(Value::object({{QStringLiteral("kind"), QStringLiteral("plot")},
                                   {QStringLiteral("id"), QStringLiteral("plot%1").arg(plot)},
                                   {QStringLiteral("style"), QStringLiteral("line")},
                                   {QStringLiteral("color"), QStringLiteral("#FFFF5714")},
                                   {QStringLiteral("points"), Value(std::move(points))}}));
  }
  ValueList markers;
  for (qint64 i = 0; i < JovVisualSceneLimits::kMaxTextShapeItemsPerNode; ++i) {
    // Markers i and i + 2000 have the same parity, so they agree in every field, shape included,
    // and pile up on one candle.
    markers.push_back(Value::object({{QStringLiteral("anchor"), anchorAt(i % 2000)},
                                     {QStringLiteral("value"), 100.0},
                                     {QStringLiteral("shape"), i % 2 ? QStringLiteral("arrowUp") : QStringLiteral("close_sharp")},
                                     {QStringLiteral("yOffsetPx"), -10.0},
                                     {QStringLiteral("text"), QStringLiteral("B")},
                                     {QStringLiteral("size"), 12.0}}));
  }
  nodes.push_back(Value::object({{QStringLiteral("kind"), QStringLiteral("textShape")},
                                 {QStringLiteral("id"), QStringLiteral("signals")},
                                 {QStringLiteral("items"), Value(std::move(markers))}}));
  ValueList rows;
  for (qint64 r = 0; r < JovVisualSceneLimits::kMaxTableRows; ++r) {
    ValueList cells;
    for (qint64 c = 0; c < JovVisualSceneLimits::kMaxTableCellsPerRow; ++c) {
      // Each cell gets its own text, such as "3:2" for row 3, cell 2.
      cells.push_back(Value::object({{QStringLiteral("text"), QStringLiteral("%1:%2").arg(r).arg(c)}}));
    }
    rows.push_back(Value::object({{QStringLiteral("cells"), Value(std::move(cells))}}));
  }
  nodes.push_back(Value::object({{QStringLiteral("kind"), QStringLiteral("table")},
                                 {QStringLiteral("id"), QStringLiteral("stats")},
                                 {QStringLiteral("rows"), Value(std::move(rows))}}));
  ValueList layers;
  layers.push_back(Value::object({{QStringLiteral("id"), QStringLiteral("plots")},
                                  {QStringLiteral("nodes"), Value(std::move(nodes))}}));
  return Value::object({{QStringLiteral("layers"), Value(std::move(layers))}});
}

void BuildSceneAtCaps(benchmark::State& state) {
  const Value scene = sceneAtCaps();
  // The count must match the modulo 2000 in sceneAtCaps(), or some anchors would fall beyond the
  // last candle.
  const std::vector<KLineEntity> bars = candles(2000);
  // The result is a temporary, so destroying it counts in the measured time too.
  for (auto _ : state) benchmark::DoNotOptimize(ChartVisualSceneBuilder::build(scene, bars));
}
BENCHMARK(BuildSceneAtCaps)->Unit(benchmark::kMillisecond);

}  // namespace
