#include "jov_view_chart/core/math_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(MathUtilsTest, GroupedDecimalRoundsTheExactBinaryValueWithTiesAwayFromZero) {
  struct Case {
    int decimals;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {2, 12345.678, "12,345.68"},
      {2, 0.125, "0.13"},  // an exact tie
      {2, 0.375, "0.38"},
      {2, -0.125, "-0.13"},
      {2, 1.005, "1.00"},  // 1.00499999999999989...
      {2, 2.675, "2.67"},  // 2.67499999999999982...
      {0, 999.5, "1,000"},
      {0, 1234567, "1,234,567"},
      {3, 100, "100.000"},
      {2, -1234.5, "-1,234.50"},
      {2, -0.001, "-0.00"},
      {2, -0.0, "0.00"},
      {-3, 1.5, "2"},
      {25, 0.5, "0.50000000000000000000"},
      {2, 1e21, "1,000,000,000,000,000,000,000.00"},
      {0, -2.5e21, "-2,500,000,000,000,000,000,000"},
      {2, kNaN, "NaN"},
      {2, kInf, "Infinity"},
      {2, -kInf, "-Infinity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MathUtils::groupedDecimal(c.decimals, c.value), c.expected) << c.value << " at " << c.decimals;
  }
}

TEST(MathUtilsTest, DecimalPlacesCountSignificantDecimalsWithinTenPlaces) {
  const std::pair<double, int> cases[] = {
      {0.000123, 6}, {1.5, 1},   {42, 0},   {0.1 + 0.2, 1}, {1e-11, 0}, {1e-10, 10}, {65432.1, 1},
      {65432.0, 0},  {-0.25, 2}, {kNaN, 0}, {kInf, 0},      {-kInf, 0}, {1.5e21, 0}, {1e300, 0},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(MathUtils::decimalPlacesForValue(value), expected) << value;
}

TEST(MathUtilsTest, PricesShowAtLeastThePrecisionAndTheirOwnDecimals) {
  struct Case {
    int precision;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {2, 1234.5, "1,234.50"}, {2, 0.000123, "0.000123"}, {2, 1e-11, "0.00"}, {8, 1.5, "1.50000000"},
      {0, 42, "42"},           {2, kNaN, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(MathUtils::formatPrice(c.precision, c.value), c.expected) << c.value;
  EXPECT_EQ(MathUtils::formatPercent(12.5), "12.50");
  EXPECT_EQ(MathUtils::formatPercent(-3), "-3.00");
  EXPECT_EQ(MathUtils::formatPercent(12345.678), "12345.68");
}

// Below 1e-6 the shortest text is an exponent form; counting its characters
// ("5e-7" has none after a point) would show such prices with no decimals.
TEST(MathUtilsTest, PriceDecimalsCountThePositionalDecimalsOfThePricesText) {
  const std::pair<double, int> cases[] = {
      {0, 0},       {-0.0, 0},     {100, 1},      {12.34, 2},  {0.0001, 4}, {1e-6, 6},    {1.5e-7, 8}, {5e-7, 7},
      {-1.5e-7, 8}, {1.25e-9, 11}, {5e-324, 324}, {1.5e20, 1}, {1e21, 0},   {1.5e300, 0}, {kNaN, 0},   {kInf, 0},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(MathUtils::priceDecimals(value), expected) << value;
}

}  // namespace
}  // namespace kw
