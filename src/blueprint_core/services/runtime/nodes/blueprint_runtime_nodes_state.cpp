/*
 * Computes the "state." and "tool." nodes: a schema id is looked up in one table, and the
 * evaluator found there gets a StateCall with the inputs, the node, the run's state and the event
 * flag. Memory lives in the caller's state map. Variables and last signals are keyed by the node's
 * "key" parameter, so nodes with the same key share an entry, while counters and rolling windows
 * are keyed by node id. The persistent nodes go to the shared store when one is given, else to a
 * store held in that same state map. A caller may keep the result of stateNodeEvaluator and run it
 * later through evaluateStateNodeWith.
 */
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_state.h"

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace kw::runtime {
namespace {

const QString kValue = QStringLiteral("value");
const QString kEventOut = QStringLiteral("eventOut");
// Also the text a null "key" parameter falls back to, so a var_set and a var_get without one meet
// at the same variable.
const QString kSignal = QStringLiteral("signal");
// Divisors and ranges this small give 0.0 instead of a quotient.
constexpr double kMinDivisor = 1e-7;
constexpr int kMaxRollingWindow = 5000;
constexpr int kMaxRoundPrecision = 12;

// Input and parameter names the nodes read on every evaluation, made once.
namespace name {
const Key a{"a"};
const Key b{"b"};
const Key exchange{"exchange"};
const Key fallback{"fallback"};
const Key initialValue{"initialValue"};
const Key key{"key"};
const Key max{"max"};
const Key min{"min"};
const Key precision{"precision"};
const Key signal{"signal"};
const Key size{"size"};
const Key step{"step"};
const Key symbol{"symbol"};
const Key tag{"tag"};
const Key value{"value"};
}  // namespace name

}  // namespace

// What every state evaluator is handed.
struct detail::StateCall {
  const Value& inputs;
  const BlueprintNodeInstance& node;
  // A reference, so an evaluator can write the state although it is handed a const StateCall.
  Value& state;
  bool eventActive;
  BlueprintPersistentStore* sharedStore;
  RuntimeOutputMap* output;

  const Value& input(const Key& key) const { return inputs.get(key); }
  double number(const Key& key) const { return toDouble(input(key), 0.0); }
  const Value& param(const Key& key) const { return node.params().get(key); }
  // The fallback replaces only a null parameter; one set to an empty string is not null and goes
  // through valueText.
  QString textParam(const Key& key, const QString& fallback) const {
    const Value& value = param(key);
    return value.isNull() ? fallback : valueText(value);
  }
  // The state key of the node's "key" parameter in a family, formed once
  // for the parameter's text.
  Key keyed(QString (*form)(const QString&)) const { return nodeKey(form, textParam(name::key, kSignal)); }
  BlueprintPersistentStore& store() const { return sharedStore ? *sharedStore : runLocalPersistentStore(state); }
};

namespace {

using detail::StateCall;

// Wraps the store as a RunObject so that a Value in the state map can own it; it lives as long as
// something holds that object.
class RunPersistentStore : public RunObject {
 public:
  QString typeName() const override { return QStringLiteral("BlueprintPersistentStore"); }
  BlueprintPersistentStore store = BlueprintPersistentStore::runLocal();
};

Value single(const StateCall& c, Value value) { return outputMap(c.output, {{kValue, std::move(value)}}); }

// Addition can overflow only when both operands have the same sign, so the sign of b tells which
// end to stop at: the largest qint64 plus 1 stays the largest.
qint64 saturatingAdd(qint64 a, qint64 b) {
  qint64 sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// Writes at every evaluation, with or without an event. A var_get evaluated earlier in the same
// step still reads the previous value.
Value varSet(const StateCall& c) {
  const Value value = c.input(name::value);
  c.state.insert(c.keyed(keys::variable), value);
  return single(c, value);
}

Value varGet(const StateCall& c) { return single(c, c.state.get(c.keyed(keys::variable))); }

// With the defaults the first evaluation that has an event gives 1, not 0, because the step is
// added before the output is made. Evaluations without an event repeat the current count.
Value counter(const StateCall& c) {
  const qint64 start = toInt(c.param(name::initialValue), 0);
  const qint64 step = toInt(c.param(name::step), 1);
  const Key key = nodeKey(keys::counter, c.node.id());
  const qint64 current = toInt(c.state.value(key), start);
  const qint64 next = c.eventActive ? saturatingAdd(current, step) : current;
  // Stored even without an event: from then on the count comes from the state, and a changed
  // initialValue no longer matters.
  c.state.insert(key, next);
  return outputMap(c.output, {{kValue, next}, {kEventOut, c.eventActive}});
}

Value rollingWindow(const StateCall& c) {
  // Clamped to at least 1, so the value just pushed survives the trimming: a size of 0 keeps one
  // value, 6000 keeps 5000.
  const auto size = static_cast<size_t>(std::clamp<qint64>(toInt(c.param(name::size), 20), 1, kMaxRollingWindow));
  const QString key = keys::rolling(c.node.id());
  Value window = stateSeries(c.state, key);
  if (c.eventActive) {
    // Grown as the state's own series, so no other holder sees the change.
    c.state.insert(key, std::move(window));
    RealSeries& values = c.state.member(key).mutableRealSeries();
    values.push_back(c.number(name::value));
    // Drops the oldest values from the front: with size 3, pushing 4 onto 1, 2, 3 leaves 2, 3, 4.
    // A size lowered since the last push drops several at once.
    if (values.size() > size) values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(size));
    // Read back from the state, since window was moved from above.
    window = c.state.value(key);
  }
  // Without an event this is the series as stored, neither grown nor trimmed; when it is empty,
  // latest is 0.0.
  const RealSeries& values = std::as_const(window).asRealSeries();
  const qint64 count = static_cast<qint64>(values.size());
  const double latest = values.empty() ? 0.0 : values.back();
  // The output keeps this step's window: the state's series grows in place.
  return outputMap(c.output, {{QStringLiteral("values"), window.shallowCopy()},
                        {QStringLiteral("latest"), latest},
                        {QStringLiteral("count"), count},
                        {kEventOut, c.eventActive}});
}

Value lastSignal(const StateCall& c) {
  const Key key = c.keyed(keys::lastSignal);
  const Value signal = c.input(name::signal);
  // Compared before the insert below, which would otherwise make the signal equal to itself.
  // Events carrying BUY, BUY, SELL into an empty state send eventOut true, false, true. Without an
  // event nothing is recorded, so a difference is still reported at the next evaluation.
  const bool changed = !deepEquals(c.state.value(key), signal);
  if (c.eventActive) c.state.insert(key, jsonSafeValue(signal));
  return outputMap(c.output, {{QStringLiteral("signal"), signal},
                        {QStringLiteral("changed"), changed},
                        {kEventOut, c.eventActive && changed}});
}

Value persistentSet(const StateCall& c) {
  const Value value = c.input(name::value);
  // Without an event the value still passes through, but the store is not even asked for, so no
  // run-local one is made here.
  if (!c.eventActive) {
    return outputMap(c.output,
                     {{kValue, value},
                      {kEventOut, false},
                      {QStringLiteral("_message"), trLiteral("blueprint_runtime_persistent_write_skipped_no_event")}});
  }
  const BlueprintPersistentWriteResult written =
      c.store().write(BlueprintPersistentStore::entryName(c.state, c.param(name::key)), value);
  return outputMap(c.output, {{kValue, value}, {kEventOut, true}, {QStringLiteral("_message"), written.message}});
}

Value persistentGet(const StateCall& c) {
  const std::optional<Value> stored = c.store().read(BlueprintPersistentStore::entryName(c.state, c.param(name::key)));
  // The fallback is for an entry the store does not return; a stored null would come back as null.
  return single(c, stored ? *stored : c.param(name::fallback));
}

// Min above max applies min, then max: the result is max.
Value clampTool(const StateCall& c) {
  const double lower = toDouble(c.param(name::min), 0.0);
  const double upper = toDouble(c.param(name::max), 100.0);
  // std::clamp would be undefined with min above max. With min 10 and max 5, a value of 7 is
  // raised to 10, then cut to 5.
  return single(c, std::min(std::max(c.number(name::value), lower), upper));
}

// The value's place in the range, held to 0 to 1: with min 50 and max 150, 75 gives 0.25 and 200
// gives 1.0.
Value normalizeTool(const StateCall& c) {
  const double lower = toDouble(c.param(name::min), 0.0);
  const double span = std::abs(toDouble(c.param(name::max), 100.0) - lower);
  // Written as a negated comparison so that a NaN span also ends here.
  if (!(span > kMinDivisor)) return single(c, 0.0);
  return single(c, std::clamp((c.number(name::value) - lower) / span, 0.0, 1.0));
}

Value divideTool(const StateCall& c) {
  // The size of b is tested, not its sign, so negative divisors work; a NaN b fails the test and
  // gives 0.0.
  const double b = c.number(name::b);
  return single(c, std::abs(b) > kMinDivisor ? c.number(name::a) / b : 0.0);
}

// Halves away from zero; a value whose scaled form is not finite or leaves
// the 64-bit integer range is returned as it is.
Value roundTool(const StateCall& c) {
  const double value = c.number(name::value);
  const auto precision =
      static_cast<int>(std::clamp<qint64>(toInt(c.param(name::precision), 2), 0, kMaxRoundPrecision));
  const double factor = std::pow(10.0, precision);
  const double scaled = value * factor;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The bounds differ because -2^63 fits a 64-bit integer and 2^63 does not. At precision 12,
  // values from about 9.22 million upwards come back unrounded.
  if (!std::isfinite(scaled) || scaled >= kLimit || scaled < -kLimit) return single(c, value);
  // With precision 1, 1.25 scales to 12.5, rounds to 13 and gives 1.3; -1.25 gives -1.3.
  return single(c, std::round(scaled) / factor);
}

// The exchange is lower-cased here because mapSymbol compares it with "okx" exactly.
Value mapSymbolTool(const StateCall& c) {
  const Value symbol = c.input(name::symbol);
  return outputMap(c.output, {{QStringLiteral("symbol"),
                               mapSymbol(symbol.isNull() ? QStringLiteral("BTCUSDT") : valueText(symbol),
                                         c.textParam(name::exchange, QStringLiteral("binance")).toLower())}});
}

using Evaluator = StateEvaluator;

using EvaluatorTable = SchemaTable<Evaluator>;

const EvaluatorTable& evaluators() {
  static const EvaluatorTable table{
      {QStringLiteral("state.var_set"), &varSet},
      {QStringLiteral("state.var_get"), &varGet},
      {QStringLiteral("state.counter"), &counter},
      {QStringLiteral("state.rolling_window"), &rollingWindow},
      {QStringLiteral("state.last_signal"), &lastSignal},
      {QStringLiteral("state.persistent_set"), &persistentSet},
      {QStringLiteral("state.persistent_get"), &persistentGet},
      {QStringLiteral("tool.cast_number"), [](const StateCall& c) { return single(c, c.number(name::value)); }},
      {QStringLiteral("tool.cast_integer"),
       [](const StateCall& c) { return single(c, toInt(c.input(name::value), 0)); }},
      {QStringLiteral("tool.cast_bool"),
       [](const StateCall& c) { return single(c, toBool(c.input(name::value), false)); }},
      {QStringLiteral("tool.clamp"), &clampTool},
      {QStringLiteral("tool.normalize"), &normalizeTool},
      {QStringLiteral("tool.add"), [](const StateCall& c) { return single(c, c.number(name::a) + c.number(name::b)); }},
      {QStringLiteral("tool.sub"), [](const StateCall& c) { return single(c, c.number(name::a) - c.number(name::b)); }},
      {QStringLiteral("tool.mul"), [](const StateCall& c) { return single(c, c.number(name::a) * c.number(name::b)); }},
      {QStringLiteral("tool.div"), &divideTool},
      {QStringLiteral("tool.round"), &roundTool},
      {QStringLiteral("tool.map_symbol"), &mapSymbolTool},
      {QStringLiteral("tool.tag"),
       [](const StateCall& c) {
         return outputMap(c.output,
                          {{kValue, c.input(name::value)}, {QStringLiteral("tag"), c.textParam(name::tag, QString())}});
       }},
  };
  return table;
}

}  // namespace

QString mapSymbol(const QString& symbol, const QString& exchange) {
  if (exchange == QStringLiteral("okx")) {
    // The match is case-sensitive, and a symbol already in the "-USDT-SWAP" form does not end in
    // "USDT", so it is not converted twice. BTCUSDT becomes BTC-USDT-SWAP.
    if (!symbol.endsWith(QStringLiteral("USDT"))) return symbol;
    return symbol.chopped(4) + QStringLiteral("-USDT-SWAP");
  }
  return QString(symbol).remove(u'-').toUpper();
}

// The reference points into an object the state owns: it must not outlive that entry of the state
// map.
BlueprintPersistentStore& runLocalPersistentStore(Value& state) {
  const Value held = state.value(keys::runtimePersistentStore);
  if (held.isObject()) {
    // A held value of another kind fails the cast and is replaced by a new store below.
    if (const auto run = std::dynamic_pointer_cast<RunPersistentStore>(held.asObject())) return run->store;
  }
  const auto run = std::make_shared<RunPersistentStore>();
  // The state must take its share before the return, or the store would be freed with the local
  // pointer.
  state.insert(keys::runtimePersistentStore, Value(std::shared_ptr<RunObject>(run)));
  return run->store;
}

std::optional<Value> evaluateStateNode(const Value& inputs, const BlueprintNodeInstance& node, Value& state,
                                       bool eventActive, BlueprintPersistentStore* sharedStore,
                                       RuntimeOutputMap* output) {
  const StateEvaluator evaluator = stateNodeEvaluator(node.schemaId());
  if (!evaluator) return std::nullopt;
  return evaluateStateNodeWith(evaluator, inputs, node, state, eventActive, sharedStore, output);
}

StateEvaluator stateNodeEvaluator(const QString& schemaId) { return evaluators().valueOf(schemaId); }

// The evaluator is called unchecked, so it must not be null; evaluateStateNode tests it first.
Value evaluateStateNodeWith(StateEvaluator evaluator, const Value& inputs, const BlueprintNodeInstance& node,
                            Value& state, bool eventActive, BlueprintPersistentStore* sharedStore,
                            RuntimeOutputMap* output) {
  return evaluator(StateCall{inputs, node, state, eventActive, sharedStore, output});
}

}  // namespace kw::runtime
