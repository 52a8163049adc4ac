#include "pages/window/backtest/playback/strategy_run_chart.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/renderer/painter.h"
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

constexpr qint64 kT0 = 1'700'000'000'000;
const QString kSymbol = QStringLiteral("BTCUSDT");

ValueList numbers(int count, double base) {
  ValueList out;
  for (int i = 0; i < count; ++i) out.push_back(Value(base + i));
  return out;
}

// A replay's runtime state: `bars` bars of time and close (open, high and
// low when asked), as the worker publishes them.
Value replayState(int bars, const Value& startIndex = 0, bool ohlc = true) {
  ValueList times;
  for (int i = 0; i < bars; ++i) times.push_back(Value(kT0 + qint64(i) * 60'000));
  Value state = Value::object({{"backtest.primarySymbol", kSymbol},
                               {"backtest.startIndex", startIndex},
                               {"backtest.time." + kSymbol, Value(std::move(times))},
                               {"backtest.close." + kSymbol, numbers(bars, 100)}});
  if (ohlc) {
    state.insert("backtest.open." + kSymbol, numbers(bars, 99));
    state.insert("backtest.high." + kSymbol, numbers(bars, 110));
    state.insert("backtest.low." + kSymbol, numbers(bars, 90));
  }
  return state;
}

class StrategyRunChartTest : public ::testing::Test {
 protected:
  ManualScheduler clock_;
};

TEST_F(StrategyRunChartTest, CandlesAppendWhileTheCursorAdvancesAndRebuildOtherwise) {
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock_);
  Value state = replayState(500, 100);
  chart.syncDataCache(250, false, state, kSymbol);
  ASSERT_EQ(chart.candles().size(), 151u);
  EXPECT_EQ(chart.candleStartIndex(), 100);
  EXPECT_EQ(chart.candleEndIndex(), 250);
  EXPECT_EQ(chart.candles().front(), (KLineEntity{199, 210, 190, 200, 0, kT0 + 100 * 60'000}));
  EXPECT_TRUE(chart.hasChartData().current());

  // New closes for every bar: an append builds only the new bars.
  state.insert("backtest.close." + kSymbol, numbers(500, 1000));
  chart.syncDataCache(260, false, state, kSymbol);
  ASSERT_EQ(chart.candles().size(), 161u);
  EXPECT_EQ(chart.candles()[150].close, 350);
  EXPECT_EQ(chart.candles()[151].close, 1251);
  // Moving back rebuilds.
  chart.syncDataCache(240, false, state, kSymbol);
  ASSERT_EQ(chart.candles().size(), 141u);
  EXPECT_EQ(chart.candles().front().close, 1100);

  // A forced sync of an unchanged range rebuilds with the backtest policy only.
  StrategyRunChart debug(StrategyRunChartPolicy::debug(), clock_);
  debug.syncDataCache(240, false, replayState(500, 100), kSymbol);
  debug.syncDataCache(240, true, state, kSymbol);
  EXPECT_EQ(debug.candles().front().close, 200);
  state.insert("backtest.close." + kSymbol, numbers(500, 5000));
  chart.syncDataCache(240, true, state, kSymbol);
  EXPECT_EQ(chart.candles().front().close, 5100);
}

TEST_F(StrategyRunChartTest, RangeIsClampedToTheData) {
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock_);
  chart.syncDataCache(-1, false, replayState(50, 10), kSymbol);
  EXPECT_EQ(chart.candleStartIndex(), 10);
  EXPECT_EQ(chart.candleEndIndex(), 49);
  chart.syncDataCache(900, false, replayState(60, "2"), kSymbol);
  EXPECT_EQ(chart.candleStartIndex(), 2);
  EXPECT_EQ(chart.candleEndIndex(), 59);
  EXPECT_EQ(chart.candles().size(), 58u);
  // A cursor before the start bar shows nothing.
  chart.syncDataCache(5, false, replayState(60, 20), kSymbol);
  EXPECT_TRUE(chart.candles().empty());
  EXPECT_EQ(chart.candleStartIndex(), 20);
  EXPECT_EQ(chart.candleEndIndex(), 5);
  EXPECT_FALSE(chart.hasChartData().current());
}

TEST_F(StrategyRunChartTest, MissingAndMalformedSeries) {
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock_);
  // Open, high and low absent; the close under its older key.
  Value state = replayState(3, 0, false);
  state.insert("backtest.series." + kSymbol, state.get("backtest.close." + kSymbol));
  state.remove("backtest.close." + kSymbol);
  chart.syncDataCache(-1, false, state, kSymbol);
  ASSERT_EQ(chart.candles().size(), 3u);
  EXPECT_EQ(chart.candles()[1], (KLineEntity{101, 101, 101, 101, 0, kT0 + 60'000}));

  // A short high series shortens the candles; an empty one does not.
  state = replayState(10);
  state.insert("backtest.high." + kSymbol, numbers(4, 110));
  chart.syncDataCache(-1, false, state, kSymbol);
  EXPECT_EQ(chart.candles().size(), 4u);
  state.insert("backtest.high." + kSymbol, Value::list());
  chart.syncDataCache(-1, false, state, kSymbol);
  ASSERT_EQ(chart.candles().size(), 10u);
  EXPECT_EQ(chart.candles()[0].high, 100);  // the larger of open and close

  // Unreadable elements are dropped and the rest move up.
  state = replayState(4, 0, false);
  state.insert("backtest.close." + kSymbol, ValueList{Value(" 5.5 "), Value("x"), Value(7), Value(8.0)});
  state.insert("backtest.time." + kSymbol, ValueList{Value(1), Value("2"), Value(-3), Value(4.7), Value(5)});
  chart.syncDataCache(-1, false, state, kSymbol);
  ASSERT_EQ(chart.candles().size(), 3u);
  EXPECT_EQ(chart.candles()[0].close, 5.5);
  EXPECT_EQ(chart.candles()[1].close, 7);
  EXPECT_EQ(chart.candles()[2].timestamp, 4);

  // No usable series: empty, the symbol kept; no state: the symbol too is gone.
  state.insert("backtest.time." + kSymbol, "none");
  chart.syncDataCache(-1, false, state, kSymbol);
  EXPECT_TRUE(chart.candles().empty());
  EXPECT_EQ(chart.candleSymbol(), kSymbol);
  EXPECT_FALSE(chart.hasChartData().current());
  chart.syncDataCache(-1, false, replayState(5), kSymbol);
  chart.syncDataCache(-1, false, Value::map(), kSymbol);
  EXPECT_TRUE(chart.candles().empty());
  EXPECT_EQ(chart.candleSymbol(), QString());
  EXPECT_EQ(chart.candleEndIndex(), -1);
}

TEST_F(StrategyRunChartTest, DebugPolicyKeepsTheNewestCandles) {
  StrategyRunChart chart(StrategyRunChartPolicy::debug(), clock_);
  const Value state = replayState(8000);
  chart.syncDataCache(-1, false, state, kSymbol);
  ASSERT_EQ(chart.candles().size(), 7200u);
  EXPECT_EQ(chart.candleStartIndex(), 800);
  EXPECT_EQ(chart.candles().front().timestamp, kT0 + 800 * 60'000);
  chart.syncDataCache(-1, false, state, kSymbol);
  EXPECT_EQ(chart.candles().size(), 7200u);
  EXPECT_EQ(chart.candleStartIndex(), 800);
  // Growing past the cap by appending trims the oldest.
  StrategyRunChart growing(StrategyRunChartPolicy::debug(), clock_);
  growing.syncDataCache(6999, false, state, kSymbol);
  growing.syncDataCache(7299, false, state, kSymbol);
  ASSERT_EQ(growing.candles().size(), 7200u);
  EXPECT_EQ(growing.candleStartIndex(), 100);
  EXPECT_EQ(growing.candles().front().timestamp, kT0 + 100 * 60'000);
  EXPECT_EQ(growing.candleEndIndex(), 7299);
}

TEST_F(StrategyRunChartTest, SeriesCacheReusesAConversionForTheSameList) {
  BacktestChartSeriesCache cache;
  cache.ensureSymbol(kSymbol);
  const Value list(numbers(100, 1));
  const double* first = cache.closeSeries(list).data();
  EXPECT_EQ(cache.closeSeries(list).data(), first);
  // An equal list that is another object is converted again.
  const Value other(numbers(100, 1));
  EXPECT_NE(cache.closeSeries(other).data(), first);
  EXPECT_EQ(cache.closeSeries(other).size(), 100u);
  // Not a list: empty, and forgotten.
  EXPECT_TRUE(cache.closeSeries(Value(5)).empty());
  // Typed series are used as they are.
  EXPECT_TRUE(std::isnan(cache.closeSeries(Value(RealSeries{1.0, std::nan(""), 3.0}))[1]));
  EXPECT_EQ(cache.timeSeries(Value(IntSeries{4, 5})), (std::vector<qint64>{4, 5}));
  // Another symbol clears everything.
  const Value times(IntSeries{1, 2, 3});
  const qint64* kept = cache.timeSeries(times).data();
  cache.ensureSymbol(QStringLiteral("ETHUSDT"));
  EXPECT_EQ(cache.symbol(), QStringLiteral("ETHUSDT"));
  EXPECT_NE(cache.timeSeries(times).data(), kept);
}

// ---- Viewport ---------------------------------------------------------------------

TEST_F(StrategyRunChartTest, RefreshThrottleAndFrameSpacingFollowThePolicy) {
  StrategyRunChart backtest(StrategyRunChartPolicy::backtest(), clock_);
  StrategyRunChart debug(StrategyRunChartPolicy::debug(), clock_);
  EXPECT_EQ(backtest.chartController().dataRefreshMinInterval(), std::chrono::milliseconds(72));
  EXPECT_EQ(debug.chartController().dataRefreshMinInterval(), std::chrono::milliseconds(50));

  struct Case {
    qsizetype size;
    bool hasData;
    qint64 spacing;
  };
  const Case cases[] = {{0, true, 0},     {1000, false, 0},  {1, true, 60},     {2000, true, 60}, {2001, true, 90},
                        {8000, true, 90}, {10000, true, 130}, {24000, true, 130}, {24001, true, 180}};
  for (const Case& c : cases) EXPECT_EQ(StrategyRunChart::frameMinIntervalMs(c.size, c.hasData), c.spacing) << c.size;
}

TEST_F(StrategyRunChartTest, OffsetPutsTheCursorAtTheRightEdgeWhenNotFollowing) {
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock_);
  chart.syncDataCache(-1, false, replayState(1000), kSymbol);
  JovChartController& controller = chart.chartController();
  controller.updateViewport(1000, 800);
  controller.setInitialScrollOffset(5);

  chart.syncViewportOffset(300, false, 1000);  // following: the view stays
  EXPECT_EQ(controller.scrollOffset(), 5);
  chart.onViewportInteraction();
  EXPECT_FALSE(chart.followsLatest());
  chart.syncViewportOffset(300, false, 1000);
  EXPECT_EQ(controller.scrollOffset(), 221);  // 80 candles shown, bar 300 the last
  chart.syncViewportOffset(20, false, 1000);
  EXPECT_EQ(controller.scrollOffset(), 0);
  chart.syncViewportOffset(5000, false, 1000);
  EXPECT_EQ(controller.scrollOffset(), 920);

  // The debug policy leaves the follow rule to its caller.
  StrategyRunChart debug(StrategyRunChartPolicy::debug(), clock_);
  debug.syncDataCache(-1, false, replayState(1000), kSymbol);
  debug.chartController().updateViewport(1000, 800);
  debug.syncViewportOffset(300, false, 1000);
  EXPECT_EQ(debug.chartController().scrollOffset(), 221);
}

TEST_F(StrategyRunChartTest, FollowingChartJumpsToNewCandlesOnlyFromNearTheEnd) {
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock_);
  JovChartController& controller = chart.chartController();
  controller.updateViewport(1000, 800);
  chart.refreshViewport(false, 1000);
  EXPECT_EQ(controller.scrollOffset(), 920);
  chart.refreshViewport(false, 1010);
  EXPECT_EQ(controller.scrollOffset(), 930);
  EXPECT_EQ(chart.lastDataLength(), 1010);

  // Away from the end: new candles only refresh.
  controller.setInitialScrollOffset(100);
  chart.refreshViewport(false, 1020);
  EXPECT_EQ(controller.scrollOffset(), 100);
  // A falling count (a new run) resets the view.
  chart.refreshViewport(false, 500);
  EXPECT_EQ(controller.scrollOffset(), 420);
  EXPECT_EQ(controller.dataLength(), 500);

  // After the user panned, the view stays whatever comes.
  chart.onViewportInteraction();
  controller.setInitialScrollOffset(200);
  chart.refreshViewport(true, 400);
  EXPECT_EQ(controller.scrollOffset(), 200);
  chart.refreshViewport(false, 0);
  EXPECT_EQ(chart.lastDataLength(), 0);
}

// ---- Strategy scene -------------------------------------------------------------------

Value pointsScene(qint64 from, qint64 to) {
  ValueList items;
  for (qint64 bar = from; bar <= to; ++bar)
    items.push_back(Value::object({{"anchor", Value::object({{"type", "index"}, {"value", bar}})}, {"value", 1.0}}));
  return Value::object({{"layers", ValueList{Value::object(
                                       {{"id", "l"},
                                        {"nodes", ValueList{Value::object({{"id", "p"},
                                                                            {"kind", "plot"},
                                                                            {"points", Value(std::move(items))}})}}})}}});
}

class StrategyRunChartSceneTest : public StrategyRunChartTest {
 protected:
  StrategyRunChartSceneTest() {
    BackTestChartVisualSceneBuilder::install([this](const Value& scene, const std::vector<KLineEntity>&) {
      if (scene.contains(QStringLiteral("broken"))) throw Error(QStringLiteral("bad colour"));
      built_.push_back(scene);
      auto out = std::make_shared<JovVisualScene>();
      out->layers.push_back(JovVisualLayer{});
      return JovVisualScenePtr(out);
    });
  }
  ~StrategyRunChartSceneTest() override { BackTestChartVisualSceneBuilder::install({}); }

  qint64 revision() { return chart_.visualController().revision(); }

  std::vector<Value> built_;
  StrategyRunChart chart_{StrategyRunChartPolicy::backtest(), clock_};
};

TEST_F(StrategyRunChartSceneTest, RebuildsEverySecondBarAndOnlyForChangedScenes) {
  const Value scene = pointsScene(0, 500);
  chart_.syncVisualScene(100, 0, false, scene);
  chart_.syncVisualScene(101, 0, false, scene);
  EXPECT_EQ(revision(), 1);
  chart_.syncVisualScene(102, 0, false, scene);
  EXPECT_EQ(revision(), 2);
  ASSERT_EQ(built_.size(), 2u);
  EXPECT_EQ(built_.back().get("layers").asList()[0].get("nodes").asList()[0].get("points").size(), 103);
  chart_.syncVisualScene(101, 0, true, scene);
  EXPECT_EQ(revision(), 3);

  // Items all before the cursor: the filtered scene does not change.
  const Value still = pointsScene(0, 10);
  chart_.syncVisualScene(200, 0, false, still);
  chart_.syncVisualScene(210, 0, false, still);
  chart_.syncVisualScene(220, 0, true, still);
  EXPECT_EQ(revision(), 4);

  // An empty scene clears once.
  chart_.syncVisualScene(230, 0, false, Value::map());
  EXPECT_EQ(revision(), 5);
  EXPECT_FALSE(chart_.sceneShown());
  chart_.syncVisualScene(240, 0, false, Value::map());
  EXPECT_EQ(revision(), 5);
  // The next scene is built whatever moved.
  chart_.syncVisualScene(241, 0, false, still);
  EXPECT_EQ(revision(), 6);
}

TEST_F(StrategyRunChartSceneTest, MalformedSceneKeepsThePictureAndIsReportedOnce) {
  CapturedDiagnostics lines;
  chart_.syncVisualScene(100, 0, false, pointsScene(0, 500));
  const auto shown = chart_.visualController().scene();
  Value broken = pointsScene(0, 500);
  broken.insert("broken", true);
  const Value wrongKind = Value::object({{"layers", 3}});
  for (qint64 bar = 110; bar < 120; bar += 2) chart_.syncVisualScene(bar, 0, false, broken);
  chart_.syncVisualScene(130, 0, true, wrongKind);
  chart_.syncVisualScene(140, 0, true, wrongKind);
  EXPECT_EQ(chart_.visualController().scene(), shown);
  EXPECT_TRUE(chart_.sceneShown());
  ASSERT_EQ(lines.lines().size(), 2);
  EXPECT_TRUE(lines.lines()[0].contains(QStringLiteral("bad colour")));
  EXPECT_TRUE(lines.lines()[0].startsWith(QStringLiteral("[BackTest][scene]")));
  // A good scene draws again, and the same failure later is reported anew.
  chart_.syncVisualScene(150, 0, false, pointsScene(0, 500));
  EXPECT_NE(chart_.visualController().scene(), shown);
  chart_.syncVisualScene(160, 0, false, broken);
  EXPECT_EQ(lines.lines().size(), 3);
}

// A scene of time anchors, as the runtime's chart nodes write it: a plot
// and a fill at every bar, markers with captions every seventh bar, a box
// and a line every eleventh, a level, each at the bar's open time plus
// `shift` bars.
Value timeAnchoredScene(int bars, int shift) {
  const auto at = [&](int bar) {
    return Value::object({{"type", "time"}, {"value", kT0 + qint64(bar + shift) * 60'000}});
  };
  ValueList plot, fill, markers, boxes, lines;
  for (int bar = 0; bar < bars; ++bar) {
    const double wave = 100 + 8 * std::sin(bar / 13.0);
    plot.push_back(Value::object({{"anchor", at(bar)}, {"value", wave}}));
    fill.push_back(Value::object({{"anchor", at(bar)}, {"upper", wave + 3}, {"lower", wave - 3}}));
    if (bar % 7 == 0) {
      markers.push_back(Value::object({{"anchor", at(bar)},
                                       {"value", wave + 4},
                                       {"shape", "arrowDown"},
                                       {"text", "Exit"},
                                       {"color", "#FFED201D"}}));
    }
    if (bar % 11 == 0) {
      boxes.push_back(Value::object({{"left", at(bar)},
                                     {"right", at(bar + 4)},
                                     {"top", wave + 2},
                                     {"bottom", wave - 2},
                                     {"fillColor", "#3038BDF8"}}));
      lines.push_back(Value::object({{"start", at(bar)},
                                     {"end", at(bar + 6)},
                                     {"startValue", wave},
                                     {"endValue", wave + 5},
                                     {"lineWidth", 1.5}}));
    }
  }
  const auto node = [](const char* id, const char* kind, const char* key, ValueList items) {
    return Value::object({{"id", id}, {"kind", kind}, {key, Value(std::move(items))}});
  };
  ValueList nodes{node("fill", "fill", "points", std::move(fill)),
                  node("plot", "plot", "points", std::move(plot)),
                  node("boxes", "box", "boxes", std::move(boxes)),
                  node("lines", "line", "lines", std::move(lines)),
                  node("markers", "textShape", "items", std::move(markers)),
                  node("level", "level", "levels", ValueList{Value::object({{"value", 101.0}})})};
  return Value::object({{"layers", ValueList{Value::object({{"id", "l"}, {"nodes", Value(std::move(nodes))}})}}});
}

// The frame the chart paints over its candles with `visuals`' scene.
QImage paintedFrame(StrategyRunChart& chart, const JovVisualController& visuals) {
  QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(0xFF16181C);
  ChartCoordinateMapper::Inputs in;
  in.viewSize = QSizeF(image.size());
  in.candles = std::make_shared<const std::vector<KLineEntity>>(chart.candles());
  in.visuals = &visuals;
  Painter::Inputs paint;
  paint.controller = &chart.chartController();
  paint.mapper = std::make_shared<const ChartCoordinateMapper>(chart.chartController(), std::move(in));
  paint.currentPrice = chart.candles().back().close;
  QPainter canvas(&image);
  Painter(paint).paint(canvas);
  return image;
}

// The chart's visual controller keeps the sorted indexes and spans of the
// scene's lists from frame to frame while the playback appends or takes
// back bars; every frame of a playback (steps on, a jump back, a jump on
// past the window the scene is cut to, a replaced scene) paints what a
// controller that never saw the frames before paints of the same scene.
TEST_F(StrategyRunChartTest, PlaybackFramesPaintWhatAFreshControllerPaints) {
  ChartVisualSceneBuilder::install();
  StrategyRunChart chart(StrategyRunChartPolicy::backtest(), clock_);
  chart.chartController().updateViewport(1600, 640);
  const Value state = replayState(1600);
  // The same bars from a later start: the candles are built anew, each
  // bar a few places further to the front.
  const Value laterStart = replayState(1600, 5);
  const Value scene = timeAnchoredScene(1600, 0);
  const Value replaced = timeAnchoredScene(1600, 3);
  struct Step {
    qint64 cursor;
    const Value* raw;
    const Value* state;
  };
  const std::vector<Step> steps{
      {300, &scene, &state},          {302, &scene, &state},         {304, &scene, &state},  {306, &scene, &state},
      {250, &scene, &state},          {1400, &scene, &state},        {1402, &scene, &state}, {1404, &replaced, &state},
      {1406, &replaced, &laterStart}, {1408, &replaced, &laterStart}};
  qint64 revision = chart.visualController().revision();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.cursor);
    chart.syncDataCache(step.cursor, false, *step.state, kSymbol);
    const auto shown = qsizetype(chart.candles().size());
    chart.syncViewportOffset(step.cursor, false, shown);
    chart.refreshViewport(false, shown);
    chart.syncVisualScene(step.cursor, chart.candles().back().timestamp, false, *step.raw);
    EXPECT_GT(chart.visualController().revision(), revision);
    revision = chart.visualController().revision();
    const QImage kept = paintedFrame(chart, chart.visualController());
    JovVisualController fresh;
    fresh.setScene(chart.visualController().scene());
    EXPECT_TRUE(kept == paintedFrame(chart, fresh));
  }
  BackTestChartVisualSceneBuilder::install({});
}

TEST_F(StrategyRunChartSceneTest, ClosedChartDoesNothing) {
  chart_.close();
  chart_.syncDataCache(-1, false, replayState(10), kSymbol);
  chart_.syncVisualScene(5, 0, true, pointsScene(0, 5));
  EXPECT_TRUE(chart_.candles().empty());
  EXPECT_EQ(revision(), 0);
  EXPECT_TRUE(chart_.chartController().disposed());
}

}  // namespace
}  // namespace kw
