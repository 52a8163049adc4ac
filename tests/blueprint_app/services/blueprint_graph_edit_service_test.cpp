/*
 * Checks the undo and redo history kept by the graph edit service, using one repeated node move as
 * the edit. Each execute() takes a document and returns the edited one, which the tests feed into
 * the next edit, so they hold every state the history should give back. Undo and redo results are
 * compared with those held documents, and the two depth counters are checked alongside.
 */
#include "blueprint_app/services/blueprint_graph_edit_service.h"

#include "blueprint_app/models/blueprint_move_nodes_command.h"
#include "foundation/scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

BlueprintDocumentPtr oneNodeDocument() {
  return BlueprintDocument::create({.id = "d",
                                    .name = "D",
                                    .version = "1.0.0",
                                    .updatedAtMs = 1,
                                    .nodes = {BlueprintNodeInstance::create("A", "event.on_bar", {})}});
}

// One command serves every edit: it names node A and an offset, while the document is passed to
// execute() separately.
const BlueprintMoveNodesCommand kMove(QSet<QString>{"A"}, QPointF(1, 0));

TEST(BlueprintGraphEditServiceTest, KeepsTwoHundredEdits) {
  ScopedManualTime time;
  BlueprintGraphEditService service;
  std::vector<BlueprintDocumentPtr> docs = {oneNodeDocument()};
  // 201 edits are one more than the 200 the history keeps, so docs ends with 202 entries and
  // docs[0] can no longer be reached by undo.
  for (int i = 0; i < 201; ++i) {
    time->advance(1);
    docs.push_back(service.execute(kMove, docs.back()));
  }
  EXPECT_EQ(service.history().undoDepth().current(), 200);
  // docs[k] is the document after k edits; the first edit's `before` is gone.
  for (int i = 200; i >= 1; --i) ASSERT_EQ(service.undo(), docs[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(service.undo(), nullptr);
  EXPECT_EQ(service.history().undoDepth().current(), 0);
  EXPECT_EQ(service.history().redoDepth().current(), 200);
  // The undo loop stopped at docs[1], so the first redo gives docs[2] and the second docs[3].
  EXPECT_EQ(service.redo(), docs[2]);
  EXPECT_EQ(service.redo()->updatedAtMs(), docs[3]->updatedAtMs());
}

TEST(BlueprintGraphEditServiceTest, ANewEditClearsRedo) {
  ScopedManualTime time;
  BlueprintGraphEditService service;
  const BlueprintDocumentPtr d0 = oneNodeDocument();
  time->advance(10);
  const BlueprintDocumentPtr d1 = service.execute(kMove, d0);
  time->advance(10);
  const BlueprintDocumentPtr d2 = service.execute(kMove, d1);
  EXPECT_EQ(d1->updatedAtMs() + 10, d2->updatedAtMs());

  const BlueprintDocumentPtr back = service.undo();
  EXPECT_EQ(back, d1);
  EXPECT_EQ(back->updatedAtMs(), d1->updatedAtMs());
  EXPECT_EQ(service.history().redoDepth().current(), 1);
  service.execute(kMove, back);
  EXPECT_EQ(service.history().redoDepth().current(), 0);
  // One edit was left after the undo, and the new one makes two.
  EXPECT_EQ(service.history().undoDepth().current(), 2);
  EXPECT_EQ(service.redo(), nullptr);
}

TEST(BlueprintGraphEditServiceTest, ClearHistoryEmptiesBothStacksAndNotifies) {
  BlueprintGraphEditService service;
  Lifetime lifetime;
  std::vector<int> undoDepths;
  service.history().undoDepth().changes([&](const int& d) { undoDepths.push_back(d); }, lifetime);
  const BlueprintDocumentPtr d1 = service.execute(kMove, oneNodeDocument());
  service.execute(kMove, d1);
  service.undo();
  service.clearHistory();
  EXPECT_EQ(service.history().undoDepth().current(), 0);
  EXPECT_EQ(service.history().redoDepth().current(), 0);
  EXPECT_EQ(service.undo(), nullptr);
  EXPECT_EQ(service.redo(), nullptr);
  // The starting depth of 0 is not reported; the values follow two edits, one undo and the clear.
  EXPECT_EQ(undoDepths, (std::vector<int>{1, 2, 1, 0}));
}

}  // namespace
}  // namespace kw
