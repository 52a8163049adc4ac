/*
 * Checks how blueprint documents and canvas groups are read from JSON, edited through copyWith and
 * written back. A document holds its nodes and connections at the top level and repeats them in
 * one main graph, so many tests check that both places agree. Whatever the model doesn't edit,
 * such as other graphs and replaced connections, must come through a save unchanged. Reading
 * forgives odd scalar values and list entries but throws Error on a wrong container or number
 * kind.
 */
#include "blueprint_core/models/blueprint_canvas_group.h"
#include "blueprint_core/models/blueprint_document.h"

#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

// EXPECT_TRUE only records a failed parse and execution goes on, so a typo in a test's JSON shows
// the parser's message and the test still continues with r.value.
Value parse(const char* json) {
  const json::ParseResult r = json::parse(QByteArray(json));
  EXPECT_TRUE(r.ok()) << r.error.toStdString();
  return r.value;
}

BlueprintDocumentPtr read(const char* json) { return BlueprintDocument::fromJson(parse(json)); }

QByteArray written(const BlueprintDocumentPtr& doc) { return json::write(doc->toJson()); }

TEST(BlueprintDocumentTest, EmptyObjectReadsAsDefaults) {
  // Fixes the clock, because a document without updatedAtMs takes the current time.
  ScopedManualTime time(1'234'567);
  const BlueprintDocumentPtr doc = BlueprintDocument::fromJson(Value::map());
  EXPECT_EQ(doc->id(), "");
  EXPECT_EQ(doc->name(), QStringLiteral("未命名蓝图"));
  EXPECT_EQ(doc->version(), "0.1.0");
  EXPECT_EQ(doc->updatedAtMs(), 1'234'567);
  EXPECT_TRUE(doc->nodes().empty());
  EXPECT_TRUE(doc->connections().empty());
  EXPECT_EQ(doc->metadata(), Value::map());
  EXPECT_EQ(doc->entryGraphId(), "graph_main");
  // A main graph exists even when the input lists none, and it carries the document's name.
  ASSERT_EQ(doc->graphs().size(), 1u);
  EXPECT_EQ(doc->entryGraph()->id(), "graph_main");
  EXPECT_EQ(doc->entryGraph()->name(), QStringLiteral("未命名蓝图"));
  EXPECT_EQ(doc->entryGraph()->kind(), BlueprintGraphKind::main);
}

TEST(BlueprintDocumentTest, RoundTripsWithKeyOrderNumberKindsAndDefaults) {
  // Keys out of order, a node missing its note, whole reals and integers.
  const BlueprintDocumentPtr doc = read(R"({
    "name": "Cross", "id": "bp1", "version": "v1.02.0", "updatedAtMs": 1700000000123,
    "nodes": [{"schemaId": "indicator.ema", "id": "a", "position": {"dy": 120, "dx": 80},
               "params": {"length": 14, "mult": 2.0, "src": "close"}}],
    "connections": [{"toPortKey": "in", "id": "c1", "fromNodeId": "a", "fromPortKey": "out",
                     "toNodeId": "b", "flowKind": "event"}],
    "metadata": {"z": 1, "a": [1.5, 2]},
    "entryGraphId": "graph_main",
    "graphs": [{"id": "graph_main", "name": "old name", "kind": "whatever", "metadata": {"zoom": 1.0}}]
  })");
  // The model's own keys come out in a fixed order, while params and metadata keep the order they
  // were given, z before a. The version v1.02.0 becomes 1.2.0. Positions are written as reals, so
  // 80 turns into 80.0, but params keep their number kind: 14 stays an integer and 2.0 a real. The
  // main graph takes the document's name, nodes and connections and the kind main, and keeps only
  // its own id and metadata from the input.
  const QByteArray want =
      R"({"id":"bp1","name":"Cross","version":"1.2.0","updatedAtMs":1700000000123,)"
      R"("nodes":[{"id":"a","schemaId":"indicator.ema","position":{"dx":80.0,"dy":120.0},"note":"",)"
      R"("params":{"length":14,"mult":2.0,"src":"close"}}],)"
      R"("connections":[{"id":"c1","fromNodeId":"a","fromPortKey":"out","toNodeId":"b","toPortKey":"in",)"
      R"("flowKind":"event"}],"metadata":{"z":1,"a":[1.5,2]},"entryGraphId":"graph_main",)"
      R"("graphs":[{"id":"graph_main","name":"Cross","kind":"main",)"
      R"("nodes":[{"id":"a","schemaId":"indicator.ema","position":{"dx":80.0,"dy":120.0},"note":"",)"
      R"("params":{"length":14,"mult":2.0,"src":"close"}}],)"
      R"("connections":[{"id":"c1","fromNodeId":"a","fromPortKey":"out","toNodeId":"b","toPortKey":"in",)"
      R"("flowKind":"event"}],"metadata":{"zoom":1.0}}]})";
  EXPECT_EQ(written(doc), want);
  EXPECT_EQ(doc->encode(), want);
  // Reading what was written gives the same text again.
  EXPECT_EQ(written(BlueprintDocument::fromJson(doc->toJson())), want);
}

TEST(BlueprintDocumentTest, ReadsValuesLeniently) {
  ScopedManualTime time;
  const BlueprintDocumentPtr doc = read(R"({
    "id": 12, "updatedAtMs": -12.9, "mainGraphId": " g1 ",
    "nodes": [{"id": "n", "note": 5}, 7, "skip", null, {"id": "m", "position": {"dx": null}}],
    "connections": [{"id": "c1", "flowKind": "Event"}, {"id": "c2", "flowKind": "event"},
                    {"id": "c3", "flowKind": "ui"}, {"id": "c4", "flowKind": 1}, {"id": "c5"}]
  })");
  EXPECT_EQ(doc->id(), "12");
  // The fraction is cut towards zero; rounding down would give -13.
  EXPECT_EQ(doc->updatedAtMs(), -12);
  // With no entryGraphId, mainGraphId is read in its place and trimmed.
  EXPECT_EQ(doc->entryGraphId(), "g1");
  // List entries that aren't objects, here 7, "skip" and null, are dropped without an error.
  ASSERT_EQ(doc->nodes().size(), 2u);
  EXPECT_EQ(doc->nodes()[0]->note(), "5");
  EXPECT_EQ(doc->nodes()[0]->position(), QPointF(0.0, 0.0));
  EXPECT_EQ(doc->nodes()[0]->params(), Value::map());
  // A null dx counts as missing and reads as 0, unlike the string "1" in the next test, which
  // throws.
  EXPECT_EQ(doc->nodes()[1]->position(), QPointF(0.0, 0.0));
  // Flow names are matched by exact case, so "Event" falls back to data, just as a number or a
  // missing value does.
  const BlueprintFlowKind kinds[] = {BlueprintFlowKind::data, BlueprintFlowKind::event, BlueprintFlowKind::ui,
                                     BlueprintFlowKind::data, BlueprintFlowKind::data};
  ASSERT_EQ(doc->connections().size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(doc->connections()[i].flowKind, kinds[i]) << i;
  EXPECT_EQ(read(R"({"updatedAtMs": 12.9})")->updatedAtMs(), 12);
  // An explicit null is treated like an absent key, so the fallback still applies.
  EXPECT_EQ(read(R"({"entryGraphId": null, "mainGraphId": "m"})")->entryGraphId(), "m");
}

TEST(BlueprintDocumentTest, WrongContainerOrNumberKindFailsTheRead) {
  // Skipping a bad entry loses one item, but a wrong container would silently lose a whole list or
  // map, so the read throws instead. Numbers in quotes are refused as well, and the checks reach
  // into nodes and graphs.
  const char* cases[] = {
      R"({"nodes": {}})",
      R"({"connections": "x"})",
      R"({"graphs": 1})",
      R"({"metadata": []})",
      R"({"updatedAtMs": "12"})",
      R"({"nodes": [{"position": [1, 2]}]})",
      R"({"nodes": [{"params": "a=1"}]})",
      R"({"nodes": [{"position": {"dx": "1"}}]})",
      R"({"graphs": [{"nodes": {}}]})",
      R"({"graphs": [{"connections": 1}]})",
      R"({"graphs": [{"metadata": 1}]})",
  };
  for (const char* c : cases) EXPECT_THROW(read(c), Error) << c;
  EXPECT_THROW(BlueprintDocument::fromJson(Value::list()), Error);
}

TEST(BlueprintDocumentTest, TakesTheGraphFromGraphsWhenDocumentNodesAreEmpty) {
  const BlueprintDocumentPtr doc = read(R"({
    "nodes": [],
    "graphs": [{"id": "graph_main", "nodes": [{"id": "a"}, {"id": "b"}, {"id": "c"}],
                "connections": [{"id": "c1", "fromNodeId": "a", "toNodeId": "b"}]}]
  })");
  // An empty top-level node list hands over to the graph's nodes, and its connections come along
  // with them.
  ASSERT_EQ(doc->nodes().size(), 3u);
  EXPECT_EQ(doc->nodes()[2]->id(), "c");
  ASSERT_EQ(doc->connections().size(), 1u);
  EXPECT_EQ(doc->connections()[0].id, "c1");
  const Value json = doc->toJson();
  EXPECT_EQ(json.value("nodes").size(), 3);
  // The adopted nodes are saved in both places, and the graph they came from is written once, not
  // also as a kept graph.
  EXPECT_EQ(json.value("graphs").at(0).value("nodes").size(), 3);
  EXPECT_EQ(json.value("graphs").size(), 1);
  EXPECT_FALSE(json.contains("replacedConnections"));
}

TEST(BlueprintDocumentTest, BlankEntryIdFallsBackAndTakesTheFirstGraph) {
  const BlueprintDocumentPtr doc = read(R"({
    "entryGraphId": "   ",
    "graphs": [{"id": "first", "nodes": [{"id": "x"}]},
               {"id": "graph_main", "nodes": [{"id": "y"}], "metadata": {"k": 1}}]
  })");
  EXPECT_EQ(doc->entryGraphId(), "graph_main");
  ASSERT_EQ(doc->nodes().size(), 1u);
  // The nodes come from the first graph in the list, even though the second one has the id that
  // the blank entry id fell back to.
  EXPECT_EQ(doc->nodes()[0]->id(), "x");
  // Metadata, in contrast, is taken from the graph whose id matches.
  EXPECT_EQ(doc->entryGraph()->metadata(), Value::object({{"k", 1}}));
}

// The graphs besides the main one, and document-level wires that a graph's
// wires replaced, used to vanish on the next save.
TEST(BlueprintDocumentTest, KeepsOtherGraphsAndReplacedConnectionsThroughSaving) {
  const char* file = R"({
    "nodes": [],
    "connections": [{"id": "old", "fromNodeId": "a", "toNodeId": "b", "extra": true}],
    "graphs": [{"id": "graph_main", "nodes": [{"id": "a"}, {"id": "b"}], "connections": [],
                "metadata": {"zoom": 2}},
               {"id": "sub_1", "name": "Helper", "kind": "composite", "nodes": [{"id": "s"}],
                "custom": [1, 2.0]}]
  })";
  const BlueprintDocumentPtr doc = read(file);
  // graphs() lists the main graph alone; sub_1 is held aside as raw JSON and reappears in
  // toJson().
  EXPECT_EQ(doc->graphs().size(), 1u);
  EXPECT_EQ(doc->entryGraph()->metadata(), Value::object({{"zoom", 2}}));
  // The graph supplied the nodes, so its connections win even though the list is empty; the
  // document's own wire moves to replacedConnections.
  EXPECT_TRUE(doc->connections().empty());

  const Value json = doc->toJson();
  const Value graphs = json.value("graphs");
  ASSERT_EQ(graphs.size(), 2);
  EXPECT_EQ(graphs.at(1), parse(file).value("graphs").at(1));  // as it was read, untouched
  EXPECT_EQ(json.value("replacedConnections"), parse(file).value("connections"));

  // Saving and reading again neither loses nor duplicates anything, and an
  // edit keeps what was kept.
  const BlueprintDocumentPtr again = BlueprintDocument::fromJson(json);
  // Text is compared here, so a change in key order or number kind on the second pass would fail
  // as well.
  EXPECT_EQ(written(again), json::write(json));
  const BlueprintDocumentPtr renamed = doc->copyWith({.name = "Renamed"});
  EXPECT_EQ(renamed->toJson().value("graphs").at(1), graphs.at(1));
  EXPECT_EQ(renamed->toJson().value("replacedConnections"), json.value("replacedConnections"));
}

TEST(BlueprintDocumentTest, ConnectionsEqualToTheGraphsAreNotKeptTwice) {
  const BlueprintDocumentPtr doc = read(R"({
    "nodes": [],
    "connections": [{"id": "c1", "fromNodeId": "a", "toNodeId": "b"}],
    "graphs": [{"id": "graph_main", "nodes": [{"id": "a"}],
                "connections": [{"id": "c1", "fromNodeId": "a", "toNodeId": "b"}]}]
  })");
  // There is something to keep only if the two connection lists differ. Storing equal lists would
  // add a needless key to each save.
  EXPECT_EQ(doc->replacedConnections().size(), 0);
  EXPECT_EQ(doc->keptGraphs().size(), 0);
  EXPECT_FALSE(doc->toJson().contains("replacedConnections"));
}

TEST(BlueprintDocumentTest, CopyWithRenamesTheMainGraphAndSharesWhatItKeeps) {
  const BlueprintDocumentPtr doc = read(R"({"name": "A", "entryGraphId": " g ", "nodes": [{"id": "n"}],
    "metadata": {"k": 1}, "graphs": [{"id": "g", "metadata": {"zoom": 3}}]})");
  const BlueprintDocumentPtr next = doc->copyWith({.name = "B"});
  EXPECT_EQ(next->name(), "B");
  // The main graph is rebuilt along with the document, so its name can't lag behind.
  EXPECT_EQ(next->entryGraph()->name(), "B");
  EXPECT_EQ(next->entryGraphId(), "g");
  EXPECT_EQ(next->entryGraph()->metadata(), Value::object({{"zoom", 3}}));
  // Comparing the pointers shows that nodes are shared between copies rather than cloned.
  EXPECT_EQ(next->nodes()[0], doc->nodes()[0]);  // the very same node
  EXPECT_EQ(next->entryGraph()->nodes()[0], doc->nodes()[0]);
  EXPECT_EQ(doc->name(), "A");
}

TEST(BlueprintDocumentTest, KeepsItsOwnCopyOfWhatItIsGiven) {
  Value metadata = Value::object({{"inner", Value::object({{"k", 1}})}});
  Value params = Value::object({{"length", 14}});
  const BlueprintNodePtr node = BlueprintNodeInstance::create("n", "indicator.ema", {}, {}, params);
  const BlueprintDocumentPtr doc = BlueprintDocument::create(
      {.id = "d", .name = "D", .version = "1.0.0", .nodes = {node}, .metadata = metadata, .entryGraphId = ""});
  // Changing the nested map, not just the outer one, would expose a document that still shared
  // inner values with its caller.
  metadata.member("inner").insert("k", 2);
  params.insert("length", 20);
  EXPECT_EQ(doc->metadata().value("inner").value("k"), 1);
  EXPECT_EQ(node->params().value("length"), 14);
  // create applies the same fallback as reading does: an empty entry id becomes graph_main.
  EXPECT_EQ(doc->entryGraphId(), "graph_main");
  EXPECT_EQ(doc->version(), "1.0.0");
}

TEST(BlueprintCanvasGroupTest, ReadsDefaultsAndKeepsNonBlankNodeIds) {
  const BlueprintCanvasGroup g =
      BlueprintCanvasGroup::fromJson(parse(R"({"nodeIds": ["a", "   ", " b ", 3], "collapsed": 1, "composite": true})"));
  EXPECT_EQ(g.id, "");
  EXPECT_EQ(g.title, QStringLiteral("未命名区块"));
  EXPECT_EQ(g.color, "#2F80ED");
  // Blank ids are dropped, but the others are kept exactly as written: " b " stays untrimmed, and
  // the number 3 becomes text.
  EXPECT_EQ(g.nodeIds, (QStringList{"a", " b ", "3"}));
  // A flag is on only for a real true; the number 1 leaves it off.
  EXPECT_FALSE(g.collapsed);
  EXPECT_TRUE(g.composite);
  EXPECT_EQ(g.paddingTop, 42.0);
  EXPECT_FALSE(g.frameLeft.has_value());
  // Unset frame values are written as null instead of being left out, and paddings are written as
  // reals.
  EXPECT_EQ(json::write(g.toJson()),
            R"({"id":"","title":"未命名区块","color":"#2F80ED","collapsed":false,"composite":true,)"
            R"("paddingLeft":20.0,"paddingTop":42.0,"paddingRight":20.0,"paddingBottom":20.0,)"
            R"("frameLeft":null,"frameTop":null,"frameWidth":null,"frameHeight":null,"nodeIds":["a"," b ","3"]})");
  // Missing numbers take defaults, but a string or a boolean where a number belongs throws.
  EXPECT_THROW(BlueprintCanvasGroup::fromJson(parse(R"({"paddingLeft": "20"})")), Error);
  EXPECT_THROW(BlueprintCanvasGroup::fromJson(parse(R"({"frameTop": true})")), Error);
}

TEST(BlueprintCanvasGroupTest, FrameRectNeedsAllFourValuesAndAPositiveSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  BlueprintCanvasGroup g{"g", "T", "#000", {}};
  EXPECT_FALSE(g.frameRect());
  // copyWith changes only the fields named in the call, so title, color and node ids carry over.
  g = g.copyWith({.frameLeft = 10.0, .frameTop = 20.0, .frameWidth = 100.0, .frameHeight = 50.0});
  ASSERT_TRUE(g.frameRect());
  EXPECT_EQ(g.frameRect()->left(), 10.0);
  EXPECT_EQ(g.frameRect()->top(), 20.0);
  // Right and bottom are the position plus the size: 10 + 100 and 20 + 50.
  EXPECT_EQ(g.frameRect()->right(), 110.0);
  EXPECT_EQ(g.frameRect()->bottom(), 70.0);
  EXPECT_FALSE(g.copyWith({.frameWidth = 0.0}).frameRect());
  // Each comparison with NaN is false, so a test for size <= 0 alone would let NaN through as a
  // valid height.
  EXPECT_FALSE(g.copyWith({.frameHeight = nan}).frameRect());
  // copyWith cannot unset a frame value.
  EXPECT_EQ(g.copyWith({.title = "U"}).frameLeft, 10.0);
}

}  // namespace
}  // namespace kw
