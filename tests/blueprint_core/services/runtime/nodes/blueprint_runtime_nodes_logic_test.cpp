/*
 * Evaluates logic, signal, state and formula nodes directly through evaluateLogicNode, without a
 * service or a plan around them. The fixture's eval() runs one node over a state kept between
 * calls, so successive calls act as successive evaluations of the same node. Schemas that can read
 * their inputs by key are run a second time that way and must agree in output and state. The later
 * formula tests call the evaluator themselves to compare a prepared formula with a plain one, and
 * to check that kept output maps follow new results without changing outputs still held.
 */
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_logic.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_variables.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kw::runtime {
namespace {

using test::js;

// All nodes made by eval() have the id "n", so what they remember lands under the same state keys.
// A test that runs several remembering cases has to reset state_ between them.
class LogicNodeTest : public ::testing::Test {
 protected:
  // One evaluation of a node with id "n" over the kept state. A node that
  // reads its inputs by key is evaluated a second time, over a copy of the
  // state as it was, with an empty input map and the inputs given by key
  // instead: the output and the state it leaves must be the same.
  Value eval(const char* schemaId, const Value& params, const Value& inputs, bool series = false) {
    const auto node = test::node(QStringLiteral("n"), QString::fromLatin1(schemaId), params);
    // Must be copied before the first evaluation, which may write to state_; otherwise the second
    // run would start from the state the first one left.
    Value byKeyState = state_.deepCopy();
    const std::optional<Value> out = evaluateLogicNode(inputs, *node, state_, series, formulas_);
    EXPECT_TRUE(out.has_value()) << schemaId;
    if (logicNodeReadsInputsByKey(node->schemaId())) {
      const ByKey view(inputs);
      // The plain input map is empty on purpose: a node that still reads from it instead of the
      // view gives a different result. The three null arguments are the prepared formula, the kept
      // output map and the formula variables.
      const std::optional<Value> byKey =
          evaluateLogicNode(Value::map(), *node, byKeyState, series, formulas_, nullptr, nullptr, nullptr, &view);
      EXPECT_EQ(byKey, out) << schemaId;
      // The states are compared as well, since two runs can agree on the output and still remember
      // different values for the next evaluation.
      EXPECT_EQ(byKeyState, state_) << schemaId;
    }
    // With no result the caller gets a null value, so the test goes on to fail its comparison
    // instead of dereferencing an empty optional.
    return out.value_or(Value());
  }

  // Offers an input map through the by-key interface. It holds a reference, so the map must
  // outlive the view.
  struct ByKey : RuntimeNodeInputs {
    explicit ByKey(const Value& inputs) : inputs(inputs) {}
    const Value& get(const Key& key) const override { return inputs.get(key); }
    const Value& map() const override { return inputs; }
    const Value& inputs;
  };

  test::ScopedLocale locale_{kLocaleEnUs};
  // Carried from one eval() to the next; this is what lets a detector see its previous evaluation.
  Value state_ = Value::map();
  BlueprintExpressionCache formulas_;
};

TEST_F(LogicNodeTest, StatelessNodesReadTheirInputsAndConstants) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* schema;
    // A constant given as text is trimmed and wins over the wired input: " 30 " makes 31 > 30 true
    // although the input says 40. With no operator, 3 against 2 gives true.
    const char* params;
    // A NaN fails the <= comparison, and the text "abc" compares with 0 as >= without an error.
    // For the threshold nodes a null input lets the parameter decide, while a wired 80 overrides
    // the parameter 70. Both 70 against 70 and 50 at the midline count as reached.
    Value inputs;
    bool want;
  } cases[] = {
      {"logic.compare", R"({"operator":">","rightConst":" 30 "})", Value::object({{"left", 31}, {"right", 40}}), true},
      // A number is no usable constant: the input decides.
      {"logic.compare", R"({"operator":">","rightConst":30})", Value::object({{"left", 31}, {"right", 40}}), false},
      {"logic.compare", R"({"operator":"!="})", Value::object({{"left", 2}, {"right", 2}}), false},
      {"logic.compare", R"({"operator":"!="})", Value::object({{"left", 3}, {"right", 2}}), true},
      {"logic.compare", "{}", Value::object({{"left", 3}, {"right", 2}}), true},
      {"logic.compare", R"({"operator":"<"})", Value::object({{"left", 1}, {"right", 2}}), true},
      {"logic.compare", R"({"operator":">="})", Value::object({{"left", 2}, {"right", 2}}), true},
      {"logic.compare", R"({"operator":"<="})", Value::object({{"left", 3}, {"right", 2}}), false},
      {"logic.compare", R"({"operator":"=="})", Value::object({{"left", 2.0}, {"right", "2"}}), true},
      {"logic.compare", R"({"operator":"<="})", Value::object({{"left", nan}, {"right", 2}}), false},
      {"logic.compare", R"({"operator":">="})", Value::object({{"left", "abc"}, {"right", 0}}), true},
      {"logic.boolean_and", "{}", Value::object({{"a", true}, {"b", "true"}}), true},
      {"logic.boolean_and", "{}", Value::object({{"a", 0}, {"b", true}}), false},
      {"logic.boolean_or", "{}", Value::object({{"a", false}, {"b", 1}}), true},
      {"logic.boolean_not", "{}", Value::object({{"value", "0"}}), true},
      {"state.overbought", R"({"threshold":70})", Value::object({{"value", 70}, {"threshold", Value()}}), true},
      {"state.overbought", R"({"threshold":70})", Value::object({{"value", 70}, {"threshold", 80}}), false},
      {"state.oversold", R"({"threshold":30})", Value::object({{"value", 30.5}, {"threshold", Value()}}), false},
      {"state.oversold", "{}", Value::object({{"value", 49}, {"threshold", Value()}}), true},
      {"state.midline", "{}", Value::object({{"value", 50}, {"threshold", Value()}}), true},
  };
  // The state is not reset between rows, because none of these nodes may depend on an earlier
  // evaluation.
  for (const auto& c : cases) {
    const Value out = eval(c.schema, js(c.params), c.inputs);
    EXPECT_EQ(out.value("result"), Value(c.want)) << c.schema << " " << c.params;
  }
}

// The condition is read as a truth value ("1" picks the first input, 0 the second), but the chosen
// value keeps its kind: the list stays a list and the text stays text.
TEST_F(LogicNodeTest, SelectValuePassesTheChosenInputUnconverted) {
  const Value list = js("[1,2]");
  EXPECT_EQ(eval("logic.select_value", {}, Value::object({{"condition", "1"}, {"trueValue", list}, {"falseValue", 0}}))
                .value("result"),
            list);
  EXPECT_EQ(eval("logic.select_value", {}, Value::object({{"condition", 0}, {"trueValue", 1}, {"falseValue", "x"}}))
                .value("result"),
            Value("x"));
}

// A detector over successive evaluations: each row's inputs, and the
// result wanted after it.
struct Evaluation {
  Value inputs;
  // The result belongs to this evaluation, given the rows before it, and not to its inputs alone.
  bool want;
};

TEST_F(LogicNodeTest, DetectorsCompareWithThePreviousEvaluation) {
  auto ab = [](double a, double b) { return Value::object({{"a", a}, {"b", b}}); };
  auto vlu = [](double v, double lower, double upper) {
    return Value::object({{"value", v}, {"lower", lower}, {"upper", upper}});
  };
  auto vl = [](double v, double level) { return Value::object({{"value", v}, {"level", level}}); };
  // A crossing needs the previous pair on or beyond the other side: a 2 against b 2 does not
  // cross, and rising to 3 from there does. A constant replaces the wired input, so with " 2 " the
  // step from 1 to 3 crosses although b is 9. Range detectors report the change and not the
  // position: 5 enters the range 5..10, while 10 on the next evaluation is already inside. In the
  // blocked breakout the previous value 10.5 is compared with the present level 10, so it was
  // already above.
  const struct {
    const char* schema;
    const char* params;
    std::vector<Evaluation> steps;
  } cases[] = {
      {"logic.cross_over", "{}", {{ab(1, 2), false}, {ab(3, 2), true}, {ab(4, 2), false}}},
      // The first evaluation never crosses, even when already above.
      {"logic.cross_over", "{}", {{ab(3, 2), false}, {ab(2, 2), false}, {ab(3, 2), true}}},
      {"signal.cross_over", R"({"constValue":" 2 "})", {{ab(1, 9), false}, {ab(3, 9), true}}},
      {"logic.cross_under", "{}", {{ab(3, 2), false}, {ab(1, 2), true}, {ab(0, 2), false}}},
      {"signal.cross_under", "{}", {{ab(2, 2), false}, {ab(1, 2), true}}},
      // lower 10, upper 5 is the range 5..10, both ends inside.
      {"signal.enter_range", "{}", {{vlu(4, 10, 5), false}, {vlu(5, 10, 5), true}, {vlu(10, 10, 5), false}}},
      {"signal.enter_range", R"({"lowerConst":"0","upperConst":"1"})", {{vlu(5, 4, 6), false}, {vlu(1, 4, 6), true}}},
      {"signal.leave_range", "{}", {{vlu(7, 5, 10), false}, {vlu(10.5, 5, 10), true}, {vlu(11, 5, 10), false}}},
      // Only the value is remembered: a level that rose past it blocks the breakout.
      {"signal.breakout", "{}", {{vl(9, 8), false}, {vl(11, 10), true}}},
      {"signal.breakout", "{}", {{vl(10.5, 8), false}, {vl(11, 10), false}}},
      {"signal.breakout", R"({"levelConst":"10"})", {{vl(9, 0), false}, {vl(11, 0), true}}},
      {"signal.breakdown", "{}", {{vl(11, 10), false}, {vl(9, 10), true}, {vl(8, 10), false}}},
  };
  for (const auto& c : cases) {
    // All rows share the node id "n"; without the reset the first evaluation of a row would
    // compare with the last one of the row before.
    state_ = Value::map();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Value out = eval(c.schema, js(c.params), c.steps[i].inputs);
      EXPECT_EQ(out.value("result"), Value(c.steps[i].want)) << c.schema << " " << c.params << " step " << i;
    }
  }
  // The memory sits under the keys of the node id.
  state_ = Value::map();
  eval("logic.cross_over", {}, ab(1, 2));
  // Both sides are remembered as they were in this evaluation, as real numbers, ready for the next
  // comparison.
  EXPECT_EQ(state_.value(keys::prevA("n")), Value(1.0));
  EXPECT_EQ(state_.value(keys::prevB("n")), Value(2.0));
}

TEST_F(LogicNodeTest, CrossSignalReportsBandCrossingsByMode) {
  // basis 10, epsilon 1: bands 9..11. Sources in turn, and the wanted
  // changeUp/changeDown pairs.
  const std::vector<double> sources{10, 12, 13, 10, 8, 7};
  const struct {
    const char* params;
    // By default a change stays reported while the source is outside, so 12 and 13 both say up,
    // and it ends at 10. Without sticky only the crossing itself reports. Type B also reports up
    // at step 3, since falling from 13 to 10 crosses the upper band 11. Its mode text is accepted
    // with spaces around it.
    std::vector<std::pair<bool, bool>> want;
  } cases[] = {
      {"{}", {{false, false}, {true, false}, {true, false}, {false, false}, {false, true}, {false, true}}},
      {R"({"sticky":false})",
       {{false, false}, {true, false}, {false, false}, {false, false}, {false, true}, {false, false}}},
      // Type B: any crossing of the upper band is a change up, of the lower band a change down.
      {R"({"mode":" TypeB ","sticky":false})",
       {{false, false}, {true, false}, {false, false}, {true, false}, {false, true}, {false, false}}},
  };
  for (const auto& c : cases) {
    state_ = Value::map();
    for (size_t i = 0; i < sources.size(); ++i) {
      const Value out = eval("strategy.cross_signal", js(c.params),
                             Value::object({{"source", sources[i]}, {"basis", 10}, {"epsilon", 1}}));
      EXPECT_EQ(out.value("changeUp"), Value(c.want[i].first)) << c.params << " step " << i;
      EXPECT_EQ(out.value("changeDown"), Value(c.want[i].second)) << c.params << " step " << i;
      // The bands are basis plus and minus epsilon and are published on every evaluation,
      // including the first, which has nothing to compare with.
      EXPECT_EQ(out.value("upper"), Value(11.0));
      EXPECT_EQ(out.value("lower"), Value(9.0));
    }
  }
}

TEST_F(LogicNodeTest, TrendStateHoldsUntilAFlagChangesIt) {
  // With both flags set, up wins: the second step gives "L" and 1. Steps with neither flag repeat
  // the state before them. The long code comes from the parameters, while the short one is not
  // given and falls back to "S".
  const struct {
    bool up, down;
    const char* state;
    qint64 code;
  } steps[] = {
      {false, false, "", 0},  {true, true, "L", 1},    {false, false, "L", 1},
      {false, true, "S", -1}, {false, false, "S", -1},
  };
  // These steps are one sequence over one state; resetting between them would lose the trend that
  // the flagless steps must hold.
  for (const auto& s : steps) {
    const Value out = eval("strategy.trend_state", js(R"({"longCode":"L"})"),
                           Value::object({{"changeUp", s.up}, {"changeDown", s.down}}));
    EXPECT_EQ(out.value("state"), Value(s.state));
    EXPECT_EQ(out.value("stateCode"), Value(s.code));
    // Both flags follow the sign of the code, so at code 0 neither is set.
    EXPECT_EQ(out.value("isLong"), Value(s.code > 0));
    EXPECT_EQ(out.value("isShort"), Value(s.code < 0));
  }
  // Text and code are stored under separate keys, and both must be there for a later flagless step
  // to repeat them.
  EXPECT_EQ(state_.value(keys::trendStateText("n")), Value("S"));
  EXPECT_EQ(state_.value(keys::trendStateCode("n")), Value(-1));
}

// The schema decides the kind of the result. Flag nodes turn a - 3 with a = 3 into false, and
// number nodes turn the true a > b into 1.0. A formula that does not parse gives false or 0.0 plus
// a message.
TEST_F(LogicNodeTest, FormulaNodesConvertTheirResultAndReportErrors) {
  const Value inputs = Value::object({{"a", 3}, {"b", 2}});
  const struct {
    const char* schema;
    const char* formula;
    const char* port;
    Value want;
    bool error;
  } cases[] = {
      {"bool.expression", "a > b", "result", true, false},      {"logic.bool_expr", "a - 3", "result", false, false},
      {"logic.ternary", "a > b ? 7 : 8", "result", 7.0, false}, {"math.expression", "a * b", "value", 6.0, false},
      {"tool.number_expr", "a > b", "value", 1.0, false},       {"math.expression", "a +", "value", 0.0, true},
      {"bool.expression", "(a", "result", false, true},
  };
  for (const auto& c : cases) {
    const Value out = eval(c.schema, Value::object({{"expression", c.formula}}), inputs);
    EXPECT_EQ(out.value(c.port), c.want) << c.schema << " " << c.formula;
    // The message key appears only on an error, so its mere presence can be used as the sign of
    // failure.
    EXPECT_EQ(out.contains("_message"), c.error) << c.schema << " " << c.formula;
    if (c.error) {
      EXPECT_FALSE(out.value("_message").toString().isEmpty());
    }
  }
}

// A formula read through a prepared plan's variables (the fused form's
// number or truth value handed straight to the output) gives what the same
// formula gives over its input map: values, kinds, signed zeros, NaN and
// the error of a missing variable, with and without a kept output map.
TEST_F(LogicNodeTest, PreparedFormulaVariablesGiveWhatTheInputMapGives) {
  struct Variables : BlueprintExpressionProgram::Variables {
    Variables(const Value& inputs, const BlueprintExpressionProgram& program) : inputs(inputs), program(program) {}
    // The name is an index into the program's own list of names, not into the inputs. A null
    // pointer stands for a variable the inputs do not have.
    const Value* exact(int name) const override {
      const auto it = inputs.asMap().find(program.names()[static_cast<size_t>(name)]);
      return it == inputs.asMap().end() ? nullptr : &it->second;
    }
    const ValueMap& whole() const override { return inputs.asMap(); }
    // Both references must outlive the object; in the loops below it is rebuilt for each input and
    // dropped before the prepared formula.
    const Value& inputs;
    const BlueprintExpressionProgram& program;
  };
  const char* schemas[] = {"bool.expression", "math.expression", "logic.ternary"};
  // "a + c" uses a variable that none of the inputs has, to reach the error path. "a / 0" and "-a"
  // are there for special numbers and signs.
  const char* formulas[] = {"a - (a - b) * 0.5", "a and b <= 1", "-a", "a > b", "a / 0", "a * b", "a + c", "a"};
  const Value inputs[] = {
      js(R"({"a": 3, "b": 2})"),
      js(R"({"a": -0.0, "b": "1"})"),
      Value::object({{"a", std::numeric_limits<double>::quiet_NaN()}, {"b", true}}),
      js(R"({"a": {"value": 4, "x": 1}, "b": [1, 5]})"),
  };
  for (const char* schema : schemas) {
    for (const char* formula : formulas) {
      const auto node =
          test::node(QStringLiteral("n"), QString::fromLatin1(schema), Value::object({{"expression", formula}}));
      // Prepared once per node and then used for all inputs, so the prepared form must not hold on
      // to anything from an earlier input.
      const std::optional<expression::PreparedFormula> prepared = expression::prepareFormula(*node);
      ASSERT_TRUE(prepared.has_value());
      for (const Value& in : inputs) {
        for (const bool kept : {false, true}) {
          const Variables variables(in, *prepared->program);
          // Fresh for each comparison, and separate for the plain and the prepared run, so neither
          // can pass by showing what the other wrote.
          Value keptPlain, keptPrepared;
          RuntimeOutputMap outPlain(keptPlain), outPrepared(keptPrepared);
          const Value want =
              *evaluateLogicNode(in, *node, state_, false, formulas_, nullptr, kept ? &outPlain : nullptr);
          const Value got = *evaluateLogicNode(in, *node, state_, false, formulas_, &*prepared,
                                               kept ? &outPrepared : nullptr, &variables);
          const std::string what = std::string(schema) + " " + formula + " over " + in.debugString().toStdString();
          // Equal sizes together with the key by key check below rule out an extra key in the
          // prepared result.
          ASSERT_EQ(got.size(), want.size()) << what;
          for (const auto& [key, value] : want.asMap()) {
            const Value& other = got.value(key);
            // Kinds are compared first because values of different kinds can still read as the
            // same number.
            ASSERT_EQ(other.kind(), value.kind()) << what;
            // NaN is not equal to itself, so it needs a check of its own.
            if (value.isReal() && std::isnan(value.toDouble())) {
              EXPECT_TRUE(std::isnan(other.toDouble())) << what;
            } else {
              EXPECT_EQ(other, value) << what;
              if (value.isReal()) {
                // 0.0 == -0.0 holds, so the equality check cannot see a lost sign.
                EXPECT_EQ(std::signbit(other.toDouble()), std::signbit(value.toDouble())) << what;
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(LogicNodeTest, NumericFormulasRunAlongSeriesOnlyOutsideBacktests) {
  const Value params = Value::object({{"expression", "a * 2"}});
  const Value inputs = Value::object({{"a", Value(RealSeries{1.0, 2.0, 3.0})}});
  // Without series the formula sees the last point of the input: 3.0 * 2 gives the plain number
  // 6.0.
  EXPECT_EQ(eval("math.expression", params, inputs, false).value("value"), Value(6.0));
  const Value series = eval("math.expression", params, inputs, true).value("value");
  // Where series run, the value port holds a map with the last result under "value" and all points
  // under "series".
  EXPECT_EQ(series.value("value"), Value(6.0));
  EXPECT_EQ(series.value("series"), Value(RealSeries{2.0, 4.0, 6.0}));
  // A scalar error keeps the scalar fallback even where series run.
  const Value failed = eval("math.expression", Value::object({{"expression", "a *"}}), inputs, true);
  // The port holds the bare number 0.0 here, not a map with a series, although the input is a
  // series of three points.
  EXPECT_EQ(failed.value("value"), Value(0.0));
  // A single point is no series.
  EXPECT_EQ(eval("tool.number_expr", params, Value::object({{"a", Value(RealSeries{4.0})}}), true).value("value"),
            Value(8.0));
}

// Through kept output maps, as an untraced backtest evaluates them, two
// number formulas give each evaluation's result, whether or not the
// outputs of the evaluations before are still held (a held map keeps the
// result it was given), and flag formulas their flag.
TEST_F(LogicNodeTest, KeptFormulaOutputsFollowEachEvaluation) {
  const auto twice =
      test::node(QStringLiteral("twice"), QStringLiteral("math.expression"), js(R"({"expression":"a * 2"})"));
  const auto half =
      test::node(QStringLiteral("half"), QStringLiteral("math.expression"), js(R"({"expression":"a / 2"})"));
  const auto above =
      test::node(QStringLiteral("above"), QStringLiteral("bool.expression"), js(R"({"expression":"a > 3"})"));
  // Repeats, changes and returns to earlier values, plus a negative zero between ordinary numbers,
  // so that an output reused by mistake differs from the one wanted.
  const double inputs[] = {1.0, 1.0, 4.0, 8.0, 4.0, 4.0, -0.0, 1.0};
  for (const bool keepEach : {false, true}) {
    SCOPED_TRACE(keepEach ? "each output kept" : "each output let go");
    Value keptTwice, keptHalf, keptAbove;
    // The output maps live through all inputs, one for each node, so every evaluation after the
    // first meets the result of the one before.
    RuntimeOutputMap outTwice(keptTwice), outHalf(keptHalf), outAbove(keptAbove);
    std::vector<std::pair<Value, Value>> held;
    for (const double a : inputs) {
      const Value in = Value::object({{QStringLiteral("a"), a}});
      const auto run = [&](const BlueprintNodeInstance& node, RuntimeOutputMap& output) {
        return *evaluateLogicNode(in, node, state_, false, formulas_, nullptr, &output);
      };
      // All three nodes run before anything is checked, so a node that disturbed another's output
      // would be noticed.
      const Value gotTwice = run(*twice, outTwice);
      const Value gotHalf = run(*half, outHalf);
      const Value gotAbove = run(*above, outAbove);
      const Value wantTwice = Value::object({{QStringLiteral("value"), a * 2}});
      const Value wantHalf = Value::object({{QStringLiteral("value"), a / 2}});
      EXPECT_EQ(gotTwice, wantTwice) << a;
      EXPECT_EQ(gotHalf, wantHalf) << a;
      EXPECT_EQ(gotAbove, Value::object({{QStringLiteral("result"), a > 3}})) << a;
      // Doubling keeps the sign, and -0.0 must stay -0.0; the equality above would accept 0.0 in
      // its place.
      EXPECT_EQ(std::signbit(gotTwice.value("value").toDouble()), std::signbit(a)) << a;
      if (keepEach) {
        // Holding a copy keeps the output in use while the next evaluation runs, which must then
        // not write into it.
        held.emplace_back(wantTwice, gotTwice);
        held.emplace_back(wantHalf, gotHalf);
      }
    }
    // Compared at the very end, after eight evaluations of each node, to show that the outputs
    // held on the way still have their own numbers.
    for (const auto& [want, got] : held) EXPECT_EQ(got, want);
  }
}

// A node of one id evaluated in turn as a number formula and as a value
// formula (two plans on one thread) keeps each kind's own output key.
TEST_F(LogicNodeTest, KeptFormulaOutputsKeepTheirKindsKeyUnderOneId) {
  const auto number =
      test::node(QStringLiteral("f"), QStringLiteral("math.expression"), js(R"({"expression":"a * 2"})"));
  const auto ternary =
      test::node(QStringLiteral("f"), QStringLiteral("logic.ternary"), js(R"({"expression":"a + 1"})"));
  // With a = 1.0 both formulas give 2.0, so there the output key is the only difference: "value"
  // for the number formula and "result" for the ternary one.
  for (const double a : {1.0, 2.0, 3.0}) {
    const Value in = Value::object({{QStringLiteral("a"), a}});
    Value keptNumber, keptTernary;
    // New output maps for each round mean that a wrong key could not come from the kept values; it
    // would have to come from something remembered under the shared id.
    RuntimeOutputMap outNumber(keptNumber), outTernary(keptTernary);
    EXPECT_EQ(*evaluateLogicNode(in, *number, state_, false, formulas_, nullptr, &outNumber),
              Value::object({{QStringLiteral("value"), a * 2}}));
    EXPECT_EQ(*evaluateLogicNode(in, *ternary, state_, false, formulas_, nullptr, &outTernary),
              Value::object({{QStringLiteral("result"), a + 1}}));
  }
}

TEST_F(LogicNodeTest, OtherSchemasAreNotLogicNodes) {
  const auto node = test::node(QStringLiteral("n"), QStringLiteral("state.counter"));
  // An empty optional is how the evaluator says that a schema is not its own, as distinct from a
  // node that gives an empty result.
  EXPECT_FALSE(evaluateLogicNode(Value::map(), *node, state_, false, formulas_).has_value());
}

}  // namespace
}  // namespace kw::runtime
