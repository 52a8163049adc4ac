/*
 * Evaluates single nodes through evaluateStateNode and compares their outputs, the state map and
 * the persistent store with expected values. Most tests go through one fixture whose state map and
 * store outlive each evaluation, so what one call writes the next one reads, and the order of
 * calls within a test matters. GoogleTest builds a new fixture for each test, so nothing carries
 * over between tests. The event flag passed with an evaluation decides whether counters, windows,
 * last signals and persistent entries advance.
 */
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_state.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "common/i18n/translation.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kw::runtime {
namespace {

using test::js;

class StateNodeTest : public ::testing::Test {
 protected:
  // Each node built here has the id "n", so repeated calls meet the same per-node entries in
  // state_, such as keys::counter("n"). A missing result is recorded as a non-fatal failure and
  // replaced by a default Value, because an ASSERT cannot be used in a function that returns a
  // value.
  Value eval(const char* schemaId, const Value& params, const Value& inputs, bool eventActive = false) {
    const auto node = test::node(QStringLiteral("n"), QString::fromLatin1(schemaId), params);
    const std::optional<Value> out = evaluateStateNode(inputs, *node, state_, eventActive, &store_);
    EXPECT_TRUE(out.has_value()) << schemaId;
    return out.value_or(Value());
  }
  // Takes params as JSON text and leaves the event flag false, so it suits nodes whose "value"
  // output does not depend on an event.
  Value value(const char* schemaId, const char* params, const Value& inputs) {
    return eval(schemaId, js(params), inputs).value("value");
  }

  test::ScopedLocale locale_{kLocaleEnUs};
  Value state_ = Value::map();
  BlueprintPersistentStore store_ = BlueprintPersistentStore::runLocal();
};

TEST_F(StateNodeTest, ToolsConvertAndComputeWithTheirFloors) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto v = [](const Value& x) { return Value::object({{"value", x}}); };
  auto ab = [](double a, double b) { return Value::object({{"a", a}, {"b", b}}); };
  // Some rows pin limits. A divisor of 1e-8 yields 0, while -2e-7 still divides and keeps its
  // sign. With min 100 and max 0, normalizing 150 gives (150 - 100) / 100 = 0.5, and 50 would give
  // -0.5 but is raised to 0. Rounding defaults to two digits, takes halves away from zero, treats
  // precision -1 as 0 and stops at 12 digits even when 20 are asked for. At precision 12, 1e10
  // scales to 1e22, past the 64-bit range of about 9.2e18.
  const struct {
    const char* schema;
    const char* params;
    Value inputs;
    Value want;
  } cases[] = {
      {"tool.cast_number", "{}", v(" 2.5 "), 2.5},
      {"tool.cast_number", "{}", v("x"), 0.0},
      {"tool.cast_integer", "{}", v(2.9), 2},
      {"tool.cast_integer", "{}", v(nan), 0},
      {"tool.cast_bool", "{}", v("TRUE"), true},
      {"tool.cast_bool", "{}", v("maybe"), false},
      {"tool.clamp", "{}", v(150), 100.0},
      {"tool.clamp", R"({"min":-5,"max":5})", v(-7), -5.0},
      // Min above max: min applies, then max.
      {"tool.clamp", R"({"min":10,"max":5})", v(1), 5.0},
      {"tool.clamp", R"({"min":10,"max":5})", v(20), 5.0},
      {"tool.normalize", "{}", v(150), 1.0},
      {"tool.normalize", "{}", v(25), 0.25},
      {"tool.normalize", R"({"min":5,"max":5})", v(5), 0.0},
      {"tool.normalize", R"({"min":100,"max":0})", v(150), 0.5},
      {"tool.normalize", R"({"min":100,"max":0})", v(50), 0.0},
      {"tool.add", "{}", ab(1.5, 2), 3.5},
      {"tool.sub", "{}", ab(1.5, 2), -0.5},
      {"tool.mul", "{}", ab(1.5, 2), 3.0},
      {"tool.div", "{}", ab(3, 2), 1.5},
      {"tool.div", "{}", ab(3, 0.00000001), 0.0},
      {"tool.div", "{}", ab(3, -0.0000002), 3 / -0.0000002},
      {"tool.round", R"({"precision":1})", v(1.25), 1.3},
      {"tool.round", R"({"precision":0})", v(-2.5), -3.0},
      {"tool.round", "{}", v(1.005001), 1.01},
      {"tool.round", R"({"precision":20})", v(0.1234567890123456), 0.123456789012},
      {"tool.round", R"({"precision":-1})", v(2.5), 3.0},
      // Beyond what a 64-bit integer holds once scaled, or not finite: as it is.
      {"tool.round", R"({"precision":12})", v(1e10), 1e10},
      {"tool.round", "{}", v(inf), inf},
      {"tool.round", "{}", v(-1e300), -1e300},
      {"tool.tag", R"({"tag":"t"})", v(js("[1]")), js("[1]")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value(c.schema, c.params, c.inputs), c.want) << c.schema << " " << c.params;
  }
  // NaN never equals itself, so this case cannot sit in the table and needs isnan.
  EXPECT_TRUE(std::isnan(value("tool.round", "{}", v(nan)).toDouble()));
  // The tag comes out beside the value, so this reads the whole output instead of using the value
  // helper.
  EXPECT_EQ(eval("tool.tag", js(R"({"tag":"t"})"), v(1)).value("tag"), Value("t"));
  EXPECT_EQ(eval("tool.tag", {}, v(1)).value("tag"), Value(""));
}

TEST_F(StateNodeTest, SymbolsMapToTheExchangesForm) {
  // For okx the exchange name matches in either case, but the symbol does not: "BTCUSDT" becomes
  // the swap form while "btcusdt" passes through unchanged. The other exchanges drop the dashes
  // and turn to upper case. A null symbol behaves as "BTCUSDT".
  const struct {
    Value symbol;
    const char* exchange;
    const char* want;
  } cases[] = {
      {"BTCUSDT", "okx", "BTC-USDT-SWAP"},     {"BTCUSDT", "OKX", "BTC-USDT-SWAP"}, {"btcusdt", "okx", "btcusdt"},
      {"btc-usdt", "bybit", "BTCUSDT"},        {"btc-usdt", "binance", "BTCUSDT"},  {Value(), "okx", "BTC-USDT-SWAP"},
      {"eth-usdt-swap", "htx", "ETHUSDTSWAP"},
  };
  for (const auto& c : cases) {
    const Value out =
        eval("tool.map_symbol", Value::object({{"exchange", c.exchange}}), Value::object({{"symbol", c.symbol}}));
    EXPECT_EQ(out.value("symbol"), Value(c.want)) << c.exchange;
  }
  EXPECT_EQ(eval("tool.map_symbol", {}, Value::object({{"symbol", "a-b"}})).value("symbol"), Value("AB"));
}

TEST_F(StateNodeTest, VariablesAreSharedByKey) {
  // An unset variable still yields a "value" output, which is null; contains tells that apart from
  // an output that is absent.
  EXPECT_TRUE(eval("state.var_get", js(R"({"key":"x"})"), {}).contains("value"));
  EXPECT_TRUE(eval("state.var_get", js(R"({"key":"x"})"), {}).value("value").isNull());
  const Value list = js("[1,2]");
  EXPECT_EQ(eval("state.var_set", js(R"({"key":"x"})"), Value::object({{"value", list}})).value("value"), list);
  // The variable hands back the very list that was set, not a copy of it.
  EXPECT_TRUE(eval("state.var_get", js(R"({"key":"x"})"), {}).value("value").sameRef(list));
  // Without a key parameter the variable is stored under "signal".
  eval("state.var_set", {}, Value::object({{"value", 5}}));
  EXPECT_EQ(state_.value(keys::variable("signal")), Value(5));
}

// The first evaluation seeds the state with the initial value even without an event. From there
// only flagged ones add the step: 5, 7, 7, 9.
TEST_F(StateNodeTest, CounterCountsFlaggedEvaluations) {
  const Value params = js(R"({"initialValue":5,"step":2})");
  const struct {
    bool flag;
    qint64 want;
  } steps[] = {{false, 5}, {true, 7}, {false, 7}, {true, 9}};
  for (const auto& s : steps) {
    const Value out = eval("state.counter", params, {}, s.flag);
    EXPECT_EQ(out.value("value"), Value(s.want));
    EXPECT_EQ(out.value("eventOut"), Value(s.flag));
    EXPECT_EQ(state_.value(keys::counter("n")), Value(s.want));
  }
  // At the end of the integers it stays there.
  state_.insert(keys::counter("n"), std::numeric_limits<qint64>::max());
  // The step is 2, so a plain addition here would overflow a signed integer.
  EXPECT_EQ(eval("state.counter", params, {}, true).value("value"), Value(std::numeric_limits<qint64>::max()));
}

TEST_F(StateNodeTest, RollingWindowKeepsTheNewestValues) {
  const Value params = js(R"({"size":3})");
  // Without an event the incoming 1 is not recorded: the window stays empty, and latest falls back
  // to 0.0.
  Value empty = eval("state.rolling_window", params, Value::object({{"value", 1}}), false);
  EXPECT_EQ(empty.value("latest"), Value(0.0));
  EXPECT_EQ(empty.value("count"), Value(0));
  Value out;
  for (double x : {1.0, 2.0, 3.0, 4.0}) out = eval("state.rolling_window", params, Value::object({{"value", x}}), true);
  EXPECT_EQ(out.value("values"), Value(RealSeries{2.0, 3.0, 4.0}));
  EXPECT_EQ(out.value("latest"), Value(4.0));
  EXPECT_EQ(out.value("count"), Value(3));
  // An output keeps its window when later evaluations move on.
  eval("state.rolling_window", params, Value::object({{"value", 5}}), true);
  // The stored window has moved on to 3, 4, 5 here. Appending in place to a series shared with an
  // earlier output would break this check.
  EXPECT_EQ(out.value("values"), Value(RealSeries{2.0, 3.0, 4.0}));
  EXPECT_EQ(state_.value(keys::rolling("n")), Value(RealSeries{3.0, 4.0, 5.0}));
  // Sizes outside 1..5000 are clamped.
  state_ = Value::map();
  // The state is replaced first because the earlier window is kept under the same node id. Size 0
  // works as 1, so after 1 and 2 only 2 remains.
  for (double x : {1.0, 2.0})
    out = eval("state.rolling_window", js(R"({"size":0})"), Value::object({{"value", x}}), true);
  EXPECT_EQ(out.value("values"), Value(RealSeries{2.0}));
}

TEST_F(StateNodeTest, LastSignalReportsChangesOfItsValue) {
  const Value params = js(R"({"key":"k"})");
  const Value signal = js(R"({"side":"buy","qty":1})");
  // The second step reports a change but stores nothing, as it has no event, so the third reports
  // the same signal as changed again. The deep copy shows that signals are compared by content
  // rather than by reference, and a qty of 1.0 counts as different from 1.
  const struct {
    Value signal;
    bool flag;
    bool changed;
  } steps[] = {
      {Value(), true, false},
      {signal, false, true},
      {signal, true, true},
      {signal.deepCopy(), true, false},
      {js(R"({"side":"buy","qty":1.0})"), true, true},
  };
  for (const auto& s : steps) {
    const Value out = eval("state.last_signal", params, Value::object({{"signal", s.signal}}), s.flag);
    EXPECT_EQ(out.value("changed"), Value(s.changed));
    EXPECT_EQ(out.value("eventOut"), Value(s.flag && s.changed));
    EXPECT_EQ(out.value("signal"), s.signal);
  }
  EXPECT_EQ(state_.value(keys::lastSignal("k")), js(R"({"side":"buy","qty":1.0})"));
}

TEST_F(StateNodeTest, PersistentNodesWriteOnlyWhenFlagged) {
  // The blueprint id prefixes the stored key, so "k" is kept as "bp::k".
  state_.insert(keys::contextBlueprintId, "bp");
  const Value params = js(R"({"key":"k","fallback":"none"})");
  EXPECT_EQ(eval("state.persistent_get", params, {}).value("value"), Value("none"));
  const Value skipped = eval("state.persistent_set", params, Value::object({{"value", 3}}), false);
  EXPECT_EQ(skipped.value("_message"),
            Value(tr(QStringLiteral("blueprint_runtime_persistent_write_skipped_no_event"))));
  EXPECT_EQ(skipped.value("eventOut"), Value(false));
  // Reads the store directly, since the node's own output could not prove that nothing was
  // written.
  EXPECT_FALSE(store_.read("bp::k").has_value());

  const Value written = eval("state.persistent_set", params, Value::object({{"value", 3}}), true);
  EXPECT_EQ(written.value("value"), Value(3));
  EXPECT_EQ(written.value("eventOut"), Value(true));
  // The node shows what the store says: a run-local store keeps it for the run.
  EXPECT_EQ(written.value("_message"), Value(tr(QStringLiteral("blueprint_runtime_persistent_write_run_local"))));
  EXPECT_EQ(eval("state.persistent_get", params, {}).value("value"), Value(3));
  // A key stored as nothing reads as nothing, not the fallback.
  eval("state.persistent_set", params, Value::object({{"value", Value()}}), true);
  const Value got = eval("state.persistent_get", params, {});
  EXPECT_TRUE(got.contains("value"));
  EXPECT_TRUE(got.value("value").isNull());
  // Another blueprint has entries of its own; without an id they are global.
  state_.insert(keys::contextBlueprintId, "other");
  // "bp::k" holds a null by now, but "other::k" has no entry, so the fallback applies.
  EXPECT_EQ(eval("state.persistent_get", params, {}).value("value"), Value("none"));
  state_.remove(keys::contextBlueprintId);
  // Empty params also exercise the default key, "last_signal".
  eval("state.persistent_set", js(R"({})"), Value::object({{"value", 1}}), true);
  EXPECT_EQ(store_.read("global::last_signal"), std::optional<Value>(Value(1)));
}

TEST_F(StateNodeTest, WithoutASharedStoreEachRunKeepsItsOwnInItsState) {
  // The two nodes have different ids and meet only through the key "k".
  const auto set = test::node(QStringLiteral("set"), QStringLiteral("state.persistent_set"), js(R"({"key":"k"})"));
  const auto get =
      test::node(QStringLiteral("get"), QStringLiteral("state.persistent_get"), js(R"({"key":"k","fallback":"none"})"));
  Value run = Value::map();
  // Nodes that touch no store add nothing to the state.
  evaluateStateNode(Value::object({{"a", 1}, {"b", 2}}), *test::node("add", "tool.add"), run, true, nullptr);
  EXPECT_FALSE(run.contains(keys::runtimePersistentStore));
  // With a null store pointer, the first write puts a store object into the run's own state map.
  evaluateStateNode(Value::object({{"value", 4}}), *set, run, true, nullptr);
  EXPECT_TRUE(run.value(keys::runtimePersistentStore).isObject());
  // The next step's state (a top-level copy) reads it; another run does not.
  Value next = run.shallowCopy();
  // The shallow copy still refers to the same store object, which is how the 4 written through run
  // is visible from next.
  EXPECT_EQ(evaluateStateNode({}, *get, next, false, nullptr)->value("value"), Value(4));
  Value other = Value::map();
  EXPECT_EQ(evaluateStateNode({}, *get, other, false, nullptr)->value("value"), Value("none"));
}

TEST_F(StateNodeTest, OtherSchemasAreNotStateNodes) {
  // The schema shares the "state." prefix but is still declined with an empty optional, so the
  // prefix alone does not make a state node. The eval helper is bypassed because it expects a
  // result.
  const auto node = test::node(QStringLiteral("n"), QStringLiteral("state.overbought"));
  EXPECT_FALSE(evaluateStateNode(Value::map(), *node, state_, false, &store_).has_value());
}

}  // namespace
}  // namespace kw::runtime
