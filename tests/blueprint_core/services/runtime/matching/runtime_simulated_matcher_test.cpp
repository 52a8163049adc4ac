/*
 * Exercises the simulated order matcher in backtest and paper mode, checking the fills, refusals,
 * fees, pnl, records and diagnostics it yields. Small builders make a state, an intent and a price
 * snapshot; the fixture hands them to matchOrderIntents, which changes the state in place and
 * returns the matched intents with a pnl sum and messages. Backtest passes are priced from the
 * series kept in the state, paper passes from the snapshot. Since a pass writes to its state,
 * table rows run on a copy or a fresh state, while tests of a sequence carry one state from pass
 * to pass on purpose.
 */
#include "blueprint_core/services/runtime/matching/runtime_simulated_matcher.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"
#include "common/i18n/translation.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kw::runtime {
namespace {

using Matcher = RuntimeSimulatedMatcher;
using Book = RuntimePositionBook;

// The normalised spelling, used for every state key and snapshot price. Intents are built with
// another spelling, so a row passes only if the matcher normalises the symbol before it looks
// anything up.
const QString kSym = QStringLiteral("BTCUSDT");
// Serves both as bad input to the matcher and as the fallback for a missing number, since a
// comparison with NaN fails every EXPECT_NEAR.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Default rates of each mode: slippage, maker, taker.
const RuntimeExecutionSettings kBacktestRates{3, 1, 2};
const RuntimeExecutionSettings kPaperRates{5, 2, 4};

// Three base bars, replaying bar 0: a market order fills at bar 1's open
// of 100, whose recorded range is 95..105 where a row asks for it.
Value backtestState(bool withRange = false) {
  // Opens and closes differ at every bar, so an expected price tells which series and which bar it
  // came from: 100 is bar 1's open, 99 is bar 0's close. The times are one 1m interval apart. The
  // capital of 10000 gives the futures rows their equity of 1000 at the default leverage of 10.
  Value state = Value::object({{keys::backtestEnabled, true},
                               {keys::backtestInitialCapital, 10000.0},
                               {keys::backtestIndex, 0},
                               {keys::backtestInterval, "1m"},
                               {keys::backtestSeries(kSym), RealSeries{99, 101, 102}},
                               {keys::backtestOpen(kSym), RealSeries{98, 100, 103}},
                               {keys::backtestTime(kSym), IntSeries{60'000, 120'000, 180'000}}});
  // Without these two series a limit is judged by a narrow band round the open: a buy at 99.9
  // fills and one at 99.8 does not. With them bar 1's low of 95 decides, so a buy at 96 fills as
  // well.
  if (withRange) {
    state.insert(keys::backtestHigh(kSym), RealSeries{99, 105, 104});
    state.insert(keys::backtestLow(kSym), RealSeries{97, 95, 101});
  }
  return state;
}

// Holds no backtest keys and no position, so prices come from the snapshot and quantities start
// from 0.
Value paperState() { return Value::map(); }

// Insert replaces an entry that is already there, which is how rows swap one series or index of a
// base state for a broken or empty one. The changed state is the return value, so callers must use
// that.
Value with(Value state, std::initializer_list<std::pair<QString, Value>> entries) {
  for (const auto& [key, value] : entries) state.insert(key, value);
  return state;
}

// A state without this entry is treated as futures, where a sell with nothing held opens a short.
// On spot the same sell is skipped, and a buy is limited by the cash.
Value spot(Value state) { return with(std::move(state), {{keys::contextMarketType, "spot"}}); }

// Seeds an open position; a positive quantity is long. The open time of 5000 lies before the first
// bar, so a close that records it cannot have taken it from the fill's time of 120000.
Value holding(Value state, double qty, double avg) {
  return with(
      std::move(state),
      {{keys::positionQty(kSym), qty}, {keys::positionAvgPrice(kSym), avg}, {keys::positionOpenTimeMs(kSym), 5'000}});
}

// A price of 0 means that none was asked for: a market order then records the execution price as
// its requested price, while a cancel keeps the 0.
BlueprintRuntimeOrderIntent intent(const char* type, const char* side, double qty, double price = 0.0,
                                   Value extra = Value::map()) {
  BlueprintRuntimeOrderIntent i;
  i.intentId = QStringLiteral("intent_%1").arg(QString::fromLatin1(type));
  i.sourceNodeId = QStringLiteral("order");
  // Deliberately not in normalised form; the matched record has to come back as BTCUSDT.
  i.symbol = QStringLiteral("btc-usdt");
  i.side = QString::fromLatin1(side);
  i.qty = qty;
  // Both prices start out equal. Records that never fill, such as cancels and skipped opens with a
  // price of their own, are expected to keep this value in both fields.
  i.requestedPrice = price;
  i.fillPrice = price;
  i.orderType = QString::fromLatin1(type);
  i.status = QStringLiteral("INTENT");
  // The map may be shared with other intents built from the same Value. One test relies on this to
  // show that the matcher gives each result a map of its own.
  i.extra = std::move(extra);
  return i;
}

// Holds one price under the normalised symbol. A test that trades a second symbol has to add that
// price itself.
BlueprintRuntimeMarketSnapshot snapshotAt(double price) {
  BlueprintRuntimeMarketSnapshot snapshot;
  snapshot.prices.insert(kSym, price);
  return snapshot;
}

// Records what it is asked to draw.
class DrawLog : public BlueprintRuntimeChartStandIn {
 public:
  // Overrides the drawing call, so a test can see which fills reach the chart and with what
  // numbers, without a real chart.
  void renderOrderPlotTemplate(qint64 executionTimeMs, const BlueprintRuntimeOrderIntent& intent, Value&,
                               const Value& plotTemplate, double positionQty, double fillPrice) const override {
    // The order of the arg calls matters, as each fills the lowest place markers left. A close of
    // 1 out of 2 held gives "120000 FILLED_MARKET p1 2 100": time, status, template node, position
    // before the fill, fill price.
    calls << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(executionTimeMs)
                 .arg(intent.status, plotTemplate.value("nodeId").toString())
                 .arg(positionQty)
                 .arg(fillPrice);
  }
  // Mutable because the overridden method is const, yet has to record its calls.
  mutable QStringList calls;
};

// Each test gets a new fixture object, so the drawing log starts empty and the locale is set
// before the test body runs.
class RuntimeSimulatedMatcherTest : public ::testing::Test {
 protected:
  // Runs one matching pass. The state is an in-out argument: positions, cash and statistics are
  // written to it, so a second call on the same state continues from the first. The snapshot price
  // matters to paper passes; backtest rows leave it at 100 and take their prices from the state.
  RuntimeMatchResult match(const std::vector<BlueprintRuntimeOrderIntent>& intents, const QString& mode, Value& state,
                           const RuntimeExecutionSettings& rates, double snapshotPrice = 100.0) {
    return Matcher::matchOrderIntents(rates, intents, snapshotAt(snapshotPrice), kStepMs, mode, state, chart_);
  }

  // Equal to bar 0's time and different from bar 1's 120000, so a fill stamped with the step time
  // instead of the next bar's time is noticed.
  static constexpr qint64 kStepMs = 60'000;
  // Reasons and messages are translated text, and some tests compare them with English literals,
  // so the locale has to be fixed for the whole test.
  test::ScopedLocale locale_{kLocaleEnUs};
  DrawLog chart_;
};

// What one matched intent must look like. Rows list one of these per intent, in the order the
// intents were handed over.
struct Outcome {
  const char* status;
  // A translation key, not the text: the check translates it and compares the result with the
  // reason on the record.
  const char* reasonKey;
  double qty;
  // The price asked for, or the execution price when a market order asked for none. A market order
  // that asked for 101 keeps 101 here, although it fills at 100.05.
  double requested;
  double fill;
  double fee;
  // Net of the fee, so an open that fills books minus its fee. The default of 0 suits rows that do
  // not fill, since they pay no fee and book nothing.
  double pnl = 0.0;
};

// Each row is one pass from its own start state. Together the rows fix the order of the checks:
// bad numbers are refused before anything else, even for a cancel-all of quantity 0, and a refusal
// leaves the position as it was.
TEST_F(RuntimeSimulatedMatcherTest, MatchesEachIntentOnce) {
  // Only the last row carries these. Its expected result equals that of the plain market buy,
  // which shows that stop settings play no part in the price or the fee.
  const Value stops = Value::object({{"stopLossPct", 1.0}});
  // Limits differ by mode once the price is far through the market. A sell limit at 50 fills at
  // the open of 100 in a backtest, but at its own 50 on paper; the maker fees are 100 * 1 / 1e4
  // and 50 * 2 / 1e4, both 0.01.
  const struct {
    const char* name;
    const char* mode;
    // A recorded range counts only if it is finite and contains the open. With a low of 100.5 over
    // an open of 100 the range is ignored and the band decides, so a buy at 96 stays unfilled;
    // with a NaN low a buy at 99.9 still fills by the band.
    Value state;
    // A backtest market fill takes the open as it is: the slippage of 3 leaves the price at 100
    // and only the taker rate of 2 is charged, 100 * 2 / 1e4 = 0.02. Limit fills pay the maker
    // rate instead.
    RuntimeExecutionSettings rates;
    // A pass fills one open per symbol. A second open is skipped, but a close after it still
    // matches, and so does an open after an order of unknown type, which trades as a market order
    // without counting as an open.
    std::vector<BlueprintRuntimeOrderIntent> intents;
    // Quantities may differ from those asked for. Spot cash of 500 at a price of 100 with a taker
    // rate of 4 affords 500 / (100 * 1.0004) = 500 / 100.04, about 4.998 of the 10 wanted, so that
    // cost and fee together use up the cash. A spot sell of 5 with 2 held sells 2.
    std::vector<Outcome> want;
    // Signed quantity held after the whole pass: -1 is a short of 1. The sign follows the side of
    // the order, so a sell of quantity -1 also ends at -1.
    double positionAfter;
  } cases[] = {
      {"backtest market buy fills at the next open",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_market", "buy", 1)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 1, 100, 100, 0.02, -0.02}},
       1},
      {"paper market buy pays the slippage",
       "paper",
       paperState(),
       kPaperRates,
       {intent("place_market", "BUY", 1)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_market_slippage_fill", 1, 100, 100.05, 100.05 * 4 / 1e4,
         -100.05 * 4 / 1e4}},
       1},
      {"paper market sell gives it up",
       "paper",
       paperState(),
       kPaperRates,
       {intent("place_market", "SELL", 1)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_market_slippage_fill", 1, 100, 99.95, 99.95 * 4 / 1e4,
         -99.95 * 4 / 1e4}},
       -1},
      {"backtest buy limit inside the band fills at its price with the maker rate",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_limit", "BUY", 1, 99.9)},
       {{"FILLED_LIMIT", "blueprint_runtime_order_reason_limit_touched_bar", 1, 99.9, 99.9, 0.00999, -0.00999}},
       1},
      {"backtest buy limit below the band stays unfilled",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_limit", "BUY", 1, 99.8)},
       {{"UNFILLED", "blueprint_runtime_order_reason_limit_not_touched", 1, 99.8, 99.8, 0}},
       0},
      {"paper limit not touched is unfilled, never pending",
       "paper",
       paperState(),
       kPaperRates,
       {intent("place_limit", "BUY", 1, 99.8)},
       {{"UNFILLED", "blueprint_runtime_order_reason_limit_not_touched", 1, 99.8, 99.8, 0}},
       0},
      {"backtest sell limit far below fills at the open",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_limit", "SELL", 1, 50)},
       {{"FILLED_LIMIT", "blueprint_runtime_order_reason_limit_touched_bar", 1, 50, 100, 0.01, -0.01}},
       -1},
      {"backtest buy limit above the open fills at the open",
       "backtest",
       backtestState(true),
       kBacktestRates,
       {intent("place_limit", "BUY", 1, 104)},
       {{"FILLED_LIMIT", "blueprint_runtime_order_reason_limit_touched_bar", 1, 104, 100, 0.01, -0.01}},
       1},
      {"paper sell limit far below fills at its own price",
       "paper",
       paperState(),
       kPaperRates,
       {intent("place_limit", "SELL", 1, 50)},
       {{"FILLED_LIMIT", "blueprint_runtime_order_reason_limit_touched_bar", 1, 50, 50, 0.01, -0.01}},
       -1},
      {"buy limit within the recorded low fills though the band would miss it",
       "backtest",
       backtestState(true),
       kBacktestRates,
       {intent("place_limit", "BUY", 1, 96)},
       {{"FILLED_LIMIT", "blueprint_runtime_order_reason_limit_touched_bar", 1, 96, 96, 0.0096, -0.0096}},
       1},
      {"buy limit under the recorded low stays unfilled",
       "backtest",
       backtestState(true),
       kBacktestRates,
       {intent("place_limit", "BUY", 1, 94.9)},
       {{"UNFILLED", "blueprint_runtime_order_reason_limit_not_touched", 1, 94.9, 94.9, 0}},
       0},
      {"sell limit up to the recorded high fills",
       "backtest",
       backtestState(true),
       kBacktestRates,
       {intent("place_limit", "SELL", 1, 105)},
       {{"FILLED_LIMIT", "blueprint_runtime_order_reason_limit_touched_bar", 1, 105, 105, 0.0105, -0.0105}},
       -1},
      {"sell limit over the recorded high stays unfilled",
       "backtest",
       backtestState(true),
       kBacktestRates,
       {intent("place_limit", "SELL", 1, 105.5)},
       {{"UNFILLED", "blueprint_runtime_order_reason_limit_not_touched", 1, 105.5, 105.5, 0}},
       0},
      {"a range that misses its open falls back to the band",
       "backtest",
       with(backtestState(true), {{keys::backtestLow(kSym), RealSeries{97, 100.5, 101}}}),
       kBacktestRates,
       {intent("place_limit", "BUY", 1, 96)},
       {{"UNFILLED", "blueprint_runtime_order_reason_limit_not_touched", 1, 96, 96, 0}},
       0},
      {"a non-finite recorded low falls back to the band",
       "backtest",
       with(backtestState(true), {{keys::backtestLow(kSym), RealSeries{97, kNaN, 101}}}),
       kBacktestRates,
       {intent("place_limit", "BUY", 1, 99.9)},
       {{"FILLED_LIMIT", "blueprint_runtime_order_reason_limit_touched_bar", 1, 99.9, 99.9, 0.00999, -0.00999}},
       1},
      {"Limit with a capital and blanks is a limit",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent(" Place_Limit ", "BUY", 1, 99.8)},
       {{"UNFILLED", "blueprint_runtime_order_reason_limit_not_touched", 1, 99.8, 99.8, 0}},
       0},
      {"a close whose own type reads Limit is a limit",
       "backtest",
       holding(backtestState(), 1, 90),
       kBacktestRates,
       {intent("close_position", "SELL", 1, 200, Value::object({{"orderType", " Limit"}}))},
       {{"UNFILLED", "blueprint_runtime_order_reason_limit_not_touched", 1, 200, 200, 0}},
       1},
      {"unknown types match as market and are no open",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("buy_now", "BUY", 1), intent("place_market", "BUY", 1)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 1, 100, 100, 0.02, -0.02},
        {"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 1, 100, 100, 0.02, -0.02}},
       2},
      {"a second open on the symbol is skipped, a close after it matched",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_market", "BUY", 1), intent("place_market", "BUY", 1), intent("close_position", "SELL", 1)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 1, 100, 100, 0.02, -0.02},
        {"SKIPPED", "blueprint_runtime_order_reason_open_filled_same_bar", 1, 100, 100, 0},
        {"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 1, 100, 100, 0.02, -0.02}},
       0},
      {"a paper second open keeps its own price",
       "paper",
       paperState(),
       kPaperRates,
       {intent("place_market", "BUY", 1, 101), intent("place_limit", "BUY", 1, 99)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_market_slippage_fill", 1, 101, 100.05, 100.05 * 4 / 1e4,
         -100.05 * 4 / 1e4},
        {"SKIPPED", "blueprint_runtime_order_reason_open_filled_same_bar", 1, 99, 99, 0}},
       1},
      {"cancel-all of quantity 0 is rejected for zero quantity",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("cancel_all", "BUY", 0, 7)},
       {{"REJECTED", "blueprint_runtime_order_reason_qty_zero", 0, 7, 7, 0}},
       0},
      {"cancels and tp/sl updates are recorded at the requested price",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("cancel_order", "BUY", 1, 7), intent("CANCEL_ALL", "BUY", 1), intent("set_tpsl", "SELL", 1, 3)},
       {{"CANCELLED", "blueprint_runtime_order_reason_cancel_recorded", 1, 7, 7, 0},
        {"CANCELLED", "blueprint_runtime_order_reason_cancel_all_recorded", 1, 0, 0, 0},
        {"TPSL_SET", "blueprint_runtime_order_reason_tpsl_updated", 1, 3, 3, 0}},
       0},
      {"close without a position is skipped",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("close_position", "SELL", 1)},
       {{"SKIPPED", "blueprint_runtime_order_reason_no_position_to_close", 1, 100, 100, 0}},
       0},
      {"futures close books the gross pnl less the fee",
       "backtest",
       holding(backtestState(), 2, 90),
       kBacktestRates,
       {intent("close_position", "SELL", 2)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 2, 100, 100, 0.04, 19.96}},
       0},
      {"spot sell of 5 holding 2 sells 2",
       "backtest",
       holding(spot(backtestState()), 2, 90),
       kBacktestRates,
       {intent("place_market", "SELL", 5)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 2, 100, 100, 0.04, 19.96}},
       0},
      {"spot sell with nothing held is skipped",
       "backtest",
       spot(backtestState()),
       kBacktestRates,
       {intent("place_market", "SELL", 5)},
       {{"SKIPPED", "blueprint_runtime_order_reason_spot_no_position_sell", 5, 100, 100, 0}},
       0},
      {"spot buy is cut to what the cash affords",
       "backtest",
       with(spot(backtestState()), {{keys::balanceUsdt, 500.0}, {keys::balanceUSDT, 500.0}}),
       RuntimeExecutionSettings{3, 1, 4},
       {intent("place_market", "BUY", 10)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 500 / 100.04, 100, 100,
         500 / 100.04 * 100 * 4 / 1e4, -(500 / 100.04 * 100 * 4 / 1e4)}},
       500 / 100.04},
      {"spot buy without cash is rejected",
       "backtest",
       with(spot(backtestState()), {{keys::balanceUsdt, 0.0}, {keys::balanceUSDT, 0.0}}),
       kBacktestRates,
       {intent("place_market", "BUY", 10)},
       {{"REJECTED", "blueprint_runtime_order_reason_spot_insufficient_funds", 10, 100, 100, 0}},
       0},
      {"a negative quantity trades its magnitude",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_market", "SELL", -1)},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 1, 100, 100, 0.02, -0.02}},
       -1},
      {"NaN quantity is refused as zero",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_market", "BUY", kNaN)},
       {{"REJECTED", "blueprint_runtime_order_reason_qty_zero", 0, 0, 0, 0}},
       0},
      {"infinite quantity is refused as zero",
       "paper",
       paperState(),
       kPaperRates,
       {intent("place_market", "BUY", kInf)},
       {{"REJECTED", "blueprint_runtime_order_reason_qty_zero", 0, 0, 0, 0}},
       0},
      {"infinite limit price is refused as zero",
       "paper",
       paperState(),
       kPaperRates,
       {intent("place_limit", "SELL", 1, kInf)},
       {{"REJECTED", "blueprint_runtime_order_reason_qty_zero", 0, 0, 0, 0}},
       0},
      {"NaN price of a close is refused as zero",
       "backtest",
       holding(backtestState(), 1, 90),
       kBacktestRates,
       {intent("close_position", "SELL", 1, kNaN)},
       {{"REJECTED", "blueprint_runtime_order_reason_qty_zero", 0, 0, 0, 0}},
       1},
      {"an infinite next open is refused as zero",
       "backtest",
       with(backtestState(), {{keys::backtestOpen(kSym), RealSeries{98, kInf, 103}}}),
       kBacktestRates,
       {intent("place_market", "BUY", 1)},
       {{"REJECTED", "blueprint_runtime_order_reason_qty_zero", 0, 0, 0, 0}},
       0},
      {"stop keys do not change the fill",
       "backtest",
       backtestState(),
       kBacktestRates,
       {intent("place_market", "BUY", 1, 0, stops.shallowCopy())},
       {{"FILLED_MARKET", "blueprint_runtime_order_reason_backtest_open_fill", 1, 100, 100, 0.02, -0.02}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pass writes to its state, and the table is const, so each row works on its own set of
    // entries.
    Value state = c.state.shallowCopy();
    // Read before the pass, so the last check of the row measures what the pass added and not the
    // total.
    const double pnlBefore = state.value(keys::statsRealizedPnl).toDouble(0.0);
    const auto result = match(c.intents, QString::fromLatin1(c.mode), state, c.rates);
    // Every intent must give one record, skipped and rejected ones included. The assertion also
    // has to stop the test here, because the loop below indexes the results by the expected count.
    ASSERT_EQ(result.intents.size(), c.want.size());
    double pnl = 0.0;
    for (size_t i = 0; i < c.want.size(); ++i) {
      const auto& got = result.intents[i];
      const Outcome& want = c.want[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(got.status, QString::fromLatin1(want.status));
      EXPECT_EQ(got.reason, tr(QString::fromLatin1(want.reasonKey)));
      EXPECT_NEAR(got.qty, want.qty, 1e-9);
      EXPECT_NEAR(got.requestedPrice, want.requested, 1e-9);
      EXPECT_NEAR(got.fillPrice, want.fill, 1e-9);
      EXPECT_NEAR(got.fee, want.fee, 1e-9);
      // Closing 2 held at 90 with a fill at 100 gives (100 - 90) * 2 = 20 gross, less the fee of
      // 200 * 2 / 1e4 = 0.04, so 19.96.
      EXPECT_NEAR(got.realizedPnl, want.pnl, 1e-9);
      EXPECT_EQ(got.symbol, kSym);
      // Rows spell the side in either case; the record must hold it in upper case.
      EXPECT_EQ(got.side, got.side.toUpper());
      pnl += want.pnl;
    }
    // The pass total is the sum over its records, so an open and its close at the same price come
    // to minus both fees, -0.04.
    EXPECT_NEAR(result.pnlDelta, pnl, 1e-9);
    EXPECT_NEAR(state.value(keys::positionQty(kSym)).toDouble(), c.positionAfter, 1e-9);
    // Every booked pnl reaches the statistics, nothing non-finite does.
    const double realized = state.value(keys::statsRealizedPnl).toDouble(0.0);
    // Checked apart from the difference below, since the NaN and infinity rows are the ones that
    // could spoil the running total for every later pass.
    EXPECT_TRUE(std::isfinite(realized));
    EXPECT_NEAR(realized - pnlBefore, pnl, 1e-9);
  }
}

// Carries one state through a buy and a sell, to show that the cash the first pass spends and the
// position it books are what the second pass works with.
TEST_F(RuntimeSimulatedMatcherTest, SpotCashFollowsTheFills) {
  // The cash is stored under two keys. Both are seeded alike here, and both must read 0 after the
  // buy.
  Value state = with(spot(backtestState()), {{keys::balanceUsdt, 500.0}, {keys::balanceUSDT, 500.0}});
  match({intent("place_market", "BUY", 10)}, "backtest", state, RuntimeExecutionSettings{3, 1, 4});
  // The buy is cut so that 500 / 100.04 units at 100 plus the fee cost exactly 500, which leaves
  // nothing.
  EXPECT_NEAR(state.value(keys::balanceUsdt).toDouble(), 0.0, 1e-9);
  EXPECT_NEAR(state.value(keys::balanceUSDT).toDouble(), 0.0, 1e-9);

  // Moving the index on is what makes the second pass use a later bar; the matcher call itself is
  // given the same step time as before.
  state.insert(keys::backtestIndex, 1);  // sold at bar 2's open of 103
  // Asks for 10 while only about 4.998 are held, so the spot rule cuts the sell to the whole
  // position.
  const auto result = match({intent("place_market", "SELL", 10)}, "backtest", state, RuntimeExecutionSettings{3, 1, 4});
  const double held = 500 / 100.04;
  EXPECT_NEAR(result.intents[0].qty, held, 1e-9);
  // The proceeds are the held quantity times 103, less the taker fee of 4 / 1e4 of that amount.
  EXPECT_NEAR(state.value(keys::balanceUsdt).toDouble(), held * 103 * (1 - 4 / 1e4), 1e-9);
  // Bought at 100 and sold at 103, the trade gains far more than its fees and counts as one win.
  EXPECT_EQ(state.value(keys::statsWinTrades).toDouble(0), 1.0);
}

// Looks at the map attached to each record: the open and close legs of the trade and the account
// figures at that moment. Every row runs in backtest mode, even the one that starts from the empty
// paper state.
TEST_F(RuntimeSimulatedMatcherTest, ExtraCarriesTheLegsAndTheAccountingSnapshot) {
  const struct {
    const char* name;
    // With no stored equity, futures rows expect the capital divided by the leverage plus the
    // realised pnl: 10000 / 10 - 0.04 after an open of 2 at 100. Spot has leverage 1 and so shows
    // the full 10000. The context leverage of 3 applies once the backtest flag is the text "true"
    // instead of a real boolean.
    Value state;
    // The close asks for 3 with 2 held, and its closeAmount of 200 = 2 * 100 shows that the
    // amounts follow the quantity really closed.
    BlueprintRuntimeOrderIntent intent;
    // Only the listed keys are compared; other entries in the record do not matter.
    Value want;  // the entries checked, by key
  } cases[] = {
      {"filled open", backtestState(), intent("place_market", "BUY", 2),
       Value::object({{"openPrice", 100.0},
                      {"openAmount", 200.0},
                      {"openTimeMs", 120'000},
                      {"positionOpenTimeMs", 120'000},
                      {"realizedPnl", -0.04},
                      {"totalFees", 0.04},
                      {"marketType", "futures"},
                      {"leverage", 10.0},
                      {"equity", 1000 - 0.04},
                      {"balance", 1000 - 0.04}})},
      {"filled close", holding(backtestState(), 2, 90), intent("close_position", "SELL", 3),
       Value::object({{"openPrice", 90.0},
                      {"openAmount", 180.0},
                      {"openTimeMs", 5'000},
                      {"closePrice", 100.0},
                      {"closeAmount", 200.0},
                      {"closeTimeMs", 120'000},
                      {"positionOpenTimeMs", 5'000}})},
      {"close without a position keeps the open price 0", backtestState(), intent("close_position", "SELL", 1),
       Value::object({{"openPrice", 0.0}, {"openAmount", 0.0}, {"openTimeMs", 0}})},
      {"unfilled limit records its open leg", backtestState(), intent("place_limit", "BUY", 2, 90),
       Value::object({{"openPrice", 90.0},
                      {"openAmount", 180.0},
                      {"openTimeMs", 120'000},
                      {"positionOpenTimeMs", 120'000},
                      {"equity", 1000.0}})},
      {"backtest leverage only for a true flag",
       with(backtestState(), {{keys::backtestEnabled, "true"}, {keys::contextLeverage, 3}}),
       intent("cancel_order", "BUY", 1), Value::object({{"leverage", 3.0}})},
      {"spot has leverage 1 and equity on the capital", spot(backtestState()), intent("cancel_order", "BUY", 1),
       Value::object({{"leverage", 1.0}, {"marketType", "spot"}, {"equity", 10000.0}})},
      {"stored equity wins", with(paperState(), {{keys::statsEquity, 1234.5}}), intent("cancel_order", "BUY", 1),
       Value::object({{"balance", 1234.5}, {"equity", 1234.5}})},
      {"a non-finite stored equity reads as none", with(backtestState(), {{keys::statsEquity, kNaN}}),
       intent("cancel_order", "BUY", 1), Value::object({{"balance", 1000.0}, {"equity", 1000.0}})},
      {"an unreadable stored equity reads as none",
       with(backtestState(), {{keys::statsEquity, "x"}, {keys::statsRealizedPnl, 2.5}}),
       intent("cancel_order", "BUY", 1), Value::object({{"equity", 1002.5}, {"realizedPnl", 2.5}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value state = c.state.shallowCopy();
    // Holds on to the input's map across the call, so its size can be checked afterwards.
    const Value inputExtra = c.intent.extra;
    const auto result = match({c.intent}, "backtest", state, kBacktestRates);
    const Value& extra = result.intents.at(0).extra;
    for (const auto& [key, value] : c.want.asMap()) {
      if (value.isNumber()) {
        // A missing key reads as NaN and so fails, where a fallback of 0 would let a missing
        // openPrice pass for an expected 0.
        EXPECT_NEAR(extra.value(key).toDouble(kNaN), value.toDouble(), 1e-9) << key.toStdString();
        // Times must stay integers and prices must stay reals. A comparison of values alone would
        // accept 120000.0 for a time.
        EXPECT_EQ(extra.value(key).isInt(), value.isInt()) << key.toStdString();
      } else {
        EXPECT_EQ(extra.value(key), value) << key.toStdString();
      }
    }
    EXPECT_EQ(inputExtra.size(), 0);  // the input's map is left alone
  }
  // Intents handed over with one extra map between them: each result's
  // extra is its own, and the map is left as it was.
  const Value sharedExtra = Value::object({{"note", "kept"}});
  // A position is needed so that the close fills and writes its close leg; only then could an
  // entry leak into the cancel's map.
  Value state = holding(backtestState(), 2, 90);
  std::vector<BlueprintRuntimeOrderIntent> handed{intent("close_position", "SELL", 2, 0.0, sharedExtra),
                                                  intent("cancel_order", "BUY", 1, 0.0, sharedExtra)};
  // Called directly and not through the fixture's helper, because the intents are moved in here.
  // Even when the matcher may take over the intents, their maps are still shared with sharedExtra
  // and with each other.
  const auto result = Matcher::matchOrderIntents(kBacktestRates, std::move(handed), snapshotAt(100.0), kStepMs,
                                                 "backtest", state, chart_);
  EXPECT_EQ(sharedExtra, Value::object({{"note", "kept"}}));
  ASSERT_EQ(result.intents.size(), 2u);
  EXPECT_EQ(result.intents[0].extra.value("closePrice"), Value(100.0));
  // The cancel never has a close leg, so finding one here would mean that both results write to
  // the same map.
  EXPECT_FALSE(result.intents[1].extra.contains("closePrice"));
  for (const auto& matched : result.intents) EXPECT_EQ(matched.extra.value("note"), Value("kept"));
}

// Checks the two look-ups behind a backtest fill on their own, with gaps in the series. The price
// goes from the next open to the current open to the close; the time goes from the next bar to the
// last bar plus one interval to the step time.
TEST_F(RuntimeSimulatedMatcherTest, ExecutionPriceAndTimeFollowTheNextBar) {
  const struct {
    const char* name;
    Value state;
    double price;
    // On the last bar there is no next time to read, so the interval is added: 180000 + 60000 =
    // 240000 for 1m and 180000 + 300000 = 480000 for 5m. An index past the end, such as 7, gives
    // the same time as the last bar.
    qint64 timeMs;
  } cases[] = {
      {"next bar", backtestState(), 100, 120'000},
      {"last bar: its own open, its time plus the interval", with(backtestState(), {{keys::backtestIndex, 2}}), 103,
       240'000},
      {"last bar with a 5m interval", with(backtestState(), {{keys::backtestIndex, 2}, {keys::backtestInterval, "5m"}}),
       103, 480'000},
      {"no index reads the last bar", with(backtestState(), {{keys::backtestIndex, Value()}}), 103, 240'000},
      {"next open of 0 takes the current open",
       with(backtestState(), {{keys::backtestOpen(kSym), RealSeries{98, 0, 103}}}), 98, 120'000},
      {"no opens: the close", with(backtestState(), {{keys::backtestOpen(kSym), Value()}}), 99, 120'000},
      {"index beyond the opens: the close", with(backtestState(), {{keys::backtestIndex, 7}}), 102, 240'000},
      {"no times: the step time", with(backtestState(), {{keys::backtestTime(kSym), Value()}}), 100, kStepMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value state = c.state.shallowCopy();
    // The price the execution look-up falls back on when no open can be used. In the row without
    // opens this is bar 0's close of 99, and for index 7 it is the last close of 102.
    const double base = resolveBacktestOrMockPrice(kStepMs, "backtest", state, kSym);
    EXPECT_DOUBLE_EQ(Matcher::resolveBacktestMarketExecutionPrice(state, kSym, base), c.price);
    EXPECT_EQ(Matcher::resolveBacktestExecutionTimeMs(kStepMs, state, kSym), c.timeMs);
  }
}

// Covers how loosely spelled input is read: which symbol an intent trades, which types count as
// opens, and how side and type are written back to the record.
TEST_F(RuntimeSimulatedMatcherTest, SymbolAndOrderTypeReadings) {
  const struct {
    const char* name;
    // The context symbol overrides the intent's own only when the mount id is more than blanks.
    // Otherwise it is just the fallback for an intent without a symbol, with BTCUSDT after that.
    Value state;
    const char* symbol;
    const char* want;
  } symbols[] = {
      {"own symbol normalised", Value::map(), "eth-usdt-swap", "ETHUSDT"},
      {"mount trades its symbol", Value::object({{keys::contextMountId, " m1 "}, {keys::contextSymbol, "sol-usdt"}}),
       "eth-usdt", "SOLUSDT"},
      {"blank mount id: own symbol", Value::object({{keys::contextMountId, "  "}, {keys::contextSymbol, "SOLUSDT"}}),
       "ethusdt", "ETHUSDT"},
      {"no own symbol: the context's", Value::object({{keys::contextSymbol, "solusdt"}}), " ", "SOLUSDT"},
      {"nothing anywhere", Value::map(), "", "BTCUSDT"},
  };
  // Twice over: the context entries are read first where they stood in the
  // last state asked, which each case moves or removes.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : symbols) {
      BlueprintRuntimeOrderIntent i;
      i.symbol = QString::fromLatin1(c.symbol);
      // The round number is part of the message, since a failure in the second round only points
      // at remembered positions and not at the reading itself.
      EXPECT_EQ(Matcher::resolveMatchedRuntimeOrderSymbol(i, c.state), QString::fromLatin1(c.want))
          << c.name << " " << round;
    }
  }
  EXPECT_TRUE(Matcher::isOpenOrderType(" Place_Market"));
  EXPECT_TRUE(Matcher::isOpenOrderType("PLACE_LIMIT "));
  EXPECT_TRUE(Matcher::isOpenOrderType("place_limit"));
  EXPECT_TRUE(Matcher::isOpenOrderType("place_market"));
  EXPECT_FALSE(Matcher::isOpenOrderType("close_position"));
  // The whole word has to match after trimming and lower-casing; a bare "market" does not count as
  // an open, so it would not block a later one.
  EXPECT_FALSE(Matcher::isOpenOrderType("market"));
  // The record's side upper-cased and its type trimmed and lower-cased,
  // whether spelled so already or not: type, side, then the two recorded.
  const char* const spellings[][4] = {
      {"place_market", "BUY", "place_market", "BUY"}, {" PLACE_Market", "buy", "place_market", "BUY"},
      {"cancel_all", "SELL", "cancel_all", "SELL"},   {"Cancel_All ", "Sell", "cancel_all", "SELL"},
      {"set_tpsl", "sell", "set_tpsl", "SELL"},       {"close_position", "BUYS", "close_position", "BUYS"},
  };
  // A new state for each spelling, so that the position from one open cannot change what the next
  // order does.
  for (const auto& c : spellings) {
    Value state = backtestState();
    const auto result = match({intent(c[0], c[1], 1)}, "backtest", state, kBacktestRates);
    ASSERT_EQ(result.intents.size(), 1u) << c[0];
    EXPECT_EQ(result.intents[0].orderType, QString::fromLatin1(c[2])) << c[0];
    // The side is upper-cased but not checked against a list: "BUYS" is recorded as it was given.
    EXPECT_EQ(result.intents[0].side, QString::fromLatin1(c[3])) << c[1];
  }
}

// The symbols an open filled on are told apart within a pass: an open on
// another symbol fills, a second one on either symbol (its type in any case
// and padding) is skipped, and the next pass starts with none.
TEST_F(RuntimeSimulatedMatcherTest, OpensOnOtherSymbolsInOnePassFillEach) {
  BlueprintRuntimeMarketSnapshot snapshot = snapshotAt(100.0);
  // Gives the second symbol a price of its own, which its paper fill needs.
  snapshot.prices.insert(QStringLiteral("ETHUSDT"), 20.0);
  // Builds a buy of 1 on the given symbol. The spelling varies on purpose, as "eth-usdt" and
  // "ETHUSDT" must count as the same symbol.
  const auto on = [](const char* symbol, const char* type) {
    BlueprintRuntimeOrderIntent i = intent(type, "BUY", 1, 0.0);
    i.symbol = QString::fromLatin1(symbol);
    return i;
  };
  // Kept over both rounds, so positions add up while the set of symbols already opened does not
  // carry over.
  Value state = paperState();
  const std::vector<BlueprintRuntimeOrderIntent> pass{on("btc-usdt", "place_market"), on("eth-usdt", " PLACE_MARKET "),
                                                      on("ETHUSDT", "place_limit"), on("BTCUSDT", " Place_Limit")};
  for (int round = 0; round < 2; ++round) {
    const RuntimeMatchResult result =
        Matcher::matchOrderIntents(kPaperRates, pass, snapshot, kStepMs, QStringLiteral("paper"), state, chart_);
    ASSERT_EQ(result.intents.size(), 4u);
    const char* want[] = {"FILLED_MARKET", "FILLED_MARKET", "SKIPPED", "SKIPPED"};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(result.intents[k].status, QString::fromLatin1(want[k])) << round << k;
  }
  // One fill of 1 per round and symbol makes 2. A skipped open that still booked would give more,
  // and a set kept between passes would leave 1.
  EXPECT_NEAR(Book::positionQuantity(state, kSym), 2.0, 1e-9);
  EXPECT_NEAR(Book::positionQuantity(state, QStringLiteral("ETHUSDT")), 2.0, 1e-9);
}

// The messages are compared as a complete, ordered list: the stop warning comes before the
// summary, and a pass without fills says nothing at all.
TEST_F(RuntimeSimulatedMatcherTest, DiagnosticsCountFillsAndUnenforcedStops) {
  const Value stops = Value::object({{"takeProfitPct", 2.0}});
  // A number 0 and the text "0" both have to read as no stop, otherwise the last row would get a
  // warning as well.
  const Value zeroStops = Value::object({{"stopLossPct", 0.0}, {"tp", "0"}});
  const struct {
    const char* name;
    // In the row with three stop orders, the closing sell open is skipped because the buy already
    // opened the symbol in this pass, whatever its side. That is why both counts read 2 and not 3.
    std::vector<BlueprintRuntimeOrderIntent> intents;
    QStringList want;
  } cases[] = {
      {"nothing filled", {intent("place_limit", "BUY", 1, 10), intent("cancel_all", "BUY", 1)}, {}},
      {"two fills",
       {intent("place_market", "BUY", 1), intent("close_position", "SELL", 1)},
       {"INFO Matching completed: 2 orders filled"}},
      {"one warning for every filled order with stops",
       {intent("place_market", "BUY", 1, 0, stops), intent("close_position", "SELL", 1, 0, stops),
        intent("place_market", "SELL", 1, 0, stops)},
       {"WARN Simulated fills do not enforce take-profit/stop-loss: 2 filled orders carry such settings",
        "INFO Matching completed: 2 orders filled"}},
      {"stops on an unfilled order warn nothing", {intent("place_limit", "BUY", 1, 10, stops)}, {}},
      {"stops at 0 are none",
       {intent("place_market", "BUY", 1, 0, zeroStops)},
       {"INFO Matching completed: 1 orders filled"}},
  };
  for (const auto& c : cases) {
    Value state = backtestState();
    const auto result = match(c.intents, "backtest", state, kBacktestRates);
    QStringList got;
    // Level and text are joined, so one list comparison checks both along with the order.
    for (const auto& d : result.diagnostics) got << d.level + u' ' + d.message;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The summary text is kept per thread: passes of another count, or under
// another look-up (a worker's own, then the process-wide one again), each
// read as that look-up translates their count afresh.
TEST_F(RuntimeSimulatedMatcherTest, MatchingSummaryFollowsTheCountAndTheLookUp) {
  // Returns the summary of a pass with one or two fills. The state is new each time, so the count
  // depends on the intents alone.
  const auto summary = [&](int fills) {
    // An open, then its close: one pass fills both.
    std::vector<BlueprintRuntimeOrderIntent> intents{intent("place_market", "BUY", 1)};
    if (fills == 2) intents.push_back(intent("close_position", "SELL", 1));
    Value state = backtestState();
    const auto result = match(intents, "backtest", state, kBacktestRates);
    // The summary is the last message of a pass, after any warning.
    return result.diagnostics.empty() ? QString() : result.diagnostics.back().message;
  };
  // Translates the text anew under whatever look-up is active, giving the value that the matcher's
  // kept text must agree with.
  const auto fresh = [](int fills) {
    return tr(QStringLiteral("blueprint_runtime_matching_completed"),
              {{QStringLiteral("count"), QString::number(fills)}});
  };
  EXPECT_EQ(summary(1), fresh(1));
  // The same count again under the same look-up: the kept text must be as good as a new one.
  EXPECT_EQ(summary(1), fresh(1));
  EXPECT_EQ(summary(2), fresh(2));
  {
    // Switches this thread to Chinese until the block ends. The count stays at 2, so the look-up
    // is the only thing that has changed since the last pass.
    const ThreadTranslationsScope worker(kLocaleZhCn, kLocaleEnUs);
    EXPECT_EQ(summary(2), fresh(2));
    // Makes sure the two languages differ for this key. If they did not, the check above would
    // pass even with a stale English text.
    EXPECT_NE(fresh(2), QStringLiteral("Matching completed: 2 orders filled"));
  }
  // The scope has ended, so the Chinese text kept for the same count must not be used again.
  // Literals are used here to tie the result to the English wording.
  EXPECT_EQ(summary(2), QStringLiteral("Matching completed: 2 orders filled"));
  EXPECT_EQ(summary(1), QStringLiteral("Matching completed: 1 orders filled"));
}

// Uses the recording chart to show that a template is drawn once per filled order and not for a
// limit that stays unfilled.
TEST_F(RuntimeSimulatedMatcherTest, DrawsTheOrderPlotsOfFillsOnly) {
  const Value templates = Value::object(
      {{"plotTemplates", Value(ValueList{Value::object({{"kind", "order_plot_template"}, {"nodeId", "p1"}})})}});
  // Starts with 2 held, so the position before each fill differs: 2 before the close of 1, then 1
  // before the buy.
  Value state = holding(backtestState(), 2, 90);
  // The limit buy at 10 is an open that does not fill, so it does not use up the symbol's one open
  // in this pass and the market buy after it still fills.
  match({intent("close_position", "SELL", 1, 0, templates), intent("place_limit", "BUY", 1, 10, templates),
         intent("place_market", "BUY", 1, 0, templates)},
        "backtest", state, kBacktestRates);
  // The position handed over is the one before the fill.
  EXPECT_EQ(chart_.calls, (QStringList{"120000 FILLED_MARKET p1 2 100", "120000 FILLED_MARKET p1 1 100"}));
}

}  // namespace
}  // namespace kw::runtime
