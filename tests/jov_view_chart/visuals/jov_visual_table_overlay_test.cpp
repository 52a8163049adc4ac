#include "jov_view_chart/visuals/jov_visual_table_overlay.h"

#include "jov_view_chart/visual_scene_fixtures.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace kw {
namespace {

using Placement = JovVisualTablePlacement;

JovVisualNodePtr table(const QString& id, Placement placement) {
  JovVisualTableNode node;
  node.placement = placement;
  node.rows = {JovVisualTableRow{{JovVisualTableCell{.text = QStringLiteral("Net"), .backgroundColor = 0xFF0000FF}}}};
  return test::node(id, node);
}

class JovVisualTableOverlayTest : public ::testing::Test {
 protected:
  JovVisualTableOverlayTest() : chart(&view), overlay(&view) {
    view.resize(400, 300);
    chart.setGeometry(0, 0, 400, 300);
    overlay.setGeometry(0, 0, 400, 300);
    overlay.setFrame(JovVisualTableFrame{.contentWidth = 340, .contentHeight = 280, .rightInset = 60, .height = 300});
    // Shown, so resizes reach the overlay as they happen.
    view.show();
  }

  QWidget view;
  QWidget chart;
  JovVisualTableOverlay overlay;
  JovVisualController controller;
};

TEST_F(JovVisualTableOverlayTest, FollowsTheControllersScenes) {
  overlay.setController(&controller);
  EXPECT_TRUE(overlay.panels().empty());
  controller.setScene(test::sceneOf({table("a", Placement::topLeft), table("b", Placement::bottomRight)}));
  ASSERT_EQ(overlay.panels().size(), 2u);
  EXPECT_EQ(overlay.panels()[1].id, QStringLiteral("b"));
  controller.clear();
  EXPECT_TRUE(overlay.panels().empty());

  // A replaced controller is no longer heard.
  JovVisualController other;
  overlay.setController(&other);
  controller.setScene(test::sceneOf({table("a", Placement::topLeft)}));
  EXPECT_TRUE(overlay.panels().empty());
  overlay.setController(nullptr);
  other.setScene(test::sceneOf({table("a", Placement::topLeft)}));
  EXPECT_TRUE(overlay.panels().empty());
}

TEST_F(JovVisualTableOverlayTest, MovesWithItsSizeAndFrame) {
  overlay.setController(&controller);
  controller.setScene(test::sceneOf({table("b", Placement::bottomRight)}));
  EXPECT_DOUBLE_EQ(overlay.panels()[0].rect.right(), 400 - 70);
  EXPECT_DOUBLE_EQ(overlay.panels()[0].rect.bottom(), 300 - 30);
  overlay.resize(500, 320);
  EXPECT_DOUBLE_EQ(overlay.panels()[0].rect.right(), 500 - 70);
  JovVisualTableFrame frame = overlay.tableFrame();
  frame.rightInset = 0;
  overlay.setFrame(frame);
  EXPECT_DOUBLE_EQ(overlay.panels()[0].rect.right(), 500 - 10);
}

TEST_F(JovVisualTableOverlayTest, PaintsItsTablesButLetsPointersThroughToTheChart) {
  overlay.setController(&controller);
  controller.setScene(test::sceneOf({table("a", Placement::topLeft)}));
  const QRectF panel = overlay.panels()[0].rect;
  const QPoint inside = panel.center().toPoint();
  EXPECT_EQ(view.childAt(inside), &chart);

  const QImage picture = overlay.grab().toImage();
  const QPointF cell = overlay.panels()[0].cells[0].rect.center();
  EXPECT_EQ(QColor(picture.pixel(cell.toPoint())).rgb(), qRgb(0, 0, 255));
  EXPECT_EQ(qAlpha(picture.pixel(int(panel.right()) + 5, int(panel.center().y()))), 0);
}

}  // namespace
}  // namespace kw
