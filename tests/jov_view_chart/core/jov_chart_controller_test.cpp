#include "jov_view_chart/core/jov_chart_controller.h"

#include "foundation/scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace kw {
namespace {

using namespace std::chrono_literals;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kHuge = 1'000'000'000;

// What a change told: the three counters and the controller's own listeners.
struct Told {
  qint64 view = 0;
  qint64 crosshair = 0;
  qint64 crosshairIndex = 0;
  int listeners = 0;
  bool operator==(const Told&) const = default;
};

void PrintTo(const Told& t, std::ostream* os) {
  *os << "{view " << t.view << ", crosshair " << t.crosshair << ", index " << t.crosshairIndex << ", listeners "
      << t.listeners << "}";
}

class JovChartControllerTest : public ::testing::Test {
 protected:
  JovChartControllerTest() {
    controller.addListener([this] { ++listenerCalls; }, lifetime);
    setMonotonicClock(&monotonic);
  }
  ~JovChartControllerTest() override { setMonotonicClock(nullptr); }

  Told told() const {
    return {controller.viewChanged().value(), controller.crosshairChanged().value(),
            controller.crosshairIndexChanged().value(), listenerCalls};
  }
  // What `change` told, counted from now.
  Told toldBy(const std::function<void()>& change) {
    const Told before = told();
    change();
    const Told after = told();
    return {after.view - before.view, after.crosshair - before.crosshair, after.crosshairIndex - before.crosshairIndex,
            after.listeners - before.listeners};
  }
  void laidOut(qint64 length, double width = 800) { controller.updateViewport(length, width); }

  ManualScheduler monotonic{0};
  JovChartController controller;
  Lifetime lifetime;
  int listenerCalls = 0;
};

TEST_F(JovChartControllerTest, TheInitialLengthShowsTheNewestCandlesOnceTheWidthIsKnown) {
  struct Case {
    std::optional<double> width;
    qint64 length;
    double offset;
    bool positioned;
  };
  const Case cases[] = {
      {std::nullopt, 5, 0, false},
      {std::nullopt, 500, 490, false},
      {800, 500, 420, true},  // 80 candles: 0.8 x 100
      {800, 50, 0, true},
      {10, 500, 498, true},  // at least two candles
      {800, 1, 0, true},
      {800, 0, 0, true},
      {800, -kHuge, 0, true},
      {std::nullopt, -kHuge, 0, false},
      {800, kHuge, kHuge - 80, true},
      {0, 500, 490, false},
      {kNaN, 500, 490, false},
      {kInf, 500, 490, false},  // a width that is not finite is no width
  };
  for (const Case& c : cases) {
    JovChartController fresh;
    if (c.width) fresh.updateViewport(0, *c.width);
    fresh.setInitialDataLength(c.length);
    EXPECT_EQ(fresh.scrollOffset(), c.offset) << c.length << " candles, width " << c.width.value_or(-1);
    EXPECT_EQ(fresh.viewportPositioned(), c.positioned) << c.length << " candles, width " << c.width.value_or(-1);
    EXPECT_GE(fresh.dataLength(), 0);
  }
}

TEST_F(JovChartControllerTest, NearTheEndMeansWithinTwoCandlesOfTheFullWidthEnd) {
  EXPECT_TRUE(controller.isNearEnd(500));  // not laid out
  laidOut(500);                            // 100 candles fit: the full-width end is 400
  const std::tuple<double, qint64, bool> cases[] = {
      {398, 500, true}, {397.9, 500, false}, {450, 500, true}, {0, 0, true},
      {0, -5, true},    {0, 100, true},      {0, 103, false},
  };
  for (const auto& [offset, length, near] : cases) {
    controller.setInitialScrollOffset(offset);
    EXPECT_EQ(controller.isNearEnd(length), near) << offset << " of " << length;
  }
}

TEST_F(JovChartControllerTest, PanningStopsAtTheFirstCandleAndTwoBeforeTheLast) {
  const std::tuple<qint64, double, double> cases[] = {
      {100, 1e9, 0},     {100, -1e9, 98},           {100, -80, 60}, {1, -800, 0}, {0, -800, 0},
      {-kHuge, -800, 0}, {kHuge, -kInf, kHuge - 2}, {100, kInf, 0},
  };
  for (const auto& [length, dx, offset] : cases) {
    controller.setInitialScrollOffset(50);
    controller.updatePan(length, dx);
    EXPECT_EQ(controller.scrollOffset(), offset) << length << " candles, dx " << dx;
  }
  controller.setInitialScrollOffset(50);
  EXPECT_EQ(toldBy([&] { controller.updatePan(100, kNaN); }), Told{});
  EXPECT_EQ(controller.scrollOffset(), 50);
}

TEST_F(JovChartControllerTest, ZoomKeepsTheSlotUnderTheFocalPointAndStaysWithinTwoAndFifty) {
  controller.setInitialScrollOffset(10);
  controller.setScale(100, 16, 0);  // the left edge stays
  EXPECT_EQ(controller.scrollOffset(), 10);
  controller.setScale(100, 8, 80);  // 10 slots before the focus at 16 px, 20 at 8 px
  EXPECT_EQ(controller.scrollOffset(), 5);
  const std::tuple<double, double> widths[] = {{60, 50}, {0, 2}, {-8, 2}, {kInf, 50}, {-kInf, 2}, {1e-300, 2}};
  for (const auto& [asked, stored] : widths) {
    controller.setScale(100, asked, 0);
    EXPECT_EQ(controller.candleWidth(), stored) << asked;
  }
  controller.setInitialScrollOffset(90);
  controller.setScale(100, 50, 800);  // 400 slots before the focus at 2 px, 16 at 50 px
  EXPECT_EQ(controller.scrollOffset(), 99);  // zoom stops at the last candle, pan one earlier

  const double width = controller.candleWidth();
  const double offset = controller.scrollOffset();
  for (const double factor : {0.0, -1.0, kNaN}) {
    EXPECT_EQ(toldBy([&] { controller.zoomBy(100, factor, 10); }), Told{}) << factor;
  }
  EXPECT_EQ(toldBy([&] { controller.setScale(100, kNaN, 10); }), Told{});
  EXPECT_EQ(toldBy([&] { controller.setScale(100, 10, kNaN); }), Told{});
  EXPECT_EQ(toldBy([&] { controller.updateScale(100, width, 10); }), Told{});
  EXPECT_EQ(controller.candleWidth(), width);
  EXPECT_EQ(controller.scrollOffset(), offset);
}

TEST_F(JovChartControllerTest, ButtonZoomAndResetNeedALayoutAndData) {
  EXPECT_EQ(toldBy([&] { controller.zoomIn(); }), Told{});
  EXPECT_EQ(toldBy([&] { controller.resetToEnd(); }), Told{});
  laidOut(500);
  controller.setInitialScrollOffset(100);
  controller.zoomIn();  // about x = 400: 50 slots before it at 8 px, 45.45 at 8.8 px
  EXPECT_DOUBLE_EQ(controller.candleWidth(), 8.8);
  EXPECT_NEAR(controller.scrollOffset(), 100 + 50 - 400 / 8.8, 1e-9);
  controller.zoomOut();
  EXPECT_DOUBLE_EQ(controller.candleWidth(), 8);
  controller.resetToEnd(2);  // outside (0, 1): a full width of candles
  EXPECT_EQ(controller.scrollOffset(), 400);
  controller.resetToEnd();
  EXPECT_EQ(controller.scrollOffset(), 420);
}

TEST_F(JovChartControllerTest, LoadedHistoryKeepsTheSameCandlesInView) {
  controller.setInitialScrollOffset(7);
  EXPECT_EQ(toldBy([&] { controller.handleLoadedMore(0); }), Told{});
  EXPECT_EQ(toldBy([&] { controller.handleLoadedMore(-kHuge); }), Told{});
  controller.handleLoadedMore(300);
  EXPECT_EQ(controller.scrollOffset(), 307);
  controller.handleLoadedMore(kHuge);
  EXPECT_EQ(controller.scrollOffset(), 307 + kHuge);
  controller.setInitialScrollOffset(-3);
  EXPECT_EQ(controller.scrollOffset(), 0);
  EXPECT_EQ(toldBy([&] { controller.setInitialScrollOffset(kNaN); }), Told{});
  EXPECT_EQ(toldBy([&] { controller.setInitialScrollOffset(kInf); }), Told{});
  EXPECT_EQ(controller.scrollOffset(), 0);
}

TEST_F(JovChartControllerTest, FollowingLatestKeepsTheCrosshairOnItsCandle) {
  controller.showCrosshair({100, 42}, 5, 500);
  controller.followLatest(500);  // not laid out: 490
  EXPECT_FALSE(controller.viewportPositioned());
  EXPECT_EQ(*controller.crosshairPosition(), QPointF((5 - 490 + 0.5) * 8, 42));
  laidOut(500);
  EXPECT_EQ(toldBy([&] { controller.followLatest(600); }), (Told{1, 0, 0, 0}));
  EXPECT_EQ(controller.scrollOffset(), 520);
  EXPECT_TRUE(controller.viewportPositioned());
  controller.updateViewport(600, 0);
  controller.followLatest(600);
  EXPECT_TRUE(controller.viewportPositioned());  // never cleared here
  controller.followLatest(-kHuge);
  EXPECT_EQ(controller.scrollOffset(), 0);
  EXPECT_EQ(controller.dataLength(), 0);
}

TEST_F(JovChartControllerTest, TheCrosshairTellsOnlyRealMoves) {
  struct Step {
    QPointF position;
    qint64 index;
    qint64 length;
    Told told;
    std::optional<qint64> index_;
  };
  const Step steps[] = {
      {{10, 10}, 3, 100, {0, 1, 1, 0}, 3},
      {{10.005, 10.005}, 3, 100, {}, 3},  // below 0.01 px
      {{10.005, 10.02}, 3, 100, {0, 1, 0, 0}, 3},
      {{10.005, 10.02}, 4, 100, {0, 1, 1, 0}, 4},
      {{10.005, 10.02}, -1, 100, {0, 1, 1, 0}, std::nullopt},  // index cleared, position kept
      {{10.005, 10.02}, kHuge, 100, {0, 1, 1, 0}, kHuge},      // no upper clamp
      {{10.005, 10.02}, -kHuge, 100, {0, 1, 1, 0}, std::nullopt},
      {{10.005, 10.02}, 3, 0, {}, std::nullopt},  // no data: no index
      {{10.006, 10.02}, 3, 0, {0, 1, 0, 0}, std::nullopt},
      {{kNaN, 1}, 3, 100, {}, std::nullopt},  // not finite: ignored
      {{1, kInf}, 3, 100, {}, std::nullopt},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(toldBy([&] { controller.showCrosshair(s.position, s.index, s.length); }), s.told)
        << s.position.x() << "," << s.position.y() << " at " << s.index;
    EXPECT_EQ(controller.crosshairIndex(), s.index_);
  }
  EXPECT_EQ(*controller.crosshairPosition(), QPointF(10.006, 10.02));
  EXPECT_EQ(toldBy([&] { controller.hideCrosshair(); }), (Told{0, 1, 0, 0}));
  EXPECT_EQ(toldBy([&] { controller.hideCrosshair(); }), Told{});
  controller.showCrosshair({1, 1}, 2, 10);
  EXPECT_EQ(toldBy([&] { controller.hideCrosshair(); }), (Told{0, 1, 1, 0}));
}

// The trade-line drag and a replay window both block the crosshair; one
// ending its block must not free the crosshair under the other.
TEST_F(JovChartControllerTest, TheCrosshairStaysBlockedWhileAnyOwnerBlocksIt) {
  controller.showCrosshair({1, 1}, 2, 10);
  EXPECT_EQ(toldBy([&] { controller.setCrosshairBlocked("replay", true); }), (Told{0, 1, 1, 0}));
  controller.showCrosshair({1, 1}, 2, 10);
  EXPECT_EQ(toldBy([&] { controller.setCrosshairBlocked("replay", true); }), Told{});  // hides once
  EXPECT_EQ(toldBy([&] { controller.setCrosshairBlocked("tradeLineDrag", true); }), Told{});
  controller.setCrosshairBlocked("tradeLineDrag", false);
  EXPECT_TRUE(controller.crosshairBlocked());
  controller.setCrosshairBlocked("unknown", false);
  EXPECT_TRUE(controller.crosshairBlocked());
  controller.setCrosshairBlocked("replay", false);
  EXPECT_FALSE(controller.crosshairBlocked());
}

TEST_F(JovChartControllerTest, EachOperationTellsItsCountersAndListeners) {
  laidOut(500);
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"setInitialDataLength", [&] { controller.setInitialDataLength(500); }},
      {"setInitialScrollOffset", [&] { controller.setInitialScrollOffset(3); }},
      {"handleLoadedMore", [&] { controller.handleLoadedMore(2); }},
      {"resetToEnd", [&] { controller.resetToEnd(); }},
      {"zoomIn", [&] { controller.zoomIn(); }},
      {"setScale", [&] { controller.setScale(500, 12, 0); }},
      {"updatePan", [&] { controller.updatePan(500, 8); }},
  };
  for (const auto& [name, operation] : operations) EXPECT_EQ(toldBy(operation), (Told{1, 0, 0, 1})) << name;
  EXPECT_EQ(toldBy([&] { controller.followLatest(500); }), (Told{1, 0, 0, 0}));
  EXPECT_EQ(toldBy([&] { controller.requestDataRefresh(); }), (Told{1, 0, 0, 0}));
  EXPECT_EQ(toldBy([&] { controller.updateViewport(500, 900); }), Told{});
  EXPECT_EQ(toldBy([&] { controller.setDataRefreshMinInterval(5ms); }), Told{});
  EXPECT_EQ(toldBy([&] { controller.setTool(nullptr); }), (Told{0, 0, 0, 1}));
}

TEST_F(JovChartControllerTest, RefreshesAreThrottledOnTheMonotonicClock) {
  ScopedManualTime wall(1'700'000'000'000);
  controller.setDataRefreshMinInterval(-5ms);
  EXPECT_EQ(controller.dataRefreshMinInterval(), 0us);
  controller.requestDataRefresh();
  EXPECT_EQ(controller.lastDataRefreshMicros(), 0);  // no interval: the time is not recorded

  controller.setDataRefreshMinInterval(100ms);
  monotonic.advance(5);
  EXPECT_EQ(toldBy([&] { controller.requestDataRefresh(); }).view, 1);  // the first one always passes
  EXPECT_EQ(controller.lastDataRefreshMicros(), 5000);
  monotonic.advance(99);
  EXPECT_EQ(toldBy([&] { controller.requestDataRefresh(); }).view, 0);
  // The wall clock set back or forward is no reason to hold or release a refresh.
  wall->advance(3'600'000);
  EXPECT_EQ(toldBy([&] { controller.requestDataRefresh(); }).view, 0);
  monotonic.advance(1);
  EXPECT_EQ(toldBy([&] { controller.requestDataRefresh(); }).view, 1);
  monotonic.advance(10);
  EXPECT_EQ(toldBy([&] { controller.requestDataRefresh(true); }).view, 1);
  EXPECT_EQ(controller.lastDataRefreshMicros(), 115'000);
  monotonic.advance(99);
  EXPECT_EQ(toldBy([&] { controller.requestDataRefresh(); }).view, 0);
}

TEST_F(JovChartControllerTest, ADisposedControllerTellsNoOneButStillChanges) {
  laidOut(500);
  controller.setDataRefreshMinInterval(1ms);
  controller.dispose();
  monotonic.advance(7);
  EXPECT_EQ(toldBy([&] {
              controller.requestDataRefresh(true);
              controller.setInitialDataLength(500);
              controller.showCrosshair({1, 1}, 1, 10);
              controller.hideCrosshair();
              controller.setTool(nullptr);
              controller.dispose();
            }),
            Told{});
  EXPECT_EQ(controller.lastDataRefreshMicros(), 7000);
  EXPECT_EQ(controller.scrollOffset(), 420);
  EXPECT_TRUE(controller.disposed());
}

TEST_F(JovChartControllerTest, AxisDecimalsNeverShrinkForTheLifeOfTheirController) {
  const std::pair<int, int> steps[] = {{0, 2}, {-kHuge, 2}, {8, 8}, {4, 8}, {99, 12}, {3, 12}};
  for (const auto& [asked, stable] : steps) EXPECT_EQ(controller.stableAxisDecimals(asked), stable) << asked;
  JovChartController other;
  EXPECT_EQ(other.stableAxisDecimals(3), 3);  // one chart's decimals are not another's
  EXPECT_EQ(other.crosshairSnapshot(), nullptr);
}

}  // namespace
}  // namespace kw
