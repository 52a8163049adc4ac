// Items the chart writers rewrite in place at a later bar (a capped list's
// oldest point refilled as its newest, a node's one level, segment or box,
// the value cells of a table) against the plain path, which makes every item
// anew. Each case steps one script of node calls over four states: the plain
// one; one carried from bar to bar as the engine carries it; one rebuilt
// from its JSON text before the bars checked, so that no item is reused as
// it was kept; and one whose scene of the bar before a reader holds across
// the next bar, which must not change under the writer.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_colors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_lines.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_order_plots.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_plots.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_tables.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_shapes.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "common/i18n/translation.h"
#include "foundation/json_writer.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace kw::runtime {
namespace {

using test::js;
using Evaluator = Value (*)(const ChartNodeCall&);

QString sceneText(const Value& state) { return json::writeText(state.value(keys::chartVisualScene)); }

constexpr size_t kLanes = 4;

// One node for each state, so that what a writer keeps for a node serves
// one state only, as in a run.
class LaneNode {
 public:
  LaneNode(const char* id, const char* schema, const char* params = "{}") {
    for (BlueprintNodePtr& n : nodes_)
      n = BlueprintNodeInstance::create(QString::fromLatin1(id), QString::fromLatin1(schema), {}, {}, js(params));
  }
  const BlueprintNodeInstance& operator[](size_t lane) const { return *nodes_[lane]; }

 private:
  std::array<BlueprintNodePtr, kLanes> nodes_;
};

// What a script asks of one state at one bar: evaluate a node over inputs.
using Call = std::function<void(Evaluator, const LaneNode&, const Value& inputs)>;
// A case's script: the calls of bar `bar`, and whether the bar is checked.
struct Script {
  const char* name;
  int bars;
  std::function<void(int bar, Value& state, const Call& call)> step;
  std::function<bool(int bar)> checked;
};

// A backtest state of `bars` one-minute bars of one symbol.
Value seededState(int bars) {
  IntSeries times;
  for (int i = 0; i < bars; ++i) times.push_back(static_cast<qint64>(i + 1) * 60'000);
  Value state = Value::map();
  state.insert(keys::backtestPrimarySymbol, QStringLiteral("BTCUSDT"));
  state.insert(QStringLiteral("backtest.time.BTCUSDT"), Value(std::move(times)));
  return state;
}

class ChartRewriteTest : public ::testing::TestWithParam<Script> {
 protected:
  test::ScopedLocale locale_{kLocaleEnUs};
};

// The bars' closes, highs and lows the markers stand on, put into a state
// at its first bar.
void seedBarFields(Value& state, int bars) {
  RealSeries close;
  RealSeries high;
  RealSeries low;
  for (int i = 0; i < bars; ++i) {
    close.push_back(100.0 + i % 17);
    high.push_back(101.5 + i % 17 + (i % 3) * 0.25);
    low.push_back(98.0 + i % 17);
  }
  state.insert(QStringLiteral("backtest.close.BTCUSDT"), Value(std::move(close)));
  state.insert(QStringLiteral("backtest.high.BTCUSDT"), Value(std::move(high)));
  state.insert(QStringLiteral("backtest.low.BTCUSDT"), Value(std::move(low)));
}

Value wired(const QString& port, const Value& value) {
  return Value::object({{port, value}, {QStringLiteral("__connectedPorts"), Value(ValueList{Value(port)})}});
}

TEST_P(ChartRewriteTest, SceneMatchesThePlainPathAndLeavesAReaderAlone) {
  const Script& script = GetParam();
  Value plain = seededState(script.bars);
  Value carried = seededState(script.bars);
  Value rebuilt = seededState(script.bars);
  Value read = seededState(script.bars);
  Value reader;  // `read`'s scene of the bar before, on the bars it is held
  QString readerText;
  for (int bar = 0; bar < script.bars; ++bar) {
    const bool checked = script.checked(bar) || bar == script.bars - 1;
    if (checked) rebuilt = json::parse(json::write(rebuilt)).value;
    Value* const states[kLanes] = {&plain, &carried, &rebuilt, &read};
    for (size_t lane = 0; lane < kLanes; ++lane) {
      Value* state = states[lane];
      std::optional<ChartItemsMadeAnew> madeAnew;
      if (state == &plain) madeAnew.emplace();
      state->insert(keys::backtestIndex, bar);
      const qint64 stepMs = static_cast<qint64>(bar + 1) * 60'000;
      script.step(bar, *state, [&](Evaluator evaluate, const LaneNode& n, const Value& inputs) {
        evaluate(ChartNodeCall{true, inputs, n[lane], stepMs, *state});
      });
    }
    if (!reader.isNull()) {
      ASSERT_EQ(json::writeText(reader), readerText) << "a reader's scene changed at bar " << bar;
    }
    reader = Value();
    if (checked || bar % 97 == 0) {
      reader = read.value(keys::chartVisualScene);
      readerText = json::writeText(reader);
    }
    if (!checked) continue;
    const QString expected = sceneText(plain);
    ASSERT_EQ(sceneText(carried), expected) << "bar " << bar;
    ASSERT_EQ(sceneText(rebuilt), expected) << "bar " << bar;
    ASSERT_EQ(sceneText(read), expected) << "bar " << bar;
  }
}

// Plots past the points' cap, one drawn twice in some bars, replaced by a
// marker of the same id (another kind) and removed on the way, and fills
// between them.
const Script kPlotPastItsCap{
    "PlotPastItsCap", static_cast<int>(kChartSceneMaxPoints) + 40,
    [](int bar, Value&, const Call& call) {
      static const LaneNode plot("p1", "chart.plots", R"({"color":"#FF112233"})");
      static const LaneNode other("p2", "chart.plots");
      static const LaneNode marker("p1", "chart.plotchar");
      const int sinceCap = bar - static_cast<int>(kChartSceneMaxPoints);
      const Value value = bar % 11 == 0 ? Value(-0.0) : Value(bar * 0.25);
      if (sinceCap == 10) {
        call(&evaluateChartPlotChar, marker, js(R"({"series":true})"));
      } else if (sinceCap == 20) {
        call(&evaluateChartPlot, plot, js("{}"));  // the value unwired: the node goes
      } else {
        call(&evaluateChartPlot, plot, wired(QStringLiteral("value"), value));
      }
      if (bar % 7 == 0) call(&evaluateChartPlot, plot, wired(QStringLiteral("value"), Value(bar)));
      call(&evaluateChartPlot, other, wired(QStringLiteral("value"), Value(bar % 3)));
      static const LaneNode fill("f1", "chart.fill");
      static const LaneNode steadyFill("f2", "chart.fill");
      static const Value fillInputs =
          js(R"({"plot1":{"kind":"plot","nodeId":"p1"},"plot2":{"kind":"plot","nodeId":"p2"},)"
             R"("__connectedPorts":["plot1","plot2"]})");
      static const Value steadyInputs =
          js(R"({"plot1":{"kind":"plot","nodeId":"p2"},"plot2":{"kind":"plot","nodeId":"p3"},)"
             R"("__connectedPorts":["plot1","plot2"]})");
      static const LaneNode third("p3", "chart.plots");
      call(&evaluateChartPlot, third, wired(QStringLiteral("value"), Value(-bar * 0.5)));
      call(&evaluateChartFill, fill, fillInputs);
      call(&evaluateChartFill, steadyFill, steadyInputs);
    },
    [](int bar) { return bar % 1500 == 0 || (bar >= static_cast<int>(kChartSceneMaxPoints) - 3 && bar % 3 == 0); }};

// Levels, a horizontal line, a segment, a box and a background's one span,
// whose values change every few bars; the segment loses an endpoint for a
// while, the background spans the whole width (a span per bar) for a few
// bars now and then, and the level's list is edited behind the writer.
const Script kSingleItems{
    "SingleItems", 120,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode level("l1", "chart.levels", R"({"startBarsAgo":16,"label":"Base","lineWidth":2})");
      static const LaneNode fullWidth("l2", "chart.levels", R"({"value":3})");
      static const LaneNode hline("h1", "chart.hline", R"({"price":7,"startBarsAgo":4})");
      static const LaneNode line("s1", "chart.line", R"({"leftBarsAgo":6})");
      static const LaneNode box("b1", "chart.box", R"({"leftBarsAgo":9,"fillColor":"#33FF0000"})");
      call(&evaluateChartLevel, level, wired(QStringLiteral("value"), Value(100.0 + bar / 5)));
      call(&evaluateChartLevel, fullWidth, js("{}"));
      call(&evaluateChartHLine, hline, bar % 9 < 4 ? wired(QStringLiteral("price"), Value(bar / 3)) : js("{}"));
      if (bar % 30 >= 20 && bar % 30 < 23) {
        call(&evaluateChartLine, line, js(R"({"startValue":1})"));
      } else {
        call(&evaluateChartLine, line,
             js(QStringLiteral(R"({"startValue":1,"endValue":%1})").arg(bar / 4).toUtf8().constData()));
      }
      call(&evaluateChartBox, box,
           Value::object({{QStringLiteral("top"), 10 + bar / 6},
                          {QStringLiteral("bottom"), 2.5},
                          {QStringLiteral("text"), bar % 2 ? QStringLiteral("R") : QString()}}));
      static const LaneNode background("g1", "chart.background", R"({"color":"#2200FF00"})");
      if (bar % 40 >= 30 && bar % 40 < 34) {
        call(&evaluateChartBackground, background, js("{}"));
      } else {
        call(&evaluateChartBackground, background,
             Value::object(
                 {{QStringLiteral("startValue"), 3 + bar % 5},
                  {QStringLiteral("endValue"), bar / 7 % 2},
                  {QStringLiteral("__connectedPorts"),
                   Value(ValueList{Value(QStringLiteral("startValue")), Value(QStringLiteral("endValue"))})}}));
      }
      if (bar == 50) {
        Value& layers = state.member(keys::chartVisualScene).member(QStringLiteral("layers"));
        for (qsizetype i = 0; i < layers.size(); ++i) {
          if (layers.element(i).value(QStringLiteral("id")).toString() != QStringLiteral("levels")) continue;
          Value& first = layers.element(i).member(QStringLiteral("nodes")).element(0);
          first.member(QStringLiteral("levels")).append(js(R"({"value":1})"));
        }
      }
    },
    [](int) { return true; }};

// A table whose values change one at a time, turn into a list now and then
// or are a series at every bar, and whose rows are replaced behind the
// writer once.
const Script kTableCells{
    "TableCells", 90,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode table("t1", "chart.tables",
                                  R"({"itemCount":4,"label1":"A","label2":"B","label3":"C","label4":"D"})");
      Value inputs = Value::object({{QStringLiteral("value1"), bar / 4 * 1.5},
                                    {QStringLiteral("value2"), bar % 10 == 3 ? Value(js("[1,2]")) : Value(bar / 7)},
                                    {QStringLiteral("value3"), bar % 5 == 0 ? Value(-0.0) : Value(0.0)},
                                    {QStringLiteral("value4"), Value(RealSeries{bar * 0.5, bar / 3 * 0.75})}});
      call(&evaluateChartTable, table, inputs);
      if (bar == 40) {
        Value& layers = state.member(keys::chartVisualScene).member(QStringLiteral("layers"));
        layers.element(0).member(QStringLiteral("nodes")).element(0).insert(QStringLiteral("rows"), js("[]"));
      }
    },
    [](int) { return true; }};

// Text-shape nodes marking every bar past the items' cap, so that the
// oldest items are let go and refilled as new ones (a marker's shapes and
// texts among them); a bar now and then marked twice, alike or not; one
// node replaced by a node of another kind with its id and then drawn
// afresh, another removed behind the writer and drawn again.
const Script kTextPastItsCap{
    "TextPastItsCap", static_cast<int>(kChartSceneMaxTextItems) + 45,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode text("t1", "chart.text", R"({"textFallback":"Mean","size":11})");
      static const LaneNode other("t2", "chart.text", R"({"color":"#FF00FF00"})");
      static const LaneNode marker("c1", "chart.plotchar", R"({"location":"absolute","char":"B"})");
      const int sinceCap = bar - static_cast<int>(kChartSceneMaxTextItems);
      if (sinceCap == 12) {
        ChartSceneNodeHeader header;
        header.kind = QStringLiteral("plot");
        header.id = QStringLiteral("t1");
        upsertChartNode(state, chart_layers::texts, header);
      } else {
        call(&evaluateChartText, text, wired(QStringLiteral("value"), Value(bar * 0.25)));
      }
      if (sinceCap == 25) removeChartNode(state, chart_layers::texts.id, QStringLiteral("t2"));
      call(&evaluateChartText, other, wired(QStringLiteral("value"), Value(bar % 13 == 0 ? -0.0 : bar / 3.0)));
      if (bar % 5 == 0)
        call(&evaluateChartText, other, wired(QStringLiteral("value"), Value(bar % 10 ? bar + 0.5 : bar / 3.0)));
      Value markerInputs =
          Value::object({{QStringLiteral("series"), true},
                         {QStringLiteral("shape"), bar % 4 ? QStringLiteral("circle") : QStringLiteral("flag")},
                         {QStringLiteral("value"), 100.0 + bar % 9},
                         {QStringLiteral("__connectedPorts"), js(R"(["series","shape","value"])")}});
      call(&evaluateChartPlotChar, marker, markerInputs);
    },
    [](int bar) { return bar % 1000 == 0 || (bar >= static_cast<int>(kChartSceneMaxTextItems) - 3 && bar % 4 == 0); }};

// Two plans of the same nodes, compiled apart, taking turns on the thread
// every 700 bars, past the items' cap: the second plan's colours, texts and
// sizes differ, so a node found as the other plan's draws what the plain
// path does not. Past the cap the scene is replaced by a copy read from its
// text (new lists of the same items), as a host hands a run its state
// back, while the writers still know the lists they wrote.
const Script kPlansSwitched{
    "PlansSwitched", static_cast<int>(kChartSceneMaxTextItems) + 40,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode plots[] = {{"p1", "chart.plots", R"({"color":"#FF112233"})"},
                                       {"p1", "chart.plots", R"({"color":"#FF445566","lineWidth":3})"}};
      static const LaneNode texts[] = {{"t1", "chart.text", R"({"textFallback":"Mean","size":11})"},
                                       {"t1", "chart.text", R"({"textFallback":"Mid","size":9})"}};
      static const LaneNode markers[] = {{"c1", "chart.plotchar", R"({"location":"absolute","char":"A"})"},
                                         {"c1", "chart.plotchar", R"({"location":"absolute","char":"B","size":8})"}};
      const size_t plan = static_cast<size_t>(bar / 700 % 2);
      if (bar == static_cast<int>(kChartSceneMaxTextItems) + 10)
        state.insert(keys::chartVisualScene, json::parse(json::write(state.value(keys::chartVisualScene))).value);
      call(&evaluateChartPlot, plots[plan], wired(QStringLiteral("value"), Value(bar * 0.5)));
      // The plan's own colour, which every lane would share if a node were
      // found as the other plan's.
      for (const Value& layer : state.get(keys::chartVisualScene).get(QStringLiteral("layers")).asList()) {
        for (const Value& node : layer.get(QStringLiteral("nodes")).asList()) {
          if (node.value(QStringLiteral("id")).toString() != QStringLiteral("p1")) continue;
          ASSERT_EQ(node.value(QStringLiteral("color")).toString(),
                    plan ? QStringLiteral("#FF445566") : QStringLiteral("#FF112233"))
              << "bar " << bar;
        }
      }
      call(&evaluateChartText, texts[plan], wired(QStringLiteral("value"), Value(bar * 0.25)));
      if (bar % 3 == 0) {
        const Value markerInputs = Value::object({{QStringLiteral("series"), true},
                                                  {QStringLiteral("value"), 100.0 + bar % 9},
                                                  {QStringLiteral("__connectedPorts"), js(R"(["series","value"])")}});
        call(&evaluateChartPlotChar, markers[plan], markerInputs);
      }
    },
    [](int bar) {
      return bar % 350 == 0 || bar % 700 == 1 || (bar >= static_cast<int>(kChartSceneMaxTextItems) - 3 && bar % 4 == 0);
    }};

// Shape and plotchar nodes stacked at every bar over the bars' highs and
// lows, past the items' cap: a shape's three rows (marker, text, value)
// replaced in place when the bar is marked again, a bar now and then left
// unmarked, one node replaced by a node of another kind under its id and
// then drawn afresh, another removed behind the writer and drawn again.
const Script kShapesPastTheirCap{
    "ShapesPastTheirCap", static_cast<int>(kChartSceneMaxTextItems) / 2 + 40,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode rows("s1", "chart.shapes", R"({"location":"abovebar","shape":"flag","textSize":10})");
      static const LaneNode below("s2", "chart.shapes", R"({"location":"belowbar","shape":"circle","size":20})");
      static const LaneNode marker("c1", "chart.plotchar", R"({"location":"abovebar","char":"E","offset":1})");
      static const LaneNode plain("c2", "chart.plotchar", R"({"location":"belowbar","yOffset":0,"size":9})");
      if (bar == 0) seedBarFields(state, static_cast<int>(kChartSceneMaxTextItems) / 2 + 40);
      const int sinceCap = bar - static_cast<int>(kChartSceneMaxTextItems) / 3;
      const Value rowInputs = Value::object({{QStringLiteral("series"), bar % 11 != 5},
                                             {QStringLiteral("text"), bar % 4 ? QStringLiteral("Up") : QString()},
                                             {QStringLiteral("value"), 50.0 + bar % 9},
                                             {QStringLiteral("__connectedPorts"), js(R"(["series","text","value"])")}});
      call(&evaluateChartShape, rows, rowInputs);
      if (bar % 7 == 0) {
        Value again = rowInputs;
        again.insert(QStringLiteral("value"), 75.5);
        call(&evaluateChartShape, rows, again);
      }
      if (sinceCap == 15) {
        ChartSceneNodeHeader header;
        header.kind = QStringLiteral("level");
        header.id = QStringLiteral("s2");
        upsertChartNode(state, chart_layers::shapes, header);
      } else {
        call(&evaluateChartShape, below, js("{}"));
      }
      if (sinceCap == 30) removeChartNode(state, chart_layers::plotChar.id, QStringLiteral("c1"));
      const Value markerInputs =
          Value::object({{QStringLiteral("series"), true},
                         {QStringLiteral("shape"), bar % 5 ? QStringLiteral("triangleUp") : QStringLiteral("text")},
                         {QStringLiteral("text"), bar % 6 ? Value() : Value(QStringLiteral("X"))},
                         {QStringLiteral("__connectedPorts"), js(R"(["series","shape","text"])")}});
      call(&evaluateChartPlotChar, marker, markerInputs);
      call(&evaluateChartPlotChar, plain,
           js(R"({"series":true,"shape":["circle","diamond"],"__connectedPorts":["series","shape"]})"));
    },
    [](int bar) {
      const int cap = static_cast<int>(kChartSceneMaxTextItems) / 3;
      return bar % 400 == 0 || (bar >= cap - 2 && bar % 9 == 0);
    }};

// An order plot node for every other bar, so that its layer is long
// enough to be looked up through the node-id index, among plots and a
// marker drawn at every bar: older orders drawn again, one order's node
// replaced by a node of another kind under its id and drawn again, one
// removed behind the writer and drawn again, two swapped behind it, and
// the next order's node put first behind it.
const Script kOrderPlotsPerOrder{
    "OrderPlotsPerOrder", 160,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode plot("p1", "chart.plots");
      static const LaneNode marker("c1", "chart.plotchar", R"({"location":"abovebar"})");
      static const BlueprintNodePtr entryNode =
          BlueprintNodeInstance::create(QStringLiteral("e1"), QStringLiteral("chart.entry_plot"), {}, {},
                                        js(R"({"shape":"arrow_right_sharp","size":12,"textSize":12})"));
      static const BlueprintNodePtr exitNode = BlueprintNodeInstance::create(
          QStringLiteral("x1"), QStringLiteral("chart.exit_plot"), {}, {}, js(R"({"shape":"circle"})"));
      static const Value entry =
          evaluateChartOrderPlotTemplate(QStringLiteral("abovebar"), Value::map(), *entryNode, QStringLiteral("entry"))
              .value(QStringLiteral("plotTemplate"));
      static const Value exit =
          evaluateChartOrderPlotTemplate(QStringLiteral("belowbar"), Value::map(), *exitNode, QStringLiteral("exit"))
              .value(QStringLiteral("plotTemplate"));
      const auto order = [&](int at) {
        BlueprintRuntimeOrderIntent intent;
        intent.intentId = QStringLiteral("i%1").arg(at);
        intent.sourceNodeId = QStringLiteral("order1");
        intent.side = at % 4 == 1 ? QStringLiteral("BUY") : QStringLiteral("SELL");
        intent.status = QStringLiteral("FILLED");
        renderOrderPlotTemplate(static_cast<qint64>(at + 1) * 60'000 + 5'000, intent, state, at % 4 == 1 ? entry : exit,
                                at % 4 == 1 ? 0.0 : 1.0, 100.0 + at % 13);
      };
      const auto nodeId = [](int at) {
        return QStringLiteral("order_plot_%1_i%2_bar")
            .arg(at % 4 == 1 ? QStringLiteral("e1") : QStringLiteral("x1"))
            .arg(at);
      };
      if (bar == 0) seedBarFields(state, 160);
      call(&evaluateChartPlot, plot, wired(QStringLiteral("value"), Value(bar * 0.5)));
      if (bar % 2 == 1) order(bar);
      if (bar % 5 == 0 && bar > 10) order(bar - 9);
      call(&evaluateChartPlotChar, marker,
           js(R"({"series":true,"shape":"circle","__connectedPorts":["series","shape"]})"));
      if (bar == 60) {
        ChartSceneNodeHeader header;
        header.kind = QStringLiteral("plot");
        header.id = nodeId(21);
        upsertChartNode(state, chart_layers::orderPlots, header);
      }
      if (bar == 61 || bar == 91) order(bar - 40);
      if (bar == 90) removeChartNode(state, chart_layers::orderPlots.id, nodeId(51));
      if (bar != 120 && bar != 130) return;
      Value& layers = state.member(keys::chartVisualScene).member(QStringLiteral("layers"));
      for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.element(i).value(QStringLiteral("id")).toString() != chart_layers::orderPlots.id) continue;
        Value& nodes = layers.element(i).member(QStringLiteral("nodes"));
        if (bar == 120) {
          std::swap(nodes.element(3), nodes.element(40));
        } else {
          // The next order's node put first: the writer must find it there.
          Value early = js(R"({"kind":"textShape","pane":"main","items":[]})");
          early.insert(QStringLiteral("id"), nodeId(131));
          nodes.mutableList().insert(nodes.mutableList().begin(), early);
        }
      }
    },
    [](int) { return true; }};

// Nodes of several layers found again bar after bar, one drawn with
// another header every third bar, while the scene is edited behind the
// writers: a node's header and a layer's label changed,
// two nodes swapped, a node of the same id put first, a stray entry put
// before the layers, a layer dropped, a node removed.
const Script kScenesEditedBehind{
    "ScenesEditedBehind", 80,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode first("p1", "chart.plots");
      static const LaneNode second("p2", "chart.plots", R"({"pane":"lower"})");
      static const LaneNode level("l1", "chart.levels", R"({"startBarsAgo":3})");
      static const LaneNode raised("l1", "chart.levels", R"({"startBarsAgo":3,"zIndex":4,"layer":"top"})");
      static const LaneNode text("t1", "chart.text");
      static const LaneNode fill("f1", "chart.fill");
      static const Value fillInputs =
          js(R"({"plot1":{"kind":"plot","nodeId":"p1"},"plot2":{"kind":"plot","nodeId":"p2"},)"
             R"("__connectedPorts":["plot1","plot2"]})");
      const auto layerNamed = [&](const char* id) -> Value* {
        Value& layers = state.member(keys::chartVisualScene).member(QStringLiteral("layers"));
        for (qsizetype i = 0; i < layers.size(); ++i)
          if (layers.element(i).value(QStringLiteral("id")).toString() == QString::fromLatin1(id))
            return &layers.element(i);
        return nullptr;
      };
      call(&evaluateChartPlot, first, wired(QStringLiteral("value"), Value(bar * 1.5)));
      call(&evaluateChartLevel, bar % 3 ? level : raised, wired(QStringLiteral("value"), Value(100 + bar / 7)));
      call(&evaluateChartPlot, second, wired(QStringLiteral("value"), Value(bar % 5)));
      call(&evaluateChartFill, fill, fillInputs);
      call(&evaluateChartText, text, wired(QStringLiteral("value"), Value(bar / 4)));
      Value* plots = bar > 0 ? layerNamed("plots") : nullptr;
      if (!plots) return;
      Value& nodes = plots->member(QStringLiteral("nodes"));
      switch (bar) {
        case 10:
          nodes.element(0).insert(QStringLiteral("pane"), QStringLiteral("side"));
          plots->insert(QStringLiteral("label"), QStringLiteral("Renamed"));
          break;
        case 20:
          std::swap(nodes.element(0), nodes.element(1));
          break;
        case 30:
          nodes.mutableList().insert(nodes.mutableList().begin(),
                                     js(R"({"id":"p2","kind":"plot","pane":"main","points":[]})"));
          break;
        case 40:
          state.member(keys::chartVisualScene)
              .member(QStringLiteral("layers"))
              .mutableList()
              .insert(state.member(keys::chartVisualScene).member(QStringLiteral("layers")).mutableList().begin(),
                      Value(7));
          break;
        case 50:
          if (Value* levels = layerNamed("levels")) levels->insert(QStringLiteral("id"), QStringLiteral("gone"));
          break;
        case 60:
          removeChartNode(state, chart_layers::plots.id, QStringLiteral("p1"));
          break;
        default:
          break;
      }
    },
    [](int) { return true; }};

// Nodes that share ids across layers (a plot, a level and a text all "s1",
// two plots "p1" in two panes' layers) called in the order of one bar,
// then in other orders: reversed on some bars, one node left out or called
// twice on others, a node of another id put between them, and layers
// dropped and nodes removed behind the writer, so that where the writer
// last found each node no longer holds.
const Script kCallsInOtherOrders{
    "CallsInOtherOrders", 90,
    [](int bar, Value& state, const Call& call) {
      static const LaneNode plot("s1", "chart.plots");
      static const LaneNode level("s1", "chart.levels", R"({"startBarsAgo":2})");
      static const LaneNode text("s1", "chart.text");
      static const LaneNode other("p1", "chart.plots", R"({"pane":"lower"})");
      static const LaneNode late("p2", "chart.plots");
      const Value value = wired(QStringLiteral("value"), Value(bar * 0.5));
      std::vector<std::function<void()>> calls{
          [&] { call(&evaluateChartPlot, plot, value); },
          [&] { call(&evaluateChartLevel, level, wired(QStringLiteral("value"), Value(100 + bar / 3))); },
          [&] { call(&evaluateChartText, text, wired(QStringLiteral("value"), Value(bar))); },
          [&] { call(&evaluateChartPlot, other, wired(QStringLiteral("value"), Value(-bar))); },
      };
      if (bar % 7 == 3) std::reverse(calls.begin(), calls.end());
      if (bar % 11 == 5) calls.erase(calls.begin() + 1);
      if (bar % 13 == 6) calls.push_back(calls.front());
      if (bar >= 40) calls.insert(calls.begin() + 2, [&] { call(&evaluateChartPlot, late, value); });
      for (const auto& c : calls) c();
      const auto dropLayer = [&](const QString& id) {
        Value& layers = state.member(keys::chartVisualScene).member(QStringLiteral("layers"));
        for (qsizetype i = 0; i < layers.size(); ++i) {
          if (layers.element(i).value(QStringLiteral("id")).toString() != id) continue;
          layers.mutableList().erase(layers.mutableList().begin() + i);
          return;
        }
      };
      if (bar == 30) dropLayer(chart_layers::levels.id);
      if (bar == 50) dropLayer(chart_layers::plots.id);
      if (bar == 60) removeChartNode(state, chart_layers::plots.id, QStringLiteral("s1"));
      if (bar == 70) removeChartNode(state, chart_layers::texts.id, QStringLiteral("s1"));
    },
    [](int) { return true; }};

INSTANTIATE_TEST_SUITE_P(Writers, ChartRewriteTest,
                         ::testing::Values(kPlotPastItsCap, kSingleItems, kTableCells, kTextPastItsCap,
                                           kShapesPastTheirCap, kOrderPlotsPerOrder, kScenesEditedBehind,
                                           kCallsInOtherOrders, kPlansSwitched),
                         [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

// The scene node `id` of the state's scene, or null.
const Value* sceneNode(const Value& state, const QString& id) {
  for (const Value& layer : state.get(keys::chartVisualScene).get(QStringLiteral("layers")).asList())
    for (const Value& node : layer.get(QStringLiteral("nodes")).asList())
      if (node.get(QStringLiteral("id")).toString() == id) return &node;
  return nullptr;
}

// A node whose item reads the same at a later bar while a reader holds the
// scene of the bar before: the item stays the very one the reader holds
// (neither it nor its list copied to be written back as it was); at the
// bar after, where the item changes, it is copied and the reader's stays.
// Bars 0 to 3 take the case's inputs; bar 2 leaves the item as bar 1 did.
struct HeldItemCase {
  const char* name;
  Evaluator evaluate;
  const char* schema;
  const char* params;
  std::function<Value(int bar)> inputs;
  std::function<const Value&(const Value& node)> item;
};

class ChartHeldItemTest : public ::testing::TestWithParam<HeldItemCase> {
 protected:
  test::ScopedLocale locale_{kLocaleEnUs};
};

TEST_P(ChartHeldItemTest, AnItemThatReadsTheSameStaysTheOneAReaderHolds) {
  if (!chartItemsRewrittenInPlace()) GTEST_SKIP() << "items are made anew without copy-on-write";
  const HeldItemCase& c = GetParam();
  const LaneNode node("n1", c.schema, c.params);
  Value plain = seededState(4);
  Value carried = seededState(4);
  Value reader;
  QString readerText;
  for (int bar = 0; bar < 4; ++bar) {
    const Value inputs = c.inputs(bar);
    const qint64 stepMs = static_cast<qint64>(bar + 1) * 60'000;
    {
      const ChartItemsMadeAnew madeAnew;
      plain.insert(keys::backtestIndex, bar);
      c.evaluate(ChartNodeCall{true, inputs, node[0], stepMs, plain});
    }
    carried.insert(keys::backtestIndex, bar);
    c.evaluate(ChartNodeCall{true, inputs, node[1], stepMs, carried});
    ASSERT_EQ(sceneText(carried), sceneText(plain)) << "bar " << bar;
    const Value* written = sceneNode(carried, QStringLiteral("n1"));
    ASSERT_NE(written, nullptr) << "bar " << bar;
    if (bar >= 2) {
      const Value* held = sceneNode(reader, QStringLiteral("n1"));
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(json::writeText(reader), readerText) << "a reader's scene changed at bar " << bar;
      EXPECT_EQ(c.item(*written).sameRef(c.item(*held)), bar == 2) << "bar " << bar;
    }
    reader = Value::object({{keys::chartVisualScene, carried.value(keys::chartVisualScene)}});
    readerText = json::writeText(reader);
  }
}

const Value& firstOf(const Value& node, const char* key) { return node.get(QString::fromLatin1(key)).asList().front(); }

INSTANTIATE_TEST_SUITE_P(
    Writers, ChartHeldItemTest,
    ::testing::Values(HeldItemCase{"Level", &evaluateChartLevel, "chart.levels", R"({"label":"Base"})",
                                   [](int bar) { return wired(QStringLiteral("value"), Value(bar < 3 ? 3.0 : 4.0)); },
                                   [](const Value& node) -> const Value& { return firstOf(node, "levels"); }},
                      HeldItemCase{
                          "HorizontalLine", &evaluateChartHLine, "chart.hline", R"({"price":7})",
                          [](int bar) { return bar < 3 ? js("{}") : wired(QStringLiteral("price"), Value(8.0)); },
                          [](const Value& node) -> const Value& { return firstOf(node, "levels"); }},
                      // 1.0 and then 1 read as another value but show the same text.
                      HeldItemCase{"TableCell", &evaluateChartTable, "chart.tables", R"({"itemCount":1,"label1":"A"})",
                                   [](int bar) {
                                     const Value values[] = {Value(1.5), Value(1.0), Value(1), Value(2.0)};
                                     return Value::object({{QStringLiteral("value1"), values[bar]}});
                                   },
                                   [](const Value& node) -> const Value& {
                                     return firstOf(node, "rows").get(QStringLiteral("cells")).asList()[1];
                                   }}),
    [](const ::testing::TestParamInfo<HeldItemCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kw::runtime
