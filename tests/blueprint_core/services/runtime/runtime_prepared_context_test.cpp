#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/errors.h"
#include "runtime_test_json.h"
#include "runtime_test_plans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kw::runtime {
namespace {

using test::eventWire;
using test::js;
using test::node;
using test::wire;

class RuntimePreparedContextTest : public ::testing::Test {
 protected:
  CompiledBlueprintPtr compile(const BlueprintDocumentPtr& document) { return test::compilePlan(document); }
  RuntimePreparedContextPtr prepare(const CompiledBlueprint& plan) {
    return RuntimePreparedContext::build(plan, BlueprintNodeCatalog::instance(), gateway_);
  }
  BlueprintBacktestRuntimeGateway gateway_;
};

TEST_F(RuntimePreparedContextTest, EventSourcesSortByPriorityThenCodeUnits) {
  const auto plan = compile(test::document({node("stop", "event.on_stop"), node("t2", "event.on_timer"),
                                            node("t10", "event.on_timer"), node("bar", "event.on_bar"),
                                            node("start", "event.on_start"), node("tick", "event.on_tick"),
                                            node("open", "event.on_bar_open")},
                                           {}));
  const auto prepared = prepare(*plan);
  ASSERT_TRUE(prepared->mainGraph());
  EXPECT_EQ(prepared->mainGraph()->eventSourceIds,
            (QStringList{"start", "open", "bar", "tick", "t10", "t2", "stop"}));
}

TEST_F(RuntimePreparedContextTest, TablesCoverEveryNodeAndSplitWiresByKind) {
  const BlueprintConnectionList wires{wire("w1", "k", "close", "sma", "series"),
                                      eventWire("e1", "bar", "out", "gate", "eventIn")};
  BlueprintNodeList nodes{node("bar", "event.on_bar"), node("k", "market.get_ohlcv"), node("sma", "indicator.sma"),
                          node("gate", "logic.gate")};
  CompiledBlueprint plan = *compile(test::document(nodes, wires));
  // A node the catalog does not know (the compiler would refuse it).
  nodes.push_back(node("mystery", "no.such.schema"));
  plan.document = test::document(nodes, wires);
  const auto prepared = prepare(plan);
  const RuntimeGraphContext& graph = *prepared->mainGraph();
  EXPECT_EQ(prepared->graphContexts.size(), 1u);
  // Every node once: the compiler's order, then the nodes it left out.
  EXPECT_EQ(graph.dataOrder.size(), 5);
  EXPECT_LT(graph.dataOrder.indexOf("k"), graph.dataOrder.indexOf("sma"));
  EXPECT_TRUE(graph.dataOrder.contains("mystery"));
  EXPECT_TRUE(graph.node("mystery"));
  EXPECT_FALSE(graph.schema("mystery"));
  ASSERT_EQ(graph.incomingDataByTarget.value("sma").size(), 1u);
  EXPECT_EQ(graph.incomingDataByTarget.value("sma")[0].id, QStringLiteral("w1"));
  ASSERT_EQ(graph.outgoingFlowBySource.value("bar").size(), 1u);
  EXPECT_FALSE(graph.incomingDataByTarget.contains("k"));
  EXPECT_EQ(prepared->schemasByNodeId.size(), 4);
}

// The refresh passes after the walks visit only their own entries, in data
// order: the risk rules, the chart nodes fed by a flow node (a plot behind a
// counter, not one behind a price), and the chart tables.
TEST_F(RuntimePreparedContextTest, RefreshListsNameTheirEntriesInDataOrder) {
  const auto plan = compile(
      test::document({node("bar", "event.on_bar", js(R"({"timeframe":"1m"})")), node("cnt", "state.counter"),
                      node("price", "market.last_price"), node("late", "chart.plots"), node("early", "chart.plots"),
                      node("t1", "chart.tables"), node("kill", "risk.kill_switch"), node("t2", "chart.tables"),
                      node("size", "risk.max_position_size")},
                     {eventWire("e1", "bar", "out", "cnt"), wire("w1", "cnt", "value", "late", "value"),
                      wire("w2", "price", "price", "early", "value")}));
  const auto prepared = prepare(*plan);
  const RuntimeGraphContext& graph = *prepared->mainGraph();
  const auto ids = [&](const std::vector<qsizetype>& places) {
    QStringList out;
    qsizetype last = -1;
    for (const qsizetype place : places) {
      EXPECT_GT(place, last) << "in data order";
      last = place;
      out << graph.dataEntries[static_cast<size_t>(place)].id;
    }
    return out;
  };
  const auto inOrder = [&](QStringList wanted) {
    std::sort(wanted.begin(), wanted.end(), [&](const QString& a, const QString& b) {
      return graph.dataOrder.indexOf(a) < graph.dataOrder.indexOf(b);
    });
    return wanted;
  };
  EXPECT_EQ(ids(graph.riskEntries), inOrder({"kill", "size"}));
  EXPECT_EQ(ids(graph.chartAfterEventFlowEntries), QStringList{"late"});
  EXPECT_EQ(ids(graph.chartTablesEntries), inOrder({"t1", "t2"}));
}

// Each entry holds its node's indicator and formula as the graph's tables
// do, over every built-in template.
TEST_F(RuntimePreparedContextTest, EntriesHoldTheirNodesIndicatorAndFormula) {
  for (const auto& t : kw::BlueprintTemplateLibrary::builtIns()) {
    SCOPED_TRACE(t.id.toStdString());
    const auto plan = compile(t.build());
    const auto prepared = prepare(*plan);
    int indicators = 0;
    int formulas = 0;
    for (const RuntimeGraphContext& graph : prepared->graphContexts)
      for (const RuntimeNodeEntry& entry : graph.dataEntries) {
        const auto indicator = graph.indicators.find(entry.node.get());
        const auto formula = graph.formulas.find(entry.node.get());
        EXPECT_EQ(entry.indicator, indicator == graph.indicators.end() ? nullptr : indicator->second.get())
            << entry.id.toStdString();
        EXPECT_EQ(entry.formula, formula == graph.formulas.end() ? nullptr : &formula->second)
            << entry.id.toStdString();
        indicators += entry.indicator != nullptr;
        formulas += entry.formula != nullptr;
      }
    EXPECT_GT(indicators, 0);
    EXPECT_GT(formulas, 0);
  }
}

// A risk node's output stands through an untraced step only where the plan
// tells so (a plan of one graph; no wire to the node; its template's inputs,
// none made per step, no "eventIn"), decided once when the plan is
// prepared: every built-in template's risk rules, which nothing feeds, are
// told so, and of risk nodes left alone, fed an order's intent (which runs
// as the order's risk input) or wired a value, all but the wired one. No
// other node is.
TEST_F(RuntimePreparedContextTest, RiskNodesReadingTheirTemplatesAloneAreToldWhenPrepared) {
  const auto told = [&](const CompiledBlueprintPtr& plan) {
    const auto prepared = prepare(*plan);
    QStringList ids;
    for (const RuntimeGraphContext& graph : prepared->graphContexts)
      for (const RuntimeNodeEntry& entry : graph.dataEntries)
        if (entry.stepRead.riskFromTemplate) ids << entry.id;
    return ids;
  };
  for (const auto& t : kw::BlueprintTemplateLibrary::builtIns()) {
    SCOPED_TRACE(t.id.toStdString());
    const auto plan = compile(t.build());
    const auto prepared = prepare(*plan);
    const RuntimeGraphContext& graph = *prepared->mainGraph();
    QStringList risk;
    for (const qsizetype place : graph.riskEntries) risk << graph.dataEntries[static_cast<size_t>(place)].id;
    EXPECT_EQ(risk.size(), 2);
    EXPECT_EQ(told(plan), risk);
  }
  const auto plan = compile(
      test::document({node("bar", "event.on_bar"), node("O", "order.place_market"), node("kill", "risk.kill_switch"),
                      node("size", "risk.max_position_size"), node("k", "market.get_ohlcv"), node("bb", "indicator.bb"),
                      node("stop", "strategy.atr_stop_block")},
                     {eventWire("e1", "bar", "out", "O"), wire("w1", "O", "intent", "kill", "intent"),
                      wire("w2", "k", "series", "bb", "series"), wire("w3", "bb", "middle", "stop", "atr")}));
  QStringList ids = told(plan);
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"kill", "size"}));
}

// The data pass leaves to the walks only the nodes that flow wires reach,
// that no data wire reads, and whose evaluators without an event change
// nothing (the edge triggers, routes, gates and once-per-bars; the strategy
// functions, blocks and order nodes): not a strategy function whose label a
// variable reads, nor one that only a data wire reaches, nor a counter
// (which counts at every evaluation), nor a date range filter (which clears
// its marker at every evaluation), nor a symbol selector other nodes read.
TEST_F(RuntimePreparedContextTest, NodesOnlyTheWalksReadAreLeftToThem) {
  // Prepared as it stands, without the risk nodes the compiler asks for.
  CompiledBlueprint plan = *compile(test::document({node("bar", "event.on_bar"), node("sym", "market.symbol_selector")},
                                                   {eventWire("e1", "bar", "out", "sym")}));
  plan.document = test::document(
      {node("bar", "event.on_bar"), node("sym", "market.symbol_selector"), node("edge", "logic.edge_trigger"),
       node("entry", "strategy.entry"), node("close", "strategy.close"), node("read", "strategy.close"),
       node("set", "state.var_set"), node("unreached", "strategy.close"), node("count", "state.counter"),
       node("route", "logic.if_else"), node("gate", "logic.gate"), node("once", "logic.once_per_bar"),
       node("exit", "strategy.exit"), node("eblock", "strategy.entry_block"), node("xblock", "strategy.exit_block"),
       node("order", "order.place_limit"), node("range", "strategy.date_range_filter")},
      {eventWire("e1", "bar", "out", "sym"), eventWire("e2", "sym", "eventOut", "edge"),
       eventWire("e3", "edge", "eventOut", "entry"), eventWire("e4", "sym", "eventOut", "close"),
       eventWire("e5", "sym", "eventOut", "read"), eventWire("e6", "sym", "eventOut", "count"),
       eventWire("e7", "sym", "eventOut", "route"), eventWire("e8", "route", "trueOut", "gate"),
       eventWire("e9", "gate", "eventOut", "once"), eventWire("e10", "once", "eventOut", "exit"),
       eventWire("e11", "route", "falseOut", "eblock"), eventWire("e12", "sym", "eventOut", "xblock"),
       eventWire("e13", "sym", "eventOut", "order"), eventWire("e14", "sym", "eventOut", "range"),
       wire("w1", "sym", "symbol", "entry", "symbol"), wire("w2", "read", "label", "set", "value"),
       wire("w3", "sym", "symbol", "unreached", "symbol")});
  const auto prepared = prepare(plan);
  QStringList left;
  for (const RuntimeNodeEntry& entry : prepared->mainGraph()->dataEntries)
    if (entry.stepRead.leftToWalks) left << entry.id;
  left.sort();
  EXPECT_EQ(left,
            (QStringList{"close", "eblock", "edge", "entry", "exit", "gate", "once", "order", "route", "xblock"}));
}

TEST_F(RuntimePreparedContextTest, LegacyOrderToRiskWiresRunAsRiskInputs) {
  const auto plan = compile(test::document(
      {node("bar", "event.on_bar"), node("O", "order.place_market"), node("R1", "risk.kill_switch")},
      {eventWire("e1", "bar", "out", "O"), wire("w1", "O", "intent", "R1", "intent")}));
  const auto prepared = prepare(*plan);
  const auto incoming = prepared->mainGraph()->incomingDataByTarget.value("O");
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_EQ(incoming[0].fromNodeId, QStringLiteral("R1"));
  EXPECT_EQ(incoming[0].toPortKey, QStringLiteral("riskInputs"));
  EXPECT_FALSE(prepared->mainGraph()->incomingDataByTarget.contains("R1"));
}

// Each node id has one output slot, and a kernel may leave its output where
// the run keeps it only where its entry alone writes that slot. No plan
// gives a slot a second writer: a file's further graph naming the kernel's
// id is kept, not run, even where the plan lists it among its graphs, and a
// node list naming the id twice gives one entry. The kernel owns its slot.
TEST_F(RuntimePreparedContextTest, AKernelsIdNamedTwiceGivesItsSlotOneWriter) {
  const Value momentum = js(R"({"id":"mom","schemaId":"indicator.momentum"})");
  const Value series = js(R"({"id":"w1","fromNodeId":"k","fromPortKey":"series","toNodeId":"mom",
                              "toPortKey":"series","flowKind":"data"})");
  const BlueprintNodeList nodes{node("bar", "event.on_bar"), node("k", "market.get_ohlcv"),
                                node("mom", "indicator.momentum"), node("set", "state.var_set")};
  const BlueprintConnectionList wires{wire("w1", "k", "series", "mom", "series"),
                                      wire("w2", "mom", "value", "set", "value")};
  CompiledBlueprint plan = *compile(test::document(nodes, wires));
  Value json = plan.document->toJson().deepCopy();
  ValueList listed = json.value(QStringLiteral("nodes")).asList();
  listed.push_back(js(R"({"id":"mom","schemaId":"indicator.roc"})"));
  json.insert(QStringLiteral("nodes"), Value(std::move(listed)));
  ValueList graphs = json.value(QStringLiteral("graphs")).asList();
  graphs.push_back(Value::object({{QStringLiteral("id"), QStringLiteral("g2")},
                                  {QStringLiteral("kind"), QStringLiteral("main")},
                                  {QStringLiteral("nodes"), Value(ValueList{momentum})},
                                  {QStringLiteral("connections"), Value(ValueList{series})}}));
  json.insert(QStringLiteral("graphs"), Value(std::move(graphs)));
  plan.document = BlueprintDocument::fromJson(json);
  ASSERT_EQ(plan.document->keptGraphs().size(), 1);
  CompiledBlueprintGraph kept = plan.graphs.front();
  kept.graphId = QStringLiteral("g2");
  plan.graphs.push_back(kept);
  const auto prepared = prepare(plan);
  ASSERT_EQ(prepared->graphContexts.size(), 1u);
  int entries = 0;
  for (const RuntimeNodeEntry& entry : prepared->mainGraph()->dataEntries) {
    if (entry.id != QStringLiteral("mom")) continue;
    ++entries;
    EXPECT_EQ(entry.outputSlot, prepared->outputSlotById.value("mom"));
    EXPECT_GE(entry.stepRead.kernelSeriesWire, 0);
    EXPECT_TRUE(entry.stepRead.ownsOutputSlot);
  }
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(prepared->outputSlotIds.size(), 4u);
  EXPECT_EQ(prepared->keptReadSlots, std::vector<int>{prepared->outputSlotById.value("mom")});
}

// A kernel's step is taken on the short way only where its one wire feeds
// its "series" and it owns its slot: a second wire (to the port or to one
// the schema lacks), no wire, or another indicator each keep the whole way.
TEST_F(RuntimePreparedContextTest, AKeptKernelHasOneWireToItsSeries) {
  const BlueprintNodeList nodes{node("bar", "event.on_bar"),       node("k", "market.get_ohlcv"),
                                node("mom", "indicator.momentum"), node("roc", "indicator.roc"),
                                node("cci", "indicator.cci"),      node("atr", "indicator.atr"),
                                node("sma", "indicator.sma"),      node("set", "state.var_set")};
  const BlueprintConnectionList compiled{
      wire("w1", "k", "series", "mom", "series"), wire("w2", "k", "series", "roc", "series"),
      wire("w3", "k", "series", "cci", "series"), wire("w4", "k", "series", "sma", "series"),
      wire("w5", "mom", "value", "set", "value")};
  CompiledBlueprint plan = *compile(test::document(nodes, compiled));
  BlueprintConnectionList wires = compiled;
  wires.push_back(wire("w6", "k", "close", "roc", "series"));
  wires.push_back(wire("w7", "k", "close", "cci", "period"));
  plan.document = test::document(nodes, wires);
  const auto prepared = prepare(plan);
  QStringList kept;
  for (const RuntimeNodeEntry& entry : prepared->mainGraph()->dataEntries) {
    if (entry.stepRead.keptKernel) kept << entry.id;
    if (entry.id == QStringLiteral("cci")) {
      EXPECT_EQ(entry.stepRead.kernelSeriesWire, 0);
      EXPECT_EQ(entry.incomingData.size(), 2u);
    }
  }
  EXPECT_EQ(kept, QStringList{"mom"});
}

// A step lets go of what its nodes' kept output maps hold, but for the
// kernels', whose outputs are numbers alone: every other node's map is
// listed, a series indicator's and a kernel-like one's (the stochastic) among
// them, wired or not, and no kernel's, wired or not.
TEST_F(RuntimePreparedContextTest, EveryKeptOutputMapButTheKernelsIsLetGoOf) {
  const BlueprintNodeList nodes{
      node("bar", "event.on_bar"),      node("k", "market.get_ohlcv"), node("mom", "indicator.momentum"),
      node("aroon", "indicator.aroon"), node("atr", "indicator.atr"),  node("sma", "indicator.sma"),
      node("stoch", "indicator.stoch"), node("ema", "indicator.ema"),  node("set", "state.var_set")};
  const BlueprintConnectionList wires{
      wire("w1", "k", "series", "mom", "series"), wire("w2", "k", "series", "aroon", "series"),
      wire("w3", "k", "series", "sma", "series"), wire("w4", "k", "series", "stoch", "series"),
      wire("w5", "mom", "value", "set", "value")};
  const auto prepared = prepare(*compile(test::document(nodes, wires)));
  QStringList held;
  for (const RuntimeNodeEntry& entry : prepared->mainGraph()->dataEntries)
    if (std::count(prepared->heldOutputMaps.begin(), prepared->heldOutputMaps.end(), entry.entrySlot) == 1)
      held << entry.id;
  held.sort();
  EXPECT_EQ(held, (QStringList{"bar", "ema", "k", "set", "sma", "stoch"}));
}

TEST_F(RuntimePreparedContextTest, MissingEntryGraphLeavesNoMainGraph) {
  CompiledBlueprint plan = *compile(test::document({node("bar", "event.on_bar")}, {}));
  plan.entryGraphId = QStringLiteral("graph_elsewhere");
  EXPECT_EQ(prepare(plan)->mainGraph(), nullptr);
}

TEST_F(RuntimePreparedContextTest, ExecutionThatIsNotAMapReadsAsAnEmptyMap) {
  CompiledBlueprint plan = *compile(test::document({node("bar", "event.on_bar")}, {}));
  plan.document = test::document({node("bar", "event.on_bar")}, {},
                                 js(R"({"execution":"fast","interval":"1h","marketType":"spot"})"));
  const auto prepared = prepare(plan);
  EXPECT_EQ(prepared->baseContext.interval, QStringLiteral("1h"));
  EXPECT_EQ(prepared->baseContext.marketType, OrderMarketType::spot);
}

TEST_F(RuntimePreparedContextTest, OhlcvRequestsClampLimitsAndMergeTimeframes) {
  const auto document = test::document(
      {node("a", "market.get_ohlcv", js(R"({"limit":"5000","timeframe":"1h"})")),
       node("b", "market.get_ohlcv", js(R"({"limit":"abc","timeframe":"1h"})")),
       node("c", "market.get_ohlcv", js(R"({"limit":true,"timeframe":" 1H "})")),
       node("d", "market.get_ohlcv", js(R"({"limit":100,"timeframe":"runtime"})")),
       node("e", "market.get_ohlcv", js(R"({"limit":300.9})")),
       node("f", "market.get_ohlcv", js(R"({"limit":100,"timeframe":"context"})")),
       node("g", "market.get_ohlcv", js(R"({"limit":-4,"timeframe":"5m"})")),
       node("x", "market.last_price", js(R"({"limit":999})"))},
      {});
  EXPECT_EQ(collectDocumentOhlcvRequests(QStringLiteral("15m"), *document),
            (OhlcvRequests{{"1h", {1500, 200, 20}}, {"15m", {100, 300}}, {"5m", {20}}}));
}

TEST_F(RuntimePreparedContextTest, StaticSymbolsFromMetadata) {
  const struct {
    const char* metadata;
    QStringList want;
  } cases[] = {
      {R"({"symbol":"btc-usdt-swap","defaultSymbols":["eth-usdt","",7,"BTCUSDT"]})", {"BTCUSDT", "ETHUSDT", "7"}},
      {R"({"execution":{"symbol":"sol-usdt"}})", {"SOLUSDT"}},
      {R"({"symbol":" ","defaultSymbols":"BTCUSDT"})", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(collectDocumentStaticSymbols(*test::document({}, {}, js(c.metadata))), c.want) << c.metadata;
}

TEST_F(RuntimePreparedContextTest, CacheKnowsPlansByObject) {
  RuntimePreparedContextCache cache;
  auto& catalog = BlueprintNodeCatalog::instance();
  const auto document = test::document({node("bar", "event.on_bar")}, {});
  const auto first = compile(document);
  const auto context = cache.resolve(first, catalog, gateway_);
  EXPECT_EQ(cache.resolve(first, catalog, gateway_), context);
  // An equal copy is another plan.
  const auto copy = std::make_shared<const CompiledBlueprint>(*first);
  EXPECT_NE(cache.resolve(copy, catalog, gateway_), context);
  // The first again after the copy, and the copy after it: each its own.
  EXPECT_EQ(cache.resolve(first, catalog, gateway_), context);
  EXPECT_NE(cache.resolve(copy, catalog, gateway_), context);

  // Eight newer plans evict the first; stepping it again rebuilds it.
  std::vector<CompiledBlueprintPtr> newer;
  for (int i = 0; i < 8; ++i) {
    newer.push_back(std::make_shared<const CompiledBlueprint>(*first));
    cache.resolve(newer.back(), catalog, gateway_);
  }
  EXPECT_EQ(cache.size(), RuntimePreparedContextCache::kCapacity);
  const auto rebuilt = cache.resolve(first, catalog, gateway_);
  EXPECT_NE(rebuilt, context);
  EXPECT_EQ(cache.resolve(first, catalog, gateway_), rebuilt);
}

TEST_F(RuntimePreparedContextTest, FreedPlanNeverLendsItsIdentity) {
  RuntimePreparedContextCache cache;
  auto& catalog = BlueprintNodeCatalog::instance();
  auto plan = compile(test::document({node("bar", "event.on_bar")}, {}));
  const CompiledBlueprint copy = *plan;
  const qint64 id = cache.planId(plan);
  const auto context = cache.resolve(plan, catalog, gateway_);
  plan.reset();
  // The allocator may hand the freed address to the next plan.
  const auto next = std::make_shared<const CompiledBlueprint>(copy);
  EXPECT_NE(cache.planId(next), id);
  EXPECT_NE(cache.resolve(next, catalog, gateway_), context);
}

}  // namespace
}  // namespace kw::runtime
