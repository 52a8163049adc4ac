#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/index/graph/blueprint_canvas_groups.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/scoped_locale.h"

namespace kw {
namespace {

Value group(const QString& id, const QString& title, const QStringList& members, const Value& frame = {}) {
  ValueList ids;
  for (const QString& member : members) ids.push_back(member);
  Value map = Value::object({{"id", id}, {"title", title}, {"composite", true}, {"nodeIds", Value(std::move(ids))}});
  if (frame.isList()) {
    map.insert("frameLeft", frame.at(0));
    map.insert("frameTop", frame.at(1));
    map.insert("frameWidth", frame.at(2));
    map.insert("frameHeight", frame.at(3));
  }
  return map;
}

Value groupsMetadata(ValueList groups) { return Value::object({{"canvasGroups", Value(std::move(groups))}}); }

class BlueprintCanvasTest : public test::BlueprintControllerFixture {
 protected:
  // Screen ids of every rebuild asked for from now on.
  std::vector<QSet<QString>>& recordUpdates() {
    controller->updates().subscribe([this](const QSet<QString>& ids) { updates.push_back(ids); }, recording);
    return updates;
  }

  test::ScopedLocale locale{kLocaleEnUs};
  std::vector<QSet<QString>> updates;
  Lifetime recording;
};

TEST_F(BlueprintCanvasTest, ZoomStepsStayWithinTheirLimits) {
  struct Case {
    double from;
    bool in;
    double to;
  };
  BlueprintController& editor = make();
  for (const Case c : {Case{1.95, true, 2.0}, Case{2.0, true, 2.0}, Case{0.45, false, 0.4}, Case{1.0, true, 1.1}}) {
    editor.setCanvasZoom(c.from);
    c.in ? editor.zoomIn() : editor.zoomOut();
    EXPECT_DOUBLE_EQ(editor.state().zoom.current(), c.to) << c.from;
  }
}

TEST_F(BlueprintCanvasTest, ZoomCommitsThePendingPanFirst) {
  BlueprintController& editor = make();
  editor.setCanvasOffset({10, 10});
  editor.addPendingCanvasPanDelta({5, -5});
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(10, 10));
  editor.setCanvasZoom(1.5);
  EXPECT_EQ(editor.canvasOffsetNotifier().current(), QPointF(15, 5));
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(15, 5));
}

TEST_F(BlueprintCanvasTest, ActivationBeforeASizeCentresOnceTheFirstPositiveSizeArrives) {
  // One bare node at the origin: 228 x 46, centred in 800 x 600 at
  // (400 - 114, 300 - 23).
  BlueprintController& editor = openDocuments({editorDocument("bp", {placedNode("a", "test.bare")})});
  editor.setCanvasOffset({50, 60});
  editor.setCanvasZoom(1.7);
  editor.resetCanvasViewportForBlueprint(QStringLiteral("bp"));
  EXPECT_DOUBLE_EQ(editor.state().zoom.current(), 1.0);
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(50, 60));

  editor.updateCanvasViewportSize({0, 600});
  EXPECT_EQ(editor.state().canvasViewportSize.current(), QSizeF());
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(50, 60));

  editor.updateCanvasViewportSize({800, 600});
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(286, 277));
  EXPECT_EQ(editor.canvasOffsetNotifier().current(), QPointF(286, 277));

  editor.setCanvasOffset({10, 10});
  editor.updateCanvasViewportSize({1000, 700});
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(10, 10));
}

TEST_F(BlueprintCanvasTest, AnOpenedBlueprintIsFittedToTheViewWithinTheLeastZoom) {
  // Bare nodes (228 x 46) in 800 x 600 with 40 kept clear on every side:
  // content that fits stays at 100 % and centred; wider content zooms out
  // until it fits; past the least zoom its left (or top) edge stays at 40.
  struct Case {
    const char* what;
    QPointF first, second;
    double zoom;
    QPointF offset;
  };
  for (const Case& c : {
           Case{"fits at 100 %", {0, 0}, {300, 0}, 1.0, {400 - 264, 277}},
           Case{"fits at half", {0, 0}, {1212, 0}, 0.5, {40, 300 - 23 * 0.5}},
           Case{"too wide", {-1000, 0}, {2772, 0}, 0.4, {40 + 1000 * 0.4, 300 - 23 * 0.4}},
           Case{"too tall", {0, -500}, {0, 2500}, 0.4, {400 - 114 * 0.4, 40 + 500 * 0.4}},
       }) {
    BlueprintController& editor = openDocuments(
        {editorDocument("bp", {placedNode("a", "test.bare", c.first), placedNode("b", "test.bare", c.second)})});
    editor.updateCanvasViewportSize({800, 600});
    editor.resetCanvasViewportForBlueprint(QStringLiteral("bp"));
    EXPECT_DOUBLE_EQ(editor.state().zoom.current(), c.zoom) << c.what;
    const QPointF offset = editor.state().canvasOffset.current();
    EXPECT_NEAR(offset.x(), c.offset.x(), 1e-9) << c.what;
    EXPECT_NEAR(offset.y(), c.offset.y(), 1e-9) << c.what;
  }
}

TEST_F(BlueprintCanvasTest, WithoutADocumentTheViewReturnsToTheOrigin) {
  BlueprintController& editor = make();
  editor.setCanvasOffset({50, 60});
  editor.resetCanvasViewportForBlueprint(std::nullopt);
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF());
}

TEST_F(BlueprintCanvasTest, NewContentGoesUnderTheViewportCentre) {
  BlueprintController& editor = openDocuments({editorDocument("bp", {})});
  EXPECT_EQ(editor.resolveCurrentCanvasCenter(), QPointF(120, 120));
  editor.updateCanvasViewportSize({800, 600});
  editor.setCanvasOffset({100, -100});
  editor.setCanvasZoom(2.0);
  EXPECT_EQ(editor.resolveCurrentCanvasCenter(), QPointF(150, 200));
}

TEST_F(BlueprintCanvasTest, TheNodeBoxFollowsNoteAndPortRows) {
  struct Case {
    BlueprintNodePtr node;
    QRectF box;
  };
  const Value fiveVariables = Value::object({{"variableCount", 5}});
  BlueprintController& editor = make();
  for (const Case& c : {Case{placedNode("a", "test.bare", {3, 4}), {3, 4, 228, 46}},
                        Case{placedNode("b", "test.bare", {}, "  "), {0, 0, 228, 46}},
                        Case{placedNode("c", "test.bare", {}, "note"), {0, 0, 228, 61}},
                        Case{placedNode("d", "tool.add"), {0, 0, 228, 90}},
                        Case{placedNode("e", "math.expression", {}, {}, fiveVariables), {0, 0, 228, 156}}}) {
    EXPECT_EQ(editor.resolveCanvasNodeRect(*c.node), c.box) << c.node->id().toStdString();
  }
}

TEST_F(BlueprintCanvasTest, GroupsAreDerivedFromTheirMembers) {
  // Bare nodes (228 x 46); default paddings 20, 42, 20, 20.
  const Value frame = ValueList{500.0, 500.0, 100.0, 80.0};
  BlueprintController& editor = openDocuments({editorDocument(
      "bp", {placedNode("a", "test.bare", {100, 50}), placedNode("b", "test.bare", {400, 50})}, {},
      groupsMetadata({group("computed", "C", {"a", "gone"}), group("gone", "G", {"gone"}),
                      group("empty", "E", {"gone"}, frame), Value("not a map"),
                      Value::object({{"id", "unreadable"}, {"nodeIds", ValueList{"a"}}, {"paddingLeft", "wide"}})}))});
  const BlueprintCanvasGroupListPtr groups = editor.canvasGroupsForDocument(activeDocument());
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0].id, "computed");
  EXPECT_EQ((*groups)[0].nodeIds, QStringList{"a"});
  EXPECT_EQ((*groups)[0].frameRect(), QRectF(80, 8, 268, 108));
  EXPECT_EQ((*groups)[1].id, "empty");
  EXPECT_TRUE((*groups)[1].nodeIds.isEmpty());
  EXPECT_EQ((*groups)[1].frameRect(), QRectF(500, 500, 100, 80));
  // The bounds take the framed groups in.
  EXPECT_EQ(editor.resolveBlueprintContentBounds(*activeDocument()), QRectF(80, 8, 548, 572));

  // The next edit writes the derived groups back.
  editor.state().selectedNodeIds.set({"b"});
  editor.removeSelectedNodes();
  const Value stored = activeDocument()->metadata().value("canvasGroups");
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored.at(0).value("frameLeft"), Value(80.0));
  EXPECT_EQ(stored.at(0).value("frameHeight"), Value(108.0));
  EXPECT_EQ(stored.at(0).value("nodeIds"), Value(ValueList{"a"}));
  EXPECT_EQ(stored.at(1).value("id").toString(), "empty");

  // A computed frame is now stored: the group keeps it when its last
  // member goes; a group without one would vanish.
  editor.state().selectedNodeIds.set({"a"});
  editor.removeSelectedNodes();
  const BlueprintCanvasGroupListPtr left = editor.canvasGroupsForDocument(activeDocument());
  ASSERT_EQ(left->size(), 2u);
  EXPECT_TRUE((*left)[0].nodeIds.isEmpty());
  EXPECT_EQ((*left)[0].frameRect(), QRectF(80, 8, 268, 108));
}

TEST_F(BlueprintCanvasTest, AGroupWithoutFrameVanishesWithItsLastMember) {
  BlueprintController& editor = openDocuments({editorDocument(
      "bp", {placedNode("a", "test.bare"), placedNode("b", "test.bare")}, {}, groupsMetadata({group("g", "G", {"a"})}))});
  editor.state().selectedNodeIds.set({"a"});
  editor.removeSelectedNodes();
  EXPECT_TRUE(editor.canvasGroupsForDocument(activeDocument())->empty());
  EXPECT_FALSE(activeDocument()->metadata().contains("canvasGroups"));
}

TEST_F(BlueprintCanvasTest, StoredGroupsThatAreNoListAreKeptUntilAGroupEdit) {
  const Value odd = Value::object({{"canvasGroups", "legacy"}});
  BlueprintController& editor = openDocuments({editorDocument("bp", {placedNode("a", "test.bare")}, {}, odd)});
  EXPECT_TRUE(editor.canvasGroupsForDocument(activeDocument())->empty());
  editor.addNodeFromSchema(*BlueprintNodeCatalog::instance().schemaById("tool.add"), {});
  EXPECT_EQ(activeDocument()->metadata().value("canvasGroups").toString(), "legacy");
  // Already the same list: handed back as it is.
  const BlueprintDocumentPtr same = activeDocument();
  EXPECT_EQ(editor.normalizeDocumentCanvasGroups(same), same);
}

TEST_F(BlueprintCanvasTest, AppendingMembersGivesTheSameListWhenNothingIsAdded) {
  BlueprintCanvasGroup board;
  board.id = "g";
  board.nodeIds = {"a", "b"};
  const auto groups = std::make_shared<const BlueprintCanvasGroupList>(BlueprintCanvasGroupList{board});
  struct Case {
    std::optional<QString> groupId;
    QStringList ids;
  };
  for (const Case& c : {Case{"g", {" ", ""}}, Case{"g", {"a", " b "}}, Case{std::nullopt, {"c"}}, Case{" ", {"c"}},
                        Case{"other", {"c"}}}) {
    EXPECT_EQ(appendNodeIdsToCanvasGroup(c.groupId, groups, c.ids), groups) << c.ids.join(',').toStdString();
  }
  const BlueprintCanvasGroupListPtr joined = appendNodeIdsToCanvasGroup(" g ", groups, {"c", "a", " d "});
  ASSERT_NE(joined, groups);
  EXPECT_EQ((*joined)[0].nodeIds, QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ((*groups)[0].nodeIds, QStringList({"a", "b"}));
}

TEST_F(BlueprintCanvasTest, LeavingGroupsSelectsTheOuterOneThenTheMainGraph) {
  BlueprintController& editor = openDocuments(
      {editorDocument("bp", {placedNode("a", "test.bare"), placedNode("b", "test.bare")}, {},
                      groupsMetadata({group("outer", "Outer", {"a", "b"}), group("inner", "Inner", {"a"})}))});
  editor.state().canvasGroupScopeStack.set({"outer", "inner"});
  editor.state().selectedNodeIds.set({"a"});
  editor.exitCanvasGroupView();
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList{"outer"});
  EXPECT_EQ(editor.state().selectedCanvasGroupId.current(), "outer");
  EXPECT_TRUE(editor.state().selectedNodeIds.current().isEmpty());
  EXPECT_EQ(lastLog(), "Returned to group node: Outer");
  editor.exitCanvasGroupView();
  EXPECT_FALSE(editor.state().selectedCanvasGroupId.current());
  EXPECT_EQ(lastLog(), "Returned to the main execution graph");
}

TEST_F(BlueprintCanvasTest, GroupsShowInsideTheEnteredGroupOnly) {
  const Value outerFrame = ValueList{0.0, 0.0, 600.0, 400.0};
  BlueprintController& editor = openDocuments({editorDocument(
      "bp", {placedNode("a", "test.bare"), placedNode("b", "test.bare", {1000, 0})}, {},
      groupsMetadata({group("outer", "O", {"a"}, outerFrame), group("inside", "I", {}, ValueList{10.0, 10.0, 590.0, 390.0}),
                      group("across", "X", {}, ValueList{10.0, 10.0, 600.0, 100.0}), group("other", "B", {"b"})}))});
  const BlueprintCanvasGroupListPtr groups = editor.canvasGroupsForDocument(activeDocument());
  ASSERT_EQ(groups->size(), 4u);
  for (const BlueprintCanvasGroup& g : *groups) EXPECT_TRUE(editor.isGroupVisibleInCurrentScope(g)) << g.id.toStdString();
  editor.state().canvasGroupScopeStack.set({"outer"});
  EXPECT_TRUE(editor.isGroupVisibleInCurrentScope((*groups)[0]));
  EXPECT_TRUE(editor.isGroupVisibleInCurrentScope((*groups)[1]));
  EXPECT_FALSE(editor.isGroupVisibleInCurrentScope((*groups)[2]));
  EXPECT_FALSE(editor.isGroupVisibleInCurrentScope((*groups)[3]));
}

TEST_F(BlueprintCanvasTest, SettingTheSameDisplayModeRebuildsNothing) {
  BlueprintController& editor = make();
  const std::vector<QSet<QString>>& asked = recordUpdates();
  editor.setConnectionDisplayMode(BlueprintConnectionDisplayMode::all);
  EXPECT_TRUE(asked.empty());
  editor.setConnectionDisplayMode(BlueprintConnectionDisplayMode::hidden);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QSet<QString>{"canvas"});
}

TEST_F(BlueprintCanvasTest, ResetZoomCentresTheActiveDocument) {
  BlueprintController& editor = openDocuments({editorDocument("bp", {placedNode("a", "test.bare")})});
  editor.setCanvasZoom(1.5);
  editor.resetZoom();
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF());
  editor.updateCanvasViewportSize({800, 600});
  editor.setCanvasZoom(1.5);
  editor.resetZoom();
  EXPECT_DOUBLE_EQ(editor.state().zoom.current(), 1.0);
  EXPECT_EQ(editor.state().canvasOffset.current(), QPointF(286, 277));
}

}  // namespace
}  // namespace kw
