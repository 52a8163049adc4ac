/*
 * Evaluates channel and level indicators on short series whose results can be worked out by hand,
 * and compares single ports or whole output series. The cases concentrate on windows longer than
 * the data, on the first bars, and on inputs left unconnected, where the evaluator's own test
 * series is used.
 */
#include "blueprint_core/indicators/indicator_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using namespace test;

// Falls from 50 to 21, with spikes of 93, 100, 107 and 114 at indexes 3, 10, 17 and 24.
Value thirty() {
  RealSeries s;
  for (int i = 0; i < 30; ++i) s.push_back(i % 7 == 3 ? 90.0 + i : 50.0 - i);
  return Value(std::move(s));
}

TEST(ChannelLevelIndicatorsTest, HighestAndLowestOverTheirWindow) {
  const Value inputs = seriesInputs(thirty());
  EXPECT_EQ(number(evaluateIndicator("indicator.highest", Value::object({{"period", 1}}), inputs), "value"), 21.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.highest", Value::object({{"period", 900}}), inputs), "value"), 114.0);
  // Six bars reach back to index 24 and its spike of 114. Four bars start at index 26, so the
  // highest there is 50 - 26 = 24.
  EXPECT_EQ(number(evaluateIndicator("indicator.highest", Value::object({{"period", 6}}), inputs), "value"), 114.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.highest", Value::object({{"period", 4}}), inputs), "value"), 24.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.lowest", Value::object({{"period", 1}}), inputs), "value"), 21.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.lowest", Value::object({{"period", 900}}), inputs), "value"), 21.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.lowest"), "value"), 100.0);
}

TEST(ChannelLevelIndicatorsTest, DonchianChannelsExpandAtTheStart) {
  const Value out =
      evaluateIndicator("indicator.donchian", Value::object({{"period", 2}}), seriesInputs(reals({3, 1, 2})));
  // The first bar sees only 3, the second 3 and 1, the third 1 and 2, which gives a middle of 1.5.
  EXPECT_EQ(seriesOf(out, "upper"), (RealSeries{3, 3, 2}));
  EXPECT_EQ(seriesOf(out, "lower"), (RealSeries{3, 1, 1}));
  EXPECT_EQ(seriesOf(out, "middle"), (RealSeries{3, 2, 1.5}));
  EXPECT_EQ(seriesLast(out, "middle"), 1.5);
}

TEST(ChannelLevelIndicatorsTest, IchimokuLinesOfTheCurrentBar) {
  RealSeries ten;
  for (int i = 0; i < 10; ++i) ten.push_back(10.0 + i);
  const Value out =
      evaluateIndicator("indicator.ichimoku", Value::object({{"conversionPeriod", 2}}), seriesInputs(Value(ten)));
  // The last two values, 18 and 19, give 18.5; all ten give (10 + 19) / 2 = 14.5. spanA is the
  // mean of those two lines, 16.5.
  EXPECT_EQ(number(out, "conversion"), 18.5);
  EXPECT_EQ(number(out, "base"), 14.5);  // 26 bars clamped to the 10 there are
  EXPECT_EQ(number(out, "spanA"), 16.5);
  EXPECT_EQ(number(out, "spanB"), 14.5);
  EXPECT_EQ(number(out, "lagging"), 10.0);  // displacement 26 over 10 values: the first

  RealSeries s;
  for (int i = 0; i < 30; ++i) s.push_back(i * 2.0);
  // Counts back from the last bar: index 29 - 26 = 3 holds 6.0. A displacement of 29 lands exactly
  // on the first value.
  EXPECT_EQ(number(evaluateIndicator("indicator.ichimoku", Value::map(), seriesInputs(Value(s))), "lagging"), 6.0);
  EXPECT_EQ(
      number(evaluateIndicator("indicator.ichimoku", Value::object({{"displacement", 29}}), seriesInputs(Value(s))),
             "lagging"),
      0.0);
}

TEST(ChannelLevelIndicatorsTest, FibonacciLevelsCountUpFromTheLow) {
  // With no range between high and low, every level falls on the one price.
  const Value flat = evaluateIndicator("indicator.fibonacci", Value::map(), seriesInputs(reals({4, 4, 4})));
  for (const char* level : {"level0", "level236", "level382", "level500", "level618", "level786", "level100"}) {
    EXPECT_EQ(number(flat, level), 4.0) << level;
  }
  const Value out = evaluateIndicator("indicator.fibonacci", Value::map(), seriesInputs(reals({200, 100, 150})));
  EXPECT_EQ(number(out, "level0"), 100.0);
  // 100 + 0.236 * (200 - 100) = 123.6; the order of high and low in the series does not matter.
  EXPECT_DOUBLE_EQ(number(out, "level236"), 123.6);
  EXPECT_DOUBLE_EQ(number(out, "level618"), 161.8);
  EXPECT_EQ(number(out, "level100"), 200.0);
}

TEST(ChannelLevelIndicatorsTest, PivotPointsOfTheUnconnectedSeries) {
  const Value out = evaluateIndicator("indicator.pivot_points");
  // The numbers fit a high of 102, a low of 100 and a close of 102: pp is 304 / 3, r1 is 2 * pp -
  // 100, s1 is 2 * pp - 102. They are rounded to three decimals, hence the tolerance.
  const struct {
    const char* port;
    double want;
  } levels[] = {{"pp", 101.333}, {"r1", 102.667}, {"r2", 103.333}, {"r3", 104.667},
                {"s1", 100.667}, {"s2", 99.333},  {"s3", 98.667}};
  for (const auto& l : levels) EXPECT_NEAR(number(out, l.port), l.want, 1e-3) << l.port;
}

}  // namespace
}  // namespace kw
