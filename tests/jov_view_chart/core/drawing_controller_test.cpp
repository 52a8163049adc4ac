#include "jov_view_chart/core/drawing_controller.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

class Mark : public DrawingObject {
 public:
  void paint(QPainter&, const ToScreen&) override {}
  void paintSelection(QPainter&, const ToScreen&) override {}
};

class DrawingControllerTest : public ::testing::Test {
 protected:
  DrawingControllerTest() {
    controller.addListener([this] { ++told; }, lifetime);
  }
  std::shared_ptr<Mark> add() {
    auto mark = std::make_shared<Mark>();
    controller.addObject(mark);
    return mark;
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

}  // namespace
}  // namespace kw
