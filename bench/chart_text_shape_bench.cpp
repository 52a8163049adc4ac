// One text-shape write into a crowded bar: a pane already holding 3,000
// items of another node at one anchor, price and side, so the new item's
// stacking and de-duplication see every one of them.
// - Stacked: the crowd in the order stacking wrote it (outwards), so one
//   pass climbs past it; the usual case.
// - StackedNewestFirst: the crowd in the reverse order, so each pass moves
//   the item past one neighbour and the 200-pass bound ends the search.
// The written node keeps one item (a replace slot), so the scene does not
// grow over the iterations.
// - SceneListAppendAtCap: one point appended to a plot node's list of
//   6,000 points, as every plot, fill and bar colour node does on each bar
//   once its list is full: the list made writable, the point appended, the
//   oldest dropped.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_stacking.h"

#include <benchmark/benchmark.h>

namespace {

using kw::Value;
using namespace kw::runtime;

constexpr qint64 kBar = 1'700'000'000'000;
constexpr int kCrowd = 3000;

Value anchor() {
  return Value::object({{QStringLiteral("type"), QStringLiteral("time")},
                        {QStringLiteral("value"), kBar},
                        {QStringLiteral("snap"), QStringLiteral("nearest")}});
}

// Icon markers of size 12 above the bar, each clear of the one before.
Value crowdedState(bool newestFirst) {
  Value items = Value::list();
  for (int i = 0; i < kCrowd; ++i) {
    const int rank = newestFirst ? kCrowd - 1 - i : i;
    items.append(Value::object({{QStringLiteral("anchor"), anchor()},
                                {QStringLiteral("value"), 100.0},
                                {QStringLiteral("shape"), QStringLiteral("close_sharp")},
                                {QStringLiteral("color"), QStringLiteral("#FF38BDF8")},
                                {QStringLiteral("yOffsetPx"), -10.0 - 28.6 * rank},
                                {QStringLiteral("text"), QString()},
                                {QStringLiteral("textColor"), QStringLiteral("#FFFFFFFF")},
                                {QStringLiteral("size"), 12.0}}));
  }
  Value node = Value::object({{QStringLiteral("id"), QStringLiteral("crowd")},
                              {QStringLiteral("kind"), QStringLiteral("textShape")},
                              {QStringLiteral("pane"), QStringLiteral("main")},
                              {QStringLiteral("visible"), true},
                              {QStringLiteral("zIndex"), 0},
                              {QStringLiteral("layer"), QStringLiteral("annotation")},
                              {QStringLiteral("affectsBounds"), false},
                              {QStringLiteral("items"), items}});
  Value layer = Value::object({{QStringLiteral("id"), QStringLiteral("plots")},
                               {QStringLiteral("label"), QStringLiteral("PlotChar")},
                               {QStringLiteral("visible"), true},
                               {QStringLiteral("zIndex"), 50},
                               {QStringLiteral("nodes"), Value(kw::ValueList{node})}});
  Value scene = Value::object({{QStringLiteral("layers"), Value(kw::ValueList{layer})}});
  return Value::object({{keys::chartVisualScene, scene}});
}

void writeInto(benchmark::State& bench, bool newestFirst) {
  Value state = crowdedState(newestFirst);
  const kw::BlueprintNodePtr node =
      kw::BlueprintNodeInstance::create(QStringLiteral("marker"), QStringLiteral("chart.plotchar"), {});
  ChartTextShapeItemSpec spec;
  spec.color = QStringLiteral("#FF67E8F9");
  spec.shape = QStringLiteral("close_sharp");
  spec.textColor = QStringLiteral("#FFFFFFFF");
  spec.value = 100.0;
  spec.anchorOverride = anchor();
  spec.yOffsetPx = -10.0;
  spec.replaceSlot = QStringLiteral("shape");
  for (auto _ : bench) {
    Value out = appendChartTextShapeItem(chart_layers::plotChar, *node, kBar, state, spec);
    benchmark::DoNotOptimize(out);
  }
}

void BM_TextShapeWriteStacked(benchmark::State& bench) { writeInto(bench, false); }
BENCHMARK(BM_TextShapeWriteStacked)->Unit(benchmark::kMicrosecond);

void BM_TextShapeWriteStackedNewestFirst(benchmark::State& bench) { writeInto(bench, true); }
BENCHMARK(BM_TextShapeWriteStackedNewestFirst)->Unit(benchmark::kMicrosecond);

void BM_SceneListAppendAtCap(benchmark::State& bench) {
  const auto point = [](qint64 time) {
    return Value::object(
        {{QStringLiteral("anchor"), Value::object({{QStringLiteral("type"), QStringLiteral("time")},
                                                   {QStringLiteral("value"), time},
                                                   {QStringLiteral("snap"), QStringLiteral("nearest")}})},
         {QStringLiteral("value"), 100.0},
         {QStringLiteral("color"), QStringLiteral("#FF38BDF8")}});
  };
  Value points = Value::list();
  for (qint64 i = 0; i < kChartSceneMaxPoints; ++i) points.append(point(i));
  Value node = Value::object({{QStringLiteral("points"), std::move(points)}});
  const Value next = point(kChartSceneMaxPoints);  // shared: the bench times the list, not building points
  for (auto _ : bench) {
    kw::ValueList& list = mutableMapList(node, QStringLiteral("points")).mutableList();
    list.push_back(next);
    trimListHead(list, kChartSceneMaxPoints);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_SceneListAppendAtCap)->Unit(benchmark::kMicrosecond);

}  // namespace
