#include "blueprint_app/models/blueprint_add_connections_command.h"
#include "blueprint_app/models/blueprint_add_nodes_command.h"
#include "blueprint_app/models/blueprint_add_subgraph_command.h"
#include "blueprint_app/models/blueprint_composite_graph_command.h"
#include "blueprint_app/models/blueprint_move_nodes_command.h"
#include "blueprint_app/models/blueprint_remove_connections_command.h"
#include "blueprint_app/models/blueprint_remove_nodes_command.h"
#include "blueprint_app/models/blueprint_replace_connection_command.h"
#include "blueprint_app/models/blueprint_set_document_metadata_command.h"
#include "blueprint_app/models/blueprint_set_node_note_command.h"
#include "blueprint_app/models/blueprint_set_node_params_command.h"
#include "blueprint_app/services/blueprint_graph_edit_service.h"

#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

constexpr qint64 kStart = 1'700'000'000'000;

BlueprintNodePtr node(const char* id, double x = 0, double y = 0) {
  return BlueprintNodeInstance::create(id, "indicator.ema", QPointF(x, y), "n", Value::object({{"length", 14}}));
}

BlueprintConnection wire(const char* id, const char* from, const char* to) {
  return BlueprintConnection{id, from, "out", to, "in", BlueprintFlowKind::data};
}

BlueprintDocumentPtr sampleDocument() {
  return BlueprintDocument::create({
      .id = "d",
      .name = "Doc",
      .version = "1.0.0",
      .updatedAtMs = 1,
      .nodes = {node("A"), node("B", 10, 10), node("C", 20, 20)},
      .connections = {wire("c1", "A", "B"), wire("c2", "B", "C"), wire("c3", "C", "D")},
      .metadata = Value::object({{"a", 1}, {"b", 2}}),
  });
}

QStringList nodeIds(const BlueprintDocumentPtr& doc) {
  QStringList out;
  for (const BlueprintNodePtr& n : doc->nodes()) out.append(n->id());
  return out;
}

QStringList connectionIds(const BlueprintDocumentPtr& doc) {
  QStringList out;
  for (const BlueprintConnection& c : doc->connections()) out.append(c.id);
  return out;
}

struct ChangingCase {
  const char* name;
  std::function<BlueprintGraphEditCommandPtr()> command;
  std::function<void(const BlueprintDocumentPtr& before, const BlueprintDocumentPtr& after)> check;
};

// Every command, applied through the service so that undo and redo are
// exercised on its result.
TEST(BlueprintGraphEditCommandsTest, EveryCommandExecutesUndoesAndRedoes) {
  const ChangingCase cases[] = {
      {"add nodes", [] { return std::make_shared<BlueprintAddNodesCommand>(BlueprintNodeList{node("A"), node("E")}); },
       [](auto&, auto& after) { EXPECT_EQ(nodeIds(after), (QStringList{"A", "B", "C", "A", "E"})); }},
      {"remove nodes",
       [] { return std::make_shared<BlueprintRemoveNodesCommand>(QSet<QString>{"A", "B", "Z"}); },
       [](auto&, auto& after) {
         EXPECT_EQ(nodeIds(after), QStringList{"C"});
         EXPECT_EQ(connectionIds(after), QStringList{"c3"});
       }},
      {"move nodes",
       [] { return std::make_shared<BlueprintMoveNodesCommand>(QSet<QString>{"B", "C"}, QPointF(5, -2.5)); },
       [](auto& before, auto& after) {
         EXPECT_EQ(after->nodes()[0], before->nodes()[0]);  // untouched nodes are shared
         EXPECT_EQ(after->nodes()[1]->position(), QPointF(15, 7.5));
         EXPECT_EQ(after->nodes()[2]->position(), QPointF(25, 17.5));
         EXPECT_EQ(after->nodes()[1]->note(), "n");
       }},
      {"set node params (equal map still counts)",
       [] { return std::make_shared<BlueprintSetNodeParamsCommand>("B", Value::object({{"length", 14}})); },
       [](auto& before, auto& after) {
         EXPECT_NE(after->nodes()[1], before->nodes()[1]);
         EXPECT_EQ(json::write(after->nodes()[1]->params()), R"({"length":14})");
       }},
      {"set node params (keys not given are gone)",
       [] { return std::make_shared<BlueprintSetNodeParamsCommand>("A", Value::object({{"fast", 3}})); },
       [](auto&, auto& after) { EXPECT_EQ(json::write(after->nodes()[0]->params()), R"({"fast":3})"); }},
      {"set node note", [] { return std::make_shared<BlueprintSetNodeNoteCommand>("C", "watch"); },
       [](auto&, auto& after) { EXPECT_EQ(after->nodes()[2]->note(), "watch"); }},
      {"add connections (a repeated new id only once)",
       [] {
         return std::make_shared<BlueprintAddConnectionsCommand>(
             BlueprintConnectionList{wire("c1", "X", "Y"), wire("c9", "A", "C"), wire("c9", "B", "A")});
       },
       [](auto&, auto& after) {
         EXPECT_EQ(connectionIds(after), (QStringList{"c1", "c2", "c3", "c9"}));
         EXPECT_EQ(after->connections()[3].fromNodeId, "A");
       }},
      {"replace connection (keeps its id)",
       [] {
         return std::make_shared<BlueprintReplaceConnectionCommand>(
             "c1", BlueprintConnection{"c9", "C", "value", "B", "eventIn", BlueprintFlowKind::event});
       },
       [](auto&, auto& after) {
         EXPECT_EQ(connectionIds(after), (QStringList{"c1", "c2", "c3"}));
         const BlueprintConnection& c = after->connections()[0];
         EXPECT_EQ(c.fromNodeId, "C");
         EXPECT_EQ(c.fromPortKey, "value");
         EXPECT_EQ(c.toPortKey, "eventIn");
         EXPECT_EQ(c.flowKind, BlueprintFlowKind::event);
       }},
      {"add subgraph (taken ids skipped, nothing renamed)",
       [] {
         return std::make_shared<BlueprintAddSubgraphCommand>(
             BlueprintNodeList{node("B"), node("P"), node("P")},
             BlueprintConnectionList{wire("c2", "P", "B"), wire("p1", "B", "P")});
       },
       [](auto&, auto& after) {
         EXPECT_EQ(nodeIds(after), (QStringList{"A", "B", "C", "P"}));
         EXPECT_EQ(connectionIds(after), (QStringList{"c1", "c2", "c3", "p1"}));
       }},
      {"add subgraph (only connections)",
       [] { return std::make_shared<BlueprintAddSubgraphCommand>(BlueprintNodeList{}, BlueprintConnectionList{wire("q", "A", "B")}); },
       [](auto&, auto& after) { EXPECT_EQ(connectionIds(after), (QStringList{"c1", "c2", "c3", "q"})); }},
      {"remove connections",
       [] { return std::make_shared<BlueprintRemoveConnectionsCommand>(QSet<QString>{"c2", "zz"}); },
       [](auto&, auto& after) {
         EXPECT_EQ(connectionIds(after), (QStringList{"c1", "c3"}));
         EXPECT_EQ(nodeIds(after), (QStringList{"A", "B", "C"}));
       }},
      {"set metadata (same keys, other order)",
       [] { return std::make_shared<BlueprintSetDocumentMetadataCommand>(Value::object({{"b", 2}, {"a", 1}})); },
       [](auto&, auto& after) { EXPECT_EQ(json::write(after->metadata()), R"({"b":2,"a":1})"); }},
      {"composite of a move and a metadata change",
       [] {
         return std::make_shared<BlueprintCompositeGraphCommand>(std::vector<BlueprintGraphEditCommandPtr>{
             std::make_shared<BlueprintMoveNodesCommand>(QSet<QString>{"A"}, QPointF(1, 1)),
             std::make_shared<BlueprintMoveNodesCommand>(QSet<QString>{}, QPointF(1, 1)),
             std::make_shared<BlueprintSetDocumentMetadataCommand>(Value::object({{"x", true}}))});
       },
       [](auto&, auto& after) {
         EXPECT_EQ(after->nodes()[0]->position(), QPointF(1, 1));
         EXPECT_EQ(json::write(after->metadata()), R"({"x":true})");
       }},
  };

  for (const ChangingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedManualTime time(kStart);
    BlueprintGraphEditService service;
    const BlueprintDocumentPtr before = sampleDocument();
    const QByteArray beforeJson = json::write(before->toJson());
    time->advance(500);

    const BlueprintDocumentPtr after = service.execute(*c.command(), before);
    ASSERT_NE(after, before);
    EXPECT_EQ(after->updatedAtMs(), kStart + 500);
    EXPECT_EQ(json::write(before->toJson()), beforeJson);  // the given document is untouched
    // The main graph follows the new lists.
    EXPECT_EQ(after->entryGraph()->nodes().size(), after->nodes().size());
    EXPECT_EQ(after->entryGraph()->connections().size(), after->connections().size());
    c.check(before, after);

    EXPECT_EQ(service.history().undoDepth().current(), 1);
    EXPECT_EQ(service.undo(), before);
    EXPECT_EQ(service.history().redoDepth().current(), 1);
    EXPECT_EQ(service.redo(), after);
    EXPECT_EQ(service.redo(), nullptr);
  }
}

TEST(BlueprintGraphEditCommandsTest, CommandsThatChangeNothingGiveBackTheSameDocument) {
  ScopedManualTime time;
  const std::vector<std::pair<const char*, BlueprintGraphEditCommandPtr>> cases = {
      {"add no nodes", std::make_shared<BlueprintAddNodesCommand>(BlueprintNodeList{})},
      {"remove no ids", std::make_shared<BlueprintRemoveNodesCommand>(QSet<QString>{})},
      {"remove an unknown node", std::make_shared<BlueprintRemoveNodesCommand>(QSet<QString>{"Z"})},
      {"move by zero", std::make_shared<BlueprintMoveNodesCommand>(QSet<QString>{"A"}, QPointF(0, 0))},
      {"move nothing", std::make_shared<BlueprintMoveNodesCommand>(QSet<QString>{}, QPointF(1, 0))},
      {"move an unknown node", std::make_shared<BlueprintMoveNodesCommand>(QSet<QString>{"Z"}, QPointF(1, 0))},
      {"params of an unknown node", std::make_shared<BlueprintSetNodeParamsCommand>("Z", Value::map())},
      {"unchanged note", std::make_shared<BlueprintSetNodeNoteCommand>("A", "n")},
      {"note of an unknown node", std::make_shared<BlueprintSetNodeNoteCommand>("Z", "x")},
      {"add no connections", std::make_shared<BlueprintAddConnectionsCommand>(BlueprintConnectionList{})},
      {"add a taken connection id",
       std::make_shared<BlueprintAddConnectionsCommand>(BlueprintConnectionList{wire("c2", "X", "Y")})},
      {"replace with the same wiring",
       std::make_shared<BlueprintReplaceConnectionCommand>("c1", wire("other", "A", "B"))},
      {"replace an unknown connection",
       std::make_shared<BlueprintReplaceConnectionCommand>("zz", wire("zz", "A", "C"))},
      {"empty subgraph", std::make_shared<BlueprintAddSubgraphCommand>(BlueprintNodeList{}, BlueprintConnectionList{})},
      {"subgraph of taken ids",
       std::make_shared<BlueprintAddSubgraphCommand>(BlueprintNodeList{node("A")},
                                                     BlueprintConnectionList{wire("c1", "A", "B")})},
      {"remove no connections", std::make_shared<BlueprintRemoveConnectionsCommand>(QSet<QString>{})},
      {"remove an unknown connection", std::make_shared<BlueprintRemoveConnectionsCommand>(QSet<QString>{"zz"})},
      {"equal metadata", std::make_shared<BlueprintSetDocumentMetadataCommand>(Value::object({{"a", 1}, {"b", 2}}))},
      {"empty composite", std::make_shared<BlueprintCompositeGraphCommand>(std::vector<BlueprintGraphEditCommandPtr>{})},
      {"composite of no-ops",
       std::make_shared<BlueprintCompositeGraphCommand>(std::vector<BlueprintGraphEditCommandPtr>{
           std::make_shared<BlueprintMoveNodesCommand>(QSet<QString>{"A"}, QPointF(0, 0)),
           std::make_shared<BlueprintSetNodeNoteCommand>("A", "n")})},
  };

  for (const auto& [name, command] : cases) {
    SCOPED_TRACE(name);
    BlueprintGraphEditService service;
    const BlueprintDocumentPtr first = sampleDocument();
    const BlueprintDocumentPtr edited = service.execute(BlueprintSetNodeNoteCommand("B", "edited"), first);
    ASSERT_EQ(service.undo(), first);  // leaves one entry to redo

    EXPECT_EQ(command->apply(first), first);
    EXPECT_EQ(service.execute(*command, first), first);
    EXPECT_EQ(service.history().undoDepth().current(), 0);
    EXPECT_EQ(service.history().redoDepth().current(), 1);
    EXPECT_EQ(service.redo(), edited);
  }
}

TEST(BlueprintGraphEditCommandsTest, KeepsTheLabelItWasGiven) {
  const BlueprintMoveNodesCommand command(QSet<QString>{"A"}, QPointF(1, 1), "Move nodes");
  EXPECT_EQ(command.label(), "Move nodes");
}

}  // namespace
}  // namespace kw
