// The built-in templates trading through the backtest step over seeded
// 15-minute candles: the grid template's fills and statistics against a
// hand-written loop of its logic, and every template's statistics against
// the intents its own steps returned.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/backtest_steps.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_test_fixture.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "support/blueprint/backtest_candle_generator.h"
#include "support/blueprint/grid_reference.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kw::test {
namespace {

namespace keys = runtime::keys;

const QString kSymbol = QStringLiteral("BTCUSDT");

// A filled intent in the reference's terms, with the symbol it traded.
struct EngineFill : GridReferenceFill {
  QString symbol;
};

// What a run returned: every step's intents and drawdown, and the last state.
struct EngineRun {
  std::vector<EngineFill> fills;
  double pnlOfIntents = 0.0;
  double feesOfIntents = 0.0;
  std::vector<double> drawdowns;
  QStringList errors;
  Value state;

  double stat(const QString& key) const { return state.value(key).toDouble(); }
};

// Steps bars 0 .. bars - 1 as the backtest host does: "backtest.index" set
// before each step at the bar's time, the next state carried on, no traces.
EngineRun runEngine(runtime::BlueprintRuntimeService& service, const runtime::CompiledBlueprintPtr& plan,
                    const BacktestCandles& candles, qint64 bars) {
  EngineRun out;
  out.state = stepBacktestBars(service, plan, candles, bars, [&](qint64 bar, const auto& result) {
    for (const auto& d : result.diagnostics)
      if (d.level == QStringLiteral("ERROR")) out.errors << d.message;
    for (const auto& intent : result.orderIntents) {
      out.pnlOfIntents += intent.realizedPnl;
      out.feesOfIntents += intent.fee;
      if (intent.status.startsWith(QStringLiteral("FILLED")))
        out.fills.push_back({{bar, intent.side == QStringLiteral("BUY"), intent.qty, intent.fillPrice, intent.fee,
                              intent.realizedPnl},
                             intent.symbol});
    }
    out.drawdowns.push_back(result.estimatedDrawdown);
  });
  return out;
}

class TemplateTradingTest : public RuntimeNodeTest {};

TEST_F(TemplateTradingTest, GridTemplateFillsAndStatisticsMatchTheHandWrittenLoop) {
  constexpr qint64 kBars = 2000;
  const BacktestCandles candles = BacktestCandleGenerator::generate(kBars, 2024);
  const EngineRun engine = runEngine(service_, compilePlan(buildTemplate("tpl_demo_grid_trading")), candles, kBars);
  const GridReferenceResult reference = runGridReference(candles.open, candles.close);
  ASSERT_EQ(engine.errors, QStringList{});
  // Enough round trips (36 on this seed) that sizing on the realised pnl,
  // wins and losses all count.
  ASSERT_GE(reference.fills.size(), 40u);
  ASSERT_GE(reference.stats.winTrades, 5.0);
  ASSERT_GE(reference.stats.lossTrades, 5.0);
  ASSERT_EQ(engine.fills.size(), reference.fills.size());
  for (size_t k = 0; k < reference.fills.size(); ++k) {
    const EngineFill& e = engine.fills[k];
    const GridReferenceFill& r = reference.fills[k];
    SCOPED_TRACE(::testing::Message() << "fill " << k << " at bar " << r.bar);
    EXPECT_EQ(e.bar, r.bar);
    EXPECT_EQ(e.buy, r.buy);
    EXPECT_EQ(e.symbol, kSymbol);
    // Exact: sizing, fees and the book do the same operations in the same
    // order; the bands only decide which bars trade.
    EXPECT_EQ(e.quantity, r.quantity);
    EXPECT_EQ(e.price, r.price);
    EXPECT_EQ(e.fee, r.fee);
  }
  const GridReferenceStats& s = reference.stats;
  EXPECT_EQ(engine.stat(keys::statsRealizedPnl), s.realizedPnl);
  EXPECT_EQ(engine.stat(keys::statsTotalFees), s.totalFees);
  EXPECT_EQ(engine.stat(keys::statsEquity), s.equity);
  EXPECT_EQ(engine.stat(keys::statsEquityPeak), s.equityPeak);
  EXPECT_EQ(engine.stat(keys::statsMaxDrawdownPct), s.maxDrawdownPct);
  EXPECT_EQ(engine.stat(keys::statsWinTrades), s.winTrades);
  EXPECT_EQ(engine.stat(keys::statsLossTrades), s.lossTrades);
  EXPECT_EQ(engine.stat(keys::positionQty(kSymbol)), s.positionQty);
  EXPECT_EQ(engine.stat(keys::positionAvgPrice(kSymbol)), s.positionAvgPrice);
}

struct TradingSpanCase {
  const char* templateId;
  qint64 bars;
};
void PrintTo(const TradingSpanCase& c, std::ostream* os) { *os << c.templateId << " over " << c.bars << " bars"; }

// Spans past each template's longest window that hold several round trips
// on seed 7; a step costs 1-2 ms in the dev build, the full year is the bench's.
const TradingSpanCase kTradingSpans[] = {
    {"tpl_demo_grid_trading", 600},        {"tpl_simple_trend_trading", 900}, {"tpl_demo_martingale", 900},
    {"tpl_range_oscillation_trading", 900}, {"tpl_breakout_trading", 900},
};

class TemplateTradingSpanTest : public RuntimeNodeTest, public ::testing::WithParamInterface<TradingSpanCase> {};

TEST_P(TemplateTradingSpanTest, StatisticsAgreeWithTheReturnedIntents) {
  const TradingSpanCase& c = GetParam();
  const BacktestCandles candles = BacktestCandleGenerator::generate(static_cast<size_t>(c.bars), 7);
  const EngineRun run = runEngine(service_, compilePlan(buildTemplate(c.templateId)), candles, c.bars);
  ASSERT_EQ(run.errors, QStringList{});

  // Positions from the signed fills, and each trade from the fill that opens
  // a position to the one that closes or reverses it, won or lost by the net
  // pnl its intents returned.
  std::map<QString, double> position;
  std::map<QString, double> tradeNet;
  double wins = 0, losses = 0;
  for (const EngineFill& f : run.fills) {
    const double before = position[f.symbol];
    const double after = before + (f.buy ? f.quantity : -f.quantity);
    const bool wasOpen = std::abs(before) > 1e-7;
    const bool isOpen = std::abs(after) > 1e-7;
    if (wasOpen || isOpen) tradeNet[f.symbol] += f.realizedPnl;
    if (wasOpen && (!isOpen || (after > 0) != (before > 0))) {
      wins += tradeNet[f.symbol] > 0;
      losses += tradeNet[f.symbol] < 0;
      tradeNet[f.symbol] = 0.0;
    }
    position[f.symbol] = isOpen ? after : 0.0;
  }
  ASSERT_FALSE(run.fills.empty()) << "no fill";
  EXPECT_GE(wins + losses, 1.0) << "no closed trade";
  EXPECT_EQ(run.stat(keys::statsWinTrades), wins);
  EXPECT_EQ(run.stat(keys::statsLossTrades), losses);

  // Exact: the statistics add the same terms in the same order.
  EXPECT_EQ(run.stat(keys::statsRealizedPnl), run.pnlOfIntents);
  EXPECT_EQ(run.stat(keys::statsTotalFees), run.feesOfIntents);
  for (const auto& [symbol, qty] : position) {
    EXPECT_EQ(run.stat(keys::positionQty(symbol)), qty) << symbol.toStdString();
  }

  for (size_t k = 0; k < run.drawdowns.size(); ++k) {
    ASSERT_GE(run.drawdowns[k], 0.0) << "bar " << k;
    ASSERT_LE(run.drawdowns[k], 100.0) << "bar " << k;
    ASSERT_GE(run.drawdowns[k], k > 0 ? run.drawdowns[k - 1] : 0.0) << "bar " << k;
  }
  EXPECT_EQ(run.drawdowns.back(), run.stat(keys::statsMaxDrawdownPct));
}

INSTANTIATE_TEST_SUITE_P(BuiltIns, TemplateTradingSpanTest, ::testing::ValuesIn(kTradingSpans));

}  // namespace
}  // namespace kw::test
