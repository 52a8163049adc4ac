#include "blueprint_core/indicators/indicator_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using namespace test;

TEST(VolatilityTrendIndicatorsTest, AtrIsTheMeanChangeOfOneSeries) {
  EXPECT_EQ(evaluateIndicator("indicator.atr"), Value::object({{"value", 1.0}}));
  EXPECT_EQ(number(evaluateIndicator("indicator.atr", Value::map(), seriesInputs(reals({5}))), "value"), 0.0);
  // Its high, low and close ports are not read.
  const Value inputs =
      Value::object({{"series", reals({1, 3, 2})}, {"high", reals({9, 9, 9})}, {"low", reals({0, 0, 0})}});
  EXPECT_EQ(number(evaluateIndicator("indicator.atr", Value::map(), inputs), "value"), 1.5);
}

TEST(VolatilityTrendIndicatorsTest, AtrMedianOfShortAndWilderSmoothedRanges) {
  // Ten bars, period 14: one ATR, the mean of ten true ranges; a plain list
  // on "series" is close, high and low at once, so TR[0] is 0.
  const Value ten = seriesInputs(reals({1, 2, 4, 3, 3, 5, 9, 8, 8, 10}));
  const Value one = evaluateIndicator("indicator.atr_median", Value::map(), ten);
  EXPECT_DOUBLE_EQ(number(one, "atr"), (0 + 1 + 2 + 1 + 0 + 2 + 4 + 1 + 0 + 2) / 10.0);
  EXPECT_EQ(number(one, "median"), number(one, "atr"));

  // True ranges 1, 2, 2, 2, 2 with period 2: ATR 1.5, 1.75, 1.875, 1.9375.
  const Value bars = Value::object(
      {{"high", reals({2, 3, 4, 5, 6})}, {"low", reals({1, 1, 2, 3, 4})}, {"close", reals({1.5, 2, 3, 4, 5})}});
  const Value wilder = evaluateIndicator("indicator.atr_median", Value::object({{"atrPeriod", 2}}), bars);
  EXPECT_EQ(number(wilder, "atr"), 1.9375);
  EXPECT_EQ(number(wilder, "median"), (1.75 + 1.875) / 2.0);  // an even count
  const Value fewer = evaluateIndicator("indicator.atr_median", Value::object({{"atrPeriod", 2}}),
                                        Value::object({{"series", bars}, {"close", reals({1.5, 2, 3, 4})}}));
  EXPECT_EQ(number(fewer, "atr"), 1.875);  // the close port cuts the bundle to four bars
  EXPECT_EQ(number(fewer, "median"), 1.75);
}

TEST(VolatilityTrendIndicatorsTest, AdxAndChopReadHighLowAndClose) {
  // Unconnected: two rising true ranges, fewer than the period, so the
  // one-series index applies: +DI 100, -DI 0.
  EXPECT_EQ(number(evaluateIndicator("indicator.adx"), "value"), 100.0);
  const Value bundle = Value::object(
      {{"high", reals({10, 12, 13, 12})}, {"low", reals({8, 9, 11, 9})}, {"close", reals({9, 11, 12, 10})}});
  EXPECT_DOUBLE_EQ(
      number(evaluateIndicator("indicator.adx", Value::object({{"period", 2}}), seriesInputs(bundle)), "value"),
      400.0 / 7.0);

  EXPECT_EQ(number(evaluateIndicator("indicator.chop", Value::map(), seriesInputs(reals({4, 4, 4}))), "value"), 100.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.chop", Value::map(), seriesInputs(reals({4}))), "value"), 50.0);
  EXPECT_NEAR(number(evaluateIndicator("indicator.chop", Value::map(), seriesInputs(reals({1, 3, 2}))), "value"),
              36.9070, 1e-4);
}

TEST(VolatilityTrendIndicatorsTest, SupertrendFollowsTheBandsAndWritesItsState) {
  Value state = Value::map();
  const Value rising = evaluateIndicator("indicator.supertrend", state, Value::map(), seriesInputs(reals({1, 2, 3})));
  EXPECT_EQ(seriesOf(rising, "trend"), (RealSeries{1, 1, 1}));
  EXPECT_EQ(seriesOf(rising, "value"), (RealSeries{1, 1, 1}));  // the final lower band
  EXPECT_EQ(state.value("indicator.supertrend.trend.n1"), Value(1.0));
  EXPECT_EQ(state.value("indicator.supertrend.upper.n1"), Value(6.0));
  EXPECT_EQ(state.value("indicator.supertrend.lower.n1"), Value(1.0));

  // Falling below the final lower band turns the trend; the line is then the
  // final upper band. The stored state is not read back.
  const Value falling = evaluateIndicator("indicator.supertrend", state, Value::map(), seriesInputs(reals({3, 2, 1})));
  EXPECT_EQ(seriesOf(falling, "trend"), (RealSeries{1, -1, -1}));
  EXPECT_EQ(seriesOf(falling, "value"), (RealSeries{3, 3, 3}));
  EXPECT_EQ(state.value("indicator.supertrend.trend.n1"), Value(-1.0));
  EXPECT_EQ(state.value("indicator.supertrend.upper.n1"), Value(3.0));
  EXPECT_EQ(state.value("indicator.supertrend.lower.n1"), Value(-2.0));
}

TEST(VolatilityTrendIndicatorsTest, ParabolicSarStepsOncePerEvaluation) {
  Value state = Value::map();
  const Value first = evaluateIndicator("indicator.parabolic_sar", state);
  EXPECT_EQ(first, Value::object({{"value", 101.0}, {"trend", 1.0}}));
  EXPECT_EQ(state.value("indicator.psar.sar.n1"), Value(101.0));
  EXPECT_EQ(state.value("indicator.psar.ep.n1"), Value(102.0));
  EXPECT_EQ(state.value("indicator.psar.af.n1"), Value(0.02));
  EXPECT_EQ(state.value("indicator.psar.trend.n1"), Value(1));

  // A new high moves the extreme point and raises the factor.
  const Value second =
      evaluateIndicator("indicator.parabolic_sar", state, Value::map(), seriesInputs(reals({102, 103})));
  EXPECT_DOUBLE_EQ(number(second, "value"), 101.02);
  EXPECT_EQ(state.value("indicator.psar.ep.n1"), Value(103.0));
  EXPECT_DOUBLE_EQ(state.value("indicator.psar.af.n1").toDouble(), 0.04);
}

TEST(VolatilityTrendIndicatorsTest, ParabolicSarReversesFromAStoredFall) {
  // The stored trend is read leniently: the text -1 counts.
  auto fallingState = [] {
    return Value::object({{"indicator.psar.trend.n1", "-1"},
                          {"indicator.psar.sar.n1", 105.0},
                          {"indicator.psar.ep.n1", 100.0},
                          {"indicator.psar.af.n1", 0.1}});
  };
  Value state = fallingState();
  // 105 + (100 - 105) * 0.1 = 104.5; the close 106 is above it.
  const Value reversed =
      evaluateIndicator("indicator.parabolic_sar", state, Value::map(), seriesInputs(reals({100, 106})));
  EXPECT_EQ(reversed, Value::object({{"value", 100.0}, {"trend", 1.0}}));
  EXPECT_EQ(state.value("indicator.psar.ep.n1"), Value(106.0));
  EXPECT_EQ(state.value("indicator.psar.af.n1"), Value(0.02));
  EXPECT_EQ(state.value("indicator.psar.trend.n1"), Value(1));

  state = fallingState();
  const Value lower = evaluateIndicator("indicator.parabolic_sar", state, Value::map(), seriesInputs(reals({100, 99})));
  EXPECT_EQ(lower, Value::object({{"value", 104.5}, {"trend", -1.0}}));
  EXPECT_EQ(state.value("indicator.psar.ep.n1"), Value(99.0));
  EXPECT_DOUBLE_EQ(state.value("indicator.psar.af.n1").toDouble(), 0.12);
}

}  // namespace
}  // namespace kw
