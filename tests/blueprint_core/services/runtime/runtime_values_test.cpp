#include "blueprint_core/services/runtime/runtime_values.h"

#include "foundation/json_reader.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw::runtime {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A loose value as JSON would give it.
Value js(const char* text) {
  json::ParseResult parsed = json::parse(QByteArray(text));
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value;
}

class Probe : public RunObject {
 public:
  QString typeName() const override { return QStringLiteral("probe"); }
};

TEST(RuntimeValuesTest, ToIntReadsLeniently) {
  const struct {
    Value in;
    qint64 want;
  } cases[] = {
      {7.9, 7},           {-7.9, -7},         {" 42 ", 42},    {"0x1F", 31},  {"3.5", -1},
      {true, 1},          {false, 0},         {js("[1]"), -1}, {Value(), -1}, {"99999999999999999999", -1},
      {kNaN, -1},         {kInf, -1},         {-kInf, -1},     {"+5", 5},     {js("{\"value\": 3}"), -1},
      {1e300, std::numeric_limits<qint64>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(toInt(c.in, -1), c.want) << c.in.debugString().toStdString();
  EXPECT_EQ(toInt(Value()), 0);
}

TEST(RuntimeValuesTest, ToDoubleReadsLeniently) {
  const struct {
    Value in;
    double want;
  } cases[] = {
      {" 1e3 ", 1000.0},
      {"-.5", -0.5},
      {"5.", 5.0},
      {"12,5", -1.0},
      {"1 2", -1.0},
      {false, 0.0},
      {true, 1.0},
      {js("[1, 2, \"3\"]"), 3.0},
      {js("[]"), -1.0},
      {Value(RealSeries{}), -1.0},
      {Value(IntSeries{4, 9}), 9.0},
      {js("{\"value\": \"2.5\"}"), 2.5},
      {js("{\"value\": null, \"close\": [1]}"), -1.0},
      {js("{\"close\": [4, 5]}"), 5.0},
      {js("{\"series\": 3, \"items\": [7]}"), 7.0},
      {js("{\"other\": [7]}"), -1.0},
      {js("[1, \"x\"]"), -1.0},
      {Value(std::make_shared<Probe>()), -1.0},
      {Value::secret("7"), -1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(toDouble(c.in, -1.0), c.want) << c.in.debugString().toStdString();
  EXPECT_TRUE(std::isnan(toDouble("NaN", -1.0)));
  EXPECT_EQ(toDouble("-Infinity", -1.0), -kInf);
}

TEST(RuntimeValuesTest, ToBoolReadsLeniently) {
  const struct {
    Value in;
    bool fallback;
    bool want;
  } cases[] = {
      {" TRUE ", false, true}, {"0", true, false},  {"yes", true, true},      {"yes", false, false},
      {0.0, true, false},      {-2, false, true},   {kNaN, false, true},      {Value(), true, true},
      {js("[true]"), false, false}, {"1", false, true}, {"False", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(toBool(c.in, c.fallback), c.want) << c.in.debugString().toStdString();
}

TEST(RuntimeValuesTest, IndexedNumbersClampTheIndex) {
  const Value loose = js("[1, null, \"x\", 4]");
  const struct {
    Value in;
    qint64 index;
    double want;
  } cases[] = {
      {loose, 0, 1.0},
      {loose, 1, -1.0},
      {loose, 2, -1.0},
      {loose, 9, 4.0},
      {loose, -3, 1.0},
      {js("[]"), 0, -1.0},
      {Value(RealSeries{}), 0, -1.0},
      {Value(IntSeries{}), 0, -1.0},
      {Value(RealSeries{1.5, 2.5}), 1, 2.5},
      {Value(IntSeries{3, 4}), 7, 4.0},
      {" 8 ", 5, 8.0},
      {true, 5, 1.0},
      {Value(), 0, -1.0},
      {js("{\"value\": 2, \"series\": [5, 6]}"), 0, 2.0},
      {js("{\"value\": null, \"series\": [5, 6]}"), 0, 5.0},
      {js("{\"series\": []}"), 0, -1.0},
      {js("{\"close\": [5]}"), 0, -1.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveIndexedNumericValue(c.in, c.index, -1.0), c.want)
        << c.in.debugString().toStdString() << " at " << c.index;
  }
  // A list of numbers hands out its NaN; a loose list never does.
  EXPECT_TRUE(std::isnan(resolveIndexedNumericValue(Value(RealSeries{kNaN}), 0, -1.0)));
  EXPECT_TRUE(std::isnan(resolveIndexedNumericValue(Value(ValueList{Value(1), Value(kNaN)}), 1, -1.0)));
  EXPECT_EQ(resolveIndexedNumericValue(Value(ValueList{Value("a"), Value(kNaN)}), 1, -1.0), -1.0);
}

TEST(RuntimeValuesTest, MarketPriceNeedsAPositivePriceOfTheNormalisedSymbol) {
  const Value prices = js("{\"BTCUSDT\": 50000.5, \"ETHUSDT\": 0.0, \"XRPUSDT\": -1}");
  EXPECT_EQ(resolveMarketPrice(prices, "btc-usdt-swap", 7.0), 50000.5);
  EXPECT_EQ(resolveMarketPrice(prices, "ETHUSDT", 7.0), 7.0);
  EXPECT_EQ(resolveMarketPrice(prices, "XRPUSDT", 7.0), 7.0);
  EXPECT_EQ(resolveMarketPrice(prices, "SOLUSDT", 7.0), 7.0);
  EXPECT_EQ(resolveMarketPrice(Value(), "BTCUSDT", 7.0), 7.0);
}

TEST(RuntimeValuesTest, StateSeriesConvertOnceAndShareTheStoredList) {
  Value state = Value::object({{"loose", js("[1, \"2\", \"x\", null]")},
                               {"ints", Value(IntSeries{1, 2})},
                               {"text", "abc"}});
  {
    Value first = stateSeries(state, "loose");
    EXPECT_EQ(first, Value(RealSeries{1.0, 2.0}));
    EXPECT_TRUE(state.value("loose").sameRef(first));
    Value second = stateSeries(state, "loose");
    EXPECT_TRUE(second.sameRef(first));
  }
  // A write goes through the state's own slot; the next read sees it.
  state.member("loose").mutableRealSeries().push_back(3.0);
  EXPECT_EQ(stateSeries(state, "loose"), Value(RealSeries{1.0, 2.0, 3.0}));

  EXPECT_EQ(stateSeries(state, "ints"), Value(RealSeries{1.0, 2.0}));
  EXPECT_TRUE(state.value("ints").isRealSeries());
  EXPECT_EQ(stateSeries(state, "text"), Value(RealSeries{}));
  EXPECT_EQ(stateSeries(state, "missing"), Value(RealSeries{}));
  EXPECT_EQ(state.value("text"), Value("abc"));
  EXPECT_FALSE(state.contains("missing"));
}

TEST(RuntimeValuesTest, StateIntSeriesTruncateAndDropWhatIsNoTime) {
  const struct {
    Value stored;
    IntSeries want;
  } cases[] = {
      {js("[250, \"5\", -3, \"x\"]"), {250, 5}},
      {Value(RealSeries{1.9, -2.9, kNaN, kInf}), {1, -2}},
      {Value(ValueList{Value(3), Value(4.5), Value(-kInf)}), {3, 4}},
  };
  for (const auto& c : cases) {
    Value state = Value::object({{"t", c.stored}});
    Value got = stateIntSeries(state, "t");
    EXPECT_EQ(got, Value(c.want)) << c.stored.debugString().toStdString();
    EXPECT_TRUE(stateIntSeries(state, "t").sameRef(got));
  }
  Value state = Value::object({{"t", Value(IntSeries{9})}, {"m", Value::map()}});
  EXPECT_TRUE(stateIntSeries(state, "t").sameRef(state.value("t")));
  EXPECT_EQ(stateIntSeries(state, "m"), Value(IntSeries{}));
  EXPECT_TRUE(state.value("m").isMap());
}

TEST(RuntimeValuesTest, ConstantsAndChartConditions) {
  EXPECT_FALSE(hasUsableConstValue("   "));
  EXPECT_TRUE(hasUsableConstValue("0"));
  EXPECT_FALSE(hasUsableConstValue(0));
  EXPECT_FALSE(hasUsableConstValue(Value()));

  const struct {
    Value in;
    qint64 index;
    bool want;
  } cases[] = {
      {"2.5", 0, true},
      {"0.0", 0, false},
      {"yes", 0, false},
      {"NaN", 0, false},  // no longer a number once lower-cased
      {" TRUE ", 0, true},
      {js("[false, true]"), 5, true},
      {js("[false, true]"), -1, false},
      {js("[]"), 0, false},
      {js("{\"series\": [true, false]}"), 0, true},
      {js("{\"series\": [true, false]}"), 1, false},
      {js("{\"value\": \"1\", \"series\": [false]}"), 0, true},
      {js("{\"value\": null, \"series\": [true]}"), 0, false},
      {Value(RealSeries{0.0, 3.0}), 1, true},
      {-1, 0, true},
      {Value(), 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveChartBooleanInputAtIndex(c.in, c.index), c.want)
        << c.in.debugString().toStdString() << " at " << c.index;
  }
  const Value state = Value::object({{"backtest.index", "1"}});
  EXPECT_EQ(resolveChartCurrentBarIndex(state), 1);
  EXPECT_EQ(resolveChartCurrentBarIndex(Value::map()), 0);
  EXPECT_TRUE(resolveChartBooleanInput(js("[false, true, false]"), state));
}

TEST(RuntimeValuesTest, JsonSafeValuesCopyContainersAndNameObjects) {
  const Value inner = js("[1, 2]");
  const Value in = Value::object({{"1", inner},
                                  {"2", Value(std::make_shared<Probe>())},
                                  {"key", Value::secret("hunter2")},
                                  {"nan", kNaN},
                                  {"series", Value(RealSeries{1.5})}});
  const Value safe = jsonSafeValue(in);
  EXPECT_EQ(safe.value("1"), inner);
  EXPECT_FALSE(safe.value("1").sameRef(inner));
  EXPECT_TRUE(safe.value("2").isString());
  EXPECT_EQ(safe.value("key"), Value("***"));
  EXPECT_TRUE(std::isnan(safe.value("nan").toDouble()));
  EXPECT_FALSE(safe.value("series").sameRef(in.value("series")));
  QStringList keys;
  for (const auto& [key, v] : safe.asMap()) keys << key;
  EXPECT_EQ(keys, QStringList({"1", "2", "key", "nan", "series"}));
}

TEST(RuntimeValuesTest, DeepEqualsMeansTheSameJsonText) {
  const auto probe = std::make_shared<Probe>();
  const struct {
    Value a;
    Value b;
    bool want;
  } cases[] = {
      {js("{\"a\": 1, \"b\": 2}"), js("{\"b\": 2, \"a\": 1}"), false},
      {js("{\"a\": 1, \"b\": 2}"), js("{\"a\": 1, \"b\": 2}"), true},
      {js("{\"a\": 1}"), js("{\"a\": 1, \"b\": 2}"), false},
      {1, 1.0, false},
      {1.0, 1.0, true},
      {0.0, -0.0, false},
      {js("[1, [2]]"), js("[1, [2]]"), true},
      {js("[1, [2]]"), js("[1, [2.0]]"), false},
      {Value(RealSeries{1.0, 2.5}), js("[1.0, 2.5]"), true},
      {Value(RealSeries{1.0}), js("[1]"), false},
      {Value(IntSeries{1, 2}), js("[1, 2]"), true},
      {Value(IntSeries{}), js("[]"), true},
      {js("[]"), js("{}"), false},
      {"1", 1, false},
      {Value(), Value(), true},
      {Value(), false, false},
      {Value::secret("a"), "***", true},
      {Value::secret("a"), Value::secret("b"), true},
      {Value(probe), Value(probe), true},
      {kNaN, kNaN, true},
      {kInf, kInf, true},
      {kInf, -kInf, false},
      {kNaN, 0.0, false},
      {js("18446744073709551616"), js("18446744073709551616"), true},
      {js("18446744073709551616"), js("18446744073709551617"), false},
      {js("18446744073709551616"), 1.8446744073709552e19, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deepEquals(c.a, c.b), c.want) << c.a.debugString().toStdString() << " vs " << c.b.debugString().toStdString();
    EXPECT_EQ(deepEquals(c.b, c.a), c.want) << c.b.debugString().toStdString() << " vs " << c.a.debugString().toStdString();
  }
}

}  // namespace
}  // namespace kw::runtime
