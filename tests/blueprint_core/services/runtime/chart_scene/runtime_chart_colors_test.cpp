#include "blueprint_core/services/runtime/chart_scene/runtime_chart_colors.h"

#include "runtime_chart_call_fixture.h"

namespace kw::test {
namespace {

#define A(t) R"({"type":"time","value":)" #t R"(,"snap":"nearest"})"

// Thirty bars 1000 … 30000, the replay at bar 25 (time 26000).
class ChartColorsTest : public ChartCallTest {
 protected:
  void SetUp() override { useBacktestBars(30, 25); }
  Value barColor(const char* params, bool eventActive = true) {
    return run(&runtime::evaluateChartBarColor, params, "{}", QStringLiteral("n1"), eventActive);
  }
  Value background(const char* params, const char* inputs = "{}", bool eventActive = true) {
    return run(&runtime::evaluateChartBackground, params, inputs, QStringLiteral("n1"), eventActive);
  }
  QString spans() const { return nodeKey(QStringLiteral("background"), QStringLiteral("spans")); }
};

TEST_F(ChartColorsTest, WithoutTheirEventBothLeaveTheSceneAlone) {
  EXPECT_EQ(text(barColor(R"({"bodyColor":"#FF000000"})", false)), "{}");
  EXPECT_EQ(text(background("{}", "{}", false)), "{}");
  EXPECT_FALSE(state_.contains(QStringLiteral("chart.visual.scene")));
  EXPECT_FALSE(state_.contains(QStringLiteral("chart.background.cursor.n1")));
}

TEST_F(ChartColorsTest, BarColourStyleFollowsTheMode) {
  struct Row {
    const char* params;
    const char* style;
  };
  const Row rows[] = {
      {R"({"wickColor":" #FF111111 "})", R"({"colorMode":"single","wickColor":"#FF111111"})"},
      {R"({"bodyColor":"#FF1","wickColor":"#FF2","borderColor":"#FF3","upColor":"#FF4"})",
       R"({"colorMode":"single","bodyColor":"#FF1","wickColor":"#FF2","borderColor":"#FF3"})"},
      {R"({"colorMode":"trend","downColor":"#FF5","bodyColor":"#FF1"})", R"({"colorMode":"trend","downColor":"#FF5"})"},
      {R"({"colorMode":" theme ","bodyColor":"#FF1"})", R"({"colorMode":"theme"})"},
      {R"({"colorMode":"Single"})", R"({"colorMode":"Single"})"},
  };
  for (const Row& row : rows) {
    state_.remove(QStringLiteral("chart.visual.scene"));
    EXPECT_EQ(text(barColor(row.params)), R"({"_visualUpdated":true})");
    EXPECT_EQ(nodeKey(QStringLiteral("barColor"), QStringLiteral("points")),
              QStringLiteral(R"([{"anchor":)" A(26000) R"(,"style":%1}])").arg(QString::fromUtf8(row.style)))
        << row.params;
  }
}

TEST_F(ChartColorsTest, BarColourNodeIsAlwaysOnTheMainPaneAndOverlay) {
  barColor(R"({"bodyColor":"#FF1","pane":"volume","layer":"background","visible":"false","zIndex":4})");
  EXPECT_EQ(scene(),
            R"({"layers":[{"id":"barColor","label":"Bar Color","visible":true,"zIndex":10,"nodes":[{"id":"n1",)"
            R"("kind":"barColor","pane":"main","visible":false,"zIndex":4,"layer":"overlay","points":[{"anchor":)" A(
                26000) R"(,"style":{"colorMode":"single","bodyColor":"#FF1"}}]}]}]})");
}

TEST_F(ChartColorsTest, MissingColoursReportAndKeepEarlierPoints) {
  barColor(R"({"bodyColor":"#FF1"})");
  const QString before = scene();
  struct Row {
    const char* params;
    const char* message;
  };
  const Row rows[] = {
      {"{}", "Bar Color single color is not configured"},
      {R"({"bodyColor":"  ","wickColor":"","upColor":"#FF4"})", "Bar Color single color is not configured"},
      {R"({"colorMode":"trend","upColor":" ","downColor":"","bodyColor":"#FF1"})",
       "Bar Color up/down colors are not configured"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(text(barColor(row.params)), QStringLiteral(R"({"_message":"%1"})").arg(QString::fromUtf8(row.message)));
    EXPECT_EQ(scene(), before) << row.params;
  }
}

TEST_F(ChartColorsTest, BarColourAppendsEveryFiringUpToTheCap) {
  barColor(R"({"bodyColor":"#FF1"})");
  barColor(R"({"bodyColor":"#FF2"})");
  EXPECT_EQ(nodeKey(QStringLiteral("barColor"), QStringLiteral("points")),
            R"([{"anchor":)" A(26000) R"(,"style":{"colorMode":"single","bodyColor":"#FF1"}},{"anchor":)" A(
                26000) R"(,"style":{"colorMode":"single","bodyColor":"#FF2"}}])");
  for (int i = 0; i < 6000; ++i) barColor(R"({"bodyColor":"#FF3"})");
  const Value points = findNode(QStringLiteral("barColor"), QStringLiteral("n1")).value(QStringLiteral("points"));
  EXPECT_EQ(points.size(), 6000);
  EXPECT_EQ(text(points.at(0).value(QStringLiteral("style"))), R"({"colorMode":"single","bodyColor":"#FF3"})");
}

// One node found again at every bar draws what a node made anew each bar
// draws, and a reader writing into one point's style behind the writer
// leaves the other points' styles as they were.
TEST_F(ChartColorsTest, BarColourNodeFoundAgainDrawsAsANodeMadeAnew) {
  const char* const params[] = {R"({"bodyColor":"#FF1","wickColor":" #FF2 "})",
                                R"({"colorMode":"trend","upColor":"#FF4","bodyColor":"#FF1"})", "{}"};
  for (const char* p : params) {
    SCOPED_TRACE(p);
    const auto node = [&] {
      return BlueprintNodeInstance::create(QStringLiteral("n1"), QStringLiteral("chart.test"), QPointF(), QString(),
                                           js(p));
    };
    const BlueprintNodePtr kept = node();
    Value keptState = state_;
    Value freshState = state_;
    const Value inputs = Value::map();
    for (qint64 bar = 20; bar < 24; ++bar) {
      for (Value* state : {&keptState, &freshState}) state->insert(QStringLiteral("backtest.index"), bar);
      const Value keptOut = runtime::evaluateChartBarColor({true, inputs, *kept, kStepMs, keptState});
      const BlueprintNodePtr fresh = node();
      const Value freshOut = runtime::evaluateChartBarColor({true, inputs, *fresh, kStepMs, freshState});
      ASSERT_EQ(text(keptOut), text(freshOut)) << "bar " << bar;
      ASSERT_EQ(text(keptState.value(QStringLiteral("chart.visual.scene"))),
                text(freshState.value(QStringLiteral("chart.visual.scene"))))
          << "bar " << bar;
    }
    Value* written = chartSceneNodeSlot(keptState, QStringLiteral("barColor"), QStringLiteral("n1"));
    if (!written) continue;  // a misconfigured node draws nothing
    written->member(QStringLiteral("points"))
        .element(0)
        .member(QStringLiteral("style"))
        .insert(QStringLiteral("bodyColor"), QStringLiteral("#FF9"));
    const auto pointsOf = [](const Value& state) {
      return state.value(QStringLiteral("chart.visual.scene"))
          .value(QStringLiteral("layers"))
          .at(0)
          .value(QStringLiteral("nodes"))
          .at(0)
          .value(QStringLiteral("points"));
    };
    const Value points = pointsOf(keptState);
    const Value freshPoints = pointsOf(freshState);
    for (qsizetype i = 1; i < points.size(); ++i)
      EXPECT_EQ(text(points.at(i)), text(freshPoints.at(i))) << "point " << i;
  }
}

TEST_F(ChartColorsTest, PerBarBackgroundGrowsOneSpanPerBar) {
  atBar(3);
  EXPECT_EQ(text(background("{}")), R"({"_visualUpdated":true})");
  atBar(4);
  background(R"({"color":"#FF000001"})");
  background(R"({"color":"#FF000002"})");
  atBar(5);
  background("{}");
  EXPECT_EQ(scene(),
            R"({"layers":[{"id":"background","label":"Background","visible":true,"zIndex":0,"nodes":[{"id":"n1",)"
            R"("kind":"background","pane":"main","visible":true,"zIndex":0,"layer":"background","spans":[)"
            R"({"start":)" A(4000) R"(,"end":)" A(4000) R"(,"color":"#1F22C55E"},)"
                                                        R"({"start":)" A(5000) R"(,"end":)" A(
                                                            5000) R"(,"color":"#FF000002"},)"
                                                                  R"({"start":)" A(6000) R"(,"end":)" A(
                                                                      6000) R"(,"color":"#1F22C55E"}]}]}]})");
  EXPECT_EQ(text(state_.value(QStringLiteral("chart.background.cursor.n1"))), "6000");
}

TEST_F(ChartColorsTest, BackgroundRanges) {
  struct Row {
    const char* name;
    const char* params;
    const char* inputs;
    const char* spans;
  };
  const Row rows[] = {
      {"barsAgo", R"({"startBarsAgo":10})", "{}",
       R"([{"start":)" A(16000) R"(,"end":)" A(26000) R"(,"color":"#1F22C55E"}])"},
      {"timeTextOnly", R"({"startTimeText":"3"})", "{}",
       R"([{"start":)" A(3000) R"(,"end":)" A(26000) R"(,"color":"#1F22C55E"}])"},
      {"timeModeOverBars", R"({"startTimeText":"30","endTimeText":"40","startBarsAgo":2,"rangeMode":"time"})", "{}",
       R"([{"start":)" A(30000) R"(,"end":)" A(40000) R"(,"color":"#1F22C55E"}])"},
      {"wiredBars", "{}", R"({"startValue":0,"endValue":"3","__connectedPorts":["startValue","endValue"]})",
       R"([{"start":)" A(23000) R"(,"end":)" A(26000) R"(,"color":"#1F22C55E"}])"},
      {"wiredColourList", R"({"startBarsAgo":1,"color":"#FF0000FF"})",
       R"({"color":["#FF111111","#FF222222","  "],"__connectedPorts":["color"]})",
       R"([{"start":)" A(25000) R"(,"end":)" A(26000) R"(,"color":"#FF222222"}])"},
      {"wiredBlankColourFallsBack", R"({"startBarsAgo":1,"color":"#FF0000FF"})",
       R"({"color":" ","__connectedPorts":["color"]})",
       R"([{"start":)" A(25000) R"(,"end":)" A(26000) R"(,"color":"#1F22C55E"}])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    background("{}");  // a per-bar span first: a range discards it
    background(row.params, row.inputs);
    EXPECT_EQ(spans(), QString::fromUtf8(row.spans));
  }
}

TEST_F(ChartColorsTest, RangedBackgroundMovesWithTheBar) {
  background(R"({"startBarsAgo":10})");
  atBar(29);
  background(R"({"startBarsAgo":10})");
  EXPECT_EQ(spans(), R"([{"start":)" A(20000) R"(,"end":)" A(30000) R"(,"color":"#1F22C55E"}])");
}

TEST_F(ChartColorsTest, PerBarSpansAreCapped) {
  useBacktestBars(6001, 0);
  for (qint64 bar = 0; bar < 6001; ++bar) {
    atBar(bar);
    background("{}");
  }
  const Value list = findNode(QStringLiteral("background"), QStringLiteral("n1")).value(QStringLiteral("spans"));
  EXPECT_EQ(list.size(), 6000);
  EXPECT_EQ(text(list.at(0).value(QStringLiteral("start"))), A(2000));
}

TEST_F(ChartColorsTest, ColourNode) {
  struct Row {
    const char* params;
    const char* out;
  };
  const Row rows[] = {
      {"{}", R"({"color":"#FF38BDF8"})"},
      {R"({"color":"   "})", R"({"color":"#FF38BDF8"})"},
      {R"({"color":" #80FF0000 "})", R"({"color":"#80FF0000"})"},
      {R"({"color":"red"})", R"({"color":"red"})"},
  };
  for (const Row& row : rows) {
    const BlueprintNodePtr node = BlueprintNodeInstance::create(QStringLiteral("c"), QStringLiteral("chart.color"),
                                                                QPointF(), QString(), js(row.params));
    EXPECT_EQ(text(runtime::evaluateChartColor(*node)), QString::fromUtf8(row.out)) << row.params;
  }
}

TEST_F(ChartColorsTest, MalformedStoredContentIsRepairedSilently) {
  state_.insert(QStringLiteral("chart.background.cursor.n1"), QStringLiteral("x"));
  state_.insert(
      QStringLiteral("chart.visual.scene"),
      js(R"({"layers":[{"id":"background","nodes":[{"id":"n1","kind":"background","spans":[1,{"start":0}]}]},)"
         R"({"id":"barColor","nodes":[{"id":"n1","kind":"barColor","points":{"a":1}}]}]})"));
  background("{}");
  EXPECT_EQ(spans(), R"([{"start":0},{"start":)" A(26000) R"(,"end":)" A(26000) R"(,"color":"#1F22C55E"}])");
  barColor(R"({"bodyColor":"#FF1"})");
  EXPECT_EQ(nodeKey(QStringLiteral("barColor"), QStringLiteral("points")),
            R"([{"anchor":)" A(26000) R"(,"style":{"colorMode":"single","bodyColor":"#FF1"}}])");
}

}  // namespace
}  // namespace kw::test
