/*
 * Checks the RSI line in two ways: against short rows worked out by hand, and against a plain
 * restatement of the recursion run over seeded random walks. The hand rows pin the edge cases,
 * such as short lists, flat closes and closes that are not finite, while the walks cover lengths
 * and periods too long to work by hand. Both go through the static valuesFor, so no renderer
 * object or cache takes part; the last test reads the defaults of a new renderer.
 */
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"

#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using test::OptionalSeries;

struct RsiCase {
  const char* name;
  std::vector<double> closes;
  int period;
  OptionalSeries expected;
};

class RsiSeriesTest : public ::testing::TestWithParam<RsiCase> {};

TEST_P(RsiSeriesTest, MatchesTheHandComputedLine) {
  const RsiCase& c = GetParam();
  const OptionalSeries got = RSIRenderer::valuesFor(test::closeCandles(c.closes), c.period);
  EXPECT_TRUE(test::sameSeries(got, c.expected)) << c.name;
}

// Marks an index without a value in the expected rows, which hold one entry for each close.
const std::optional<double> no;

// The seed rows read 60 because G / L is 1.5 and 100 - 100 / 2.5 = 60.
INSTANTIATE_TEST_SUITE_P(
    Cases, RsiSeriesTest,
    ::testing::Values(
        // Changes +1 -1 +2 -1: seeded from all four, G 3/4, L 2/4.
        RsiCase{"fewer candles than the period", {1, 2, 1, 3, 2}, 6, {no, no, no, no, 60.0}},
        RsiCase{"period 24 seeds the same way", {1, 2, 1, 3, 2}, 24, {no, no, no, no, 60.0}},
        // Seed 0.5 / 0.5, then Wilder: (0.5 + 2) / 2 and 0.25; (1.25 + 0) / 2 and (0.25 + 1) / 2.
        RsiCase{"smoothing after the seed", {1, 2, 1, 3, 2}, 2, {no, no, 50.0, 100 - 100 / 6.0, 50.0}},
        RsiCase{"closes that never fall", {1, 2, 2, 3}, 2, {no, no, 100.0, 100.0}},
        RsiCase{"constant closes read 100", {5, 5, 5, 5}, 2, {no, no, 100.0, 100.0}},
        RsiCase{"closes that fall at every step", {4, 3, 2, 1}, 2, {no, no, 0.0, 0.0}},
        RsiCase{"period 1", {1, 2, 1}, 1, {no, 100.0, 0.0}},
        RsiCase{"one candle", {1}, 6, {no}},
        RsiCase{"period 0", {1, 2, 3}, 0, {no, no, no}},
        RsiCase{"a NaN close ends the line", {1, 2, 1, kNaN, 2, 3}, 2, {no, no, 50.0, no, no, no}},
        RsiCase{"an infinite close ends the line", {1, 2, 1, kInf, 2, 3}, 2, {no, no, 50.0, no, no, no}}),
    [](const auto& info) { return test::caseName(info.param.name); });

// Wilder's recursion written literally from the definition, over the whole list.
OptionalSeries literalRsi(const std::vector<KLineEntity>& candles, int period) {
  OptionalSeries out(candles.size());
  if (candles.size() < 2) return out;
  // A list of n candles has n - 1 changes, so a longer period is cut to that number and the first
  // value falls on the last candle. The period must be at least 1, or the seed would be divided by
  // zero.
  const size_t m = std::min<size_t>(size_t(period), candles.size() - 1);
  double gain = 0;
  double loss = 0;
  for (size_t k = 1; k <= m; ++k) {
    const double d = candles[k].close - candles[k - 1].close;
    (d > 0 ? gain : loss) += std::abs(d);
  }
  gain /= double(m);
  loss /= double(m);
  for (size_t k = m; k < candles.size(); ++k) {
    // At k == m the averages are still the plain seed, which already holds that candle's change;
    // smoothing there would count it twice.
    if (k > m) {
      const double d = candles[k].close - candles[k - 1].close;
      gain = (gain * (period - 1) + (d > 0 ? d : 0)) / period;
      loss = (loss * (period - 1) + (d < 0 ? -d : 0)) / period;
    }
    // A zero loss reads 100 without dividing by it, which also covers a run with no change at all.
    out[k] = loss == 0 ? 100 : 100 - 100 / (1 + gain / loss);
  }
  return out;
}

TEST(RsiRendererTest, SeededWalksMatchTheLiteralRecursion) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<KLineEntity> candles = test::randomWalk(400, seed);
    // 400 candles give 399 changes: 399 uses exactly that many, while 400 and 5000 are cut back to
    // it and leave one value at the end.
    for (const int period : {1, 6, 14, 399, 400, 5000}) {
      EXPECT_TRUE(test::sameSeries(RSIRenderer::valuesFor(candles, period), literalRsi(candles, period)))
          << "seed " << seed << " period " << period;
    }
  }
}

TEST(RsiRendererTest, StartsWithItsDefaults) {
  RSIRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), "RSIRenderer");
  EXPECT_FALSE(renderer.isMain());
  EXPECT_EQ(renderer.defaultPaneHeight(), 80);
  EXPECT_EQ(renderer.shortName(), std::nullopt);
  EXPECT_EQ(renderer.displayName(), "Relative Strength Index");
  EXPECT_EQ(renderer.periods(), (std::vector<int>{6, 12, 24}));
  EXPECT_EQ(renderer.colors(), (std::vector<QColor>{QColor::fromRgba(0xFFFFEB3B), QColor::fromRgba(0xFF00BCD4),
                                                    QColor::fromRgba(0xFF9C27B0)}));
  EXPECT_EQ(renderer.enabled(), (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace kw
