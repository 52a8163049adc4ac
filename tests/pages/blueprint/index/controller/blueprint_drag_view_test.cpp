#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/scoped_locale.h"

#include <QSet>

#include <list>

namespace kw {
namespace {

// Nodes of a schema the catalog does not know have no port rows: a drawn
// box of 228 x 46 (36 + 10), 228 x 61 with a note.
BlueprintNodePtr bare(const QString& id, QPointF position, const QString& note = {}) {
  return BlueprintNodeInstance::create(id, QStringLiteral("test.bare"), position, note, {});
}

Value board(const QString& id, const QStringList& members, std::optional<QRectF> frame = {}) {
  ValueList ids;
  for (const QString& member : members) ids.push_back(member);
  Value map = Value::object({{"id", id}, {"title", id}, {"composite", true}, {"nodeIds", Value(std::move(ids))}});
  if (frame) {
    map.insert("frameLeft", frame->left());
    map.insert("frameTop", frame->top());
    map.insert("frameWidth", frame->width());
    map.insert("frameHeight", frame->height());
  }
  return map;
}

Value boards(ValueList groups) { return Value::object({{"canvasGroups", Value(std::move(groups))}}); }

class BlueprintDragViewTest : public test::BlueprintControllerFixture {
 protected:
  // Three bare nodes: a at the origin, b to its right, c below.
  BlueprintController& openThree(const Value& metadata = {}) {
    return openDocuments({editorDocument(
        "bp", {bare("a", {0, 0}), bare("b", {300, 0}), bare("c", {0, 200})}, {}, metadata)});
  }
  // Starts over with a new controller, for the next case of a table.
  void fresh() {
    if (controller) controller->onClose();
    controller.reset();
  }
  QPointF position(const QString& id) const { return controller->nodeById(id)->position(); }
  int undoDepth() const { return controller->graphEdit().history().undoDepth().current(); }
  // Every value the notifier announces from now on.
  std::vector<QPointF>& record(ObservableValue<QPointF>& notifier) {
    auto& seen = recorded.emplace_back();
    notifier.changes([&seen](const QPointF& value) { seen.push_back(value); }, listening);
    return seen;
  }

  test::ScopedLocale locale{kLocaleEnUs};
  std::list<std::vector<QPointF>> recorded;
  Lifetime listening;
};

TEST_F(BlueprintDragViewTest, MovesWithinOneFrameReachEachDraggedNodeOnceWithTheirSum) {
  BlueprintController& editor = openThree();
  const BlueprintDocumentPtr before = activeDocument();
  std::vector<QPointF>& a = record(editor.nodeDragOffsetListenableFor("a"));
  std::vector<QPointF>& b = record(editor.nodeDragOffsetListenableFor("b"));
  std::vector<QPointF>& c = record(editor.nodeDragOffsetListenableFor("c"));
  editor.startNodeDrag({"a", "b"});
  EXPECT_TRUE(editor.isNodeDragging());
  for (int i = 0; i < 5; ++i) editor.updateNodeDragOffset({2, 3});
  EXPECT_TRUE(a.empty());
  time->runPending();
  EXPECT_EQ(a, std::vector<QPointF>{QPointF(10, 15)});
  EXPECT_EQ(b, std::vector<QPointF>{QPointF(10, 15)});
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(editor.nodeDragOffsetNotifier().current(), QPointF(10, 15));
  // The preview leaves the document, its history and the selection alone.
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(undoDepth(), 0);

  editor.updateNodeDragOffset({1, 1});
  EXPECT_EQ(editor.syncDraggingNodeOffset(), QPointF(11, 16));
  time->runPending();  // the scheduled flush finds nothing left
  EXPECT_EQ(a.size(), 2u);
}

TEST_F(BlueprintDragViewTest, ACommittedDragIsOneUndoStepAndResetsThePreview) {
  BlueprintController& editor = openThree();
  ObservableValue<QPointF>& preview = editor.nodeDragOffsetListenableFor("a");
  editor.startNodeDrag({"a", "b"});
  editor.updateNodeDragOffset({10, 20});
  editor.commitNodeDrag();  // applies the movement no frame has applied yet
  EXPECT_EQ(position("a"), QPointF(10, 20));
  EXPECT_EQ(position("b"), QPointF(310, 20));
  EXPECT_EQ(position("c"), QPointF(0, 200));
  EXPECT_EQ(undoDepth(), 1);
  EXPECT_FALSE(editor.isNodeDragging());
  EXPECT_TRUE(editor.nodeDragPreviewIds().isEmpty());
  EXPECT_EQ(preview.current(), QPointF());
  EXPECT_EQ(editor.nodeDragOffsetNotifier().current(), QPointF());

  editor.undoGraphEdit();
  EXPECT_EQ(position("a"), QPointF(0, 0));
}

TEST_F(BlueprintDragViewTest, AZeroMoveACancelAndACommitWithoutADragRecordNothing) {
  BlueprintController& editor = openThree();
  const BlueprintDocumentPtr before = activeDocument();
  editor.commitNodeDrag();
  editor.startNodeDrag({"a"});
  editor.updateNodeDragOffset({5, 5});
  editor.updateNodeDragOffset({-5, -5});
  editor.commitNodeDrag();
  editor.startNodeDrag({"a"});
  editor.updateNodeDragOffset({5, 5});
  editor.cancelNodeDrag();
  time->runPending();
  EXPECT_EQ(editor.nodeDragOffsetNotifier().current(), QPointF());
  editor.commitNodeDrag();
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(undoDepth(), 0);
  // Without a drag, movement goes nowhere.
  editor.updateNodeDragOffset({5, 5});
  time->runPending();
  EXPECT_EQ(editor.nodeDragOffsetNotifier().current(), QPointF());
}

TEST_F(BlueprintDragViewTest, ABoardDraggedByItsTitleMovesItsMembersAndFrameInOneStep) {
  struct Case {
    QStringList members;
    std::optional<QRectF> storedFrame;  // none: drawn around the members
  };
  for (const Case& c : {Case{{"a", "b", "c"}, QRectF(-20, -42, 600, 320)}, Case{{"a", "b", "c"}, std::nullopt},
                        Case{{}, QRectF(-20, -42, 600, 320)}}) {
    SCOPED_TRACE(c.members.join(",").toStdString() + (c.storedFrame ? " framed" : " derived"));
    fresh();
    BlueprintController& editor = openThree(boards({board("g", c.members, c.storedFrame)}));
    const QRectF before = *editor.canvasGroupById("g")->frameRect();
    editor.startNodeDrag(c.members, QStringLiteral(" g "));
    EXPECT_EQ(editor.draggingCanvasGroupId(), std::optional<QString>("g"));
    editor.updateNodeDragOffset({30, 40});
    editor.commitNodeDrag();
    EXPECT_EQ(*editor.canvasGroupById("g")->frameRect(), before.translated(30, 40));
    EXPECT_EQ(position("a"), c.members.isEmpty() ? QPointF(0, 0) : QPointF(30, 40));
    EXPECT_EQ(position("c"), c.members.isEmpty() ? QPointF(0, 200) : QPointF(30, 240));
    EXPECT_EQ(undoDepth(), 1);
    EXPECT_FALSE(editor.draggingCanvasGroupId());
    editor.undoGraphEdit();
    EXPECT_EQ(*editor.canvasGroupById("g")->frameRect(), before);
    EXPECT_EQ(position("a"), QPointF(0, 0));
  }
}

TEST_F(BlueprintDragViewTest, DroppingNodesMovesTheirMembershipUnlessTheSourceIsEntered) {
  struct Case {
    bool enteredSource;
    QStringList source;
  };
  for (const Case& c : {Case{false, {"c"}}, Case{true, {"a", "b", "c"}}}) {
    SCOPED_TRACE(c.enteredSource);
    fresh();
    // Board B is empty, so it needs a frame to exist.
    BlueprintController& editor =
        openThree(boards({board("A", {"a", "b", "c"}), board("B", {}, QRectF(600, 0, 200, 200)), board("C", {"a"})}));
    if (c.enteredSource) editor.state().canvasGroupScopeStack.set({"A"});
    editor.startNodeDrag({"b", "a"});
    editor.updateNodeDragOffset({600, 0});
    editor.commitNodeDragToCanvasGroup({"A", " "}, QStringLiteral("B"));
    EXPECT_EQ(editor.canvasGroupById("A")->nodeIds, c.source);
    EXPECT_EQ(editor.canvasGroupById("B")->nodeIds, QStringList({"b", "a"}));
    EXPECT_EQ(editor.canvasGroupById("C")->nodeIds, QStringList({"a"}));  // not a source: kept
    EXPECT_EQ(position("a"), QPointF(600, 0));
    EXPECT_EQ(undoDepth(), 1);
    editor.undoGraphEdit();
    EXPECT_EQ(editor.canvasGroupById("A")->nodeIds, QStringList({"a", "b", "c"}));
    EXPECT_EQ(position("a"), QPointF(0, 0));
  }
}

TEST_F(BlueprintDragViewTest, DroppingOntoTheirOwnBoardWithoutMovingRecordsNothing) {
  BlueprintController& editor = openThree(boards({board("A", {"a", "b"})}));
  const BlueprintDocumentPtr before = activeDocument();
  editor.startNodeDrag({"a", "b"});
  editor.commitNodeDragToCanvasGroup({"A"}, QStringLiteral("A"));
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(undoDepth(), 0);
  EXPECT_FALSE(editor.isNodeDragging());
}

TEST_F(BlueprintDragViewTest, TogglingKeepsAPrimaryNodeWhileAnyIsSelected) {
  BlueprintController& editor = openThree();
  editor.state().selectedCanvasGroupId.set(QStringLiteral("g"));
  editor.state().selectedConnectionId.set(QStringLiteral("w"));
  struct Step {
    QString toggled;
    QSet<QString> selected;
    std::optional<QString> primary;
  };
  for (const Step& s : {Step{"a", {"a"}, "a"}, Step{"c", {"a", "c"}, "c"}, Step{"b", {"a", "b", "c"}, "b"},
                        Step{"b", {"a", "c"}, "a"}, Step{"missing", {"a", "c"}, "a"}, Step{"c", {"a"}, "a"},
                        Step{"a", {}, std::nullopt}}) {
    SCOPED_TRACE(s.toggled.toStdString());
    editor.toggleNodeSelection(s.toggled);
    EXPECT_EQ(editor.state().selectedNodeIds.current(), s.selected);
    EXPECT_EQ(editor.state().selectedNodeId.current(), s.primary);
  }
  EXPECT_FALSE(editor.state().selectedCanvasGroupId.current());
  EXPECT_FALSE(editor.state().selectedConnectionId.current());
  EXPECT_EQ(editor.selectedNode(), nullptr);
}

TEST_F(BlueprintDragViewTest, SettingTheSelectionKeepsOnlyNodesAndKeepsAWireWhenNoneRemains) {
  BlueprintController& editor = openThree();
  editor.state().selectedConnectionId.set(QStringLiteral("w"));
  editor.setSelectedNodes({"zz", "yy"});
  EXPECT_TRUE(editor.state().selectedNodeIds.current().isEmpty());
  EXPECT_FALSE(editor.state().selectedNodeId.current());
  EXPECT_EQ(editor.state().selectedConnectionId.current(), std::optional<QString>("w"));

  editor.setSelectedNodes({"zz", "c", "a"});
  EXPECT_EQ(editor.state().selectedNodeIds.current(), QSet<QString>({"a", "c"}));
  EXPECT_EQ(editor.selectedNode()->id(), "c");
  EXPECT_FALSE(editor.state().selectedConnectionId.current());
}

TEST_F(BlueprintDragViewTest, TheRubberBandSelectsTheDrawnBoxesItStrictlyOverlaps) {
  // c carries a note: its drawn box reaches y 261 (200 + 51 + 10).
  struct Case {
    QPointF from, to;
    QSet<QString> selected;
  };
  for (const Case& c : {
           Case{{0, 0}, {1, 1}, {"b"}},                    // a click keeps the selection
           Case{{100, -20}, {101, 30}, {"a"}},             // 1 by 50 is a band
           Case{{228, 0}, {300, 10}, {}},                  // touching edges are no overlap
           Case{{10, 258}, {5, 256}, {"c"}},               // drawn with its note, either direction
           Case{{-5, -5}, {600, 400}, {"a", "b", "c"}},
       }) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.from.x()).arg(c.from.y()).toStdString());
    fresh();
    BlueprintController& editor =
        openDocuments({editorDocument("bp", {bare("a", {0, 0}), bare("b", {300, 0}), bare("c", {0, 200}, "n")})});
    editor.setSelectedNodes({"b"});
    editor.updateCanvasSelection(c.to);  // no band started: nothing
    EXPECT_FALSE(editor.state().selectionRect.current());
    editor.startCanvasSelection(c.from);
    editor.updateCanvasSelection(c.to);
    EXPECT_EQ(editor.state().selectionRect.current(), QRectF(c.from, c.to));
    editor.finishCanvasSelection();
    EXPECT_EQ(editor.state().selectedNodeIds.current(), c.selected);
    EXPECT_FALSE(editor.state().selectionRect.current());
    EXPECT_FALSE(editor.state().selectionStart.current());
  }
}

TEST_F(BlueprintDragViewTest, PanningAppliesOncePerFrameAndLeavesTheCommittedOffset) {
  BlueprintController& editor = make();
  editor.setCanvasOffset({10, 10});
  std::vector<QPointF>& live = record(editor.canvasOffsetNotifier());
  editor.panCanvas({});
  editor.panCanvas({5, 0});
  editor.panCanvas({0, 7});
  EXPECT_TRUE(live.empty());
  time->runPending();
  EXPECT_EQ(live, std::vector<QPointF>{QPointF(15, 17)});
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(10, 10));
  editor.commitCanvasPanOffset();
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(15, 17));
}

TEST_F(BlueprintDragViewTest, ZoomingAboutAPointKeepsTheCanvasPointUnderIt) {
  struct Case {
    double from, requested, to;
  };
  const QPointF focal(400, 300);
  for (const Case& c : {Case{1.0, 2.5, 2.0}, Case{1.0, 0.1, 0.4}, Case{1.2, 1.5, 1.5}, Case{1.0, 1.00005, 1.0}}) {
    SCOPED_TRACE(c.requested);
    fresh();
    BlueprintController& editor = make();
    editor.setCanvasZoom(c.from);
    editor.setCanvasOffset({100, 40});
    editor.panCanvas({20, 10});  // pending: committed first
    const QPointF under = (focal - QPointF(120, 50)) / c.from;
    editor.zoomCanvasAt(focal, c.requested);
    EXPECT_DOUBLE_EQ(editor.state().zoom.current(), c.to);
    const QPointF offset = editor.canvasOffsetNotifier().current();
    EXPECT_EQ(editor.state().canvasOffset.current(), offset);
    const QPointF after = (focal - offset) / c.to;
    EXPECT_NEAR(after.x(), under.x(), 1e-9);
    EXPECT_NEAR(after.y(), under.y(), 1e-9);
    if (c.to == c.from) {
      EXPECT_EQ(offset, QPointF(120, 50));
    }
  }
}

TEST_F(BlueprintDragViewTest, CutAnswersTrueOnlyWhenNodesWereRemoved) {
  BlueprintController& editor = openThree();
  EXPECT_FALSE(editor.cutSelectedNodes());
  EXPECT_EQ(lastLogLevel(), "WARN");
  EXPECT_EQ(activeDocument()->nodes().size(), 3u);

  editor.setSelectedNodes({"a"});
  EXPECT_TRUE(editor.cutSelectedNodes());
  EXPECT_EQ(lastLog(), "Selected nodes were cut");
  EXPECT_EQ(lastLogLevel(), "INFO");
  EXPECT_FALSE(editor.nodeById("a"));
  EXPECT_TRUE(editor.pasteClipboardNodes());

  fresh();
  const BlueprintDocumentPtr locked =
      editorDocument("bp", {bare("a", {0, 0})}, {}, Value::object({{"sourceAvailable", false}}));
  ASSERT_TRUE(BlueprintController::isProtectedRuntimeDocument(*locked));
  BlueprintController& protectedEditor = openDocuments({locked});
  protectedEditor.setSelectedNodes({"a"});
  EXPECT_FALSE(protectedEditor.cutSelectedNodes());
  EXPECT_NE(lastLog(), "Selected nodes were cut");
  EXPECT_EQ(activeDocument(), locked);
}

}  // namespace
}  // namespace kw
