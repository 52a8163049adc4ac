/*
 * Drives the state behind the futures positions list over rows, an account, frames and a clock
 * that the test owns. Live rows pass through a trading snapshot into the state, which sorts, sums
 * and copies them and compares them with the take-profit and stop-loss prices still pending. A key
 * made of account, symbol, position side and side ties closing flags, pending prices and position
 * lookups together. Pending prices settle by two routes, work queued for the end of a frame and a
 * timer, so the steps set the live rows first, then move time, then draw.
 */
#include "pages/main/home/data_list/controller/futures_position_state.h"

#include "foundation/scheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace kw {
namespace {

// The four fixed fields are the ones the close key is built from. The extras are inserted after
// them, and tests use these to add times, prices and sizes.
Value position(const QString& account, const QString& symbol, const QString& positionSide, const QString& side,
               std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value row = Value::object({{"accountKey", account}, {"symbol", symbol}, {"positionSide", positionSide},
                             {"side", side}});
  for (const auto& [key, value] : extra) row.insert(key, value);
  return row;
}

// Reduces rows to their symbols so that an order can be compared as a list. Rows sharing a symbol
// look alike here, which is why the sort test also reads other fields.
QStringList symbols(const ValueList& rows) {
  QStringList out;
  for (const Value& row : rows) out.push_back(row.value("symbol").toString());
  return out;
}

// The positions state over fixture rows: the snapshot, the account and the
// frames are the test's, time is manual.
struct Fixture {
  // Members are built in order and destroyed in reverse, so the manual clock is in place before
  // the state exists and outlasts it.
  ScopedManualTime time{1'700'000'000'000};
  // Read again on each snapshot, so a test changes the current positions by assigning here,
  // without telling the state.
  ValueList live;
  // Unset stands for nobody being logged in.
  std::optional<Value> account;
  // Work the state has put off until after the frame; it waits here until endFrame runs it.
  std::vector<std::function<void()>> frame;
  // Declared last because its callbacks read the members above through the captured pointer. The
  // filter passes rows through unchanged, so any reordering comes from the state itself.
  FuturesPositionState state{FuturesPositionSources{
      .buildCurrentTradingSnapshot =
          [this] {
            std::vector<UnifiedPosition> positions;
            for (const Value& row : live) positions.push_back(UnifiedPosition::fromRaw(row));
            return TradingSnapshot({}, {}, std::move(positions));
          },
      .applyFilters = [](const ValueList& rows) { return rows; },
      .resolveCurrentLoginAccount = [this] { return account; },
      .afterFrame = [this](std::function<void()> work) { frame.push_back(std::move(work)); },
  }};

  // The positions list drawn once over the live rows, then the frame's end.
  void render() {
    state.scheduleReconcilePendingFuturesTpSl(state.buildCurrentFuturesPositionRows());
    endFrame();
  }
  void endFrame() {
    // The queue is moved out before it runs, so work that queues more work adds to the next frame
    // and does not disturb this loop.
    auto work = std::move(frame);
    // A moved-from vector has no guaranteed content, so clear makes it certainly empty.
    frame.clear();
    for (auto& run : work) run();
  }
};

// The reference position whose key most tests use. It carries neither a take-profit nor a
// stop-loss, so as a live row it matches no pending price.
const Value kBtcLong = position("Binance:id:7", "BTCUSDT", "LONG", "BUY");

TEST(FuturesPositionStateTest, SortsNewestFirstThenByIdentityKeepingTheFilteredOrderOfEqualRows) {
  struct Case {
    const char* name;
    ValueList rows;
    QStringList expected;
  };
  // 1,700,000,000 read as seconds gives 1,700,000,000,000 ms, one millisecond after the MS row. At
  // the limit, 99,999,999,999 is still taken as seconds and lands far later than 100,000,000,000,
  // which is taken as milliseconds. In the tie case the times are equal, so account a precedes b,
  // the symbol is compared without case, LONG precedes SHORT and BUY precedes SELL.
  const std::vector<Case> cases = {
      {"seconds are read as milliseconds",
       {position("a", "MS", "", "", {{"time", 1'699'999'999'999LL}}),
        position("a", "SEC", "", "", {{"time", 1'700'000'000}})},
       {"SEC", "MS"}},
      {"1e11 itself is milliseconds",
       {position("a", "EDGE", "", "", {{"time", 100'000'000'000LL}}),
        position("a", "BELOW", "", "", {{"time", 99'999'999'999LL}})},
       {"BELOW", "EDGE"}},
      {"the first usable time key wins, text and date texts read",
       {position("a", "UPDATED", "", "", {{"time", "x"}, {"updateTime", "1700000000500"}}),
        position("a", "ISO", "", "", {{"createTime", "2030-01-01 00:00:00"}}),
        position("a", "REAL", "", "", {{"openTime", 1'700'000'000'400.9}})},
       {"ISO", "UPDATED", "REAL"}},
      {"undated rows sort last",
       {position("a", "NONE", "", ""), position("a", "DATED", "", "", {{"time", 5}})},
       {"DATED", "NONE"}},
      {"same time: account, then symbol, position side, side in any case",
       {position("b", "AAA", "", "", {{"time", 10}}), position("a", "zzz", "SHORT", "SELL", {{"time", 10}}),
        position("a", "ZZZ", "LONG", "sell", {{"time", 10}}), position("a", "ZZZ", "long", "BUY", {{"time", 10}})},
       {"ZZZ", "ZZZ", "zzz", "AAA"}},
      {"fully equal keys keep their order",
       {position("a", "S", "", "", {{"n", 1}}), position("a", "S", "", "", {{"n", 2}}),
        position("a", "S", "", "", {{"n", 3}})},
       {"S", "S", "S"}},
  };
  Fixture f;
  for (const Case& c : cases) {
    EXPECT_EQ(symbols(f.state.applyFuturesPositionFilters(c.rows)), c.expected) << c.name;
  }
  // Ties resolved by side and by the filtered order, looked at by field.
  const ValueList tied = f.state.applyFuturesPositionFilters(cases[4].rows);
  // The BUY row was given last of the four, so finding it first shows that the side broke the tie
  // with the LONG sell row.
  EXPECT_EQ(tied[0].value("side").toString(), QStringLiteral("BUY"));
  const ValueList equal = f.state.applyFuturesPositionFilters(cases[5].rows);
  EXPECT_EQ(equal[0].value("n").toInt(), 1);
  EXPECT_EQ(equal[2].value("n").toInt(), 3);
}

TEST(FuturesPositionStateTest, SummarySumsPnlAbsoluteNotionalAndMarginReadingTextLeniently) {
  struct Case {
    const char* name;
    ValueList rows;
    FuturesPositionSummary expected;
  };
  // In the mixed case the profit is 12.5 - 2.5 = 10, the notional |-300| + 200 = 500 and the
  // margin 30 + 20 = 50. In the last case the flag and both texts count 0, as do the fields
  // missing from the second row, which leaves only its profit of 1.
  const std::vector<Case> cases = {
      {"empty", {}, {0, 0, 0}},
      {"numbers and texts, short notional counted by size",
       {Value::object({{"unrealizedPnl", 12.5}, {"notional", -300}, {"margin", "30"}}),
        Value::object({{"unrealizedPnl", " -2.5 "}, {"notional", "200"}, {"margin", 20}})},
       {10, 500, 50}},
      {"unparsable and odd values read 0",
       {Value::object({{"unrealizedPnl", "abc"}, {"notional", true}, {"margin", "n/a"}}),
        Value::object({{"unrealizedPnl", 1}})},
       {1, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(FuturesPositionState::buildFuturesPositionSummary(c.rows), c.expected) << c.name;
}

TEST(FuturesPositionStateTest, BalancesFollowTheirShapeAndThePreferredAssets) {
  using Entries = std::vector<FuturesPositionBalance>;
  const auto entry = [](const char* asset, double amount) { return Value::object({{"asset", asset}, {"amount", amount}}); };
  struct Case {
    const char* name;
    Value balance;
    Entries infos;                                  // resolveCurrentLoginAccountBalanceInfos
    QString asset;                                  // for resolveCurrentLoginAccountBalanceInfo
    // No value means there is no balance to show, which differs from an entry whose amount is 0.
    std::optional<FuturesPositionBalance> info;
  };
  // USDT and USDC are the preferred assets. With entries of USDT 0, BTC 0.5 and usdt 10, the two
  // spellings add up to one USDT 10 and BTC is left out of the list, yet asking for btc by name
  // still finds 0.5. Entries that are no maps, such as the junk text, are skipped.
  const std::vector<Case> cases = {
      {"a bare text", "12.5", {{"", 12.5}}, "", FuturesPositionBalance{"", 12.5}},
      {"zero", 0, {}, "", std::nullopt},
      {"none", Value(), {}, "", std::nullopt},
      {"a flag is no balance", true, {}, "", std::nullopt},
      {"a preferred zero is kept and added up, BTC is not preferred",
       ValueList{entry("USDT", 0), entry("BTC", 0.5), entry("usdt", 10)},
       {{"USDT", 10}},
       "btc",
       FuturesPositionBalance{"BTC", 0.5}},
      {"no preferred asset present: the first entry alone",
       ValueList{entry("BTC", 0.5), entry("ETH", 2)},
       {{"BTC", 0.5}},
       "",
       FuturesPositionBalance{"BTC", 0.5}},
      {"both stable coins: USDT first, USDC asked for by name",
       ValueList{entry("USDC", 7), "junk", entry("USDT", 5), entry("XRP", 0)},
       {{"USDT", 5}, {"USDC", 7}},
       " usdc ",
       FuturesPositionBalance{"USDC", 7}},
      {"a map with other key names",
       Value::object({{"currency", "usdc"}, {"total", "3"}}),
       {{"USDC", 3}},
       "",
       FuturesPositionBalance{"USDC", 3}},
      {"a map of an unpreferred asset at zero",
       Value::object({{"symbol", "btc"}, {"balance", 0}}),
       {},
       "",
       std::nullopt},
      {"a map of a preferred asset at zero stays",
       Value::object({{"asset", "usdt"}, {"amount", "0"}}),
       {{"USDT", 0}},
       "",
       FuturesPositionBalance{"USDT", 0}},
  };
  Fixture f;
  for (const Case& c : cases) {
    // The account is fetched through the callback on each call, so one fixture can serve all
    // cases.
    f.account = Value::object({{"id", 7}, {"balance", c.balance}});
    EXPECT_EQ(f.state.resolveCurrentLoginAccountBalanceInfos(), c.infos) << c.name;
    EXPECT_EQ(f.state.resolveCurrentLoginAccountBalanceInfo(c.asset), c.info) << c.name;
  }
  f.account.reset();
  EXPECT_TRUE(f.state.resolveCurrentLoginAccountBalanceInfos().empty());
  EXPECT_EQ(f.state.resolveCurrentLoginAccountBalanceInfo("USDT"), std::nullopt);
}

TEST(FuturesPositionStateTest, CloseStateMovesBetweenPartialAndFullUnderOneNormalisedKey) {
  Fixture f;
  // Spaces are trimmed from all four parts. Symbol and sides are also upper-cased, while the
  // account key keeps its case.
  const Value sameSide = position(" Binance:id:7 ", " btcusdt", "long ", "buy");
  EXPECT_EQ(FuturesPositionState::buildFuturesCloseKey(sameSide), QStringLiteral("Binance:id:7|BTCUSDT|LONG|BUY"));
  EXPECT_EQ(FuturesPositionState::buildFuturesCloseKey(sameSide), FuturesPositionState::buildFuturesCloseKey(kBtcLong));

  struct Step {
    bool closing;
    bool partial;
    bool all;
    bool part;
  };
  const std::vector<Step> steps = {
      {true, true, false, true},   // partial close sent
      {true, false, true, false},  // then a full one: the key moves
      {true, true, false, true},   // and back
      {false, false, false, false},
  };
  Lifetime watching;
  bool expectClosing = false;
  bool seenOpenMidMove = false;
  // Runs inside the change notification of either key set, which is the moment a move from one set
  // to the other could show the key in neither. It asks the state again, as a view reading it
  // would.
  const auto watch = [&](const QSet<QString>&) {
    if (expectClosing && !f.state.isFuturesPositionClosing(kBtcLong)) seenOpenMidMove = true;
  };
  f.state.closingAllFuturesPositionKeys().changes(watch, watching);
  f.state.closingPartialFuturesPositionKeys().changes(watch, watching);
  for (size_t i = 0; i < steps.size(); ++i) {
    // The first step starts from an open position and the last one ends open, so only the two
    // moves between partial and full must read as closing throughout.
    expectClosing = steps[i].closing && i > 0;
    // Written through the untidy row and read back through the tidy one, so the checks hold only
    // if both give the same key.
    f.state.setFuturesPositionClosing(sameSide, steps[i].closing, steps[i].partial);
    EXPECT_EQ(f.state.isFuturesPositionAllClosing(kBtcLong), steps[i].all) << i;
    EXPECT_EQ(f.state.isFuturesPositionPartialClosing(kBtcLong), steps[i].part) << i;
    EXPECT_EQ(f.state.isFuturesPositionClosing(kBtcLong), steps[i].closing) << i;
  }
  EXPECT_FALSE(seenOpenMidMove);  // readers woken mid-move still see it closing
  EXPECT_FALSE(f.state.isFuturesPositionClosing(position("Binance:id:7", "BTCUSDT", "SHORT", "SELL")));
}

TEST(FuturesPositionStateTest, APendingPriceReplacesTheLiveOneUntilClearedLegByLeg) {
  Fixture f;
  // A price of 0 is itself a pending value, meaning the leg is being removed. An empty optional,
  // as other tests pass, sets nothing for its leg.
  f.state.setPendingFuturesTpSl(kBtcLong, 70'000.0, 0.0);  // a new take-profit, the stop-loss removed
  EXPECT_EQ(f.state.resolveDisplayTpForFuturesPosition(kBtcLong, 68'000), 70'000);
  EXPECT_EQ(f.state.resolveDisplaySlForFuturesPosition(kBtcLong, 60'000), 0);
  // Another account has its own key, so its live value of 1 comes back untouched.
  EXPECT_EQ(f.state.resolveDisplayTpForFuturesPosition(position("Binance:id:8", "BTCUSDT", "LONG", "BUY"), 1), 1);
  // Only the legs flagged true are dropped; the take-profit of 70,000 stays pending and the
  // stop-loss falls back to the live 60,000.
  f.state.clearPendingFuturesTpSl(kBtcLong, PendingFuturesTpSlClear{.takeProfit = false, .stopLoss = true});
  EXPECT_EQ(f.state.resolveDisplayTpForFuturesPosition(kBtcLong, 68'000), 70'000);
  EXPECT_EQ(f.state.resolveDisplaySlForFuturesPosition(kBtcLong, 60'000), 60'000);
  f.state.clearPendingFuturesTpSl(kBtcLong);
  EXPECT_TRUE(f.state.pendingFuturesTpByKey().current().isEmpty());
}

// One pending take-profit of 70,000 set at 0 ms; each step moves time, sets
// the live row (its take-profit, or the position gone) and draws the list
// or not; then the pending value is there or not.
TEST(FuturesPositionStateTest, PendingValuesSettleOnTimeWhetherTheListIsDrawnOrNot) {
  struct Step {
    // Counted from the start of the case, not from the step before.
    qint64 atMs;
    std::optional<double> liveTp;  // none: the position is gone
    // When false, no frame work runs and only the timer can settle the value.
    bool drawn;
    bool pending;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The limits differ at their edges. A matched price goes at exactly 4,000 ms, while a gone
  // position needs more than 1,500 ms and an unmatched price more than 15,000 ms, hence the steps
  // at 1,501 and 15,001. In the late case the row matches from 6,500 ms, when the 4 s hold is long
  // over, and the timer has dropped the price by 7,000 ms.
  const std::vector<Case> cases = {
      {"matched after 1 s: held until 4 s, drawn",
       {{1'000, 70'000, true, true}, {3'999, 70'000, true, true}, {4'000, 70'000, true, false}}},
      {"matched: goes at 4 s with the list hidden", {{1'000, 70'000, false, true}, {3'999, 70'000, false, true},
                                                     {4'000, 70'000, false, false}}},
      {"gone position: more than 1.5 s, drawn",
       {{1'000, std::nullopt, true, true}, {1'500, std::nullopt, true, true}, {1'501, std::nullopt, true, false}}},
      {"gone position: with the list hidden", {{1'500, std::nullopt, false, true}, {1'501, std::nullopt, false, false}}},
      {"never matched: more than 15 s, drawn",
       {{5'000, 68'000, true, true}, {15'000, 68'000, true, true}, {15'001, 68'000, true, false}}},
      {"never matched: with the list hidden", {{15'000, 68'000, false, true}, {15'001, 68'000, false, false}}},
      {"a match that comes late goes at once",
       {{6'000, 68'000, false, true}, {6'500, 70'000, false, true}, {7'000, 70'000, false, false}}},
  };
  for (const Case& c : cases) {
    Fixture f;
    const qint64 start = f.time->nowMs();
    f.live = {position("Binance:id:7", "BTCUSDT", "LONG", "BUY", {{"takeProfitPrice", "68000"}})};
    f.state.setPendingFuturesTpSl(kBtcLong, 70'000.0, std::nullopt);
    for (const Step& step : c.steps) {
      // The row is replaced before time moves, so timer checks that fall within the advance
      // already see this step's position. Without a take-profit the list stays empty, which means
      // the position is gone.
      f.live.clear();
      if (step.liveTp) f.live = {position("Binance:id:7", "BTCUSDT", "LONG", "BUY", {{"takeProfitPrice", *step.liveTp}})};
      // The advance takes a span, not a moment. Going from 1,000 to 3,999 ms therefore passes
      // 2,999.
      f.time->advance(start + step.atMs - f.time->nowMs());
      if (step.drawn) f.render();
      EXPECT_EQ(f.state.pendingFuturesTpByKey().current().contains(FuturesPositionState::buildFuturesCloseKey(kBtcLong)),
                step.pending)
          << c.name << " at " << step.atMs;
    }
  }
}

TEST(FuturesPositionStateTest, RendersInOneFrameReconcileOnceOverTheFirstRowsAndNotAfterClose) {
  Fixture f;
  f.live = {kBtcLong};
  f.state.setPendingFuturesTpSl(kBtcLong, std::nullopt, 60'000.0);
  int notified = 0;
  Lifetime watching;
  f.state.pendingFuturesSlByKey().changes([&](const QHash<QString, double>&) { ++notified; }, watching);
  // Five seconds is also past the 4 s hold, so a matching row may settle the price at the first
  // look.
  f.time->advance(5'000);  // the timer rechecks and keeps it: the position shows no stop-loss
  ASSERT_TRUE(f.state.pendingFuturesSlByKey().current().contains(FuturesPositionState::buildFuturesCloseKey(kBtcLong)));
  const ValueList matched = {position("Binance:id:7", "BTCUSDT", "LONG", "BUY", {{"stopLossPrice", "60000"}})};
  f.state.scheduleReconcilePendingFuturesTpSl(matched);
  // This second draw falls in the same frame. It finds work already scheduled and queues no more.
  f.state.scheduleReconcilePendingFuturesTpSl({});
  EXPECT_TRUE(f.state.pendingFuturesTpSlReconcileScheduled());
  ASSERT_EQ(f.frame.size(), 1u);
  f.endFrame();
  // The flag has to drop once the work has run, or no later frame could schedule a reconcile.
  EXPECT_FALSE(f.state.pendingFuturesTpSlReconcileScheduled());
  EXPECT_TRUE(f.state.pendingFuturesSlByKey().current().isEmpty());  // the first rows matched it
  EXPECT_EQ(notified, 1);

  // Nothing pending: a render schedules nothing.
  f.state.scheduleReconcilePendingFuturesTpSl(matched);
  EXPECT_TRUE(f.frame.empty());

  // Closed: neither the frame's work nor the timer touches the values.
  f.state.setPendingFuturesTpSl(kBtcLong, 1.0, std::nullopt);
  // Leaves work in the frame queue, so that the close comes between scheduling and running.
  f.state.scheduleReconcilePendingFuturesTpSl({});
  f.state.close();
  f.endFrame();
  // Goes beyond the 15 s limit, at which a live timer would have dropped the unmatched price.
  f.time->advance(20'000);
  EXPECT_EQ(f.state.pendingFuturesTpByKey().current().size(), 1);
  // Closing also has to cancel the timer, not merely make it do nothing when it fires.
  EXPECT_EQ(f.time->pendingCount(), 0u);
}

TEST(FuturesPositionStateTest, RowsAreCopiesOfTheSnapshotAndACloseKeyFindsTheCurrentPosition) {
  Fixture f;
  // The shared constant is copied so that the rows under test are not the same object as it.
  f.live = {kBtcLong.shallowCopy(), position("Binance:id:7", "ETHUSDT", "SHORT", "SELL", {{"qty", -2}})};
  ValueList rows = f.state.buildCurrentFuturesPositionRows();
  ASSERT_EQ(symbols(rows), (QStringList{"BTCUSDT", "ETHUSDT"}));
  rows[0].insert("symbol", "CHANGED");
  EXPECT_EQ(f.live[0].value("symbol").toString(), QStringLiteral("BTCUSDT"));

  // The parts stand in the order account, symbol, position side, side, already in their normalised
  // form.
  const std::optional<Value> eth = f.state.findCurrentFuturesPosition("Binance:id:7|ETHUSDT|SHORT|SELL");
  ASSERT_TRUE(eth.has_value());
  EXPECT_EQ(eth->value("qty").toInt(), -2);
  // Only the live rows change here, so the second lookup misses only if the state reads the
  // current positions and not the rows it built earlier.
  f.live.pop_back();
  EXPECT_FALSE(f.state.findCurrentFuturesPosition("Binance:id:7|ETHUSDT|SHORT|SELL").has_value());
}

// A close the user confirmed runs only on the position the question named.
TEST(FuturesPositionStateTest, AConfirmedCloseFindsThePositionOnlyWhileItIsUnchanged) {
  const Value asked = position("Binance:id:7", "ETHUSDT", "SHORT", "SELL", {{"qty", -2}});
  struct Case {
    const char* name;
    ValueList live;
    bool found;
  };
  // A size of -2.000000001 differs from -2 by a billionth and counts as unchanged, in text form
  // too. A size of -1 or 0 does not, and account 8 fails earlier because its key differs.
  const std::vector<Case> cases = {
      {"unchanged, size as text", {position("Binance:id:7", "ETHUSDT", "SHORT", "SELL", {{"qty", "-2.000000001"}})}, true},
      {"gone", {kBtcLong}, false},
      {"resized", {position("Binance:id:7", "ETHUSDT", "SHORT", "SELL", {{"qty", -1}})}, false},
      {"flat", {position("Binance:id:7", "ETHUSDT", "SHORT", "SELL", {{"qty", 0}})}, false},
      {"another account's", {position("Binance:id:8", "ETHUSDT", "SHORT", "SELL", {{"qty", -2}})}, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.live = c.live;
    EXPECT_EQ(f.state.resolveUnchangedFuturesPosition(asked).has_value(), c.found) << c.name;
  }
}

}  // namespace
}  // namespace kw
