// Plots, lines and colours as the engine runs them: the templates' plots,
// levels and bar colours over seeded backtest bars (that two runs draw the
// same scene is the chart nodes' own test), and a paper step that redraws a
// plot's history on the candle times.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_documents.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "foundation/json_writer.h"
#include "runtime_chart_scene_run.h"
#include "support/await_sync.h"
#include "support/blueprint/backtest_candle_generator.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

namespace keys = runtime::keys;

// Scene nodes of the given kinds, by kind.
QMap<QString, QList<Value>> nodesByKind(const Value& scene) {
  QMap<QString, QList<Value>> out;
  const Value layers = scene.value(QStringLiteral("layers"));
  for (qsizetype i = 0; i < layers.size(); ++i) {
    const Value nodes = layers.at(i).value(QStringLiteral("nodes"));
    for (qsizetype j = 0; j < nodes.size(); ++j)
      out[nodes.at(j).value(QStringLiteral("kind")).toString()] << nodes.at(j);
  }
  return out;
}

TEST(RuntimeChartGeometryRunTest, TemplatesDrawOnePointPerBar) {
  ScopedLocale locale{kLocaleEnUs};
  constexpr int kBars = 40;
  const BacktestCandles candles = BacktestCandleGenerator::generate(kBars, 11);
  qsizetype drawn = 0;
  for (const char* id : {"tpl_demo_grid_trading", "tpl_simple_trend_trading", "tpl_demo_martingale",
                         "tpl_range_oscillation_trading", "tpl_breakout_trading"}) {
    SCOPED_TRACE(id);
    const auto plan = compilePlan(buildTemplate(id));
    const Value scene = runBacktestChartScene(plan, candles);
    const auto kinds = nodesByKind(scene);
    drawn += kinds.value(QStringLiteral("plot")).size() + kinds.value(QStringLiteral("fill")).size() +
             kinds.value(QStringLiteral("level")).size() + kinds.value(QStringLiteral("barColor")).size();
    for (const Value& plot : kinds.value(QStringLiteral("plot"))) {
      const Value points = plot.value(QStringLiteral("points"));
      // A plot draws from its first usable bar on, one point per bar.
      EXPECT_GT(points.size(), 0);
      EXPECT_LE(points.size(), kBars);
      const Value last = points.at(points.size() - 1).value(QStringLiteral("anchor"));
      EXPECT_EQ(last.value(QStringLiteral("value")), Value(candles.time.back()));
    }
    for (const char* kind : {"hline", "level"})
      for (const Value& node : kinds.value(QString::fromLatin1(kind)))
        EXPECT_EQ(node.value(QStringLiteral("levels")).size(), 1);
    for (const Value& node : kinds.value(QStringLiteral("barColor")))
      EXPECT_LE(node.value(QStringLiteral("points")).size(), kBars);
  }
  EXPECT_GE(drawn, 5);
}

// A paper step hands the plot the whole close series of the fetched
// candles: its points are redrawn on the candle times at every step.
TEST(RuntimeChartGeometryRunTest, PaperStepsRebuildPlotHistoryOnTheCandleTimes) {
  ScopedLocale locale{kLocaleEnUs};
  constexpr qint64 kNow = 1'700'000'040'000;
  ManualScheduler clock{kNow};
  FakeRuntimeGateway gateway;
  runtime::BlueprintRuntimeService service{gateway, clock};
  // The compiler wants a cast between a candle series and the plot's number
  // port; a package may still carry the wire, and the plot takes series.
  const BlueprintNodeList nodes{node("tick", "event.on_tick"), node("n", "market.get_ohlcv"), node("p", "chart.plots")};
  CompiledBlueprint compiled = *compilePlan(document(nodes, {}));
  compiled.document = document(nodes, {wire("w1", "n", "close", "p", "value")});
  const auto plan = std::make_shared<const CompiledBlueprint>(compiled);
  const auto candles = [](double base, qint64 firstTime, int count) {
    RealSeries close;
    IntSeries time;
    for (int i = 0; i < count; ++i) {
      close.push_back(base + i);
      time.push_back(firstTime + i * 900'000);
    }
    return Value::object({{"open", Value(close)},
                          {"high", Value(close)},
                          {"low", Value(close)},
                          {"close", Value(close)},
                          {"volume", Value(RealSeries(close.size(), 1.0))},
                          {"time", Value(time)}});
  };
  const auto plotPoints = [](const Value& state) {
    const Value layers = state.value(keys::chartVisualScene).value(QStringLiteral("layers"));
    return layers.at(0).value(QStringLiteral("nodes")).at(0).value(QStringLiteral("points"));
  };

  gateway.snapshot.candlePayloads.insert(QStringLiteral("BTCUSDT|15m|200"), candles(100.0, 900'000, 200));
  // The mount seeds its symbol into the state, as the live host does.
  const Value seeded = Value::object({{QStringLiteral("context.symbol"), QStringLiteral("BTCUSDT")}});
  auto first = awaitSync(service.executeOnce(plan, false, QStringLiteral("paper"), seeded, kNow));
  Value points = plotPoints(first.nextRuntimeState);
  ASSERT_EQ(points.size(), 200);
  EXPECT_EQ(json::writeText(points.at(0)), R"({"anchor":{"type":"time","value":900000,"snap":"nearest"},)"
                                           R"("value":100.0,"color":"#FF67E8F9"})");
  EXPECT_EQ(points.at(199).value(QStringLiteral("anchor")).value(QStringLiteral("value")), Value(qint64{180'000'000}));

  // The next step's candles moved on by one bar: the history follows them.
  gateway.snapshot.candlePayloads.insert(QStringLiteral("BTCUSDT|15m|200"), candles(101.0, 1'800'000, 200));
  auto second =
      awaitSync(service.executeOnce(plan, false, QStringLiteral("paper"), first.nextRuntimeState, kNow + 900'000));
  points = plotPoints(second.nextRuntimeState);
  ASSERT_EQ(points.size(), 200);
  EXPECT_EQ(points.at(0).value(QStringLiteral("anchor")).value(QStringLiteral("value")), Value(qint64{1'800'000}));
  EXPECT_EQ(points.at(199).value(QStringLiteral("value")), Value(300.0));
  EXPECT_EQ(second.nextRuntimeState.value(keys::chartPlotCursor(QStringLiteral("p"))), Value(qint64{180'900'000}));
}

}  // namespace
}  // namespace kw::test
