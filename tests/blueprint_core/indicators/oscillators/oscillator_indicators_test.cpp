/*
 * Evaluates oscillators by id on very short price series and compares the results with numbers
 * that can be worked out by hand. The tests hand params and inputs to evaluateIndicator and read
 * the returned map, either whole or through number, truth, seriesOf and seriesLast. Where no
 * inputs are given, the expected values are those of the series 100, 101, 102. The stochastic
 * tests also pass a state map that carries histories from one evaluation to the next, so there the
 * order of calls is part of the expected result.
 */
#include "blueprint_core/indicators/indicator_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

using namespace test;

TEST(OscillatorIndicatorsTest, RsiSeriesStartsAtFifty) {
  const Value out = evaluateIndicator("indicator.rsi");
  // The first element has no change before it and gets the neutral 50; after that there are only
  // gains, which give 100.
  EXPECT_EQ(out, Value::object({{"value", Value::object({{"value", 100.0}, {"series", reals({50, 100, 100})}})}}));
  // High, low and close ports are not read.
  const Value withPorts = evaluateIndicator(
      "indicator.rsi", Value::map(),
      Value::object({{"series", reals({3, 2, 1})}, {"close", reals({1, 2, 3})}, {"high", reals({9, 9, 9})}}));
  // A falling series gives 0, while the rising close port would have given 100, so the number
  // shows which port was read.
  EXPECT_EQ(seriesLast(withPorts, "value"), 0.0);
}

TEST(OscillatorIndicatorsTest, StochasticSmoothsOverItsOwnEvaluations) {
  Value state = Value::map();
  // High equals low here, so there is no range to divide by and the raw value is the neutral 50;
  // averaging more 50s leaves it there.
  const Value flat = seriesInputs(reals({5, 5, 5}));
  for (int i = 0; i < 3; ++i) {
    const Value out = evaluateIndicator("indicator.stoch", state, Value::map(), flat);
    EXPECT_EQ(number(out, "k"), 50.0);
    EXPECT_EQ(number(out, "d"), 50.0);
  }

  state = Value::map();
  // The last value is the top of 1..4, so raw is 100, and with one entry in each history both
  // means are 100 too.
  const Value first = evaluateIndicator("indicator.stoch", state, Value::map(), seriesInputs(reals({1, 2, 3, 4})));
  EXPECT_EQ(number(first, "k"), 100.0);
  EXPECT_EQ(number(first, "d"), 100.0);
  // The next evaluation closes at the low: raw 0, %K = mean(100, 0), %D =
  // mean(100, 50).
  const Value second = evaluateIndicator("indicator.stoch", state, Value::map(), seriesInputs(reals({1, 2, 3, 4, 1})));
  EXPECT_EQ(number(second, "k"), 50.0);
  EXPECT_EQ(number(second, "d"), 75.0);
  // The k history holds raw values and the d history holds smoothed %K, both oldest first, under
  // keys that end in the node id.
  EXPECT_EQ(state.value("indicator.stoch.k.n1"), reals({100, 0}));
  EXPECT_EQ(state.value("indicator.stoch.d.n1"), reals({100, 50}));

  // Another node starts with its own empty histories.
  const Value other =
      evaluateIndicator("indicator.stoch", state, Value::map(), seriesInputs(reals({1, 2, 3, 4, 1})), "n2");
  // Had n1's raw 100 been part of the mean, %K would come out above 0.
  EXPECT_EQ(number(other, "k"), 0.0);
}

TEST(OscillatorIndicatorsTest, StochasticRsiRangesOverPastRsiValues) {
  Value state = Value::map();
  const Value first = evaluateIndicator("indicator.stoch_rsi", state, Value::map(), seriesInputs(reals({1, 2, 3})));
  EXPECT_EQ(number(first, "k"), 50.0);  // a one-value window
  EXPECT_EQ(number(first, "d"), 50.0);
  const Value second = evaluateIndicator("indicator.stoch_rsi", state, Value::map(), seriesInputs(reals({3, 2, 1})));
  EXPECT_EQ(number(second, "k"), 25.0);  // RSI 0 at the low of (100, 0): raw 0
  EXPECT_EQ(number(second, "d"), 37.5);
  // The histories form a chain: source holds the last RSI of each evaluation, k the raw position
  // of that RSI within source, and d the mean of k so far. Here %K is mean(50, 0) = 25 and %D is
  // mean(50, 25) = 37.5.
  EXPECT_EQ(state.value("indicator.stochrsi.source.n1"), reals({100, 0}));
  EXPECT_EQ(state.value("indicator.stochrsi.k.n1"), reals({50, 0}));
  EXPECT_EQ(state.value("indicator.stochrsi.d.n1"), reals({50, 25}));
}

TEST(OscillatorIndicatorsTest, WilliamsRCciAndAroonOfSmallSeries) {
  const double atHigh = number(evaluateIndicator("indicator.williams_r"), "value");
  EXPECT_EQ(atHigh, 0.0);
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check; a zero distance
  // multiplied by -100 would be -0.0.
  EXPECT_FALSE(std::signbit(atHigh));
  EXPECT_EQ(
      number(evaluateIndicator("indicator.williams_r", Value::map(), seriesInputs(reals({102, 101, 100}))), "value"),
      -100.0);
  // The range is 100..104 and the last value 101 lies 3 of 4 below the top: -100 * 3 / 4.
  EXPECT_EQ(
      number(evaluateIndicator("indicator.williams_r", Value::map(), seriesInputs(reals({100, 104, 101}))), "value"),
      -75.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.williams_r", Value::map(), seriesInputs(reals({3, 3}))), "value"), 0.0);

  // The mean deviation of a flat series is 0, and the result must be 0 rather than the NaN of 0 /
  // 0.
  EXPECT_EQ(number(evaluateIndicator("indicator.cci", Value::map(), seriesInputs(reals({4, 4, 4}))), "value"), 0.0);
  // Mean 2, mean absolute deviation 2/3, times 0.015: (3 - 2) / 0.01.
  EXPECT_DOUBLE_EQ(number(evaluateIndicator("indicator.cci", Value::map(), seriesInputs(reals({1, 2, 3}))), "value"),
                   100.0);

  const Value aroon = evaluateIndicator("indicator.aroon");
  EXPECT_EQ(number(aroon, "up"), 100.0);
  // The low is the oldest of three values, position 1 of 3, hence 33.33; the oscillator is up
  // minus down.
  EXPECT_NEAR(number(aroon, "down"), 33.33, 1e-2);
  EXPECT_NEAR(number(aroon, "oscillator"), 66.67, 1e-2);
  const Value ties = evaluateIndicator("indicator.aroon", Value::map(), seriesInputs(reals({5, 5, 5})));
  EXPECT_EQ(number(ties, "up"), 100.0);  // the later index wins
  EXPECT_EQ(number(ties, "down"), 100.0);
  // Period 3 leaves the window 9, 1, 2, without the 0: the high is at position 1 of 3 and the low,
  // 1, at position 2.
  const Value oldHigh =
      evaluateIndicator("indicator.aroon", Value::object({{"period", 3}}), seriesInputs(reals({0, 9, 1, 2})));
  EXPECT_NEAR(number(oldHigh, "up"), 100.0 / 3.0, 1e-12);  // oldest of the window: 100 / n, not 0
  EXPECT_NEAR(number(oldHigh, "down"), 200.0 / 3.0, 1e-12);
}

TEST(OscillatorIndicatorsTest, MacdOfTheUnconnectedSeries) {
  const Value out = evaluateIndicator("indicator.macd");
  // These values match averages of 12 and 26 periods started at 100: at 101 they differ by 2/13 -
  // 2/27 = 0.0798, and the signal takes a fifth of that, 0.0160.
  expectSeriesNear(seriesOf(out, "macd"), {0.0, 0.0798, 0.2211}, 1e-4, "macd");
  expectSeriesNear(seriesOf(out, "signal"), {0.0, 0.0160, 0.0570}, 1e-4, "signal");
  expectSeriesNear(seriesOf(out, "hist"), {0.0, 0.0638, 0.1641}, 1e-4, "hist");
  EXPECT_EQ(seriesLast(out, "hist"), seriesOf(out, "hist").back());
}

TEST(OscillatorIndicatorsTest, MomentumAndRateOfChange) {
  const Value five = seriesInputs(reals({1, 2, 4, 7, 11}));
  EXPECT_EQ(number(evaluateIndicator("indicator.momentum", Value::map(), five), "value"), 0.0);  // period 10
  // Momentum is the last value minus the one a period earlier: 11 - 7 for period 1 and 11 - 1 for
  // period 4. Period 5 would need a sixth value, so it yields 0.
  EXPECT_EQ(number(evaluateIndicator("indicator.momentum", Value::object({{"period", 1}}), five), "value"), 4.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.momentum", Value::object({{"period", 4}}), five), "value"), 10.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.momentum", Value::object({{"period", 5}}), five), "value"), 0.0);

  EXPECT_EQ(
      number(evaluateIndicator("indicator.roc", Value::object({{"period", 1}}), seriesInputs(reals({0, 5}))), "value"),
      0.0);  // zero base
  EXPECT_DOUBLE_EQ(
      number(evaluateIndicator("indicator.roc", Value::object({{"period", 2}}), seriesInputs(reals({100, 1, 110}))),
             "value"),
      10.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.roc", Value::map(), five), "value"), 0.0);  // period 12
}

TEST(OscillatorIndicatorsTest, SmoothedMomentumAveragesTheChanges) {
  const Value params = Value::object({{"period", 1}, {"smooth", 3}});
  const Value up = evaluateIndicator("indicator.smoothed_momentum", params, seriesInputs(reals({1, 2, 4, 7})));
  EXPECT_EQ(number(up, "momentum"), 3.0);
  // The average starts at the first change: 1, then 1.5, then 2.25.
  EXPECT_EQ(number(up, "value"), 2.25);  // changes 1, 2, 3 averaged with alpha 0.5
  EXPECT_TRUE(truth(up, "bull"));
  EXPECT_FALSE(truth(up, "bear"));
  const Value down = evaluateIndicator("indicator.smoothed_momentum", params, seriesInputs(reals({7, 4, 2, 1})));
  // Changes -3, -2, -1 average to -3, -2.5, -1.75. The older, steeper falls keep the result below
  // the last change of -1.
  EXPECT_EQ(number(down, "value"), -1.75);
  EXPECT_TRUE(truth(down, "bear"));
  const Value tooShort = evaluateIndicator("indicator.smoothed_momentum");
  EXPECT_EQ(tooShort, Value::object({{"momentum", 0.0}, {"value", 0.0}, {"bull", false}, {"bear", false}}));
}

TEST(OscillatorIndicatorsTest, WaveTrendCrossesOnTheFirstMove) {
  // One value leaves both lines at 0 with no earlier point to compare, so all four flags stay
  // false.
  const Value single = evaluateIndicator("indicator.wavetrend", Value::map(), seriesInputs(reals({5})));
  EXPECT_EQ(
      single,
      Value::object(
          {{"wt1", 0.0}, {"wt2", 0.0}, {"bull", false}, {"bear", false}, {"crossOver", false}, {"crossUnder", false}}));
  // esa 1, 1.2; deviation averages 0, 0.16; channel index 0, 0.8 / 0.0024;
  // wt1 its 12-period average, wt2 the mean of wt1's last three.
  const Value out = evaluateIndicator("indicator.wavetrend", Value::map(), seriesInputs(reals({1, 2})));
  // This comes to about 51.28, with wt2 at half of it. Both lines were 0 on the first element, and
  // leaving that tie upwards counts as a cross over.
  const double wt1 = (0.8 / (0.015 * 0.16)) * (2.0 / 13.0);
  EXPECT_NEAR(number(out, "wt1"), wt1, 1e-9);
  EXPECT_NEAR(number(out, "wt2"), wt1 / 2.0, 1e-9);
  EXPECT_TRUE(truth(out, "crossOver"));
  EXPECT_FALSE(truth(out, "crossUnder"));
  EXPECT_TRUE(truth(out, "bull"));
  EXPECT_FALSE(truth(out, "bear"));
  const Value falling = evaluateIndicator("indicator.wavetrend", Value::map(), seriesInputs(reals({2, 1})));
  EXPECT_TRUE(truth(falling, "crossUnder"));
  EXPECT_TRUE(truth(falling, "bear"));
}

}  // namespace
}  // namespace kw
