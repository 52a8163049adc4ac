/*
 * Checks formula evaluation from plain text up to the nodes that carry formulas. A formula string
 * is compiled into a program, the program is evaluated against a variable map, and the resulting
 * value and error text are compared with tables of expected rows. The middle tests compare two
 * compiled forms of one formula over many operand mixes and check the scalar conversions that the
 * operators rest on. The node tests at the end go through the expression functions, where aliases
 * rename inputs and series are evaluated bar by bar. Error texts are compared literally, so the
 * shared fixture sets the locale before each test body runs.
 */
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_program.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_variables.h"
#include "foundation/json_reader.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>

namespace kw {
namespace {

// A parse failure is recorded with EXPECT, since ASSERT needs a function that returns void. The
// test therefore runs on with whatever value the failed parse holds, and the printed text tells
// which literal was malformed.
Value js(const char* text) {
  json::ParseResult parsed = json::parse(QByteArray(text));
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value;
}

// A program's variables read from a map by their exact keys.
class MapOf : public BlueprintExpressionProgram::Variables {
 public:
  // Keeps references to both arguments, so the map and the program must outlive this object. A
  // temporary map passed here would dangle after the statement that builds it.
  MapOf(const ValueMap& map, const BlueprintExpressionProgram& program) : map_(map), program_(program) {}
  // The name is an index into the program's own name table, so an instance answers for the one
  // program it was built with. Case is not folded: a formula that says A finds nothing under the
  // key a. The returned pointer points into the map and lasts as long as that entry does.
  const Value* exact(int name) const override {
    const auto it = map_.find(program_.names()[static_cast<size_t>(name)]);
    return it == map_.end() ? nullptr : &it->second;
  }
  const ValueMap& whole() const override { return map_; }

 private:
  const ValueMap& map_;
  const BlueprintExpressionProgram& program_;
};

class BlueprintExpressionTest : public ::testing::Test {
 protected:
  // Compiles afresh on each call and dereferences the program without a check, because a broken
  // formula also yields a program and reports its error through the result. The parsed map is a
  // local that lives until the evaluation has returned.
  static BlueprintExpressionResult run(const QString& formula, const char* variables = "{}") {
    const Value map = js(variables);
    return BlueprintExpressionProgram::compile(formula)->evaluate(map.asMap());
  }
  // The expected messages below are English literals, so the locale has to be in place before a
  // formula reports an error.
  test::ScopedLocale locale_{kLocaleEnUs};
};

// A bare name hands back its variable unchanged, even a list, while an operator first turns its
// operands into numbers or truth values. That is why a gives [1, 2, 3] but a * 2 gives 6, from the
// last element.
TEST_F(BlueprintExpressionTest, ValuesPrecedenceAndWords) {
  // Grouping shows in the numbers: 2 * 3 % 4 is 6 % 4 = 2, not 2 * 3 = 6, and 3 > 2 > 1 compares
  // the truth value 1 with 1 and is false. A zero divisor gives 0 instead of an infinity. The two
  // signed remainders are not negative: -7 = 3 * -3 + 2 and 7 = -3 * -2 + 1.
  const struct {
    const char* formula;
    // Names are looked up by exact key first, then without regard to case, then among the
    // constants: A takes 5 when both a and A exist, and a variable E hides the constant e. The
    // word true is different, since a variable of that name does not replace it.
    const char* variables;
    // Equality works on trimmed texts, and on numbers where both sides can be read so: " 5 "
    // equals 5 and an empty list equals "0". Letters keep their case, so "abc" and "ABC" differ,
    // and numbers as close as 1 and 1.00000001 count as equal.
    Value want;
  } cases[] = {
      {"1 + 2 * 3", "{}", 7.0},
      {"(1 + 2) * 3", "{}", 9.0},
      {"10 - 4 - 3", "{}", 3.0},
      {"2 * 3 % 4", "{}", 2.0},
      {"-2 * -3", "{}", 6.0},
      {"- -2", "{}", 2.0},
      {".5 + 1", "{}", 1.5},
      {"7 / 2", "{}", 3.5},
      {"5 / 0", "{}", 0.0},
      {"5 / -0", "{}", 0.0},
      {"5 % 0", "{}", 0.0},
      {"-7 % 3", "{}", 2.0},
      {"7 % -3", "{}", 1.0},
      {"5.5 % 2", "{}", 1.5},
      {"1 < 2 < 3", "{}", true},
      {"3 > 2 > 1", "{}", false},
      {"1 <= 1 == 2 >= 2", "{}", true},
      {"1 == 1.00000001", "{}", true},
      {"1 != 1.1", "{}", true},
      {"2 || 0", "{}", true},
      {"0 && 1", "{}", false},
      {"not a and b", "{\"a\": false, \"b\": true}", true},
      {"!a && b", "{\"a\": false, \"b\": true}", true},
      {"a or b and c", "{\"a\": true, \"b\": false, \"c\": false}", true},
      {"a OR b AnD c", "{\"a\": false, \"b\": true, \"c\": false}", false},
      {"NOT 0", "{}", true},
      {"!!5", "{}", true},
      {"1 ? 2 : 3", "{}", 2.0},
      {"0 ? 2 : 0 ? 4 : 5", "{}", 5.0},
      {"1 ? 0 ? 6 : 7 : 8", "{}", 7.0},
      {"a ? b : c", "{\"a\": 1, \"b\": [1, 2], \"c\": 0}", js("[1, 2]")},
      {"a", "{\"a\": [1, 2, 3]}", js("[1, 2, 3]")},
      {"(a)", "{\"a\": \"txt\"}", "txt"},
      {"a * 2", "{\"a\": [1, 2, 3]}", 6.0},
      {"a + 1", "{\"a\": {\"close\": 5, \"value\": 2}}", 3.0},
      {"a + 1", "{\"a\": {\"close\": 5}}", 6.0},
      {"a + 1", "{\"a\": {\"value\": null, \"close\": 5}}", 1.0},
      {"a + 1", "{\"a\": \" 2.5 \"}", 3.5},
      {"a + 1", "{\"a\": \"true\"}", 2.0},
      {"a + 1", "{\"a\": \"abc\"}", 1.0},
      {"A", "{\"a\": 4}", 4},
      {"A", "{\"a\": 4, \"A\": 5}", 5},
      {"Price", "{\"x\": 1, \"PRICE\": 2, \"price\": 3}", 2},
      {"e", "{}", 2.718281828459045},
      {"PI", "{}", 3.141592653589793},
      {"e", "{\"E\": 9}", 9},
      {"TRUE", "{\"true\": 0}", true},
      {"False", "{}", false},
      {"a == b", "{\"a\": \"abc\", \"b\": \"ABC\"}", false},
      {"a == b", "{\"a\": \" abc\", \"b\": \"abc \"}", true},
      {"a == b", "{\"a\": \" 5 \", \"b\": 5}", true},
      {"a == b", "{\"a\": true, \"b\": \"1\"}", true},
      {"a == b", "{\"a\": null, \"b\": \"\"}", true},
      {"a == b", "{\"a\": [], \"b\": \"0\"}", true},
      {"a > 1", "{\"a\": \"NaN\"}", false},
      {"x_1 + _y", "{\"x_1\": 1, \"_y\": 2}", 3.0},
  };
  for (const auto& c : cases) {
    const BlueprintExpressionResult result = run(QString::fromUtf8(c.formula), c.variables);
    EXPECT_TRUE(result.ok()) << c.formula << ": " << result.error.toStdString();
    EXPECT_EQ(result.value, c.want) << c.formula << " gave " << result.value.debugString().toStdString();
  }
}

// The order of the checks decides which error wins. An unreadable fragment is reported before
// anything else, so q $ 1 names $ although q is unknown as well. After that, syntax errors and
// unknown names compete in reading order: q + ( stops at q, while 1 2 q stops at the surplus 2.
TEST_F(BlueprintExpressionTest, EveryErrorKey) {
  const struct {
    const char* formula;
    const char* variables;
    // The message ends with the fragment where reading stopped, or with nothing when the input ran
    // out, as for (1 + 2. In 1.5.2 the number 1.5 is read whole and .2 is left over.
    const char* error;
  } cases[] = {
      {"", "{}", "Expression is empty"},
      {"   ", "{}", "Expression is empty"},
      {"=", "{}", "Unknown expression fragment: ="},
      {"a & b", "{}", "Unknown expression fragment: &"},
      {"a | b", "{}", "Unknown expression fragment: |"},
      {"'x'", "{}", "Unknown expression fragment: '"},
      {"max(a, b)", "{}", "Unknown expression fragment: ,"},
      {"5.", "{}", "Unknown expression fragment: ."},
      {"q $ 1", "{}", "Unknown expression fragment: $"},  // tokens come first
      {"1 + \xF0\x9F\x98\x80", "{}", "Unknown expression fragment: \xF0\x9F\x98\x80"},
      {"1 +", "{}", "Expression syntax error at: "},
      {"* 2", "{}", "Expression syntax error at: *"},
      {"()", "{}", "Expression syntax error at: )"},
      {"(1 + 2", "{}", "Expression syntax error, expected ), got "},
      {"1 ? 2", "{}", "Expression syntax error, expected :, got "},
      {"1 ? 2 3", "{}", "Expression syntax error, expected :, got 3"},
      {"1 2", "{}", "Expression syntax error, expected eof, got 2"},
      {"1.5.2", "{}", "Expression syntax error, expected eof, got .2"},
      {"2x", "{\"x\": 1}", "Expression syntax error, expected eof, got x"},
      {"1 )", "{}", "Expression syntax error, expected eof, got )"},
      {"z", "{}", "Unknown variable: z"},
      {"x > 1 ? y : z", "{\"x\": 2, \"y\": 1}", "Unknown variable: z"},
      {"0 && Zed", "{}", "Unknown variable: Zed"},
      // A one-pass reading meets the unknown name before the broken tail.
      {"q + (", "{}", "Unknown variable: q"},
      {"a + (", "{\"a\": 1}", "Expression syntax error at: "},
      {"q 2", "{}", "Unknown variable: q"},
      {"1 2 q", "{}", "Expression syntax error, expected eof, got 2"},
  };
  for (const auto& c : cases) {
    const BlueprintExpressionResult result = run(QString::fromUtf8(c.formula), c.variables);
    EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.formula;
    // A failed evaluation still carries a value, namely 0. Unknown names fail even where their
    // value would not matter, as in 0 && Zed or in the branch that a condition does not choose.
    EXPECT_EQ(result.value, Value(0)) << c.formula;
  }
}

// Input of this size would exhaust the call stack if each nesting level recursed without a bound.
// Parentheses, signs, negations and chained conditionals each have a row, because each of them can
// nest.
TEST_F(BlueprintExpressionTest, DeepOrLongInputIsASyntaxErrorNotARecursion) {
  const int limit = BlueprintExpressionProgram::kMaxNestingDepth;
  // The number inside takes a level of its own, so limit - 1 parentheses plus the 1 just fit. With
  // limit parentheses the 1 is one level too deep, and the row below expects the error to name it.
  const QString fits = QString(limit - 1, u'(') + u'1' + QString(limit - 1, u')');
  EXPECT_EQ(run(fits).value, Value(1.0));
  const struct {
    QString formula;
    const char* error;
  } cases[] = {
      {QString(100000, u'(') + u'1' + QString(100000, u')'), "Expression syntax error at: ("},
      {QString(limit, u'(') + u'1' + QString(limit, u')'), "Expression syntax error at: 1"},
      {QString(100000, u'-') + u'1', "Expression syntax error at: -"},
      {QStringLiteral("! ").repeated(100000) + u'1', "Expression syntax error at: !"},
      {QStringLiteral("1 ? 1 : ").repeated(100000) + u'1', "Expression syntax error at: 1"},
      {QStringLiteral("1+").repeated(BlueprintExpressionProgram::kMaxTokens) + u'1', "Expression syntax error at: 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.formula).error, QString::fromUtf8(c.error)) << c.formula.left(20).toStdString();
  // Long flat input within the token cap evaluates without recursion.
  EXPECT_EQ(run(QStringLiteral("1+").repeated(BlueprintExpressionProgram::kMaxTokens / 2 - 1) + u'1').value,
            Value(static_cast<double>(BlueprintExpressionProgram::kMaxTokens / 2)));
}

// Operands a formula reads and operands its operators make meet in every
// combination, also past the depth a usual formula reaches: each operator
// converts them as the language does and the result keeps its kind.
TEST_F(BlueprintExpressionTest, ReadAndMadeOperandsAtAnyDepth) {
  // Forty wraps around the first a leave 41 ones to add. In the other formula t is true, so the
  // innermost operand is the list s, which counts as its last element 2.5 and makes 42.5 with the
  // forty ones.
  QString deepSum = QStringLiteral("a");
  QString deepChoice = QStringLiteral("(t ? s : 0)");
  for (int i = 0; i < 40; ++i) {
    // The new operand goes on the left and the rest into parentheses on the right, so each a has
    // to wait until the inner sum is done. Wrapping the other way round would let the sum be
    // folded as it goes, with few operands waiting.
    deepSum = QStringLiteral("a + (") + deepSum + u')';
    deepChoice = QStringLiteral("a + (") + deepChoice + u')';
  }
  // Each key holds a different kind of value. The text "0" is false, so !f is true and f ? 1 : x
  // picks x, which comes back as the untouched text " 2 " because a conditional converts its
  // condition but not its branches.
  const char* vars = R"({"a": 1, "i": 3, "t": true, "f": "0", "s": [1, 2.5], "m": {"value": 4}, "x": " 2 "})";
  const struct {
    QString formula;
    Value want;
  } cases[] = {
      {deepSum, 41.0},
      {deepSum + QStringLiteral(" > 40"), true},
      {deepChoice, 42.5},
      {QStringLiteral("i"), 3},
      {QStringLiteral("-s"), -2.5},
      {QStringLiteral("!f"), true},
      {QStringLiteral("!t"), false},
      {QStringLiteral("(i > 2) == t"), true},
      {QStringLiteral("(i > 2) + 1"), 2.0},
      {QStringLiteral("m * x"), 8.0},
      {QStringLiteral("x == 2"), true},
      {QStringLiteral("t ? m : s"), js(R"({"value": 4})")},
      {QStringLiteral("f ? 1 : x"), " 2 "},
      {QStringLiteral("Pi > 3 && s"), true},
      {QStringLiteral("T ? I : 0"), 3},
      {QStringLiteral("m == 4"), true},
      {QStringLiteral("s != 2.5"), false},
      {QStringLiteral("x == m - 2"), true},
  };
  // Sums as deep as the stack's inline part and just past it, their
  // operands read and made.
  for (int depth = 14; depth <= 18; ++depth) {
    QString sum = QStringLiteral("i");
    // Alternating layers make a wrong operand order or a lost operand visible, which a plain sum
    // of ones might hide. For a depth of 4 the formula is a + (2 * (a + (i))), and the loop below
    // computes 3, 4, 8, 9 for it.
    for (int i = 1; i < depth; ++i) sum = (i % 2 ? QStringLiteral("a + (") : QStringLiteral("2 * (")) + sum + u')';
    double want = 3.0;
    for (int i = 1; i < depth; ++i) want = i % 2 ? 1.0 + want : 2.0 * want;
    const BlueprintExpressionResult result = run(sum, vars);
    EXPECT_EQ(result.value, Value(want)) << depth;
  }
  for (const auto& c : cases) {
    const BlueprintExpressionResult result = run(c.formula, vars);
    EXPECT_TRUE(result.ok()) << c.formula.left(40).toStdString() << ": " << result.error.toStdString();
    EXPECT_EQ(result.value, c.want) << c.formula.left(40).toStdString() << " gave "
                                    << result.value.debugString().toStdString();
  }
}

// The fused form of a formula of numbers and truth values gives exactly
// what the general interpreter gives, bit for bit (any NaN a NaN) and kind
// for kind, over
// operands of every kind a variable reads (signed zeros, NaN, infinities,
// integers, texts, truth values, containers, a missing variable); formulas
// it does not cover stay unfused.
TEST_F(BlueprintExpressionTest, FusedFormGivesWhatTheInterpreterGives) {
  // These formulas use arithmetic, ordering, logic and constants, with no equality and no
  // conditional. Some stress a single point: -0 * a the sign of zero, A + b a name in another
  // case, a + d a variable that is never supplied.
  const char* fused[] = {
      "a - (a - b) * 0.5",
      "a + (b - a) * 0.5",
      "a and b <= c and c > 0",
      "not a and b >= c and c > 0",
      "a / b",
      "b / a",
      "a % b",
      "-a % 3",
      "- -a",
      "-(a)",
      "!a",
      "!!b",
      "not 0 or a",
      "-true + a",
      "a * 2 > b || c < 1",
      "(a + b) * (b - c) / (c + 1)",
      "a <= b and b <= c",
      "-0 * a",
      "!(a - b)",
      "2 * 3 + a",
      "true",
      "-5",
      "Pi * a",
      "A + b",
      "a && (b || c)",
      "a - b - c",
      "a + d",
      "a * a - b",
      "a and a + 1 > b",
      "!a + a",
      "not c or c * 2 < b",
  };
  // These stay with the general interpreter: a bare variable, also in parentheses, returns its
  // value in its own kind, equality also compares texts, and a conditional hands on a branch. The
  // last row shows that a conditional stays plain even when both branches are numbers.
  const char* plain[] = {"a", "(b)", "a == b", "a != 1", "a ? b : c", "1 ? a : b", "a > 1 ? 2 : 3"};
  // This series reads as its last element, so it brings a negative zero in from a container. The
  // empty one has no scalar at all and reads as 0 in arithmetic.
  Value series = Value(RealSeries{1.0, -0.0});
  Value empty = Value(RealSeries{});
  const Value operands[] = {
      0.0,
      -0.0,
      1.0,
      -1.0,
      2.5,
      std::nan(""),
      INFINITY,
      -INFINITY,
      3,
      0,
      true,
      false,
      "2",
      " -0 ",
      "abc",
      "true",
      "1",
      Value(),
      series,
      empty,
      js("[1, 2]"),
      js("[]"),
      js(R"({"value": 4})"),
      js(R"({"value": "x"})"),
      js(R"({"close": -0.5})"),
      js(R"({"other": 1})"),
  };
  // Value equality is not strict enough here. Kinds are compared first, so that an integer 1, a
  // real 1.0 and a truth value cannot pass for each other, and only reals go on to the bit
  // comparison.
  const auto same = [](const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (!a.isReal()) return a == b;
    // A NaN's sign and payload are the hardware's pick of the operands'.
    if (std::isnan(a.toDouble())) return std::isnan(b.toDouble());
    // The operator == calls 0.0 and -0.0 equal, while their bits differ. A lost sign would matter
    // later, since dividing by it or printing it can give another result.
    return std::bit_cast<quint64>(a.toDouble()) == std::bit_cast<quint64>(b.toDouble());
  };
  const size_t n = std::size(operands);
  for (const char* formula : fused) {
    const auto program = BlueprintExpressionProgram::compile(formula);
    // The reference for the comparison is the same formula compiled without fusing. Both flags are
    // asserted first, because two programs of the same form would agree without proving anything.
    const auto unfused = BlueprintExpressionProgram::compileUnfused(formula);
    ASSERT_TRUE(program->isFused()) << formula;
    ASSERT_FALSE(unfused->isFused()) << formula;
    // The counter is read as a three-digit number in base n, one digit each for a, b and c. With
    // the 26 operands above, i = 730 gives the digits 2, 2 and 1: a and b are 1.0 and c is -0.0.
    for (size_t i = 0; i < n * n * n; ++i) {
      ValueMap variables;
      variables.emplace(QStringLiteral("a"), operands[i % n]);
      variables.emplace(QStringLiteral("b"), operands[i / n % n]);
      // The variable is left out whenever its digit is a multiple of 5, which brings in the
      // unknown-variable path. Both forms then have to report the same error text.
      if (i / n / n % 5) variables.emplace(QStringLiteral("c"), operands[i / n / n]);  // now and then missing
      const BlueprintExpressionResult got = program->evaluate(variables);
      const BlueprintExpressionResult want = unfused->evaluate(variables);
      // The number form: the number a number formula makes of the value,
      // != 0 the truth a truth formula makes of it; none where a variable
      // has no exact key.
      const MapOf held(variables, *program);
      // An arbitrary marker: when the number form declines, it must leave the output untouched,
      // and the check for 1234.5 below would notice a write.
      double number = 1234.5;
      bool allExact = true;
      // The number form looks names up by exact key alone. A name in another case, or one that is
      // missing, makes it return false, although the general evaluation may still find the former.
      for (size_t k = 0; k < program->names().size(); ++k) allExact = allExact && held.exact(static_cast<int>(k));
      ASSERT_EQ(program->evaluateNumber(held, number), allExact) << formula << " case " << i;
      if (allExact) {
        ASSERT_TRUE(want.ok()) << formula << " case " << i;
        ASSERT_TRUE(same(Value(number), Value(expression::toDouble(want.value)))) << formula << " case " << i;
        // NaN fits this rule too: NaN != 0.0 holds, and the truth conversion also counts NaN as
        // true.
        ASSERT_EQ(number != 0.0, expression::toBool(want.value)) << formula << " case " << i;
      } else {
        ASSERT_EQ(number, 1234.5) << formula << " case " << i;
      }
      ASSERT_EQ(got.error, want.error) << formula << " case " << i;
      ASSERT_TRUE(same(got.value, want.value))
          << formula << " case " << i << ": " << got.value.debugString().toStdString() << " against "
          << want.value.debugString().toStdString();
    }
  }
  for (const char* formula : plain) {
    const auto program = BlueprintExpressionProgram::compile(formula);
    EXPECT_FALSE(program->isFused()) << formula;
    ValueMap variables;
    // Plain numbers under exact keys for all three names, so a refusal below comes from the
    // formula's form and not from its variables.
    for (const char* name : {"a", "b", "c"}) variables.emplace(QString::fromLatin1(name), 1.0);
    double number = 0.0;
    EXPECT_FALSE(program->evaluateNumber(MapOf(variables, *program), number)) << formula;
  }
  // A formula that fails to compile still gives a program object that can be asked, and it counts
  // as unfused.
  EXPECT_FALSE(BlueprintExpressionProgram::compile("a +")->isFused());
}

// A parsed program serves every later evaluation: values and errors follow
// the variables of each call.
TEST_F(BlueprintExpressionTest, ACachedProgramFollowsEachCallsVariables) {
  // The cache is keyed by the formula text. Equal pointers for the same text show that the second
  // request did not compile again.
  BlueprintExpressionCache cache;
  const BlueprintExpressionProgramPtr program = cache.program("a > b ? a : c");
  EXPECT_EQ(cache.program("a > b ? a : c"), program);
  const Value first = js("{\"a\": 3, \"b\": 1, \"c\": 0}");
  const Value second = js("{\"a\": 0, \"b\": 1, \"c\": \"x\"}");
  const Value third = js("{\"a\": 3, \"b\": 1}");
  EXPECT_EQ(program->evaluate(first.asMap()).value, Value(3));
  EXPECT_EQ(program->evaluate(second.asMap()).value, Value("x"));
  // The condition 3 > 1 picks a, yet the missing c is an error, because the names of both branches
  // have to resolve.
  EXPECT_EQ(program->evaluate(third.asMap()).error, QStringLiteral("Unknown variable: c"));
  // Each number is a new formula text, so these requests exceed the capacity whatever was stored
  // before, and the first program is no longer the one handed out.
  for (int i = 0; i < BlueprintExpressionCache::kMaxEntries + 5; ++i) cache.program(QString::number(i));
  EXPECT_NE(cache.program("a > b ? a : c"), program);  // started over, still correct
}

// A container's scalar is read where it stands (a list's last element, a
// map's first present scalar key, however deep); every conversion sees the
// same scalar, an integer series' element keeps its kind, and a present key
// whose value has no scalar ends the search.
TEST_F(BlueprintExpressionTest, ScalarConversions) {
  // The first row shows the descent: latest leads to a list, its last element is a map, and result
  // there gives 7. In "empty first key" the value key is present but holds an empty list, so the
  // search stops with null and never reaches the 3 under close.
  const struct {
    const char* name;
    Value value;
    Value scalar;
    double number;
    // Truth is not derived from the number in the case of texts: " 1.5 " converts to 1.5 but is
    // not true, whereas the word TRUE gives both 1 and true.
    bool truth;
  } cases[] = {
      {"nested", js(R"({"latest": [1, {"result": 7}]})"), 7, 7.0, true},
      {"no scalar key", js(R"({"other": 1})"), Value(), 0.0, false},
      {"real series", Value(RealSeries{1.0, 2.5}), 2.5, 2.5, true},
      {"real series ending in zero", Value(RealSeries{1.0, -0.0}), -0.0, -0.0, false},
      {"empty real series", Value(RealSeries{}), Value(), 0.0, false},
      {"series in a list in a map",
       Value::object({{QStringLiteral("value"), Value(ValueList{Value(RealSeries{4.0})})}}), 4.0, 4.0, true},
      {"empty series in a map", Value::object({{QStringLiteral("latest"), Value(RealSeries{})}}), Value(), 0.0, false},
      {"map of no scalar in a list", js(R"([1, {"other": 2}])"), Value(), 0.0, false},
      {"empty map in a map", Value::object({{QStringLiteral("value"), Value::object({})}}), Value(), 0.0, false},
      {"integer series", Value(IntSeries{4, 0}), Value(qint64{0}), 0.0, false},
      {"empty list", js("[]"), Value(), 0.0, false},
      {"empty first key", js(R"({"value": [], "close": 3})"), Value(), 0.0, false},
      {"numeric text", js(R"({"close": [" 1.5 "]})"), " 1.5 ", 1.5, false},
      {"truth word", js(R"({"signal": ["TRUE"]})"), "TRUE", 1.0, true},
      {"series in a map", Value::object({{QStringLiteral("series"), Value(RealSeries{3.0, -2.0})}}), -2.0, -2.0, true},
      {"truth in a list", js("[0, true]"), true, 1.0, true},
      // "value" is asked for first wherever it stands; a key that only
      // begins like it is another key.
      {"value first beside its line", js(R"({"value": 5, "series": [1, 2]})"), 5, 5.0, true},
      {"value after another scalar key", js(R"({"latest": 1, "value": 2})"), 2, 2.0, true},
      {"a longer key first", js(R"({"values": 1, "close": 3})"), 3, 3.0, true},
      {"a shorter key first", js(R"({"val": 1, "value": 0})"), 0, 0.0, false},
      // A leading "value" of every other kind reads as the look-up does.
      {"integer value first", js(R"({"value": 3, "series": [1]})"), 3, 3.0, true},
      {"numeric text first", js(R"({"value": " 2 ", "close": 9})"), " 2 ", 2.0, false},
      {"truth first", js(R"({"value": true, "close": 0})"), true, 1.0, true},
      {"null first", js(R"({"value": null, "close": 9})"), Value(), 0.0, false},
      {"series first", Value::object({{QStringLiteral("value"), Value(RealSeries{1.0, 6.0})}}), 6.0, 6.0, true},
      {"map first", js(R"({"value": {"close": 8}, "close": 9})"), 8, 8.0, true},
  };
  for (const auto& c : cases) {
    const Value scalar = expression::resolveScalar(c.value);
    EXPECT_EQ(scalar, c.scalar) << c.name;
    // Checked apart from equality, which also matches values of different kinds. The zero of an
    // integer series must stay an integer.
    EXPECT_EQ(scalar.kind(), c.scalar.kind()) << c.name;
    EXPECT_EQ(expression::toDouble(c.value), c.number) << c.name;
    EXPECT_EQ(expression::toBool(c.value), c.truth) << c.name;
    // Equality resolves its operands itself, so a container equals its own scalar. The rows
    // without a scalar compare equal to null in the same way.
    EXPECT_TRUE(expression::equals(c.value, c.scalar)) << c.name;
  }
  // Both sides are containers here: the map resolves to 2 and the list to the text " 2 ", and
  // these match as numbers.
  EXPECT_TRUE(expression::equals(js(R"({"value": 2})"), js(R"([" 2 "])")));
  EXPECT_TRUE(expression::equals(js(R"([" x "])"), "x"));
  EXPECT_FALSE(expression::equals(js(R"({"value": "x"})"), Value(RealSeries{1.0})));
  // NaN is not zero and therefore true, yet it does not equal itself in the last check of this
  // test.
  EXPECT_TRUE(expression::toBool(std::nan("")));
  EXPECT_TRUE(expression::toBool(Value(RealSeries{0.0, std::nan("")})));
  EXPECT_TRUE(std::isnan(expression::toDouble(Value(RealSeries{1.0, std::nan("")}))));
  EXPECT_FALSE(expression::toBool("yes"));
  EXPECT_TRUE(expression::toBool(" TRUE "));
  EXPECT_EQ(expression::toDouble(Value()), 0.0);
  EXPECT_FALSE(expression::equals(std::nan(""), std::nan("")));
}

class BlueprintExpressionNodeTest : public BlueprintExpressionTest {
 protected:
  static BlueprintNodePtr node(const char* schemaId, const char* params) {
    return BlueprintNodeInstance::create("n1", QString::fromUtf8(schemaId), {}, {}, js(params));
  }
};

// An alias adds a second name for an input and keeps the first, so price > 1 && a > 1 reads one
// value twice. It has no effect when the input is absent, when the name is a constant such as PI,
// or when the node has no such port, as with aliasI.
TEST_F(BlueprintExpressionNodeTest, AliasesNameTheVariablePorts) {
  const struct {
    const char* schemaId;
    const char* params;
    const char* inputs;
    Value want;
    // An empty text stands for success. Rows with an error expect the value 0, the same as a plain
    // failed evaluation.
    const char* error;
  } cases[] = {
      {"bool.expression", "{\"expression\": \"price > 1 && a > 1\", \"aliasA\": \" price \"}", "{\"a\": 2}", true, ""},
      {"bool.expression", "{\"expression\": \"PI\", \"aliasA\": \"PI\"}", "{\"a\": 2}", 3.141592653589793, ""},
      {"bool.expression", "{\"expression\": \"p\", \"aliasB\": \"p\"}", "{\"a\": 2}", 0, "Unknown variable: p"},
      {"logic.ternary", "{\"expression\": \"h2\", \"aliasH\": \"h2\"}", "{\"h\": 8}", 8, ""},
      {"logic.ternary", "{\"expression\": \"i2\", \"aliasI\": \"i2\"}", "{\"i\": 9}", 0, "Unknown variable: i2"},
      // An alias that names another input replaces its value.
      {"math.expression", "{\"expression\": \"b\", \"aliasA\": \"b\"}", "{\"a\": 1, \"b\": 2}", 1, ""},
      // Only an alias whose input is present counts; of two, the later one.
      {"math.expression", "{\"expression\": \"b\", \"aliasA\": \"b\"}", "{\"b\": 2}", 2, ""},
      {"math.expression", "{\"expression\": \"z\", \"aliasA\": \"z\", \"aliasB\": \"z\"}",
       "{\"a\": 1, \"b\": 2}", 2, ""},
      {"math.expression", "{\"expression\": \"z\", \"aliasA\": \"z\", \"aliasB\": \"z\"}", "{\"a\": 1}", 1,
       ""},
      // A name in another case finds an alias too.
      {"math.expression", "{\"expression\": \"Z\", \"aliasA\": \"z\"}", "{\"a\": 3}", 3, ""},
      {"math.expression", "{\"expression\": 5}", "{}", 5.0, ""},
      {"math.expression", "{}", "{}", 0, "Expression is empty"},
      {"tool.number_expr", "{\"expression\": \"v27 * 2\", \"__variableKeys\": \"a, v27\", \"aliasV27\": \"w\"}",
       "{\"v27\": 4}", 8.0, ""},
  };
  for (const auto& c : cases) {
    const BlueprintNodePtr n = node(c.schemaId, c.params);
    const Value inputs = js(c.inputs);
    const BlueprintExpressionResult result = expression::evaluate(inputs, *n);
    EXPECT_EQ(result.value, c.want) << c.params;
    EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.params;
    // Aliases are added to a set of variables built for the evaluation. Writing them into the
    // inputs would change what a caller sees when it uses the same map again.
    EXPECT_EQ(inputs, js(c.inputs));  // the caller's map is untouched
    // A plan's prepared node gives the same result.
    if (const auto prepared = expression::prepareFormula(*n)) {
      const BlueprintExpressionResult same = expression::evaluate(inputs, *n, nullptr, &*prepared);
      EXPECT_EQ(same.value, c.want) << c.params;
      EXPECT_EQ(same.error, QString::fromUtf8(c.error)) << c.params;
    }
  }
  // The result keeps the port's own key beside the alias, which lets a formula use either name.
  const ValueMap variables = expression::buildVariables(js("{\"a\": 1}"), *node("bool.expression", "{\"aliasA\": \"x\"}"));
  EXPECT_EQ(Value(variables), js("{\"a\": 1, \"x\": 1}"));
  EXPECT_TRUE(expression::isReservedIdentifier(" Not "));
  // Reserved words are trimmed and compared without regard to case, but as whole words, so a name
  // that merely begins with "not" stays usable.
  EXPECT_FALSE(expression::isReservedIdentifier("note"));
}

// Series of different lengths are lined up at their newest end. In the first row b has seven
// values, so the last seven of a, 4 to 10, are added to them: 4 + 1 = 5 up to 10 + 2 = 12. A plain
// number such as k = 10 is repeated for each bar.
TEST_F(BlueprintExpressionNodeTest, SeriesEvaluationIsEndAligned) {
  const struct {
    const char* expression;
    const char* inputs;
    // No result is expected when no input is a series, when a name is unknown, or when fewer than
    // two bars are left. With x as NaN, a > 1 ? x : a keeps one bar and gives nothing, while the
    // infinity row keeps 1 and 2 and does give a series.
    std::optional<RealSeries> want;
  } cases[] = {
      {"a + b", "{\"a\": [1,2,3,4,5,6,7,8,9,10], \"b\": [1,1,1,1,1,1,2]}", RealSeries{5, 6, 7, 8, 9, 10, 12}},
      {"a * k", "{\"a\": {\"close\": [1, 2, 3]}, \"k\": 10}", RealSeries{10, 20, 30}},
      {"1 / a", "{\"a\": [0, 2, 4]}", RealSeries{0, 0.5, 0.25}},
      {"a", "{\"a\": [1, \"x\", 3]}", RealSeries{1, 3}},
      {"a + b", "{\"a\": [1, 2, 3], \"b\": [5]}", std::nullopt},
      {"a", "{\"a\": 5}", std::nullopt},
      {"a + q", "{\"a\": [1, 2, 3]}", std::nullopt},
      {"a", "{\"a\": {\"series\": [\"x\", \"y\"], \"close\": [1, 2]}}", std::nullopt},
      {"a", "{\"a\": {\"ohlcv\": {\"close\": [1, 2]}}}", RealSeries{1, 2}},
      // Results that are no finite number leave their bar out, without a gap.
      {"a > 1 ? x : a", "{\"a\": [1, 2, 3], \"x\": \"NaN\"}", std::nullopt},
      {"a > 2 ? x : a", "{\"a\": [1, 2, 3], \"x\": \"Infinity\"}", RealSeries{1, 2}},
  };
  for (const auto& c : cases) {
    // The expression is pasted into JSON text as it is, so a row's formula must not contain double
    // quotes or backslashes.
    const BlueprintNodePtr n =
        node("math.expression", QStringLiteral("{\"expression\": \"%1\"}").arg(c.expression).toUtf8().constData());
    const std::optional<Value> got = expression::evaluateNumericSeries(js(c.inputs), *n);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.expression << " " << c.inputs;
    if (!got) continue;
    EXPECT_EQ(got->value("series"), Value(*c.want)) << c.expression << " " << c.inputs;
    // The single value repeats the newest bar, which lets the result serve as a number as well.
    // Calling back() needs a series with elements, and each expected series above has some.
    EXPECT_EQ(got->value("value"), Value(c.want->back())) << c.expression;
  }
}

// Bar i holds the value i, so a result tells which bar it came from. The first kept value 1001 is
// 1000 + 1, meaning bars 0 to 999 were dropped, and bars 1000 to 6999 leave 6000 results ending in
// 7000.
TEST_F(BlueprintExpressionNodeTest, SeriesEvaluationCoversAtMostTheLastBars) {
  RealSeries a(7000);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<double>(i);
  BlueprintExpressionCache cache;
  const std::optional<Value> got = expression::evaluateNumericSeries(
      Value::object({{"a", Value(a)}}), *node("math.expression", "{\"expression\": \"a + 1\"}"), &cache);
  ASSERT_TRUE(got.has_value());
  const RealSeries& series = got->get("series").asRealSeries();
  ASSERT_EQ(series.size(), static_cast<size_t>(expression::kMaxSeriesBars));
  EXPECT_EQ(series.front(), 1001.0);
  EXPECT_EQ(got->value("value"), Value(7000.0));
}

}  // namespace
}  // namespace kw
