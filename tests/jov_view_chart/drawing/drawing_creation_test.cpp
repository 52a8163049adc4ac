#include "jov_view_chart/drawing/drawing_creation.h"

#include "jov_view_chart/core/drawing_tools.h"
#include "jov_view_chart/drawing/anchored_line_object.h"
#include "jov_view_chart/drawing/arrow_mark_object.h"
#include "jov_view_chart/drawing/circle_object.h"
#include "jov_view_chart/drawing/line_object.h"
#include "jov_view_chart/drawing/point_drawing.h"
#include "jov_view_chart/drawing/ray_line_object.h"
#include "jov_view_chart/drawing/tool_manager.h"
#include "jov_view_chart/drawing/trend_angle_object.h"
#include "jov_view_chart/drawing/triangle_object.h"
#include "jov_view_chart/drawing/drawing_fixture.h"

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
  bool completesOnFirstClick;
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
  EXPECT_EQ(LineTool().resolveDefaultColor(style), std::nullopt);
}

TEST(ToolManagerTest, AToolWithoutADrawingOfItsOwnMakesALine) {
  const DrawingObject::Ptr made = ToolManager::createObject(nullptr, RemoveObjectsTool(), 4, 50);
  const auto* line = dynamic_cast<const LineObject*>(made.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->start(), (ChartDataPoint{4, 50}));
  EXPECT_EQ(line->end(), (ChartDataPoint{4, 50}));
}

// ------------------------------------------------------------- creation

template <class T>
std::function<bool(const DrawingObject&)> kind() {
  return [](const DrawingObject& d) { return std::type_index(typeid(d)) == std::type_index(typeid(T)); };
}

struct CreationRow {
  const char* name;
  std::function<std::shared_ptr<BaseTool>()> tool;
  // Pixels of the clicks.
  std::vector<QPointF> clicks;
  std::function<bool(const DrawingObject&)> isKind;
  // The anchors the clicks leave, as data points of the clicks (by number).
  std::vector<int> anchorClicks;
  // The finished drawing stays selected (one- and two-click tools).
  bool selected = true;
};

class DrawingCreationTest : public DrawingFixture, public ::testing::WithParamInterface<CreationRow> {};

TEST_P(DrawingCreationTest, ClicksPlaceTheAnchorsAndEndTheTool) {
  const CreationRow& row = GetParam();
  arm(row.tool());
  for (const QPointF& at : row.clicks) click(at);
  const std::vector<DrawingObject::Ptr> all = drawings.objects();
  ASSERT_EQ(all.size(), 1u);
  const auto* made = dynamic_cast<const PointDrawing*>(all[0].get());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(row.isKind(*made));
  const std::vector<ChartDataPoint> expected = [&] {
    std::vector<ChartDataPoint> points;
    for (int click : row.anchorClicks) points.push_back(data(row.clicks[size_t(click)]));
    return points;
  }();
  EXPECT_EQ(made->start(), expected[0]);
  if (expected.size() > 1) {
    EXPECT_EQ(made->end(), expected[1]);
  }
  if (expected.size() > 2) {
    EXPECT_EQ(made->third(), expected[2]);
  }
  EXPECT_EQ(made->isSelected, row.selected);
  EXPECT_EQ(drawings.selectedObject() != nullptr, row.selected);
  EXPECT_EQ(chart.currentTool(), nullptr) << "the tool is reset";
  EXPECT_FALSE(creation.creating());
}

const QPointF kA(100, 100);
const QPointF kB(220, 60);
const QPointF kC(300, 200);

INSTANTIATE_TEST_SUITE_P(
    Tools, DrawingCreationTest,
    ::testing::Values(
        CreationRow{"line", [] { return std::make_shared<LineTool>(); }, {kA, kB}, kind<LineObject>(), {0, 1}},
        CreationRow{"horizontal_line", [] { return std::make_shared<HorizontalLineTool>(); }, {kA},
                    kind<HorizontalLineObject>(), {0}},
        CreationRow{"horizontal_ray", [] { return std::make_shared<HorizontalRayTool>(); }, {kA},
                    kind<HorizontalRayObject>(), {0}},
        CreationRow{"vertical_line", [] { return std::make_shared<VerticalLineTool>(); }, {kA},
                    kind<VerticalLineObject>(), {0}},
        CreationRow{"cross_line", [] { return std::make_shared<CrossLineTool>(); }, {kA}, kind<CrossLineObject>(),
                    {0}},
        CreationRow{"ray", [] { return std::make_shared<RayLineTool>(); }, {kA, kB}, kind<RayLineObject>(), {0, 1}},
        CreationRow{"extended_line", [] { return std::make_shared<ExtendedLineTool>(); }, {kA, kB},
                    kind<ExtendedLineObject>(), {0, 1}},
        CreationRow{"trend_angle", [] { return std::make_shared<TrendAngleTool>(); }, {kA, kB},
                    kind<TrendAngleObject>(), {0, 1}},
        CreationRow{"arrow_up", [] { return std::make_shared<ArrowMarkUpTool>(); }, {kA}, kind<ArrowMarkUpObject>(),
                    {0}},
        CreationRow{"arrow_down", [] { return std::make_shared<ArrowMarkDownTool>(); }, {kA},
                    kind<ArrowMarkDownObject>(), {0}},
        CreationRow{"circle", [] { return std::make_shared<CircleTool>(); }, {kA, kB}, kind<CircleObject>(), {0, 1}},
        CreationRow{"triangle", [] { return std::make_shared<TriangleTool>(); }, {kA, kB, kC}, kind<TriangleObject>(),
                    {0, 1, 2}, false}),
    [](const ::testing::TestParamInfo<CreationRow>& info) { return std::string(info.param.name); });

// The second click of a two-click tool closer than its least index distance
// drops the drawing; a tool whose distance is 0 completes all the same.
TEST_F(DrawingFixture, ASecondClickTooCloseDropsTheDrawing) {
  arm(std::make_shared<LineTool>());
  click(kA);
  ASSERT_TRUE(creation.creating());
  click(kA + QPointF(0.5, 30));  // 1/16 of a candle to the right
  EXPECT_TRUE(drawings.objects().empty());
  EXPECT_EQ(chart.currentTool(), nullptr) << "the tool is reset all the same";
}

// The half-made drawing follows the pointer and is already drawn and hit.
TEST_F(DrawingFixture, TheFreePointFollowsThePointerUntilTheClick) {
  arm(std::make_shared<LineTool>());
  click(kA);
  creation.move(data(kC));
  const auto* line = dynamic_cast<const LineObject*>(creation.drawing().get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->end(), data(kC));
  EXPECT_EQ(drawings.objects().size(), 1u);
  EXPECT_TRUE(line->isSelected);
  EXPECT_EQ(drawings.selectedObject(), nullptr) << "a two-click drawing is selected only once done";
}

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

TEST_F(DrawingFixture, NewDrawingsTakeTheToolsStyleThenTheRemembered) {
  arm(std::make_shared<ArrowMarkUpTool>());
  click(kA);
  const DrawingObject::Ptr up = drawings.objects()[0];
  EXPECT_EQ(up->color, mapper->style().upColor);
  EXPECT_EQ(up->strokeWidth(), 2);
  up->color = Qt::yellow;
  drawings.rememberStyleFromObject(*up);
  arm(std::make_shared<ArrowMarkUpTool>());
  click(kB);
  EXPECT_EQ(drawings.objects()[1]->color, QColor(Qt::yellow));
  arm(std::make_shared<LineTool>());
  click(kA);
  click(kC);
  EXPECT_EQ(drawings.objects()[2]->color, mapper->style().baseColor);
}

TEST_F(DrawingFixture, TheRemoveToolClearsEveryDrawing) {
  arm(std::make_shared<HorizontalLineTool>());
  click(kA);
  arm(std::make_shared<RemoveObjectsTool>());
  click(kB);
  EXPECT_TRUE(drawings.objects().empty());
  EXPECT_EQ(chart.currentTool(), nullptr);
}

TEST_F(DrawingFixture, PressesAtPointsThatAreNotFiniteMakeNothing) {
  arm(std::make_shared<LineTool>());
  EXPECT_FALSE(creation.press({test::kNaN, 100}));
  EXPECT_FALSE(creation.press({3, test::kInf}));
  EXPECT_TRUE(drawings.objects().empty());
}

}  // namespace
}  // namespace kw
