/*
 * Exercises indicator evaluation from three sides: dispatch by node id, agreement between the
 * evaluators and the node catalog, and the parsing and state helpers that stand between raw inputs
 * and an evaluator. Each test builds params, inputs and a state map, passes them to the registry
 * or to a context, and compares both the returned values and what is left in the state. The state
 * is the one argument that is written to, so tests that must not influence each other's results
 * start from a fresh one. The catalog tests walk the live catalog instead of a fixed list, so a
 * node type added there is covered without a change here.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/indicators/indicator_test_support.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/catalog_test_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using indicators::parseDouble;
using indicators::parseInt;
using indicators::parseSeries;
using indicators::readStateSeries;
using test::reals;

// NaN is unequal to itself, so it can stand as an input in the case tables below, but an expected
// NaN has to be checked with std::isnan.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Takes the digits as text so that a table can hold integers beyond the range of qint64.
Value big(const char* digits) { return Value(BigInteger::fromDecimal(digits).value()); }

TEST(IndicatorRegistryTest, UnknownOrMiscasedIdsGiveNothingAndLeaveTheState) {
  for (const char* id : {"event.on_bar", "INDICATOR.SMA", "indicator.Sma", "indicator.", ""}) {
    // The state starts with an entry so that a failed lookup which cleared or replaced it would
    // show, not only one that added a key.
    Value state = Value::object({{"k", 1}});
    EXPECT_FALSE(
        BlueprintIndicatorRegistry::evaluateNode(QString::fromUtf8(id), "n1", Value::map(), Value::map(), state)
            .has_value())
        << id;
    EXPECT_EQ(state, Value::object({{"k", 1}}));
  }
}

// A node type's output map is reused once its caller let go of it: an
// output still held keeps what it said, also across other node types and
// ids asked in between (the registry's last-id memo).
TEST(IndicatorRegistryTest, AHeldOutputKeepsItsValuesWhenTheTypeIsEvaluatedAgain) {
  // Each call has a state of its own, so a change seen in an earlier result can only come from the
  // output itself being reused. The optional is dereferenced unchecked: pass only ids the registry
  // knows.
  const auto evaluate = [](const char* id, const RealSeries& closes) {
    Value state = Value::map();
    const Value inputs = Value::object({{"series", Value(closes)}});
    return *BlueprintIndicatorRegistry::evaluateNode(QString::fromUtf8(id), "n1", Value::map(), inputs, state);
  };
  const RealSeries rising{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const RealSeries falling(rising.rbegin(), rising.rend());
  for (const char* id : {"indicator.momentum", "indicator.williams_r", "indicator.aroon"}) {
    const Value first = evaluate(id, rising);
    // Taken before any further evaluation, as the record of what the first output said.
    const Value kept = first.deepCopy();
    EXPECT_FALSE(evaluate("indicator.sma", falling).isNull());
    EXPECT_EQ(BlueprintIndicatorRegistry::evaluatorFor(QStringLiteral("indicator.unknown")), nullptr);
    const Value second = evaluate(id, falling);
    const Value third = evaluate(id, rising);  // while `second` is held
    EXPECT_EQ(first, kept) << id;
    // The check that gives the one above its force: if both inputs gave equal outputs, an
    // overwritten first result would look the same as a preserved one.
    EXPECT_NE(second, first) << id;
    EXPECT_EQ(third, first) << id;
  }
}

// Adds nothing to its base; TEST_F takes the suite's name from the fixture, so the catalog tests
// get a suite of their own.
class IndicatorCatalogTest : public test::CatalogLocaleTest {};

// Every indicator node type of the catalog has an evaluator, and an
// unconnected node answers on exactly the catalog's output ports.
TEST_F(IndicatorCatalogTest, EveryCatalogIndicatorEvaluatesOnItsOutputPorts) {
  int count = 0;
  for (const BlueprintNodeSchemaPtr& schema : *BlueprintNodeCatalog::instance().schemas()) {
    if (schema->category != BlueprintNodeCategory::indicator) continue;
    ++count;
    ASSERT_NE(BlueprintIndicatorRegistry::evaluatorFor(schema->id), nullptr) << schema->id.toStdString();
    Value state = Value::map();
    const std::optional<Value> out =
        BlueprintIndicatorRegistry::evaluateNode(schema->id, "n1", Value::map(), Value::map(), state);
    // Stops the test here because the optional is dereferenced below.
    ASSERT_TRUE(out.has_value());
    QStringList want;
    for (const BlueprintPortSchemaPtr& port : schema->outputs) want << port.get()->key;
    QStringList got;
    for (const auto& [key, value] : out->asMap()) got << key;
    // The lists are compared in order, so an evaluator's map has to yield its keys in the order in
    // which the schema lists its output ports.
    EXPECT_EQ(got, want) << schema->id.toStdString();
  }
  // The loop alone would also pass on a catalog with no indicators in it, or with fewer than the
  // registry counts.
  EXPECT_EQ(count, BlueprintIndicatorRegistry::kIndicatorCount);
}

// The evaluators' fallbacks and clamps are the catalog's defaults and
// limits: a node with every parameter at its default evaluates like one with
// none, and a value beyond a limit like the limit itself.
TEST_F(IndicatorCatalogTest, EvaluatorDefaultsAndClampsMatchTheCatalog) {
  RealSeries walk;
  // A swing of 2 * pi / 0.37, about 17 bars, on a slow rise, with a seven-bar sawtooth on top. It
  // is computed without random numbers, so runs with different parameters see the same bars.
  for (int i = 0; i < 700; ++i) walk.push_back(100.0 + 10.0 * std::sin(i * 0.37) + 0.05 * i + (i % 7) * 0.3);
  // One evaluation per bar over a full swing of the series, so that the
  // nodes that work from their own past show their parameters too.
  auto evaluate = [&](const QString& id, const Value& params) {
    // One state is carried through all the bars of a run, but each run starts empty, so a run with
    // one set of parameters leaves nothing behind for the next.
    Value state = Value::map();
    ValueList outputs;
    // Lengths 600 to 617 are 18 evaluations, just over one swing, and stay within the 700 bars of
    // the walk.
    for (ptrdiff_t length = 600; length <= 617; ++length) {
      const Value inputs = test::seriesInputs(Value(RealSeries(walk.begin(), walk.begin() + length)));
      outputs.push_back(BlueprintIndicatorRegistry::evaluateNode(id, "n1", params, inputs, state).value());
    }
    return Value(outputs);
  };
  for (const BlueprintNodeSchemaPtr& schema : *BlueprintNodeCatalog::instance().schemas()) {
    if (schema->category != BlueprintNodeCategory::indicator) continue;
    const std::string id = schema->id.toStdString();
    Value defaults = Value::map();
    for (const BlueprintParamSchemaPtr& param : schema->params) defaults.insert(param->key, param->defaultValue);
    EXPECT_EQ(evaluate(schema->id, defaults), evaluate(schema->id, Value::map())) << id;

    for (const BlueprintParamSchemaPtr& param : schema->params) {
      struct Limit {
        Value at;
        Value beyond;
      };
      // Bounds that are not numbers are left out. A parameter without a numeric bound therefore
      // never sets `changes`, and fails the last check unless it is one of the exempt ones.
      std::vector<Limit> limits;
      if (param->min.isNumber()) limits.push_back({param->min, param->min.toDouble() - 1000.0});
      if (param->max.isNumber()) limits.push_back({param->max, param->max.toDouble() + 1000.0});
      bool changes = false;
      for (const Limit& limit : limits) {
        // Each variant is made from its own copy, so that `defaults` still holds the defaults for
        // the next limit and for the comparison below.
        Value at = defaults.deepCopy();
        at.insert(param->key, limit.at);
        Value beyond = defaults.deepCopy();
        beyond.insert(param->key, limit.beyond);
        const Value atLimit = evaluate(schema->id, at);
        EXPECT_EQ(evaluate(schema->id, beyond), atLimit)
            << id << " " << param->key.toStdString() << " at " << limit.at.debugString().toStdString();
        // One limit that alters the output is enough, since a default may itself sit at a limit.
        // Once a change is found, the short circuit saves the run with the defaults; the clamp
        // check above still runs for each limit.
        changes = changes || atLimit != evaluate(schema->id, defaults);
      }
      // Every parameter is read, save WaveTrend's two levels (shown in the
      // editor, used by no output).
      const bool unused = schema->id == u"indicator.wavetrend" && param->key.startsWith(u"over");
      // Works both ways: a parameter in use has to change some output, and an exempt one must
      // change none, so wiring up an exempt level fails here until the exemption is removed.
      EXPECT_NE(changes, unused) << id << " " << param->key.toStdString();
    }
  }
}

TEST(IndicatorContextTest, ParseDoubleReadsNumbersTextsAndTruthValues) {
  struct Case {
    Value input;
    double want;
  };
  // The fallback 9.0 is not the value of any input here, so a 9.0 means that the input was
  // refused. Spaces around a number are accepted, a decimal comma is not, and a big integer is
  // rounded to a double.
  const Case cases[] = {
      {2.5, 2.5},           {7, 7.0},
      {" -1.5e2 ", -150.0}, {".5", 0.5},
      {"Infinity", kInf},   {"-Infinity", -kInf},
      {"abc", 9.0},         {"", 9.0},
      {"1,5", 9.0},         {true, 1.0},
      {false, 0.0},         {Value(), 9.0},
      {Value::list(), 9.0}, {Value::map(), 9.0},
      {big("-123456789012345678901234567890"), -1.2345678901234568e29},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDouble(c.input, 9.0), c.want) << c.input.debugString().toStdString();
  EXPECT_TRUE(std::isnan(parseDouble(" NaN ", 9.0)));
}

TEST(IndicatorContextTest, ParseIntTruncatesNumbersAndReadsOnlyIntegerTexts) {
  struct Case {
    Value input;
    qint64 want;
  };
  // Numbers are cut toward zero, so -14.9 gives -14, while a text must be an integer as written:
  // "14.0" takes the fallback 5 although the number 14.9 does not. NaN and infinity also fall
  // back, but finite values out of range saturate. In C++ converting such a double to an integer
  // is undefined, so the range has to be tested before the cast.
  const Case cases[] = {
      {14, 14},
      {14.9, 14},
      {-14.9, -14},
      {" 42 ", 42},
      {"-7", -7},
      {"0x1F", 31},
      {"14.0", 5},
      {"14.5", 5},
      {"1e3", 5},
      {true, 1},
      {false, 0},
      {Value(), 5},
      {kNaN, 5},
      {kInf, 5},
      {1e300, std::numeric_limits<qint64>::max()},
      {-1e300, std::numeric_limits<qint64>::min()},
      {big("9223372036854775808"), std::numeric_limits<qint64>::max()},
      {big("-9223372036854775809"), std::numeric_limits<qint64>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt(c.input, 5), c.want) << c.input.debugString().toStdString();
}

TEST(IndicatorContextTest, ParamsAreParsedThenRaisedToMinThenLoweredToMax) {
  Value state;
  auto intParam = [&](const Value& v) {
    const Value params = Value::object({{"period", v}});
    // The arguments after the key are the fallback 20, the minimum 2 and the maximum 500.
    return BlueprintIndicatorContext("n", params, Value::map(), state).intParam("period", 20, 2, 500);
  };
  EXPECT_EQ(intParam("0"), 2);
  EXPECT_EQ(intParam("900"), 500);
  // A text that cannot be parsed takes the fallback, not a limit; true is parsed as 1 first and
  // only then raised to 2.
  EXPECT_EQ(intParam("14.5"), 20);
  EXPECT_EQ(intParam(14.9), 14);
  EXPECT_EQ(intParam(true), 2);
  EXPECT_EQ(intParam(Value()), 20);

  auto doubleParam = [&](const Value& v) {
    const Value params = Value::object({{"multiplier", v}});
    return BlueprintIndicatorContext("n", params, Value::map(), state).doubleParam("multiplier", 3.0, 0.1, 20.0);
  };
  EXPECT_EQ(doubleParam("abc"), 3.0);
  EXPECT_EQ(doubleParam(-1), 0.1);
  EXPECT_EQ(doubleParam(25.0), 20.0);
  EXPECT_TRUE(std::isnan(doubleParam("NaN")));  // passes both comparisons
}

TEST(IndicatorContextTest, ParseSeriesTakesTheFirstPresentMapKeyAndKeepsOnlyNumbers) {
  // A value found in no case's input, so that a result of 7.0 shows the fallback was taken.
  const Value fallback = reals({7.0});
  struct Case {
    const char* what;
    Value input;
    RealSeries want;
    // Used by the cases that name no source.
    const char* source = "close";
  };
  // Unusable elements are dropped, not replaced, so the mixed list shrinks from five elements to
  // three and positions shift. For maps, the first key holding anything but null decides, even if
  // its list is empty: the search does not go on to "series". The source name is used at the outer
  // level only; a map found inside reads its close, hence 6.0 and not 1.0 for "high".
  const Case cases[] = {
      {"a single number", 105, {7.0}},
      {"a text", "1,2", {7.0}},
      {"an empty list", Value::list(), {7.0}},
      {"numbers", Value(ValueList{1, 2.5, -3}), {1.0, 2.5, -3.0}},
      {"mixed list", Value(ValueList{1, "2.5", "x", true, Value()}), {1.0, 2.5, 1.0}},
      {"nothing usable", Value(ValueList{"x", Value()}), {7.0}},
      {"integer series", Value(IntSeries{4, 5}), {4.0, 5.0}},
      {"empty real series", Value(RealSeries{}), {7.0}},
      {"bundle close", Value::object({{"open", reals({1})}, {"close", reals({2, 3})}}), {2.0, 3.0}},
      {"present empty close hides series", Value::object({{"close", Value::list()}, {"series", reals({1, 2})}}), {7.0}},
      {"null close is skipped", Value::object({{"close", Value()}, {"series", reals({1, 2})}}), {1.0, 2.0}},
      {"closes last", Value::object({{"closes", Value(ValueList{"8"})}}), {8.0}},
      {"lower-cased source first", Value::object({{"close", reals({1})}, {"high", reals({9})}}), {9.0}, " High "},
      {"source as given", Value::object({{"Close", reals({4})}}), {4.0}, "Close"},
      {"a map inside a map reads its close",
       Value::object({{"series", Value::object({{"close", reals({6})}, {"high", reals({1})}})}}),
       {6.0},
       "high"},
      {"no key", Value::object({{"volume", reals({1})}}), {7.0}},
  };
  for (const Case& c : cases) {
    const Value got = parseSeries(c.input, fallback, QString::fromUtf8(c.source));
    // asRealSeries() below relies on this type, also when the fallback was taken.
    ASSERT_TRUE(got.isRealSeries()) << c.what;
    EXPECT_EQ(got.asRealSeries(), c.want) << c.what;
  }
}

TEST(IndicatorContextTest, ParseSeriesSharesARealSeriesInsteadOfCopyingIt) {
  const Value closes = reals({1, 2, 3});
  const Value bundle = Value::object({{"close", closes}});
  // Tests identity, not equality: a copy with the same numbers would fail. The result can thus be
  // the caller's own series, to be read and not altered.
  EXPECT_TRUE(parseSeries(bundle, reals({7}), "close").sameRef(closes));
}

TEST(IndicatorContextTest, SeriesInputFallsBackToAHundredToAHundredAndTwo) {
  Value state;
  // No port, a bare number and an empty list all count as no series; 105 is not taken as a history
  // of one bar.
  for (const Value& inputs : {Value::map(), test::seriesInputs(105), test::seriesInputs(Value::list())}) {
    const Value got = BlueprintIndicatorContext("n", Value::map(), inputs, state).seriesInput();
    EXPECT_EQ(got.asRealSeries(), (RealSeries{100.0, 101.0, 102.0}));
  }
}

TEST(IndicatorContextTest, PriceInputsPreferOwnPortsOverTheSeriesBundle) {
  Value state;
  const Value bundle = Value::object({{"close", reals({1, 2})}, {"high", reals({3, 4})}, {"low", reals({0, 1})}});
  const Value inputs = Value::object({{"series", bundle}, {"high", reals({9, 9, 9})}, {"low", Value()}});
  const auto prices = BlueprintIndicatorContext("n", Value::map(), inputs, state).priceInputs();
  EXPECT_EQ(prices.close.asRealSeries(), (RealSeries{1, 2}));
  // The three series are not cut to a common length: high has three bars here and close two, so
  // code that indexes them together needs a bound of its own.
  EXPECT_EQ(prices.high.asRealSeries(), (RealSeries{9, 9, 9}));
  EXPECT_EQ(prices.low.asRealSeries(), (RealSeries{0, 1}));  // a null port reads the bundle

  // A plain list serves as all three; unusable high and low take the close.
  const Value plain = Value::object({{"series", reals({5, 6})}, {"high", "x"}});
  const auto fromList = BlueprintIndicatorContext("n", Value::map(), plain, state).priceInputs();
  EXPECT_EQ(fromList.high.asRealSeries(), (RealSeries{5, 6}));
  EXPECT_EQ(fromList.low.asRealSeries(), (RealSeries{5, 6}));
  // With nothing connected the close is itself the default series, and high and low follow it.
  const auto none = BlueprintIndicatorContext("n", Value::map(), Value::map(), state).priceInputs();
  EXPECT_EQ(none.high.asRealSeries(), (RealSeries{100, 101, 102}));
}

TEST(IndicatorContextTest, ReadStateSeriesConvertsOtherListsAndStoresThemBack) {
  Value state = Value::object({{"texts", Value(ValueList{"1", "x", "3"})},
                               {"numbers", Value(ValueList{1, 2.5})},
                               {"ints", Value(IntSeries{4})},
                               {"text", "1,2"}});
  // The text "x" is dropped, so three stored entries become two.
  EXPECT_EQ(readStateSeries(state, "texts"), reals({1.0, 3.0}));
  EXPECT_EQ(state.value("texts"), reals({1.0, 3.0}));
  EXPECT_EQ(readStateSeries(state, "numbers"), reals({1.0, 2.5}));
  // The type in the state is checked too: with the converted series stored, later reads need no
  // conversion.
  EXPECT_TRUE(state.value("numbers").isRealSeries());
  EXPECT_EQ(readStateSeries(state, "ints"), reals({4.0}));
  EXPECT_TRUE(state.value("ints").isRealSeries());

  // Anything else reads as empty and stores nothing until the next append.
  EXPECT_EQ(readStateSeries(state, "text"), Value(RealSeries{}));
  EXPECT_EQ(readStateSeries(state, "missing"), Value(RealSeries{}));
  EXPECT_EQ(state.value("text"), Value("1,2"));
  EXPECT_FALSE(state.contains("missing"));
}

TEST(IndicatorContextTest, AppendStateValueKeepsTheNewestFourHundredInTheState) {
  Value state = Value::object({{"h", Value(RealSeries{})}});
  // The context is const, yet its appends land in the state it was given.
  const BlueprintIndicatorContext context("n", Value::map(), Value::map(), state);
  // Each value equals its index, so the front element tells how many old ones have been dropped.
  for (int i = 0; i < 400; ++i) context.appendStateValue("h", i);
  EXPECT_EQ(state.get("h").size(), 400);

  // An earlier copy of the state shares the history and keeps what it held.
  const Value earlier = state.shallowCopy();
  // The 401st value pushes out the 0, leaving 1 to 400. Dropping and appending within the shared
  // series would change `earlier` as well, so the history has to be separated before it is
  // written.
  const Value after = context.appendStateValue("h", 400);
  EXPECT_TRUE(after.sameRef(state.get("h")));
  ASSERT_EQ(after.size(), 400);
  EXPECT_EQ(after.asRealSeries().front(), 1.0);
  EXPECT_EQ(after.asRealSeries().back(), 400.0);
  ASSERT_EQ(earlier.get("h").size(), 400);
  EXPECT_EQ(earlier.get("h").asRealSeries().front(), 0.0);
  EXPECT_EQ(earlier.get("h").asRealSeries().back(), 399.0);

  // A missing key starts a new series and stores it; a list is converted
  // first, in its place among the keys.
  context.appendStateValue("new", 5);
  EXPECT_EQ(state.value("new"), reals({5}));
  Value listed = Value::object({{"l", Value(ValueList{1, "x", 2.5})}, {"after", 1}});
  BlueprintIndicatorContext("n", Value::map(), Value::map(), listed).appendStateValue("l", 7);
  // The conversion drops "x" before 7 is appended, which leaves three values, and the neighbouring
  // key is untouched.
  EXPECT_EQ(listed, Value::object({{"l", reals({1, 2.5, 7})}, {"after", 1}}));
}

}  // namespace
}  // namespace kw
