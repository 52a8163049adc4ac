#include "blueprint_core/services/runtime/matching/runtime_performance_stats.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"
#include "blueprint_core/services/runtime/runtime_test_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace kw::runtime {
namespace {

using Stats = RuntimePerformanceStats;

const QString kSym = QStringLiteral("BTCUSDT");

// One fill as the matcher books it: fee, net pnl and the position around it.
struct Booked {
  qint64 timeMs;
  double fee;
  double net;
  double after;
  double before;
};

struct Want {
  double realized;
  double fees;
  double equity;
  double peak;
  double drawdown;
  double wins;
  double losses;
  double winRate;
  bool bucketOpen;
  double bucket;  // when open
  qint64 lastLossMs;
};

// A futures run's base of 10000, as the stored equity base gives it.
Value baseState() { return Value::object({{keys::statsEquityBase, 10000.0}}); }

TEST(RuntimePerformanceStatsTest, TradesEquityAndDrawdown) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<Booked> fills;
    Want want;
  } cases[] = {
      {"open long with fee 1", {{1000, 1, -1, 1, 0}}, {-1, 1, 9999, 10000, 0.01, 0, 0, 0, true, -1, -1}},
      {"then a winning close",
       {{1000, 1, -1, 1, 0}, {2000, 1, 10, 0, 1}},
       {9, 2, 10009, 10009, 0.01, 1, 0, 100, false, 0, -1}},
      {"a losing close marks the loss time",
       {{1000, 1, -1, 1, 0}, {3000, 1, -21, 0, 1}},
       {-22, 2, 9978, 10000, 0.22, 0, 1, 0, false, 0, 3000}},
      {"partial reduction counts nothing",
       {{1000, 1, -1, 2, 0}, {2000, 1, 4, 1, 2}},
       {3, 2, 10003, 10003, 0.01, 0, 0, 0, true, 3, -1}},
      {"reversal ends the old trade, the next close a second",
       {{1000, 1, -1, 1, 0}, {2000, 1, 5, -1, 1}, {3000, 1, -3, 0, -1}},
       {1, 3, 10001, 10004, 0.03, 1, 1, 50, false, 0, 3000}},
      {"net zero is neither won nor lost",
       {{1000, 1, -1, 1, 0}, {2000, 0, 1, 0, 1}},
       {0, 1, 10000, 10000, 0.01, 0, 0, 0, false, 0, -1}},
      {"drawdown stops at 100 and never falls",
       {{1000, 0, 0, 1, 0}, {2000, 0, -30000, 0, 1}, {3000, 0, 0, 1, 0}, {4000, 0, 40000, 0, 1}},
       {10000, 0, 20000, 20000, 100, 1, 1, 50, false, 0, 2000}},
      {"non-finite amounts count as 0",
       {{1000, nan, nan, 1, 0}},
       {0, 0, 10000, 10000, 0, 0, 0, 0, true, 0, -1}},
  };
  for (const auto& c : cases) {
    Value state = baseState();
    for (const Booked& f : c.fills) {
      Stats::accumulatePerformanceStats(f.timeMs, state, kSym, f.fee, f.net, f.after, f.before);
    }
    const Want& w = c.want;
    EXPECT_NEAR(state.value(keys::statsRealizedPnl).toDouble(), w.realized, 1e-9) << c.name;
    EXPECT_NEAR(state.value(keys::statsTotalFees).toDouble(), w.fees, 1e-9) << c.name;
    EXPECT_NEAR(state.value(keys::statsEquity).toDouble(), w.equity, 1e-9) << c.name;
    EXPECT_NEAR(state.value(keys::statsEquityPeak).toDouble(), w.peak, 1e-9) << c.name;
    EXPECT_NEAR(Stats::maxDrawdownPct(state), w.drawdown, 1e-3) << c.name;
    EXPECT_DOUBLE_EQ(state.value(keys::statsWinTrades).toDouble(), w.wins) << c.name;
    EXPECT_DOUBLE_EQ(state.value(keys::statsLossTrades).toDouble(), w.losses) << c.name;
    EXPECT_DOUBLE_EQ(Stats::winRatePct(state), w.winRate) << c.name;
    EXPECT_EQ(state.contains(keys::statsTradeBucketNet(kSym)), w.bucketOpen) << c.name;
    if (w.bucketOpen) {
      EXPECT_NEAR(state.value(keys::statsTradeBucketNet(kSym)).toDouble(), w.bucket, 1e-9) << c.name;
    }
    EXPECT_EQ(state.value(keys::riskLastLossMs).toInt(-1), w.lastLossMs) << c.name;
  }
}

TEST(RuntimePerformanceStatsTest, BaseComesFromTheRunAndIsStored) {
  Value state = Value::object({{keys::backtestInitialCapital, 5000}});
  Stats::accumulatePerformanceStats(1000, state, kSym, 1, -1, 1, 0);
  EXPECT_DOUBLE_EQ(state.value(keys::statsEquityBase).toDouble(), 500.0);
  EXPECT_DOUBLE_EQ(state.value(keys::statsEquity).toDouble(), 499.0);
  EXPECT_DOUBLE_EQ(state.value(keys::statsEquityPeak).toDouble(), 500.0);
}

// The book and the statistics together, as the simulated matcher drives
// them: a futures fill's net pnl is its gross pnl less the fee.
TEST(RuntimePerformanceStatsTest, FillsThroughTheBookAgreeWithTheirSums) {
  const struct {
    qint64 timeMs;
    const char* side;
    double qty;
    double price;
  } fills[] = {
      {1000, "BUY", 1, 100}, {2000, "BUY", 1, 110}, {3000, "SELL", 0.5, 120}, {4000, "SELL", 3.5, 90},
      {5000, "BUY", 2, 80},  {6000, "SELL", 1, 85}, {7000, "BUY", 1, 85},
  };
  const double feeBps = 4.0;
  Value state = baseState();
  double sumNet = 0.0;
  double sumFees = 0.0;
  double position = 0.0;
  for (const auto& f : fills) {
    const double fee = f.qty * f.price * feeBps / 10000.0;
    const double before = RuntimePositionBook::positionQuantity(state, kSym);
    const double gross = RuntimePositionBook::applyFillToPosition(false, f.timeMs, state, QString::fromLatin1(f.side),
                                                                  kSym, fee, f.price, f.qty);
    const double after = RuntimePositionBook::positionQuantity(state, kSym);
    Stats::accumulatePerformanceStats(f.timeMs, state, kSym, fee, gross - fee, after, before);
    sumNet += gross - fee;
    sumFees += fee;
    position += (QString::fromLatin1(f.side) == "BUY" ? 1 : -1) * f.qty;
    EXPECT_NEAR(after, position, 1e-9) << f.timeMs;
  }
  EXPECT_NEAR(state.value(keys::statsRealizedPnl).toDouble(), sumNet, 1e-9);
  EXPECT_NEAR(state.value(keys::statsTotalFees).toDouble(), sumFees, 1e-9);
  // Long 2 at 105, reduced at 120 and reversed at 90 (a loss); the short 2
  // at 90 closed at 80 (a win); a short 1 at 85 closed at 85 loses its fees.
  EXPECT_DOUBLE_EQ(state.value(keys::statsWinTrades).toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(state.value(keys::statsLossTrades).toDouble(), 2.0);
  EXPECT_EQ(state.value(keys::riskLastLossMs).toInt(), 7000);
}

// A seeded run of random fills on two symbols, booked as the matcher does:
// the totals equal the sums over the fills, each futures position equals
// its signed fills, a spot holding and cash never go negative, every ended
// trade is counted once and the drawdown stays in 0..100 and never falls.
TEST(RuntimePerformanceStatsTest, SeededFillsKeepTheBooksInvariants) {
  for (const bool spot : {false, true}) {
    Value state = spot ? Value::object({{keys::contextMarketType, "spot"}, {keys::backtestInitialCapital, 5000}})
                       : Value::object({{keys::backtestInitialCapital, 5000}});
    std::mt19937 rng(20261227);
    const QString symbols[] = {QStringLiteral("BTCUSDT"), QStringLiteral("ETHUSDT")};
    double signedFills[2] = {0.0, 0.0};
    double sumNet = 0.0;
    double sumFees = 0.0;
    double endedTrades = 0.0;
    double lastDrawdown = 0.0;
    for (int i = 1; i <= 2000; ++i) {
      const int s = static_cast<int>(rng() % 2);
      const double before = RuntimePositionBook::positionQuantity(state, symbols[s]);
      // One fill in three closes the whole position, so many trades end.
      const bool closing = rng() % 3 == 0 && std::abs(before) > RuntimePositionBook::kFlatEpsilon;
      const bool buy = closing ? before < 0.0 : rng() % 2 == 0;
      const double qty = closing ? std::abs(before) : 0.1 + static_cast<double>(rng() % 20) / 10.0;
      const double price = 50.0 + static_cast<double>(rng() % 1000) / 10.0;
      const double fee = qty * price * 4.0 / 10000.0;
      const qint64 timeMs = 1000LL * i;
      const double gross = RuntimePositionBook::applyFillToPosition(spot, timeMs, state, buy ? "BUY" : "SELL",
                                                                    symbols[s], fee, price, qty);
      const double after = RuntimePositionBook::positionQuantity(state, symbols[s]);
      if (spot && !buy && before <= RuntimePositionBook::kFlatEpsilon) continue;  // nothing sold, nothing booked
      Stats::accumulatePerformanceStats(timeMs, state, symbols[s], fee, gross - fee, after, before);
      sumNet += gross - fee;
      sumFees += fee;
      signedFills[s] += (buy ? 1.0 : -1.0) * (spot && !buy ? std::min(qty, before) : qty);
      const bool wasOpen = std::abs(before) > RuntimePositionBook::kFlatEpsilon;
      const bool isOpen = std::abs(after) > RuntimePositionBook::kFlatEpsilon;
      if (wasOpen && (!isOpen || (after > 0.0) != (before > 0.0))) endedTrades += 1.0;

      EXPECT_NEAR(after, signedFills[s], 1e-6) << spot << " fill " << i;
      if (spot) {
        EXPECT_GE(after, 0.0) << "fill " << i;
        EXPECT_GE(state.value(keys::balanceUsdt).toDouble(), 0.0) << "fill " << i;
      }
      const double drawdown = Stats::maxDrawdownPct(state);
      EXPECT_GE(drawdown, lastDrawdown) << spot << " fill " << i;
      EXPECT_LE(drawdown, 100.0) << spot << " fill " << i;
      lastDrawdown = drawdown;
    }
    EXPECT_NEAR(state.value(keys::statsRealizedPnl).toDouble(), sumNet, 1e-6) << spot;
    EXPECT_NEAR(state.value(keys::statsTotalFees).toDouble(), sumFees, 1e-6) << spot;
    const double counted =
        state.value(keys::statsWinTrades).toDouble(0) + state.value(keys::statsLossTrades).toDouble(0);
    // Random prices never net a trade to exactly 0, so every ended trade counts.
    EXPECT_EQ(counted, endedTrades) << spot;
    EXPECT_GT(counted, 100.0) << spot;
  }
}

// The step's figures read each entry where it stood the last time first:
// states of other shapes in turn (the entries elsewhere, missing, not
// numbers, not finite, a state that is no map) read as a fresh read does.
TEST(RuntimePerformanceStatsTest, TheStepFiguresReadStatesOfAnyShapeInTurn) {
  const struct {
    const char* state;
    double winRate;
    double drawdown;
  } cases[] = {
      {R"({"stats.winTrades":3,"stats.lossTrades":1,"stats.maxDrawdownPct":12.5})", 75.0, 12.5},
      {R"({"stats.winTrades":3,"stats.lossTrades":1,"stats.maxDrawdownPct":12.5})", 75.0, 12.5},
      {R"({"a":1,"b":2,"stats.maxDrawdownPct":7,"stats.lossTrades":3,"stats.winTrades":1})", 25.0, 7.0},
      {R"({"stats.lossTrades":2})", 0.0, 0.0},
      {R"({"stats.winTrades":"2","stats.lossTrades":"x","stats.maxDrawdownPct":"150"})", 100.0, 100.0},
      {R"({"stats.winTrades":null,"stats.lossTrades":4,"stats.maxDrawdownPct":-3})", 0.0, 0.0},
      {"{}", 0.0, 0.0},
      {"[1,2,3]", 0.0, 0.0},
      {R"({"stats.winTrades":1,"stats.lossTrades":1,"stats.maxDrawdownPct":"1e400"})", 50.0, 0.0},
      {R"({"stats.winTrades":3,"stats.lossTrades":1,"stats.maxDrawdownPct":12.5})", 75.0, 12.5},
  };
  for (const auto& c : cases) {
    const Value state = test::js(c.state);
    EXPECT_DOUBLE_EQ(Stats::winRatePct(state), c.winRate) << c.state;
    EXPECT_DOUBLE_EQ(Stats::maxDrawdownPct(state), c.drawdown) << c.state;
  }
}

// A real that is not finite, standing where the last read found its key,
// reads as missing (0) as it does elsewhere, and the finite reals after it
// read as they are.
TEST(RuntimePerformanceStatsTest, TheStepFiguresReadNonFiniteRealsAtTheirPlaceAsMissing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto stateOf = [](double wins, double losses, double drawdown) {
    return Value::object({{QStringLiteral("stats.winTrades"), wins},
                          {QStringLiteral("stats.lossTrades"), losses},
                          {QStringLiteral("stats.maxDrawdownPct"), drawdown}});
  };
  const struct {
    double wins, losses, drawdown;
    double winRate, maxDrawdown;
  } cases[] = {
      {3.0, 1.0, 12.5, 75.0, 12.5},   {inf, 1.0, nan, 0.0, 0.0},  {3.0, nan, -inf, 100.0, 0.0},
      {1.0, 3.0, 101.0, 25.0, 100.0}, {-inf, inf, inf, 0.0, 0.0}, {2.0, 2.0, 0.5, 50.0, 0.5},
  };
  for (const auto& c : cases) {
    const Value state = stateOf(c.wins, c.losses, c.drawdown);
    EXPECT_DOUBLE_EQ(Stats::winRatePct(state), c.winRate) << c.wins << " " << c.losses;
    EXPECT_DOUBLE_EQ(Stats::maxDrawdownPct(state), c.maxDrawdown) << c.drawdown;
  }
}

}  // namespace
}  // namespace kw::runtime
