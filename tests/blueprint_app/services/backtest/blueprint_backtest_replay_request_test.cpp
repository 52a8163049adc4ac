// The replay records' JSON: every key in order, strict kinds on reading,
// results without their runtime state; the request's copy for the worker is
// what reading its JSON gives, and a write on either side after it is made
// leaves the other as it was.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_request.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_progress.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_response.h"
#include "blueprint_core/models/blueprint_sem_ver.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw::test {
namespace {

TEST(BacktestReplayRecordsTest, RequestWritesEveryKeyAndReadsItBack) {
  BlueprintBacktestReplayRequest request;
  request.timeline = {10, 20, 30};
  request.startIndex = 1;
  request.replayBars = 2;
  request.emitProgress = true;
  request.progressChunkBars = 4;
  request.progressFrameDelayMs = 8;
  // The debug trace stays off while its neighbours are switched on, so a read that mixed up the
  // flags would be noticed below.
  request.enableReplayControl = true;
  request.runtimeSeed.insert("backtest.interval", "15m");
  const Value json = request.toJson();
  QStringList keys;
  for (const auto& [key, value] : json.asMap()) keys << key;
  // The locale and its fallback are members of the request but have no key here, so a request read
  // from JSON comes back without them.
  EXPECT_EQ(keys, (QStringList{"compiled", "runtimeSeed", "timeline", "startIndex", "replayBars", "emitProgress",
                               "progressChunkBars", "progressFrameDelayMs", "enableDebugTrace",
                               "enableReplayControl"}));
  const auto back = BlueprintBacktestReplayRequest::fromJson(json);
  EXPECT_EQ(back.timeline, request.timeline);
  EXPECT_EQ(back.progressChunkBars, 4);
  EXPECT_EQ(back.progressFrameDelayMs, 8);
  EXPECT_TRUE(back.emitProgress && back.enableReplayControl && !back.enableDebugTrace);
  EXPECT_EQ(back.runtimeSeed, request.runtimeSeed);
}

TEST(BacktestReplayRecordsTest, RequestReadsDefaultsTruncatesAndOnlyTrueIsTrue) {
  const auto empty = BlueprintBacktestReplayRequest::fromJson(Value::map());
  EXPECT_EQ(empty.progressChunkBars, 1);
  EXPECT_TRUE(empty.timeline.empty());
  // Fractions are cut off, so 1.9 gives 1 and 3.7 gives 3. The text "true" and the number 1 both
  // leave a flag off. A null chunk size falls back to 1, the same as an absent one, and not to 0.
  const auto read = BlueprintBacktestReplayRequest::fromJson(Value::object(
      {{"timeline", Value(ValueList{Value(1.9), Value(2)})}, {"startIndex", 3.7}, {"emitProgress", "true"},
       {"enableDebugTrace", 1}, {"progressChunkBars", Value()}}));
  EXPECT_EQ(read.timeline, (IntSeries{1, 2}));
  EXPECT_EQ(read.startIndex, 3);
  EXPECT_FALSE(read.emitProgress);
  EXPECT_FALSE(read.enableDebugTrace);
  EXPECT_EQ(read.progressChunkBars, 1);
}

TEST(BacktestReplayRecordsTest, WrongKindsFailTheRead) {
  // Numbers are read leniently but kinds are not: a text is refused where a number belongs even if
  // it holds digits, and that goes for a timeline's elements as well as for the timeline itself.
  const std::pair<const char*, Value> bad[] = {
      {"runtimeSeed", Value::list()},   {"timeline", Value("1,2")},
      {"timeline", Value(ValueList{Value("1")})}, {"replayBars", Value("5")},
      {"compiled", Value(1)},
  };
  // Each bad key is read on its own. An empty map reads without error, so the throw can come only
  // from the key under test.
  for (const auto& [key, value] : bad)
    EXPECT_THROW(BlueprintBacktestReplayRequest::fromJson(Value::object({{key, value}})), Error) << key;
  EXPECT_THROW(BlueprintBacktestReplayProgress::fromJson(Value::object({{"runtimeStateDelta", 1}})), Error);
  EXPECT_THROW(BlueprintBacktestReplayResponse::fromJson(Value::object({{"results", Value::map()}})), Error);
}

TEST(BacktestReplayRecordsTest, ResultsTravelWithoutStateAndNonMapsAreSkipped) {
  runtime::BlueprintRuntimeExecuteResult result;
  result.barIndex = 7;
  // The state needs an entry here; otherwise the key's absence from the JSON could be explained by
  // the state being empty.
  result.nextRuntimeState.insert("secretless", 1);
  BlueprintBacktestReplayProgress progress;
  progress.processedBars = 3;
  progress.totalBars = 9;
  progress.results = {result};
  const Value json = progress.toJson();
  EXPECT_FALSE(json.value("results").at(0).contains("nextRuntimeState"));
  // The junk goes into a deep copy, since json is const and its list should stay as the record
  // wrote it.
  Value withJunk = json.deepCopy();
  withJunk.member("results").mutableList().push_back(Value(5));
  const auto back = BlueprintBacktestReplayProgress::fromJson(withJunk);
  EXPECT_EQ(back.processedBars, 3);
  EXPECT_EQ(back.totalBars, 9);
  // A hard stop is needed because the next line indexes the list. Two entries were sent, the
  // result and the number 5, and just the result may come back.
  ASSERT_EQ(back.results.size(), 1u);
  EXPECT_EQ(back.results[0].barIndex, 7);

  // Without any keys the counts read as 0 and the state delta as an empty container, so a receiver
  // can merge it without a special case.
  const auto blank = BlueprintBacktestReplayProgress::fromJson(Value::map());
  EXPECT_EQ(blank.processedBars, 0);
  EXPECT_EQ(blank.runtimeStateDelta.size(), 0);
  const auto response = BlueprintBacktestReplayResponse::fromJson(Value::object({{"type", "done"}}));
  EXPECT_EQ(response.finalRuntimeState.size(), 0);
  EXPECT_TRUE(response.results.empty());
}

// --- the copy the worker is handed ---

// A template's plan with every member the reading normalizes given in a
// form it changes: legacy chart nodes, a version to normalize, kept graphs
// with an entry reading skips, set-aside wires, main-graph metadata, ids
// that are not texts, null lists and rules.
BlueprintBacktestReplayRequest richRequest() {
  BlueprintBacktestReplayRequest r;
  // The plan is copied out of its pointer, so the changes below are made to this request's own
  // members.
  r.compiled = *compilePlan(buildTemplate("tpl_demo_grid_trading"));
  const BlueprintDocumentPtr& doc = r.compiled.document;
  BlueprintNodeList nodes = doc->nodes();
  nodes.push_back(BlueprintNodeInstance::create("legacy_shapes", "chart.shapes", {1.5, -2.0}, "note",
                                                Value::object({{"barsAgo", 2}, {"color", "#fff"}})));
  nodes.push_back(BlueprintNodeInstance::create("legacy_text_shapes", "chart.text_shapes", {}, {},
                                                Value::object({{"text", "hi"}, {"barsAgo", 1}})));
  // The document is built anew instead of edited. The create call finishes before the assignment
  // takes place, so everything read through doc still comes from the template's document. Passing
  // on its connections and entry id keeps the wiring in line with the nodes taken over from it.
  r.compiled.document = BlueprintDocument::create({
      .id = doc->id(),
      .name = doc->name(),
      .version = " v1.2 ",
      .updatedAtMs = doc->updatedAtMs(),
      .nodes = nodes,
      .connections = doc->connections(),
      .metadata = Value::object({{"tags", Value(ValueList{Value("a"), Value::map()})}}),
      .entryGraphId = doc->entryGraphId(),
      .graphs = {BlueprintSubgraphDocument::create(doc->entryGraphId(), doc->name(), BlueprintGraphKind::main, {}, {},
                                                   Value::object({{"zoom", 1.5}}))},
      .keptGraphs = Value(ValueList{Value::object({{"id", "graph_side"}, {"nodes", Value::list()}}), Value(5)}),
      .replacedConnections = Value(ValueList{Value::object({{"id", "wire_old"}}), Value("junk")}),
  });
  r.compiled.eventSubscriptions.insert("numbered", Value(ValueList{Value(7), Value("n")}));
  r.compiled.eventSubscriptions.insert("nothing", Value());
  r.compiled.riskRules.insert("rule_null", Value());
  r.compiled.riskRules.insert("rule", Value::object({{"limits", Value(ValueList{Value(1.0)})}}));
  // A plan may come without graphs, and indexing an empty list would be undefined behaviour.
  if (!r.compiled.graphs.empty()) r.compiled.graphs[0].eventSubscriptions.insert("g", Value(ValueList{Value(3)}));
  // One parameter has both bounds and the other has neither, so set and unset bounds both pass
  // through the copy. The "nested" list under "n1" is also what writeInto later appends to.
  BlueprintExposedParameter bounded;
  bounded.nodeId = "n1";
  bounded.value = Value::object({{"nested", Value::list()}});
  bounded.defaultValue = Value(ValueList{Value(1)});
  bounded.options = {"x", "y"};
  bounded.min = 1;
  bounded.max = 2.5;
  r.compiled.exposedParameters.push_back(bounded);
  BlueprintExposedParameter unbounded;
  unbounded.nodeId = "n2";
  r.compiled.exposedParameters.push_back(unbounded);
  // The candles put real-number series into the seed, which writeFirstSeries needs to find
  // something to change.
  BacktestCandleGenerator::seedState(r.runtimeSeed, "BTCUSDT", BacktestCandleGenerator::generate(6, 3));
  return r;
}

// Comparing the written bytes covers key order and number form as well as values, but it cannot
// see members that toJson leaves out, such as the locale.
QByteArray written(const BlueprintBacktestReplayRequest& r) { return json::write(r.toJson()); }

TEST(BacktestReplayRequestCopyTest, IsWhatReadingItsJsonGives) {
  const ScopedManualTime time;  // a missing document is read with the clock's time
  // Each tweak is applied to a fresh rich request, and the copy is compared with what reading that
  // request's JSON gives, so no expected result is spelled out by hand.
  const std::pair<const char*, std::function<void(BlueprintBacktestReplayRequest&)>> cases[] = {
      {"plain", [](BlueprintBacktestReplayRequest&) {}},
      {"every option set",
       [](BlueprintBacktestReplayRequest& r) {
         r.timeline = {1, 2, 3};
         r.startIndex = 2;
         r.replayBars = 9;
         r.emitProgress = true;
         r.progressChunkBars = 4;
         // A negative delay is not a useful setting; what matters is that both ways treat it
         // alike.
         r.progressFrameDelayMs = -5;
         r.enableDebugTrace = true;
         r.enableReplayControl = true;
         // Both locales are set so that the check further down can show them being dropped from
         // the copy.
         r.locale = kLocaleZhCn;
         r.fallbackLocale = kLocaleEnUs;
       }},
      {"no document, null seed and members",
       [](BlueprintBacktestReplayRequest& r) {
         // The JSON way still yields a document when the request has none, so the copy has to
         // supply one too.
         r.compiled.document = nullptr;
         r.runtimeSeed = Value();
         r.compiled.eventSubscriptions = Value();
         r.compiled.riskRules = Value();
       }},
      {"empty plan", [](BlueprintBacktestReplayRequest& r) { r.compiled = CompiledBlueprint{}; }},
      // Reading takes the graph from "graphs" and the main one first of its id.
      {"no nodes, a kept graph under the entry id",
       [](BlueprintBacktestReplayRequest& r) {
         // The entry id differs from the graphs' id by its surrounding spaces, and the connections
         // stay although no nodes are given; the copy has to settle both just as reading does.
         r.compiled.document = BlueprintDocument::create({
             .version = "2",
             .connections = r.compiled.document->connections(),
             .entryGraphId = " graph_x ",
             .graphs = {BlueprintSubgraphDocument::create("graph_x", {}, BlueprintGraphKind::main, {}, {},
                                                          Value::object({{"zoom", 2}}))},
             .keptGraphs =
                 Value(ValueList{Value::object({{"id", "graph_x"}, {"metadata", Value::object({{"k", 1}})}})}),
         });
       }},
  };
  for (const auto& [name, tweak] : cases) {
    BlueprintBacktestReplayRequest r = richRequest();
    tweak(r);
    // Taken before the copy is made, so that a copy which normalized the original in place would
    // be caught.
    const QByteArray before = written(r);
    const BlueprintBacktestReplayRequest copy = r.copyForWorker();
    const BlueprintBacktestReplayRequest read = BlueprintBacktestReplayRequest::fromJson(r.toJson());
    EXPECT_EQ(written(copy), written(read)) << name;
    EXPECT_EQ(written(r), before) << name;  // the original is left as it was
    EXPECT_FALSE(copy.locale || copy.fallbackLocale) << name;
    // The lines after this dereference the document, so the test has to stop here if there is
    // none.
    ASSERT_TRUE(copy.compiled.document) << name;
    // The document and its entry graph both offer a node list; a copy that migrated one without
    // the other would leave them out of step.
    EXPECT_EQ(copy.compiled.document->entryGraph()->nodes(), copy.compiled.document->nodes()) << name;
  }
  // The legacy nodes were migrated and the version normalized, as reading does.
  const BlueprintBacktestReplayRequest rich = richRequest();
  const BlueprintBacktestReplayRequest copy = rich.copyForWorker();
  // If the rich request came through unchanged, the comparisons above would also pass for a plain
  // member-by-member copy. This shows that there was something to normalize.
  EXPECT_NE(written(copy), written(rich));
  // The expected version is taken from the normalizer itself, so the test follows its rules
  // instead of repeating them.
  EXPECT_EQ(copy.compiled.document->version(), BlueprintSemVer::normalize(Value(" v1.2 ")));
  for (const BlueprintNodePtr& node : copy.compiled.document->nodes()) EXPECT_NE(node->schemaId(), "chart.text_shapes");
}

TEST(BacktestReplayRequestCopyTest, FailsWhereReadingItsJsonFails) {
  // Each row plants a single value of the wrong kind at a different depth: the seed itself, an
  // entry inside a map, a graph's own member, a parameter's bound, and the nodes of a kept graph.
  const std::pair<const char*, std::function<void(BlueprintBacktestReplayRequest&)>> cases[] = {
      {"seed", [](BlueprintBacktestReplayRequest& r) { r.runtimeSeed = Value::list(); }},
      {"subscriptions", [](BlueprintBacktestReplayRequest& r) { r.compiled.eventSubscriptions = Value(1); }},
      {"subscription", [](BlueprintBacktestReplayRequest& r) { r.compiled.eventSubscriptions.insert("n", 5); }},
      {"rule", [](BlueprintBacktestReplayRequest& r) { r.compiled.riskRules.insert("n", "x"); }},
      {"graph subscriptions",
       [](BlueprintBacktestReplayRequest& r) {
         CompiledBlueprintGraph graph;
         graph.eventSubscriptions = Value(2);
         r.compiled.graphs.push_back(graph);
       }},
      {"parameter bound",
       [](BlueprintBacktestReplayRequest& r) {
         BlueprintExposedParameter p;
         p.max = Value("9");
         r.compiled.exposedParameters.push_back(p);
       }},
      {"kept graph",
       [](BlueprintBacktestReplayRequest& r) {
         r.compiled.document =
             BlueprintDocument::create({.keptGraphs = Value(ValueList{Value::object({{"id", "g"}, {"nodes", 5}})})});
       }},
  };
  for (const auto& [name, tweak] : cases) {
    BlueprintBacktestReplayRequest r = richRequest();
    tweak(r);
    // Reading the JSON sets the expected error text first, and the copy must then fail with the
    // same words, so a caller cannot tell which way was taken.
    QString readError;
    try {
      (void)BlueprintBacktestReplayRequest::fromJson(r.toJson());
    } catch (const Error& e) {
      readError = e.text();
    }
    // An empty text means that the row did not make reading fail, which would leave nothing to
    // compare the copy's error with.
    ASSERT_FALSE(readError.isEmpty()) << name;
    try {
      (void)r.copyForWorker();
      ADD_FAILURE() << name << ": the copy did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.text(), readError) << name;
    }
  }
}

// Writes through the value's path to its first real series (a candle
// series of the seed) and changes its first element; false when it holds
// none.
bool writeFirstSeries(Value& v) {
  // An empty series has no first element to change, so it is passed over and the search goes on
  // elsewhere.
  if (v.isRealSeries() && !v.asRealSeries().empty()) {
    v.mutableRealSeries()[0] += 1.0;
    return true;
  }
  if (v.isMap()) {
    // The keys are gathered before any write access, because member() hands out a writable value
    // and may detach or change the map that the loop would still be walking.
    QStringList keys;
    for (const auto& [key, item] : v.asMap()) keys.push_back(key);
    for (const QString& key : keys) {
      // The search ends at the first hit, so a single number changes: a first element of 100.0
      // becomes 101.0 and later series keep their values.
      if (writeFirstSeries(v.member(key))) return true;
    }
  } else if (v.isList()) {
    for (qsizetype i = 0; i < static_cast<qsizetype>(v.asList().size()); ++i) {
      if (writeFirstSeries(v.element(i))) return true;
    }
  }
  return false;
}

// Writes into what a request holds and what its holder may keep handles
// to: the seed's candles, a plan parameter, the risk rules, a node's
// params and the document's and main graph's metadata.
void writeInto(BlueprintBacktestReplayRequest& r) {
  // A failed ASSERT leaves this helper but not the test that called it, and it compiles only
  // because the function returns void.
  ASSERT_TRUE(writeFirstSeries(r.runtimeSeed));
  r.runtimeSeed.insert("written", 1);
  for (BlueprintExposedParameter& p : r.compiled.exposedParameters) {
    // Just "n1" was given a "nested" list by richRequest; parameters from the template may hold
    // values of quite another shape.
    if (p.nodeId == "n1") p.value.member("nested").mutableList().push_back(Value(9));
  }
  r.compiled.riskRules.member("rule").member("limits").mutableList().push_back(Value(2.0));
  const BlueprintDocument& doc = *r.compiled.document;
  // The document is reached through a const reference, so this write goes through a Value taken
  // from it. That is the handle a holder might keep, and writing through it must not show up in
  // the other request. richRequest adds two nodes, so front() has one to return.
  Value params = doc.nodes().front()->params();
  params.insert("written", true);
  Value metadata = doc.metadata();
  // Reaches a list inside the metadata, so it tests sharing one level deeper than a new key at the
  // top would.
  metadata.member("tags").mutableList().push_back(Value("w"));
  Value graphMetadata = doc.entryGraph()->metadata();
  graphMetadata.insert("zoom", 3.0);
}

// Under copy-on-write the copy shares the caller's containers until a
// writer detaches; a write on either side after the hand-over must leave
// the other as it was.
TEST(BacktestReplayRequestCopyTest, AWriteOnEitherSideLeavesTheOtherAsItWas) {
  {
    BlueprintBacktestReplayRequest caller = richRequest();
    const BlueprintBacktestReplayRequest copy = caller.copyForWorker();
    // The copy's text is recorded before the caller writes, as it already differs from the
    // caller's through normalizing and the two cannot be compared directly.
    const QByteArray handed = written(copy);
    const QByteArray before = written(caller);
    writeInto(caller);
    EXPECT_NE(written(caller), before);  // the writes landed
    EXPECT_EQ(written(copy), handed);
  }
  {
    // The roles are swapped here: the caller is const, so a change in its text could come only
    // through containers it shares with the copy.
    const BlueprintBacktestReplayRequest caller = richRequest();
    const QByteArray before = written(caller);
    BlueprintBacktestReplayRequest copy = caller.copyForWorker();
    writeInto(copy);
    EXPECT_EQ(written(caller), before);
  }
}

}  // namespace
}  // namespace kw::test
