#include "jov_view_chart/core/drawing/drawing_controller.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

// A drawing hit on a box of indices and prices, with a handle at its low corner.
class Mark : public DrawingObject {
 public:
  void paint(QPainter&, const ToScreen&) override {}
  void paintSelection(QPainter&, const ToScreen&) override {}
  bool hitTest(double index, double price) const override {
    return index >= low.index && index <= high.index && price >= low.price && price <= high.price;
  }
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double) const override {
    asked = priceTolerance;
    if (std::fabs(index - low.index) <= indexTolerance && std::fabs(price - low.price) <= priceTolerance) return 0;
    return std::nullopt;
  }
  bool isHitSearchable() const override { return searchable; }

  ChartDataPoint low{0, 0};
  ChartDataPoint high{10, 10};
  bool searchable = true;
  mutable double asked = 0;
};
class OtherMark final : public Mark {};

class DrawingControllerTest : public ::testing::Test {
 protected:
  DrawingControllerTest() {
    controller.addListener([this] { ++told; }, lifetime);
  }
  template <class T = Mark>
  std::shared_ptr<T> add(ChartDataPoint low = {0, 0}, ChartDataPoint high = {10, 10}) {
    auto mark = std::make_shared<T>();
    mark->low = low;
    mark->high = high;
    controller.addObject(mark);
    return mark;
  }
  int toldBy(const std::function<void()>& change) {
    const int before = told;
    change();
    return told - before;
  }

  DrawingController controller;
  Lifetime lifetime;
  int told = 0;
};

TEST_F(DrawingControllerTest, KeepsDrawingsInZOrderAndHandsOutCopies) {
  const auto bottom = add();
  const std::vector<DrawingController::DrawingPtr> before = controller.objects();
  const auto top = add();
  EXPECT_EQ(before, std::vector<DrawingController::DrawingPtr>{bottom}) << "a copy taken earlier stays as it was";
  EXPECT_EQ(controller.objects(), (std::vector<DrawingController::DrawingPtr>{bottom, top}));
  EXPECT_EQ(told, 2);
}

TEST_F(DrawingControllerTest, RemovingAndClearingTellTheListenersEveryTime) {
  const auto a = add();
  const auto b = add();
  told = 0;
  controller.removeObject(a);
  EXPECT_EQ(controller.objects(), std::vector<DrawingController::DrawingPtr>{b});
  controller.removeObject(a);  // no longer there
  EXPECT_EQ(controller.objects().size(), 1u);
  controller.clear();
  EXPECT_TRUE(controller.objects().empty());
  controller.clear();
  EXPECT_EQ(told, 4);
}

TEST_F(DrawingControllerTest, AfterDisposeNoOneIsTold) {
  controller.dispose();
  add();
  controller.clear();
  EXPECT_TRUE(controller.disposed());
  EXPECT_EQ(told, 0);
}

TEST_F(DrawingControllerTest, HitTestDataSelectsTheTopmostAndTellsOnlyOnAChange) {
  const auto below = add({0, 0}, {10, 10});
  const auto above = add({5, 5}, {15, 15});
  EXPECT_EQ(toldBy([&] { EXPECT_EQ(controller.hitTestData(7, 7), above); }), 1);
  EXPECT_TRUE(above->isSelected);
  EXPECT_FALSE(below->isSelected);
  EXPECT_EQ(toldBy([&] { controller.hitTestData(7, 7); }), 0) << "the same selection again";
  EXPECT_EQ(toldBy([&] { EXPECT_EQ(controller.hitTestData(1, 1), below); }), 1);
  EXPECT_EQ(toldBy([&] { EXPECT_EQ(controller.hitTestData(50, 50), nullptr); }), 1) << "empty chart clears";
  EXPECT_EQ(toldBy([&] { controller.hitTestData(50, 50); }), 0) << "nothing selected stays so";
  EXPECT_FALSE(below->isSelected);
  EXPECT_EQ(controller.selectedObject(), nullptr);
}

TEST_F(DrawingControllerTest, SelectionFollowsRemovalsAndDeleteOnlyActsOnASelection) {
  const auto a = add();
  const auto b = add();
  controller.setSelectedObject(a);
  controller.removeObject(b);
  EXPECT_EQ(controller.selectedObject(), a) << "removing another drawing keeps the selection";
  controller.removeObject(a);
  EXPECT_EQ(controller.selectedObject(), nullptr);

  const auto c = add();
  EXPECT_EQ(toldBy([&] { EXPECT_FALSE(controller.deleteSelected()); }), 0) << "Delete with nothing selected";
  c->locked = true;
  controller.setSelectedObject(c);
  EXPECT_EQ(toldBy([&] { EXPECT_TRUE(controller.deleteSelected()); }), 1) << "a locked drawing is deleted too";
  EXPECT_TRUE(controller.objects().empty());
  EXPECT_EQ(controller.selectedObject(), nullptr);
}

TEST_F(DrawingControllerTest, SettingTheSelectionAlwaysTellsAndHoveringOnlyOnAChange) {
  const auto a = add();
  EXPECT_EQ(toldBy([&] { controller.setSelectedObject(a); }), 1);
  EXPECT_EQ(toldBy([&] { controller.setSelectedObject(a); }), 1);
  EXPECT_EQ(toldBy([&] { controller.setSelectedObject(nullptr); }), 1);
  EXPECT_FALSE(a->isSelected);
  EXPECT_EQ(toldBy([&] { controller.setHoveredObject(a); }), 1);
  EXPECT_EQ(toldBy([&] { controller.setHoveredObject(a); }), 0);
  controller.clear();
  EXPECT_EQ(controller.hoveredObject(), a) << "clear leaves the hovered drawing";
}

// The handle-and-body search: topmost first, a handle before its own body,
// strokes and measures skipped; 5 % of the visible span as the price tolerance.
TEST_F(DrawingControllerTest, FindHitPrefersTheTopmostAndAHandleOverItsBody) {
  const auto below = add({0, 0}, {10, 10});
  const auto above = add({4, 4}, {12, 12});
  std::optional<DrawingHit> hit = controller.findHit(5, 5, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->drawing, above);
  EXPECT_EQ(hit->handle, 0) << "within 3 candles and 5 of the low corner";
  EXPECT_DOUBLE_EQ(above->asked, 5);
  hit = controller.findHit(0.5, 9.5, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->drawing, below);
  EXPECT_EQ(hit->handle, std::nullopt);
  above->searchable = false;
  below->searchable = false;
  EXPECT_FALSE(controller.findHit(5, 5, 100));
  EXPECT_DOUBLE_EQ(DrawingController::handlePriceTolerance(0), 0.1) << "a flat range";
}

// The first drawing of a kind fixes its kind's style; a restyle through the
// toolbar becomes the next one's; kinds never share; clear keeps them all.
TEST_F(DrawingControllerTest, RemembersTheLastStylePerExactKind) {
  Mark first;
  controller.applyStyleToObject(first, Qt::red, 2);
  EXPECT_EQ(first.color, QColor(Qt::red));
  EXPECT_EQ(first.strokeWidth(), 2);

  Mark second;
  controller.applyStyleToObject(second, Qt::blue, 5);
  EXPECT_EQ(second.color, QColor(Qt::red)) << "the remembered style wins over the defaults";
  EXPECT_EQ(second.strokeWidth(), 2);

  second.lineStyle = LineStyle::dashed;
  second.setStrokeWidth(3);
  controller.rememberStyleFromObject(second);
  controller.clear();
  Mark third;
  controller.applyStyleToObject(third, Qt::blue, 1);
  EXPECT_EQ(third.strokeWidth(), 3);
  EXPECT_EQ(third.lineStyle, LineStyle::dashed);

  OtherMark other;
  controller.applyStyleToObject(other, Qt::blue, 1);
  EXPECT_EQ(other.color, QColor(Qt::blue)) << "a subclass keeps a style of its own";
  EXPECT_EQ(other.lineStyle, LineStyle::solid);
}

TEST_F(DrawingControllerTest, MovesGoThroughTheDrawingAndSelectIt) {
  const auto a = add();
  EXPECT_EQ(toldBy([&] {
              controller.startMoving(a, 1, 1);
              controller.updateMoving(a, 2, 2);
              controller.finishMoving(a);
            }),
            3);
  EXPECT_EQ(controller.selectedObject(), a);
}

TEST(DrawingObjectTest, DashedSetterAndTextForms) {
  Mark mark;
  mark.lineStyle = LineStyle::dotted;
  mark.setDashed(false);
  EXPECT_EQ(mark.lineStyle, LineStyle::solid) << "a dotted drawing set not dashed is solid";
  mark.setDashed(true);
  EXPECT_EQ(mark.lineStyle, LineStyle::dashed);
  EXPECT_EQ(enumName(LineStyle::dashed), QStringLiteral("LineStyle.dashed"));
  EXPECT_EQ(enumName(DrawingToolbarActionId::remove), QStringLiteral("DrawingToolbarActionId.delete"));
  EXPECT_EQ(mark.toolbarActions(),
            (std::vector<DrawingToolbarActionId>{DrawingToolbarActionId::color, DrawingToolbarActionId::width,
                                                 DrawingToolbarActionId::dashed, DrawingToolbarActionId::lock,
                                                 DrawingToolbarActionId::remove}));
}

}  // namespace
}  // namespace kw
