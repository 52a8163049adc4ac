/*
 * Tables of small metadata and state maps pin how rates, leverage, market type, equity base and
 * spot cash are resolved. Rates depend on the metadata's execution map and the run mode; the other
 * answers are read from the runtime state. The rules build on one another: a futures backtest's
 * equity base is its margin or capital divided by the backtest leverage, while the spot market
 * uses capital whole and may have it seeded as cash. Reading the spot balance can write to the
 * state, so the cash tests depend on the order of their calls.
 */
#include "blueprint_core/services/runtime/runtime_execution_config.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"

#include <gtest/gtest.h>

#include <limits>

namespace kw::runtime {
namespace {

using Config = RuntimeExecutionConfig;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes any value, not just a map, so the malformed case with 7 under the key is built the same
// way as the valid ones.
Value metadataWith(Value execution) { return Value::object({{QStringLiteral("execution"), std::move(execution)}}); }

// Wanted values stand in the order slippage, maker, taker. A side's own key beats feeBps, which
// beats the mode's default: feeBps 7 with takerFeeBps 3 on paper gives {5, 7, 3}. Side rates
// clamp, so the texts " 90 " and "200" become 80 and 120 and maker -5 becomes 0, but a negative
// feeBps is dropped and the defaults 2 and 4 stand.
TEST(RuntimeExecutionConfigTest, RatesTakeDefaultsFeeBpsAndClamps) {
  const struct {
    const char* name;
    Value metadata;
    QString mode;
    RuntimeExecutionSettings want;
  } cases[] = {
      {"no execution, backtest", Value::map(), "backtest", {3, 1, 2}},
      {"no execution, paper", Value::map(), "paper", {5, 2, 4}},
      {"no execution, live", Value::map(), "live", {5, 2, 4}},
      {"capital B is not a backtest", Value::map(), "Backtest", {5, 2, 4}},
      {"metadata not a map", Value("x"), "backtest", {3, 1, 2}},
      {"execution not a map", metadataWith(Value(7)), "backtest", {3, 1, 2}},
      {"feeBps both sides", metadataWith(Value::object({{"feeBps", 7}})), "backtest", {3, 7, 7}},
      {"feeBps both sides, live", metadataWith(Value::object({{"feeBps", 7}})), "live", {5, 7, 7}},
      {"side key wins", metadataWith(Value::object({{"feeBps", 7}, {"takerFeeBps", 3}})), "paper", {5, 7, 3}},
      {"negative feeBps ignored", metadataWith(Value::object({{"feeBps", -1}})), "paper", {5, 2, 4}},
      {"slippage clamped", metadataWith(Value::object({{"slippageBps", 500}})), "paper", {150, 2, 4}},
      {"maker floor", metadataWith(Value::object({{"makerFeeBps", -5}})), "paper", {5, 0, 4}},
      {"unparsable taker", metadataWith(Value::object({{"takerFeeBps", "abc"}})), "backtest", {3, 1, 2}},
      {"text numbers", metadataWith(Value::object({{"makerFeeBps", " 90 "}, {"takerFeeBps", "200"}})), "paper",
       {5, 80, 120}},
      {"NaN counts as absent", metadataWith(Value::object({{"slippageBps", kNaN}, {"feeBps", kNaN}})), "paper",
       {5, 2, 4}},
  };
  for (const auto& c : cases) {
    // Comparing the whole settings value means a case about one rate also checks that the other
    // two did not move.
    EXPECT_EQ(Config::resolveExecutionConfig(c.metadata, c.mode), c.want) << c.name;
  }
  // The map form has one entry for each of the three rates, and 4.0 under the taker key ties the
  // third field to that side.
  const Value map = RuntimeExecutionSettings{5, 2, 4}.toMap();
  EXPECT_EQ(map.size(), 3);
  EXPECT_EQ(map.value("takerFeeBps"), Value(4.0));
}

// Both leverages are held to 1 through 125 but have separate sources and defaults: 10 for a
// backtest, 1 at runtime. The runtime search passes over a null and goes on to the next key, while
// a value that cannot be converted ends it: "x" under the risk mount key gives 1 even though the
// context leverage is 50. Market text is matched without regard to case or surrounding blanks.
TEST(RuntimeExecutionConfigTest, LeverageAndMarket) {
  const struct {
    const char* name;
    Value state;
    double backtest;
    double runtime;
    bool spot;
  } cases[] = {
      {"nothing set", Value::map(), 10, 1, false},
      {"backtest 0 and 300 clamp", Value::object({{keys::backtestLeverage, 0}, {keys::contextLeverage, 300}}), 1, 125,
       false},
      {"backtest 300", Value::object({{keys::backtestLeverage, 300}}), 125, 1, false},
      {"mount leverage first",
       Value::object({{keys::riskLeverage, 3}, {keys::contextLeverage, 4}, {keys::contextMountLeverage, 20}}), 10, 20,
       false},
      {"null skipped", Value::object({{keys::contextMountLeverage, Value()}, {keys::riskMountLeverage, "7"}}), 10, 7,
       false},
      {"unconvertible stops the search", Value::object({{keys::riskMountLeverage, "x"}, {keys::contextLeverage, 50}}),
       10, 1, false},
      {"spot padded", Value::object({{keys::contextMarketType, " SPOT "}}), 10, 1, true},
      {"spot behind other entries",
       Value::object({{keys::backtestLeverage, 5}, {keys::contextLeverage, 2}, {keys::contextMarketType, "spot"}}), 5,
       2, true},
      {"futures text", Value::object({{keys::contextMarketType, "futures"}}), 10, 1, false},
      {"spot as the step writes it", Value::object({{keys::contextMarketType, "spot"}}), 10, 1, true},
      {"spot capitalised", Value::object({{keys::contextMarketType, "Spot"}}), 10, 1, true},
      {"futures padded", Value::object({{keys::contextMarketType, " futures"}}), 10, 1, false},
      {"a number is no market", Value::object({{keys::contextMarketType, 1}}), 10, 1, false},
  };
  // Twice over: the market type is read first where it stood in the last
  // state asked, which each case moves, removes or retypes.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      EXPECT_DOUBLE_EQ(Config::resolveBacktestFuturesLeverage(c.state), c.backtest) << c.name;
      EXPECT_DOUBLE_EQ(Config::resolveRuntimeFuturesLeverage(c.state), c.runtime) << c.name;
      // The round is in the message because the answer may depend on the state asked before; a
      // failure in one round alone points there, not at the text matching.
      EXPECT_EQ(Config::isSpotRuntimeMarket(c.state), c.spot) << c.name << " " << round;
    }
  }
}

// In a futures backtest margin takes precedence over capital and the leverage divides it: margin
// 2000 at 4 gives 500, where capital 5000 would give 1250. The result is at least 10, so margin 5
// at leverage 1 is raised. A capital key holding null still selects this rule and gives 1000, the
// default 10000 over leverage 10. Outside it, a positive stored base comes before the balances,
// and 10000 is the last resort.
TEST(RuntimeExecutionConfigTest, EquityBaseFollowsTheFirstRuleThatApplies) {
  const Value spot("spot");
  const struct {
    const char* name;
    Value state;
    double want;
  } cases[] = {
      {"futures backtest 5000 at default leverage", Value::object({{keys::backtestInitialCapital, 5000}}), 500},
      {"futures margin 5 at leverage 1 clamps to 10",
       Value::object({{keys::backtestInitialCapital, 5000}, {keys::backtestMargin, 5}, {keys::backtestLeverage, 1}}),
       10},
      {"futures margin beside capital",
       Value::object({{keys::backtestInitialCapital, 5000}, {keys::backtestMargin, 2000}, {keys::backtestLeverage, 4}}),
       500},
      {"capital key whatever its value", Value::object({{keys::backtestInitialCapital, Value()}}), 1000},
      {"spot backtest capital", Value::object({{keys::contextMarketType, spot}, {keys::backtestInitialCapital, 2000}}),
       2000},
      {"spot with zero capital falls to stored base",
       Value::object(
           {{keys::contextMarketType, spot}, {keys::backtestInitialCapital, 0}, {keys::statsEquityBase, 700}}),
       700},
      {"stored base", Value::object({{keys::statsEquityBase, 1234}}), 1234},
      {"lower-case balance", Value::object({{keys::balanceUsdt, 300}, {keys::balanceUSDT, 400}}), 300},
      {"upper-case balance", Value::object({{keys::balanceUSDT, 400}}), 400},
      {"non-positive balance", Value::object({{keys::balanceUsdt, -5}}), 10000},
      {"nothing", Value::map(), 10000},
      {"stored base not above 0", Value::object({{keys::statsEquityBase, 0}}), 10000},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Config::resolveEquityBase(c.state), c.want) << c.name;
}

// Seeding writes both spellings of the balance key, so a reader of either one sees the same
// starting cash.
TEST(RuntimeExecutionConfigTest, SpotBacktestCashIsSeededOnce) {
  Value state = Value::object({{keys::contextMarketType, "spot"}, {keys::backtestInitialCapital, 2000}});
  Config::ensureBacktestSpotCashState(state);
  EXPECT_EQ(state.value(keys::balanceUsdt), Value(2000.0));
  EXPECT_EQ(state.value(keys::balanceUSDT), Value(2000.0));

  // A balance of zero is a real result of spending everything. The second call must see that a
  // balance exists, not test whether it is positive, or the spent 2000 would come back.
  Config::writeSpotCashBalance(state, 0.0);
  Config::ensureBacktestSpotCashState(state);
  EXPECT_DOUBLE_EQ(Config::resolveSpotCashBalance(state), 0.0);
}

// The number returned and the write to the state are separate outcomes. A disabled or futures
// backtest still answers with its capital of 2000 but stores nothing; an enabled spot backtest
// without capital answers 10000 and stores it.
TEST(RuntimeExecutionConfigTest, SpotCashBalance) {
  const struct {
    const char* name;
    Value state;
    double want;
    bool seeded;
  } cases[] = {
      {"paper spot without balance", Value::object({{keys::contextMarketType, "spot"}}), 0, false},
      {"disabled backtest is not seeded",
       Value::object({{keys::contextMarketType, "spot"},
                      {keys::backtestEnabled, false},
                      {keys::backtestInitialCapital, 2000}}),
       2000, false},
      {"enabled backtest without capital seeds the default",
       Value::object({{keys::contextMarketType, "spot"}, {keys::backtestEnabled, true}}), 10000, true},
      {"futures backtest is not seeded", Value::object({{keys::backtestInitialCapital, 2000}}), 2000, false},
      {"null lower key reads the upper one",
       Value::object({{keys::contextMarketType, "spot"}, {keys::balanceUsdt, Value()}, {keys::balanceUSDT, 55}}), 55,
       false},
      {"lower key first", Value::object({{keys::balanceUsdt, 10}, {keys::balanceUSDT, 55}}), 10, false},
  };
  for (const auto& c : cases) {
    // Resolving takes a state it may seed, so each case works on a copy and the table entry keeps
    // its original keys.
    Value state = c.state.shallowCopy();
    // Must be taken before the resolve call, since afterwards a seeded key looks the same as one
    // the case supplied. A key holding null counts as present here.
    const bool hadBalance = state.contains(keys::balanceUsdt) || state.contains(keys::balanceUSDT);
    EXPECT_DOUBLE_EQ(Config::resolveSpotCashBalance(state), c.want) << c.name;
    EXPECT_EQ(!hadBalance && state.contains(keys::balanceUSDT), c.seeded) << c.name;
  }
}

}  // namespace
}  // namespace kw::runtime
