/*
 * Checks the minimap in three layers: the mapping that fits world bounds into the map's area, the
 * arithmetic that turns a press into a canvas offset, and the painted result. A last test drives
 * the real widget with mouse events and reads the offset back from the controller. The expected
 * numbers all rest on the same mapping, so a change to scale or margin shows up in several tests.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_test_support.h"
#include "pages/blueprint/blueprint_canvas/painting/blueprint_canvas_minimap.h"
#include "support/golden_image.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kw::test {
namespace {

// Bounds twice as wide as the area's shape: the content is letterboxed
// above and below (scale 176 / 600, content 58.67 high from y 28.67).
const QRectF kWideBounds(-120, -120, 600, 200);
// The 188 by 128 widget used below, less 6 pixels on each side. Widget positions are therefore
// written as 6 plus an area position.
const QSizeF kArea(176, 116);
const QSizeF kViewport(1200, 800);

// The smaller of 176 / 600 and 116 / 200 wins, so the width fills the area and the spare height is
// split: (116 - 58.67) / 2 = 28.67. Bounds or an area with a zero side have no scale and yield no
// mapping.
TEST(BlueprintCanvasMiniMapTest, BoundsAreScaledToFitAndCentred) {
  const auto mapping = resolveMiniMapMapping(kWideBounds, kArea);
  ASSERT_TRUE(mapping);
  EXPECT_DOUBLE_EQ(mapping->scale, 176.0 / 600);
  EXPECT_DOUBLE_EQ(mapping->margin.x(), 0);
  EXPECT_NEAR(mapping->margin.y(), 28.667, 1e-3);
  EXPECT_EQ(mapping->toArea(QPointF(480, 80)), mapping->content().bottomRight());
  EXPECT_FALSE(resolveMiniMapMapping(QRectF(0, 0, 0, 10), kArea));
  EXPECT_FALSE(resolveMiniMapMapping(kWideBounds, QSizeF(0, 116)));
}

// The offset is half the viewport less the target times the zoom. A press at the centre hits world
// (180, -20), which gives 600 - 90 and 400 + 10 at zoom 0.5.
TEST(BlueprintCanvasMiniMapTest, APressCentresTheViewOnTheWorldPointBeneath) {
  struct Case {
    const char* name;
    QPointF press;
    QPointF target;  // world point brought to the view's centre
  };
  // Presses off the content are pulled to its nearest edge before they are mapped: y 5 becomes
  // 28.67, which is world -120, and x 200 becomes 176, which is world 480.
  const Case cases[] = {
      {"centre", {88, 58}, {180, -20}},
      {"top letterbox clamps to the content's top edge", {88, 5}, {180, -120}},
      {"bottom right corner beyond the content", {200, 116}, {480, 80}},
  };
  for (const Case& c : cases) {
    const auto offset = navigateByMiniMap(c.press, kArea, kWideBounds, kViewport, 0.5);
    ASSERT_TRUE(offset) << c.name;
    EXPECT_NEAR(offset->x(), 600 - c.target.x() * 0.5, 1e-9) << c.name;
    EXPECT_NEAR(offset->y(), 400 - c.target.y() * 0.5, 1e-9) << c.name;
  }
  EXPECT_FALSE(navigateByMiniMap({88, 58}, QSizeF(), kWideBounds, kViewport, 1));
  EXPECT_FALSE(navigateByMiniMap({88, 58}, kArea, QRectF(), kViewport, 1));
}

// Takes the full widget size, margin included, so the tests can sample pixels at widget positions.
QImage paintScene(const MiniMapScene& scene) {
  QImage image(188, 128, QImage::Format_ARGB32);
  image.fill(QColor::fromRgba(0xFF262626));
  QPainter painter(&image);
  paintMiniMap(painter, QSizeF(188, 128), scene);
  return image;
}

TEST(BlueprintCanvasMiniMapTest, ANodeWithoutSchemaIsItsTitleBarPlusTen) {
  // No schema exists for this type, so the height cannot come from its ports. The visible
  // rectangle below lies outside the bounds, which keeps the viewport marker off the sampled
  // pixels.
  const auto node = BlueprintNodeInstance::create("lost", "no.such_type", QPointF(0, 0));
  // Bounds the size of the area: one world unit per pixel, from (6, 6).
  const QImage image = paintScene({.document = handBuiltDocument({node}),
                                   .cache = handBuiltCanvasCache({node}, {}),
                                   .bounds = QRectF(0, 0, 176, 116),
                                   .visibleRect = QRectF(-50, -50, 10, 10)});
  // The two samples, 44 and 47 units down, bracket the node's bottom edge.
  EXPECT_EQ(image.pixel(20, 6 + 44), 0xFF5C5C5Cu);
  EXPECT_EQ(image.pixel(20, 6 + 47), 0xFF1C1C1Cu);
}

TEST(BlueprintCanvasMiniMapTest, AnEmptyDocumentShowsTheViewportCentred) {
  // The bounds become 840 by 640, so here the height limits the scale and the letterbox is at the
  // sides, (176 - 840 * 0.18125) / 2 = 11.9 wide. The sample at x 10 falls in it and must show
  // plain ground.
  const QRectF visible(0, 0, 600, 400);
  const QImage image = paintScene({.document = handBuiltDocument({}),
                                   .bounds = visible.adjusted(-120, -120, 120, 120),
                                   .visibleRect = visible});
  // Scale 116 / 640: the viewport spans x 33.6 to 142.4 of the area, y 21.8 to 94.3.
  const QRgb centre = image.pixel(6 + 88, 6 + 58);
  EXPECT_GT(qRed(centre), qRed(image.pixel(6 + 10, 6 + 58)));
  EXPECT_EQ(image.pixel(6 + 10, 6 + 58), 0xFF1C1C1Cu);
}

TEST(BlueprintCanvasMiniMapTest, GoldenWithSelectedAndSchemalessNodesAndAClippedViewport) {
  const BlueprintNodeList nodes{
      BlueprintNodeInstance::create("sma", "indicator.sma", QPointF(0, 0)),
      BlueprintNodeInstance::create("cmp", "logic.compare", QPointF(320, 140)),
      BlueprintNodeInstance::create("lost", "no.such_type", QPointF(640, 20)),
  };
  // The visible rectangle runs from (200, -300) to (1400, 500) while the bounds end at (988, 320),
  // so the marker is cut at the top, right and bottom.
  const QImage image = paintScene({.document = handBuiltDocument(nodes),
                                   .cache = handBuiltCanvasCache(nodes, {}),
                                   .bounds = QRectF(-120, -120, 1108, 440),
                                   .visibleRect = QRectF(200, -300, 1200, 800),
                                   .highlighted = {"cmp"}});
  EXPECT_TRUE(testing::matchesGoldenIn(image, "pages/blueprint/blueprint_canvas/golden", "minimap"));
}

using BlueprintCanvasMiniMapWidgetTest = BlueprintCanvasFixture;

TEST_F(BlueprintCanvasMiniMapWidgetTest, PressAndDragNavigateExceptDuringATrackpadGesture) {
  openDocuments({editorDocument("bp", {})});
  BlueprintCanvasController facade(*controller);
  BlueprintCanvasMiniMap map(facade, nullptr);
  // The map reads bounds, viewport size and zoom from this frame, so it must be set before the
  // first press.
  BlueprintCanvasFrame frame;
  frame.miniMapBounds = kWideBounds;
  frame.size = kViewport;
  frame.zoom = 0.5;
  map.setFrame(frame);
  map.resize(188, 128);
  map.show();
  bool trackpad = false;
  // Captured by reference, so flipping the flag below takes effect on the next mouse event.
  map.trackpadPanZoomActive = [&] { return trackpad; };

  QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(6 + 88, 6 + 58));
  // The live notifier and the stored state must agree straight after the press.
  EXPECT_EQ(controller->canvasOffsetNotifier().current(), QPointF(600 - 90, 400 + 10));
  EXPECT_EQ(controller->state().canvasOffset.current(), QPointF(600 - 90, 400 + 10));
  trackpad = true;
  // The drag is ignored while the gesture runs, so two sources do not fight over the offset.
  QTest::mouseMove(&map, QPoint(6, 6 + 58));
  EXPECT_EQ(controller->canvasOffsetNotifier().current(), QPointF(600 - 90, 400 + 10));
  trackpad = false;
  // The same point now counts: area x 0 is world -120, which gives 600 + 120 * 0.5 = 660. The
  // press made earlier still carries the drag.
  QTest::mouseMove(&map, QPoint(6, 6 + 58));
  EXPECT_EQ(controller->canvasOffsetNotifier().current(), QPointF(600 + 60, 400 + 10));
  QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(6, 6 + 58));
}

}  // namespace
}  // namespace kw::test
