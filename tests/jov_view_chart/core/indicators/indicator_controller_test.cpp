#include "jov_view_chart/core/indicators/indicator_controller.h"

#include "jov_view_chart/indicator_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using test::mainPaneRenderer;
using test::subPaneRenderer;

// A controller over [A sub, M main, B sub, C sub] that counts notifications.
class IndicatorControllerTest : public ::testing::Test {
 protected:
  IndicatorControllerTest()
      : renderers{subPaneRenderer(indicator_kind::macd), mainPaneRenderer(), subPaneRenderer(indicator_kind::rsi),
                  subPaneRenderer(indicator_kind::volume)},
        controller(renderers) {
    controller.listen([this] { ++told; }, lifetime);
    const auto items = controller.items();
    a = items[0];
    m = items[1];
    b = items[2];
    c = items[3];
  }
  std::vector<IndicatorInstancePtr> order() const { return controller.items(); }

  std::vector<IndicatorRendererPtr> renderers;
  IndicatorController controller;
  Lifetime lifetime;
  int told = 0;
  IndicatorInstancePtr a, m, b, c;
  const IndicatorInstancePtr stranger = IndicatorInstance::fromRenderer(subPaneRenderer());
};

TEST_F(IndicatorControllerTest, BuildsOneInstancePerRendererInOrder) {
  ASSERT_EQ(order().size(), 4u);
  for (size_t i = 0; i < renderers.size(); ++i) EXPECT_EQ(order()[i]->renderer(), renderers[i]);
  EXPECT_EQ(controller.mainIndicators(), (std::vector{m}));
  EXPECT_EQ(controller.paneIndicators(), (std::vector{a, b, c}));
  EXPECT_TRUE(IndicatorController::fromRenderers({})->items().empty());
  EXPECT_EQ(IndicatorController::fromRenderers({nullptr, subPaneRenderer()})->items().size(), 1u);

  // Readers get copies.
  std::vector<IndicatorInstancePtr> copy = controller.items();
  copy.clear();
  EXPECT_EQ(order().size(), 4u);
}

TEST_F(IndicatorControllerTest, BuiltFromComparesRendererSerialsInOrder) {
  EXPECT_TRUE(controller.builtFrom(renderers));
  EXPECT_FALSE(controller.builtFrom({renderers[1], renderers[0], renderers[2], renderers[3]}));
  EXPECT_FALSE(controller.builtFrom({renderers[0], renderers[1], renderers[2]}));
  // A new renderer of the same kind is another renderer.
  EXPECT_FALSE(controller.builtFrom({renderers[0], renderers[1], renderers[2], subPaneRenderer(indicator_kind::volume)}));
}

TEST_F(IndicatorControllerTest, AdjustPaneHeightClampsAndTellsOnlyOnChange) {
  struct Case {
    const char* what;
    double start;
    double delta;
    double expected;
    int told;
  };
  const std::vector<Case> cases{
      {"grows to the top", 80, 1000, 600, 1},
      {"shrinks to the bottom", 50, -100, 30, 1},
      {"no change", 80, 0, 80, 0},
      {"already at the top", 600, 5, 600, 0},
      {"NaN delta", 80, std::numeric_limits<double>::quiet_NaN(), 80, 0},
      {"infinite delta", 80, std::numeric_limits<double>::infinity(), 600, 1},
      {"a carried height outside the range is clamped on the next drag", 0, 10, 30, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    a->setPaneHeight(k.start);
    told = 0;
    controller.adjustPaneHeight(a, k.delta);
    EXPECT_EQ(a->paneHeight(), k.expected);
    EXPECT_EQ(told, k.told);
  }
  told = 0;
  controller.adjustPaneHeight(m, 100);
  controller.adjustPaneHeight(stranger, 100);
  controller.adjustPaneHeight(nullptr, 100);
  EXPECT_EQ(told, 0);
  EXPECT_EQ(m->paneHeight(), 0);
  EXPECT_EQ(stranger->paneHeight(), 80);
}

TEST_F(IndicatorControllerTest, AtMostOnePaneIsMaximised) {
  controller.toggleMaximized(a);
  controller.toggleMaximized(b);
  EXPECT_FALSE(a->maximized());
  EXPECT_TRUE(b->maximized());
  controller.toggleMaximized(b);
  EXPECT_FALSE(b->maximized());
  EXPECT_EQ(told, 3);

  controller.toggleMaximized(m);
  controller.toggleMaximized(stranger);
  EXPECT_FALSE(m->maximized());
  EXPECT_FALSE(stranger->maximized());
  EXPECT_EQ(told, 3);
}

TEST_F(IndicatorControllerTest, VisibilityAndRemovalAlwaysTell) {
  controller.toggleVisible(m);
  EXPECT_FALSE(m->visible());
  controller.toggleVisible(stranger);
  EXPECT_FALSE(stranger->visible());
  controller.remove(stranger);
  EXPECT_EQ(order().size(), 4u);
  controller.remove(b);
  EXPECT_EQ(order(), (std::vector{a, m, c}));
  EXPECT_EQ(told, 4);
}

TEST_F(IndicatorControllerTest, MoveUpTakesThePlaceOfTheSubPaneAbove) {
  struct Case {
    const char* what;
    int moved;  // index into [a, m, b, c]
    std::vector<int> expected;
    int told;
  };
  const std::vector<Case> cases{
      {"over a main-pane instance", 2, {2, 0, 1, 3}, 1},
      {"the first sub pane stays", 0, {0, 1, 2, 3}, 0},
      {"a main-pane instance stays", 1, {0, 1, 2, 3}, 0},
      {"next to the pane above", 3, {0, 1, 3, 2}, 1},
  };
  const std::vector<IndicatorInstancePtr> start{a, m, b, c};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    IndicatorController fresh(renderers);
    int freshTold = 0;
    Lifetime l;
    fresh.listen([&freshTold] { ++freshTold; }, l);
    const std::vector<IndicatorInstancePtr> items = fresh.items();
    fresh.moveUp(items[size_t(k.moved)]);
    std::vector<IndicatorInstancePtr> expected;
    for (const int i : k.expected) expected.push_back(items[size_t(i)]);
    EXPECT_EQ(fresh.items(), expected);
    EXPECT_EQ(freshTold, k.told);
  }
  controller.moveUp(stranger);
  EXPECT_EQ(order(), start);
  EXPECT_EQ(told, 0);
}

TEST_F(IndicatorControllerTest, PaneHeightsCarryOverByKind) {
  controller.adjustPaneHeight(b, 120);  // RSI 200
  controller.adjustPaneHeight(c, -30);  // volume 50
  IndicatorController next({subPaneRenderer(indicator_kind::volume), subPaneRenderer(indicator_kind::rsi),
                            subPaneRenderer(indicator_kind::cci), mainPaneRenderer()});
  int nextTold = 0;
  Lifetime l;
  next.listen([&nextTold] { ++nextTold; }, l);
  next.adoptPaneHeights(controller);
  const auto items = next.items();
  EXPECT_EQ(items[0]->paneHeight(), 50);
  EXPECT_EQ(items[1]->paneHeight(), 200);
  EXPECT_EQ(items[2]->paneHeight(), 80);
  EXPECT_EQ(items[3]->paneHeight(), 0);
  EXPECT_EQ(nextTold, 1);
  next.adoptPaneHeights(controller);
  EXPECT_EQ(nextTold, 1);
}

TEST_F(IndicatorControllerTest, ADisposedControllerTellsNoOne) {
  controller.dispose();
  controller.toggleVisible(a);
  controller.remove(a);
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(controller.disposed());
  EXPECT_EQ(order().size(), 3u);
}

}  // namespace
}  // namespace kw
