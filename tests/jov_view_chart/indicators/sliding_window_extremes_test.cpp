/*
 * Holds SlidingWindowExtremes to a plain rescan of every window, on seeded walks and on a short
 * list with NaN and infinity.
 */
#include "jov_view_chart/indicators/sliding_window_extremes.h"

#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The window form: a scan of each trailing window, NaN left out.
std::vector<double> scan(const std::vector<double>& values, int period, bool lowest) {
  std::vector<double> out(values.size(), kNaN);
  // Periods below 1 count as 1, so each value is its own window.
  const size_t window = size_t(std::max(period, 1));
  for (size_t i = 0; i < values.size(); ++i) {
    // Adding before subtracting keeps the unsigned index from wrapping: with window 3, i = 1
    // starts at 0 and i = 4 at 2.
    for (size_t j = i + 1 >= window ? i + 1 - window : 0; j <= i; ++j) {
      if (std::isnan(values[j])) continue;
      // NaN in out means nothing found yet, so a window of nothing but NaN stays NaN.
      if (std::isnan(out[i]) || (lowest ? values[j] < out[i] : values[j] > out[i])) out[i] = values[j];
    }
  }
  return out;
}

// NaN matches NaN here, which plain == would deny; 0.0 and -0.0 also count as equal.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  }
  return true;
}

TEST(SlidingWindowExtremesTest, EqualsTheWindowScanOnSeededWalks) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::vector<double> values;
    // Rounding makes repeated values likely, so ties inside a window get exercised.
    for (const KLineEntity& candle : test::randomWalk(300, seed)) values.push_back(std::round(candle.close));
    for (const int period : {0, 1, 2, 9, 299, 300, 5000}) {
      EXPECT_TRUE(sameBits(SlidingWindowExtremes::lows(values, period), scan(values, period, true))) << period;
      EXPECT_TRUE(sameBits(SlidingWindowExtremes::highs(values, period), scan(values, period, false))) << period;
    }
  }
}

TEST(SlidingWindowExtremesTest, NaNIsLeftOutAndInfinitiesCount) {
  const std::vector<double> values{3, kNaN, 1, kNaN, kNaN, kInf, 2};
  for (const int period : {1, 2, 3}) {
    EXPECT_TRUE(sameBits(SlidingWindowExtremes::lows(values, period), scan(values, period, true))) << period;
    EXPECT_TRUE(sameBits(SlidingWindowExtremes::highs(values, period), scan(values, period, false))) << period;
  }
  // Index 4 sees two NaN and stays NaN; index 5 sees NaN and infinity, so infinity is its lowest.
  EXPECT_TRUE(sameBits(SlidingWindowExtremes::lows(values, 2), {3, 3, 1, 1, kNaN, kInf, 2}));
  EXPECT_TRUE(SlidingWindowExtremes::highs({}, 3).empty());
}

}  // namespace
}  // namespace kw
