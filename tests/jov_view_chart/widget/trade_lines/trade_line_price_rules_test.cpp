#include "jov_view_chart/widget/trade_lines/trade_line_price_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

JovTradeLine make(JovTradeLineType type, double price, QString group = {},
                  std::optional<JovTradeLineSide> side = std::nullopt) {
  JovTradeLine line;
  line.type = type;
  line.price = price;
  line.groupKey = std::move(group);
  line.side = side;
  line.draggable = type != JovTradeLineType::entry;
  return line;
}

constexpr auto kEntry = JovTradeLineType::entry;
constexpr auto kTp = JovTradeLineType::takeProfit;
constexpr auto kSl = JovTradeLineType::stopLoss;
constexpr auto kTrigger = JovTradeLineType::limitOrder;
constexpr auto kLong = JovTradeLineSide::longSide;
constexpr auto kShort = JovTradeLineSide::shortSide;

// The dragged line is always the last one of `lines`.
struct ConstraintCase {
  std::string name;
  std::vector<JovTradeLine> lines;
  double dragTo;
  double expected;
};

TEST(TradeLinePriceRulesTest, ConstrainsStopLossesAndTriggersLeavesTheRestFree) {
  const std::vector<ConstraintCase> cases{
      {"long stop above its entry stops at the entry", {make(kEntry, 100, "p"), make(kSl, 95, "p", kLong)}, 105, 100},
      {"long stop below its entry is free", {make(kEntry, 100, "p"), make(kSl, 97, "p", kLong)}, 95, 95},
      {"short stop above its entry is free", {make(kEntry, 100, "p"), make(kSl, 103, "p", kShort)}, 105, 105},
      {"short stop below its entry stops at the entry", {make(kEntry, 100, "p"), make(kSl, 103, "p", kShort)}, 90, 100},
      // Without a side the entry below the stop makes it a short.
      {"no side, entry below: a short", {make(kEntry, 100), make(kSl, 110)}, 90, 100},
      {"no side, entry above: a long", {make(kEntry, 100), make(kSl, 90)}, 120, 100},
      {"the side field, not the position, decides", {make(kEntry, 100, {}, kLong), make(kSl, 110, {}, kLong)}, 115, 100},
      {"nearest entry is the reference", {make(kEntry, 100), make(kEntry, 120), make(kSl, 111)}, 130, 120},
      {"equal distance: the earlier entry", {make(kEntry, 100), make(kEntry, 120), make(kSl, 110)}, 90, 100},
      {"only entries of the stop's group count",
       {make(kEntry, 100, "a"), make(kEntry, 108, "b"), make(kSl, 110, " b ")}, 90, 108},
      {"without a group, only entries of the same side",
       {make(kEntry, 109, {}, kShort), make(kEntry, 100, {}, kLong), make(kSl, 95, {}, kLong)}, 104, 100},
      {"hidden or unpriced entries take no part",
       {make(kEntry, kNaN), make(kEntry, kInf), [] { auto e = make(kEntry, 99); e.visible = false; return e; }(),
        make(kSl, 95)},
       104, 104},
      {"trigger above its take profit stops there",
       {make(kTp, 120, "o"), make(kSl, 90, "o"), make(kTrigger, 100, "o")}, 130, 120},
      {"trigger below its stop loss stops there",
       {make(kTp, 120, "o"), make(kSl, 90, "o"), make(kTrigger, 100, "o")}, 80, 90},
      {"trigger inside the band is free", {make(kTp, 120, "o"), make(kSl, 90, "o"), make(kTrigger, 100, "o")}, 100, 100},
      {"trigger with only a take profit is free", {make(kTp, 120, "o"), make(kTrigger, 100, "o")}, 130, 130},
      {"trigger without a group is free", {make(kTp, 120), make(kSl, 90), make(kTrigger, 100)}, 130, 130},
      {"entry lines are free", {make(kSl, 95, "p"), make(kEntry, 100, "p")}, 80, 80},
      {"take-profit lines are free", {make(kEntry, 100, "p"), make(kSl, 95, "p"), make(kTp, 105, "p")}, 50, 50},
  };
  for (const ConstraintCase& c : cases) {
    const int index = int(c.lines.size()) - 1;
    EXPECT_DOUBLE_EQ(TradeLinePriceRules::constrainDraggedPrice(c.lines, index, c.dragTo), c.expected) << c.name;
  }
  EXPECT_DOUBLE_EQ(TradeLinePriceRules::constrainDraggedPrice({make(kSl, 95)}, 3, 42), 42) << "index outside";
}

TEST(TradeLinePriceRulesTest, WritesPricesAndChangesWithoutNegativeZero) {
  const struct {
    double value;
    QString price;
    QString delta;
  } cases[] = {
      {-0.001, "0.00", "0.00"},
      {12.5, "12.50", "+12.50"},
      {-12.5, "-12.50", "-12.50"},
      {0.001, "0.00", "0.00"},
      {43210.5, "43,210.50", "+43,210.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TradeLinePriceRules::formatAxisPrice(2, c.value), c.price) << c.value;
    EXPECT_EQ(TradeLinePriceRules::formatPriceDelta(2, c.value), c.delta) << c.value;
  }
}

TEST(TradeLinePriceRulesTest, AxisDecimalsFollowAQuarterOfTheRange) {
  const struct {
    int precision;
    std::optional<JovPriceBounds> visible;
    int expected;
  } cases[] = {
      {2, std::nullopt, 2},
      {0, std::nullopt, 2},              // never fewer than 2
      {2, JovPriceBounds{43000, 41000}, 2},  // d < 0
      {2, JovPriceBounds{0.0012, 0.0010}, 5},
      {6, JovPriceBounds{110, 90}, 6},   // at least the precision
      {2, JovPriceBounds{1e-20, 0}, 12},  // capped
      {3, JovPriceBounds{5, 5}, 3},      // empty range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TradeLinePriceRules::axisDecimals(c.precision, c.visible), c.expected);
  }
}

TEST(TradeLinePriceRulesTest, OverrideStretchesTheRangeOnlyForPricesOutsideIt) {
  const JovPriceBounds base{110, 90};
  EXPECT_FALSE(TradeLinePriceRules::dragPriceBoundsOverride(base, 100));
  EXPECT_FALSE(TradeLinePriceRules::dragPriceBoundsOverride(base, 110));
  EXPECT_FALSE(TradeLinePriceRules::dragPriceBoundsOverride(base, kNaN));
  // Stretched to 130, then 8 % of the 40 wide span on each side.
  const std::optional<JovPriceBounds> above = TradeLinePriceRules::dragPriceBoundsOverride(base, 130);
  ASSERT_TRUE(above);
  EXPECT_DOUBLE_EQ(above->max, 133.2);
  EXPECT_DOUBLE_EQ(above->min, 86.8);
  const std::optional<JovPriceBounds> flat = TradeLinePriceRules::dragPriceBoundsOverride({0, 0}, 0.5);
  ASSERT_TRUE(flat);
  EXPECT_DOUBLE_EQ(flat->max, 0.54);
  EXPECT_DOUBLE_EQ(flat->min, -0.04);
}

}  // namespace
}  // namespace kw
