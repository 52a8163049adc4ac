#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/index/graph/blueprint_canvas_group_edits.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/scoped_locale.h"

namespace kw {
namespace {

using Handle = BlueprintCanvasGroupResizeHandle;
using Edges = QHash<QString, double>;

BlueprintCanvasGroup board(const QString& id, QStringList members, bool composite = false, bool collapsed = false,
                           std::optional<QRectF> frame = std::nullopt) {
  BlueprintCanvasGroup group;
  group.id = id;
  group.title = QStringLiteral("Board ") + id;
  group.color = QStringLiteral("#2F80ED");
  group.nodeIds = std::move(members);
  group.composite = composite;
  group.collapsed = collapsed;
  if (frame) {
    group.frameLeft = frame->left();
    group.frameTop = frame->top();
    group.frameWidth = frame->width();
    group.frameHeight = frame->height();
  }
  return group;
}

Value boards(const std::vector<BlueprintCanvasGroup>& groups) {
  ValueList list;
  for (const BlueprintCanvasGroup& group : groups) list.push_back(group.toJson());
  return Value::object({{"canvasGroups", Value(std::move(list))}});
}

class BlueprintGroupEditsTest : public test::BlueprintControllerFixture {
 protected:
  // Nodes a at (100, 100), b at (400, 100) and c far off at (2000, 100).
  BlueprintController& openBoards(const std::vector<BlueprintCanvasGroup>& groups) {
    return openDocuments({editorDocument(
        "bp",
        {placedNode("a", "tool.add", {100, 100}), placedNode("b", "tool.add", {400, 100}),
         placedNode("c", "tool.add", {2000, 100})},
        {}, groups.empty() ? Value() : boards(groups))});
  }
  QRectF box(const QString& nodeId) { return controller->resolveCanvasNodeRect(*controller->nodeById(nodeId)); }
  int undoDepth() { return controller->graphEdit().history().undoDepth().current(); }
  BlueprintCanvasGroup newest() { return controller->canvasGroupsForDocument(activeDocument())->back(); }
  bool draw(QPointF from, QPointF to) {
    controller->startCanvasGroupCreateDrag(from);
    controller->updateCanvasGroupCreateDrag(to);
    return controller->finishCanvasGroupCreateDrag();
  }

  test::ScopedLocale locale{kLocaleEnUs};
};

TEST_F(BlueprintGroupEditsTest, GroupingTheSelectionMakesTheNextNumberedCollapsedCompositeAndEntersIt) {
  BlueprintController& editor = openBoards({board("g1", {"a"}), board("g2", {"b"})});
  editor.state().selectedNodeIds.set({"c", "a", "b"});
  ASSERT_TRUE(editor.createCanvasGroupFromSelection());

  const BlueprintCanvasGroup group = newest();
  EXPECT_TRUE(group.id.startsWith("group_"));
  EXPECT_EQ(group.title, "Block 3");
  EXPECT_EQ(group.color, "#F2994A");
  EXPECT_TRUE(group.collapsed);
  EXPECT_TRUE(group.composite);
  EXPECT_EQ(group.nodeIds, QStringList({"a", "b", "c"}));
  EXPECT_EQ(editor.state().selectedCanvasGroupId.current(), group.id);
  EXPECT_TRUE(editor.state().selectedNodeIds.current().isEmpty());
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList({group.id}));
  EXPECT_EQ(lastLog(), "Background board created: Block 3");
  EXPECT_EQ(editor.logRecords().at(1).message, "Entered group node: Block 3");
  EXPECT_EQ(undoDepth(), 1);

  editor.undoGraphEdit();
  EXPECT_EQ(editor.canvasGroupsForDocument(activeDocument())->size(), 2u);
  EXPECT_TRUE(editor.state().canvasGroupScopeStack.current().isEmpty());
}

TEST_F(BlueprintGroupEditsTest, GroupingWithNothingSelectedWarns) {
  BlueprintController& editor = openBoards({});
  editor.state().selectedNodeIds.set({"gone"});
  EXPECT_FALSE(editor.createCanvasGroupFromSelection());
  EXPECT_EQ(lastLogLevel(), "WARN");
  EXPECT_EQ(lastLog(), "Failed to create background board: select at least one node first");
  EXPECT_TRUE(editor.canvasGroupsForDocument(activeDocument())->empty());
}

TEST_F(BlueprintGroupEditsTest, NewGroupsTakeThePaletteInTurn) {
  const std::vector<std::pair<int, QString>> cases{
      {0, "#2F80ED"}, {1, "#27AE60"}, {2, "#F2994A"}, {3, "#EB5757"}, {4, "#9B51E0"}, {5, "#56CCF2"}, {6, "#2F80ED"}};
  for (const auto& [existing, color] : cases) {
    EXPECT_EQ(blueprintCanvasGroupPaletteColor(existing), color) << existing;
  }
  EXPECT_EQ(blueprintCanvasGroupResizeHandleName(Handle::bottomLeft), "BlueprintCanvasGroupResizeHandle.bottomLeft");
}

TEST_F(BlueprintGroupEditsTest, DrawnRectanglesCreatePlainFramedGroupsOfTheNodesTheyTouch) {
  BlueprintController& editor = openBoards({});
  const QRectF a = box("a");
  struct Case {
    const char* name;
    QPointF from, to;
    bool created;
    QStringList members;
  };
  const std::vector<Case> cases{
      {"too small", {50, 50}, {80, 70}, false, {}},
      // Drawn from the bottom right: the rectangle is normalised.
      {"around a and b", {700, 300}, {50, 50}, true, {"a", "b"}},
      {"empty space", {3000, 3000}, {3300, 3200}, true, {}},
      {"touching a's left edge only", {a.left() - 100, a.top()}, {a.left(), a.bottom()}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = editor.canvasGroupsForDocument(activeDocument())->size();
    editor.startCanvasGroupCreateMode();
    EXPECT_EQ(draw(c.from, c.to), c.created);
    EXPECT_FALSE(editor.state().canvasGroupCreateRect.current());
    EXPECT_EQ(editor.state().isCanvasGroupCreateMode.current(), !c.created);
    ASSERT_EQ(editor.canvasGroupsForDocument(activeDocument())->size(), before + (c.created ? 1 : 0));
    if (!c.created) continue;
    const BlueprintCanvasGroup group = newest();
    const QRectF r = QRectF(c.from, c.to).normalized();
    EXPECT_EQ(group.nodeIds, c.members);
    EXPECT_FALSE(group.collapsed);
    EXPECT_FALSE(group.composite);
    EXPECT_EQ(group.frameRect(), r);
    EXPECT_EQ(editor.state().selectedCanvasGroupId.current(), group.id);
    EXPECT_TRUE(editor.state().canvasGroupScopeStack.current().isEmpty());
    if (c.members.isEmpty()) {
      EXPECT_EQ(QList<double>({group.paddingLeft, group.paddingTop, group.paddingRight, group.paddingBottom}),
                QList<double>({20, 42, 20, 20}));
    } else {
      const QRectF united = box("a").united(box("b"));
      EXPECT_EQ(QList<double>({group.paddingLeft, group.paddingTop, group.paddingRight, group.paddingBottom}),
                QList<double>({united.left() - r.left(), united.top() - r.top(), r.right() - united.right(),
                               r.bottom() - united.bottom()}));
    }
  }
  // Numbered after the groups before them.
  EXPECT_EQ(newest().title, "Block 3");
}

TEST_F(BlueprintGroupEditsTest, DrawingIsIgnoredOutsideDrawMode) {
  BlueprintController& editor = openBoards({});
  EXPECT_FALSE(draw({0, 0}, {500, 500}));
  EXPECT_FALSE(editor.state().canvasGroupCreateStart.current());
  EXPECT_TRUE(editor.canvasGroupsForDocument(activeDocument())->empty());
}

TEST_F(BlueprintGroupEditsTest, InsideAnEnteredCompositeGroupADrawnRectangleTakesOnlyItsMembers) {
  BlueprintController& editor = openBoards({board("g", {"a"}, true, true)});
  editor.enterCanvasGroup("g");
  editor.startCanvasGroupCreateMode();
  ASSERT_TRUE(draw({0, 0}, {800, 400}));
  EXPECT_EQ(newest().nodeIds, QStringList({"a"}));
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList({"g"}));
}

TEST_F(BlueprintGroupEditsTest, ResizingClampsEachHandleAtTheSmallestFrame) {
  // Frame from (100, 100) to (400, 300).
  const QRectF frame(100, 100, 300, 200);
  struct Case {
    Handle handle;
    QPointF delta;
    Edges edges;
  };
  const std::vector<Case> cases{
      {Handle::left, {500, 0}, {{"left", 320}, {"top", 100}, {"right", 400}, {"bottom", 300}}},
      {Handle::right, {-500, 0}, {{"left", 100}, {"top", 100}, {"right", 180}, {"bottom", 300}}},
      {Handle::top, {0, 500}, {{"left", 100}, {"top", 220}, {"right", 400}, {"bottom", 300}}},
      {Handle::bottom, {0, -500}, {{"left", 100}, {"top", 100}, {"right", 400}, {"bottom", 180}}},
      {Handle::topLeft, {-10, -20}, {{"left", 90}, {"top", 80}, {"right", 400}, {"bottom", 300}}},
      {Handle::topRight, {10, -20}, {{"left", 100}, {"top", 80}, {"right", 410}, {"bottom", 300}}},
      {Handle::bottomLeft, {-10, 20}, {{"left", 90}, {"top", 100}, {"right", 400}, {"bottom", 320}}},
      {Handle::bottomRight, {10, 20}, {{"left", 100}, {"top", 100}, {"right", 410}, {"bottom", 320}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resizedBlueprintCanvasGroupEdges({}, c.handle, c.delta, frame), c.edges)
        << blueprintCanvasGroupResizeHandleName(c.handle).toStdString();
  }
  // Without a frame the handles change the paddings, down to 8 (28 at the top).
  EXPECT_EQ(resizedBlueprintCanvasGroupEdges({}, Handle::topLeft, {50, 50}, std::nullopt),
            Edges({{"left", 8}, {"top", 28}, {"right", 20}, {"bottom", 20}}));
  EXPECT_EQ(resizedBlueprintCanvasGroupEdges({}, Handle::bottomRight, {10, -50}, std::nullopt),
            Edges({{"left", 20}, {"top", 42}, {"right", 30}, {"bottom", 8}}));
}

TEST_F(BlueprintGroupEditsTest, ACommittedResizeWritesTheClampedFrameInOneStep) {
  BlueprintController& editor = openBoards({board("g", {"a"}, false, false, QRectF(100, 100, 300, 200))});
  editor.startCanvasGroupResize("g", Handle::left);
  EXPECT_EQ(editor.state().canvasGroupResizeHandle.current(), Handle::left);
  editor.updateCanvasGroupResize({250, 0});
  editor.updateCanvasGroupResize({250, 0});
  EXPECT_EQ(editor.state().canvasGroupResizeEdges.current().value("left"), 320);
  editor.commitCanvasGroupResize();
  EXPECT_EQ(editor.canvasGroupById("g")->frameRect(), QRectF(320, 100, 80, 200));
  EXPECT_FALSE(editor.state().resizingCanvasGroupId.current());
  EXPECT_TRUE(editor.state().canvasGroupResizeEdges.current().isEmpty());
  EXPECT_EQ(undoDepth(), 1);

  // A resize that ends where it started records nothing; a cancelled one neither.
  editor.startCanvasGroupResize("g", Handle::top);
  editor.commitCanvasGroupResize();
  editor.startCanvasGroupResize("g", Handle::top);
  editor.updateCanvasGroupResize({0, 40});
  editor.cancelCanvasGroupResize();
  EXPECT_FALSE(editor.state().resizingCanvasGroupId.current());
  EXPECT_EQ(undoDepth(), 1);
}

TEST_F(BlueprintGroupEditsTest, ACollapsedGroupDoesNotResize) {
  BlueprintController& editor = openBoards({board("g", {"a"}, true, true)});
  editor.startCanvasGroupResize("g", Handle::right);
  editor.startCanvasGroupResize("missing", Handle::right);
  EXPECT_FALSE(editor.state().resizingCanvasGroupId.current());
  EXPECT_TRUE(editor.state().canvasGroupResizeEdges.current().isEmpty());
}

TEST_F(BlueprintGroupEditsTest, UpdatingChangesOnlyTheGivenFieldsAndRecordsNothingWhenEqual) {
  BlueprintController& editor = openBoards({board("g", {"a"})});
  const BlueprintCanvasGroup before = *editor.canvasGroupById("g");
  EXPECT_FALSE(editor.updateCanvasGroup("g", {.title = before.title, .color = before.color}));
  EXPECT_FALSE(editor.updateCanvasGroup("missing", {.title = QString("X")}));
  EXPECT_EQ(undoDepth(), 0);

  ASSERT_TRUE(editor.updateCanvasGroup("g", {.title = QString("Trend"), .nodeIds = QStringList{"a", "b"}}));
  const BlueprintCanvasGroup after = *editor.canvasGroupById("g");
  EXPECT_EQ(after.title, "Trend");
  EXPECT_EQ(after.color, before.color);
  EXPECT_EQ(after.nodeIds, QStringList({"a"}));
  EXPECT_EQ(undoDepth(), 1);

  EXPECT_TRUE(editor.toggleCanvasGroupCollapsed("g"));
  EXPECT_TRUE(editor.canvasGroupById("g")->collapsed);
  EXPECT_TRUE(editor.toggleCanvasGroupCollapsed("g"));
  EXPECT_FALSE(editor.canvasGroupById("g")->collapsed);
  EXPECT_FALSE(editor.toggleCanvasGroupCollapsed("missing"));
}

TEST_F(BlueprintGroupEditsTest, CompositeOffExpandsTheGroupAndLeavesItOnCollapsesIt) {
  BlueprintController& editor = openBoards({board("outer", {"a", "b"}, true, true), board("g", {"a"}, true, true)});
  editor.enterCanvasGroup("outer");
  editor.enterCanvasGroup("g");
  ASSERT_TRUE(editor.updateCanvasGroup("g", {.composite = false}));
  EXPECT_FALSE(editor.canvasGroupById("g")->composite);
  EXPECT_FALSE(editor.canvasGroupById("g")->collapsed);
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList({"outer"}));

  // As the group's menu switches it back on.
  ASSERT_TRUE(editor.updateCanvasGroup("g", {.collapsed = true, .composite = true}));
  EXPECT_TRUE(editor.canvasGroupById("g")->composite);
  EXPECT_TRUE(editor.canvasGroupById("g")->collapsed);
}

TEST_F(BlueprintGroupEditsTest, EnteringTakesOnlyCompositeGroupsAndNotTheOneOnTop) {
  BlueprintController& editor = openBoards({board("plain", {"b"}), board("g", {"a"}, true, true)});
  editor.enterCanvasGroup("plain");
  editor.enterCanvasGroup("missing");
  EXPECT_TRUE(editor.state().canvasGroupScopeStack.current().isEmpty());

  editor.state().selectedNodeIds.set({"a"});
  editor.enterCanvasGroup("g");
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList({"g"}));
  EXPECT_EQ(editor.state().selectedCanvasGroupId.current(), "g");
  EXPECT_EQ(editor.selectedCanvasGroup()->id, "g");
  EXPECT_TRUE(editor.state().selectedNodeIds.current().isEmpty());
  EXPECT_EQ(lastLog(), "Entered group node: Board g");
  const size_t logs = editor.logRecords().size();
  editor.enterCanvasGroup("g");
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList({"g"}));
  EXPECT_EQ(editor.logRecords().size(), logs);

  editor.state().selectedNodeId.set("a");
  editor.exitAllCanvasGroupViews();
  EXPECT_TRUE(editor.state().canvasGroupScopeStack.current().isEmpty());
  EXPECT_FALSE(editor.state().selectedCanvasGroupId.current());
  EXPECT_FALSE(editor.state().selectedNodeId.current());
  EXPECT_FALSE(editor.selectedCanvasGroup());
}

TEST_F(BlueprintGroupEditsTest, EncapsulatingTurnsTheSelectedGroupOrTheSelectedNodesIntoAnEnteredComposite) {
  BlueprintController& editor = openBoards({board("plain", {"b"})});
  editor.selectCanvasGroup("plain");
  ASSERT_TRUE(editor.encapsulateSelectionAsComposite());
  EXPECT_TRUE(editor.canvasGroupById("plain")->composite);
  EXPECT_TRUE(editor.canvasGroupById("plain")->collapsed);
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList({"plain"}));

  editor.exitAllCanvasGroupViews();
  editor.state().selectedNodeIds.set({"c"});
  ASSERT_TRUE(editor.encapsulateSelectionAsComposite());
  EXPECT_EQ(newest().nodeIds, QStringList({"c"}));
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList({newest().id}));
}

TEST_F(BlueprintGroupEditsTest, ANodeAddedInsideAnEnteredGroupJoinsItInTheSameStep) {
  BlueprintController& editor = openBoards({board("g", {"a"}, true, true)});
  editor.enterCanvasGroup("g");
  editor.addNodeFromSchema(*BlueprintNodeCatalog::instance().schemaById("tool.add"), {120, 400});
  const QString added = *editor.state().selectedNodeId.current();
  EXPECT_EQ(editor.canvasGroupById("g")->nodeIds, QStringList({"a", added}));
  EXPECT_EQ(undoDepth(), 1);
}

}  // namespace
}  // namespace kw
