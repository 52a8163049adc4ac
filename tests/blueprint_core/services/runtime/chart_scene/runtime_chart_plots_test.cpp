/*
 * Drives the plot, trend line and fill evaluators step by step on one shared state map and checks
 * what they leave in the chart scene. Plots store points and a cursor in the state; a fill then
 * reads two stored plots or horizontal lines by reference, so the sources must be drawn before it.
 * In a backtest a step adds or replaces one point at the replayed bar, while a live step given a
 * series rebuilds the whole history. The later cases compare fills grown bar by bar with fills
 * built in one go, and check that long lists are not copied on the way.
 */
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_plots.h"

#include "blueprint_core/services/runtime/chart_scene/runtime_chart_lines.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "runtime_chart_call_fixture.h"

#include <cmath>
#include <cstdint>

namespace kw::test {
namespace {

// Expands to the JSON of a time anchor, to be joined with the string literals around it: A(6000)
// gives {"type":"time","value":6000,"snap":"nearest"}. The argument is turned into text as
// written, so it must be a plain number; a digit separator or a sum would land in the JSON
// unchanged.
#define A(t) R"({"type":"time","value":)" #t R"(,"snap":"nearest"})"

// A value counts only when its port is listed in "__connectedPorts"; without the entry the
// evaluator reports the series as not connected, whatever "value" holds.
constexpr const char* kWired = R"({"value":%1,"__connectedPorts":["value"]})";

// Takes JSON text, not a plain string, so a text value needs its own quotes. The result is a
// temporary: using its constData() directly in a call is fine, since the bytes live until that
// call returns, but the pointer must not be stored.
QByteArray wiredValue(const QString& valueJson) { return QString::fromLatin1(kWired).arg(valueJson).toUtf8(); }

// Ten backtest bars 1000 … 10000, the replay at bar 5 (time 6000).
class ChartPlotTest : public ChartCallTest {
 protected:
  // Bar i starts at (i + 1) * 1000, so index 5 is the time 6000 that most expectations show.
  void SetUp() override { useBacktestBars(10, 5); }

  Value plot(const QString& valueJson, const char* params = "{}", const QString& id = QStringLiteral("n1")) {
    return run(&runtime::evaluateChartPlot, params, wiredValue(valueJson).constData(), id);
  }
  qsizetype pointCount(const QString& id = QStringLiteral("n1")) const {
    return findNode(QStringLiteral("plots"), id).value(QStringLiteral("points")).size();
  }
  // A negative index counts from the end: with two points, -1 becomes 2 - 1 = 1, the newest.
  Value point(qsizetype i, const QString& id = QStringLiteral("n1")) const {
    const Value points = findNode(QStringLiteral("plots"), id).value(QStringLiteral("points"));
    return points.at(i < 0 ? points.size() + i : i);
  }
  static qint64 anchorTime(const Value& point) {
    // The fallback of -1 keeps an unreadable anchor from passing for the valid time 0.
    return point.value(QStringLiteral("anchor")).value(QStringLiteral("value")).toInt(-1);
  }
};

// Pins the complete form of a first drawing: the returned reference, the layer with its defaults,
// and the cursor, which holds the time of the bar last drawn. The colour is stored on the node and
// again on the point, and an absent "showLast" is written as null and not left out.
TEST_F(ChartPlotTest, FirstPlotWritesTheDocumentedScene) {
  const Value out = plot(QStringLiteral("1.5"));
  EXPECT_EQ(text(out), R"({"_visualUpdated":true,"plotRef":{"kind":"plot","nodeId":"n1"}})");
  EXPECT_EQ(scene(),
            R"({"layers":[{"id":"plots","label":"Plots","visible":true,"zIndex":20,"nodes":[{"id":"n1","kind":"plot",)"
            R"("pane":"main","visible":true,"zIndex":0,"layer":"overlay","style":"line","color":"#FF67E8F9",)"
            R"("lineWidth":1.0,"histBase":0.0,"showLast":null,"trackPrice":false,"points":[{"anchor":)" A(
                6000) R"(,"value":1.5,"color":"#FF67E8F9"}]}]}]})");
  EXPECT_EQ(text(state_.value(QStringLiteral("chart.plot.cursor.n1"))), "6000");
}

// Values may arrive untidy: " histogram " is trimmed, "2.5", "4" and "true" are read from text, 0
// means not visible, and "UNDERLAY" is lower-cased. The colour from the wired port beats the
// parameter #FF000001, and the blank entries in its list are passed over, leaving #FFAAAAAA for
// both the node and the point.
TEST_F(ChartPlotTest, ParametersAndAWiredColour) {
  run(&runtime::evaluateChartPlot,
      R"({"style":" histogram ","color":"#FF000001","lineWidth":3,"histBase":"2.5","showLast":"4","trackPrice":"true",)"
      R"("pane":"indicator:1","visible":0,"zIndex":3,"layer":"UNDERLAY"})",
      R"({"value":2,"color":["#FFAAAAAA"," ",""],"__connectedPorts":["value","color"]})");
  EXPECT_EQ(nodeJson(QStringLiteral("plots")),
            R"({"id":"n1","kind":"plot","pane":"indicator:1","visible":false,"zIndex":3,"layer":"underlay",)"
            R"("style":"histogram","color":"#FFAAAAAA","lineWidth":3.0,"histBase":2.5,"showLast":4,"trackPrice":true,)"
            R"("points":[{"anchor":)" A(6000) R"(,"value":2.0,"color":"#FFAAAAAA"}]})");
}

TEST_F(ChartPlotTest, UnusableValuesRemoveThePlotButKeepTheReference) {
  struct Row {
    const char* inputs;
    const char* message;
  };
  // Two messages tell two causes apart. The first two rows do not list the port, and the value 1
  // in the first does not help; the last two list it but deliver a blank text or null.
  const Row rows[] = {
      {R"({"value":1})", "Plot series is not connected"},
      {"{}", "Plot series is not connected"},
      {R"({"value":"  ","__connectedPorts":["value"]})", "Plot is missing value"},
      {R"({"value":null,"__connectedPorts":["value"]})", "Plot is missing value"},
  };
  for (const Row& row : rows) {
    // Draws a usable point first, so that there is a plot to remove. In the later rows this also
    // draws again on a bar whose cursor is already set.
    plot(QStringLiteral("1"));
    const Value out = run(&runtime::evaluateChartPlot, "{}", row.inputs);
    EXPECT_EQ(text(out), QStringLiteral(R"({"_message":"%1","plotRef":{"kind":"plot","nodeId":"n1"}})")
                             .arg(QString::fromUtf8(row.message)));
    // The layer goes together with its last node, which leaves an empty layer list and not an
    // empty "plots" layer.
    EXPECT_EQ(scene(), R"({"layers":[]})") << row.inputs;
    EXPECT_TRUE(state_.contains(QStringLiteral("chart.plot.cursor.n1"))) << "the cursor stays";
  }
  // Drawn again from scratch: the cursor of the same bar does not redraw a point that is gone.
  plot(QStringLiteral("4"));
  EXPECT_EQ(pointCount(), 1);
}

// The bar's time decides between replacing and adding. The second call still stands at 6000 and
// overwrites the value 1 with 2; after the step to bar 6 the time is 7000 and a second point is
// added.
TEST_F(ChartPlotTest, ABarDrawnTwiceKeepsOnePointWithTheSecondValue) {
  plot(QStringLiteral("1"));
  plot(QStringLiteral("2"));
  EXPECT_EQ(pointCount(), 1);
  EXPECT_EQ(text(point(0)), R"({"anchor":)" A(6000) R"(,"value":2.0,"color":"#FF67E8F9"})");
  atBar(6);
  plot(QStringLiteral("3"));
  EXPECT_EQ(pointCount(), 2);
  EXPECT_EQ(anchorTime(point(1)), 7000);
}

TEST_F(ChartPlotTest, OffsetMovesThePointAcrossBarsWithinTheTimeline) {
  struct Row {
    qint64 bar;
    const char* params;
    qint64 time;
  };
  // The offset counts bars and is held within the timeline: bar 5 plus 2 is bar 7, time 8000,
  // while bar 9 plus 2 stops at the last bar, 10000, and bar 0 minus 3 at the first, 1000. An
  // unreadable offset counts as 0.
  const Row rows[] = {
      {5, R"({"offset":2})", 8000},  {9, R"({"offset":2})", 10000},  {5, R"({"offset":-1})", 5000},
      {0, R"({"offset":-3})", 1000}, {5, R"({"offset":"x"})", 6000},
  };
  for (const Row& row : rows) {
    state_.remove(QStringLiteral("chart.visual.scene"));
    // The rows jump back and forth in time. Removing the cursor along with the scene makes each
    // one a first drawing, so nothing left by a later bar can affect an earlier one.
    state_.remove(QStringLiteral("chart.plot.cursor.n1"));
    atBar(row.bar);
    plot(QStringLiteral("1"), row.params);
    EXPECT_EQ(anchorTime(point(0)), row.time) << row.bar << row.params;
  }
}

TEST_F(ChartPlotTest, BacktestPointsAreCappedToTheNewest) {
  useBacktestBars(6001, 0);
  for (qint64 bar = 0; bar < 6001; ++bar) {
    atBar(bar);
    plot(QString::number(bar));
  }
  EXPECT_EQ(pointCount(), runtime::kChartSceneMaxPoints);
  // 6001 bars are one more than the cap. The point of bar 0, time 1000 and value 0, is gone, and
  // the list now begins with bar 1 at 2000 and ends with the current bar.
  EXPECT_EQ(text(point(0)), R"({"anchor":)" A(2000) R"(,"value":1.0,"color":"#FF67E8F9"})");
  EXPECT_EQ(anchorTime(point(-1)), 6001000);
}

// In a backtest, a step stands for one bar. Of the series only the last value, 3, is used, and it
// goes to the replayed bar at 6000; the times 1 to 3 that came with it are not used.
TEST_F(ChartPlotTest, BacktestIgnoresASeriesOnTheValue) {
  plot(QStringLiteral(R"({"series":[1,2,3],"time":[1,2,3]})"));
  EXPECT_EQ(pointCount(), 1);
  EXPECT_EQ(text(point(0)), R"({"anchor":)" A(6000) R"(,"value":3.0,"color":"#FF67E8F9"})");
}

// A paper or live step: no "backtest.index", candles of BTCUSDT at 15m.
class LivePlotTest : public ChartPlotTest {
 protected:
  // Does not call the base SetUp, as a backtest index in the state would turn these steps back
  // into replay steps. The symbol and the interval are left untidy on purpose: "btc-usdt-swap" and
  // " 15m " must lead to the candles stored under BTCUSDT and 15m.
  void SetUp() override {
    state_.insert(QStringLiteral("context.symbol"), QStringLiteral("btc-usdt-swap"));
    state_.insert(QStringLiteral("context.interval"), QStringLiteral(" 15m "));
  }
  // Candle i starts at (i + 1) * 900000, so the newest of 200 is at 180000000. Each call replaces
  // the stored list, which is how a case lets a new candle arrive.
  void useCandles(int n) {
    Value times = Value::list();
    for (int i = 0; i < n; ++i) times.append(static_cast<qint64>(i + 1) * 900'000);
    state_.insert(QStringLiteral("market.ohlcv.BTCUSDT.15m"), Value::object({{QStringLiteral("time"), times}}));
  }
  static QString series(int n, int from = 0) {
    QStringList values;
    for (int i = 0; i < n; ++i) values << QString::number(from + i);
    return u'[' + values.join(u',') + u']';
  }
};

// Values and candles are matched from the newest end. With 300 values on 200 candles the first 100
// values find no candle, so the list starts with 100 at 900000 and ends with 299 at 180000000.
TEST_F(LivePlotTest, ASeriesRebuildsTheHistoryOnTheCandleTimes) {
  useCandles(200);
  plot(series(300));
  EXPECT_EQ(pointCount(), 200);
  EXPECT_EQ(text(point(0)), R"({"anchor":)" A(900000) R"(,"value":100.0,"color":"#FF67E8F9"})");
  EXPECT_EQ(text(point(-1)), R"({"anchor":)" A(180000000) R"(,"value":299.0,"color":"#FF67E8F9"})");
  EXPECT_EQ(text(state_.value(QStringLiteral("chart.plot.cursor.n1"))), "180000000");

  plot(series(300, 1000));  // the next step rebuilds, it does not append
  EXPECT_EQ(pointCount(), 200);
  EXPECT_EQ(point(-1).value(QStringLiteral("value")).toDouble(), 1299.0);
}

TEST_F(LivePlotTest, HistoryRows) {
  struct Row {
    const char* name;
    int candles;
    const char* params;
    QString value;
    qsizetype points;
    const char* first;  // JSON of the first point's anchor time and value
    const char* last;
  };
  // The row "offsetOneMergesTheNewestTwo" moves values one candle on; 299 cannot move past the end
  // and takes the place of 298, leaving 199 points. In "ohlcvTimesAndCloses" the time -3 is
  // dropped first, and the closes are then matched from the end, so 2 goes to time 1, 3 to time 2,
  // and the close 1 is left over. In "unreadableHeadSkipped" the value 3 stays on the third
  // candle, 2700000: skipped values still occupy their places.
  const Row rows[] = {
      {"offsetOneMergesTheNewestTwo", 200, R"({"offset":1})", series(300), 199, "1800000:100", "180000000:299"},
      {"unreadableHeadSkipped", 5, "{}", QStringLiteral(R"(["x","NaN",3,4,5])"), 3, "2700000:3", "4500000:5"},
      {"oneValueIsASinglePoint", 5, "{}", QStringLiteral("[7]"), 1, "4500000:7", "4500000:7"},
      {"ownTimesWin", 5, "{}", QStringLiteral(R"({"series":[1,2],"time":[5000,6000]})"), 2, "5000:1", "6000:2"},
      {"ohlcvTimesAndCloses", 0, "{}", QStringLiteral(R"({"ohlcv":{"close":[1,2,3],"time":[1,2,-3]}})"), 2, "1:2",
       "2:3"},
      {"seriesCappedToTheNewest", 0, "{}",
       QStringLiteral("{\"series\":") + series(7000) + QStringLiteral(",\"time\":") + series(7000, 1) + u'}', 6000,
       "1001:1000", "7000:6999"},
      // 6000 quarter-hour bars ending at 900000: the older ones sit at time 0.
      {"syntheticTimelineCapped", 0, "{}", series(7000), 6000, "0:1000", "900000:6999"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    state_.remove(QStringLiteral("chart.visual.scene"));
    // Rows with 0 candles must not find those of an earlier row, or their values would be placed
    // on stored times and not on their own or on made-up ones.
    state_.remove(QStringLiteral("market.ohlcv.BTCUSDT.15m"));
    if (row.candles > 0) useCandles(row.candles);
    plot(row.value, row.params);
    ASSERT_EQ(pointCount(), row.points);
    const auto brief = [](const Value& p) {
      return QString::number(anchorTime(p)) + u':' + QString::number(p.value(QStringLiteral("value")).toDouble());
    };
    EXPECT_EQ(brief(point(0)), QString::fromUtf8(row.first));
    EXPECT_EQ(brief(point(-1)), QString::fromUtf8(row.last));
  }
}

TEST_F(LivePlotTest, WithoutCandlesTheTimelineIsTheIntervalsBarsEndingAtTheCurrentBar) {
  state_.insert(QStringLiteral("context.interval"), QStringLiteral("1h"));
  // The step time is 10801234, a little into the fourth hour. It is rounded down to the bar start
  // 10800000, and the earlier bars follow at steps of 3600000, which gives the three values the
  // times 3600000, 7200000 and 10800000.
  run(&runtime::evaluateChartPlot, "{}", wiredValue(QStringLiteral("[1,2,3]")).constData(), QStringLiteral("n1"), true,
      3 * 3'600'000 + 1234);
  EXPECT_EQ(
      nodeKey(QStringLiteral("plots"), QStringLiteral("points")),
      R"([{"anchor":)" A(3600000) R"(,"value":1.0,"color":"#FF67E8F9"},{"anchor":)" A(
          7200000) R"(,"value":2.0,"color":"#FF67E8F9"},{"anchor":)" A(10800000) R"(,"value":3.0,"color":"#FF67E8F9"}])");
}

// A lone number carries no history, so a live step adds to what is stored instead of rebuilding.
// The first point sits on the third candle, 2700000, and the second on the new fourth one,
// 3600000.
TEST_F(LivePlotTest, ASingleNumberGrowsOnePointPerCandle) {
  useCandles(3);
  plot(QStringLiteral("5"));
  useCandles(4);
  plot(QStringLiteral("6"));
  EXPECT_EQ(pointCount(), 2);
  EXPECT_EQ(anchorTime(point(-1)), 3'600'000);
}

TEST_F(ChartPlotTest, TrendLineColoursByTheTrendAndDrawsUnderItsOwnId) {
  struct Row {
    const char* params;
    const char* trend;
    const char* color;
  };
  // A trend may be a word or a number: "short" and -0.5 take the down colour, " UP " and 1 the up
  // colour, and null, "flat" and false the neutral one. Colour parameters are trimmed, and a blank
  // one leaves the default in place.
  const Row rows[] = {
      {"{}", R"("short")", "#FFEF4444"}, {R"({"downColor":" #FF0000FF "})", R"("short")", "#FF0000FF"},
      {"{}", R"(" UP ")", "#FF22C55E"},  {R"({"upColor":"  "})", "1", "#FF22C55E"},
      {"{}", "-0.5", "#FFEF4444"},       {"{}", "null", "#FF94A3B8"},
      {"{}", R"("flat")", "#FF94A3B8"},  {R"({"neutralColor":"#FF010101"})", "false", "#FF010101"},
  };
  for (const Row& row : rows) {
    const QByteArray inputs = QStringLiteral(R"({"value":3,"trend":%1,"__connectedPorts":["value","trend"]})")
                                  .arg(QString::fromUtf8(row.trend))
                                  .toUtf8();
    const Value out =
        run(&runtime::evaluateStrategyPlotTrendLine, row.params, inputs.constData(), QStringLiteral("trend1"));
    EXPECT_EQ(text(out), R"({"_visualUpdated":true,"plotRef":{"kind":"plot","nodeId":"trend1"}})");
    EXPECT_EQ(nodeKey(QStringLiteral("plots"), QStringLiteral("color"), QStringLiteral("trend1")),
              u'"' + QString::fromUtf8(row.color) + u'"')
        << row.params << row.trend;
  }
  // The rows share an id and a bar, so each replaced the point of the one before it, and a single
  // point in the last row's colour remains. The defaults for z-index and line width, 20 and 2.0,
  // differ from the 0 and 1.0 of a plain plot.
  EXPECT_EQ(nodeJson(QStringLiteral("plots"), QStringLiteral("trend1")),
            R"({"id":"trend1","kind":"plot","pane":"main","visible":true,"zIndex":20,"layer":"overlay","style":"line",)"
            R"("color":"#FF010101","lineWidth":2.0,"histBase":0.0,"showLast":null,"trackPrice":false,"points":[)"
            R"({"anchor":)" A(6000) R"(,"value":3.0,"color":"#FF010101"}]})");
}

// The trend line hands its parameters and its connected ports on to the plot. Its own "color"
// parameter has no effect, because the colour is picked from the trend: 1 gives #FF22C55E and not
// #FF999999. The trend is read even though its port is not listed, but an unlisted "value" port
// ends in the plot's own message.
TEST_F(ChartPlotTest, TrendLinePassesItsParametersAndItsWiring) {
  run(&runtime::evaluateStrategyPlotTrendLine, R"({"lineWidth":4,"zIndex":1,"offset":1,"color":"#FF999999"})",
      R"({"value":3,"trend":1,"__connectedPorts":["value"]})", QStringLiteral("t"));
  EXPECT_EQ(nodeKey(QStringLiteral("plots"), QStringLiteral("lineWidth"), QStringLiteral("t")), "4.0");
  EXPECT_EQ(nodeKey(QStringLiteral("plots"), QStringLiteral("zIndex"), QStringLiteral("t")), "1");
  EXPECT_EQ(nodeKey(QStringLiteral("plots"), QStringLiteral("color"), QStringLiteral("t")), R"("#FF22C55E")");
  EXPECT_EQ(anchorTime(point(0, QStringLiteral("t"))), 7000);
  const Value out = run(&runtime::evaluateStrategyPlotTrendLine, "{}", R"({"value":3,"trend":1})", QStringLiteral("t"));
  EXPECT_EQ(text(out), R"({"_message":"Plot series is not connected","plotRef":{"kind":"plot","nodeId":"t"}})");
}

// --- fills ---

class ChartFillTest : public ChartPlotTest {
 protected:
  // The references are given as JSON text and both ports are marked as connected. The node id is
  // always "f", so a second call in one state updates or removes the fill of the first.
  Value fill(const char* first, const char* second, const char* params = "{}") {
    const QByteArray inputs = QStringLiteral(R"({"plot1":%1,"plot2":%2,"__connectedPorts":["plot1","plot2"]})")
                                  .arg(QString::fromUtf8(first), QString::fromUtf8(second))
                                  .toUtf8();
    return run(&runtime::evaluateChartFill, params, inputs.constData(), QStringLiteral("f"));
  }
  Value hline(const QString& id, const char* params) { return run(&runtime::evaluateChartHLine, params, "{}", id); }
  QString fillPoints() const { return nodeKey(QStringLiteral("fill"), QStringLiteral("points"), QStringLiteral("f")); }
};

// Has the form of the "plotRef" a plot returns. A reference holds only a kind and an id; the fill
// uses them to look up the points in the scene at the time it is evaluated.
constexpr const char* kRefA = R"({"kind":"plot","nodeId":"a"})";
constexpr const char* kRefB = R"({"kind":"plot","nodeId":"b"})";
constexpr const char* kLineA = R"({"kind":"hline","nodeId":"la"})";
constexpr const char* kLineB = R"({"kind":"hline","nodeId":"lb"})";

// Plot "a" has points on all ten bars and "b" only from bar 7 on, so the fill covers 8000, 9000
// and 10000. "upper" is the first reference's value, 17 on bar 7, and "lower" the second's, 7.
// "showLast" of 2 is stored on the node, but the three points are kept.
TEST_F(ChartFillTest, TwoPlotsFillOnlyTheirCommonTimes) {
  for (qint64 bar = 0; bar < 10; ++bar) {
    atBar(bar);
    plot(QString::number(bar + 10), "{}", QStringLiteral("a"));
    if (bar >= 7) plot(QString::number(bar), R"({"pane":"main"})", QStringLiteral("b"));
  }
  const Value out = fill(kRefA, kRefB, R"({"showLast":2,"fillGaps":"false"})");
  EXPECT_EQ(text(out), R"({"_visualUpdated":true})");
  EXPECT_EQ(nodeJson(QStringLiteral("fill"), QStringLiteral("f")),
            R"({"id":"f","kind":"fill","pane":"main","visible":true,"zIndex":0,"layer":"underlay","color":"#1F38BDF8",)"
            R"("showLast":2,"fillGaps":false,"plot1Id":"a","plot2Id":"b","sourceKind":"plot","fullWidth":false,)"
            R"("affectsBounds":false,"points":[{"anchor":)" A(8000) R"(,"upper":17.0,"lower":7.0},{"anchor":)" A(
                9000) R"(,"upper":18.0,"lower":8.0},{"anchor":)" A(10000) R"(,"upper":19.0,"lower":9.0}]})");
  EXPECT_LT(scene().indexOf(QStringLiteral("\"id\":\"plots\"")), scene().indexOf(QStringLiteral("\"id\":\"fill\"")))
      << "the fill layer is created after the plots it reads";
}

TEST_F(ChartFillTest, HorizontalLineFills) {
  struct Row {
    const char* name;
    const char* first;
    const char* second;
    const char* points;
    bool fullWidth;
  };
  // The replay stands at bar 5, time 6000. In "overlapOfTwoRanges" the first line runs from 4 bars
  // to 1 bar ago, 2000 to 5000, and the second from 2 bars ago, 4000 to 6000; the fill spans 4000
  // to 5000. A range of a single bar gives one point, not two equal ones. "upper" is the first
  // line's price even when it is the smaller one, as 1 over 3 in the last row shows.
  const Row rows[] = {
      {"bothFullWidth", R"({"price":2})", R"({"price":1})", R"([{"anchor":)" A(6000) R"(,"upper":2.0,"lower":1.0}])",
       true},
      {"rangedAndFullWidth", R"({"price":2,"startBarsAgo":3})", R"({"price":1})",
       R"([{"anchor":)" A(3000) R"(,"upper":2.0,"lower":1.0},{"anchor":)" A(6000) R"(,"upper":2.0,"lower":1.0}])",
       false},
      {"overlapOfTwoRanges", R"({"price":2,"startBarsAgo":4,"endBarsAgo":1})", R"({"price":1,"startBarsAgo":2})",
       R"([{"anchor":)" A(4000) R"(,"upper":2.0,"lower":1.0},{"anchor":)" A(5000) R"(,"upper":2.0,"lower":1.0}])",
       false},
      {"oneBarRange", R"({"price":1,"startTimeText":"6"})", R"({"price":3})",
       R"([{"anchor":)" A(6000) R"(,"upper":1.0,"lower":3.0}])", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    state_.remove(QStringLiteral("chart.visual.scene"));
    hline(QStringLiteral("la"), row.first);
    hline(QStringLiteral("lb"), row.second);
    EXPECT_EQ(text(fill(kLineA, kLineB)), R"({"_visualUpdated":true})");
    EXPECT_EQ(fillPoints(), QString::fromUtf8(row.points));
    EXPECT_EQ(nodeKey(QStringLiteral("fill"), QStringLiteral("fullWidth"), QStringLiteral("f")),
              row.fullWidth ? "true" : "false");
    EXPECT_EQ(nodeKey(QStringLiteral("fill"), QStringLiteral("sourceKind"), QStringLiteral("f")), R"("hline")");
  }
}

// With the state emptied there is no bar to anchor to, so the single point takes the time of the
// step itself, 1000000. Lines given no price lie at 0.
TEST_F(ChartFillTest, WithoutBarTimesAFullWidthFillSitsAtTheStepTime) {
  state_ = Value::map();
  hline(QStringLiteral("la"), "{}");
  hline(QStringLiteral("lb"), "{}");
  fill(kLineA, kLineB);
  EXPECT_EQ(fillPoints(), R"([{"anchor":)" A(1000000) R"(,"upper":0.0,"lower":0.0}])");
}

TEST_F(ChartFillTest, RefusalsRemoveTheFillAndSayWhy) {
  struct Row {
    const char* name;
    const char* first;
    const char* second;
    const char* message;
  };
  // The order of the checks shows in the messages. A reference is looked up by kind and id first,
  // so an hline reference with the plot id "b" is not found and never reaches the check for mixed
  // kinds. That check needs two references that both exist, as in the first row.
  const Row rows[] = {
      {"mixedKinds", kRefA, kLineA, "Fill only supports Plot-Plot or HLine-HLine refs, mixed refs are not allowed"},
      {"otherPane", kRefA, R"({"kind":"plot","nodeId":"c"})", "Fill references must be in the same pane"},
      {"removedPlot", kRefA, R"({"kind":"plot","nodeId":"gone"})", "Fill could not find the referenced plot"},
      {"wrongKind", kRefA, R"({"kind":"hline","nodeId":"b"})", "Fill could not find the referenced plot"},
      {"notAReference", kRefA, R"("b")", "Fill could not find the referenced plot"},
      {"noCommonTimes", kRefA, kRefB, "Fill referenced no valid segments/ranges"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    state_.remove(QStringLiteral("chart.visual.scene"));
    atBar(5);
    plot(QStringLiteral("1"), "{}", QStringLiteral("a"));
    plot(QStringLiteral("1"), "{}", QStringLiteral("gone"));
    plot(QStringLiteral("1"), R"({"pane":"indicator:0"})", QStringLiteral("c"));
    hline(QStringLiteral("la"), "{}");
    atBar(6);
    // "a" was drawn at bar 5 and "b" is drawn at bar 6, so both exist in one pane and share no
    // time. The last row depends on this.
    plot(QStringLiteral("1"), "{}", QStringLiteral("b"));
    run(&runtime::evaluateChartPlot, "{}", "{}", QStringLiteral("gone"));  // removed in the step
    // Filling "a" with itself always has common times and so puts a fill in place. The refusal
    // that follows can then be seen to remove it, not merely to draw nothing.
    fill(kRefA, kRefA);
    ASSERT_FALSE(nodeJson(QStringLiteral("fill"), QStringLiteral("f")).isEmpty());
    EXPECT_EQ(text(fill(row.first, row.second)),
              QStringLiteral(R"({"_message":"%1"})").arg(QString::fromUtf8(row.message)));
    EXPECT_TRUE(nodeJson(QStringLiteral("fill"), QStringLiteral("f")).isEmpty());
  }
  const Value out = run(&runtime::evaluateChartFill, "{}",
                        R"({"plot1":{"kind":"plot","nodeId":"a"},"__connectedPorts":["plot1"]})", QStringLiteral("f"));
  EXPECT_EQ(text(out), R"({"_message":"Fill is not connected to two plot refs"})");
}

// The pane comes from the referenced plots, since a fill elsewhere would not lie between them; the
// "volume" parameter is overruled. The colour parameter still applies.
TEST_F(ChartFillTest, FillPaneFollowsItsFirstReference) {
  plot(QStringLiteral("1"), R"({"pane":"indicator:1"})", QStringLiteral("a"));
  plot(QStringLiteral("2"), R"({"pane":"indicator:1"})", QStringLiteral("b"));
  fill(kRefA, kRefB, R"({"pane":"volume","color":"#10FFFFFF"})");
  EXPECT_EQ(nodeKey(QStringLiteral("fill"), QStringLiteral("pane"), QStringLiteral("f")), R"("indicator:1")");
  EXPECT_EQ(nodeKey(QStringLiteral("fill"), QStringLiteral("color"), QStringLiteral("f")), R"("#10FFFFFF")");
}

TEST_F(ChartFillTest, FillPointsAreCapped) {
  useBacktestBars(6001, 0);
  for (qint64 bar = 0; bar < 6001; ++bar) {
    atBar(bar);
    plot(QStringLiteral("2"), "{}", QStringLiteral("a"));
    plot(QStringLiteral("1"), "{}", QStringLiteral("b"));
    fill(kRefA, kRefB);
  }
  const Value points = findNode(QStringLiteral("fill"), QStringLiteral("f")).value(QStringLiteral("points"));
  EXPECT_EQ(points.size(), 6000);
  EXPECT_EQ(text(points.at(0)), R"({"anchor":)" A(2000) R"(,"upper":2.0,"lower":1.0})");
}

// "b" draws on even bars only, so its fill holds half the bars and loses
// its oldest time when "a" reaches the cap, long before its own list would.
TEST_F(ChartFillTest, FillExtendedBarByBarEqualsOneBuiltFromScratch) {
  // After 6003 bars "a" holds the bars 3 to 6002. The even ones among them are 4 to 6002, that is
  // 3000 bars, and the oldest is bar 4: time 5000, lower value 4.
  useBacktestBars(6003, 0);
  for (qint64 bar = 0; bar < 6003; ++bar) {
    atBar(bar);
    plot(QStringLiteral("2"), "{}", QStringLiteral("a"));
    if (bar % 2 == 0) plot(QString::number(bar), "{}", QStringLiteral("b"));
    fill(kRefA, kRefB);
  }
  const Value a = findNode(QStringLiteral("plots"), QStringLiteral("a"));
  const Value b = findNode(QStringLiteral("plots"), QStringLiteral("b"));
  const Value points = findNode(QStringLiteral("fill"), QStringLiteral("f")).value(QStringLiteral("points"));
  ASSERT_EQ(points.size(), 3000);
  EXPECT_EQ(text(points.at(0)), R"({"anchor":)" A(5000) R"(,"upper":2.0,"lower":4.0})");
  EXPECT_EQ(text(points), text(Value(runtime::buildFillPointsFromPlots(a, b))));
  // The memo shows that the fill was kept in the form that can be extended, so the comparison
  // above really tests growing against building from scratch.
  EXPECT_TRUE(state_.value(QStringLiteral("chart.fill.memo.f")).isObject());
}

// A bar's plot and fill writes change the scene's lists in place: the
// writer's indexes and the fill's memo hold no second reference that would
// make each write copy a list of thousands of points first.
TEST_F(ChartFillTest, BarsDrawnIntoLongListsCopyNoContainer) {
  useBacktestBars(600, 0);
  // The nodes are made once, as a plan holds them.
  const auto node = [](const char* id) {
    return BlueprintNodeInstance::create(QString::fromUtf8(id), QStringLiteral("chart.test"), QPointF(), QString(),
                                         Value::map());
  };
  const BlueprintNodePtr a = node("a");
  const BlueprintNodePtr b = node("b");
  const BlueprintNodePtr f = node("f");
  const Value fillInputs = js(R"({"plot1":{"kind":"plot","nodeId":"a"},"plot2":{"kind":"plot","nodeId":"b"},)"
                              R"("__connectedPorts":["plot1","plot2"]})");
  // Calls the evaluators directly with the nodes made above. The plots come first, as the fill
  // reads the points they have just written.
  const auto bar = [&](qint64 at) {
    atBar(at);
    const Value first = js(wiredValue(QStringLiteral("2")).constData());
    const Value second = js(wiredValue(QString::number(at)).constData());
    runtime::evaluateChartPlot(runtime::ChartNodeCall{true, first, *a, kStepMs, state_});
    runtime::evaluateChartPlot(runtime::ChartNodeCall{true, second, *b, kStepMs, state_});
    runtime::evaluateChartFill(runtime::ChartNodeCall{true, fillInputs, *f, kStepMs, state_});
  };
  for (qint64 at = 0; at < 300; ++at) bar(at);
  // Taken after 300 bars, when the layers, the nodes and the memo exist, so copies made while
  // setting them up do not count. From here on the total must not move at all over another 300
  // bars.
  const std::uint64_t before = kw::detail::containerCopies();
  for (qint64 at = 300; at < 600; ++at) bar(at);
  EXPECT_EQ(kw::detail::containerCopies(), before);
  EXPECT_EQ(findNode(QStringLiteral("fill"), QStringLiteral("f")).value(QStringLiteral("points")).size(), 600);
}

// Every way the two plots change between evaluations of their fill in a
// run: a new bar for both or one, the same bar drawn again, a plot removed
// and drawn again, a live rebuild of one. After each the fill must equal
// one built from scratch.
TEST_F(ChartFillTest, FillFollowsEveryChangeOfItsPlotsExactly) {
  useBacktestBars(400, 5);
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  // A xorshift generator with a fixed start value, so a failing step comes back at the same place
  // in every run. The state must not be zero, because zero would stay zero. The result lies
  // between 0 and n - 1.
  const auto next = [&seed](int n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<int>(seed % static_cast<std::uint64_t>(n));
  };
  const auto value = [&next] { return QString::number(next(100)); };
  qint64 bar = 5;
  int remembered = 0;
  for (int stepIndex = 0; stepIndex < 700 && bar < 399; ++stepIndex) {
    // Of the twelve equally meant choices, 0 to 6 move on by a bar. 0 to 2 and 7 then draw both
    // plots, 3, 4 and 8 only "a", 5, 6 and 9 only "b". 10 removes one plot, and 11 rebuilds "a" as
    // a live step would. 7 to 9 draw again on the bar already reached.
    const int op = next(12);
    if (op < 7) atBar(++bar);
    if (op < 3 || op == 7) {
      plot(value(), "{}", QStringLiteral("a"));
      plot(value(), "{}", QStringLiteral("b"));
    } else if (op < 5 || op == 8) {
      plot(value(), "{}", QStringLiteral("a"));
    } else if (op < 7 || op == 9) {
      plot(value(), "{}", QStringLiteral("b"));
    } else if (op == 10) {
      run(&runtime::evaluateChartPlot, "{}", "{}", next(2) == 0 ? QStringLiteral("a") : QStringLiteral("b"));
    } else {
      state_.remove(QStringLiteral("backtest.index"));  // one live step redraws "a" from a series
      plot(QStringLiteral(R"({"series":[1,2,3],"time":[1000,2000,3000]})"), "{}", QStringLiteral("a"));
      // Puts the replay index back before the fill is evaluated, so that only the plot was drawn
      // live and the next steps add single points again.
      atBar(bar);
    }
    fill(kRefA, kRefB);
    remembered += state_.value(QStringLiteral("chart.fill.memo.f")).isObject() ? 1 : 0;
    const Value a = findNode(QStringLiteral("plots"), QStringLiteral("a"));
    const Value b = findNode(QStringLiteral("plots"), QStringLiteral("b"));
    // With one plot gone the fill is refused and removed, so the expected list is empty. A removed
    // fill node reads as null, which the comparison below treats as an empty list as well.
    const Value want = Value(a.isNull() || b.isNull() ? ValueList{} : runtime::buildFillPointsFromPlots(a, b));
    const Value got = findNode(QStringLiteral("fill"), QStringLiteral("f")).value(QStringLiteral("points"));
    ASSERT_EQ(text(got.isNull() ? Value::list() : got), text(want)) << "step " << stepIndex << " op " << op;
  }
  // Equality alone would also hold if the fill were built from scratch at every step. The count
  // makes sure that the memo was in use for a good part of the run.
  EXPECT_GT(remembered, 300) << "most steps extend the fill in place";
}

TEST_F(ChartFillTest, UnreadableStoredValuesBecomeNotANumber) {
  plot(QStringLiteral("1"), "{}", QStringLiteral("a"));
  plot(QStringLiteral("1"), "{}", QStringLiteral("b"));
  // Writes into the stored scene directly, since a plot would not store such a value itself.
  test::chartSceneNodeSlot(state_, QStringLiteral("plots"), QStringLiteral("b"))
      ->member(QStringLiteral("points"))
      .element(0)
      .insert(QStringLiteral("value"), "x");
  fill(kRefA, kRefB);
  const Value first = findNode(QStringLiteral("fill"), QStringLiteral("f")).value(QStringLiteral("points")).at(0);
  EXPECT_EQ(first.value(QStringLiteral("upper")).toDouble(), 1.0);
  // The point is kept with NaN as its lower value, while the upper one is still 1.0. The fallback
  // of 0.0 means that a value that is no number at all would fail here and not pass as NaN.
  EXPECT_TRUE(std::isnan(first.value(QStringLiteral("lower")).toDouble(0.0)));
}

// Stored content of the wrong shape, as an old or hand-edited state may
// hold: the evaluators repair it without a word and draw as usual.
TEST_F(ChartFillTest, MalformedStoredContentIsRepairedSilently) {
  state_.insert(QStringLiteral("chart.plot.cursor.a"), QStringLiteral("junk"));
  // The first three points of "b" have no usable time: a bare 7, an anchor that is a text, and the
  // time -5. The fourth has time 6000 and the text "4", which is read as 4.0. Plot "a" has a text
  // where its list should be, and there are stray entries among the nodes and the layers.
  state_.insert(QStringLiteral("chart.visual.scene"),
                js(R"({"layers":[{"id":"plots","nodes":[{"id":"a","kind":"plot","points":"junk"},)"
                   R"({"id":"b","kind":"plot","points":[7,{"anchor":"x","value":1},{"anchor":{"value":-5}},)"
                   R"({"anchor":{"value":6000},"value":"4"}]},"stray"]},5]})"));
  const Value out = plot(QStringLiteral("2"), "{}", QStringLiteral("a"));
  EXPECT_EQ(text(out), R"({"_visualUpdated":true,"plotRef":{"kind":"plot","nodeId":"a"}})");
  // The text in place of the list is replaced by a new list, and the unreadable cursor does not
  // keep the bar from being drawn.
  EXPECT_EQ(nodeKey(QStringLiteral("plots"), QStringLiteral("points"), QStringLiteral("a")),
            R"([{"anchor":)" A(6000) R"(,"value":2.0,"color":"#FF67E8F9"}])");
  // The fill skips the unreadable points of "b"; the anchor keeps its given type and snap defaults.
  fill(kRefA, kRefB);
  EXPECT_EQ(fillPoints(), R"([{"anchor":)" A(6000) R"(,"upper":2.0,"lower":4.0}])");
}

}  // namespace
}  // namespace kw::test
