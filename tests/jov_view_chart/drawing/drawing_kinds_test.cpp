// The drawings' own geometry: hits in pixels on every price scale,
// anchors that cannot be drawn, and the numbers their pictures rest on.
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/drawing/drawing_fixture.h"
#include "jov_view_chart/drawing/fibonacci/fib_channel_object.h"
#include "jov_view_chart/drawing/fibonacci/fib_retracement_object.h"
#include "jov_view_chart/drawing/fibonacci/fib_time_zone_object.h"
#include "jov_view_chart/drawing/fibonacci/fibonacci_levels.h"
#include "jov_view_chart/drawing/lines/anchored_line_object.h"
#include "jov_view_chart/drawing/lines/line_object.h"
#include "jov_view_chart/drawing/lines/parallel_channel_object.h"
#include "jov_view_chart/drawing/lines/pitchfork_object.h"
#include "jov_view_chart/drawing/lines/ray_line_object.h"
#include "jov_view_chart/drawing/lines/regression_trend_object.h"
#include "jov_view_chart/drawing/lines/trend_angle_object.h"
#include "jov_view_chart/drawing/measure_object.h"
#include "jov_view_chart/drawing/shapes/arrow_mark_object.h"
#include "jov_view_chart/drawing/shapes/arrow_marker_object.h"
#include "jov_view_chart/drawing/shapes/circle_object.h"
#include "jov_view_chart/drawing/shapes/rectangle_object.h"
#include "jov_view_chart/drawing/shapes/stroke_object.h"
#include "jov_view_chart/drawing/shapes/triangle_object.h"
#include "jov_view_chart/drawing/text/drawing_price_text.h"
#include "jov_view_chart/drawing/tool_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kw {
namespace {

using test::DrawingFixture;
using test::kInf;
using test::kNaN;

// ------------------------------------------------- hits in pixels

struct LineRow {
  const char* name;
  // Shared by the test cases of the row at three price levels, so a test must only read from the
  // tool.
  std::shared_ptr<BaseTool> tool;
};

struct HitCase {
  LineRow row;
  // Price level handed to market, which scales candles that wave around 100 by level / 100.
  double level;
};

class PixelHitTest : public DrawingFixture, public ::testing::WithParamInterface<HitCase> {};

// Every line-like body is hit within 8 px of its line and missed beyond,
// on a BTC-priced chart as on a micro-priced one: no tolerance is a price.
TEST_P(PixelHitTest, HitsWithinEightPixelsOnEveryPriceScale) {
  const HitCase& c = GetParam();
  // Has to come before any call of data or createObject: it replaces the mapper, and points or
  // drawings made with the old one would belong to another price scale.
  market(c.level);
  const QPointF a(100, 100);
  const QPointF b(300, 60);
  const DrawingObject::Ptr drawing = ToolManager::createObject(mapper, *c.row.tool, data(a).index, data(a).price);
  // Walks the line in 10 px steps, as a drag would, ending at x = 300, y = 60. For a two-anchor
  // kind the last update fixes the end. nextStep is not called, so the three-anchor kinds are
  // tested on their first line alone.
  for (int x = 110; x <= 300; x += 10)
    drawing->update(data(QPointF(x, 100 - 40 * (x - 100) / 200.0)).index,
                    data(QPointF(x, 100 - 40 * (x - 100) / 200.0)).price);
  const QPointF middle = (a + b) / 2;
  // Unit vector at right angles to the line, whose direction is (200, -40): 200 * 40 - 40 * 200 =
  // 0. Multiplied by an offset it gives a true distance in pixels, with positive offsets below the
  // line on screen.
  const QPointF normal = QPointF(40, 200) / std::hypot(40, 200);
  // The probes lie on both sides of the line and stay under 8 px; the next loop's lie clearly over
  // it. Values near 8 are avoided, so rounding between pixels and data cannot turn a result.
  for (double offset : {0.0, 5.0, -6.0}) {
    const ChartDataPoint near = data(middle + normal * offset);
    EXPECT_TRUE(drawing->hitTest(near.index, near.price)) << offset << " px off";
  }
  for (double offset : {14.0, -20.0}) {
    const ChartDataPoint far = data(middle + normal * offset);
    EXPECT_FALSE(drawing->hitTest(far.index, far.price)) << offset << " px off";
  }
}

const LineRow kLineRows[] = {
    {"line", std::make_shared<LineTool>()},
    {"trend_angle", std::make_shared<TrendAngleTool>()},
    {"ray", std::make_shared<RayLineTool>()},
    {"extended_line", std::make_shared<ExtendedLineTool>()},
    {"fib_retracement", std::make_shared<FibRetracementTool>()},
    {"fib_extension", std::make_shared<TrendBasedFibExtensionTool>()},
    {"fib_channel", std::make_shared<FibChannelTool>()},
    {"parallel_channel", std::make_shared<ParallelChannelTool>()},
    {"arrow_marker", std::make_shared<ArrowMarkerTool>()},
    {"brush", std::make_shared<BrushTool>()},
};

std::vector<HitCase> hitCases() {
  std::vector<HitCase> out;
  for (const LineRow& row : kLineRows) {
    // Ten rows at three levels make 30 cases. The row is copied into the case, but its tool
    // pointer is shared.
    for (double level : {100.0, 60'000.0, 2e-5}) out.push_back({row, level});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PixelHitTest, ::testing::ValuesIn(hitCases()), [](const ::testing::TestParamInfo<HitCase>& info) {
      const double level = info.param.level;
      // Test names must be unique and may hold no dots or signs, so the level is turned into a
      // word. The comparison with 100 is exact because the value is carried unchanged from the
      // literal.
      return std::string(info.param.row.name) + (level == 100 ? "_at_100" : level > 100 ? "_btc" : "_micro");
    });

TEST_F(DrawingFixture, AHorizontalLineSpansTheChartAndARayOnlyItsRight) {
  for (double level : {60'000.0, 2e-5}) {
    SCOPED_TRACE(level);
    market(level);
    const ChartDataPoint anchor = data(QPointF(200, 150));
    HorizontalLineObject line(mapper, anchor);
    HorizontalRayObject ray(mapper, anchor);
    CrossLineObject cross(mapper, anchor);
    // The probes are 7 px below and 7 px above the anchor's height, just inside the 8 px. Only the
    // side tells the ray from the full line: x = 20 lies left of its anchor at x = 200, x = 400
    // right of it.
    const ChartDataPoint left = data(QPointF(20, 157));
    const ChartDataPoint right = data(QPointF(400, 143));
    // 150 px under the anchor but at the same x, so the horizontal line is missed while the cross
    // is hit on its vertical part.
    const ChartDataPoint below = data(QPointF(200, 300));
    EXPECT_TRUE(line.hitTest(left.index, left.price));
    EXPECT_FALSE(ray.hitTest(left.index, left.price));
    EXPECT_TRUE(ray.hitTest(right.index, right.price));
    EXPECT_FALSE(line.hitTest(below.index, below.price));
    EXPECT_TRUE(cross.hitTest(below.index, below.price)) << "on its vertical";
    // Hits are measured in pixels, which need a mapper. Without one the line must answer false for
    // the very point it was hit at before.
    line.setMapper(nullptr);
    EXPECT_FALSE(line.hitTest(left.index, left.price)) << "no frame, no hit";
  }
}

// ------------------------------------------- anchors that cannot be drawn

struct BadAnchor {
  const char* name;
  ChartDataPoint point;
};
const BadAnchor kBadAnchors[] = {
    {"nan_index", {kNaN, 100}}, {"nan_price", {5, kNaN}}, {"inf_price", {5, kInf}},       {"far_right", {1e9, 100}},
    {"far_left", {-1e9, 100}},  {"price_1e9", {5, 1e9}},  {"price_minus_1e9", {5, -1e9}},
};

// The remove tool is left out, since createObject gives a plain line for it. A new kind of drawing
// has to be added here to be covered by the bad-anchor test.
std::vector<std::shared_ptr<BaseTool>> everyDrawingTool() {
  return {std::make_shared<LineTool>(),
          std::make_shared<HorizontalLineTool>(),
          std::make_shared<HorizontalRayTool>(),
          std::make_shared<VerticalLineTool>(),
          std::make_shared<CrossLineTool>(),
          std::make_shared<RayLineTool>(),
          std::make_shared<ExtendedLineTool>(),
          std::make_shared<TrendAngleTool>(),
          std::make_shared<FibRetracementTool>(),
          std::make_shared<FibChannelTool>(),
          std::make_shared<TrendBasedFibExtensionTool>(),
          std::make_shared<FibTimeZoneTool>(),
          std::make_shared<ParallelChannelTool>(),
          std::make_shared<PitchforkTool>(),
          std::make_shared<BrushTool>(),
          std::make_shared<HighlighterTool>(),
          std::make_shared<ArrowMarkerTool>(),
          std::make_shared<ArrowMarkUpTool>(),
          std::make_shared<ArrowMarkDownTool>(),
          std::make_shared<RectangleTool>(),
          std::make_shared<TriangleTool>(),
          std::make_shared<CircleTool>(),
          std::make_shared<MeasureTool>(),
          std::make_shared<TextTool>(),
          std::make_shared<PriceNoteTool>(),
          std::make_shared<NoteTool>(),
          std::make_shared<RegressionTrendTool>()};
}

class BadAnchorTest : public DrawingFixture, public ::testing::WithParamInterface<BadAnchor> {};

// Every kind with all its anchors at the point: nothing painted (handles
// included), nothing hit, no handle found; half good, half bad: no crash.
TEST_P(BadAnchorTest, IsNeitherDrawnNorHit) {
  const ChartDataPoint bad = GetParam().point;
  for (const std::shared_ptr<BaseTool>& tool : everyDrawingTool()) {
    const DrawingObject::Ptr drawing = ToolManager::createObject(mapper, *tool, bad.index, bad.price);
    // typeid needs a reference to the object to name its dynamic type; on the pointer it would
    // name the pointer type for every tool.
    const DrawingObject& shown = *drawing;
    SCOPED_TRACE(typeid(shown).name());
    // Creation puts the first anchors on the bad point. This step opens the third anchor for the
    // kinds that have one, the update fills it, and the next step ends the placing.
    drawing->nextStep();
    drawing->update(bad.index, bad.price);
    drawing->nextStep();
    // Selected and hovered, so that the handles and the hover look would be painted too if the
    // anchors did not prevent it.
    drawing->isSelected = true;
    drawing->isHovered = true;
    // A time zone is drawn from its indices alone, so with index 5 and an impossible price it may
    // still paint. The 1e6 separates that index from the far ones at 1e9. Only the paint check is
    // skipped: both anchors share one index, so there is no distance to repeat and no hit either.
    const bool timeOnly =
        dynamic_cast<FibTimeZoneObject*>(drawing.get()) && std::isfinite(bad.index) && std::fabs(bad.index) < 1e6;
    if (!timeOnly) {
      EXPECT_EQ(test::paintedPixels(painted(*drawing)), 0);
    }
    for (const QPointF& probe : {QPointF(40, 40), QPointF(240, 150), QPointF(450, 280)}) {
      const ChartDataPoint at = data(probe);
      EXPECT_FALSE(drawing->hitTest(at.index, at.price));
      // The handle tolerances are in data units: 3 candles and 5 % of the visible price span.
      EXPECT_EQ(drawing->hitTestHandles(at.index, at.price, 3, span() * 0.05, 0.05), std::nullopt);
    }

    // The first anchor is on the chart, at index 20 and the price at y = 150, and the others are
    // bad. The results of painting and hit testing are not compared, as a kind may well show its
    // good anchor; the calls only have to return.
    const DrawingObject::Ptr half = ToolManager::createObject(mapper, *tool, 20, data(QPointF(0, 150)).price);
    half->update(bad.index, bad.price);
    half->nextStep();
    half->update(bad.index, bad.price);
    half->isSelected = true;
    painted(*half);
    half->hitTest(20, data(QPointF(0, 150)).price);
  }
}

INSTANTIATE_TEST_SUITE_P(Points, BadAnchorTest, ::testing::ValuesIn(kBadAnchors),
                         [](const ::testing::TestParamInfo<BadAnchor>& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- moves

TEST_F(DrawingFixture, MovesAreAbsoluteFromTheGrabAndOutsideADragDoNothing) {
  // Corners at (10, 100) and (20, 110). The move before startMoving has no grab point to measure
  // from and must be ignored.
  RectangleObject box(mapper, {10, 100});
  box.update(20, 110);
  box.updateMoving(50, 50);
  EXPECT_EQ(box.start(), (ChartDataPoint{10, 100})) << "before startMoving";
  box.startMoving(15, 105);
  // Fractional steps that would leave rounding errors if each one were added to the last position.
  // Every position is instead the original corner plus pointer minus grab, so what came before has
  // no effect.
  for (int i = 1; i <= 7; ++i) box.updateMoving(15 + 0.37 * i, 105 + 1.1 * i);
  box.updateMoving(18, 115);
  // The pointer is 3 candles and 10 in price from the grab at (15, 105), so (10, 100) becomes (13,
  // 110). The comparison is exact.
  EXPECT_EQ(box.start(), (ChartDataPoint{13, 110}));
  box.updateMoving(15, 105);
  EXPECT_EQ(box.start(), (ChartDataPoint{10, 100})) << "back at the grab point: exactly where it was";
  EXPECT_EQ(box.end(), (ChartDataPoint{20, 110}));
  box.finishMoving();
  box.updateMoving(30, 30);
  EXPECT_EQ(box.end(), (ChartDataPoint{20, 110})) << "after finishMoving";
}

// A grab within 8 px of one end drags that end; elsewhere the whole line.
TEST_F(DrawingFixture, ALineGrabbedNearOneEndDragsOnlyThatEnd) {
  const ChartDataPoint a = data(QPointF(100, 100));
  const ChartDataPoint b = data(QPointF(300, 60));
  LineObject line(mapper, a);
  line.update(b.index, b.price);
  // 4 px left of the end and 2 px below it, about 4.5 px away and so within the 8 px.
  const ChartDataPoint grab = data(QPointF(296, 62));
  line.startMoving(grab.index, grab.price);
  EXPECT_EQ(line.moveMode(), MoveMode::moveEnd);
  line.updateMoving(40, 100);
  EXPECT_EQ(line.start(), a);
  // A dragged end jumps to the pointer itself; the small distance between the grab and the end is
  // not kept.
  EXPECT_EQ(line.end(), (ChartDataPoint{40, 100}));
  line.finishMoving();
  EXPECT_EQ(line.moveMode(), MoveMode::none);

  LineObject tiny(mapper, a);
  const ChartDataPoint next = data(QPointF(104, 100));
  tiny.update(next.index, next.price);
  tiny.startMoving(a.index, a.price);
  // The line is only 4 px long, so a grab on its start is within 8 px of the end as well. Neither
  // end can be meant alone, and the whole line moves.
  EXPECT_EQ(tiny.moveMode(), MoveMode::moveAll) << "near both ends of a short line";
}

TEST_F(DrawingFixture, StrokesMoveEveryPointByTheDragsDistance) {
  BrushObject brush(mapper, {1, 100});
  brush.addPoint(3, 104);
  brush.addPoint(6, 101);
  brush.startMoving(4, 102);
  for (int i = 0; i < 9; ++i) brush.updateMoving(4 + 0.3 * i, 102 + 0.7 * i);
  brush.updateMoving(6, 107);
  // From the grab at (4, 102) to (6, 107) is 2 candles and 5 in price, added to each original
  // point: (1, 100) becomes (3, 105). The moves in between leave no trace.
  EXPECT_EQ(brush.points(), (std::vector<ChartDataPoint>{{3, 105}, {5, 109}, {8, 106}}));
  EXPECT_FALSE(brush.isHitSearchable());
  // The first point now lies 2 candles and 5 in price from the probe, inside both tolerances, yet
  // a stroke offers no handles to drag.
  EXPECT_EQ(brush.hitTestHandles(1, 100, 3, 10, 0.05), std::nullopt);
}

// --------------------------------------------------- handles and numbers

TEST(DrawingHandlesTest, NearerEndWinsAndATieGoesToTheStart) {
  // No mapper is needed, as handles are compared in index and price. The arguments after the point
  // start with the tolerances in candles and in price.
  LineObject line(nullptr, {10, 100});
  line.update(12, 100);
  // 0.5 candle from the end and 1.5 from the start: both are within 3 candles, so the nearer one
  // decides.
  EXPECT_EQ(line.hitTestHandles(11.5, 100, 3, 5, 0.05), 1);
  EXPECT_EQ(line.hitTestHandles(11, 100, 3, 5, 0.05), 0) << "a tie";
  // 4 candles from the end and 6 from the start, beyond the tolerance of 3.
  EXPECT_EQ(line.hitTestHandles(16, 100, 3, 5, 0.05), std::nullopt);

  ArrowMarkerObject arrow(nullptr, {10, 100});
  arrow.update(12, 100);
  // Unlike the line, the arrow does not compare distances: the tail is taken whenever it is in
  // range, even at 1.5 candles against 0.5 for the head.
  EXPECT_EQ(arrow.hitTestHandles(11.5, 100, 3, 5, 0.05), 0) << "the tail wins";
  // The tolerance includes its limit: 10 - 7 is exactly 3 and still counts, while 6.99 is just
  // out.
  EXPECT_EQ(arrow.hitTestHandles(7, 100, 3, 5, 0.05), 0) << "3 candles away";
  EXPECT_EQ(arrow.hitTestHandles(6.99, 100, 3, 5, 0.05), std::nullopt);

  CircleObject circle(nullptr, {10, 100});
  circle.update(20, 200);
  // Handle 2 is the corner with the start's index and the end's price, here (10, 200). Dragging it
  // therefore changes one coordinate of each anchor: the start's index to 12 and the end's price
  // to 50, with the other two left alone.
  EXPECT_EQ(circle.hitTestHandles(10, 199, 3, 5, 0.05), 2);
  circle.updateHandle(2, 12, 50);
  EXPECT_EQ(circle.start(), (ChartDataPoint{12, 100}));
  EXPECT_EQ(circle.end(), (ChartDataPoint{20, 50}));
  // The hit area is the whole box around the ellipse, from 12 to 20 and 50 to 100, with its edges
  // included.
  EXPECT_TRUE(circle.hitTest(20, 100)) << "a corner outside the ellipse";
  EXPECT_FALSE(circle.hitTest(20.01, 100));

  TriangleObject triangle(nullptr, {10, 100});
  triangle.update(20, 100);
  triangle.nextStep();
  triangle.update(10, 101);
  // The probe is 0.5 in price from both the first point at 100 and the third at 101, so the order
  // of the checks settles it.
  EXPECT_EQ(triangle.hitTestHandles(10, 100.5, 3, 5, 0.05), 2) << "the third point before the first";
}

TEST(ArrowMarkTest, GeometryGrowsWithTheWidthUpToThirtyPixels) {
  const auto up = ArrowMarkObject::buildGeometry(QPointF(100, 100), 1, ArrowMarkDirection::up);
  // The width of 17.6 is 0.88 of 20 px at stroke width 1. Stroke widths 13/3 and 10 both give 0.88
  // of 30 px, or 26.4, so the limit is already reached at 13/3.
  EXPECT_NEAR(up.bounds.height(), 21.6, 1e-9);
  EXPECT_NEAR(up.bounds.width(), 17.6, 1e-9);
  EXPECT_DOUBLE_EQ(up.bounds.top(), 100) << "an up arrow's body lies below its tip";
  const auto down = ArrowMarkObject::buildGeometry(QPointF(100, 100), 1, ArrowMarkDirection::down);
  // The tip stays on the anchor in both directions, so a down arrow's body ends at y = 100 instead
  // of beginning there.
  EXPECT_DOUBLE_EQ(down.bounds.bottom(), 100);
  const auto widest = ArrowMarkObject::buildGeometry(QPointF(0, 0), 13.0 / 3, ArrowMarkDirection::up);
  EXPECT_NEAR(widest.bounds.width(), 0.88 * 30, 1e-9);
  EXPECT_NEAR(ArrowMarkObject::buildGeometry(QPointF(0, 0), 10, ArrowMarkDirection::up).bounds.width(), 0.88 * 30,
              1e-9);
}

TEST(TrendAngleTest, LabelsTheAngleAgainstTheHorizontal) {
  // Screen y grows downwards, so a line from y = 100 up to y = 0 counts as rising and its angle is
  // positive.
  EXPECT_EQ(TrendAngleObject::angleText(QPointF(0, 100), QPointF(100, 0)), QStringLiteral("45.0°"));
  EXPECT_EQ(TrendAngleObject::angleText(QPointF(0, 0), QPointF(100, 100)), QStringLiteral("-45.0°"));
  // The two points are about 0.07 px apart, too close for a meaningful direction, and the label
  // stays empty.
  EXPECT_EQ(TrendAngleObject::angleText(QPointF(0, 0), QPointF(0.05, 0.05)), QString());
}

TEST(ArrowMarkerTest, BarbsAreEighteenPercentWithinTwelveAndTwentyFour) {
  // 18 % of 50 is 9, raised to 12; 18 % of 100 is 18 and stays; 18 % of 200 is 36, cut to 24.
  EXPECT_DOUBLE_EQ(ArrowMarkerObject::headLength(50), 12);
  EXPECT_DOUBLE_EQ(ArrowMarkerObject::headLength(100), 18);
  EXPECT_DOUBLE_EQ(ArrowMarkerObject::headLength(200), 24);
}

TEST(FibonacciTest, LevelsLabelsAndProjections) {
  FibRetracementObject retracement(nullptr, {0, 200});
  retracement.update(10, 100);
  const std::vector<double> levels = retracement.levelPrices();
  // Levels count from the end back to the start: the price is end + ratio * (start - end). With
  // 200 and 100, ratio 0 gives 100, 0.5 gives 150, 1 gives 200, 1.618 gives 261.8 and 4.236 gives
  // 523.6.
  EXPECT_DOUBLE_EQ(levels[0], 100);
  EXPECT_DOUBLE_EQ(levels[3], 150);
  EXPECT_DOUBLE_EQ(levels[6], 200);
  EXPECT_DOUBLE_EQ(levels[7], 261.8);
  EXPECT_DOUBLE_EQ(levels[10], 523.6);
  EXPECT_EQ(retracement.toolbarActions(), DrawingObject::actionsWithoutDashed());

  // The same ratio is written as a percentage for a retracement and as a plain number for an
  // extension.
  EXPECT_EQ(FibonacciLevels::retracementLabel(0.618, QStringLiteral("1,234.50")), QStringLiteral("61.8% (1,234.50)"));
  EXPECT_EQ(FibonacciLevels::extensionLabel(0.618, QStringLiteral("1,234.50")), QStringLiteral("0.618 (1,234.50)"));

  TrendBasedFibExtensionObject extension(nullptr, {0, 100});
  extension.update(5, 120);
  extension.nextStep();
  EXPECT_TRUE(extension.levelPrices().empty()) << "no third anchor until the pointer moves";
  EXPECT_EQ(extension.hitTestHandles(5, 120, 3, 5, 0.05), 1);
  extension.update(8, 110);
  EXPECT_DOUBLE_EQ(extension.levelPrices()[0], 110);
  // The move from the first to the second anchor is projected from the third: 110 + (120 - 100) =
  // 130 at ratio 1. Once the second anchor is dragged to 80 the move is -20 and the level falls to
  // 90.
  EXPECT_DOUBLE_EQ(extension.levelPrices()[6], 130);
  extension.updateHandle(1, 5, 80);
  EXPECT_DOUBLE_EQ(extension.levelPrices()[6], 90);
  EXPECT_EQ(extension.hitTestHandles(8, 110, 3, 5, 0.05), 2);

  FibChannelObject channel(nullptr, {10, 100});
  channel.update(20, 110);
  channel.nextStep();
  // The fib channel's third point waits on the end, where the parallel channel's waits on the
  // start.
  EXPECT_EQ(channel.third(), (ChartDataPoint{20, 110})) << "shown at once, on the end";
  channel.update(10, 90);
  // The third anchor lies 10 below the base line, so ratio 0.5 lowers both ends by 5, and 1.618
  // lowers them by 16.18, from 100 and 110 to 83.82 and 93.82.
  const auto half = channel.levelLine(0.5);
  EXPECT_EQ(half.first, (ChartDataPoint{10, 95}));
  EXPECT_EQ(half.second, (ChartDataPoint{20, 105}));
  EXPECT_NEAR(channel.levelLine(1.618).first.price, 83.82, 1e-9);
  EXPECT_NEAR(channel.levelLine(1.618).second.price, 93.82, 1e-9);
}

TEST(ParallelChannelTest, HandlesKeepTheTwoLinesParallel) {
  ParallelChannelObject channel(nullptr, {10, 100});
  channel.update(20, 110);
  channel.nextStep();
  // The index 99 is ignored; 95 is the price wanted at the end's index. The main line rises by 10,
  // so the third anchor is 85 at index 10 and the fourth 95 at index 20.
  channel.update(99, 95);
  channel.nextStep();
  ASSERT_EQ(channel.third(), (ChartDataPoint{10, 85}));
  EXPECT_EQ(channel.fourth(), (ChartDataPoint{20, 95}));

  EXPECT_EQ(channel.hitTestHandles(20, 95, 3, 12, 0.05), 3) << "F before the third anchor";
  // Dragging the fourth point moves the end with it. The second line stays 15 below the first, so
  // the end goes to index 22 and price 100 + 15 = 115, while the start and the third anchor stay
  // put.
  channel.updateHandle(3, 22, 100);
  EXPECT_EQ(channel.end(), (ChartDataPoint{22, 115}));
  EXPECT_EQ(channel.start(), (ChartDataPoint{10, 100}));
  EXPECT_EQ(channel.third(), (ChartDataPoint{10, 85}));

  // Handle 4 is the middle of the main line, and only the price of the drag is used. The middle
  // goes from 107.5 to 120, so both ends rise by 12.5 to 112.5 and 127.5.
  channel.updateHandle(4, 0, 120);
  EXPECT_DOUBLE_EQ((channel.start().price + channel.end().price) / 2, 120);
  EXPECT_DOUBLE_EQ(channel.end().price - channel.start().price, 15) << "the slope stays";
  EXPECT_EQ(channel.start().index, 10);
}

TEST(PitchforkTest, RaysAreCutAtTheRightTopOrBottomEdge) {
  const QRectF rect(0, 0, 400, 300);
  const auto right = PitchforkObject::segmentInBounds(rect, QPointF(100, 150), QPointF(10, 0));
  // The ray leaves its origin along the vector and stops at the first of these edges. The rising
  // one reaches y = 0 after 15 vectors, at x = 250, before it would reach x = 400 after 30.
  EXPECT_EQ(right->second, QPointF(400, 150));
  const auto up = PitchforkObject::segmentInBounds(rect, QPointF(100, 150), QPointF(10, -10));
  EXPECT_EQ(up->second, QPointF(250, 0));
  const auto left = PitchforkObject::segmentInBounds(rect, QPointF(100, 150), QPointF(-2, 0));
  // The left edge does not cut: the ray ends after 1000 vectors, 100 - 2 * 1000 = -1900.
  EXPECT_EQ(left->second, QPointF(-1900, 150)) << "1000 times the median vector";
  // A zero vector has no direction, so there is no segment at all.
  EXPECT_FALSE(PitchforkObject::segmentInBounds(rect, QPointF(100, 150), QPointF(0, 0)));

  PitchforkObject fork(nullptr, {10, 100});
  fork.update(20, 110);
  fork.nextStep();
  EXPECT_EQ(fork.third(), std::nullopt) << "no third point until the pointer moves";
}

TEST_F(DrawingFixture, PitchforkTinesAreHitSlightlyBehindTheirOrigins) {
  const ChartDataPoint p0 = data(QPointF(100, 150));
  PitchforkObject fork(mapper, p0);
  // Above and below the pivot's height by 50 px, so their midpoint is (300, 150) and the median
  // runs level from x = 100 to x = 300.
  const ChartDataPoint p1 = data(QPointF(300, 100));
  const ChartDataPoint p2 = data(QPointF(300, 200));
  fork.update(p1.index, p1.price);
  fork.nextStep();
  // Not even the pivot itself is hit while the third anchor is missing.
  EXPECT_FALSE(fork.hitTest(p0.index, p0.price)) << "two anchors: not hit";
  fork.update(p2.index, p2.price);
  // The median is 200 px long: 0.5 % behind the pivot is 1 px, 2 % is 4 px.
  const ChartDataPoint justBehind = data(QPointF(99, 150));
  EXPECT_TRUE(fork.hitTest(justBehind.index, justBehind.price));
  const ChartDataPoint farBehind = data(QPointF(96, 150));
  EXPECT_FALSE(fork.hitTest(farBehind.index, farBehind.price));
}

// Closes 10..14 fit exactly; 10, 12, 10, 12, 10 level out at 10.8 with a
// deviation of 0.9798; handles sit on the fitted line.
TEST_F(DrawingFixture, RegressionFitsTheClosesBetweenTheAnchors) {
  // Replaces the fixture's candles with flat ones at the given closes. layOut has to follow,
  // because the mapper takes the candles when it is built; a drawing must then be made with the
  // new mapper to see them.
  const auto closes = [&](std::vector<double> values) {
    std::vector<KLineEntity> list;
    for (double v : values) {
      KLineEntity c;
      c.open = c.high = c.low = c.close = v;
      list.push_back(c);
    }
    candles = std::make_shared<const std::vector<KLineEntity>>(std::move(list));
    layOut();
  };
  closes({10, 11, 12, 13, 14});
  // The anchor prices 50 and 0 are far from the candles on purpose: only the indices choose which
  // closes are fitted.
  RegressionTrendObject rising(mapper, {0, 50});
  rising.update(4, 0);
  RegressionTrendObject::Fit fit = rising.computeRegression();
  EXPECT_NEAR(fit.slope, 1, 1e-12);
  EXPECT_NEAR(fit.intercept, 10, 1e-12);
  EXPECT_NEAR(fit.deviation, 0, 1e-12);
  EXPECT_EQ(rising.hitTestHandles(0, 10, 3, 0.5, 0.05), 0) << "on the line";
  // The fitted line is at 14 at index 4, so the stored price 0 finds no handle there.
  EXPECT_EQ(rising.hitTestHandles(4, 0, 3, 0.5, 0.05), std::nullopt) << "at the stored price, off the line";

  closes({10, 12, 10, 12, 10});
  RegressionTrendObject level(mapper, {0, 0});
  level.update(4, 0);
  fit = level.computeRegression();
  EXPECT_NEAR(fit.slope, 0, 1e-12);
  EXPECT_NEAR(fit.intercept, 10.8, 1e-12);
  // The distances from 10.8 are 0.8 three times and 1.2 twice. Their squares add up to 4.8;
  // divided by all 5 closes and not by 4 this is 0.96, whose root is 0.9798.
  EXPECT_NEAR(fit.deviation, 0.9798, 1e-4);

  // There are only candles 0 to 4, so nothing can be fitted between 10 and 12. The anchors give (5
  // - 1) / (12 - 10) = 2.
  RegressionTrendObject beyond(mapper, {10, 1});
  beyond.update(12, 5);
  fit = beyond.computeRegression();
  EXPECT_DOUBLE_EQ(fit.slope, 2) << "wholly right of the candles: the line through the anchors";
}

TEST(FibTimeZoneTest, LinesRunRightAndOnlyTheIndicesMove) {
  FibTimeZoneObject zones(nullptr, {100, 10});
  zones.update(95, 20);
  // The end lies left of the start, but only the size of the distance counts. The argument
  // multiplies its 5 candles, so 3 gives 100 + 3 * 5 = 115.
  EXPECT_EQ(zones.lineIndex(1), 105);
  EXPECT_EQ(zones.lineIndex(3), 115);
  EXPECT_EQ(zones.lineIndex(5), 125);
  // One candle from the line at 105, and the price plays no part. The end anchor at 95 is not hit,
  // as no line runs on the left.
  EXPECT_TRUE(zones.hitTest(104, 0));
  EXPECT_FALSE(zones.hitTest(95, 20));
  zones.startMoving(100, 10);
  zones.updateMoving(100, 500);
  EXPECT_EQ(zones.start(), (ChartDataPoint{100, 10})) << "up and down move nothing";
  zones.updateMoving(103, 500);
  EXPECT_EQ(zones.start(), (ChartDataPoint{103, 10}));
  EXPECT_EQ(zones.end(), (ChartDataPoint{98, 20}));
  FibTimeZoneObject flat(nullptr, {100, 10});
  // Both anchors on one index leave a distance of 0 and no lines to hit, not even at the start.
  EXPECT_FALSE(flat.hitTest(100, 10));
}

// Prices from pointer positions: to a thousandth of the visible span, at
// least the style's decimals; a micro price keeps its digits.
TEST(DrawingPriceTextTest, WritesPricesToTheChartsResolution) {
  struct Row {
    double value;
    double span;
    const char* text;
  };
  // A thousandth of span 17 is 0.017, so two decimals do; for 2e-6 it is 2e-9, which takes nine.
  // Trailing zeros go, which turns 0.000001200 into 0.0000012, but never below the style's two
  // decimals, as 1,234.50 shows. A span of 0 leaves just the style's decimals.
  const Row rows[] = {
      {105.0560352987, 17, "105.06"},
      {1234.5, 100, "1,234.50"},
      {61234.5678912, 1300, "61,234.57"},
      {0.0000201234567, 2e-6, "0.000020123"},
      {0.0000012000000000000015, 2e-6, "0.0000012"},
      {10, 0, "10.00"},
      {test::kNaN, 17, "NaN"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DrawingPriceText::format(row.value, 2, row.span), QString::fromLatin1(row.text)) << row.value;
  }
}

TEST(MeasureTest, LabelsChangePercentBarsAndTime) {
  constexpr qint64 kHour = 3'600'000;
  const QString ten = QStringLiteral("10.00");
  EXPECT_EQ(MeasureObject::labelText({0, 100}, {4, 110}, ten, 4 * kHour), QStringLiteral("10.00 (10.00%)\n4 bars, 4h"));
  // Measured leftwards: the bar count turns negative, while the time is written from the duration
  // handed in.
  EXPECT_EQ(MeasureObject::labelText({4, 100}, {0, 110}, ten, 4 * kHour),
            QStringLiteral("10.00 (10.00%)\n-4 bars, 4h"));
  EXPECT_EQ(MeasureObject::labelText({0, 100}, {2, 100}, QStringLiteral("0.00"), 0),
            QStringLiteral("0.00 (0.00%)\n2 bars, 0m"));
  // A start price of 0 would mean a division by zero, so the percentage is written as 0.00.
  EXPECT_EQ(MeasureObject::labelText({0, 0}, {2, 5}, QStringLiteral("5.00"), 0),
            QStringLiteral("5.00 (0.00%)\n2 bars, 0m"));
  EXPECT_EQ(MeasureObject::labelText({0, 100}, {4, 110}, ten, 4 * kHour, *JovChartZhCnLocalizations::shared()),
            QStringLiteral("10.00 (10.00%)\n4 根 K 线，4h"));
  // 25 hours, 1 minute and 1 second. Seconds are cut off and not rounded, which is why 59,999 ms
  // is still 0m. Parts that are zero are left out, as in 2h, and the sign is dropped.
  EXPECT_EQ(MeasureObject::formatDuration(90'061'000), QStringLiteral("1d 1h 1m"));
  EXPECT_EQ(MeasureObject::formatDuration(59'999), QStringLiteral("0m"));
  EXPECT_EQ(MeasureObject::formatDuration(7'200'000), QStringLiteral("2h"));
  EXPECT_EQ(MeasureObject::formatDuration(-7'200'000), QStringLiteral("2h"));

  MeasureObject measure(nullptr, {0, 100});
  measure.update(4, 110);
  // A corner of the box between the anchors: its edges belong to the hit area, and 4.01 is just
  // outside.
  EXPECT_TRUE(measure.hitTest(4, 100));
  EXPECT_FALSE(measure.hitTest(4.01, 100));
  EXPECT_FALSE(measure.isHitSearchable());
  EXPECT_FALSE(measure.showsDrawingToolbar());
}

TEST_F(DrawingFixture, AMeasuresDurationComesFromTheCandlesTimes) {
  MeasureObject measure(mapper, {2, 100});
  measure.update(6, 110);
  EXPECT_EQ(measure.labelText(), QStringLiteral("10.00 (10.00%)\n4 bars, 4h")) << "hourly candles";
  // Gives the fixture a new mapper with micro prices, so the second measure has to be made after
  // it.
  market(2e-5);
  MeasureObject micro(mapper, {2, 0.00002});
  micro.update(6, 0.0000212);
  // 0.0000212 - 0.00002 is 0.0000012, which is 6 % of the start price. With two fixed decimals the
  // change would read 0.00, so the label has to take its digits from the visible span.
  EXPECT_TRUE(micro.labelText().startsWith(QStringLiteral("0.0000012 (6.00%)"))) << micro.labelText().toStdString();
}

}  // namespace
}  // namespace kw
