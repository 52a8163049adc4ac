/*
 * Checks indicators that read like volume measures but are given a single price-like series, so
 * sizes and weights come from the changes between neighbouring values. The on-balance total lives
 * in the state map and grows with each evaluation, which makes that test depend on its order of
 * calls. The other indicators are evaluated without state, and their edge cases are flat,
 * single-value and all-zero series.
 */
#include "blueprint_core/indicators/indicator_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using namespace test;

TEST(VolumeIndicatorsTest, OnBalanceTotalAdvancesOnEveryEvaluation) {
  Value state = Value::map();
  EXPECT_EQ(number(evaluateIndicator("indicator.obv", state), "value"), 1.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.obv", state), "value"), 2.0);  // same input, same step again
  EXPECT_EQ(state.value("indicator.obv.value.n1"), Value(2.0));

  // The rows share one running total, so each want builds on the row before: 2 + 1 = 3, + 2.5 =
  // 5.5, - 2.5 = 3, then unchanged. Moving or adding a row shifts every want after it.
  const struct {
    const char* what;
    Value series;
    double want;
  } steps[] = {
      {"a change within 1e-7 adds 1.0", reals({1, 1.00000005}), 3.0},
      {"a rise adds its size", reals({1, 3.5}), 5.5},
      {"a fall takes its size", reals({3.5, 1}), 3.0},
      {"no change leaves it", reals({2, 2}), 3.0},
      {"one value leaves it", reals({9}), 3.0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(number(evaluateIndicator("indicator.obv", state, Value::map(), seriesInputs(s.series)), "value"), s.want)
        << s.what;
  }
}

TEST(VolumeIndicatorsTest, MoneyFlowWeightsChangesPlusOne) {
  // An unchanged step counts as upward flow with weight 1, so a flat series has no downward flow
  // and reaches 100. Without any step, or with flows of 0, the result is the neutral 50.
  EXPECT_EQ(number(evaluateIndicator("indicator.mfi", Value::map(), seriesInputs(reals({5, 5, 5}))), "value"), 100.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.mfi", Value::map(), seriesInputs(reals({5}))), "value"), 50.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.mfi"), "value"), 100.0);
  EXPECT_EQ(number(evaluateIndicator("indicator.mfi", Value::map(), seriesInputs(reals({0, 0}))), "value"), 50.0);
  // Flows (2 + 1) * 12 up and (1 + 1) * 11 down.
  EXPECT_DOUBLE_EQ(number(evaluateIndicator("indicator.mfi", Value::map(), seriesInputs(reals({10, 12, 11}))), "value"),
                   100.0 - 100.0 / (36.0 / 22.0 + 1.0));
  // Period 2 uses the last two steps only.
  EXPECT_DOUBLE_EQ(
      number(evaluateIndicator("indicator.mfi", Value::object({{"period", 2}}), seriesInputs(reals({50, 10, 12, 11}))),
             "value"),
      100.0 - 100.0 / (36.0 / 22.0 + 1.0));

  EXPECT_EQ(number(evaluateIndicator("indicator.cmf", Value::map(), seriesInputs(reals({5, 5, 5}))), "value"), 0.0);
  // In the range 100..102, 101 sits in the middle and 102 at the top: (0 * 2 + 1 * 2) / (2 + 2).
  EXPECT_EQ(number(evaluateIndicator("indicator.cmf"), "value"), 0.5);  // multipliers 0 and 1, weights 2 and 2
  EXPECT_EQ(number(evaluateIndicator("indicator.cmf", Value::map(), seriesInputs(reals({5}))), "value"), 0.0);
  // Period 2 takes a window of three: 102 at the top of 100..102, then 100 at the bottom.
  EXPECT_EQ(number(evaluateIndicator("indicator.cmf", Value::object({{"period", 2}}),
                                     seriesInputs(reals({90, 100, 102, 100}))),
                   "value"),
            0.0);
}

TEST(VolumeIndicatorsTest, VolumeAveragesWhatItIsGiven) {
  const Value out = evaluateIndicator("indicator.volume", Value::map(), seriesInputs(reals({3, 6, 12})));
  // The average covers the whole series while it is shorter than the period: (3 + 6 + 12) / 3.
  // Period 2 below leaves (6 + 12) / 2.
  EXPECT_EQ(out, Value::object({{"value", 12.0}, {"average", 7.0}}));
  const Value two =
      evaluateIndicator("indicator.volume", Value::object({{"period", 2}}), seriesInputs(reals({3, 6, 12})));
  EXPECT_EQ(number(two, "average"), 9.0);
}

}  // namespace
}  // namespace kw
