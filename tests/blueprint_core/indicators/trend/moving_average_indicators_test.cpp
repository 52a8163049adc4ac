/*
 * Checks the averages and bands built on them against short hand-worked series, reading them
 * through seriesOf, seriesLast and number. The expected values fix how a series begins: an average
 * covers only the elements seen so far, so output starts with the first input instead of waiting
 * for a full period. They also fix the smoothing factor, the kind of deviation and the lower
 * limits of the parameters. No state is passed between evaluations here, so the tests don't depend
 * on call order.
 */
#include "blueprint_core/indicators/indicator_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

using namespace test;

TEST(MovingAverageIndicatorsTest, UnconnectedSmaAndBollingerAverageAHundredToAHundredAndTwo) {
  const Value sma = evaluateIndicator("indicator.sma");
  EXPECT_EQ(sma, Value::object({{"value", Value::object({{"value", 101.0}, {"series", reals({100, 100.5, 101})}})}}));

  const Value bb = evaluateIndicator("indicator.bb");
  EXPECT_EQ(seriesLast(bb, "middle"), 101.0);
  // The squared distances from 101 sum to 2 and are divided by 3, not by 2: this is the population
  // deviation, taken over all values in the window.
  EXPECT_DOUBLE_EQ(seriesLast(bb, "upper"), 101.0 + 2.0 * std::sqrt(2.0 / 3.0));
  EXPECT_NEAR(seriesLast(bb, "upper"), 102.633, 1e-3);
  EXPECT_DOUBLE_EQ(seriesLast(bb, "lower"), 101.0 - 2.0 * std::sqrt(2.0 / 3.0));
  // Two deviations, period 2: 100 +- 0, then 100.5 +- 2 * 0.5.
  const Value bb2 = evaluateIndicator("indicator.bb", Value::object({{"period", 2}}));
  expectSeriesNear(seriesOf(bb2, "upper"), {100, 101.5, 102.5}, 1e-12, "upper");
  expectSeriesNear(seriesOf(bb2, "lower"), {100, 99.5, 100.5}, 1e-12, "lower");
}

TEST(MovingAverageIndicatorsTest, PeriodsAreClampedToTheirRanges) {
  // A period of 1 is raised to 2.
  const Value sma = evaluateIndicator("indicator.sma", Value::object({{"period", 1}}), seriesInputs(reals({1, 3})));
  // An unclamped period of 1 would return the input itself, {1, 3}.
  EXPECT_EQ(seriesOf(sma, "value"), (RealSeries{1, 2}));
  // A multiplier of 0 is raised to 0.1: the band is 0.1 average changes wide.
  const Value keltner =
      evaluateIndicator("indicator.keltner", Value::object({{"emaPeriod", 2}, {"atrPeriod", 2}, {"multiplier", 0}}),
                        seriesInputs(reals({1, 3, 2})));
  const RealSeries middle = seriesOf(keltner, "middle");
  // Period 2 gives alpha 2/3: 1 + 2 * 2/3 = 7/3, then 7/3 - 1/3 * 2/3 = 19/9.
  expectSeriesNear(middle, {1, 7.0 / 3.0, 19.0 / 9.0}, 1e-12, "middle");
  // The changes are 2 and 1, so their average is 2 and then 1.5, times 0.1. The first element has
  // no change and the band has no width there.
  expectSeriesNear(seriesOf(keltner, "upper"), {1, middle[1] + 0.2, middle[2] + 0.15}, 1e-12, "upper");
  expectSeriesNear(seriesOf(keltner, "lower"), {1, middle[1] - 0.2, middle[2] - 0.15}, 1e-12, "lower");
}

TEST(MovingAverageIndicatorsTest, BandsStartAtTheFirstInputElement) {
  const Value inputs = seriesInputs(reals({7, 9, 4, 8}));
  for (const char* id : {"indicator.bb", "indicator.keltner"}) {
    const Value out = evaluateIndicator(id, Value::map(), inputs);
    // A window of one element has neither deviation nor change, so the three bands meet at the
    // input value.
    for (const char* band : {"upper", "middle", "lower"}) EXPECT_EQ(seriesOf(out, band).front(), 7.0) << id << band;
  }
}

TEST(MovingAverageIndicatorsTest, EmaAndWeightedAverage) {
  const Value ema = evaluateIndicator("indicator.ema", Value::object({{"period", 3}}), seriesInputs(reals({10, 20})));
  // Alpha is 2 / (3 + 1) = 0.5 and the average starts at 10, so 20 moves it halfway.
  EXPECT_EQ(seriesLast(ema, "value"), 15.0);
  // "VWAP" weights the window 1..n from oldest to newest; no volume.
  const Value vwap =
      evaluateIndicator("indicator.vwap", Value::object({{"period", 5}}),
                        seriesInputs(Value::object({{"close", reals({10, 20})}, {"volume", reals({9, 1})}})));
  // (1 * 10 + 2 * 20) / 3 = 50/3; weighting by the given volumes 9 and 1 would have produced 11.
  expectSeriesNear(seriesOf(vwap, "value"), {10, 50.0 / 3.0}, 1e-12);
}

TEST(MovingAverageIndicatorsTest, KamaReportsSlopeAndTrendOverTheLookback) {
  // Shorter than slopeLookback + 1: previous is the current value.
  const Value flat = evaluateIndicator("indicator.kama", Value::map(), seriesInputs(reals({5, 6, 7})));
  EXPECT_EQ(number(flat, "previous"), seriesLast(flat, "value"));
  EXPECT_EQ(number(flat, "slope"), 0.0);
  EXPECT_EQ(number(flat, "trend"), 0.0);

  const Value rising =
      evaluateIndicator("indicator.kama", Value::object({{"slopeLookback", 2}}), seriesInputs(reals({1, 2, 3, 4, 5})));
  const RealSeries k = seriesOf(rising, "value");
  // With five values and a lookback of 2, previous is the element at index 4 - 2.
  EXPECT_EQ(number(rising, "previous"), k[2]);
  EXPECT_EQ(number(rising, "slope"), k[4] - k[2]);
  // Trend is the sign of the slope as a number: 1, 0 or -1.
  EXPECT_EQ(number(rising, "trend"), 1.0);
  const Value falling =
      evaluateIndicator("indicator.kama", Value::object({{"slopeLookback", 2}}), seriesInputs(reals({5, 4, 3, 2, 1})));
  EXPECT_EQ(number(falling, "trend"), -1.0);
}

}  // namespace
}  // namespace kw
