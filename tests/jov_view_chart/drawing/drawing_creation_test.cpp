/*
 * Checks how clicks, drags and tool changes turn an armed tool into a finished drawing. A test
 * arms a tool on the chart controller, sends pointer events to the creation object, and reads the
 * result back from the drawing controller, the chart's current tool and creation itself. Arming
 * comes first, and a finished click-placed drawing resets the tool, so a test that draws twice
 * arms twice; brush strokes instead leave the tool armed. A parameter table covers tools whose
 * anchors are simply the clicked points, while tools and events with rules of their own get
 * separate tests.
 */
#include "jov_view_chart/drawing/drawing_creation.h"

#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/drawing/drawing_fixture.h"
#include "jov_view_chart/drawing/fibonacci/fib_channel_object.h"
#include "jov_view_chart/drawing/fibonacci/fib_retracement_object.h"
#include "jov_view_chart/drawing/fibonacci/fib_time_zone_object.h"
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
#include "jov_view_chart/drawing/shapes/point_drawing.h"
#include "jov_view_chart/drawing/shapes/rectangle_object.h"
#include "jov_view_chart/drawing/shapes/stroke_object.h"
#include "jov_view_chart/drawing/shapes/triangle_object.h"
#include "jov_view_chart/drawing/tool_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeindex>

namespace kw {
namespace {

using test::DrawingFixture;

// ---------------------------------------------------------------- tools

struct TraitsRow {
  const char* name;
  std::shared_ptr<BaseTool> tool;
  int clicks;
  // Not the same as clicks == 1: the brush and highlighter count one click but answer false,
  // because their press only opens a stroke that lasts until the release.
  bool completesOnFirstClick;
  // Least distance in candles between the clicks of a two-click tool. With 0 even a second click
  // at nearly the same index completes the drawing.
  double minIndexDelta;
  double width;
};

TEST(DrawingToolsTest, AnswerHowTheirDrawingIsPlaced) {
  const std::vector<TraitsRow> rows{
      {"line", std::make_shared<LineTool>(), 2, false, 0.1, 1},
      {"horizontal line", std::make_shared<HorizontalLineTool>(), 1, true, 0, 1},
      {"fib channel", std::make_shared<FibChannelTool>(), 3, false, 0.1, 1},
      {"brush", std::make_shared<BrushTool>(), 1, false, 0.1, 2},
      {"highlighter", std::make_shared<HighlighterTool>(), 1, false, 0.1, 1},
      {"arrow up", std::make_shared<ArrowMarkUpTool>(), 1, true, 0, 2},
      {"text", std::make_shared<TextTool>(), 1, true, 0, 1},
      {"note", std::make_shared<NoteTool>(), 2, false, 0, 1},
      {"regression", std::make_shared<RegressionTrendTool>(), 2, false, 0, 1},
      {"measure", std::make_shared<MeasureTool>(), 2, false, 0.1, 1},
      {"remove", std::make_shared<RemoveObjectsTool>(), 1, true, 0, 1},
  };
  for (const TraitsRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.tool->requiredClicks(), row.clicks);
    EXPECT_EQ(row.tool->completesOnFirstClick(), row.completesOnFirstClick);
    EXPECT_DOUBLE_EQ(row.tool->minIndexDelta(), row.minIndexDelta);
    EXPECT_DOUBLE_EQ(row.tool->defaultStrokeWidth(), row.width);
  }
  const JovChartStyle style;
  EXPECT_EQ(ArrowMarkUpTool().resolveDefaultColor(style), style.upColor);
  EXPECT_EQ(ArrowMarkDownTool().resolveDefaultColor(style), style.downColor);
  // No colour of its own: a new line then falls back to the style's base colour, while the arrow
  // marks bring the style's up and down colours.
  EXPECT_EQ(LineTool().resolveDefaultColor(style), std::nullopt);
}

TEST(ToolManagerTest, AToolWithoutADrawingOfItsOwnMakesALine) {
  // A null mapper will do, since the anchors are kept as index and price and nothing is converted
  // to pixels here. Both ends start on the one point given.
  const DrawingObject::Ptr made = ToolManager::createObject(nullptr, RemoveObjectsTool(), 4, 50);
  const auto* line = dynamic_cast<const LineObject*>(made.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->start(), (ChartDataPoint{4, 50}));
  EXPECT_EQ(line->end(), (ChartDataPoint{4, 50}));
}

// ------------------------------------------------------------- creation

template <class T>
std::function<bool(const DrawingObject&)> kind() {
  // typeid on a reference gives the dynamic type, and the comparison is exact. A class derived
  // from T does not pass, which a dynamic_cast would let through, so a tool making a subclass or a
  // sibling of the expected drawing fails its row.
  return [](const DrawingObject& d) { return std::type_index(typeid(d)) == std::type_index(typeid(T)); };
}

// One row of the table: a tool, the clicks to send and the drawing they must leave. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct CreationRow {
  const char* name;
  // A factory instead of a tool: the tool is made when the test body arms it, so building the
  // table creates none and no two runs share one.
  std::function<std::shared_ptr<BaseTool>()> tool;
  // Pixels of the clicks.
  std::vector<QPointF> clicks;
  std::function<bool(const DrawingObject&)> isKind;
  // The anchors the clicks leave, as data points of the clicks (by number).
  std::vector<int> anchorClicks;
  // The finished drawing stays selected (one- and two-click tools).
  bool selected = true;
};

// Takes the chart, controllers and mapper from the fixture and its row from the parameter
// interface; the fixture is built anew for each row.
class DrawingCreationTest : public DrawingFixture, public ::testing::WithParamInterface<CreationRow> {};

TEST_P(DrawingCreationTest, ClicksPlaceTheAnchorsAndEndTheTool) {
  const CreationRow& row = GetParam();
  arm(row.tool());
  for (const QPointF& at : row.clicks) click(at);
  // A copy of the list, whose pointers keep the drawings alive while the checks below use the raw
  // pointer made.
  const std::vector<DrawingObject::Ptr> all = drawings.objects();
  ASSERT_EQ(all.size(), 1u);
  const auto* made = dynamic_cast<const PointDrawing*>(all[0].get());
  ASSERT_NE(made, nullptr) << "a drawing placed by anchors";
  EXPECT_TRUE(row.isKind(*made));
  // The anchors are worked out from the clicked pixels with the same mapper that click used, so
  // they can be compared exactly. This holds because nothing in the test calls market or layOut,
  // which would replace the mapper.
  const std::vector<ChartDataPoint> expected = [&] {
    std::vector<ChartDataPoint> points;
    for (int click : row.anchorClicks) points.push_back(data(row.clicks[size_t(click)]));
    return points;
  }();
  EXPECT_EQ(made->start(), expected[0]);
  // One-click rows list a single anchor, so the end is compared only from two anchors on and the
  // third only from three on.
  if (expected.size() > 1) {
    EXPECT_EQ(made->end(), expected[1]);
  }
  if (expected.size() > 2) {
    EXPECT_EQ(made->third(), expected[2]);
  }
  EXPECT_EQ(made->isSelected, row.selected);
  // The flag on the drawing and the controller's selection are separate states and must agree once
  // the drawing is done.
  EXPECT_EQ(drawings.selectedObject() != nullptr, row.selected);
  EXPECT_EQ(chart.currentTool(), nullptr) << "the tool is reset";
  EXPECT_FALSE(creation.creating());
}

// Pixels well inside the 480 x 320 chart. From kA to kB is 120 px, or 15 candles of 8 px, far more
// than the least distance of 0.1 candle, so no row is dropped for clicks that are too close.
const QPointF kA(100, 100);
const QPointF kB(220, 60);
const QPointF kC(300, 200);

// Rows that end in false are the three-click tools, whose finished drawing is not left selected.
// The parallel channel has a test of its own, because its third anchor is computed from the click
// and is not the clicked point.
INSTANTIATE_TEST_SUITE_P(
    Tools, DrawingCreationTest,
    ::testing::Values(
        CreationRow{"line", [] { return std::make_shared<LineTool>(); }, {kA, kB}, kind<LineObject>(), {0, 1}},
        CreationRow{"horizontal_line",
                    [] { return std::make_shared<HorizontalLineTool>(); },
                    {kA},
                    kind<HorizontalLineObject>(),
                    {0}},
        CreationRow{"horizontal_ray",
                    [] { return std::make_shared<HorizontalRayTool>(); },
                    {kA},
                    kind<HorizontalRayObject>(),
                    {0}},
        CreationRow{"vertical_line",
                    [] { return std::make_shared<VerticalLineTool>(); },
                    {kA},
                    kind<VerticalLineObject>(),
                    {0}},
        CreationRow{"cross_line", [] { return std::make_shared<CrossLineTool>(); }, {kA}, kind<CrossLineObject>(), {0}},
        CreationRow{"ray", [] { return std::make_shared<RayLineTool>(); }, {kA, kB}, kind<RayLineObject>(), {0, 1}},
        CreationRow{"extended_line",
                    [] { return std::make_shared<ExtendedLineTool>(); },
                    {kA, kB},
                    kind<ExtendedLineObject>(),
                    {0, 1}},
        CreationRow{"trend_angle",
                    [] { return std::make_shared<TrendAngleTool>(); },
                    {kA, kB},
                    kind<TrendAngleObject>(),
                    {0, 1}},
        CreationRow{
            "arrow_up", [] { return std::make_shared<ArrowMarkUpTool>(); }, {kA}, kind<ArrowMarkUpObject>(), {0}},
        CreationRow{
            "arrow_down", [] { return std::make_shared<ArrowMarkDownTool>(); }, {kA}, kind<ArrowMarkDownObject>(), {0}},
        CreationRow{"circle", [] { return std::make_shared<CircleTool>(); }, {kA, kB}, kind<CircleObject>(), {0, 1}},
        CreationRow{"triangle",
                    [] { return std::make_shared<TriangleTool>(); },
                    {kA, kB, kC},
                    kind<TriangleObject>(),
                    {0, 1, 2},
                    false},
        CreationRow{"fib_retracement",
                    [] { return std::make_shared<FibRetracementTool>(); },
                    {kA, kB},
                    kind<FibRetracementObject>(),
                    {0, 1}},
        CreationRow{"fib_channel",
                    [] { return std::make_shared<FibChannelTool>(); },
                    {kA, kB, kC},
                    kind<FibChannelObject>(),
                    {0, 1, 2},
                    false},
        CreationRow{"fib_extension",
                    [] { return std::make_shared<TrendBasedFibExtensionTool>(); },
                    {kA, kB, kC},
                    kind<TrendBasedFibExtensionObject>(),
                    {0, 1, 2},
                    false},
        CreationRow{"fib_time_zone",
                    [] { return std::make_shared<FibTimeZoneTool>(); },
                    {kA, kB},
                    kind<FibTimeZoneObject>(),
                    {0, 1}},
        CreationRow{"pitchfork",
                    [] { return std::make_shared<PitchforkTool>(); },
                    {kA, kB, kC},
                    kind<PitchforkObject>(),
                    {0, 1, 2},
                    false},
        CreationRow{"arrow_marker",
                    [] { return std::make_shared<ArrowMarkerTool>(); },
                    {kA, kB},
                    kind<ArrowMarkerObject>(),
                    {0, 1}},
        CreationRow{
            "rectangle", [] { return std::make_shared<RectangleTool>(); }, {kA, kB}, kind<RectangleObject>(), {0, 1}},
        CreationRow{"measure", [] { return std::make_shared<MeasureTool>(); }, {kA, kB}, kind<MeasureObject>(), {0, 1}},
        CreationRow{"regression_trend",
                    [] { return std::make_shared<RegressionTrendTool>(); },
                    {kA, kB},
                    kind<RegressionTrendObject>(),
                    {0, 1}}),
    [](const ::testing::TestParamInfo<CreationRow>& info) { return std::string(info.param.name); });

// The second click of a two-click tool closer than its least index distance
// drops the drawing; a tool whose distance is 0 completes all the same.
TEST_F(DrawingFixture, ASecondClickTooCloseDropsTheDrawing) {
  // The line tool asks for 0.1 candle, and 0.5 px of an 8 px candle is only 0.0625. The 30 px of
  // height do not help, as the distance is taken along the index alone.
  arm(std::make_shared<LineTool>());
  click(kA);
  // Makes sure the first click did start a drawing; otherwise the empty list below would prove
  // nothing.
  ASSERT_TRUE(creation.creating());
  click(kA + QPointF(0.5, 30));  // 1/16 of a candle to the right
  EXPECT_TRUE(drawings.objects().empty());
  EXPECT_EQ(chart.currentTool(), nullptr) << "the tool is reset all the same";
}

// The half-made drawing follows the pointer and is already drawn and hit.
TEST_F(DrawingFixture, TheFreePointFollowsThePointerUntilTheClick) {
  arm(std::make_shared<LineTool>());
  click(kA);
  // A hover without a press: it moves the free end only and leaves the drawing unfinished.
  creation.move(data(kC));
  const auto* line = dynamic_cast<const LineObject*>(creation.drawing().get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->end(), data(kC));
  // The half-made line is already in the controller's list, which is why dropping it later has to
  // remove it from there too.
  EXPECT_EQ(drawings.objects().size(), 1u);
  // The drawing's own flag is set from the start, though the controller does not name it as
  // selected yet. Code that needs the finished selection has to ask the controller.
  EXPECT_TRUE(line->isSelected);
  EXPECT_EQ(drawings.selectedObject(), nullptr) << "a two-click drawing is selected only once done";
}

// Two of the triangle's three clicks are made when the line tool takes over. Arming only calls the
// chart's setTool, and the list is checked before any further pointer event, so creation must
// react to the tool change itself and not wait for the next click.
TEST_F(DrawingFixture, ToolChangedFromOutsideDropsTheHalfMadeDrawing) {
  arm(std::make_shared<TriangleTool>());
  click(kA);
  click(kB);
  arm(std::make_shared<LineTool>());
  EXPECT_TRUE(drawings.objects().empty());
  EXPECT_FALSE(creation.creating());
  click(kA);
  click(kC);
  ASSERT_EQ(drawings.objects().size(), 1u) << "the new tool starts afresh";
  EXPECT_TRUE(kind<LineObject>()(*drawings.objects()[0]));
}

// Order of precedence for the colour: a remembered style first, then the tool's own default, then
// the style's base colour.
TEST_F(DrawingFixture, NewDrawingsTakeTheToolsStyleThenTheRemembered) {
  arm(std::make_shared<ArrowMarkUpTool>());
  click(kA);
  const DrawingObject::Ptr up = drawings.objects()[0];
  EXPECT_EQ(up->color, mapper->style().upColor);
  EXPECT_EQ(up->strokeWidth(), 2);
  // Changing the drawing does not change later ones by itself; the call that follows stores its
  // style for new drawings of the kind.
  up->color = Qt::yellow;
  drawings.rememberStyleFromObject(*up);
  // Finishing the first arrow reset the tool, so it has to be armed again.
  arm(std::make_shared<ArrowMarkUpTool>());
  click(kB);
  EXPECT_EQ(drawings.objects()[1]->color, QColor(Qt::yellow));
  arm(std::make_shared<LineTool>());
  click(kA);
  click(kC);
  // The yellow remembered from the arrow does not spread to the line tool, which has no default of
  // its own and takes the base colour.
  EXPECT_EQ(drawings.objects()[2]->color, mapper->style().baseColor);
}

TEST_F(DrawingFixture, TheRemoveToolClearsEveryDrawing) {
  arm(std::make_shared<HorizontalLineTool>());
  click(kA);
  arm(std::make_shared<RemoveObjectsTool>());
  // kB lies 40 px above the horizontal line drawn at kA, so the line is removed without being hit:
  // the click's place does not matter.
  click(kB);
  EXPECT_TRUE(drawings.objects().empty());
  EXPECT_EQ(chart.currentTool(), nullptr);
}

TEST_F(DrawingFixture, ATooCloseClickCompletesAToolWithoutALeastDistance) {
  arm(std::make_shared<RegressionTrendTool>());
  click(kA);
  // The same 0.0625 candle that drops a line. The regression tool's least distance is 0, so the
  // drawing is completed.
  click(kA + QPointF(0.5, 30));
  ASSERT_EQ(drawings.objects().size(), 1u);
  // Read from the controller and not from creation, because the finished drawing is a copy of the
  // one that followed the pointer.
  const auto* trend = dynamic_cast<const RegressionTrendObject*>(drawings.objects()[0].get());
  ASSERT_NE(trend, nullptr);
  EXPECT_FALSE(trend->showGuides()) << "the finished copy shows no guides";
}

// The parallel line is placed by price alone: it keeps the start's index
// and passes the pointer's price at the end's index.
TEST_F(DrawingFixture, AParallelChannelsThirdPointKeepsTheStartsIndex) {
  arm(std::make_shared<ParallelChannelTool>());
  click(kA);
  click(kB);
  // This pointer is read again after the last click, so it counts on the very same object living
  // on in the controller.
  const auto* channel = dynamic_cast<const ParallelChannelObject*>(creation.drawing().get());
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->third(), channel->start()) << "shown at once, on the start";
  click(kC);
  ASSERT_EQ(drawings.objects().size(), 1u);
  EXPECT_EQ(channel->step(), 3);
  const ChartDataPoint s = data(kA), e = data(kB), pointer = data(kC);
  // The click gives the price at the end's index, so the rise of the main line is taken off to get
  // the price at the start's index. With prices 100 and 110 on the line and a click at 95, the
  // third anchor is at 85 and the fourth at 95 again.
  EXPECT_EQ(channel->third(), (ChartDataPoint{s.index, pointer.price - (e.price - s.price)}));
  EXPECT_DOUBLE_EQ(channel->fourth()->price, pointer.price);
}

// Brush and highlighter: press, drag, release leave the stroke and keep the
// tool armed; the secondary button drops the stroke under way and ends it.
TEST_F(DrawingFixture, StrokesStayArmedAndTheSecondaryButtonEndsThem) {
  arm(std::make_shared<BrushTool>());
  creation.press(data(kA));
  // Steps of half a candle and 2 px of height, far enough apart for each to be kept: 15 moves from
  // x = 104 to 160, and with the press 16 points.
  for (int x = 104; x <= 160; x += 4) creation.move(data(QPointF(x, 100 + (x - 100) / 2.0)));
  creation.release();
  ASSERT_EQ(drawings.objects().size(), 1u);
  const auto* brush = dynamic_cast<const BrushObject*>(drawings.objects()[0].get());
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->points().size(), 16u);
  EXPECT_EQ(brush->strokeWidth(), 2);
  EXPECT_EQ(drawings.selectedObject(), drawings.objects()[0]);
  ASSERT_NE(chart.currentTool(), nullptr) << "armed for the next stroke";

  creation.press(data(kB));
  // The stroke begun at kB was never released. It stays in the list with its one point, and the
  // new press opens a third drawing.
  creation.press(data(kC));
  EXPECT_EQ(drawings.objects().size(), 3u) << "a press without a release starts the next stroke";
  creation.move(data(kC + QPointF(30, 0)));
  // Only the stroke from kC is under way and goes; the released one and the one at kB remain,
  // which makes two. True tells the caller that the press was used.
  EXPECT_TRUE(creation.secondaryPress());
  EXPECT_EQ(drawings.objects().size(), 2u) << "the stroke under way is dropped";
  EXPECT_EQ(drawings.selectedObject(), nullptr);
  EXPECT_EQ(chart.currentTool(), nullptr);

  arm(std::make_shared<LineTool>());
  EXPECT_FALSE(creation.secondaryPress()) << "other tools ignore the secondary button";
  EXPECT_NE(chart.currentTool(), nullptr);
}

// A press without movement adds no point; half a candle and a pixel of
// height apart count as one spot on any price scale.
TEST_F(DrawingFixture, StrokesSampleInPixels) {
  for (double level : {60'000.0, 2e-5}) {
    SCOPED_TRACE(level);
    market(level);
    HighlighterObject stroke(mapper, data(kA));
    // The constructor has already stored kA, so the same point again is a duplicate and is
    // skipped.
    stroke.addPoint(data(kA).index, data(kA).price);
    // A quarter of a candle and half a pixel away: still the same spot, so it is skipped and the
    // next point is again measured from kA.
    stroke.addPoint(data(kA + QPointF(2, 0.5)).index, data(kA + QPointF(2, 0.5)).price);
    EXPECT_EQ(stroke.points().size(), 1u);
    // 3 px of height are enough for a new point although the index has moved by only a quarter of
    // a candle. The next one has the same height but lies 4 px, half a candle, further right, so
    // it is kept as well: three in all.
    stroke.addPoint(data(kA + QPointF(2, 3)).index, data(kA + QPointF(2, 3)).price);
    stroke.addPoint(data(kA + QPointF(6, 3)).index, data(kA + QPointF(6, 3)).price);
    EXPECT_EQ(stroke.points().size(), 3u);
  }
}

TEST_F(DrawingFixture, PressesAtPointsThatAreNotFiniteMakeNothing) {
  arm(std::make_shared<LineTool>());
  // The points go in directly, since click could only send ones the mapper made from a pixel.
  // Index and price are tried separately: one value that is not finite is enough to refuse the
  // press, and no drawing may be left in the list.
  EXPECT_FALSE(creation.press({test::kNaN, 100}));
  EXPECT_FALSE(creation.press({3, test::kInf}));
  EXPECT_TRUE(drawings.objects().empty());
}

}  // namespace
}  // namespace kw
