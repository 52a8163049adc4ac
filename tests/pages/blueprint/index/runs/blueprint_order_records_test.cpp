#include "pages/blueprint/index/runs/blueprint_backtest_summary.h"
#include "pages/blueprint/index/runs/blueprint_order_record_reducer.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kw {
namespace {

using runtime::BlueprintRuntimeOrderIntent;

BlueprintRuntimeOrderIntent fill(const char* side, double qty, double price, double fee = 0,
                                 Value extra = Value::map()) {
  BlueprintRuntimeOrderIntent intent;
  intent.symbol = QStringLiteral("BTCUSDT");
  intent.side = QString::fromLatin1(side);
  intent.qty = qty;
  intent.fillPrice = price;
  intent.orderType = QStringLiteral("market");
  intent.status = QStringLiteral("FILLED");
  intent.fee = fee;
  intent.extra = std::move(extra);
  return intent;
}

BlueprintRuntimeOrderIntent closing(const char* side, double qty, double price, double fee = 0,
                                    Value extra = Value::map()) {
  BlueprintRuntimeOrderIntent intent = fill(side, qty, price, fee, std::move(extra));
  intent.orderType = QStringLiteral("CLOSE_POSITION");
  return intent;
}

const BlueprintOrderRecordReducer& reducer() { return BlueprintOrderRecordReducer::shared(); }

// ---- Which intents are recorded ------------------------------------------

struct FilterCase {
  const char* status;
  double qty;
  bool recorded;
};

TEST(BlueprintOrderRecordFilterTest, RecordsOnlyFilledIntentsWithAQuantity) {
  const FilterCase cases[] = {
      {"FILLED", 1, true}, {" filled ", -2, true}, {"Filled_by_replay", 0.5, true}, {"PARTIALLY_FILLED", 1, false},
      {"NEW", 1, false},   {"", 1, false},         {"FILLED", 0.00000001, false},   {"FILLED", 0, false},
  };
  for (const FilterCase& c : cases) {
    BlueprintRuntimeOrderIntent intent = fill("BUY", c.qty, 100);
    intent.status = QString::fromLatin1(c.status);
    EXPECT_EQ(reducer().shouldRecordOrderIntent(intent), c.recorded) << c.status << " " << c.qty;
    BlueprintOrderRecordList records;
    reducer().appendOrderRecord(intent, 1000, records);
    EXPECT_EQ(records.size(), c.recorded ? 1u : 0u) << c.status;
  }
}

// ---- Building one record -------------------------------------------------

struct BuildCase {
  const char* name;
  BlueprintRuntimeOrderIntent intent;
  BlueprintOrderRecordContext context;
  std::function<void(BlueprintOrderRecord&)> expect;  // edits of the plain opening record
};

// A BUY of 2 at 100 filled at bar 1000, as its record reads.
BlueprintOrderRecord plainOpening() {
  BlueprintOrderRecord r;
  r.openTimeMs = 1000;
  r.symbol = QStringLiteral("BTCUSDT");
  r.side = QStringLiteral("BUY");
  r.qty = 2;
  r.price = 100;
  r.status = QStringLiteral("FILLED");
  r.openAmount = 200;
  r.openPrice = 100;
  r.fee = 0.5;
  r.marketType = QStringLiteral("spot");
  r.leverage = 1;
  r.cycleOpenTimeMs = 1000;
  return r;
}

BlueprintOrderRecordContext futures20() { return {QStringLiteral("futures"), 20}; }

TEST(BlueprintOrderRecordBuildTest, BuildsTheRecordOfAnIntent) {
  const test::ScopedLocale english(kLocaleEnUs);
  BlueprintRuntimeOrderIntent requested = fill("buy", 2, 0, 0.5);
  requested.requestedPrice = 100;
  requested.realizedPnl = 3;
  const BuildCase cases[] = {
      {"plain opening", fill("BUY", 2, 100, 0.5), {}, [](BlueprintOrderRecord&) {}},
      {"requested price when unfilled, side upper-cased, its realised profit",
       requested,
       {},
       [](BlueprintOrderRecord& r) { r.profit = 3; }},
      {"extra fee, balance from equity, amount",
       fill("BUY", 2, 100, 0.5, Value::object({{"fee", "0.25"}, {"equity", 990.5}, {"openAmount", 150}})),
       {},
       [](BlueprintOrderRecord& r) {
         r.fee = 0.25;
         r.balance = 990.5;
         r.openAmount = 150;
       }},
      {"the run's futures market and leverage", fill("BUY", 2, 100, 0.5), futures20(),
       [](BlueprintOrderRecord& r) {
         r.marketType = QStringLiteral("futures");
         r.leverage = 20;
       }},
      {"the intent's own market and leverage first",
       fill("BUY", 2, 100, 0.5, Value::object({{"marketType", " Contract "}, {"leverage", "5"}})),
       {},
       [](BlueprintOrderRecord& r) {
         r.marketType = QStringLiteral("futures");
         r.leverage = 5;
       }},
      {"leverage 500 gives 125",
       fill("BUY", 2, 100, 0.5, Value::object({{"leverage", 500}})),
       {},
       [](BlueprintOrderRecord& r) { r.leverage = 125; }},
      {"leverage text that does not parse gives 1",
       fill("BUY", 2, 100, 0.5, Value::object({{"leverage", "x10"}, {"marketType", "margin"}})), futures20(),
       [](BlueprintOrderRecord& r) { r.leverage = 1; }},
      {"a close reads its open and close from the extra",
       closing("SELL", -2, 120, 0.5,
               Value::object({{"openTimeMs", 400}, {"openPrice", 100}, {"closePrice", "121"}, {"closeTimeMs", 900}})),
       {},
       [](BlueprintOrderRecord& r) {
         r.side = QStringLiteral("CLOSE");
         r.qty = -2;
         r.price = 120;
         r.openTimeMs = 400;
         r.closePrice = 121;
         r.closeTimeMs = 900;
         r.cycleOpenTimeMs = 400;
       }},
      {"a close without extras: its price and the bar time",
       closing("SELL", 2, 120, 0.5),
       {},
       [](BlueprintOrderRecord& r) {
         r.side = QStringLiteral("CLOSE");
         r.price = 120;
         r.openPrice = 0;
         r.openAmount = 0;
         r.closePrice = 120;
         r.closeTimeMs = 1000;
         r.cycleOpenTimeMs = 0;
       }},
  };
  for (const BuildCase& c : cases) {
    BlueprintOrderRecord expected = plainOpening();
    c.expect(expected);
    EXPECT_EQ(reducer().buildOrderRecord(c.intent, 1000, c.context), expected) << c.name;
  }
}

TEST(BlueprintOrderRecordBuildTest, TheRunsSeedGivesMarketAndLeverage) {
  const auto context = [](Value state) { return BlueprintOrderRecordContext::fromRuntimeState(state); };
  EXPECT_EQ(context(Value::object({{"context.marketType", "futures"}, {"backtest.leverage", 20}})).marketType,
            QStringLiteral("futures"));
  EXPECT_EQ(context(Value::object({{"context.marketType", "futures"}, {"backtest.leverage", "300"}})).leverage, 125);
  const BlueprintOrderRecordContext spot = context(Value::object({{"context.marketType", "spot"}}));
  EXPECT_EQ(spot.marketType, QStringLiteral("spot"));
  EXPECT_EQ(spot.leverage, 1);
  EXPECT_EQ(context(Value::map()).marketType, QStringLiteral("spot"));
}

// ---- Add-position remarks --------------------------------------------------

struct RemarkCase {
  const char* name;
  Value extra;
  bool adds;
};

TEST(BlueprintOrderRecordRemarkTest, RemarksOrdersThatAddToAPosition) {
  const RemarkCase cases[] = {
      {"add_long", Value::object({{"label", "add_long"}}), true},
      {"Add-Position", Value::object({{"label", "Add-Position"}}), true},
      {"add alone", Value::object({{"label", " add "}}), true},
      {"Chinese text", Value::object({{"label", u"网格加仓"}}), true},
      {"English text", Value::object({{"label", "grid Add Position"}}), true},
      {"addition", Value::object({{"label", "addition"}}), false},
      {"address", Value::object({{"label", "address"}}), false},
      {"no label", Value::map(), false},
      {"cycle opened before", Value::object({{"positionOpenTimeMs", 400}}), true},
      {"cycle opened at this order", Value::object({{"positionOpenTimeMs", 1000}}), false},
  };
  for (const Locale& locale : {kLocaleEnUs, kLocaleZhCn}) {
    const test::ScopedLocale scoped(locale);
    const QString text = locale == kLocaleEnUs ? QStringLiteral("Add Position") : QStringLiteral("加仓");
    for (const RemarkCase& c : cases) {
      const BlueprintOrderRecord opening = reducer().buildOrderRecord(fill("BUY", 1, 100, 0, c.extra), 1000);
      EXPECT_EQ(opening.remark, c.adds ? text : QString()) << c.name << " " << locale.id().toStdString();
      const BlueprintOrderRecord close = reducer().buildOrderRecord(closing("SELL", 1, 100, 0, c.extra), 1000);
      EXPECT_TRUE(close.remark.isEmpty()) << c.name;
    }
  }
}

// ---- Sequences of fills -----------------------------------------------------

struct Step {
  BlueprintRuntimeOrderIntent intent;
  qint64 barTimeMs;
};

// What a test checks of a record in the list, newest first.
struct Expected {
  const char* side;
  double qty;
  qint64 closeTimeMs;
  double closePrice;
  double profit;
  double fee;
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Expected> records;
};

Value cycle(qint64 openTimeMs) { return Value::object({{"positionOpenTimeMs", openTimeMs}}); }

TEST(BlueprintOrderRecordSequenceTest, ClosesCompleteTheirOpens) {
  const SequenceCase cases[] = {
      {"two longs closed by one close, the closing fee split by quantity",
       {{fill("BUY", 1, 100, 0.1), 1000},
        {fill("BUY", 3, 110, 0.3, cycle(1000)), 2000},
        {closing("SELL", 4, 120, 0.8, cycle(1000)), 3000}},
       {{"BUY", 3, 3000, 120, 30 - 0.3 - 0.6, 0.9}, {"BUY", 1, 3000, 120, 20 - 0.1 - 0.2, 0.3}}},
      {"a short closed by a buying close",
       {{fill("SELL", -2, 100), 1000}, {closing("BUY", 2, 90, 0.4), 2000}},
       {{"SELL", -2, 2000, 90, 20 - 0.4, 0.4}}},
      {"the close price of the extra, the close time of the extra",
       {{fill("BUY", 1, 100), 1000},
        {closing("SELL", 1, 0, 0, Value::object({{"closePrice", 130}, {"closeTimeMs", 2500}})), 3000}},
       {{"BUY", 1, 2500, 130, 30, 0}}},
      {"only the opens of the close's cycle",
       {{fill("BUY", 1, 100), 1000}, {fill("BUY", 1, 200), 4000}, {closing("SELL", 1, 210, 0, cycle(4000)), 5000}},
       {{"BUY", 1, 5000, 210, 10, 0}, {"BUY", 1, 0, 0, 0, 0}}},
      {"a cycle that matches no open falls back to every open",
       {{fill("BUY", 1, 100), 1000}, {closing("SELL", 1, 90, 0, cycle(7000)), 8000}},
       {{"BUY", 1, 8000, 90, -10, 0}}},
      {"a close without an open of the other side is dropped",
       {{fill("BUY", 1, 100), 1000}, {closing("BUY", 1, 90), 2000}},
       {{"BUY", 1, 0, 0, 0, 0}}},
      {"a completed record is not closed again",
       {{fill("BUY", 1, 100), 1000}, {closing("SELL", 1, 110), 2000}, {closing("SELL", 1, 50), 3000}},
       {{"BUY", 1, 2000, 110, 10, 0}}},
      {"another symbol is left open",
       {{fill("BUY", 1, 100), 1000},
        {[] {
           BlueprintRuntimeOrderIntent eth = closing("SELL", 1, 110);
           eth.symbol = QStringLiteral("ETHUSDT");
           return eth;
         }(),
         2000}},
       {{"BUY", 1, 0, 0, 0, 0}}},
  };
  // Each case once walking the list and once through one index kept over
  // all cases, the list emptied between them as each run empties it.
  BlueprintOrderRecordList indexed;
  BlueprintOpenOrderIndex index;
  for (const bool withIndex : {false, true}) {
    for (const SequenceCase& c : cases) {
      BlueprintOrderRecordList walked;
      BlueprintOrderRecordList& records = withIndex ? indexed : walked;
      records.clear();
      for (const Step& step : c.steps) {
        if (withIndex) {
          reducer().appendOrderRecord(step.intent, step.barTimeMs, records, {}, index);
        } else {
          reducer().appendOrderRecord(step.intent, step.barTimeMs, records);
        }
      }
      ASSERT_EQ(records.size(), c.records.size()) << c.name << (withIndex ? " (indexed)" : "");
      for (size_t i = 0; i < c.records.size(); ++i) {
        const BlueprintOrderRecord& r = records.at(i);
        const Expected& e = c.records[i];
        EXPECT_EQ(r.side, QString::fromLatin1(e.side)) << c.name << " #" << i;
        EXPECT_EQ(r.qty, e.qty) << c.name << " #" << i;
        EXPECT_EQ(r.closeTimeMs, e.closeTimeMs) << c.name << " #" << i;
        EXPECT_DOUBLE_EQ(r.closePrice, e.closePrice) << c.name << " #" << i;
        EXPECT_NEAR(r.profit, e.profit, 1e-9) << c.name << " #" << i;
        EXPECT_NEAR(r.fee, e.fee, 1e-9) << c.name << " #" << i;
      }
    }
  }
}

TEST(BlueprintOrderRecordSequenceTest, AClosedRecordKeepsItsOpeningAndTakesTheClosesStatusAndBalance) {
  const test::ScopedLocale english(kLocaleEnUs);
  BlueprintOrderRecordList records;
  const BlueprintOrderRecordContext context = futures20();
  reducer().appendOrderRecord(fill("BUY", 2, 100, 0.5, Value::object({{"label", "add"}})), 1000, records, context);
  BlueprintRuntimeOrderIntent close = closing("SELL", 2, 110, 0, Value::object({{"balance", 1010}}));
  close.status = QStringLiteral("FILLED_CLOSE");
  close.realizedPnl = 999;  // the close's own profit is not used
  reducer().appendOrderRecord(close, 2000, records, context);

  ASSERT_EQ(records.size(), 1u);
  BlueprintOrderRecord expected = plainOpening();
  expected.status = QStringLiteral("FILLED_CLOSE");
  expected.closePrice = 110;
  expected.closeTimeMs = 2000;
  expected.profit = 20 - 0.5;
  expected.balance = 1010;
  expected.marketType = QStringLiteral("futures");
  expected.leverage = 20;
  expected.remark = QStringLiteral("Add Position");
  EXPECT_EQ(records.at(0), expected);
}

// ---- Summary -------------------------------------------------------------

struct SummaryCase {
  const char* name;
  Value state;
  double pnlBase;
  BlueprintBacktestSummary summary;
};

// A futures replay with margin 1000 at leverage 10 and the current close 110.
Value futuresState(double qty) {
  return Value::object({{"context.marketType", "futures"},
                        {"backtest.margin", 1000},
                        {"backtest.leverage", "10"},
                        {"backtest.index", 1},
                        {"backtest.close.BTCUSDT", Value(RealSeries{100, 110, 120})},
                        {"stats.realizedPnl", 5},
                        {"position.BTCUSDT.qty", qty},
                        {"position.BTCUSDT.avgPrice", 100}});
}

TEST(BlueprintBacktestSummaryTest, CondensesTheRuntimeState) {
  Value shortState = futuresState(-2);
  Value tinyState = futuresState(0.00000005);
  Value bareQtyKey = futuresState(0);
  bareQtyKey.insert(QStringLiteral("position.qty"), 3);
  const SummaryCase cases[] = {
      {"futures long", futuresState(2), 100, {25, 0, 0, 0, 0}},
      {"futures short", shortState, 100, {-15, 0, 0, 0, 0}},
      {"a dust position counts nothing", tinyState, 100, {5, 0, 0, 0, 0}},
      {"position.qty is no symbol's", bareQtyKey, 100, {5, 0, 0, 0, 0}},
      {"spot without a capital", Value::object({{"context.marketType", " Spot "}}), 10000, {0, 0, 0, 0, 0}},
      {"spot with a capital and the trade figures",
       Value::object({{"context.marketType", "spot"},
                      {"backtest.initialCapital", "2000"},
                      {"stats.realizedPnl", -12.5},
                      {"stats.winTrades", 3},
                      {"stats.lossTrades", "1"},
                      {"stats.maxDrawdownPct", 4.5},
                      {"stats.totalFees", "1.25"}}),
       2000,
       {-12.5, 4.5, 75, 4, 1.25}},
      {"no market: futures; leverage 0 counts as 1, margin 5 as 10",
       Value::object({{"backtest.margin", 5}, {"backtest.leverage", 0}}),
       10,
       {0, 0, 0, 0, 0}},
      {"leverage 300 counts as 125",
       Value::object({{"backtest.margin", 1250}, {"backtest.leverage", 300}}),
       10,
       {0, 0, 0, 0, 0}},
      {"futures defaults: capital 10000 at leverage 10", Value::map(), 1000, {0, 0, 0, 0, 0}},
      {"unreadable figures count 0",
       Value::object({{"stats.winTrades", "many"}, {"stats.totalFees", true}}),
       1000,
       {0, 0, 0, 0, 0}},
  };
  for (const SummaryCase& c : cases) {
    EXPECT_DOUBLE_EQ(blueprint_backtest_summary::resolvePnlBase(c.state), c.pnlBase) << c.name;
    const BlueprintBacktestSummary summary = blueprint_backtest_summary::buildSummary(c.state);
    EXPECT_NEAR(summary.netPnl, c.summary.netPnl, 1e-9) << c.name;
    EXPECT_EQ(summary.maxDrawdownPct, c.summary.maxDrawdownPct) << c.name;
    EXPECT_EQ(summary.winRatePct, c.summary.winRatePct) << c.name;
    EXPECT_EQ(summary.closedTradeCount, c.summary.closedTradeCount) << c.name;
    EXPECT_EQ(summary.totalFees, c.summary.totalFees) << c.name;
  }
}

TEST(BlueprintBacktestSummaryTest, ValuesOpenPositionsAtTheCurrentClose) {
  const Value state = futuresState(2);
  EXPECT_DOUBLE_EQ(blueprint_backtest_summary::resolveBalance(state), 105);
  EXPECT_DOUBLE_EQ(blueprint_backtest_summary::resolveAggregateUnrealizedPnl(state), 20);
  EXPECT_DOUBLE_EQ(blueprint_backtest_summary::resolveRealtimeEquity(state), 125);
  EXPECT_DOUBLE_EQ(blueprint_backtest_summary::resolveSymbolUnrealizedPnl(futuresState(-2), QStringLiteral("BTCUSDT")),
                   -20);
}

}  // namespace
}  // namespace kw
