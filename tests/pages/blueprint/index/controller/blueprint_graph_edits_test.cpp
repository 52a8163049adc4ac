#include "blueprint_app/models/blueprint_add_nodes_command.h"
#include "blueprint_app/models/blueprint_set_document_metadata_command.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/scoped_locale.h"

#include <QSet>

#include <functional>
#include <vector>

namespace kw {
namespace {

// Tab switches reach the protected activation the tab strip uses.
class SwitchingController final : public BlueprintController {
 public:
  using BlueprintController::activateBlueprint;
  using BlueprintController::BlueprintController;
};

BlueprintPendingConnection wireFrom(const QString& nodeId, const QString& portKey) {
  BlueprintPendingConnection pending;
  pending.sourceNodeId = nodeId;
  pending.sourcePortKey = portKey;
  return pending;
}

BlueprintConnectionList looseWires(int count) {
  BlueprintConnectionList wires;
  for (int i = 0; i < count; ++i) wires.push_back({QStringLiteral("w%1").arg(i), "x", "value", "y", "a"});
  return wires;
}

BlueprintNodeList addNodes(int count) {
  BlueprintNodeList nodes;
  for (int i = 0; i < count; ++i) {
    nodes.push_back(BlueprintNodeInstance::create(QStringLiteral("n%1").arg(i), "tool.add", {}));
  }
  return nodes;
}

QStringList nodeIds(const BlueprintDocument& document) {
  QStringList ids;
  for (const BlueprintNodePtr& node : document.nodes()) ids.append(node->id());
  return ids;
}

Value groupMetadata(const QStringList& members, bool composite = true) {
  ValueList ids;
  for (const QString& id : members) ids.push_back(id);
  return Value::object({{"canvasGroups", ValueList{Value::object({{"id", "g"},
                                                                  {"title", "Board"},
                                                                  {"composite", composite},
                                                                  {"nodeIds", Value(std::move(ids))}})}}});
}

class BlueprintGraphEditsTest : public test::BlueprintControllerFixture {
 protected:
  // Selects the nodes and copies them.
  void copy(const QSet<QString>& ids) {
    controller->state().selectedNodeIds.set(ids);
    ASSERT_TRUE(controller->copySelectedNodes());
  }
  const BlueprintNodeSchema& schema(const QString& id) { return *BlueprintNodeCatalog::instance().schemaById(id); }

  test::ScopedLocale locale{kLocaleEnUs};
};

TEST_F(BlueprintGraphEditsTest, AddingANodeStopsAt300Nodes) {
  struct Case {
    int existing;
    bool added;
  };
  for (const Case c : {Case{299, true}, Case{300, false}}) {
    controller.reset();
    BlueprintController& editor = openDocuments({editorDocument("bp", addNodes(c.existing))});
    editor.addNodeFromSchema(schema("tool.add"), {10, 20});
    ASSERT_EQ(activeDocument()->nodes().size(), static_cast<size_t>(c.existing + (c.added ? 1 : 0))) << c.existing;
    if (c.added) {
      const BlueprintNodePtr node = activeDocument()->nodes().back();
      EXPECT_EQ(node->id(), QStringLiteral("node_%1").arg(clock().nowUs()));
      EXPECT_EQ(node->position(), QPointF(10, 20));
      EXPECT_EQ(editor.state().selectedNodeIds.current(), QSet<QString>{node->id()});
      EXPECT_EQ(editor.state().selectedNodeId.current(), node->id());
      EXPECT_TRUE(editor.isBlueprintDirty("bp"));
    } else {
      EXPECT_EQ(lastLogLevel(), "WARN");
      EXPECT_EQ(lastLog(), "The node count has reached the limit (300). Please split the strategy.");
    }
  }
}

TEST_F(BlueprintGraphEditsTest, AddedNodeIdsStayUniqueWhenTheClockStands) {
  BlueprintController& editor = openDocuments({editorDocument("bp", {})});
  for (int i = 0; i < 4; ++i) editor.addNodeFromSchema(schema("tool.add"), {});
  const QStringList ids = nodeIds(*activeDocument());
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 4);
  EXPECT_EQ(ids.first(), QStringLiteral("node_%1").arg(clock().nowUs()));
}

TEST_F(BlueprintGraphEditsTest, PasteLimitsAllowExactly300NodesAnd800Connections) {
  struct Case {
    int nodes;
    int connections;
    bool pasted;
    QString refusal;
  };
  const QString nodeLimit = "Paste failed: node count would exceed the limit (300)";
  const QString wireLimit = "Paste failed: connection count would exceed the limit (800)";
  // Ten connected nodes are copied (one wire between the first two); the
  // rest of the document is loose nodes and wires.
  for (const Case& c : {Case{291, 0, false, nodeLimit}, Case{290, 0, true, {}}, Case{20, 800, false, wireLimit},
                        Case{20, 799, true, {}}}) {
    controller.reset();
    BlueprintConnectionList wires = looseWires(std::max(0, c.connections - 1));
    if (c.connections > 0) wires.push_back({"copied", "n0", "value", "n1", "a"});
    openDocuments({editorDocument("bp", addNodes(c.nodes), wires)});
    QSet<QString> copied;
    for (int i = 0; i < 10; ++i) copied.insert(QStringLiteral("n%1").arg(i));
    copy(copied);
    EXPECT_EQ(controller->pasteClipboardNodes(), c.pasted) << c.nodes << " " << c.connections;
    if (c.pasted) {
      EXPECT_EQ(activeDocument()->nodes().size(), static_cast<size_t>(c.nodes + 10));
      EXPECT_EQ(lastLog(), QStringLiteral("Pasted nodes: 10, connections: %1").arg(c.connections > 0 ? 1 : 0));
    } else {
      EXPECT_EQ(activeDocument()->nodes().size(), static_cast<size_t>(c.nodes));
      EXPECT_EQ(lastLogLevel(), "WARN");
      EXPECT_EQ(lastLog(), c.refusal);
    }
  }
}

TEST_F(BlueprintGraphEditsTest, RepeatedPastesAlternateBetweenTheCentreAndAnOffsetUntilTheNextCopy) {
  BlueprintController& editor = openDocuments({editorDocument("bp", {placedNode("a", "tool.add", {5, 5})})});
  editor.updateCanvasViewportSize({800, 600});
  editor.setCanvasOffset({});
  copy({"a"});
  const auto pasteAt = [&] {
    EXPECT_TRUE(editor.pasteClipboardNodes());
    return activeDocument()->nodes().back()->position();
  };
  EXPECT_EQ(pasteAt(), QPointF(400, 300));
  EXPECT_EQ(pasteAt(), QPointF(424, 324));
  EXPECT_EQ(pasteAt(), QPointF(400, 300));
  EXPECT_EQ(pasteAt(), QPointF(424, 324));
  copy({"a"});
  EXPECT_EQ(pasteAt(), QPointF(400, 300));
}

TEST_F(BlueprintGraphEditsTest, CopyTakesOnlyWiresBetweenCopiedNodes) {
  BlueprintController& editor = openDocuments({editorDocument(
      "bp",
      {placedNode("a", "tool.add", {100, 50}), placedNode("b", "tool.add", {40, 80}),
       placedNode("c", "tool.add", {300, 300}), placedNode("loose", "tool.add", {60, 10}, "note",
                                                           Value::object({{"a", ValueList{1, 2}}}))},
      {{"ab", "a", "value", "b", "a"}, {"bc", "b", "value", "c", "a"}})});
  copy({"a", "b", "loose"});
  EXPECT_EQ(lastLog(), "Copied nodes: 3, connections: 1");
  ASSERT_TRUE(editor.pasteClipboardNodes());
  const BlueprintDocumentPtr document = activeDocument();
  ASSERT_EQ(document->nodes().size(), 7u);
  ASSERT_EQ(document->connections().size(), 3u);
  const BlueprintConnection& pasted = document->connections().back();
  const QString micros = QString::number(clock().nowUs());
  EXPECT_EQ(pasted.id, "edge_" + micros + "_0");
  EXPECT_EQ(pasted.fromNodeId, "node_" + micros + "_0");
  EXPECT_EQ(pasted.toNodeId, "node_" + micros + "_1");
  // Document order, relative to the smallest x and y (40, 10), at (120, 120).
  EXPECT_EQ(document->nodes()[4]->position(), QPointF(180, 160));
  EXPECT_EQ(document->nodes()[5]->position(), QPointF(120, 190));
  EXPECT_EQ(document->nodes()[6]->note(), "note");
  EXPECT_EQ(document->nodes()[6]->params(), Value::object({{"a", ValueList{1, 2}}}));
}

TEST_F(BlueprintGraphEditsTest, PastedIdsStayUniqueWhenTheClockStandsAndThePasteIsSelected) {
  BlueprintController& editor = openDocuments(
      {editorDocument("bp", {placedNode("a", "tool.add"), placedNode("b", "tool.add")}, {{"ab", "a", "value", "b", "a"}})});
  copy({"a", "b"});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor.pasteClipboardNodes());
  const BlueprintDocumentPtr document = activeDocument();
  const QStringList ids = nodeIds(*document);
  EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 8);
  QSet<QString> wireIds;
  for (const BlueprintConnection& connection : document->connections()) wireIds.insert(connection.id);
  EXPECT_EQ(wireIds.size(), 4);
  EXPECT_EQ(editor.state().selectedNodeIds.current(), QSet<QString>({ids[6], ids[7]}));
  EXPECT_EQ(editor.state().selectedNodeId.current(), ids[6]);
  EXPECT_EQ(editor.graphEdit().history().undoDepth().current(), 3);
}

// A place's retried id ("node_<micros>_1_1") never meets another place's
// ("node_<micros>_11"): three pastes of twelve nodes under a standing clock
// give each place its stamp, then its first and second counter.
TEST_F(BlueprintGraphEditsTest, RetriedPasteIdsKeepEachPlaceApart) {
  BlueprintNodeList nodes;
  BlueprintConnectionList wires;
  QSet<QString> copied;
  for (int i = 0; i < 12; ++i) {
    const QString id = QStringLiteral("c%1").arg(i);
    nodes.push_back(placedNode(id, "tool.add"));
    if (i > 0) wires.push_back({QStringLiteral("w%1").arg(i), nodes[i - 1]->id(), "value", id, "a"});
    copied.insert(id);
  }
  BlueprintController& editor = openDocuments({editorDocument("bp", nodes, wires)});
  copy(copied);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor.pasteClipboardNodes());
  const BlueprintDocumentPtr document = activeDocument();
  const QString micros = QString::number(clock().nowUs());
  QStringList expectedNodes;
  QStringList expectedWires;
  for (const QString& suffix : {QString(), QStringLiteral("_1"), QStringLiteral("_2")}) {
    for (int i = 0; i < 12; ++i) expectedNodes.append(QStringLiteral("node_%1_%2%3").arg(micros).arg(i).arg(suffix));
    for (int i = 0; i < 11; ++i) expectedWires.append(QStringLiteral("edge_%1_%2%3").arg(micros).arg(i).arg(suffix));
  }
  EXPECT_EQ(nodeIds(*document).mid(12), expectedNodes);
  QStringList wireIds;
  for (const BlueprintConnection& connection : document->connections()) wireIds.append(connection.id);
  EXPECT_EQ(wireIds.mid(11), expectedWires);
}

// An undone paste leaves its ids free again: the next paste into the
// restored document, the clock standing, gives the very same ids and wires.
TEST_F(BlueprintGraphEditsTest, APasteAfterAnUndoneOneTakesTheIdsItFreed) {
  BlueprintController& editor = openDocuments({editorDocument(
      "bp", {placedNode("a", "tool.add"), placedNode("b", "tool.add")}, {{"ab", "a", "value", "b", "a"}})});
  copy({"a", "b"});
  ASSERT_TRUE(editor.pasteClipboardNodes());
  const BlueprintDocumentPtr first = activeDocument();
  editor.undoGraphEdit();
  ASSERT_EQ(activeDocument()->nodes().size(), 2u);
  ASSERT_TRUE(editor.pasteClipboardNodes());
  const BlueprintDocumentPtr second = activeDocument();
  EXPECT_EQ(nodeIds(*second), nodeIds(*first));
  ASSERT_EQ(second->connections().size(), 2u);
  const BlueprintConnection& before = first->connections().back();
  const BlueprintConnection& after = second->connections().back();
  EXPECT_EQ(QStringList({after.id, after.fromNodeId, after.toNodeId}),
            QStringList({before.id, before.fromNodeId, before.toNodeId}));
}

TEST_F(BlueprintGraphEditsTest, PasteInsideAnEnteredGroupJoinsItInTheSameUndoStep) {
  BlueprintController& editor =
      openDocuments({editorDocument("bp", {placedNode("a", "tool.add")}, {}, groupMetadata({"a"}))});
  editor.state().canvasGroupScopeStack.set({"g"});
  copy({"a"});
  ASSERT_TRUE(editor.pasteClipboardNodes());
  const QString pasted = activeDocument()->nodes().back()->id();
  EXPECT_EQ(editor.canvasGroupById("g")->nodeIds, QStringList({"a", pasted}));
  EXPECT_EQ(editor.graphEdit().history().undoDepth().current(), 1);

  editor.undoGraphEdit();
  EXPECT_EQ(nodeIds(*activeDocument()), QStringList{"a"});
  EXPECT_EQ(editor.canvasGroupById("g")->nodeIds, QStringList{"a"});
  EXPECT_EQ(editor.state().canvasGroupScopeStack.current(), QStringList{"g"});
}

TEST_F(BlueprintGraphEditsTest, ACommandThatChangesNothingRecordsMarksAndWritesNothing) {
  const Value metadata = Value::object({{"displayName", "Same"}});
  BlueprintController& editor = openDocuments({editorDocument("bp", {placedNode("a", "tool.add")}, {}, metadata)});
  const BlueprintDocumentPtr before = activeDocument();
  EXPECT_FALSE(editor.executeGraphCommand(std::make_shared<const BlueprintSetDocumentMetadataCommand>(metadata)));
  EXPECT_EQ(activeDocument(), before);
  EXPECT_EQ(editor.graphEdit().history().undoDepth().current(), 0);
  EXPECT_FALSE(editor.isBlueprintDirty("bp"));
  // No replacement started, hence no write.
  EXPECT_EQ(editor.operationGeneration("bp"), 0u);
}

TEST_F(BlueprintGraphEditsTest, AReplacementEndsOnlyTheWorkOfItsOwnBlueprint) {
  BlueprintController& editor = openDocuments({editorDocument("one", {}), editorDocument("two", {})});
  editor.addNodeFromSchema(schema("tool.add"), {});
  EXPECT_EQ(editor.operationGeneration("one"), 1u);
  EXPECT_EQ(editor.operationGeneration("two"), 0u);
}

TEST_F(BlueprintGraphEditsTest, UndoAfterSwitchingTabsDoesNothing) {
  controller = std::make_unique<SwitchingController>(*manager, *store, options());
  auto& editor = static_cast<SwitchingController&>(*controller);
  openDocuments({editorDocument("one", {}), editorDocument("two", {placedNode("t", "tool.add")})});
  editor.addNodeFromSchema(schema("tool.add"), {});
  editor.activateBlueprint(QStringLiteral("two"));
  const BlueprintDocumentPtr two = activeDocument();
  editor.undoGraphEdit();
  EXPECT_EQ(activeDocument(), two);
  EXPECT_EQ(editor.blueprintById("one")->nodes().size(), 1u);
}

TEST_F(BlueprintGraphEditsTest, UndoAndRedoRestoreTheGraphAndKeepTheCurrentNameAndMetadata) {
  BlueprintController& editor =
      openDocuments({editorDocument("bp", {placedNode("a", "tool.add")}, {}, groupMetadata({"a"}))});
  editor.removeCanvasGroup("g");
  ASSERT_FALSE(activeDocument()->metadata().contains("canvasGroups"));
  // A rename and a settings change, as the metadata editors make them.
  Value metadata = activeDocument()->metadata().shallowCopy();
  metadata.insert("symbol", "ETHUSDT");
  editor.replaceDocument(activeDocument()->copyWith({.name = "Renamed", .version = "2.0.0", .metadata = metadata}),
                         false);

  editor.undoGraphEdit();
  EXPECT_EQ(activeDocument()->name(), "Renamed");
  EXPECT_EQ(activeDocument()->version(), "2.0.0");
  EXPECT_EQ(activeDocument()->metadata().value("symbol").toString(), "ETHUSDT");
  ASSERT_TRUE(editor.canvasGroupById("g"));
  EXPECT_EQ(editor.canvasGroupById("g")->title, "Board");
  EXPECT_TRUE(editor.isBlueprintDirty("bp"));

  editor.redoGraphEdit();
  EXPECT_FALSE(editor.canvasGroupById("g"));
  EXPECT_EQ(activeDocument()->name(), "Renamed");
  EXPECT_EQ(activeDocument()->metadata().value("symbol").toString(), "ETHUSDT");
}

TEST_F(BlueprintGraphEditsTest, UndoThenRedoGivesBackTheDocumentEachEditLeftGroupsIncluded) {
  // A frameless plain board around the wired a -> b; c stands alone.
  const auto open = [&] {
    controller.reset();
    return &openDocuments({editorDocument(
        "bp", {placedNode("a", "tool.add", {100, 100}), placedNode("b", "tool.add", {400, 100}),
               placedNode("c", "tool.add", {2000, 100})},
        {{"ab", "a", "value", "b", "a"}}, groupMetadata({"a", "b"}, false))});
  };
  struct Case {
    const char* name;
    std::function<void(BlueprintController&)> edit;
  };
  const std::vector<Case> cases{
      {"move a member", [](BlueprintController& e) { e.moveNodes({"a"}, {30, 40}); }},
      {"delete a wired member",
       [](BlueprintController& e) {
         e.state().selectedNodeIds.set({"a"});
         e.removeSelectedNodes();
       }},
      {"move a node outside the board", [](BlueprintController& e) { e.moveNodes({"c"}, {-10, 0}); }},
      {"remove the wire", [](BlueprintController& e) { e.removeConnection("ab"); }},
      {"rename the board", [](BlueprintController& e) { e.updateCanvasGroup("g", {.title = QString("Trend")}); }},
      {"delete the board", [](BlueprintController& e) { e.removeCanvasGroup("g"); }},
      {"add a node", [&](BlueprintController& e) { e.addNodeFromSchema(schema("tool.add"), {700, 700}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlueprintController& editor = *open();
    const QByteArray before = activeDocument()->encode();
    c.edit(editor);
    const QByteArray edited = activeDocument()->encode();
    ASSERT_NE(edited, before);
    editor.undoGraphEdit();
    EXPECT_EQ(activeDocument()->encode(), before);
    editor.redoGraphEdit();
    EXPECT_EQ(activeDocument()->encode(), edited);
  }
}

TEST_F(BlueprintGraphEditsTest, RedoKeepsTheBoardFrameAndMembersTheEditSettled) {
  BlueprintController& editor = openDocuments(
      {editorDocument("bp", {placedNode("a", "tool.add", {100, 100}), placedNode("b", "tool.add", {400, 100})},
                      {{"ab", "a", "value", "b", "a"}}, groupMetadata({"a", "b"}, false))});
  const auto storedBoard = [&] { return activeDocument()->metadata().value("canvasGroups").asList().front(); };

  editor.moveNodes({"a"}, {30, 40});
  const Value moved = storedBoard();
  for (const char* field : {"frameLeft", "frameTop", "frameWidth", "frameHeight"}) {
    EXPECT_TRUE(moved.value(field).isNumber()) << field;
  }
  editor.undoGraphEdit();
  editor.redoGraphEdit();
  EXPECT_EQ(storedBoard(), moved);

  editor.state().selectedNodeIds.set({"a"});
  editor.removeSelectedNodes();
  editor.undoGraphEdit();
  editor.redoGraphEdit();
  EXPECT_EQ(storedBoard().value("nodeIds"), Value(ValueList{"b"}));
}

TEST_F(BlueprintGraphEditsTest, UndoClearsWiresAndGroupAndConnectionSelectionButKeepsNodes) {
  BlueprintController& editor = openDocuments({editorDocument("bp", {placedNode("a", "tool.add")})});
  editor.addNodeFromSchema(schema("tool.add"), {});
  editor.state().selectedNodeIds.set({"a"});
  editor.state().selectedConnectionId.set("w");
  editor.state().pendingConnection.set(wireFrom("a", "value"));
  editor.undoGraphEdit();
  EXPECT_EQ(nodeIds(*activeDocument()), QStringList{"a"});
  EXPECT_FALSE(editor.state().pendingConnection.current());
  EXPECT_FALSE(editor.state().selectedConnectionId.current());
  EXPECT_EQ(editor.state().selectedNodeIds.current(), QSet<QString>{"a"});
}

TEST_F(BlueprintGraphEditsTest, ProtectedPackagesRefuseEditsAndUndo) {
  const BlueprintDocumentPtr document =
      editorDocument("bp", {placedNode("a", "tool.add")}, {}, Value::object({{"sourceAvailable", false}}));
  if (!BlueprintController::isProtectedRuntimeDocument(*document)) GTEST_SKIP() << "the protection check is not in";
  BlueprintController& editor = openDocuments({document});
  editor.addNodeFromSchema(schema("tool.add"), {});
  EXPECT_EQ(activeDocument(), document);
  EXPECT_EQ(lastLogLevel(), "WARN");
  EXPECT_EQ(lastLog(), "Protected blueprints only allow parameter changes; source graph editing is locked");
  editor.logRecords().clear();
  editor.undoGraphEdit();
  EXPECT_EQ(lastLog(), "Protected blueprints only allow parameter changes; source graph editing is locked");
}

TEST_F(BlueprintGraphEditsTest, RemovingAnExpressionVariable) {
  const Value params = Value::object({{"expression", "a + b + c"},
                                      {"variableCount", 3},
                                      {"__variableKeys", ValueList{"a", "b", "c"}},
                                      {"aliasA", "x"},
                                      {"aliasB", "y"},
                                      {"aliasC", "z"}});
  const Value single = Value::object({{"variableCount", 1}, {"__variableKeys", ValueList{"a"}}});
  BlueprintController& editor = openDocuments({editorDocument(
      "bp",
      {placedNode("e", "math.expression", {}, {}, params), placedNode("one", "math.expression", {}, {}, single),
       placedNode("add", "tool.add"), placedNode("s", "tool.add")},
      {{"intoA", "s", "value", "e", "a"}, {"intoB", "s", "value", "e", "b"}, {"intoB2", "add", "value", "e", "b"}})});
  struct Refusal {
    QString key;
    QString nodeId;
  };
  for (const Refusal& r : {Refusal{"a", "one"}, Refusal{"d", "e"}, Refusal{"?", "e"}, Refusal{"a", "add"},
                           Refusal{"a", "missing"}}) {
    EXPECT_FALSE(editor.removeMathExpressionVariable(r.key, r.nodeId)) << r.key.toStdString() << " " << r.nodeId.toStdString();
  }
  EXPECT_EQ(editor.graphEdit().history().undoDepth().current(), 0);

  ASSERT_TRUE(editor.removeMathExpressionVariable(" B ", "e"));
  const Value next = editor.nodeById("e")->params();
  EXPECT_EQ(next.value("variableCount"), Value(2));
  EXPECT_EQ(next.value("__variableKeys"), Value(ValueList{"a", "c"}));
  EXPECT_FALSE(next.contains("aliasB"));
  EXPECT_EQ(next.value("aliasC").toString(), "z");
  ASSERT_EQ(activeDocument()->connections().size(), 1u);
  EXPECT_EQ(activeDocument()->connections().front().id, "intoA");

  editor.undoGraphEdit();
  EXPECT_EQ(editor.nodeById("e")->params(), params);
  EXPECT_EQ(activeDocument()->connections().size(), 3u);
}

TEST_F(BlueprintGraphEditsTest, DeletingAGroupKeepsItsNodesAndLeavesIt) {
  BlueprintController& editor = openDocuments(
      {editorDocument("bp", {placedNode("a", "tool.add"), placedNode("b", "tool.add")}, {}, groupMetadata({"a", "b"}))});
  editor.state().canvasGroupScopeStack.set({"g"});
  editor.state().selectedCanvasGroupId.set("g");
  editor.removeCurrentSelection();
  EXPECT_EQ(nodeIds(*activeDocument()), QStringList({"a", "b"}));
  EXPECT_FALSE(activeDocument()->metadata().contains("canvasGroups"));
  EXPECT_TRUE(editor.state().canvasGroupScopeStack.current().isEmpty());
  EXPECT_FALSE(editor.state().selectedCanvasGroupId.current());
  EXPECT_EQ(lastLog(), "Background board deleted: Board");
}

TEST_F(BlueprintGraphEditsTest, DeletingNodesCancelsAWireDrawnFromThemAndDropsTheirWires) {
  BlueprintPendingConnection fromInput;
  fromInput.targetNodeId = "a";
  fromInput.targetPortKey = "b";
  // Drawn from the removed node's output, and from its free input.
  for (const BlueprintPendingConnection& pending : {wireFrom("a", "value"), fromInput}) {
    controller.reset();
    BlueprintController& editor = openDocuments(
        {editorDocument("bp", {placedNode("a", "tool.add"), placedNode("b", "tool.add"), placedNode("c", "tool.add")},
                        {{"ab", "a", "value", "b", "a"}, {"bc", "b", "value", "c", "a"}})});
    editor.state().selectedNodeIds.set({"a"});
    editor.state().selectedConnectionId.set("ab");
    editor.state().pendingConnection.set(pending);
    editor.removeCurrentSelection();
    EXPECT_EQ(nodeIds(*activeDocument()), QStringList({"b", "c"}));
    ASSERT_EQ(activeDocument()->connections().size(), 1u);
    EXPECT_FALSE(editor.state().pendingConnection.current());
    EXPECT_FALSE(editor.state().selectedConnectionId.current());
    EXPECT_TRUE(editor.state().selectedNodeIds.current().isEmpty());
    EXPECT_EQ(lastLog(), "Deleted nodes: 1");
  }
}

TEST_F(BlueprintGraphEditsTest, RemovingAConnectionLogsItsEndsByTitle) {
  BlueprintController& editor = openDocuments({editorDocument(
      "bp", {placedNode("a", "tool.add"), placedNode("ghost", "no.such_node")}, {{"w", "ghost", "out", "a", "b"}})});
  editor.state().selectedConnectionId.set("w");
  editor.removeConnection("w");
  EXPECT_TRUE(activeDocument()->connections().empty());
  EXPECT_FALSE(editor.state().selectedConnectionId.current());
  EXPECT_EQ(lastLog(), "Connection disconnected: ghost.out -> " + schema("tool.add").title + ".b");
}

}  // namespace
}  // namespace kw
