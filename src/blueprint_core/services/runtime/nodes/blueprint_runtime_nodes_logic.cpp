/*
 * Turns a node's schema id into an evaluator function through one static table and runs it to get
 * the node's output map. The arguments are bundled in a LogicCall, through which the evaluators
 * read inputs and parameters. Detectors read their last values from the runtime state and then
 * overwrite them, so each evaluation counts as one step of their memory. Formula nodes take
 * another path: they evaluate an expression, from prepared variables or from the whole input map,
 * and share thread-kept maps for their one-entry results.
 */
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_logic.h"

#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_variables.h"
#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_text_block_memo.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/kept_map.h"
#include "foundation/thread_owned.h"

#include <array>
#include <span>

namespace kw::runtime {
namespace {

const QString kResult = QStringLiteral("result");

// Input and parameter names the nodes read on every evaluation, made once.
namespace name {
const Key a{"a"};
const Key b{"b"};
const Key basis{"basis"};
const Key changeDown{"changeDown"};
const Key changeUp{"changeUp"};
const Key condition{"condition"};
const Key constValue{"constValue"};
const Key epsilon{"epsilon"};
const Key left{"left"};
const Key level{"level"};
const Key levelConst{"levelConst"};
const Key longCode{"longCode"};
const Key lower{"lower"};
const Key lowerConst{"lowerConst"};
const Key mode{"mode"};
// Named op because operator is a reserved word in C++; the key's text is still "operator".
const Key op{"operator"};
const Key right{"right"};
const Key rightConst{"rightConst"};
const Key shortCode{"shortCode"};
const Key source{"source"};
const Key sticky{"sticky"};
const Key threshold{"threshold"};
const Key trueValue{"trueValue"};
const Key falseValue{"falseValue"};
const Key upper{"upper"};
const Key upperConst{"upperConst"};
const Key value{"value"};
}  // namespace name

}  // namespace

// What every logic evaluator is handed.
struct detail::LogicCall {
  // The reference members borrow the caller's objects, so a LogicCall is valid only during the
  // evaluator call it is built for.
  const Value& inputs;
  const BlueprintNodeInstance& node;
  // A non-const reference: detectors can write their memory through it although they receive the
  // LogicCall as const.
  Value& state;
  bool seriesFormulas;
  BlueprintExpressionCache& formulas;
  const expression::PreparedFormula* prepared;
  RuntimeOutputMap* output;
  const BlueprintExpressionProgram::Variables* variables;
  // Null for formula nodes, even when the caller passed one; see evaluateLogicNodeWith.
  const RuntimeNodeInputs* read;

  const Value& input(const Key& key) const { return nodeInput(inputs, read, key); }
  double number(const Key& key) const { return toDouble(input(key), 0.0); }
  bool truth(const Key& key) const { return toBool(input(key), false); }
  const Value& param(const Key& key) const { return node.params().get(key); }
  // A set constant parameter replaces the input of the same role.
  double numberOrConst(const Key& input, const Key& constParam) const {
    // The constant is tested first, so a usable one wins even when the input also carries a
    // number; the input is then not read at all.
    const Value& constant = param(constParam);
    return hasUsableConstValue(constant) ? toDouble(constant, 0.0) : number(input);
  }
  QString textParam(const Key& key, const QString& fallback) const {
    // Only a null parameter takes the fallback. Any other value is turned into text as it is, so
    // callers must cope with texts they do not know.
    const Value& value = param(key);
    return value.isNull() ? fallback : valueText(value);
  }
  // The stored value of a detector's memory, else the current value.
  double previous(const Key& key, double current) const { return toDouble(state.get(key), current); }
};

namespace {

using detail::LogicCall;

// Under copy-on-write, in a step that keeps its outputs, one of the two
// maps kept on the thread (see boolOutputMap).
Value result(const LogicCall& c, bool value) {
  if (!c.output || !kw::detail::copiesOnWrite()) return boolOutputMap(c.output, kResult, value);
  thread_local const FlagMaps maps(kResult);
  return maps.of(value);
}

// An operator text that matches none of the tests ends in the last line and compares with ">".
// Equality is exact, with no tolerance: 0.1 + 0.2 against 0.3 gives false.
Value compare(const LogicCall& c) {
  const double left = c.number(name::left);
  const double right = c.numberOrConst(name::right, name::rightConst);
  const QString op = c.textParam(name::op, QStringLiteral(">"));
  if (op == QStringLiteral("<")) return result(c, left < right);
  if (op == QStringLiteral(">=")) return result(c, left >= right);
  if (op == QStringLiteral("<=")) return result(c, left <= right);
  if (op == QStringLiteral("==")) return result(c, left == right);
  return result(c, left > right);
}

// Compares the last pair with the current pair, so a moving second line counts too. Touching
// before the cross is enough: 10 against 10, then 11 against 10, fires the over case. On the first
// evaluation the previous values fall back to the current ones, and a <= b and a > b cannot both
// hold, so nothing fires.
Value cross(const LogicCall& c, bool over) {
  const QString& id = c.node.id();
  const double a = c.number(name::a);
  const double b = c.numberOrConst(name::b, name::constValue);
  const Key prevA = nodeKey(keys::prevA, id);
  const Key prevB = nodeKey(keys::prevB, id);
  // Both old values must be read before the inserts below replace them; otherwise the previous
  // pair would equal the current one and no cross could be seen.
  const double pa = c.previous(prevA, a);
  const double pb = c.previous(prevB, b);
  c.state.insert(prevA, a);
  c.state.insert(prevB, b);
  return result(c, over ? pa <= pb && a > b : pa >= pb && a < b);
}

// Fires on the change between outside and inside, with both limits counted as inside. With limits
// given as 70 and 30 they are swapped to 30 and 70; a value going from 25 to 30 then enters, and
// one going from 70 to 71 leaves.
Value range(const LogicCall& c, bool enter) {
  const double v = c.number(name::value);
  double lower = c.numberOrConst(name::lower, name::lowerConst);
  double upper = c.numberOrConst(name::upper, name::upperConst);
  if (upper < lower) std::swap(lower, upper);
  const bool inside = lower <= v && v <= upper;
  const Key key = nodeKey(keys::signalRangeIn, c.node.id());
  // Without a stored flag the current one stands in, so the first evaluation reports neither
  // entering nor leaving.
  const bool before = toBool(c.state.value(key), inside);
  c.state.insert(key, inside);
  return result(c, enter ? inside && !before : before && !inside);
}

// Remembers only the value, not the level: both the old and the new value are compared with the
// current level. If the value stays at 102 while the level drops from 105 to 100, this does not
// fire, whereas cross would. Value 100 then 101 at level 100 does fire upwards.
Value breakout(const LogicCall& c, bool up) {
  const double v = c.number(name::value);
  const double level = c.numberOrConst(name::level, name::levelConst);
  const Key key = nodeKey(keys::signalLevelPrev, c.node.id());
  const double p = c.previous(key, v);
  c.state.insert(key, v);
  return result(c, up ? p <= level && v > level : p >= level && v < level);
}

// Builds a band of epsilon around basis and reports crossings of its edges. Basis 100 with epsilon
// 2 gives edges 102 and 98; a source going from 101 to 103 sets changeUp. The previous source is
// compared with the previous edges, so a shifting band can cause a crossing by itself.
Value crossSignal(const LogicCall& c) {
  const QString& id = c.node.id();
  const double s = c.number(name::source);
  const double basis = c.number(name::basis);
  const double e = c.number(name::epsilon);
  const double u = basis + e;
  const double d = basis - e;
  // Case and surrounding spaces do not matter; any text other than "typeb" behaves as typeA.
  const bool typeB = c.textParam(name::mode, QStringLiteral("typeA")).trimmed().toLower() == QStringLiteral("typeb");
  const bool sticky = toBool(c.param(name::sticky), true);
  const Key prevSource = nodeKey(keys::crossSignalPrevSource, id);
  const Key prevUpper = nodeKey(keys::crossSignalPrevUpper, id);
  const Key prevLower = nodeKey(keys::crossSignalPrevLower, id);
  const double ps = c.previous(prevSource, s);
  const double pu = c.previous(prevUpper, u);
  const double pd = c.previous(prevLower, d);
  c.state.insert(prevSource, s);
  c.state.insert(prevUpper, u);
  c.state.insert(prevLower, d);
  const bool upThroughUpper = ps <= pu && s > u;
  const bool downThroughUpper = ps >= pu && s < u;
  const bool downThroughLower = ps >= pd && s < d;
  const bool upThroughLower = ps <= pd && s > d;
  // In typeB the upper edge drives changeUp and the lower edge changeDown, whichever way the
  // source goes through. With edges 102 and 98, falling from 103 to 101 sets changeUp in typeB but
  // not in typeA.
  bool changeUp = typeB ? upThroughUpper || downThroughUpper : upThroughUpper;
  bool changeDown = typeB ? downThroughLower || upThroughLower : downThroughLower;
  // Sticky, the default, keeps a flag set for as long as the source is beyond its edge, not just
  // on the crossing step. It can therefore also be set on the first evaluation, when no crossing
  // is possible: source 103 above an edge of 102 gives changeUp.
  if (sticky) {
    changeUp = changeUp || s > u;
    changeDown = changeDown || s < d;
  }
  return outputMap(c.output, {{QStringLiteral("upper"), u},
                        {QStringLiteral("lower"), d},
                        {QStringLiteral("changeUp"), changeUp},
                        {QStringLiteral("changeDown"), changeDown}});
}

// Latches the last direction: with neither change flag set, the stored text and code are carried
// over unchanged. Before the first change the code is 0, so isLong and isShort are both false.
Value trendState(const LogicCall& c) {
  const QString& id = c.node.id();
  const Key textKey = nodeKey(keys::trendStateText, id);
  const Key codeKey = nodeKey(keys::trendStateCode, id);
  QString text = valueText(c.state.get(textKey));
  qint64 code = toInt(c.state.get(codeKey), 0);
  // Tested first, so an up change wins when both flags are true in the same evaluation.
  if (c.truth(name::changeUp)) {
    code = 1;
    text = c.textParam(name::longCode, QStringLiteral("B"));
  } else if (c.truth(name::changeDown)) {
    code = -1;
    text = c.textParam(name::shortCode, QStringLiteral("S"));
  }
  c.state.insert(textKey, text);
  c.state.insert(codeKey, code);
  return outputMap(c.output, {{QStringLiteral("state"), text},
                        {QStringLiteral("stateCode"), code},
                        {QStringLiteral("isLong"), code > 0},
                        {QStringLiteral("isShort"), code < 0}});
}

Value threshold(const LogicCall& c, bool atOrAbove) {
  const double v = c.number(name::value);
  // Here the input comes before the parameter, the reverse of numberOrConst, and 50 is used when
  // neither gives a number. The comparison includes the threshold itself, so a value of 50 against
  // 50 is true in both directions.
  const double t = toDouble(c.input(name::threshold), toDouble(c.param(name::threshold), 50.0));
  return result(c, atOrAbove ? v >= t : v <= t);
}

Value selectValue(const LogicCall& c) {
  // Only the chosen branch is looked up, and its value is passed on without conversion, whatever
  // its type.
  return outputMap(c.output, {{kResult, c.input(c.truth(name::condition) ? name::trueValue : name::falseValue)}});
}

// The kind decides both the conversion and the output key: truth and value write "result", number
// writes "value".
enum class Formula { truth, value, number };

const QString kValueKey = QStringLiteral("value");

// A formula's one-entry output map {*key: made}, `key` kResult or
// kValueKey.
Value formulaOutput(const LogicCall& c, const QString* key, const Value& made) {
  // The key and the value where they stand: no pair of copies is made.
  const Value* const values[] = {&made};
  if (!c.output || !kw::detail::copiesOnWrite()) return outputMap(c.output, std::span<const QString>(key, 1), values);
  // Under copy-on-write, in a step that keeps its outputs, each formula
  // node's one-entry map is kept on the thread, found by the node id's text
  // block: the next result is written into it in place where the map holds
  // its container alone (the last step's readers let go of it), else the
  // map is made anew. The node's own kept map, emptied after every step,
  // was refilled through the general look-up of its keys. Each key has a
  // map of its own: a node of another plan may take the same id with
  // another kind of formula.
  struct KeptResult {
    // Slot 0 belongs to kResult and slot 1 to kValueKey. Mutable lets a slot be rewritten even
    // through a const entry.
    mutable std::array<Value, 2> maps;  // {key: the last result}, or null; by key
  };
  thread_local ThreadOwned<TextBlockMemo<KeptResult, 64>> kept;
  // The slot is chosen by the key's address, not its text, so callers must pass a pointer to
  // kResult or kValueKey itself; a copy of kValueKey would land in slot 0.
  Value& map = kept->of(c.node.id(), 0, [](const QString&) { return KeptResult{}; }).maps[key == &kValueKey];
  if (map.isMap() && holdsAlone(map)) {
    refillEntry(map.mutableMap().nth(0).value(), made);
    // Returns a copy that shares the container, so the slot can be refilled in place again only
    // once the caller's copies are gone.
    return map;
  }
  map = outputMap(nullptr, std::span<const QString>(key, 1), values);
  return map;
}

Value formula(const LogicCall& c, Formula kind) {
  // Variables are used only together with a prepared formula and outside series mode, since a
  // series has to be computed from the inputs. The short path below serves truth and number
  // formulas; when evaluateNumber declines, the general evaluation follows.
  const bool byVariables = c.variables && c.prepared && !c.seriesFormulas;
  // A fused formula's number or truth value, with no result made between:
  // the truth formula's toBool of it is != 0, the number formula's toDouble
  // the number itself.
  if (double number; kind != Formula::value && byVariables && c.prepared->program->evaluateNumber(*c.variables, number))
    return kind == Formula::truth ? result(c, number != 0.0) : formulaOutput(c, &kValueKey, Value(number));
  const BlueprintExpressionResult scalar = byVariables
                                               ? c.prepared->program->evaluate(*c.variables)
                                               : expression::evaluate(c.inputs, c.node, &c.formulas, c.prepared);
  static const QString kMessage = QStringLiteral("_message");
  const QString* key = kind == Formula::number ? &kValueKey : &kResult;
  // Made where it stands, not assigned over a null.
  Value made = [&]() -> Value {
    switch (kind) {
      case Formula::truth:
        return Value(expression::toBool(scalar.value));
      case Formula::value:
        return scalar.value;
      case Formula::number: {
        // The series is tried only after the scalar evaluation succeeded; if none results, the
        // plain number is the output.
        std::optional<Value> series;
        if (c.seriesFormulas && scalar.ok()) series = expression::evaluateNumericSeries(c.inputs, c.node, &c.formulas);
        return series ? std::move(*series) : Value(expression::toDouble(scalar.value));
      }
    }
    return Value();
  }();
  // A failed formula still delivers its converted value under the usual key, with the error text
  // beside it. This two-entry map bypasses formulaOutput, whose kept maps hold exactly one entry.
  if (!scalar.ok()) return outputMap(c.output, {{*key, std::move(made)}, {kMessage, scalar.error}});
  if (kind == Formula::truth) return result(c, made.toBool());
  return formulaOutput(c, key, made);
}

using Evaluator = LogicEvaluator;

// These three are named functions because their addresses identify formula nodes in
// evaluateLogicNodeWith and isFormulaNode. A formula entered in the table as a lambda would be
// taken for a node that reads its inputs by key.
Value truthFormula(const LogicCall& c) { return formula(c, Formula::truth); }
Value valueFormula(const LogicCall& c) { return formula(c, Formula::value); }
Value numberFormula(const LogicCall& c) { return formula(c, Formula::number); }

using EvaluatorTable = SchemaTable<Evaluator>;

// Built on the first call and then only read. Several ids may share an evaluator: state.midline,
// for example, runs the same at-or-above test as state.overbought.
const EvaluatorTable& evaluators() {
  static const EvaluatorTable table{
      {QStringLiteral("logic.compare"), &compare},
      {QStringLiteral("logic.boolean_and"),
       [](const LogicCall& c) { return result(c, c.truth(name::a) && c.truth(name::b)); }},
      {QStringLiteral("logic.boolean_or"),
       [](const LogicCall& c) { return result(c, c.truth(name::a) || c.truth(name::b)); }},
      {QStringLiteral("logic.boolean_not"), [](const LogicCall& c) { return result(c, !c.truth(name::value)); }},
      {QStringLiteral("logic.cross_over"), [](const LogicCall& c) { return cross(c, true); }},
      {QStringLiteral("signal.cross_over"), [](const LogicCall& c) { return cross(c, true); }},
      {QStringLiteral("logic.cross_under"), [](const LogicCall& c) { return cross(c, false); }},
      {QStringLiteral("signal.cross_under"), [](const LogicCall& c) { return cross(c, false); }},
      {QStringLiteral("signal.enter_range"), [](const LogicCall& c) { return range(c, true); }},
      {QStringLiteral("signal.leave_range"), [](const LogicCall& c) { return range(c, false); }},
      {QStringLiteral("signal.breakout"), [](const LogicCall& c) { return breakout(c, true); }},
      {QStringLiteral("signal.breakdown"), [](const LogicCall& c) { return breakout(c, false); }},
      {QStringLiteral("strategy.cross_signal"), &crossSignal},
      {QStringLiteral("strategy.trend_state"), &trendState},
      {QStringLiteral("state.overbought"), [](const LogicCall& c) { return threshold(c, true); }},
      {QStringLiteral("state.oversold"), [](const LogicCall& c) { return threshold(c, false); }},
      {QStringLiteral("state.midline"), [](const LogicCall& c) { return threshold(c, true); }},
      {QStringLiteral("logic.select_value"), &selectValue},
      {QStringLiteral("bool.expression"), &truthFormula},
      {QStringLiteral("logic.bool_expr"), &truthFormula},
      {QStringLiteral("logic.ternary"), &valueFormula},
      {QStringLiteral("math.expression"), &numberFormula},
      {QStringLiteral("tool.number_expr"), &numberFormula},
  };
  return table;
}

}  // namespace

// An unknown schema id returns before anything is evaluated, so the state and the kept output stay
// untouched.
std::optional<Value> evaluateLogicNode(const Value& inputs, const BlueprintNodeInstance& node, Value& state,
                                       bool seriesFormulas, BlueprintExpressionCache& formulas,
                                       const expression::PreparedFormula* prepared, RuntimeOutputMap* output,
                                       const BlueprintExpressionProgram::Variables* variables,
                                       const RuntimeNodeInputs* read) {
  const LogicEvaluator evaluator = logicNodeEvaluator(node.schemaId());
  if (!evaluator) return std::nullopt;
  return evaluateLogicNodeWith(evaluator, inputs, node, state, seriesFormulas, formulas, prepared, output, variables,
                               read);
}

LogicEvaluator logicNodeEvaluator(const QString& schemaId) { return evaluators().valueOf(schemaId); }

// The evaluator is called without a null check, so callers must first test what logicNodeEvaluator
// returned.
Value evaluateLogicNodeWith(LogicEvaluator evaluator, const Value& inputs, const BlueprintNodeInstance& node,
                            Value& state, bool seriesFormulas, BlueprintExpressionCache& formulas,
                            const expression::PreparedFormula* prepared, RuntimeOutputMap* output,
                            const BlueprintExpressionProgram::Variables* variables, const RuntimeNodeInputs* read) {
  // A formula reads its inputs through its variables or as a whole map.
  const bool byKey = evaluator != &truthFormula && evaluator != &valueFormula && evaluator != &numberFormula;
  // The temporary LogicCall lives until the evaluator returns, which is long enough for the
  // references it holds.
  return evaluator(
      LogicCall{inputs, node, state, seriesFormulas, formulas, prepared, output, variables, byKey ? read : nullptr});
}

bool isFormulaNode(const QString& schemaId) {
  const Evaluator* evaluator = evaluators().find(schemaId);
  return evaluator && (*evaluator == &truthFormula || *evaluator == &valueFormula || *evaluator == &numberFormula);
}

// Both tests are needed: isFormulaNode is also false for an id that is not in the table, and such
// an id must not count as read by key.
bool logicNodeReadsInputsByKey(const QString& schemaId) {
  return evaluators().find(schemaId) && !isFormulaNode(schemaId);
}

}  // namespace kw::runtime
