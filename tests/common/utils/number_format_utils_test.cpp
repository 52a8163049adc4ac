#include "common/utils/number_format_utils.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

TEST(NumberFormatUtilsTest, FormatThousands) {
  struct Case {
    double value;
    int decimals;
    QString suffix;
    bool trim, grouping;
    QString expected;
  };
  const Case cases[] = {
      {1234567.891, 2, "", true, true, "1,234,567.89"},
      {1200.0, 2, "", true, true, "1,200"},
      {1200.0, 2, "", true, false, "1200"},
      {1200.0, 2, "", false, true, "1,200.00"},
      {1234.5, 4, "", false, true, "1,234.5000"},
      {-0.001, 2, "", true, true, "-0"},
      {0.0, 2, "", true, true, "0"},
      {-1234.5, 1, " USDT", true, true, "-1,234.5 USDT"},
      {123456.0, 0, "", true, true, "123,456"},
      {100.0, 2, "", true, true, "100"},
      {0.105, 2, "", false, true, "0.10"},  // the double is just below 0.105
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberFormatUtils::formatThousands(c.value, c.decimals, c.suffix, c.trim, c.grouping), c.expected)
        << c.value;
  }
}

TEST(NumberFormatUtilsTest, FormatCompactTestsTheThresholdBeforeRounding) {
  const std::pair<double, QString> cases[] = {
      {1500, "1.5K"},       {-2500000, "-2.5M"}, {12.3456789, "12.3457"}, {999999, "1,000K"},
      {999.99999, "1,000"}, {2e9, "2B"},         {1234567890123.0, "1,234.57B"}, {0, "0"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(NumberFormatUtils::formatCompact(value), expected) << value;
}

TEST(NumberFormatUtilsTest, FormatPlain) {
  const std::pair<Value, QString> cases[] = {
      {Value("abc"), "abc"},
      {Value("2.50"), "2.5"},
      {Value(100), "100"},
      {Value(1e-7), "0.0000001"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value("3.0"), "3"},
      {Value(" 1.2500 "), "1.25"},
      {Value("1.5e-5"), "0.000015"},
      {Value(""), ""},
      {Value(), ""},
      {Value(std::numeric_limits<double>::infinity()), "Infinity"},
      {Value("NaN"), "NaN"},
      {Value(-0.5), "-0.5"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(NumberFormatUtils::formatPlain(value), expected) << value.debugString().toStdString();
  }
}

}  // namespace
}  // namespace kw
