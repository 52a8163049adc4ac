// What the engine keeps between the steps of a run (the nodes' input and
// output maps, the candle midpoints, the windows it moves on by a bar) lets
// go of the last step's values after each step, and a run through it gives
// what steps that build everything afresh give.
#include "blueprint_core/services/runtime/runtime_run_scratch.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_test_fixture.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "support/blueprint/backtest_candle_generator.h"
#include "support/scoped_locale.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace kw::test {
namespace {

namespace keys = runtime::keys;

// A parameter of one node set to a text.
struct ParamEdit {
  const char* node = nullptr;
  const char* key = nullptr;
  const char* text = nullptr;
};

// One node's schema id changed: the node computes as another of its family.
struct SchemaEdit {
  const char* node = nullptr;
  const char* schemaId = nullptr;
};

// A wire edit: which wire (its target node and port) and what becomes of it.
// As an added wire, all four name the new data wire's ends.
struct WireEdit {
  const char* toNode = nullptr;
  const char* toPort = nullptr;
  const char* fromNode = nullptr;  // null with fromPort null: the wire is removed
  const char* fromPort = nullptr;
};
using AddedWires = std::array<WireEdit, 3>;

bool isWire(const Value& v) {
  return v.isMap() && v.contains(QStringLiteral("fromNodeId")) && v.contains(QStringLiteral("toPortKey"));
}

// `v` with every connection passed through `edit` (dropped where it gives
// null), the added wires after those of each list of wires, the parameter
// and schema edits applied and every candle node's window cut to `limit`
// bars, so that the windows move on within a short run.
Value edited(const Value& v, const std::function<Value(const Value&)>& edit, int limit, const ParamEdit& param = {},
             const SchemaEdit& schema = {}, const AddedWires& added = {}) {
  if (v.isList()) {
    ValueList out;
    for (const Value& item : v.asList()) {
      Value changed = edited(item, edit, limit, param, schema, added);
      if (!changed.isNull()) out.push_back(std::move(changed));
    }
    if (std::any_of(v.asList().begin(), v.asList().end(), isWire))
      for (const WireEdit& wire : added) {
        if (!wire.toNode) continue;
        out.push_back(Value::object({{QStringLiteral("id"), QStringLiteral("added_") + QString::fromUtf8(wire.toPort)},
                                     {QStringLiteral("fromNodeId"), QString::fromUtf8(wire.fromNode)},
                                     {QStringLiteral("fromPortKey"), QString::fromUtf8(wire.fromPort)},
                                     {QStringLiteral("toNodeId"), QString::fromUtf8(wire.toNode)},
                                     {QStringLiteral("toPortKey"), QString::fromUtf8(wire.toPort)},
                                     {QStringLiteral("flowKind"), QStringLiteral("data")}}));
      }
    return Value(std::move(out));
  }
  if (!v.isMap()) return v;
  if (isWire(v)) return edit(v);
  Value out = Value::map();
  const bool candles = v.value(QStringLiteral("schemaId")) == Value(QStringLiteral("market.get_ohlcv"));
  const auto isNode = [&](const char* id) {
    return id && v.contains(QStringLiteral("schemaId")) &&
           v.value(QStringLiteral("id")) == Value(QString::fromUtf8(id));
  };
  const bool named = isNode(param.node);
  for (const auto& [key, item] : v.asMap()) {
    if ((candles || named) && key == QStringLiteral("params") && item.isMap()) {
      Value params = item.deepCopy();
      if (candles) params.insert(QStringLiteral("limit"), limit);
      if (named) params.insert(QString::fromUtf8(param.key), QString::fromUtf8(param.text));
      out.insert(key, params);
      continue;
    }
    if (key == QStringLiteral("schemaId") && isNode(schema.node)) {
      out.insert(key, QString::fromUtf8(schema.schemaId));
      continue;
    }
    out.insert(key, edited(item, edit, limit, param, schema, added));
  }
  return out;
}

// The template compiled as it is and then given the edited document, as an
// old or hand-edited package would reach the step.
runtime::CompiledBlueprintPtr editedPlan(const char* templateId, const WireEdit& e, const ParamEdit& param = {},
                                         const SchemaEdit& schema = {}, const AddedWires& added = {}) {
  const BlueprintDocumentPtr doc = buildTemplate(templateId);
  const auto edit = [&](const Value& wire) -> Value {
    if (!e.toNode || wire.value(QStringLiteral("toNodeId")) != Value(QString::fromUtf8(e.toNode)) ||
        wire.value(QStringLiteral("toPortKey")) != Value(QString::fromUtf8(e.toPort)))
      return wire;
    if (!e.fromNode && !e.fromPort) return Value();
    Value changed = wire.deepCopy();
    if (e.fromNode) changed.insert(QStringLiteral("fromNodeId"), QString::fromUtf8(e.fromNode));
    if (e.fromPort) changed.insert(QStringLiteral("fromPortKey"), QString::fromUtf8(e.fromPort));
    return changed;
  };
  CompiledBlueprint plan = *compilePlan(doc);
  plan.document = BlueprintDocument::fromJson(edited(doc->toJson(), edit, 40, param, schema, added));
  // A node given another schema goes last in the data pass, after every
  // source an added wire may read.
  if (schema.node) {
    const QString id = QString::fromUtf8(schema.node);
    for (CompiledBlueprintGraph& graph : plan.graphs)
      if (graph.dataTopoOrder.removeAll(id) > 0) graph.dataTopoOrder << id;
    if (plan.dataTopoOrder.removeAll(id) > 0) plan.dataTopoOrder << id;
  }
  return std::make_shared<const CompiledBlueprint>(plan);
}

// A step's result and next state as text: the writer spells each real's
// bits (a zero's sign too), and the value comparison catches what the text
// cannot hold (NaN). The run's parsed candles and a fill's memo of its
// plots are run objects, equal only to themselves: they are left out.
std::pair<Value, QString> comparable(runtime::BlueprintRuntimeExecuteResult result) {
  result.nodeTraces.clear();
  static const QString fillMemoPrefix = keys::chartFillMemo({});
  Value state = Value::map();
  for (const auto& [key, v] : result.nextRuntimeState.asMap())
    if (!key.startsWith(keys::runtimeBundlePrefix) && !key.startsWith(fillMemoPrefix)) state.insert(key, v);
  return {state, json::writeText(result.toJson(false))};
}

// One bar stepped untraced (traced with `keptTraces`) on `kept` and traced
// on `traced`, each from its state, which moves on to the step's next one.
std::pair<runtime::BlueprintRuntimeExecuteResult, runtime::BlueprintRuntimeExecuteResult> stepKeptAndTraced(
    runtime::BlueprintRuntimeService& kept, runtime::BlueprintRuntimeService& traced,
    const std::shared_ptr<const CompiledBlueprint>& plan, Value& keptState, Value& tracedState, qint64 bar, qint64 time,
    bool keptTraces = false) {
  keptState.insert(keys::backtestIndex, bar);
  tracedState.insert(keys::backtestIndex, bar);
  auto a = kept.executeBacktestStep(plan, keptTraces, std::move(keptState), time);
  auto b = traced.executeBacktestStep(plan, true, std::move(tracedState), time);
  keptState = a.nextRuntimeState;
  tracedState = b.nextRuntimeState;
  return {std::move(a), std::move(b)};
}

// Two runs' states seeded alike with `candles` for BTCUSDT: one stepped as
// the run keeps it, one to compare it with.
std::pair<Value, Value> seededRuns(const BacktestCandles& candles) {
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, "BTCUSDT", candles);
  Value copy = state.deepCopy();
  return {std::move(state), std::move(copy)};
}

struct KeptRunCase {
  const char* name;
  const char* templateId;
  WireEdit edit;
  // From this bar to switchBack the run steps the plan without the edit on
  // the same service (0: it never does).
  qint64 switchAt = 0;
  qint64 switchBack = 0;
  ParamEdit param = {};
  const char* symbol = "BTCUSDT";  // the run's
  // The engine's own chart nodes, which draw the scene, in place of the
  // stand-ins that draw nothing.
  bool drawn = false;
  // The switch bars step the plan with the schema edit but without the
  // wire edit and the added wires.
  SchemaEdit schema = {};
  AddedWires added = {};
  // At this bar the kept run's table node fails once (the step throws and
  // the run goes on from the state before it); 0: it never does.
  qint64 tableFailsAt = 0;
  // From this bar on the candles open a bar later: one bar is missing.
  qint64 gapAt = 0;
  // At this bar the run goes on from a copy of the reference run's state
  // made apart, as a state restored from elsewhere: every window and cache
  // in it is a block of its own.
  qint64 adoptAt = 0;
  // From this bar on the run's symbol is this other one, whose candles the
  // state holds beside the first's (0: it never changes).
  qint64 otherSymbolAt = 0;
  const char* otherSymbol = "ETHUSDT";
};
void PrintTo(const KeptRunCase& c, std::ostream* os) { *os << c.name; }

// The stand-ins that draw nothing, with a table that fails while asked to.
class FailingTableChart : public runtime::BlueprintRuntimeChartStandIn {
 public:
  Value evaluateChartTable(const runtime::ChartNodeCall& call) const override {
    if (failing) throw Error(QStringLiteral("table failed"));
    return BlueprintRuntimeChartStandIn::evaluateChartTable(call);
  }
  bool failing = false;
};

// The grid with its table failing at `bar`, the plan without the edit
// stepped between the switch bars.
KeptRunCase tableFails(const char* name, qint64 bar, const WireEdit& edit = {}, qint64 switchAt = 0,
                       qint64 switchBack = 0) {
  KeptRunCase c{name, "tpl_demo_grid_trading", edit, switchAt, switchBack};
  c.tableFailsAt = bar;
  return c;
}

KeptRunCase gapped(KeptRunCase c, qint64 gapAt) {
  c.gapAt = gapAt;
  return c;
}
KeptRunCase adopted(KeptRunCase c, qint64 adoptAt) {
  c.adoptAt = adoptAt;
  return c;
}
KeptRunCase otherSymbol(KeptRunCase c, qint64 at) {
  c.otherSymbolAt = at;
  return c;
}

// The grid with its entry rule made an ATR stop block and these wires added
// to it.
constexpr WireEdit kAtrFromMiddle{"n_grid_entry_risk", "atr", "n_grid_bb", "middle"};
constexpr WireEdit kFlatFromPosition{"n_grid_entry_risk", "flat", "n_grid_position", "isFlat"};
KeptRunCase atrEntryRisk(const char* name, const AddedWires& added, qint64 switchAt = 0, qint64 switchBack = 0) {
  KeptRunCase c{name, "tpl_demo_grid_trading", {}, switchAt, switchBack};
  c.schema = {"n_grid_entry_risk", "strategy.atr_stop_block"};
  c.added = added;
  return c;
}

const KeptRunCase kKeptRunCases[] = {
    {"grid", "tpl_demo_grid_trading", {}},
    {"trend", "tpl_simple_trend_trading", {}},
    {"martingale", "tpl_demo_martingale", {}},
    {"range", "tpl_range_oscillation_trading", {}},
    {"breakout", "tpl_breakout_trading", {}},
    // A formula's wire removed: its port reads its default, and between
    // bars 70 and 90 the same service steps the plan with the wire.
    {"breakout_wire_removed", "tpl_breakout_trading", {"n_break_long_stop", "b"}, 70, 90},
    // A source that never answers on the port a wire reads (the node keeps
    // a map laid out for the sources that do), and a source node missing.
    {"breakout_port_missing", "tpl_breakout_trading", {"n_break_long_entry_cond", "d", nullptr, "nope"}},
    {"range_source_missing", "tpl_range_oscillation_trading", {"n_range_long_entry", "when", "n_gone", "result"}},
    // A formula reading the candles' midpoints, a series the engine moves
    // on by a bar, instead of a channel line.
    {"breakout_midpoints_read", "tpl_breakout_trading", {"n_break_trend_filter", "b", "n_break_ohlcv", "hlc3"}},
    // Formulas whose variables are aliases, a name in another case and pi
    // (looked up in the whole input map), a port's key, a port the node
    // does not have and, with a wire removed, an unwired port's default.
    {"breakout_formula_names",
     "tpl_breakout_trading",
     {},
     0,
     0,
     {"n_break_long_stop", "expression", "entryPrice - ATR * 1.8 + (pi - PI) * b"}},
    {"breakout_formula_unknown",
     "tpl_breakout_trading",
     {},
     0,
     0,
     {"n_break_short_stop", "expression", "a + b * 1.8 + nope"}},
    {"breakout_formula_default",
     "tpl_breakout_trading",
     {"n_break_long_target", "b"},
     0,
     0,
     {"n_break_long_target", "expression", "entryPrice + (b + 1) * 40"}},
    // The nodes that read their inputs by key (edge triggers, routes,
    // crossings, Boolean operators, selection), each read from its sources
    // once its evaluator is known (every run's first step, and the first
    // after a switch, goes through the input map): a wire removed (an
    // unwired default) with the plan that has it stepped between the
    // switch bars, a port no source has, a source missing.
    {"grid_edge_wire_removed", "tpl_demo_grid_trading", {"n_grid_edge_exit", "condition"}, 60, 95},
    {"grid_edge_source_missing",
     "tpl_demo_grid_trading",
     {"n_grid_edge_buy", "condition", "n_gone", "result"},
     30,
     110},
    {"trend_edge_port_missing", "tpl_simple_trend_trading", {"n_trend_edge_long_exit", "condition", nullptr, "nope"}},
    {"trend_cross_wire_removed", "tpl_simple_trend_trading", {"n_trend_long_reclaim", "b"}, 50, 90},
    {"trend_cross_port_missing", "tpl_simple_trend_trading", {"n_trend_short_reclaim", "a", nullptr, "nope"}},
    {"trend_cross_source_missing", "tpl_simple_trend_trading", {"n_trend_short_reclaim", "b", "n_gone", "value"}},
    {"trend_or_wire_removed", "tpl_simple_trend_trading", {"n_trend_exit_any", "b"}, 40, 100},
    {"trend_select_source_missing",
     "tpl_simple_trend_trading",
     {"n_trend_exit_time_select", "falseValue", "n_gone", "value"}},
    {"martingale_route_wire_removed", "tpl_demo_martingale", {"n_martin_base_route", "condition"}, 50, 100},
    {"martingale_route_source_missing",
     "tpl_demo_martingale",
     {"n_martin_add2_route", "condition", "n_gone", "result"}},
    {"martingale_edge_port_missing", "tpl_demo_martingale", {"n_martin_edge_add1", "condition", nullptr, "nope"}},
    // The market nodes read their symbol by key too: unwired (the run's
    // symbol, not the port's default) outside the switch bars, from a port
    // its source does not have, and from a source missing.
    {"grid_candles_symbol_unwired", "tpl_demo_grid_trading", {"n_grid_ohlcv", "symbol"}, 60, 100, {}, "ETHUSDT"},
    {"grid_position_port_missing", "tpl_demo_grid_trading", {"n_grid_position", "symbol", nullptr, "nope"}},
    {"grid_candles_source_missing", "tpl_demo_grid_trading", {"n_grid_ohlcv", "symbol", "n_gone", "symbol"}, 50, 110},
    // A candle read finds its windows where they stood in the window cache
    // at the last bar, and a position node its state keys by its symbol:
    // the candles in another timeframe (aggregated bars beside the run's
    // own in the cache) and at another candle count outside the switch
    // bars, and the position read for another symbol between them.
    {"grid_candles_timeframe_switched", "tpl_demo_grid_trading", {}, 50, 90, {"n_grid_ohlcv", "timeframe", "1h"}},
    {"grid_candles_limit_switched", "tpl_demo_grid_trading", {}, 40, 100, {"n_grid_ohlcv", "limit", "25"}},
    {"grid_position_other_symbol",
     "tpl_demo_grid_trading",
     {"n_grid_position", "symbol", "n_grid_ohlcv", "timeframe"},
     50,
     90},
    // The strategy functions read their condition by key and, when they
    // act, their whole input map: the condition unwired, read from a port
    // its source does not have, and the risk rules' wire removed (the map
    // the acting node reads then has the port's default).
    {"grid_entry_when_removed", "tpl_demo_grid_trading", {"n_grid_entry", "when"}, 40, 110},
    {"grid_close_port_missing", "tpl_demo_grid_trading", {"n_grid_close", "when", nullptr, "nope"}},
    {"grid_entry_risk_removed", "tpl_demo_grid_trading", {"n_grid_entry", "riskInputs"}, 30, 80},
    // An edge trigger reading the entry's intent, which the entry's output
    // holds only at the bars it acts: in one plan the port answers at some
    // bars and not at others, and the entry's kept output map changes its
    // keys between acting and not (keeping its flags between the steps it
    // does not act), with the plan without the wire between the switch bars.
    {"grid_edge_from_entry_intent",
     "tpl_demo_grid_trading",
     {"n_grid_edge_exit", "condition", "n_grid_entry", "intent"}},
    {"grid_edge_from_entry_intent_switched",
     "tpl_demo_grid_trading",
     {"n_grid_edge_exit", "condition", "n_grid_entry", "intent"},
     45,
     85},
    // The same of the closing function, whose intent's place in its kept
    // output map is kept for it too, found where it stood or looked up.
    {"grid_edge_from_close_intent_switched",
     "tpl_demo_grid_trading",
     {"n_grid_edge_exit", "condition", "n_grid_close", "intent"},
     35,
     75},
    // A variable's state key is kept for its "key" parameter's text: the
    // writer's key made another (its reader then finds nothing) and made
    // empty, each with the plan as it is stepped between the switch bars.
    {"trend_variable_key_changed",
     "tpl_simple_trend_trading",
     {},
     40,
     90,
     {"n_trend_set_last_exit_time", "key", "exit_time_elsewhere"}},
    {"trend_variable_key_empty", "tpl_simple_trend_trading", {}, 30, 100, {"n_trend_set_last_exit_time", "key", ""}},
    // The chart nodes read their inputs by key too, and draw the scene from
    // them: the two templates that draw most as they are; a plot's wire
    // removed (the plot leaves the scene and the fill over it refuses) and
    // a level's (it reads its parameter), each with the plan that has it
    // stepped between the switch bars; the fill's second plot from a source
    // missing; a table's value from a port its source does not have.
    {"breakout_drawn", "tpl_breakout_trading", {}, 0, 0, {}, "BTCUSDT", true},
    {"range_drawn", "tpl_range_oscillation_trading", {}, 0, 0, {}, "ETHUSDT", true},
    {"breakout_plot_wire_removed_drawn",
     "tpl_breakout_trading",
     {"n_break_plot_upper", "value"},
     60,
     95,
     {},
     "BTCUSDT",
     true},
    {"breakout_level_wire_removed_drawn",
     "tpl_breakout_trading",
     {"n_break_level_upper", "value"},
     50,
     90,
     {},
     "BTCUSDT",
     true},
    {"breakout_fill_source_missing_drawn",
     "tpl_breakout_trading",
     {"n_break_fill_channel", "plot2", "n_gone", "plotRef"},
     40,
     100,
     {},
     "BTCUSDT",
     true},
    {"breakout_table_port_missing_drawn",
     "tpl_breakout_trading",
     {"n_break_table", "value4", nullptr, "nope"},
     0,
     0,
     {},
     "BTCUSDT",
     true},
    // The event walk reads each flow wire's port where it found it at the
    // same turn of the last walk: a flow wire's port made one its node does
    // not have (the wire then passes the event on), a flow wire removed and
    // a route's other way taken (a port at another place of the same
    // outputs), each with the plan as it is between the switch bars, so
    // that the turns read other ports and nodes.
    {"grid_flow_port_missing_switched", "tpl_demo_grid_trading", {"n_grid_entry", "eventIn", nullptr, "nope"}, 40, 90},
    {"grid_flow_wire_removed_switched", "tpl_demo_grid_trading", {"n_grid_edge_exit", "eventIn"}, 50, 100},
    {"martingale_route_other_way_switched",
     "tpl_demo_martingale",
     {"n_martin_base_gate", "eventIn", nullptr, "falseOut"},
     40,
     100},
    // The bar source reads its template in place when no wire feeds it: its
    // timeframe parameter made another between the switch bars (the source
    // writes its timeframe to the state again then), and its timeframe wired
    // from the candle node, with the plan without the wire between them.
    {"grid_bar_source_timeframe_switched", "tpl_demo_grid_trading", {}, 40, 90, {"n_grid_onbar", "timeframe", "1h"}},
    {"grid_bar_source_timeframe_wired",
     "tpl_demo_grid_trading",
     {"n_grid_onbar", "timeframe", "n_grid_ohlcv", "timeframe"},
     30,
     100},
    // The grid drawn: its order plot templates read by key (no input map
    // made), a marker's value from the entry's intent, which answers only at
    // the bars the entry acts (the marker reads the other bars' default
    // from its input map), with the plan without the wire between the
    // switch bars, a marker's series from a port its source does not have,
    // and a level's second wire from a source missing (the first wire's
    // value stands).
    {"grid_drawn", "tpl_demo_grid_trading", {}, 0, 0, {}, "BTCUSDT", true},
    {"grid_marker_from_entry_intent_drawn",
     "tpl_demo_grid_trading",
     {"n_grid_buy_marker", "value", "n_grid_entry", "intent"},
     40,
     90,
     {},
     "BTCUSDT",
     true},
    {"grid_marker_port_missing_drawn",
     "tpl_demo_grid_trading",
     {"n_grid_buy_marker", "series", nullptr, "nope"},
     0,
     0,
     {},
     "BTCUSDT",
     true},
    {"grid_level_second_wire_missing_drawn",
     "tpl_demo_grid_trading",
     {},
     0,
     0,
     {},
     "BTCUSDT",
     true,
     {},
     {{{"n_grid_level_buy", "value", "n_gone", "value"}}}},
    // A marker takes several values on its "shape" port, so it has no
    // template: it reads its condition from its sources' outputs and the
    // rest from its input map, made at the bars it draws. A second shape
    // from another source, with the plan as it is between the switch bars;
    // its shape's wire removed (the marker then has a template and does not
    // draw) between them; its text from a source missing; and the same
    // second shape with the stand-ins.
    {"grid_marker_second_shape_drawn",
     "tpl_demo_grid_trading",
     {},
     40,
     90,
     {},
     "BTCUSDT",
     true,
     {},
     {{{"n_grid_buy_marker", "shape", "n_grid_exit_cond", "result"}}}},
    {"grid_marker_shape_removed_drawn",
     "tpl_demo_grid_trading",
     {"n_grid_exit_marker", "shape"},
     30,
     80,
     {},
     "BTCUSDT",
     true},
    {"grid_marker_text_source_missing_drawn",
     "tpl_demo_grid_trading",
     {},
     0,
     0,
     {},
     "BTCUSDT",
     true,
     {},
     {{{"n_grid_buy_marker", "text", "n_gone", "value"}}}},
    {"grid_marker_second_shape",
     "tpl_demo_grid_trading",
     {},
     40,
     90,
     {},
     "BTCUSDT",
     false,
     {},
     {{{"n_grid_buy_marker", "shape", "n_grid_exit_cond", "result"}}}},
    // An edge trigger reads its condition where it stood in its input
    // template at the last step: the condition's wire removed and a wire to
    // a port the node does not have added (the template then holds that
    // port first and the condition after the schema's ports), with the plan
    // as it is (the condition wired first) between the switch bars.
    {"grid_edge_condition_moved_switched",
     "tpl_demo_grid_trading",
     {"n_grid_edge_exit", "condition"},
     40,
     90,
     {},
     "BTCUSDT",
     false,
     {},
     {{{"n_grid_edge_exit", "nope", "n_grid_bb", "middle"}}}},
    // A strategy function's condition from the entry's intent, which answers
    // only at some bars, read in the walk with its "eventIn".
    {"grid_close_when_from_entry_intent", "tpl_demo_grid_trading", {"n_grid_close", "when", "n_grid_entry", "intent"}},
    // The edge triggers and strategy functions, which only flow wires
    // reach, are left to the walks: with the bar source firing at every
    // second bar, the steps between walk to none of them.
    {"grid_walked_every_second_bar", "tpl_demo_grid_trading", {}, 0, 0, {"n_grid_onbar", "timeframe", "30m"}},
    // A data wire reads the entry's label at every step, in the data pass
    // (empty while it does not act): a variable set from it, in place of
    // the take-profit level line.
    {"grid_entry_label_set_as_variable",
     "tpl_demo_grid_trading",
     {"n_grid_level_sell", "value", "n_grid_entry", "label"},
     0,
     0,
     {},
     "BTCUSDT",
     false,
     {"n_grid_level_sell", "state.var_set"}},
    // The martingale's routes and gates are left to the walks as they
    // stand; so are a once-per-bar in place of a gate, the blocks in place
    // of the grid's functions (their long condition wired from the
    // function's), a strategy exit with a stop and an order node.
    {"martingale_gate_once_per_bar",
     "tpl_demo_martingale",
     {},
     0,
     0,
     {},
     "BTCUSDT",
     false,
     {"n_martin_base_gate", "logic.once_per_bar"}},
    {"grid_entry_block",
     "tpl_demo_grid_trading",
     {},
     0,
     0,
     {},
     "BTCUSDT",
     false,
     {"n_grid_entry", "strategy.entry_block"},
     {{{"n_grid_entry", "longCondition", "n_grid_buy_cond", "result"}}}},
    {"grid_exit_block",
     "tpl_demo_grid_trading",
     {},
     0,
     0,
     {},
     "BTCUSDT",
     false,
     {"n_grid_close", "strategy.exit_block"},
     {{{"n_grid_close", "longCondition", "n_grid_exit_cond", "result"}}}},
    {"grid_close_as_exit_with_stop",
     "tpl_demo_grid_trading",
     {},
     0,
     0,
     {"n_grid_close", "stop", "0.02"},
     "BTCUSDT",
     false,
     {"n_grid_close", "strategy.exit"}},
    {"grid_entry_as_market_order",
     "tpl_demo_grid_trading",
     {},
     0,
     0,
     {},
     "BTCUSDT",
     false,
     {"n_grid_entry", "order.place_market"}},
    // The indicators but the plain ones read their "series" by key, from
    // the candle node's output as it stands: a kernel's and a series
    // node's wire removed, from a source missing and from a port it does
    // not have (a default, or nothing, in the input map), a kernel reading
    // the candle bundle's closes, and candles of another symbol (the
    // position's side as the candle node's symbol) between the switch bars.
    {"breakout_atr_wire_removed", "tpl_breakout_trading", {"n_break_atr", "series"}, 50, 90},
    {"range_rsi_wire_removed", "tpl_range_oscillation_trading", {"n_range_rsi", "series"}, 40, 100},
    {"breakout_atr_source_missing", "tpl_breakout_trading", {"n_break_atr", "series", "n_gone", "series"}, 30, 110},
    {"grid_bands_source_missing", "tpl_demo_grid_trading", {"n_grid_bb", "series", "n_gone", "series"}, 40, 100},
    {"martingale_atr_port_missing", "tpl_demo_martingale", {"n_martin_atr", "series", nullptr, "nope"}},
    {"range_bands_port_missing", "tpl_range_oscillation_trading", {"n_range_bb", "series", nullptr, "nope"}, 60, 95},
    {"breakout_atr_bundle", "tpl_breakout_trading", {"n_break_atr", "series", nullptr, "ohlcv"}, 60, 100},
    // A kernel handed its wired value alone: a number there, which the
    // kernel does not take as it stands (its evaluator reads the input map),
    // with the plan as it is between the switch bars.
    {"breakout_atr_from_number",
     "tpl_breakout_trading",
     {"n_break_atr", "series", "n_break_position", "entryPrice"},
     50,
     90},
    {"breakout_candles_other_symbol",
     "tpl_breakout_trading",
     {"n_break_ohlcv", "symbol", "n_break_position", "side"},
     50,
     90},
    // A risk node reads the entries it describes by key. The grid's entry
    // rule is made an ATR stop block, which reads its "atr" (the channel's
    // middle line: the descriptor changes at every bar) and keeps a wired
    // port it does not have ("flat"): in two wire orders, with the wires
    // gone between the switch bars, from a port its source does not have and
    // from a source missing.
    atrEntryRisk("grid_risk_inputs", {{kAtrFromMiddle, kFlatFromPosition}}),
    atrEntryRisk("grid_risk_inputs_reordered", {{kFlatFromPosition, kAtrFromMiddle}}),
    atrEntryRisk("grid_risk_inputs_removed", {{kAtrFromMiddle, kFlatFromPosition}}, 40, 90),
    atrEntryRisk("grid_risk_input_port_missing",
                 {{kFlatFromPosition, {"n_grid_entry_risk", "atr", "n_grid_bb", "nope"}}}),
    atrEntryRisk("grid_risk_input_source_missing",
                 {{{"n_grid_entry_risk", "atr", "n_gone", "value"}, kFlatFromPosition}}),
    // An evaluator that throws in a kept run: the step fails with its node's
    // output half made, and the steps after it give what fresh steps give,
    // in one plan and between plans switched (a wire removed in one).
    tableFails("grid_table_fails", 50),
    tableFails("grid_table_fails_switched", 60, {"n_grid_edge_exit", "condition"}, 40, 90),
    tableFails("grid_table_fails_at_switch", 40, {"n_grid_edge_exit", "condition"}, 40, 90),
    // A candle read tells the windows it left at the last bar, the opening
    // times' by their block: a bar missing from the candles (in the run's
    // timeframe, and in another between the switch bars, whose bar then
    // aggregates fewer), and the run going on from a state made apart, with
    // the candles at another count between the switch bars and the
    // midpoints read.
    gapped({"grid_candles_gap", "tpl_demo_grid_trading", {}}, 70),
    gapped({"grid_candles_timeframe_gap", "tpl_demo_grid_trading", {}, 50, 90, {"n_grid_ohlcv", "timeframe", "1h"}},
           62),
    gapped({"breakout_midpoints_gap", "tpl_breakout_trading", {"n_break_trend_filter", "b", "n_break_ohlcv", "hlc3"}},
           65),
    adopted({"grid_state_adopted", "tpl_demo_grid_trading", {}}, 75),
    adopted(
        {"grid_candles_limit_switched_adopted", "tpl_demo_grid_trading", {}, 40, 100, {"n_grid_ohlcv", "limit", "25"}},
        60),
    adopted(
        {"breakout_midpoints_adopted", "tpl_breakout_trading", {"n_break_trend_filter", "b", "n_break_ohlcv", "hlc3"}},
        80),
    // The run's symbol made another mid-run: the selector gives the other
    // text through its kept map and the candle and position reads follow
    // it, with the plan switched across the change, and drawn.
    otherSymbol({"grid_symbol_changed", "tpl_demo_grid_trading", {}}, 70),
    otherSymbol({"grid_symbol_changed_switched", "tpl_demo_grid_trading", {"n_grid_edge_exit", "condition"}, 50, 90},
                70),
    otherSymbol({"grid_symbol_changed_drawn", "tpl_demo_grid_trading", {}, 0, 0, {}, "BTCUSDT", true}, 65),
};

class KeptRunTest : public RuntimeNodeTest, public ::testing::WithParamInterface<KeptRunCase> {
 protected:
  // Past the windows' 40 bars by more than the longest indicator period,
  // so the windows, the midpoints and the indicators' lines move on.
  static constexpr qint64 kBars = 130;
};

// The run's service keeps its maps, midpoints and indicator windows from
// step to step and traces every ninth step (a traced step builds its maps
// afresh and keeps them in its traces); each reference step runs on a
// service and a thread of its own, with nothing kept from an earlier step.
TEST_P(KeptRunTest, AKeptRunEqualsStepsThatBuildEverythingAfresh) {
  const KeptRunCase& c = GetParam();
  const auto plan = editedPlan(c.templateId, c.edit, c.param, c.schema, c.added);
  const auto unedited = c.switchAt > 0 ? editedPlan(c.templateId, {}, {}, c.schema) : plan;
  BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 31);
  if (c.gapAt > 0)
    for (size_t i = static_cast<size_t>(c.gapAt); i < candles.size(); ++i)
      candles.time[i] += BacktestCandleGenerator::kBarMs;
  Value seeded = Value::map();
  if (c.otherSymbolAt > 0) {
    // Other candles at the same times; the run's own symbol is seeded last,
    // so it is the primary one until the switch.
    BacktestCandles other = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 37);
    other.time = candles.time;
    BacktestCandleGenerator::seedState(seeded, c.otherSymbol, other);
  }
  BacktestCandleGenerator::seedState(seeded, c.symbol, candles);
  Value kept = seeded.deepCopy();
  Value fresh = seeded.deepCopy();
  const runtime::BlueprintRuntimeChartExtension& chart =
      c.drawn
          ? static_cast<const runtime::BlueprintRuntimeChartExtension&>(runtime::BlueprintRuntimeChartNodes::shared())
          : chart_;
  runtime::BlueprintRuntimeService drawing{gateway_, chart, clock_};
  FailingTableChart failingChart;
  runtime::BlueprintRuntimeService failing{gateway_, failingChart, clock_};
  runtime::BlueprintRuntimeService& service = c.drawn ? drawing : c.tableFailsAt > 0 ? failing : service_;
  int intents = 0;
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const auto& stepped = bar >= c.switchAt && bar < c.switchBack ? unedited : plan;
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    if (c.adoptAt > 0 && bar == c.adoptAt) kept = fresh.deepCopy();
    if (c.otherSymbolAt > 0 && bar == c.otherSymbolAt)
      for (Value* state : {&kept, &fresh}) state->insert(keys::backtestPrimarySymbol, QString::fromUtf8(c.otherSymbol));
    kept.insert(keys::backtestIndex, bar);
    fresh.insert(keys::backtestIndex, bar);
    if (c.tableFailsAt > 0 && bar == c.tableFailsAt) {
      failingChart.failing = true;
      EXPECT_THROW(service.executeBacktestStep(stepped, false, std::as_const(kept), time), Error);
      failingChart.failing = false;
    }
    auto a = service.executeBacktestStep(stepped, bar % 9 == 4, std::move(kept), time);
    // On a thread of its own, so that no memo the engine keeps per thread
    // (keys, places, resolved texts) carries over from the kept run either.
    runtime::BlueprintRuntimeExecuteResult b;
    std::thread([&] {
      runtime::BlueprintRuntimeService own{gateway_, chart, clock_};
      b = own.executeBacktestStep(stepped, false, std::move(fresh), time);
    }).join();
    intents += static_cast<int>(a.orderIntents.size());
    kept = a.nextRuntimeState;
    fresh = b.nextRuntimeState;
    const auto [keptState, keptText] = comparable(std::move(a));
    const auto [freshState, freshText] = comparable(std::move(b));
    ASSERT_EQ(keptText, freshText);
    ASSERT_EQ(keptState, freshState);
  }
  // The runs trade, so the intents and the matching are compared too.
  EXPECT_GT(intents, 0);
  if (c.otherSymbolAt > 0) {
    EXPECT_EQ(kept.value(keys::contextSymbol), Value(QString::fromUtf8(c.otherSymbol)));
  }
}

INSTANTIATE_TEST_SUITE_P(TemplatesAndEdits, KeptRunTest, ::testing::ValuesIn(kKeptRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A kernel indicator's output is read where the run keeps it, not from its
// slot: the variables its readers set at each bar equal a traced step's on a
// service of its own (which builds every map afresh). Among the readers, a
// kernel fed a number (which the compiler would refuse: its evaluator's
// way, built in its slot) and a variable fed by either. The plans are
// switched every few bars; the one switched to evaluates another kernel
// first, so that each slot stands for another node from plan to plan, and
// a variable before the kernel it reads, which then has no output in the
// step yet (the last step's must not be read).
TEST_F(RuntimeNodeTest, AKernelsOutputIsReadWhereTheRunKeepsIt) {
  constexpr qint64 kBars = 60;
  const auto plan = [](bool shifted) {
    BlueprintNodeList nodes{
        node("bar", "event.on_bar_close", Value::object({{"timeframe", "15m"}})),
        node("candles", "market.get_ohlcv", Value::object({{"limit", 30}, {"timeframe", "runtime"}}))};
    BlueprintConnectionList wires;
    if (shifted) {
      nodes.push_back(node("atr", "indicator.atr"));
      wires.push_back(wire("w_atr", "candles", "series", "atr", "series"));
    }
    nodes.push_back(node("mom", "indicator.momentum"));
    nodes.push_back(node("roc", "indicator.roc"));
    nodes.push_back(node("set_a", "state.var_set", Value::object({{"key", "a"}})));
    nodes.push_back(node("set_b", "state.var_set", Value::object({{"key", "b"}})));
    wires.push_back(wire("w_mom", "candles", "series", "mom", "series"));
    wires.push_back(wire("w_a", shifted ? "atr" : "mom", "value", "set_a", "value"));
    wires.push_back(wire("w_b", shifted ? "mom" : "roc", "value", "set_b", "value"));
    BlueprintConnectionList compiled = wires;
    compiled.push_back(wire("w_roc", "candles", "series", "roc", "series"));
    wires.push_back(wire("w_roc", "mom", "value", "roc", "series"));
    CompiledBlueprint out = *compilePlan(document(nodes, compiled));
    out.document = document(nodes, wires);
    for (QStringList* order : {&out.dataTopoOrder, &out.graphs.front().dataTopoOrder}) {
      // The rate of change right after its source, and in the plan switched
      // to the variable of the momentum first.
      order->removeAll(QStringLiteral("roc"));
      order->insert(order->indexOf(QStringLiteral("mom")) + 1, QStringLiteral("roc"));
      if (shifted && order->removeAll(QStringLiteral("set_b")) > 0) order->prepend(QStringLiteral("set_b"));
    }
    return std::make_shared<const CompiledBlueprint>(out);
  };
  const auto plain = plan(false);
  const auto shifted = plan(true);
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 41);
  auto [kept, fresh] = seededRuns(candles);
  QSet<QString> values;
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const auto& stepped = bar / 7 % 2 ? shifted : plain;
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    runtime::BlueprintRuntimeService own{gateway_, chart_, clock_};
    auto [a, b] = stepKeptAndTraced(service_, own, stepped, kept, fresh, bar, time);
    // The kernels' numbers; the variable read before its kernel is left to
    // the comparison.
    for (const char* key : {"var.a", "var.b"}) {
      if (stepped == shifted && key == std::string_view("var.b")) continue;
      const Value& set = kept.value(QString::fromUtf8(key));
      ASSERT_TRUE(set.isReal()) << key;
      values.insert(QString::number(set.toDouble(), 'g', 17));
    }
    const auto [keptState, keptText] = comparable(std::move(a));
    const auto [freshState, freshText] = comparable(std::move(b));
    ASSERT_EQ(keptState, freshState);
  }
  // The variables follow the bars.
  EXPECT_GT(values.size(), kBars * 2 / 3);
}

// A kernel that a flow wire leads to is evaluated again by the event walk:
// a chart node's legacy "eventOut" wire is ignored by the compiler with a
// warning, and the plan keeps it. Here the kernel's series is a variable
// that holds the candles when the data pass reads it and a number when the
// walk does, so the walk evaluates it the evaluator's way, in its slot; the
// variable set after it in the walk must read that output, as a traced
// step (which keeps every output as a map of its own) does.
TEST_F(RuntimeNodeTest, AKernelEvaluatedAgainByTheWalkIsReadAtItsLastOutput) {
  constexpr qint64 kBars = 40;
  BlueprintNodeList nodes{node("bar", "event.on_bar_close", Value::object({{"timeframe", "15m"}})),
                          node("candles", "market.get_ohlcv", Value::object({{"limit", 30}, {"timeframe", "runtime"}})),
                          node("roc", "indicator.roc"),
                          node("keep", "state.var_set", Value::object({{"key", "s"}})),
                          node("get", "state.var_get", Value::object({{"key", "s"}})),
                          node("mom", "indicator.momentum"),
                          node("number", "state.var_set", Value::object({{"key", "s"}})),
                          node("out", "state.var_set", Value::object({{"key", "out"}})),
                          node("plot", "chart.plotchar")};
  BlueprintConnectionList wires{
      wire("w_keep", "candles", "series", "keep", "value"), wire("w_mom", "get", "value", "mom", "series"),
      wire("w_roc", "candles", "series", "roc", "series"),  wire("w_number", "roc", "value", "number", "value"),
      wire("w_out", "mom", "value", "out", "value"),        eventWire("e_plot", "bar", "out", "plot")};
  for (const char* to : {"number", "get", "mom", "out"})
    wires.push_back(
        eventWire(QStringLiteral("e_%1").arg(QString::fromUtf8(to)), "plot", "eventOut", QString::fromUtf8(to)));
  CompiledBlueprint compiled = *compilePlan(document(nodes, wires));
  for (QStringList* order : {&compiled.dataTopoOrder, &compiled.graphs.front().dataTopoOrder}) {
    // The data pass sets the variable to the candles, reads it, then sets
    // it to a number.
    static const char* const kOrder[] = {"candles", "roc", "keep", "get", "mom", "number", "out"};
    for (const char* id : kOrder) order->removeAll(QString::fromUtf8(id));
    int at = 0;
    for (const char* id : kOrder) order->insert(at++, QString::fromUtf8(id));
  }
  const auto plan = std::make_shared<const CompiledBlueprint>(compiled);
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 43);
  Value kept = Value::map();
  BacktestCandleGenerator::seedState(kept, "BTCUSDT", candles);
  Value traced = kept.deepCopy();
  int differing = 0;
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    runtime::BlueprintRuntimeService own{gateway_, chart_, clock_};
    auto [a, b] = stepKeptAndTraced(service_, own, plan, kept, traced, bar, time);
    // The walk evaluated the kernel again, from the number.
    std::vector<Value> momentum;
    for (const auto& trace : b.nodeTraces)
      if (trace.nodeId == QStringLiteral("mom")) momentum.push_back(trace.outputs.value(QStringLiteral("value")));
    ASSERT_EQ(momentum.size(), 2u);
    if (momentum[0] != momentum[1]) ++differing;
    EXPECT_EQ(traced.value(QStringLiteral("var.out")), momentum[1]);
    ASSERT_EQ(kept.value(QStringLiteral("var.out")), traced.value(QStringLiteral("var.out")));
    const auto [keptState, keptText] = comparable(std::move(a));
    const auto [tracedState, tracedText] = comparable(std::move(b));
    ASSERT_EQ(keptState, tracedState);
  }
  // The two evaluations of most bars disagree.
  EXPECT_GT(differing, kBars / 2);
}

// A kernel whose one wire is read where it stood last takes its own short
// way only for a real series: its wire's value here is a variable that
// holds, bar by bar, the closes, an empty series, a candle bundle and a
// number, and the variable set from its output must read as a traced step
// (which builds every map afresh) has it, the short way met again after
// each of the others.
TEST_F(RuntimeNodeTest, AKeptKernelFedOtherThanASeriesReadsAsATracedStep) {
  constexpr qint64 kBars = 32;
  BlueprintNodeList nodes{node("bar", "event.on_bar_close", Value::object({{"timeframe", "15m"}})),
                          node("get", "state.var_get", Value::object({{"key", "s"}})),
                          node("mom", "indicator.momentum"),
                          node("out", "state.var_set", Value::object({{"key", "out"}}))};
  BlueprintConnectionList wires{wire("w_mom", "get", "value", "mom", "series"),
                                wire("w_out", "mom", "value", "out", "value")};
  const auto plan = std::make_shared<const CompiledBlueprint>(*compilePlan(document(nodes, wires)));
  // Each bar feeds the closes up to twelve bars past it.
  constexpr qint64 kAhead = 12;
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars + kAhead), 47);
  auto [kept, traced] = seededRuns(candles);
  QSet<QString> outputs;
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    RealSeries closes(candles.close.begin(), candles.close.begin() + bar + kAhead);
    Value fed;
    switch (bar % 4) {
      case 0:
        fed = Value(std::move(closes));
        break;
      case 1:
        fed = Value(RealSeries{});
        break;
      case 2:
        fed = Value::object({{"close", Value(std::move(closes))}});
        break;
      default:
        fed = Value(static_cast<double>(bar));
        break;
    }
    for (Value* state : {&kept, &traced}) state->insert(QStringLiteral("var.s"), fed);
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    runtime::BlueprintRuntimeService own{gateway_, chart_, clock_};
    auto [a, b] = stepKeptAndTraced(service_, own, plan, kept, traced, bar, time);
    ASSERT_EQ(kept.value(QStringLiteral("var.out")), traced.value(QStringLiteral("var.out")));
    outputs.insert(kept.value(QStringLiteral("var.out")).debugString());
    const auto [keptState, keptText] = comparable(std::move(a));
    const auto [tracedState, tracedText] = comparable(std::move(b));
    ASSERT_EQ(keptState, tracedState);
  }
  // The closes and the bundles give the momentum of their bars.
  EXPECT_GT(outputs.size(), static_cast<size_t>(kBars / 2));
}

// A kept kernel's short way writes its numbers into its kept map without
// checking its keys: the map must be laid out by that kernel. Here the node
// "k" is a momentum in one plan and an Aroon (three ports of other names) in
// the other, at the same entry slot, and the run switches between them on
// one service: each plan's steps must write into a map of its own kernel
// and read as a traced step (which builds every map afresh) does.
TEST_F(RuntimeNodeTest, AKeptKernelsMapIsItsOwnAfterAPlanOfAnotherKernel) {
  constexpr qint64 kBars = 30;
  const auto plan = [](const char* schemaId, const char* port) {
    BlueprintNodeList nodes{
        node("bar", "event.on_bar_close", Value::object({{"timeframe", "15m"}})),
        node("candles", "market.get_ohlcv", Value::object({{"limit", 30}, {"timeframe", "runtime"}})),
        node("k", schemaId), node("out", "state.var_set", Value::object({{"key", "out"}}))};
    BlueprintConnectionList wires{wire("w_k", "candles", "series", "k", "series"),
                                  wire("w_out", "k", port, "out", "value")};
    return std::make_shared<const CompiledBlueprint>(*compilePlan(document(nodes, wires)));
  };
  const auto momentum = plan("indicator.momentum", "value");
  const auto aroon = plan("indicator.aroon", "oscillator");
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 59);
  auto [kept, traced] = seededRuns(candles);
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    runtime::BlueprintRuntimeService own{gateway_, chart_, clock_};
    auto [a, b] = stepKeptAndTraced(service_, own, bar / 3 % 2 ? aroon : momentum, kept, traced, bar, time);
    ASSERT_TRUE(kept.value(QStringLiteral("var.out")).isReal());
    ASSERT_EQ(kept.value(QStringLiteral("var.out")), traced.value(QStringLiteral("var.out")));
    const auto [keptState, keptText] = comparable(std::move(a));
    const auto [tracedState, tracedText] = comparable(std::move(b));
    ASSERT_EQ(keptState, tracedState);
  }
}

// A traced step keeps every node's output in its trace, the kernels' too:
// a run whose kept kernels took their short way at the bars before a traced
// bar traces each of them there, as a run traced at every bar does, with
// the same outputs and the same state.
TEST_F(RuntimeNodeTest, ATracedStepTracesTheKernelsTheRunKept) {
  constexpr qint64 kBars = 24;
  BlueprintNodeList nodes{node("bar", "event.on_bar_close", Value::object({{"timeframe", "15m"}})),
                          node("candles", "market.get_ohlcv", Value::object({{"limit", 30}, {"timeframe", "runtime"}})),
                          node("out", "state.var_set", Value::object({{"key", "out"}}))};
  BlueprintConnectionList wires{wire("w_out", "mom", "value", "out", "value")};
  for (const char* id : {"mom", "roc", "aroon"}) {
    const QString kernel = QString::fromUtf8(id);
    nodes.push_back(node(kernel, id == std::string_view("mom")   ? "indicator.momentum"
                                 : id == std::string_view("roc") ? "indicator.roc"
                                                                 : "indicator.aroon"));
    wires.push_back(wire("w_" + kernel, "candles", "series", kernel, "series"));
  }
  const auto plan = std::make_shared<const CompiledBlueprint>(*compilePlan(document(nodes, wires)));
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 53);
  auto [kept, traced] = seededRuns(candles);
  runtime::BlueprintRuntimeService reference{gateway_, chart_, clock_};
  int tracedBars = 0;
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    const bool traces = bar % 5 == 4;
    auto [a, b] = stepKeptAndTraced(service_, reference, plan, kept, traced, bar, time, traces);
    if (traces) {
      ++tracedBars;
      // Each node's id and outputs, in the order traced.
      const auto outputs = [](const runtime::BlueprintRuntimeExecuteResult& result) {
        QStringList ids;
        ValueList out;
        for (const auto& trace : result.nodeTraces) {
          ids << trace.nodeId;
          out.push_back(trace.outputs);
        }
        return std::pair{ids, Value(std::move(out))};
      };
      const auto [keptIds, keptOutputs] = outputs(a);
      const auto [ids, tracedOutputs] = outputs(b);
      ASSERT_EQ(keptIds.join(' ').toStdString(), ids.join(' ').toStdString());
      EXPECT_EQ(keptOutputs, tracedOutputs) << keptOutputs.debugString().toStdString();
      for (const char* id : {"mom", "roc", "aroon"}) EXPECT_EQ(keptIds.count(QString::fromUtf8(id)), 1) << id;
    }
    const auto [keptState, keptText] = comparable(std::move(a));
    const auto [tracedState, tracedText] = comparable(std::move(b));
    ASSERT_EQ(keptState, tracedState);
  }
  EXPECT_EQ(tracedBars, kBars / 5);
}

// An edge trigger writes its flag only when the flag is another: a run
// whose flags are handed in as the numbers 0 and 1 at some steps (as a
// state restored from elsewhere may hold them) gives the states of a run
// handed the flags themselves, each flag written as a flag again, while
// the triggers' conditions go false, true and false again.
TEST_F(RuntimeNodeTest, AnEdgeTriggerWritesItsFlagWhenItIsAnother) {
  constexpr qint64 kBars = 130;
  const auto plan = editedPlan("tpl_demo_grid_trading", {});
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 31);
  Value seeded = Value::map();
  BacktestCandleGenerator::seedState(seeded, "BTCUSDT", candles);
  Value numbered = seeded.deepCopy();
  Value flags = seeded.deepCopy();
  runtime::BlueprintRuntimeService reference{gateway_, chart_, clock_};
  static const QString edgePrefix = keys::edge({});
  // Per flag, whether it is set (-1 before it was first false) and how
  // often it turned.
  std::map<QString, std::pair<int, int>> turns;
  int numberedSteps = 0;
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    if (bar % 7 == 3) {
      ValueMap& map = numbered.mutableMap();
      for (size_t i = 0; i < map.size(); ++i)
        if (map.nth(i)->first.startsWith(edgePrefix) && map.nth(i)->second.isBool()) {
          map.nth(i).value() = Value(map.nth(i)->second.toBool() ? 1 : 0);
          ++numberedSteps;
        }
    }
    numbered.insert(keys::backtestIndex, bar);
    flags.insert(keys::backtestIndex, bar);
    auto a = service_.executeBacktestStep(plan, false, std::move(numbered), time);
    auto b = reference.executeBacktestStep(plan, false, std::move(flags), time);
    for (const auto& [key, flag] : b.nextRuntimeState.asMap()) {
      if (!key.startsWith(edgePrefix)) continue;
      ASSERT_TRUE(flag.isBool()) << key.toStdString();
      // Counted from the first false.
      const auto [at, first] = turns.try_emplace(key, -1, 0);
      auto& [was, turned] = at->second;
      if (was >= 0 && flag.toBool() != (was > 0)) ++turned;
      if (was >= 0 || !flag.toBool()) was = flag.toBool() ? 1 : 0;
    }
    numbered = a.nextRuntimeState;
    flags = b.nextRuntimeState;
    ASSERT_EQ(comparable(std::move(a)), comparable(std::move(b)));
  }
  EXPECT_GT(numberedSteps, 0);
  // Some flag went false, true and false again.
  EXPECT_TRUE(std::any_of(turns.begin(), turns.end(), [](const auto& t) { return t.second.second >= 2; }));
}

// The nodes' messages are kept from step to step with the version of the
// look-up they came from: a language switch between two steps of a run
// gives the next step's messages in the new language, in the data pass and
// in the risk refresh alike. Untraced steps in each language come first, so
// a traced one reads the texts they kept.
TEST_F(RuntimeNodeTest, KeptMessagesFollowALanguageSwitchMidRun) {
  const test::ScopedLocale locale(kLocaleEnUs);
  struct Said {
    const char* node;
    const char* phase;
    const char* key;
  };
  const Said said[] = {
      {"n_grid_entry", "data_prepass", "blueprint_runtime_strategy_entry_condition_not_triggered"},
      {"n_grid_close", "data_prepass", "blueprint_runtime_strategy_close_condition_not_triggered"},
      {"n_grid_entry_risk", "data_prepass", "blueprint_runtime_risk_node_mounted"},
      {"n_grid_close_risk", "risk_refresh", "blueprint_runtime_risk_node_mounted"},
  };
  const auto plan = editedPlan("tpl_demo_grid_trading", {});
  constexpr qint64 kBars = 30;
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 31);
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, "BTCUSDT", candles);
  const std::array<std::pair<Locale, const TranslationTable*>, 3> blocks{
      {{kLocaleEnUs, &localeUsEn()}, {kLocaleZhCn, &localeZhCn()}, {kLocaleEnUs, &localeUsEn()}}};
  for (qint64 bar = 0; bar < kBars; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const auto& [language, table] = blocks[static_cast<size_t>(bar / 10)];
    Translations::instance().setLocale(language);
    const bool traced = bar % 10 >= 7;
    state.insert(keys::backtestIndex, bar);
    auto result = service_.executeBacktestStep(plan, traced, std::move(state), candles.time[static_cast<size_t>(bar)]);
    state = std::move(result.nextRuntimeState);
    if (!traced) continue;
    for (const Said& s : said) {
      const QString want = table->value(QString::fromLatin1(s.key));
      ASSERT_FALSE(want.isEmpty()) << s.key;
      EXPECT_EQ(outputsOf(result, QString::fromLatin1(s.node), QString::fromLatin1(s.phase))
                    .value(QStringLiteral("_message")),
                Value(want))
          << s.node;
    }
  }
}

// A backtest step reads no market snapshot: it starts from the empty one,
// whose maps every step shares. Paper steps with the gateway's quote between
// backtest steps on the same service leave it empty: each backtest step
// prices from its candle as on a service of its own, and each paper step
// reads the quote, untraced steps among them.
TEST_F(RuntimeNodeTest, BacktestStepsAmongPaperStepsReadNoSnapshot) {
  constexpr double kQuote = 12345.5;
  const BacktestCandles candles = BacktestCandleGenerator::generate(8, 7);
  Value seeded = Value::map();
  BacktestCandleGenerator::seedState(seeded, "BTCUSDT", candles);
  seeded.insert(keys::contextSymbol, QStringLiteral("BTCUSDT"));
  const auto plan = compilePlan(document({node("tick", "event.on_tick"), node("p", "market.last_price")}, {}));
  gateway_.snapshot.prices = js(R"({"BTCUSDT": 12345.5})");
  gateway_.snapshot.account = js(R"({"balance": {"usdt": 7.0}})");
  for (qint64 bar = 0; bar < 8; ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    const bool traced = bar % 4 < 2;
    Value state = seeded.deepCopy();
    state.insert(keys::backtestIndex, bar);
    const auto paper = awaitSync(service_.executeOnce(plan, traced, QStringLiteral("paper"), state.deepCopy(), time));
    const auto kept = service_.executeBacktestStep(plan, traced, state.deepCopy(), time);
    runtime::BlueprintRuntimeService own{gateway_, chart_, clock_};
    const auto fresh = own.executeBacktestStep(plan, traced, std::move(state), time);
    const Value price = kept.nextRuntimeState.value(keys::marketLastPrice(QStringLiteral("BTCUSDT")));
    EXPECT_EQ(paper.nextRuntimeState.value(keys::marketLastPrice(QStringLiteral("BTCUSDT"))), Value(kQuote));
    EXPECT_NE(price, Value(kQuote));
    EXPECT_EQ(price, fresh.nextRuntimeState.value(keys::marketLastPrice(QStringLiteral("BTCUSDT"))));
    EXPECT_EQ(comparable(kept), comparable(fresh));
  }
}

// A step moved on reads the snapshot and context it read: its own go
// along (the step it was moved from may be gone), kept ones stay the
// engine's.
TEST(RuntimeStepTest, AMovedStepReadsWhatItRead) {
  runtime::BlueprintRuntimeMarketSnapshot kept;
  runtime::BlueprintRuntimeGatewayContext keptContext;
  keptContext.interval = QStringLiteral("5m");
  std::optional<runtime::detail::RuntimeStep> own(std::in_place);
  own->snapshot.prices = js(R"({"BTCUSDT": 1.5})");
  own->context().interval = QStringLiteral("1h");
  const runtime::detail::RuntimeStep ownMoved(std::move(*own));
  own.reset();
  EXPECT_EQ(ownMoved.snapshot.prices, js(R"({"BTCUSDT": 1.5})"));
  EXPECT_EQ(ownMoved.context().interval, QStringLiteral("1h"));
  EXPECT_TRUE(kept.isEmpty());
  std::optional<runtime::detail::RuntimeStep> borrowing(std::in_place, kept, keptContext, js(R"({"a": 1})"));
  const runtime::detail::RuntimeStep borrowingMoved(std::move(*borrowing));
  borrowing.reset();
  EXPECT_EQ(&borrowingMoved.snapshot, &kept);
  EXPECT_EQ(&borrowingMoved.context(), &keptContext);
  EXPECT_EQ(borrowingMoved.state, js(R"({"a": 1})"));
}

// A backtest step's context, the plan's base context at the run's
// interval, is kept from step to step of a service and made again when the
// plan or the interval changes: two plans with their own intervals and
// market types, the run's interval kept, changed, gone, blank and a number,
// traced steps between untraced ones, paper steps among the backtest steps,
// backtest steps through executeOnce (which read the kept context too) and
// the run started over, each step against a service of its own.
TEST_F(RuntimeNodeTest, AKeptBacktestContextFollowsThePlanAndTheInterval) {
  const BlueprintNodeList nodes{node("tick", "event.on_tick"), node("n", "market.get_ohlcv")};
  const auto futures = compilePlan(document(nodes, {}, js(R"({"interval":"5m","marketType":"futures"})")));
  const auto spot = compilePlan(document(nodes, {}, js(R"({"interval":"1h","marketType":"spot"})")));
  struct Step {
    const runtime::CompiledBlueprintPtr* plan;
    const char* interval;  // the run's "backtest.interval" as JSON; null: none
    bool traced = false;
    bool paper = false;    // a paper step of the state first, not carried on
    bool restart = false;  // the run starts over from the seeded state
    bool once = false;     // the backtest step made through executeOnce
  };
  const Step steps[] = {
      {&futures, R"("15m")", true},
      {&futures, R"("15m")"},
      {&futures, R"("15m")", true},
      {&futures, R"("1h")"},
      {&futures, R"("5m")", false, false, false, true},
      {&futures, R"("5m")", true, false, false, true},
      {&futures, R"("5m")"},
      {&spot, R"("5m")", false, false, false, true},
      {&futures, nullptr, true},
      {&spot, nullptr, true},
      {&spot, R"("")", true},
      {&spot, R"("")", false, true},
      {&spot, "15", true},
      {&futures, "15", true},
      {&futures, R"("15m")", true, false, true},
      {&futures, R"("15m")", false, true},
      {&spot, R"("1h")", true},
      {&spot, nullptr},
  };
  // A candle for every step.
  const BacktestCandles candles = BacktestCandleGenerator::generate(std::size(steps), 9);
  Value seeded = Value::map();
  BacktestCandleGenerator::seedState(seeded, "BTCUSDT", candles);
  Value kept = seeded.deepCopy();
  Value fresh = seeded.deepCopy();
  QSet<QString> timeframes;
  for (qint64 bar = 0; bar < static_cast<qint64>(std::size(steps)); ++bar) {
    SCOPED_TRACE(testing::Message() << "bar " << bar);
    const Step& s = steps[bar];
    if (s.restart) {
      kept = seeded.deepCopy();
      fresh = seeded.deepCopy();
    }
    for (Value* state : {&kept, &fresh}) {
      state->insert(keys::backtestIndex, bar);
      if (s.interval) {
        state->insert(keys::backtestInterval, js(s.interval));
      } else {
        state->remove(keys::backtestInterval);
      }
    }
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    runtime::BlueprintRuntimeService own{gateway_, chart_, clock_};
    if (s.paper) {
      const auto a = awaitSync(service_.executeOnce(*s.plan, s.traced, QStringLiteral("paper"), kept.deepCopy(), time));
      const auto b = awaitSync(own.executeOnce(*s.plan, s.traced, QStringLiteral("paper"), fresh.deepCopy(), time));
      EXPECT_EQ(comparable(a), comparable(b));
    }
    auto a = s.once
                 ? awaitSync(service_.executeOnce(*s.plan, s.traced, QStringLiteral("backtest"), std::move(kept), time))
                 : service_.executeBacktestStep(*s.plan, s.traced, std::move(kept), time);
    auto b = own.executeBacktestStep(*s.plan, s.traced, std::move(fresh), time);
    const auto timeframe = [](const runtime::BlueprintRuntimeExecuteResult& result) {
      return runtime::valueText(outputsOf(result, QStringLiteral("n")).value(QStringLiteral("timeframe")));
    };
    EXPECT_EQ(timeframe(a).toStdString(), timeframe(b).toStdString());
    if (s.traced) timeframes.insert(timeframe(a));
    kept = a.nextRuntimeState;
    fresh = b.nextRuntimeState;
    ASSERT_EQ(comparable(std::move(a)), comparable(std::move(b)));
  }
  // The steps read several intervals, the plans' own among them.
  EXPECT_GE(timeframes.size(), 3);
}

// Runs of several templates stepped in turn on one service, so that every
// step takes another plan (the port places, with the source slots their
// wires read, and the room for wired values are laid out when a step takes
// its plan; the kernels, risk nodes and chart nodes of each plan go their
// short ways), each give at every bar what a service running that plan
// alone gives. The last is the first with one wire's source moved to a
// node of the same kind: the same nodes and wires, one of them reading
// another slot, where a port of the same key text stands at the same place.
TEST_F(RuntimeNodeTest, PlansSteppedInTurnOnOneServiceEqualTheirOwnRuns) {
  constexpr qint64 kBars = 120;
  constexpr WireEdit kBuyFromSellLevel{"n_grid_buy_cond", "c", "n_grid_sell_level", "value"};
  const std::array<const char*, 5> templates{"tpl_demo_grid_trading", "tpl_breakout_trading",
                                             "tpl_range_oscillation_trading", "tpl_demo_martingale",
                                             "tpl_demo_grid_trading"};
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(kBars), 41);
  Value seeded = Value::map();
  BacktestCandleGenerator::seedState(seeded, "BTCUSDT", candles);
  struct Run {
    runtime::CompiledBlueprintPtr plan;
    Value inTurn, alone;
    std::unique_ptr<runtime::BlueprintRuntimeService> own;
  };
  std::vector<Run> runs;
  for (size_t t = 0; t < templates.size(); ++t)
    runs.push_back(Run{editedPlan(templates[t], t + 1 == templates.size() ? kBuyFromSellLevel : WireEdit{}),
                       seeded.deepCopy(), seeded.deepCopy(),
                       std::make_unique<runtime::BlueprintRuntimeService>(gateway_, chart_, clock_)});
  int intents = 0;
  for (qint64 bar = 0; bar < kBars; ++bar) {
    const qint64 time = candles.time[static_cast<size_t>(bar)];
    for (size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE(testing::Message() << templates[r] << " bar " << bar);
      Run& run = runs[r];
      run.inTurn.insert(keys::backtestIndex, bar);
      run.alone.insert(keys::backtestIndex, bar);
      auto a = service_.executeBacktestStep(run.plan, false, std::move(run.inTurn), time);
      auto b = run.own->executeBacktestStep(run.plan, false, std::move(run.alone), time);
      intents += static_cast<int>(a.orderIntents.size());
      run.inTurn = a.nextRuntimeState;
      run.alone = b.nextRuntimeState;
      ASSERT_EQ(comparable(std::move(a)), comparable(std::move(b)));
    }
  }
  EXPECT_GT(intents, 0);
}

// Candles, a channel over their closes and formulas reading the channel's
// lines, the candles' midpoints and a window: after a step nothing the
// engine keeps holds the step's windows, lines or midpoints, so moving them
// on by the next bar writes them in place and copies none of them.
TEST_F(RuntimeNodeTest, MovingOnByABarCopiesNoWindowLineOrMidpoint) {
  if (!kw::detail::copiesOnWrite()) GTEST_SKIP() << "with shared references every write is in place";
  const BacktestCandles candles = BacktestCandleGenerator::generate(90, 5);
  Value state = Value::map();
  BacktestCandleGenerator::seedState(state, "BTCUSDT", candles);
  const Value formula = js(R"({"expression":"a + b","variableCount":2})");
  const auto plan = compilePlan(document(
      {node("tick", "event.on_tick"), node("n", "market.get_ohlcv", js(R"({"limit":30})")),
       node("d", "indicator.donchian", js(R"({"period":5})")), node("f", "math.expression", formula),
       node("g", "math.expression", formula)},
      {wire("w1", "n", "close", "d", "series"), wire("w2", "d", "upper", "f", "a"), wire("w3", "d", "lower", "f", "b"),
       wire("w4", "n", "hlc3", "g", "a"), wire("w5", "n", "ohlc4", "g", "b")}));
  std::uint64_t before = 0;
  for (qint64 bar = 0; bar < 90; ++bar) {
    if (bar == 60) before = kw::detail::containerCopies();
    state.insert(keys::backtestIndex, bar);
    auto result = service_.executeBacktestStep(plan, false, std::move(state), candles.time[static_cast<size_t>(bar)]);
    state = std::move(result.nextRuntimeState);
  }
  EXPECT_EQ(kw::detail::containerCopies() - before, 0u);
}

// Where a wire's port was seen last answers only while that very key still
// stands there: a fresh place, a map too short for it, another key at it
// (one of the same text made anew too) and the empty key each go to the
// look-up, which answers as the map does.
TEST(RuntimeRunScratchPortSeen, APlaceAnswersOnlyWhileItsKeyStandsThere) {
  using PortSeen = runtime::RuntimeRunScratch::PortSeen;
  const QString a = QStringLiteral("a"), b = QStringLiteral("b"), empty = QStringLiteral("");
  const auto mapOf = [](std::initializer_list<std::pair<QString, Value>> entries) {
    ValueMap map;
    for (const auto& [key, value] : entries) map.insert_or_assign(key, value);
    return map;
  };
  const auto hash = [](const ValueMap& map, const QString& key) { return map.hash_function()(key); };
  PortSeen seen;
  const ValueMap first = mapOf({{a, 1}, {b, 2}});
  EXPECT_EQ(seen.standing(first), nullptr);  // fresh: no place yet
  const Value* found = seen.find(first, b, hash(first, b));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->toInt(), 2);
  EXPECT_EQ(seen.standing(first), found);
  // The same keys (the very texts) in another map: answered at the place.
  const ValueMap same = mapOf({{a, 3}, {b, 4}});
  ASSERT_NE(seen.standing(same), nullptr);
  EXPECT_EQ(seen.standing(same)->toInt(), 4);
  // Too short for the place, another key there, the same text made anew.
  EXPECT_EQ(seen.standing(mapOf({{b, 5}})), nullptr);
  EXPECT_EQ(seen.standing(mapOf({{a, 5}, {a + QStringLiteral("x"), 6}})), nullptr);
  const ValueMap anew = mapOf({{a, 7}, {QString(QStringLiteral("b").data()), 8}});
  EXPECT_EQ(seen.standing(anew), nullptr);
  ASSERT_NE(seen.find(anew, b, hash(anew, b)), nullptr);
  EXPECT_EQ(seen.find(anew, b, hash(anew, b))->toInt(), 8);
  // A port missing from the map answers null and keeps the place it had.
  const ValueMap without = mapOf({{a, 9}});
  EXPECT_EQ(seen.find(without, b, hash(without, b)), nullptr);
  EXPECT_EQ(seen.standing(anew)->toInt(), 8);
  // The empty key, with a text block or none, is the empty port wherever.
  PortSeen blank;
  const ValueMap blanks = mapOf({{a, 1}, {QString(), 10}});
  ASSERT_NE(blank.find(blanks, empty, hash(blanks, empty)), nullptr);
  EXPECT_EQ(blank.standing(blanks)->toInt(), 10);
  EXPECT_EQ(blank.standing(mapOf({{a, 1}, {b, 11}})), nullptr);
}

}  // namespace
}  // namespace kw::test
