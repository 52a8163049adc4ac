/*
 * Checks the migration that turns old chart.text_shapes nodes into chart.shapes and chart.text
 * nodes and rewrites barsAgo of shape nodes as offset. Most tests call migrate() on lists of nodes
 * and wires; one reads a JSON document, which shows that BlueprintDocument::fromJson applies the
 * migration too. Parameters are compared as written JSON, so the order of the keys counts as well
 * as the values. Nodes that need no change must come back as the same pointers.
 */
#include "blueprint_core/models/blueprint_legacy_chart_migration.h"

#include "blueprint_core/models/blueprint_document.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// The parse is checked with EXPECT_TRUE because the ASSERT macros return without a value and
// cannot be used in a function that returns one. The document handed back already holds the
// migrated lists.
BlueprintDocumentPtr read(const char* json) {
  const json::ParseResult r = json::parse(QByteArray(json));
  EXPECT_TRUE(r.ok()) << r.error.toStdString();
  return BlueprintDocument::fromJson(r.value);
}

QByteArray paramsOf(const BlueprintNodePtr& node) { return json::write(node->params()); }

// Builds an event wire that leaves a fixed node "src". The tests do not put that node in their
// lists, since the migration is checked by the target end alone.
BlueprintConnection wire(const char* id, const char* to, const char* port) {
  return BlueprintConnection{id, "src", "out", to, port, BlueprintFlowKind::event};
}

TEST(BlueprintLegacyChartMigrationTest, LeavesCurrentDocumentsUntouched) {
  // The shape node already has an offset and no barsAgo, so there is nothing to rewrite in it.
  const BlueprintNodeList nodes = {BlueprintNodeInstance::create("a", "chart.shapes", {}, {},
                                                                 Value::object({{"offset", -1}})),
                                   BlueprintNodeInstance::create("b", "indicator.ema", {})};
  const BlueprintConnectionList connections = {wire("w", "a", "eventIn")};
  const auto result = BlueprintLegacyChartMigration::migrate(nodes, connections);
  ASSERT_EQ(result.nodes.size(), 2u);
  // Compares pointers, not contents: an untouched node is passed through, not copied.
  EXPECT_EQ(result.nodes[0], nodes[0]);
  EXPECT_EQ(result.nodes[1], nodes[1]);
  ASSERT_EQ(result.connections.size(), 1u);
  EXPECT_EQ(result.connections[0].toNodeId, "a");
}

TEST(BlueprintLegacyChartMigrationTest, SplitsATextShapeNodeAndMovesItsWires) {
  // The first node goes through the full split, the second occupies the id the new text node would
  // take, and the third has no text to split off. The wires cover a text input, an event input,
  // another input and an outgoing wire.
  const BlueprintDocumentPtr doc = read(R"({
    "nodes": [
      {"id": "mark", "schemaId": "chart.text_shapes", "position": {"dx": 100, "dy": 50}, "note": "",
       "params": {"title": "x", "barsAgo": "2", "textFallback": "Buy", "shape": " circle ",
                  "visible": false, "zIndex": 0, "size": "  ", "color": " #fff ", "textColor": " "}},
      {"id": "mark__text", "schemaId": "chart.text"},
      {"id": "plain", "schemaId": "chart.text_shapes", "params": {}}
    ],
    "connections": [
      {"id": "w1", "fromNodeId": "s", "fromPortKey": "label", "toNodeId": "mark", "toPortKey": "text"},
      {"id": "w2", "fromNodeId": "s", "fromPortKey": "fire", "toNodeId": "mark", "toPortKey": "eventIn",
       "flowKind": "event"},
      {"id": "w3", "fromNodeId": "s", "fromPortKey": "close", "toNodeId": "mark", "toPortKey": "series"},
      {"id": "w9", "fromNodeId": "mark", "fromPortKey": "out", "toNodeId": "s", "toPortKey": "in"}
    ]
  })");
  const BlueprintNodeList& nodes = doc->nodes();
  // Three nodes become four. The text node goes in directly after the shape node it came from,
  // which moves "mark__text" to index 2.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]->id(), "mark");
  EXPECT_EQ(nodes[0]->schemaId(), "chart.shapes");
  EXPECT_EQ(nodes[0]->note(), "");
  // The title and the blank size are dropped, shape and color are trimmed, and barsAgo "2" becomes
  // offset -2, as offset counts the other way. False and zero are real values and must survive.
  EXPECT_EQ(paramsOf(nodes[0]), R"({"visible":false,"zIndex":0,"shape":"circle","color":"#fff","offset":-2})");
  EXPECT_EQ(nodes[1]->id(), "mark__text_1");  // mark__text is taken
  EXPECT_EQ(nodes[1]->schemaId(), "chart.text");
  // The text node is placed 92 below the shape node, so dy 50 becomes 142 while dx stays 100.
  EXPECT_EQ(nodes[1]->position(), QPointF(100.0, 142.0));
  EXPECT_EQ(nodes[1]->note(), QStringLiteral("由旧版 Text / Shapes 自动拆分"));
  // The blank textColor gives way to the trimmed color. Here barsAgo keeps its name and its string
  // form.
  EXPECT_EQ(paramsOf(nodes[1]), R"({"visible":false,"zIndex":0,"color":"#fff","textFallback":"Buy","barsAgo":"2"})");
  EXPECT_EQ(nodes[2]->id(), "mark__text");
  // No text and no wire into "text": only the shape node, with the default shape.
  EXPECT_EQ(nodes[3]->schemaId(), "chart.shapes");
  EXPECT_EQ(paramsOf(nodes[3]), R"({"shape":"flag"})");

  const BlueprintConnectionList& wires = doc->connections();
  // Four wires become five: the event wire has to reach both halves, so a copy with "__text" added
  // to its id follows the original. The wire into "text" moves to the text node and the one into
  // "series" stays.
  ASSERT_EQ(wires.size(), 5u);
  EXPECT_EQ(wires[0].id, "w1");
  EXPECT_EQ(wires[0].toNodeId, "mark__text_1");
  EXPECT_EQ(wires[0].toPortKey, "text");
  EXPECT_EQ(wires[1].id, "w2");
  EXPECT_EQ(wires[1].toNodeId, "mark");
  EXPECT_EQ(wires[2].id, "w2__text");
  EXPECT_EQ(wires[2].fromPortKey, "fire");
  EXPECT_EQ(wires[2].toNodeId, "mark__text_1");
  EXPECT_EQ(wires[2].toPortKey, "eventIn");
  EXPECT_EQ(wires[2].flowKind, BlueprintFlowKind::event);
  EXPECT_EQ(wires[3].id, "w3");
  EXPECT_EQ(wires[3].toNodeId, "mark");
  EXPECT_EQ(wires[4].fromNodeId, "mark");  // wires leaving the node stay
  // The main graph mirrors the migrated lists.
  EXPECT_EQ(doc->entryGraph()->nodes().size(), 4u);

  // Running it again changes nothing.
  const auto again = BlueprintLegacyChartMigration::migrate(doc->nodes(), doc->connections());
  ASSERT_EQ(again.nodes.size(), 4u);
  // The same pointers again, so a second run does not rebuild the nodes either.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(again.nodes[i], doc->nodes()[i]);
  // Saving and loading must give the same JSON, or a document would change each time it is opened.
  EXPECT_EQ(json::write(BlueprintDocument::fromJson(doc->toJson())->toJson()), json::write(doc->toJson()));
}

TEST(BlueprintLegacyChartMigrationTest, NotesShapeCaseAndTextColour) {
  const BlueprintNodeList nodes = {
      BlueprintNodeInstance::create("k", "chart.text_shapes", {}, " keep ", Value::object({{"textFallback", "T"}})),
      BlueprintNodeInstance::create("cap", "chart.text_shapes", {}, {},
                                    Value::object({{"shape", "Text"}, {"textFallback", "T"}})),
      BlueprintNodeInstance::create("low", "chart.text_shapes", {}, {},
                                    Value::object({{"shape", "text"}, {"textColor", " "}, {"color", "#2F80ED"}})),
  };
  const BlueprintConnectionList connections = {wire("into-low", "low", "text")};
  const auto r = BlueprintLegacyChartMigration::migrate(nodes, connections);
  // Three nodes give five: "k" and "cap" are split in two, "low" is converted in place.
  ASSERT_EQ(r.nodes.size(), 5u);
  EXPECT_EQ(r.nodes[0]->note(), " keep ");  // the shape node's note is untouched
  EXPECT_EQ(r.nodes[1]->id(), "k__text");
  // An existing note is trimmed and put on its own line ahead of the remark. The text node of an
  // empty note, as in the test above, gets a shorter remark alone.
  EXPECT_EQ(r.nodes[1]->note(), QStringLiteral("keep\n文本由旧版 Text / Shapes 自动拆分"));
  EXPECT_EQ(r.nodes[2]->schemaId(), "chart.shapes");  // "Text" is not "text": split
  EXPECT_EQ(r.nodes[3]->id(), "cap__text");
  EXPECT_EQ(r.nodes[4]->id(), "low");
  EXPECT_EQ(r.nodes[4]->schemaId(), "chart.text");
  // The shape is dropped, and color stands in for the blank textColor.
  EXPECT_EQ(paramsOf(r.nodes[4]), R"({"color":"#2F80ED"})");
  ASSERT_EQ(r.connections.size(), 1u);
  EXPECT_EQ(r.connections[0].toNodeId, "low");  // became a text node in place: wire untouched
}

TEST(BlueprintLegacyChartMigrationTest, RewritesBarsAgoOfShapeNodes) {
  struct Case {
    Value barsAgo;
    Value offset;  // null: none
    const char* want;
  };
  // Fractions are cut towards zero before the sign is turned: 2.7 gives -2 and -3.9 gives 3. Text
  // is trimmed and may be hexadecimal, so " 0x1F " is 31 and gives -31. Text that is no number, a
  // boolean and null lose barsAgo without gaining an offset.
  const Case cases[] = {
      {2.7, Value(), R"({"shape":"x","offset":-2})"},
      {-3.9, Value(), R"({"shape":"x","offset":3})"},
      {"abc", Value(), R"({"shape":"x"})"},
      {" 0x1F ", Value(), R"({"shape":"x","offset":-31})"},
      {true, Value(), R"({"shape":"x"})"},
      {Value(), Value(), R"({"shape":"x"})"},
      {3, 1, R"({"shape":"x","barsAgo":3,"offset":1})"},
  };
  for (const Case& c : cases) {
    Value params = Value::object({{"shape", "x"}, {"barsAgo", c.barsAgo}});
    // The key is added just for rows that set it, so the others test a node with no offset at all.
    // It lands behind barsAgo, the order the last row expects.
    if (!c.offset.isNull()) params.insert("offset", c.offset);
    const BlueprintNodePtr node = BlueprintNodeInstance::create("s", "chart.shapes", {}, {}, params);
    const auto r = BlueprintLegacyChartMigration::migrate({node}, {});
    EXPECT_EQ(paramsOf(r.nodes[0]), c.want) << c.barsAgo.debugString().toStdString();
    if (!c.offset.isNull()) {
      // An offset that is already there wins: the node comes back as the same object, with barsAgo
      // left in place.
      EXPECT_EQ(r.nodes[0], node);
    }
  }
}

}  // namespace
}  // namespace kw
