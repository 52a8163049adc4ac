// The editor page's three columns: the shown sizes derived from the
// requested ones, the handles' bounds, and dragging the real handles.
#include "pages/blueprint/index/page/blueprint_page.h"

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_fixture.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_page.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/blueprint/node_panel/node_panel_controller.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/blueprint/my_blueprint/my_blueprint_page.h"
#include "pages/blueprint/node_panel/node_panel_page.h"
#include "pages/blueprint/property_panel/property_panel_page.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(BlueprintPageLayout, SideColumnsWinOverTheCentreReserve) {
  const struct {
    double width;
    BlueprintPageSizes sizes;
    BlueprintColumnLayout expected;
  } cases[] = {
      {1920, {}, {.left = 300, .center = 1298, .right = 320, .leftHandleX = 298, .rightHandleX = 1597}},
      {800, {}, {.left = 250, .center = 328, .right = 220, .leftHandleX = 248, .rightHandleX = 577}},
      // Below 472 the centre has nothing left; the sides keep their minimums.
      {471, {}, {.left = 250, .center = 0, .right = 220, .leftHandleX = 248, .rightHandleX = 249}},
      {300, {}, {.left = 250, .center = 0, .right = 220, .leftHandleX = 248, .rightHandleX = 249}},
      // Stored values beyond the bounds show clamped.
      {1920, {.leftWidth = 100, .rightWidth = 5000}, {.left = 250, .center = 420, .right = 1248, .leftHandleX = 248, .rightHandleX = 669}},
      {1920, {.leftWidth = 5000, .rightWidth = 320}, {.left = 1178, .center = 420, .right = 320, .leftHandleX = 1176, .rightHandleX = 1597}},
      {0, {}, {.left = 250, .center = 0, .right = 220, .leftHandleX = 0, .rightHandleX = 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveBlueprintColumns(c.width, c.sizes), c.expected) << c.width << " " << c.sizes.leftWidth;
  }
}

TEST(BlueprintPageLayout, TheListKeepsItsMinimumAndLeavesTheNodePanelItsOwn) {
  const struct {
    double height;
    double requested;
    double list;
    double nodePanel;
    double lo;
    double hi;
  } cases[] = {
      {600, 320, 320, 279, 300, 419}, {600, 100, 300, 299, 300, 419}, {600, 1000, 419, 180, 300, 419},
      {250, 320, 249, 0, 249, 249},   {1, 320, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const BlueprintLeftColumnLayout l = resolveBlueprintLeftColumn(c.height, c.requested);
    EXPECT_EQ(l.listHeight, c.list) << c.height << " " << c.requested;
    EXPECT_EQ(l.nodePanelHeight, c.nodePanel) << c.height << " " << c.requested;
    EXPECT_EQ(l.minListHeight, c.lo);
    EXPECT_EQ(l.maxListHeight, c.hi);
  }
}

TEST(BlueprintPageLayout, HandlesStopAtTheirBoundsAndMoveBackAtOnce) {
  BlueprintPageSizes sizes;
  // 1920 wide, right column 320: the left column may grow to 1178.
  std::optional<double> next = resizeBlueprintLeft(sizes, 2000, 1920, 320);
  ASSERT_EQ(next, 1178.0);
  sizes.leftWidth = *next;
  EXPECT_EQ(resizeBlueprintLeft(sizes, 50, 1920, 320), std::nullopt) << "past the bound nothing changes";
  EXPECT_EQ(resizeBlueprintLeft(sizes, -10, 1920, 320), 1168.0) << "the stored value is the bound";
  // Moving the right handle to the right narrows the right column.
  EXPECT_EQ(resizeBlueprintRight(sizes, 30, 1920, 300), 290.0);
  EXPECT_EQ(resizeBlueprintRight({.rightWidth = 220}, 30, 1920, 300), std::nullopt);
  // Moving the list's handle down shortens the list.
  EXPECT_EQ(resizeBlueprintList(sizes, 15, 600), 305.0);
  EXPECT_EQ(resizeBlueprintList(sizes, 100, 600), 300.0);
  // A column of 250: the list takes it all whatever the drag; the stored
  // value follows the bound once.
  EXPECT_EQ(resizeBlueprintList(sizes, -40, 250), 249.0);
  EXPECT_EQ(resizeBlueprintList({.blueprintListHeight = 249}, -40, 250), std::nullopt);
}

TEST(BlueprintPageLayout, AStoredWidthOutsideItsBoundsIsReplacedOnlyByADragThatMovesIt) {
  // Shrunk from 1920 to 800 with the left column at 600: it shows at 250.
  const BlueprintPageSizes sizes{.leftWidth = 600};
  EXPECT_EQ(resolveBlueprintColumns(800, sizes).left, 250);
  EXPECT_EQ(resizeBlueprintLeft(sizes, -100, 800, 220), std::nullopt) << "500 still shows at the bound";
  EXPECT_EQ(resizeBlueprintLeft(sizes, -100, 1920, 320), 500.0);
}

class BlueprintPageTest : public test::BlueprintCanvasFixture {
 protected:
  void TearDown() override {
    page.reset();
    propertyPanel.reset();
    myBlueprint.reset();
    nodePanel.reset();
    BlueprintCanvasFixture::TearDown();
  }
  BlueprintPage& showPage(QSize size) {
    openDocuments({editorDocument("a", {})});
    canvas = std::make_unique<BlueprintCanvasController>(*controller);
    nodePanel = std::make_unique<NodePanelController>(*controller);
  myBlueprint = std::make_unique<MyBlueprintController>(*controller);
  propertyPanel = std::make_unique<PropertyPanelController>(*controller);
    myBlueprint = std::make_unique<MyBlueprintController>(*controller);
    propertyPanel = std::make_unique<PropertyPanelController>(*controller);
    page = std::make_unique<BlueprintPage>(*canvas, *nodePanel, *myBlueprint, *propertyPanel);
    page->resize(size);
    page->show();
    QApplication::processEvents();
    return *page;
  }
  static void drag(QWidget* handle, QPoint by) {
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + by);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + by);
  }

  std::unique_ptr<NodePanelController> nodePanel;
  std::unique_ptr<MyBlueprintController> myBlueprint;
  std::unique_ptr<PropertyPanelController> propertyPanel;
  std::unique_ptr<BlueprintPage> page;
};

TEST_F(BlueprintPageTest, ColumnsAndHandlesFollowTheLayoutAndTheDrags) {
  BlueprintPage& p = showPage(QSize(1920, 600));
  EXPECT_EQ(p.nodePanel()->geometry(), QRect(0, 0, 300, 279));
  EXPECT_EQ(p.blueprintList()->geometry(), QRect(0, 280, 300, 320));
  EXPECT_EQ(p.canvasPage()->geometry(), QRect(301, 0, 1298, 600));
  EXPECT_EQ(p.rightPanel()->geometry(), QRect(1600, 0, 320, 600));
  EXPECT_EQ(p.leftHandle()->geometry(), QRect(298, 0, 5, 600));
  EXPECT_EQ(p.listHandle()->geometry(), QRect(0, 277, 300, 5));
  EXPECT_EQ(p.leftHandle()->cursor().shape(), Qt::SplitHCursor);
  EXPECT_EQ(p.listHandle()->cursor().shape(), Qt::SplitVCursor);

  drag(p.leftHandle(), QPoint(40, 0));
  EXPECT_EQ(p.sizes().leftWidth, 340);
  EXPECT_EQ(p.canvasPage()->geometry().left(), 341);
  drag(p.rightHandle(), QPoint(-30, 0));
  EXPECT_EQ(p.sizes().rightWidth, 350) << "moving left widens the right column";
  drag(p.listHandle(), QPoint(0, 15));
  EXPECT_EQ(p.sizes().blueprintListHeight, 305);
  EXPECT_EQ(p.nodePanel()->height(), 294);

  // A smaller window changes only what shows.
  p.resize(800, 600);
  QApplication::processEvents();
  EXPECT_EQ(p.columns().left, 250);
  EXPECT_EQ(p.sizes(), (BlueprintPageSizes{.leftWidth = 340, .rightWidth = 350, .blueprintListHeight = 305}));
}

}  // namespace
}  // namespace kw
