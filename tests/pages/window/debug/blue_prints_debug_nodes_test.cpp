// The node lists of the debug panels (tab rules, keyword, selection), the
// frame views and the order hint, over a stand-in editor on manual time.
#include "common/i18n/translation.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "pages/window/debug/debug_frames_fixture.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::debugFrame;
using test::debugSeriesState;
using test::debugTrace;
using test::TraceSpec;
using Frame = BlueprintBacktestDebugFrame;
using Tab = BluePrintsDebugPanelTab;

const QString kBlueprint = QStringLiteral("bp");

Value outputs(const QString& key) { return Value::object({{key, Value(true)}}); }

// One frame's traces: a matched and a missed condition, a chart node with a
// side effect, an indicator without flags, the symbol selector.
std::vector<runtime::BlueprintRuntimeNodeTrace> mixedTraces() {
  return {
      debugTrace({.nodeId = QStringLiteral("cond"), .conditionMatched = true}),
      debugTrace({.nodeId = QStringLiteral("miss"), .conditionMatched = false}),
      debugTrace({.nodeId = QStringLiteral("line"),
                  .schemaId = QStringLiteral("chart.line"),
                  .category = QStringLiteral("chart"),
                  .phase = QStringLiteral("chart_refresh"),
                  .sideEffectTriggered = true}),
      debugTrace({.nodeId = QStringLiteral("ema"),
                  .schemaId = QStringLiteral("indicator.ema"),
                  .category = QStringLiteral("indicator")}),
      debugTrace({.nodeId = QStringLiteral("sym"),
                  .schemaId = QStringLiteral("market.symbol_selector"),
                  .category = QStringLiteral("market")}),
  };
}

class BluePrintsDebugNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller =
        std::make_unique<BluePrintsDebugController>(BluePrintsDebugControllerArgs{.blueprintId = kBlueprint}, host);
    host.states[kBlueprint] = debugSeriesState(10);
    host.frames[kBlueprint] = {debugFrame(2, mixedTraces()), debugFrame(4, {debugTrace({.nodeId = "solo"})})};
    controller->syncDebugFramesForTest(true);
    c().seekToPlaybackOffset(2);  // the frame of bar 2
  }
  void TearDown() override {
    controller->onClose();
    time->advance(1000);
    controller.reset();
  }

  BluePrintsDebugController& c() { return *controller; }
  QStringList listedIds() const {
    QStringList out;
    for (const auto& trace : controller->filteredNodeTraces()) out << trace.nodeId;
    return out;
  }
  QString selected() const { return controller->selectedNodeId().current().value_or(QStringLiteral("<none>")); }

  ScopedManualTime time;
  test::FakeStrategyRunHost host;
  std::unique_ptr<BluePrintsDebugController> controller;
};

TEST(BluePrintsDebugNodeFlowRule, ListsTheNodesThatShapedTheEventFlow) {
  const struct {
    const char* name;
    TraceSpec spec;
    bool want;
  } cases[] = {
      {"symbol selector", {.nodeId = "n", .schemaId = "market.symbol_selector", .conditionMatched = true}, false},
      {"chart node with a side effect, any phase",
       {.nodeId = "n",
        .schemaId = "chart.line",
        .category = "chart",
        .phase = "chart_refresh",
        .eventActive = false,
        .sideEffectTriggered = true},
       true},
      {"chart node without a side effect", {.nodeId = "n", .schemaId = "chart.line", .category = "chart"}, false},
      {"another phase", {.nodeId = "n", .phase = "data_prepass", .conditionMatched = true}, false},
      {"inactive event flow", {.nodeId = "n", .eventActive = false, .conditionMatched = true}, false},
      {"event node", {.nodeId = "n", .schemaId = "event.on_bar", .category = "event", .conditionMatched = true}, false},
      {"indicator with a condition", {.nodeId = "n", .category = "indicator", .conditionMatched = false}, true},
      {"indicator emitting an intent", {.nodeId = "n", .category = "indicator", .emittedIntent = true}, true},
      {"indicator with a side effect", {.nodeId = "n", .category = "indicator", .sideEffectTriggered = true}, true},
      {"indicator with a result output", {.nodeId = "n", .category = "indicator", .outputs = outputs("result")}, true},
      {"indicator with an eventOut output",
       {.nodeId = "n", .category = "indicator", .outputs = outputs("eventOut")},
       true},
      {"indicator with other outputs", {.nodeId = "n", .category = "indicator", .outputs = outputs("value")}, false},
      {"indicator with outputs of the wrong kind",
       {.nodeId = "n", .category = "indicator", .outputs = Value(ValueList{})},
       false},
      {"logic node", {.nodeId = "n", .category = "logic"}, true},
      {"trade node", {.nodeId = "n", .category = "trade"}, true},
      {"risk node", {.nodeId = "n", .category = "risk"}, true},
      {"math node", {.nodeId = "n", .category = "math"}, false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(BluePrintsDebugController::isVisibleInNodeFlow(debugTrace(tc.spec)), tc.want) << tc.name;
  }
}

TEST_F(BluePrintsDebugNodesTest, TabsAndKeywordNarrowTheFramesTraces) {
  const struct {
    Tab tab;
    QString keyword;
    QStringList want;
  } cases[] = {
      {Tab::nodeFlow, "", {"cond", "miss", "line"}},
      {Tab::condition, "", {"cond", "miss"}},
      {Tab::ui, "", {"line"}},
      {Tab::order, "", {"cond", "miss", "line", "ema", "sym"}},
      {Tab::variable, "", {"cond", "miss", "line", "ema", "sym"}},
      {Tab::log, "", {"cond", "miss", "line", "ema", "sym"}},
      {Tab::order, "  NODE M ", {"miss"}},              // name
      {Tab::order, " SY", {"sym"}},                     // id
      {Tab::order, "INDICATOR.", {"ema"}},              // schema id
      {Tab::order, "CHART_REF", {"line"}},              // phase
      {Tab::nodeFlow, "EVENT_FLOW", {"cond", "miss"}},  // phase, then the tab rule
      {Tab::condition, "line", {}},
  };
  for (const auto& tc : cases) {
    c().setActiveTab(tc.tab);
    c().setNodeKeyword(tc.keyword);
    EXPECT_EQ(listedIds(), tc.want) << int(tc.tab) << tc.keyword.toStdString();
    EXPECT_EQ(c().nodeKeyword().current(), tc.keyword);  // kept as typed
  }
}

TEST_F(BluePrintsDebugNodesTest, SelectionStaysWhileListedAndOtherwiseJumpsToTheFirst) {
  EXPECT_EQ(selected(), "cond");  // the first listed node
  c().selectNode(QStringLiteral("miss"));
  c().setActiveTab(Tab::condition);
  EXPECT_EQ(selected(), "miss");
  ASSERT_NE(c().selectedNodeTrace(), nullptr);
  EXPECT_EQ(c().selectedNodeTrace()->nodeId, "miss");

  c().setActiveTab(Tab::ui);  // not a chart node: the first chart node
  EXPECT_EQ(selected(), "line");
  c().setNodeKeyword(QStringLiteral("nothing"));
  EXPECT_EQ(selected(), "<none>");
  EXPECT_EQ(c().selectedNodeTrace(), nullptr);

  c().setNodeKeyword(QString());
  c().selectNode(QStringLiteral("elsewhere"));  // not checked; lists nothing
  EXPECT_EQ(selected(), "elsewhere");
  EXPECT_EQ(c().selectedNodeTrace(), nullptr);

  c().seekToPlaybackOffset(4);  // the frame of bar 4 has no chart node
  EXPECT_EQ(selected(), "<none>");
  c().setActiveTab(Tab::condition);
  EXPECT_EQ(selected(), "<none>");
  c().setActiveTab(Tab::nodeFlow);
  EXPECT_EQ(selected(), "solo");
}

TEST_F(BluePrintsDebugNodesTest, ABarWithoutAFrameShowsEmptyViewsOnEveryTab) {
  c().seekToPlaybackOffset(3);
  ASSERT_EQ(c().currentPlaybackFrame(), nullptr);
  for (const Tab tab : {Tab::nodeFlow, Tab::condition, Tab::order, Tab::variable, Tab::log, Tab::ui}) {
    c().setActiveTab(tab);
    EXPECT_TRUE(c().filteredNodeTraces().empty());
  }
  EXPECT_EQ(c().selectedNodeId().current(), std::nullopt);
  EXPECT_TRUE(c().frameOrders().empty());
  EXPECT_TRUE(c().frameDiagnostics().empty());
  const Value snapshot = c().frameRuntimeSnapshot();
  EXPECT_TRUE(snapshot.isMap());
  EXPECT_EQ(snapshot.size(), 0);
  EXPECT_EQ(BluePrintsDebugController::orderDecisionHintKey(c().currentPlaybackFrame()).first,
            "current_bar_no_triggered_nodes");
}

TEST_F(BluePrintsDebugNodesTest, FrameViewsReadTheShownFrame) {
  Frame frame = debugFrame(2, mixedTraces());
  frame.orderIntents.resize(2);
  frame.diagnostics.resize(1);
  host.frames[kBlueprint][0] = frame;
  c().syncDebugFramesForTest(true);
  EXPECT_EQ(c().frameOrders().size(), 2u);
  EXPECT_EQ(c().frameDiagnostics().size(), 1u);
  EXPECT_EQ(c().frameRuntimeSnapshot().value(QStringLiteral("barIndex")), Value(qint64(2)));

  host.frames[kBlueprint][0].runtimeSnapshot = Value(ValueList{Value(1)});  // the wrong kind
  c().syncDebugFramesForTest(true);
  EXPECT_TRUE(c().frameRuntimeSnapshot().isMap());
  EXPECT_EQ(c().frameRuntimeSnapshot().size(), 0);
}

TEST(BluePrintsDebugOrderHint, NamesWhyTheBarDidOrDidNotOrder) {
  const auto frameWith = [](std::vector<TraceSpec> specs, size_t intents) {
    std::vector<runtime::BlueprintRuntimeNodeTrace> traces;
    for (const auto& spec : specs) traces.push_back(debugTrace(spec));
    Frame frame = debugFrame(1, std::move(traces));
    frame.orderIntents.resize(intents);
    return frame;
  };
  const Frame intents = frameWith({{.nodeId = "a", .conditionMatched = false}}, 3);
  const Frame missed =
      frameWith({{.nodeId = "a", .emittedIntent = true}, {.nodeId = "b", .conditionMatched = false}}, 0);
  const Frame filtered =
      frameWith({{.nodeId = "a", .conditionMatched = true}, {.nodeId = "b", .emittedIntent = true}}, 0);
  const Frame none = frameWith({{.nodeId = "a", .conditionMatched = true}}, 0);
  const struct {
    const Frame* frame;
    QString key;
    qsizetype count;
  } cases[] = {
      {nullptr, "current_bar_no_triggered_nodes", 0},
      {&intents, "current_bar_order_intents_hint", 3},
      {&missed, "current_bar_no_open_position_condition_miss", 0},
      {&filtered, "current_bar_no_open_position_filtered", 0},
      {&none, "current_bar_no_open_position_no_intent", 0},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(BluePrintsDebugController::orderDecisionHintKey(tc.frame), std::pair(tc.key, tc.count));
  }
}

TEST_F(BluePrintsDebugNodesTest, HintFillsTheIntentCount) {
  const test::ScopedLocale english{kLocaleEnUs};
  Frame frame = debugFrame(2, mixedTraces());
  frame.orderIntents.resize(3);
  host.frames[kBlueprint][0] = frame;
  c().syncDebugFramesForTest(true);
  EXPECT_EQ(c().orderDecisionHint(),
            QStringLiteral("3 order intents were generated on this bar. Please check the \"Order\" panel."));
  c().seekToPlaybackOffset(3);
  EXPECT_EQ(c().orderDecisionHint(), QStringLiteral("No node was triggered on this bar."));
}

}  // namespace
}  // namespace kw
