#include "common/utils/number_format_utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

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

TEST(NumberFormatUtilsTest, FiguresShowTheirStepsDecimalsGroupedOrTrimTheFallback) {
  const struct {
    double step;
    std::optional<int> decimals;
  } steps[] = {{0.01, 2}, {0.1, 1}, {0.5, 1}, {1, 0}, {10, 0}, {0.00001, 5}, {0.0025, 4},
               {1e-8, 8}, {0, {}},   {-0.1, {}}, {std::numeric_limits<double>::quiet_NaN(), {}}};
  for (const auto& c : steps) EXPECT_EQ(NumberFormatUtils::decimalsOfStep(c.step), c.decimals) << c.step;

  const struct {
    double value;
    std::optional<int> decimals;
    QString expected;
  } figures[] = {
      {60000, 2, "60,000.00"},        {61692.95, 2, "61,692.95"}, {0.1, 5, "0.10000"},
      {1234567.5, 0, "1,234,568"},    {-599.9406, 2, "-599.94"},  {599.9406, {}, "599.9406"},
      {1234.5678916, {}, "1,234.567892"}, {10000, {}, "10,000"},   {0.00000004, {}, "0"},
  };
  for (const auto& c : figures) {
    EXPECT_EQ(NumberFormatUtils::formatFigure(c.value, c.decimals), c.expected) << c.value;
  }
}

TEST(NumberFormatUtilsTest, AmountsOfDollarAssetsShowCentsAndOthersFourDecimals) {
  const struct {
    double value;
    const char* asset;
    QString expected;
  } cases[] = {
      {1000, "USDT", "1,000.00"}, {5.5, " usdc ", "5.50"},   {-12.346, "USD", "-12.35"},
      {-0.001, "USDT", "0.00"},   {0.12346, "BTC", "0.1235"}, {1000, "", "1,000.0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberFormatUtils::formatAmount(c.value, QString::fromLatin1(c.asset)), c.expected) << c.value;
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
