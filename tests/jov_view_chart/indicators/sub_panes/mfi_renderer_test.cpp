/*
 * Checks the MFI values in two ways: a table of small candle lists with results worked out by
 * hand, and a plain window-by-window recomputation over seeded random walks. Both go through
 * test::sameSeries, so an entry must be absent in both series or agree within a relative 1e-9. A
 * last test pins the settings of a newly built renderer.
 */
#include "jov_view_chart/indicators/sub_panes/mfi_renderer.h"

#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using test::OptionalSeries;
const std::optional<double> no;

struct MfiCase {
  const char* name;
  std::vector<KLineEntity> candles;
  int period;
  OptionalSeries expected;
};

class MfiSeriesTest : public ::testing::TestWithParam<MfiCase> {};

TEST_P(MfiSeriesTest, MatchesTheHandComputedLine) {
  const MfiCase& c = GetParam();
  EXPECT_TRUE(test::sameSeries(MFIRenderer::valuesFor(c.candles, c.period), c.expected)) << c.name;
}

std::vector<KLineEntity> withVolume(std::vector<KLineEntity> candles, size_t index, double volume) {
  candles[index].volume = volume;
  return candles;
}

// The first count entries are empty and tail follows, so absentUpTo(7, {100.0}) has 8 entries, one
// for each of 8 candles.
OptionalSeries absentUpTo(size_t count, OptionalSeries tail) {
  OptionalSeries out(count);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Typical prices in the second case are 3, 6 and 1: the rise carries 1 * 6 and gives 100, the fall
// carries 4 * 1 and gives 0. With a bad volume at index 2 and period 2, the windows ending at 2
// and 3 stay empty, but the one ending at 4 must be right again, so a running sum may not keep the
// NaN or infinity. A NaN price spoils two flows, its own and the next, hence one more empty entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, MfiSeriesTest,
    ::testing::Values(
        // Flows: +2 at 1, -1 at 2, +3 at 3; windows (0, 2] and (1, 3].
        MfiCase{"rising and falling flows", test::closeCandles({1, 2, 1, 3}), 2, {no, no, 200 / 3.0, 75.0}},
        // Typical price (high + low + close) / 3 and flow volume * tp.
        MfiCase{"typical price of the whole candle",
                {KLineEntity{0, 6, 0, 3, 2, 0}, KLineEntity{0, 9, 3, 6, 1, 1}, KLineEntity{0, 3, 0, 0, 4, 2}},
                1,
                {no, 100.0, 0.0}},
        MfiCase{"period 7 and 7 candles", test::closeCandles({1, 2, 3, 4, 5, 6, 7}), 7, OptionalSeries(7)},
        MfiCase{"period 7 and 8 candles", test::closeCandles({1, 2, 3, 4, 5, 6, 7, 8}), 7,
                absentUpTo(7, {100.0})},
        MfiCase{"an unchanged typical price", test::closeCandles({5, 5, 5, 5}), 2, {no, no, 50.0, 50.0}},
        MfiCase{"every volume 0", test::closeCandles({1, 2, 1, 3}, 0), 2, {no, no, 50.0, 50.0}},
        MfiCase{"one candle", test::closeCandles({1}), 1, {no}},
        MfiCase{"period 0", test::closeCandles({1, 2, 3}), 0, {no, no, no}},
        MfiCase{"a NaN volume empties only its windows", withVolume(test::closeCandles({1, 2, 1, 3, 4}), 2, kNaN), 2,
                {no, no, no, no, 100.0}},
        MfiCase{"an infinite volume empties only its windows",
                withVolume(test::closeCandles({1, 2, 1, 3, 4}), 2, kInf), 2, {no, no, no, no, 100.0}},
        MfiCase{"a NaN price empties the windows it reaches", test::closeCandles({1, 2, kNaN, 3, 4, 5}), 2,
                {no, no, no, no, no, 100.0}}),
    [](const auto& info) { return test::caseName(info.param.name); });

// The window form: each entry sums the flows of its own last `period` candles afresh.
OptionalSeries literalMfi(const std::vector<KLineEntity>& candles, int period) {
  OptionalSeries out(candles.size());
  const auto tp = [&](size_t k) { return (candles[k].high + candles[k].low + candles[k].close) / 3; };
  // A flow compares a candle with the one before it, so the first value needs period + 1 candles:
  // over 400 candles, period 399 gives one value and period 400 none.
  for (size_t k = size_t(period); k < candles.size(); ++k) {
    double positive = 0;
    double negative = 0;
    // Since k >= period, j starts at 1 or more and tp(j - 1) stays inside the list.
    for (size_t j = k + 1 - size_t(period); j <= k; ++j) {
      if (tp(j) > tp(j - 1)) positive += candles[j].volume * tp(j);
      if (tp(j) < tp(j - 1)) negative += candles[j].volume * tp(j);
    }
    // A window without any flow counts as a neutral 50, which also avoids 0 / 0.
    out[k] = positive + negative == 0 ? 50 : 100 * positive / (positive + negative);
  }
  return out;
}

TEST(MfiRendererTest, RunningSumsMatchTheWindowFormOnSeededWalks) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<KLineEntity> candles = test::randomWalk(400, seed);
    for (const int period : {1, 7, 14, 399, 400}) {
      EXPECT_TRUE(test::sameSeries(MFIRenderer::valuesFor(candles, period), literalMfi(candles, period)))
          << "seed " << seed << " period " << period;
    }
  }
}

TEST(MfiRendererTest, StartsWithItsDefaults) {
  MFIRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), "MFIRenderer");
  EXPECT_FALSE(renderer.isMain());
  EXPECT_EQ(renderer.defaultPaneHeight(), 80);
  EXPECT_EQ(renderer.displayName(), "Money Flow Index");
  EXPECT_EQ(renderer.periods(), (std::vector<int>{7, 14, 21}));
  EXPECT_EQ(renderer.colors(), (std::vector<QColor>{QColor::fromRgba(0xFFFFEB3B), QColor::fromRgba(0xFF00BCD4),
                                                    QColor::fromRgba(0xFF9C27B0)}));
  EXPECT_EQ(renderer.enabled(), (std::vector<bool>{true, true, true}));
}

}  // namespace
}  // namespace kw
