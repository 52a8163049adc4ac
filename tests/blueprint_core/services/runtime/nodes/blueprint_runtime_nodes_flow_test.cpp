/*
 * Runs event sources, gates, branches and the date range filter through backtest steps and checks
 * what they publish. Most tests build a small plan, give walk() a list of step times and state
 * changes, and compare one port across the steps. The runtime state is carried from step to step,
 * so what a node remembers in one step, such as a gate's last pass or an edge flag, decides its
 * answer in the next. Queue tests push payloads into that state before stepping. The plain source
 * test goes around the service and calls evaluateEventFlowNode directly with its own output maps.
 */
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_flow.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"  // the plan pointer the step holds
#include "blueprint_core/services/runtime/runtime_step.h"
#include "runtime_node_test_fixture.h"

namespace kw::runtime {
namespace {

using test::eventWire;
using test::js;
using test::node;
using test::wire;

// A whole number of minutes (28,334,160 since the epoch), which the once-per-bar test relies on:
// offsets below 60,000 ms stay in the same minute.
constexpr qint64 kNoon = 1'700'049'600'000;  // 12:00:00 UTC
// Selects the outputs a node published during the event walk, as opposed to those of the data
// pass, which the order event test reads under "data_prepass".
const QString kWalk = QStringLiteral("event_flow");

class RuntimeFlowNodeTest : public test::RuntimeNodeTest {
 protected:
  // A tick source starting `schemaId` ("n"); the flat flag of the position
  // book feeds its condition, so a step's state sets it.
  CompiledBlueprintPtr tickPlan(const char* schemaId, const Value& params = {}) {
    BlueprintConnectionList wires{eventWire("e", "tick", "out", "n")};
    // The schema decides whether the condition is wired. A node with no such input gets the event
    // wire alone, and the position node then stays in the plan unconnected.
    if (BlueprintNodeCatalog::instance().schemaById(schemaId)->inputByKey(QStringLiteral("condition")))
      wires.push_back(wire("c", "pos", "isFlat", "n", "condition"));
    return uncheckedPlan(
        {node("tick", "event.on_tick"), node("pos", "market.position_state"), node("n", schemaId, params)}, wires);
  }
  // The node's walk outputs at each time (backtest steps, state carried on).
  std::vector<Value> walk(const CompiledBlueprintPtr& plan, const std::vector<qint64>& times,
                          const std::vector<const char*>& states = {}) {
    std::vector<Value> out;
    Value state = Value::map();
    for (std::size_t i = 0; i < times.size(); ++i) {
      // The list of states may be shorter than the list of times; the remaining steps run on the
      // carried state as it is.
      if (i < states.size()) {
        const Value changes = js(states[i]);
        // Changes are laid over the carried state key by key, so "{}" leaves an earlier position
        // quantity in force.
        for (const auto& [k, v] : changes.asMap()) state.insert(k, v);
      }
      auto result = service_.executeBacktestStep(plan, true, state, times[i]);
      // The outputs are read before the next line moves the state out of the result.
      out.push_back(outputsOf(result, QStringLiteral("n"), kWalk));
      state = std::move(result.nextRuntimeState);
      // Kept so that a test can look at the state left by the last step once walk() has returned.
      last_ = state;
    }
    return out;
  }
  // Collects one port over all steps, so a whole run can be compared with a single truths() list.
  static std::vector<Value> port(const std::vector<Value>& outputs, const char* key) {
    std::vector<Value> values;
    for (const Value& o : outputs) values.push_back(o.value(key));
    return values;
  }
  Value last_;
};

std::vector<Value> truths(std::initializer_list<bool> list) {
  std::vector<Value> out;
  for (bool b : list) out.emplace_back(b);
  return out;
}

TEST_F(RuntimeFlowNodeTest, SourcesPublishTheirActivationAndTheStepTime) {
  for (const char* id : {"event.on_tick", "event.on_start", "event.on_bar", "event.on_timer"}) {
    const auto plan = test::compilePlan(test::document({node("n", id)}, {}));
    const auto outputs = walk(plan, {kNoon});
    // Comparing the whole map also proves that nothing else is published, such as a "_message".
    EXPECT_EQ(outputs[0], js(R"({"out":true,"event":true,"time":1700049600000})")) << id;
  }
}

// Through a kept output map, as an untraced backtest evaluates them, plain
// sources give each step's time and flag, whether or not the outputs of the
// steps before are still held (a held map keeps the time it was given), and
// two sources of one step give alike.
TEST(RuntimePlainSourceTest, EachStepsTimeReachesItsOwnOutputs) {
  const auto tick = BlueprintNodeInstance::create("a", "event.on_tick", {}, {}, Value::map());
  const auto bar = BlueprintNodeInstance::create("b", "event.on_bar_close", {}, {}, Value::map());
  // The times stand still, move forward, go back and stand still again, so an output map reused
  // from an earlier step would show a stale time in at least one of them.
  const qint64 times[] = {kNoon, kNoon, kNoon + 60'000, kNoon + 120'000, kNoon + 60'000, kNoon + 60'000};
  const auto want = [](bool active, qint64 time) {
    return Value::object(
        {{QStringLiteral("out"), active}, {QStringLiteral("event"), active}, {QStringLiteral("time"), time}});
  };
  for (const bool keepEach : {false, true}) {
    SCOPED_TRACE(keepEach ? "each step's outputs kept" : "each step's outputs let go");
    // The kept values are declared before the output maps built on them and live through all the
    // times, so later steps meet what earlier ones left behind.
    Value keptA, keptB;
    RuntimeOutputMap outputA(keptA), outputB(keptB);
    std::vector<std::pair<Value, Value>> held;
    for (const qint64 time : times) {
      // Both flags are tried at the same time value, so the flag has to be renewed even when the
      // time has not changed.
      for (const bool active : {false, true}) {
        detail::RuntimeStep step;
        step.mode = QStringLiteral("backtest");
        step.nowMs = time;
        step.output = &outputA;
        Value a = *evaluateEventFlowNode(step, active, Value::map(), *tick);
        // The step is shared by both sources and only its output map is switched; without this the
        // second source would write into the first one's map.
        step.output = &outputB;
        Value b = *evaluateEventFlowNode(step, active, Value::map(), *bar);
        EXPECT_EQ(a, want(active, time)) << time;
        EXPECT_EQ(b, want(active, time)) << time;
        // Moving the output into the list keeps it referenced during later evaluations. In the
        // other round it is let go at the end of the iteration, which leaves the kept map free for
        // reuse.
        if (keepEach) held.emplace_back(want(active, time), std::move(a));
      }
    }
    // Checked after all evaluations, since a later one writing into a map still held would go
    // unnoticed by the checks inside the loop.
    for (const auto& [expected, got] : held) EXPECT_EQ(got, expected);
  }
}

// A gate passes again once the full cooldown has gone by: 9,999 ms after a pass is refused with a
// 10 second cooldown, 10,000 ms passes. Without a parameter the cooldown is 10 seconds. Values
// outside the range are clamped: 0 acts as 1 second and 99999 as 3,600 seconds.
TEST_F(RuntimeFlowNodeTest, GateHoldsForItsCooldownInStepTime) {
  const struct {
    const char* params;
    std::vector<qint64> times;
    std::vector<Value> passes;
  } cases[] = {
      {R"({"cooldownSec":10})", {kNoon, kNoon + 9'999, kNoon + 10'000}, truths({true, false, true})},
      {"{}", {kNoon, kNoon + 9'999, kNoon + 10'000}, truths({true, false, true})},
      {R"({"cooldownSec":0})", {kNoon, kNoon + 999, kNoon + 1'000}, truths({true, false, true})},
      {R"({"cooldownSec":99999})", {kNoon, kNoon + 3'599'999, kNoon + 3'600'000}, truths({true, false, true})},
  };
  for (const auto& c : cases) {
    const auto outputs = walk(tickPlan("logic.gate", js(c.params)), c.times);
    EXPECT_EQ(port(outputs, "eventOut"), c.passes) << c.params;
    // In every row the second time falls just inside the cooldown and the third exactly at its
    // end, so the messages can be checked by position.
    EXPECT_EQ(outputs[1].value("_message"), Value(tr(QStringLiteral("blueprint_runtime_gate_cooling"))));
    EXPECT_EQ(outputs[2].value("_message"), Value(tr(QStringLiteral("blueprint_runtime_gate_passed"))));
  }
}

TEST_F(RuntimeFlowNodeTest, AnUnflaggedGateNeitherPassesNorRemembers) {
  // The if-else's true branch stays dark while the position is open.
  const auto plan = test::compilePlan(test::document(
      {node("tick", "event.on_tick"), node("pos", "market.position_state"), node("if", "logic.if_else"),
       node("n", "logic.gate")},
      {eventWire("e1", "tick", "out", "if"), wire("c", "pos", "isFlat", "if", "condition"),
       eventWire("e2", "if", "trueOut", "n")}));
  // A quantity of 1.0 makes isFlat false, so the if-else takes its false branch and the gate gets
  // no activation.
  const auto outputs = walk(plan, {kNoon}, {R"({"position.BTCUSDT.qty":1.0})"});
  EXPECT_EQ(outputs[0].value("eventOut"), Value(false));
  // An unflagged gate reports the cooling message as well, although it has never passed.
  EXPECT_EQ(outputs[0].value("_message"), Value(tr(QStringLiteral("blueprint_runtime_gate_cooling"))));
  // No pass time is stored, so a dark step does not start a cooldown.
  EXPECT_FALSE(last_.contains(keys::gateLast("n")));
}

// What counts is the minute number and not the time elapsed. The second step comes 40 seconds
// after the first but in the same minute and is refused; the third comes just 10 seconds later, in
// the next minute, and passes.
TEST_F(RuntimeFlowNodeTest, OncePerBarCountsClockMinutes) {
  const auto outputs = walk(tickPlan("logic.once_per_bar"), {kNoon + 10'000, kNoon + 50'000, kNoon + 60'000});
  EXPECT_EQ(port(outputs, "eventOut"), truths({true, false, true}));
  EXPECT_EQ(outputs[1].value("_message"), Value(tr(QStringLiteral("blueprint_runtime_already_triggered_ignored"))));
  EXPECT_EQ(outputs[2].value("_message"), Value(tr(QStringLiteral("blueprint_runtime_first_trigger_this_bar"))));
  // The stored marker is the step time divided by 60,000, here 28,334,161, one more than the
  // minute of kNoon.
  EXPECT_EQ(last_.value(keys::barOnce("n")), Value((kNoon + 60'000) / 60'000));
}

TEST_F(RuntimeFlowNodeTest, EdgeTriggerFiresOnRisingConditions) {
  // isFlat: true, true, false, true.
  const std::vector<const char*> states{R"({"position.BTCUSDT.qty":0.0})", "{}", R"({"position.BTCUSDT.qty":1.0})",
                                        R"({"position.BTCUSDT.qty":0.0})"};
  // The first step fires because a condition that holds with no flag stored counts as a rise. The
  // second changes nothing, the third falls without firing, and the fourth rises again.
  const auto outputs = walk(tickPlan("logic.edge_trigger"), {kNoon, kNoon + 1, kNoon + 2, kNoon + 3}, states);
  EXPECT_EQ(port(outputs, "eventOut"), truths({true, false, false, true}));
  // The flag follows the condition of the last step and is not a record of having fired.
  EXPECT_EQ(last_.value(keys::edge("n")), Value(true));
}

TEST_F(RuntimeFlowNodeTest, EdgeTriggerReadsItsFlagAsTheStateHoldsIt) {
  // The condition holds (flat); the flag before the step is missing, null,
  // a flag or another kind (written over with a flag). The trigger keeps
  // where its flag stood, so the flag is also read after it moved (an
  // earlier key removed) and after it was removed.
  const struct {
    const char* flag;  // JSON, or null for none
    // Opposite to how the stored flag reads as a truth value: "true" in quotes and 1 count as
    // already high and block the trigger, while null, an empty text and 0 count as low and let it
    // fire.
    bool fires;
  } cases[] = {
      {nullptr, true},     {"null", true}, {"false", true}, {"true", false},
      {"\"true\"", false}, {"\"\"", true}, {"1", false},    {"0", true},
  };
  const auto plan = tickPlan("logic.edge_trigger");
  for (const auto& c : cases) {
    Value state = Value::map();
    // A second key in the state, there to be removed later so that the flag changes its place
    // among the entries.
    state.insert(QStringLiteral("a.before"), 1);
    if (c.flag) state.insert(keys::edge("n"), js(c.flag));
    auto result = service_.executeBacktestStep(plan, true, state, kNoon);
    EXPECT_EQ(outputsOf(result, QStringLiteral("n"), kWalk).value("eventOut"), Value(c.fires)) << c.flag;
    Value next = std::move(result.nextRuntimeState);
    // Whatever kind stood there before, the step leaves a real boolean, even where the trigger did
    // not fire.
    EXPECT_EQ(next.value(keys::edge("n")), Value(true)) << c.flag;
    // Moved: the flag holds, so no rise; then made false in its new place.
    next.remove(QStringLiteral("a.before"));
    // The same plan is used again, so a place remembered from the step before is put to the test
    // against the shifted state.
    result = service_.executeBacktestStep(plan, true, next, kNoon + 1);
    EXPECT_EQ(outputsOf(result, QStringLiteral("n"), kWalk).value("eventOut"), Value(false)) << c.flag;
    next = std::move(result.nextRuntimeState);
    // The condition still holds, so lowering the flag by hand makes the next step a rise. A
    // trigger that read the old place would miss this change.
    next.insert(keys::edge("n"), false);
    result = service_.executeBacktestStep(plan, true, next, kNoon + 2);
    EXPECT_EQ(outputsOf(result, QStringLiteral("n"), kWalk).value("eventOut"), Value(true)) << c.flag;
    // Removed: a missing flag, then written again.
    next = std::move(result.nextRuntimeState);
    next.remove(keys::edge("n"));
    // A remembered place now points at a flag that no longer exists; the trigger has to treat it
    // as low and fire.
    result = service_.executeBacktestStep(plan, true, next, kNoon + 3);
    EXPECT_EQ(outputsOf(result, QStringLiteral("n"), kWalk).value("eventOut"), Value(true)) << c.flag;
    EXPECT_EQ(result.nextRuntimeState.value(keys::edge("n")), Value(true)) << c.flag;
  }
}

// Exactly one branch is true in each step. The untaken branch is published as false rather than
// left out, which the comparison of whole maps would reveal.
TEST_F(RuntimeFlowNodeTest, IfElseCarriesTheFlowOnOneBranch) {
  const auto outputs =
      walk(tickPlan("logic.if_else"), {kNoon, kNoon + 1}, {"{}", R"({"position.BTCUSDT.qty":1.0})"});
  EXPECT_EQ(outputs[0], js(R"({"trueOut":true,"falseOut":false})"));
  EXPECT_EQ(outputs[1], js(R"({"trueOut":false,"falseOut":true})"));
}

TEST_F(RuntimeFlowNodeTest, DateRangeClosesOncePerExpiry) {
  // The end is resolved from the same text the node gets, so the steps sit on the exact boundary
  // however that text is converted to an instant.
  const qint64 end = *BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(Value("2026-12-31T23:59:59"));
  const Value params = js(R"({"startTime":"","endTime":"2026-12-31T23:59:59"})");
  // At the end, after it, before it again (the marker clears) and at it.
  const auto outputs = walk(tickPlan("strategy.date_range_filter", params), {end, end + 1'000, end - 1'000, end});
  // The end itself still belongs to the range, so the first step is both in range and expired.
  EXPECT_EQ(port(outputs, "inRange"), truths({true, false, true, true}));
  EXPECT_EQ(port(outputs, "expired"), truths({true, true, false, true}));
  // Closing fires on the first expired step and not on the second. The third step lies before the
  // end and clears the marker, so the fourth closes again.
  EXPECT_EQ(port(outputs, "closeOut"), truths({true, false, false, true}));
  // The flow follows inRange and not expired: it still passes at the end itself, together with the
  // close.
  EXPECT_EQ(port(outputs, "eventOut"), truths({true, false, true, true}));
}

// 1700000000 as a number or as text and 1700000000000 name the same instant. One second before it
// is out of range but not expired, and the start itself is inside. An end that cannot be read sets
// no limit. A disabled filter is in range and never expired here, even long after its end.
TEST_F(RuntimeFlowNodeTest, DateRangeReadsSecondsAndMillisecondsAlike) {
  const struct {
    const char* params;
    qint64 at;
    bool inRange;
    bool expired;
  } cases[] = {
      {R"({"startTime":1700000000})", 1'699'999'999'000, false, false},
      {R"({"startTime":1700000000000})", 1'699'999'999'000, false, false},
      {R"({"startTime":"1700000000"})", 1'700'000'000'000, true, false},
      {R"({"startTime":1700000000000,"endTime":"not a date"})", 1'800'000'000'000, true, false},
      {R"({"endTime":1700000000})", 1'700'000'000'001, false, true},
      {R"({"enabled":false,"endTime":1700000000})", 1'800'000'000'000, true, false},
  };
  for (const auto& c : cases) {
    const auto outputs = walk(tickPlan("strategy.date_range_filter", js(c.params)), {c.at});
    EXPECT_EQ(outputs[0].value("inRange"), Value(c.inRange)) << c.params;
    EXPECT_EQ(outputs[0].value("expired"), Value(c.expired)) << c.params;
  }
}

TEST_F(RuntimeFlowNodeTest, EachOrderEventReachesEachSourceOnce) {
  // Two sources of different schemas read the same order queue, so the test shows that one taking
  // an event does not take it from the other.
  const auto plan = test::compilePlan(
      test::document({node("n", "event.on_order_update"), node("t", "event.on_trade_transaction")}, {}));
  Value state = Value::map();
  // Events are queued in the state before the first step and come out in the order they were
  // pushed: id 1, then id 2.
  pushEventPayload(js(R"({"symbol":"BTCUSDT","status":"FILLED","id":1})"), keys::eventQueueOrderUpdate, state);
  pushEventPayload(js(R"({"symbol":"BTCUSDT","status":"NEW","id":2})"), keys::eventQueueOrderUpdate, state);
  const QString received = tr(QStringLiteral("blueprint_runtime_order_receipt_event_received"));
  const QString none = tr(QStringLiteral("blueprint_runtime_no_matching_order_receipt_event"));
  const struct {
    const char* order;
    const QString& message;
  } steps[] = {{R"({"symbol":"BTCUSDT","status":"FILLED","id":1})", received},
               {R"({"symbol":"BTCUSDT","status":"NEW","id":2})", received},
               {"{}", none}};
  // One event is delivered per step, so two queued events need two steps, and the third step finds
  // nothing left for either source.
  qint64 at = kNoon;
  for (const auto& s : steps) {
    auto result = service_.executeBacktestStep(plan, true, state, at++);
    for (const char* id : {"n", "t"}) {
      // The data pass looks and takes nothing; the walk takes the event.
      EXPECT_EQ(outputsOf(result, id, "data_prepass").value("event"), Value(false));
      const Value walked = outputsOf(result, id, kWalk);
      // A source with no walk output is read from its outputs without a phase, so the loop handles
      // both places alike.
      const Value out = walked.isNull() ? outputsOf(result, id) : walked;
      // With nothing to deliver, the order port holds an empty map rather than null.
      EXPECT_EQ(out.value("order"), js(s.order)) << id << " " << s.order;
      EXPECT_EQ(out.value("_message"), Value(s.message)) << id;
    }
    state = std::move(result.nextRuntimeState);
  }
}

TEST_F(RuntimeFlowNodeTest, PositionSourceFiltersBySymbolAndSide) {
  const auto plan = test::compilePlan(test::document({node("n", "event.on_position_update")}, {}));
  Value state = Value::map();
  pushEventPayload(js(R"({"symbol":"ETHUSDT","side":"long"})"), keys::eventQueuePositionUpdate, state);
  pushEventPayload(js(R"({"symbol":"btc-usdt","side":"short"})"), keys::eventQueuePositionUpdate, state);
  // A single step with two payloads waiting: the one pushed first is delivered, and its fields
  // come through as they were pushed.
  const auto result = service_.executeBacktestStep(plan, true, state, kNoon);
  const Value out = outputsOf(result, "n", kWalk);
  EXPECT_EQ(out.value("event"), Value(true));
  EXPECT_EQ(out.value("position"), js(R"({"symbol":"ETHUSDT","side":"long"})"));  // unwired filters match all
  EXPECT_EQ(out.value("_message"), Value(tr(QStringLiteral("blueprint_runtime_position_update_event_received"))));
}

}  // namespace
}  // namespace kw::runtime
