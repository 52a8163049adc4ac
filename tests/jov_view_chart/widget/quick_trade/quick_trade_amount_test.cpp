#include "jov_view_chart/widget/quick_trade/quick_trade_amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace kw {
namespace {

TEST(QuickTradeAmountTest, FormatShowsTheAmountsOwnDecimals) {
  const struct {
    double amount;
    const char* text;
  } rows[] = {
      {0.15, "0.15"},       {1, "1"},         {0.1, "0.1"},         {1234.5, "1,234.5"},
      {0.0005, "0.0005"},   {0.004, "0.004"}, {0.123, "0.123"},     {0.15 + 0.01, "0.16"},
      {1250.5, "1,250.5"},  {0, "0"},         {1000000, "1,000,000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const auto& row : rows) EXPECT_EQ(QuickTradeAmount::format(row.amount), row.text) << row.amount;
}

TEST(QuickTradeAmountTest, ParseReadsDecimalsAndOnlyWholeThousandsGroups) {
  const struct {
    const char* text;
    std::optional<double> value;
  } rows[] = {
      {"1,000", 1000},  {"1,250.5", 1250.5}, {"12,345,678", 12345678}, {" 0.0005 ", 0.0005},
      {".5", 0.5},      {"3.", 3},           {"-2", -2},               {"1,5", std::nullopt},
      {"1,00", std::nullopt},  {"1000,000", std::nullopt}, {",100", std::nullopt},
      {"1,000,", std::nullopt}, {"0.1,5", std::nullopt},   {"", std::nullopt},
      {"abc", std::nullopt},   {"1e3", std::nullopt},      {"NaN", std::nullopt},
      {"inf", std::nullopt},   {"1.2.3", std::nullopt},    {".", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(QuickTradeAmount::parse(QString::fromUtf8(row.text)), row.value) << row.text;
}

TEST(QuickTradeAmountTest, TypingSetsOnlyReadableAmountsAndNeverANegativeOne) {
  const struct {
    const char* text;
    std::optional<double> amount;
  } rows[] = {
      {"", 0}, {"   ", 0}, {"1,250.5", 1250.5}, {"-3", 0}, {"abc", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(QuickTradeAmount::typed(QString::fromUtf8(row.text)), row.amount) << row.text;
}

TEST(QuickTradeAmountTest, StepsGoByAHundredthAndStopAtZero) {
  EXPECT_DOUBLE_EQ(QuickTradeAmount::stepped(0.15, +1), 0.15 + 0.01);
  EXPECT_EQ(QuickTradeAmount::stepped(0.005, -1), 0);
  EXPECT_EQ(QuickTradeAmount::stepped(0, -1), 0);
  EXPECT_DOUBLE_EQ(QuickTradeAmount::stepped(1, -1), 0.99);
}

TEST(QuickTradeAmountTest, FocusLossKeepsTheAmountInForceForUnreadableText) {
  const struct {
    const char* text;
    double inForce;
    double settled;
  } rows[] = {
      {"abc", 0.25, 0.25}, {"1,5", 2, 2}, {"", 0.25, 0}, {"1,000", 5, 1000}, {"-1", 5, 0}, {"0.0005", 1, 0.0005},
  };
  for (const auto& row : rows)
    EXPECT_EQ(QuickTradeAmount::settled(QString::fromUtf8(row.text), row.inForce), row.settled) << row.text;
}

}  // namespace
}  // namespace kw
