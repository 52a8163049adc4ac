#include "pages/blueprint/index/graph/blueprint_canvas_groups.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

std::vector<QRectF> boxesOf(const BlueprintDocument& document) {
  std::vector<QRectF> boxes;
  for (const BlueprintNodePtr& node : document.nodes())
    boxes.push_back(blueprintCanvasNodeRect(*node, BlueprintNodeCatalog::instance()));
  return boxes;
}

int overlaps(const std::vector<QRectF>& boxes) {
  int count = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) count += boxes[i].intersects(boxes[j]) ? 1 : 0;
  }
  return count;
}

// The shipped templates place taller cards over the ones below them; spread,
// no two cards cover one another, none moves sideways or up, and the cards
// of one column keep their order.
TEST(BlueprintNodeSpreadTest, EveryShippedTemplateOpensWithoutCoveredCardsInItsOwnOrder) {
  int coveredTemplates = 0;
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    if (!entry.build) continue;
    const BlueprintDocumentPtr placed = entry.build();
    const std::vector<QRectF> before = boxesOf(*placed);
    if (overlaps(before) > 0) ++coveredTemplates;
    const BlueprintDocumentPtr spread = spreadOverlappingBlueprintNodes(placed, BlueprintNodeCatalog::instance());
    const std::vector<QRectF> after = boxesOf(*spread);
    EXPECT_EQ(overlaps(after), 0) << entry.id.toStdString();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i].left(), before[i].left());
      EXPECT_GE(after[i].top(), before[i].top());
      for (size_t j = 0; j < before.size(); ++j) {
        const bool oneColumn = before[i].left() < before[j].right() && before[j].left() < before[i].right();
        if (oneColumn && before[i].top() < before[j].top()) {
          EXPECT_LT(after[i].top(), after[j].top());
        }
      }
    }
    EXPECT_EQ(spreadOverlappingBlueprintNodes(spread, BlueprintNodeCatalog::instance()), spread)
        << "a spread document stays as it is";
  }
  EXPECT_GT(coveredTemplates, 0);
}

TEST(BlueprintNodeSpreadTest, CardsSideBySideOrStackedWithRoomStayWhereTheyAre) {
  const BlueprintDocumentPtr clear = BlueprintDocument::create(
      {.id = "clear",
       .nodes = {BlueprintNodeInstance::create("a", "event.on_bar_close", {0, 0}),
                 BlueprintNodeInstance::create("b", "event.on_bar_close", {240, 0}),
                 BlueprintNodeInstance::create("c", "event.on_bar_close", {0, 400})}});
  EXPECT_EQ(spreadOverlappingBlueprintNodes(clear, BlueprintNodeCatalog::instance()), clear);

  // Two cards on one spot cannot be told apart by spreading; one just under
  // another moves down to the gap below it.
  const BlueprintDocumentPtr stacked = BlueprintDocument::create(
      {.id = "stacked",
       .nodes = {BlueprintNodeInstance::create("a", "market.get_ohlcv", {100, 100}),
                 BlueprintNodeInstance::create("b", "market.get_ohlcv", {100, 130})}});
  const std::vector<QRectF> boxes =
      boxesOf(*spreadOverlappingBlueprintNodes(stacked, BlueprintNodeCatalog::instance()));
  EXPECT_EQ(boxes[0].topLeft(), QPointF(100, 100));
  EXPECT_EQ(boxes[1].left(), 100);
  EXPECT_NEAR(boxes[1].top(), boxes[0].bottom() + kBlueprintNodeSpreadGap, 1);
}

}  // namespace
}  // namespace kw
