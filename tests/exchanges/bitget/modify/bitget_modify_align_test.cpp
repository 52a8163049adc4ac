#include "exchanges/bitget/modify/bitget_modify_paths.h"

#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Bitget spot prices on the symbol's scale: the step a drag moves by and
// the scale a row hints at.
namespace kw {
namespace {

TEST(OrderTradeLineBitgetAlignTest, ADraggedPriceLandsOnTheScaleInTheDirectionOfTheDrag) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::optional<int> hint;
    double current, target, aligned;
  } cases[] = {
      {"up to the next step", 2, 100, 100.004, 100.01},
      {"down to the step below", 2, 100, 99.996, 99.99},
      {"a drag within a thousandth of a step stays", 2, 100, 100.000005, 100},
      {"at least one step above the rounded current price", 2, 100.009, 100.0095, 100.02},
      {"a floor of 0 keeps the target", 2, 0.01, 0.005, 0.005},
      {"on a step already", 2, 100, 99.99, 99.99},
      {"a whole step of many decimals is no step more", 8, 0.00012345, 0.00012346, 0.00012346},
      {"without a current price the target floors", 1, 0, 101.27, 101.2},
      {"no hint sends the target", std::nullopt, 100, 100.004, 100.004},
      {"a negative hint sends the target", -1, 100, 100.004, 100.004},
      {"a target at 0 stays", 2, 100, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(BitgetModifyPaths::alignBitgetSpotLimitModifyPriceForTradeLine(c.hint, c.current, c.target), c.aligned, 1e-12)
        << c.name;
  }
  EXPECT_TRUE(std::isnan(BitgetModifyPaths::alignBitgetSpotLimitModifyPriceForTradeLine(2, 100, nan)));
  // Cut and rounded at the decimals; negative decimals leave the value.
  EXPECT_DOUBLE_EQ(BitgetModifyPaths::truncateDecimalsForBitgetSpotTradeLine(2, 99.99), 99.99);
  EXPECT_DOUBLE_EQ(BitgetModifyPaths::truncateDecimalsForBitgetSpotTradeLine(2, -1.239), -1.23);
  EXPECT_DOUBLE_EQ(BitgetModifyPaths::truncateDecimalsForBitgetSpotTradeLine(-1, 1.239), 1.239);
  EXPECT_DOUBLE_EQ(BitgetModifyPaths::roundDecimalsForBitgetSpotTradeLine(2, 1.005001), 1.01);
  EXPECT_DOUBLE_EQ(BitgetModifyPaths::roundDecimalsForBitgetSpotTradeLine(2, -1.235001), -1.24);
}

TEST(OrderTradeLineBitgetAlignTest, ThePriceScaleHintOfARow) {
  const auto row = [](const char* text) { return json::parseText(QString::fromUtf8(text)).value; };
  const struct {
    const char* name;
    const char* row;
    std::optional<int> catalog;
    int chart;
    std::optional<int> hint;
  } cases[] = {
      {"the catalog's place over the row's texts", R"({"price":"100.50","takeProfitPrice":"105.25"})", 4, 2, 4},
      {"the row's texts over a smaller catalog place", R"({"price":"100.125"})", 2, 2, 3},
      {"trailing zeros do not count", R"({"price":"100.500","tp":"101.0"})", std::nullopt, 0, 1},
      {"the chart's precision for a whole price", R"({"price":"100"})", std::nullopt, 2, 2},
      {"the chart's precision for one decimal", R"({"price":"100.5"})", std::nullopt, 3, 3},
      {"no chart precision beside a catalog place", R"({"price":"100"})", 0, 4, std::nullopt},
      {"no chart precision beside two row decimals", R"({"price":"100.25"})", std::nullopt, 5, 2},
      {"numbers count as their texts", R"({"price":100.25,"sl":99.5})", std::nullopt, 0, 2},
      {"a trigger price counts", R"({"price":0,"triggerPrice":"0.00125"})", std::nullopt, 0, 5},
      {"a hint of 0 is none", R"({"price":"100"})", std::nullopt, 0, std::nullopt},
      {"prices at or below 0 and texts that are no number say nothing",
       R"({"price":"-1.234","orderPrice":"abc.12","px":"0.000"})", std::nullopt, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BitgetModifyPaths::bitgetSpotPriceScaleHint(row(c.row), c.catalog, c.chart), c.hint) << c.name;
  }
}

}  // namespace
}  // namespace kw
