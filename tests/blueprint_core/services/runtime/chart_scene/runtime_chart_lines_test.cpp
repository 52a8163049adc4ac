#include "blueprint_core/services/runtime/chart_scene/runtime_chart_lines.h"

#include "runtime_chart_call_fixture.h"

namespace kw::test {
namespace {

// Thirty bars 1000 … 30000, the replay at bar 25 (time 26000).
class ChartLinesTest : public ChartCallTest {
 protected:
  void SetUp() override { useBacktestBars(30, 25); }
};

TEST_F(ChartLinesTest, FirstHorizontalLineCreatesItsLayerAndNode) {
  const Value out = run(&runtime::evaluateChartHLine, "{}", "{}", QStringLiteral("h"));
  EXPECT_EQ(text(out), R"({"_visualUpdated":true,"hlineRef":{"kind":"hline","nodeId":"h"}})");
  EXPECT_EQ(
      scene(),
      R"({"layers":[{"id":"hline","label":"HLine","visible":true,"zIndex":28,"nodes":[{"id":"h","kind":"hline",)"
      R"("pane":"main","visible":true,"zIndex":0,"layer":"overlay","title":null,"editable":true,"display":"all",)"
      R"("levels":[{"value":0.0,"start":null,"end":null,"color":"#FF38BDF8","lineWidth":1.0,"strokeStyle":"solid",)"
      R"("label":null,"fullWidth":true,"affectsBounds":false}]}]}]})");
}

TEST_F(ChartLinesTest, HorizontalLineReadsWiredInputsAndItsOwnSpellings) {
  run(&runtime::evaluateChartHLine,
      R"({"price":5,"title":"  Stop ","color":"#FF111111","linewidth":2,"linestyle":"dashed","lineWidth":9,)"
      R"("editable":false,"display":"none","pane":" indicator:0 ","layer":" Annotation ","zIndex":7})",
      R"({"price":101.5,"color":" #FF000000 ","__connectedPorts":["price","color"]})");
  EXPECT_EQ(nodeJson(QStringLiteral("hline")),
            R"({"id":"n1","kind":"hline","pane":"indicator:0","visible":false,"zIndex":7,"layer":"annotation",)"
            R"("title":"Stop","editable":false,"display":"none","levels":[{"value":101.5,"start":null,"end":null,)"
            R"("color":"#FF000000","lineWidth":2.0,"strokeStyle":"dashed","label":null,"fullWidth":true,)"
            R"("affectsBounds":false}]})");
}

struct RangeRow {
  const char* name;
  const char* params;
  const char* inputs;
  const char* range;  // "start|end|fullWidth" as JSON
};

QString rangeOf(const Value& levels) {
  const Value item = levels.at(0);
  return ChartCallTest::text(item.value(QStringLiteral("start"))) + u'|' +
         ChartCallTest::text(item.value(QStringLiteral("end"))) + u'|' +
         ChartCallTest::text(item.value(QStringLiteral("fullWidth")));
}

#define A(t) R"({"type":"time","value":)" #t R"(,"snap":"nearest"})"

class HorizontalRangeTest : public ChartLinesTest, public ::testing::WithParamInterface<RangeRow> {};

TEST_P(HorizontalRangeTest, HorizontalLineRange) {
  run(&runtime::evaluateChartHLine, GetParam().params, GetParam().inputs);
  EXPECT_EQ(rangeOf(findNode(QStringLiteral("hline"), QStringLiteral("n1")).value(QStringLiteral("levels"))),
            QString::fromUtf8(GetParam().range));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HorizontalRangeTest,
    ::testing::Values(
        RangeRow{"none", "{}", "{}", "null|null|true"},
        RangeRow{"bars20to5", R"({"startBarsAgo":20,"endBarsAgo":5})", "{}", A(6000) "|" A(21000) "|false"},
        RangeRow{"bars5to20", R"({"startBarsAgo":5,"endBarsAgo":20})", "{}", A(6000) "|" A(21000) "|false"},
        RangeRow{"negativeBarsCountBack", R"({"startBarsAgo":-3})", "{}", A(23000) "|" A(26000) "|false"},
        // Ten digits or fewer are seconds: "3" is 3000 ms.
        RangeRow{"earlierTimeToCurrent", R"({"startTimeText":"3"})", "{}", A(3000) "|" A(26000) "|false"},
        RangeRow{"laterTimeFromCurrent", R"({"startTimeText":"40"})", "{}", A(26000) "|" A(40000) "|false"},
        RangeRow{"endTimeOnly", R"({"endTimeText":"4"})", "{}", A(4000) "|" A(26000) "|false"},
        RangeRow{"barsWinInBarsMode", R"({"startTimeText":"3","startBarsAgo":3})", "{}",
                 A(23000) "|" A(26000) "|false"},
        RangeRow{"timeWinsInTimeMode", R"({"startTimeText":"3","startBarsAgo":3,"rangeMode":" time "})", "{}",
                 A(3000) "|" A(26000) "|false"},
        RangeRow{"wiredZeroIsCurrentBar", "{}", R"({"startValue":0,"__connectedPorts":["startValue"]})",
                 A(26000) "|" A(26000) "|false"},
        RangeRow{"wiredBarsOverParams", R"({"startBarsAgo":9})",
                 R"({"startValue":2.7,"endValue":-4,"__connectedPorts":["startValue","endValue"]})",
                 A(22000) "|" A(24000) "|false"},
        RangeRow{"unwiredInputsIgnored", "{}", R"({"startValue":7,"startTime":"5"})", "null|null|true"},
        RangeRow{"wiredTimeOverText", R"({"startTimeText":"3"})",
                 R"({"startTime":"5","__connectedPorts":["startTime"]})", A(5000) "|" A(26000) "|false"},
        RangeRow{"blankWiredTimeFallsToText", R"({"startTimeText":"3"})",
                 R"({"startTime":"  ","__connectedPorts":["startTime"]})", A(3000) "|" A(26000) "|false"},
        RangeRow{"unreadableTimeText", R"({"startTimeText":"soon"})", "{}", "null|null|true"},
        RangeRow{"millisecondsKeptAsTheyAre", R"({"endTimeText":100000000000})", "{}",
                 A(26000) "|" A(100000000000) "|false"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartLinesTest, LevelTakesBarsFromItsParametersOnly) {
  struct Row {
    const char* params;
    const char* inputs;
    const char* range;
  };
  const Row rows[] = {
      {R"({"startBarsAgo":-7})", "{}", A(19000) "|" A(26000) "|false"},
      {"{}", R"({"startValue":4,"__connectedPorts":["startValue"]})", "null|null|true"},
      {"{}", R"({"endTime":"5","__connectedPorts":["endTime"]})", A(5000) "|" A(26000) "|false"},
  };
  for (const Row& row : rows) {
    run(&runtime::evaluateChartLevel, row.params, row.inputs);
    EXPECT_EQ(rangeOf(findNode(QStringLiteral("levels"), QStringLiteral("n1")).value(QStringLiteral("levels"))),
              QString::fromUtf8(row.range))
        << row.params << row.inputs;
  }
}

TEST_F(ChartLinesTest, LevelNode) {
  const Value out = run(&runtime::evaluateChartLevel,
                        R"({"value":3,"label":"   ","lineWidth":"2.5","strokeStyle":"dotted","linewidth":9})",
                        R"({"value":42,"color":"#FF00FF00","__connectedPorts":["value"]})");
  EXPECT_EQ(text(out), R"({"_visualUpdated":true})");
  EXPECT_EQ(nodeJson(QStringLiteral("levels")),
            R"({"id":"n1","kind":"level","pane":"main","visible":true,"zIndex":0,"layer":"overlay","levels":[)"
            R"({"value":42.0,"start":null,"end":null,"color":"#FF38BDF8","lineWidth":2.5,"strokeStyle":"dotted",)"
            R"("label":null,"fullWidth":true,"affectsBounds":false}]})");
  run(&runtime::evaluateChartLevel, R"({"value":3,"label":" Pivot "})", "{}");
  EXPECT_EQ(nodeKey(QStringLiteral("levels"), QStringLiteral("levels")),
            R"([{"value":3.0,"start":null,"end":null,"color":"#FF38BDF8","lineWidth":1.0,"strokeStyle":"solid",)"
            R"("label":"Pivot","fullWidth":true,"affectsBounds":false}])");
  EXPECT_EQ(scene().count(QStringLiteral("\"kind\":\"level\"")), 1) << "one item, rewritten";
}

TEST_F(ChartLinesTest, LineRunsFromLeftToRightAsGiven) {
  const Value out = run(&runtime::evaluateChartLine, R"({"rightBarsAgo":8,"lineColor":" #FF123456 "})",
                        R"({"startValue":10,"endValue":"12.5"})");
  EXPECT_EQ(text(out), R"({"_visualUpdated":true})");
  EXPECT_EQ(
      scene(),
      R"({"layers":[{"id":"line","label":"Line","visible":true,"zIndex":40,"nodes":[{"id":"n1","kind":"line",)"
      R"("pane":"main","visible":true,"zIndex":0,"layer":"annotation","affectsBounds":false,"lines":[{"start":)" A(
          26000) R"(,"end":)" A(18000) R"(,"startValue":10.0,"endValue":12.5,"color":"#FF123456","lineWidth":1.2,)"
                                       R"("strokeStyle":"solid"}]}]}]})");
}

TEST_F(ChartLinesTest, BoxRunsFromTheEarlierBarToTheLater) {
  run(&runtime::evaluateChartBox, R"({"rightBarsAgo":8,"borderWidth":2})",
      R"({"top":"105","bottom":95,"text":" Range "})");
  EXPECT_EQ(nodeJson(QStringLiteral("box")),
            R"({"id":"n1","kind":"box","pane":"main","visible":true,"zIndex":0,"layer":"annotation",)"
            R"("affectsBounds":false,"boxes":[{"left":)" A(18000) R"(,"right":)" A(
                26000) R"(,"top":105.0,"bottom":95.0,"fillColor":"","borderColor":"#FF38BDF8","borderWidth":2.0,)"
                       R"("strokeStyle":"solid","text":"Range","textColor":""}]})");
  run(&runtime::evaluateChartBox, R"({"fillColor":" #33FF0000 ","textColor":"#FFFFFFFF"})",
      R"({"top":1,"bottom":0,"text":"  "})");
  EXPECT_EQ(
      nodeKey(QStringLiteral("box"), QStringLiteral("boxes")),
      R"([{"left":)" A(26000) R"(,"right":)" A(
          26000) R"(,"top":1.0,"bottom":0.0,"fillColor":"#33FF0000",)"
                 R"("borderColor":"#FF38BDF8","borderWidth":1.0,"strokeStyle":"solid","text":null,"textColor":"#FFFFFFFF"}])");
}

TEST_F(ChartLinesTest, MissingEndpointsRemoveTheNodeAndSayWhy) {
  struct Row {
    Evaluator evaluator;
    const char* layer;
    const char* usable;
    const char* missing;
    const char* message;
  };
  const Row rows[] = {
      {&runtime::evaluateChartLine, "line", R"({"startValue":1,"endValue":2})", R"({"startValue":1,"endValue":null})",
       "Line is missing start/end values"},
      {&runtime::evaluateChartLine, "line", R"({"startValue":0,"endValue":false})",
       R"({"startValue":"   ","endValue":2})", "Line is missing start/end values"},
      {&runtime::evaluateChartBox, "box", R"({"top":1,"bottom":0})", R"({"top":1,"bottom":" "})",
       "Box is missing top/bottom bounds"},
      {&runtime::evaluateChartBox, "box", R"({"top":1,"bottom":0})", R"({"bottom":0})",
       "Box is missing top/bottom bounds"},
  };
  for (const Row& row : rows) {
    state_.remove(QStringLiteral("chart.visual.scene"));
    run(row.evaluator, "{}", row.usable);
    ASSERT_FALSE(nodeJson(QString::fromUtf8(row.layer)).isEmpty()) << row.usable;
    const Value out = run(row.evaluator, "{}", row.missing);
    EXPECT_EQ(text(out), QStringLiteral("{\"_message\":\"%1\"}").arg(QString::fromUtf8(row.message)));
    EXPECT_EQ(scene(), R"({"layers":[]})") << "the emptied layer goes too: " << row.missing;
    run(row.evaluator, "{}", row.usable);
    EXPECT_FALSE(nodeJson(QString::fromUtf8(row.layer)).isEmpty()) << "drawn again";
  }
}

TEST_F(ChartLinesTest, BarRelativeItemsFollowTheCurrentBar) {
  run(&runtime::evaluateChartHLine, R"({"startBarsAgo":10})");
  atBar(29);
  run(&runtime::evaluateChartHLine, R"({"startBarsAgo":10})");
  EXPECT_EQ(rangeOf(findNode(QStringLiteral("hline"), QStringLiteral("n1")).value(QStringLiteral("levels"))),
            QStringLiteral(A(20000) "|" A(30000) "|false"));
}

TEST_F(ChartLinesTest, WithoutBarTimesTheStepTimeAndIntervalPlaceTheBars) {
  state_ = Value::map();
  state_.insert(QStringLiteral("context.interval"), QStringLiteral("1h"));
  run(&runtime::evaluateChartLine, R"({"leftBarsAgo":2})", R"({"startValue":1,"endValue":2})", QStringLiteral("n1"),
      true, 10'000'000);
  EXPECT_EQ(
      nodeKey(QStringLiteral("line"), QStringLiteral("lines")),
      R"([{"start":)" A(2800000) R"(,"end":)" A(
          10000000) R"(,"startValue":1.0,"endValue":2.0,"color":"#FF38BDF8","lineWidth":1.2,"strokeStyle":"solid"}])");
}

}  // namespace
}  // namespace kw::test
