#include "trading/chart_window/chart_window_model.h"

#include "chart_window_model_test_support.h"
#include "jov_view_chart/core/drawing/measure_tool.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/current_price_line.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::ChartWindowModelTest;

KLineEntity candleAt(qint64 openTime, double close) { return KLineEntity{close, close, close, close, 1.0, openTime}; }

AggTradePayload trade(double price, bool sold = false, QString symbol = QStringLiteral("BTCUSDT"),
                      std::optional<QString> mode = std::nullopt) {
  return AggTradePayload{std::move(symbol), std::move(mode), price, 1.0, 0, sold};
}

TEST_F(ChartWindowModelTest, StartsFromTheChartSettings) {
  config->chartSettings().set(config->chartSettings().current().copyWith([](AppChartSettings& s) {
    s.showTradeLines = true;
    s.chartStyle = ChartStyle::line;
    s.pointerMode = ChartPointerMode::mouse;
    s.showGrid = false;
  }));
  const auto chart = panel();
  EXPECT_TRUE(chart->showTradeLines().current());
  EXPECT_EQ(chart->chartStyle().current(), ChartStyle::line);
  EXPECT_EQ(chart->pointerMode().current(), ChartPointerMode::mouse);
  EXPECT_FALSE(chart->style().current()->showGrid) << "the settings service's default style";
  EXPECT_EQ(chart->indicators().items(), (std::vector<ChartIndicator>{{"MARenderer", "MA"}}));
  EXPECT_TRUE(chart->klines().current()->empty());
}

TEST_F(ChartWindowModelTest, TheLastPriceReadsAtTheSymbolsTickAndFollowsTheCatalog) {
  const auto catalog = [this](const char* tick) {
    config->futuresSymbolCatalog().assign({Value::object(
        {{QStringLiteral("platform"), QStringLiteral("Binance")},
         {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
         {QStringLiteral("mode"), QStringLiteral("USDT")},
         {QStringLiteral("extra"), QStringLiteral(R"({"PRICE_FILTER":{"tickSize":"%1"}})").arg(QLatin1String(tick))}})});
  };
  const auto lastPriceText = [](ChartWindowModel& chart) {
    const auto laid = CurrentPriceLine::layout(ChartTextPainter{}, QRectF(0, 0, 300, 200), {0.2, 0.05}, 60, 0.1,
                                               nullptr, *chart.style().current(), {});
    return laid ? laid->text : QString();
  };
  catalog("0.00001");
  const auto chart = panel();
  EXPECT_EQ(chart->style().current()->pricePrecision, 5);
  EXPECT_EQ(lastPriceText(*chart), QStringLiteral("0.10000"));
  // A coarser tick leaves the settings' two decimals.
  catalog("0.1");
  EXPECT_EQ(chart->style().current()->pricePrecision, 2);
  EXPECT_EQ(lastPriceText(*chart), QStringLiteral("0.10"));
}

TEST_F(ChartWindowModelTest, QuickTradeAmountDependsOnTheMarket) {
  for (const auto& [type, amount] :
       {std::pair{"Futures", 300.0}, std::pair{" futures ", 300.0}, std::pair{"Spot", 0.15}}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(panel("BTCUSDT", type)->quickTradeAmount().current(), amount);
  }
}

TEST_F(ChartWindowModelTest, AToolThatEndsTakesItsNameOffTheToolbar) {
  const auto chart = panel();
  chart->armMeasureTool();
  chart->activeToolName().set("Measure");
  chart->chartController().updateViewport(100, 800);
  chart->chartController().resetToEnd();  // another change while the tool is armed
  EXPECT_EQ(chart->activeToolName().current(), "Measure");
  chart->clearTool();
  EXPECT_EQ(chart->activeToolName().current(), "");
}

TEST_F(ChartWindowModelTest, OnlyTheNewestHistoryLoadHandsOverItsCandlesOnce) {
  const auto chart = panel();
  const quint64 older = chart->beginKlineHistoryLoad();
  chart->klineHistory().putPending(candleAt(60'000, 1));
  const quint64 newer = chart->beginKlineHistoryLoad();
  EXPECT_EQ(chart->klineHistory().pendingCount(), 0u) << "a new load drops what the last one kept aside";
  chart->klineHistory().putPending(candleAt(60'000, 2));
  chart->klineHistory().putPending(candleAt(60'000, 3));  // the same candle, updated
  chart->klineHistory().putPending(candleAt(0, 4));

  EXPECT_FALSE(chart->markKlineHistoryLoaded(older));
  EXPECT_FALSE(chart->klineHistory().loaded());
  EXPECT_TRUE(chart->markKlineHistoryLoaded(newer));
  EXPECT_EQ(chart->takePendingRealtimeKlines(), (std::vector<KLineEntity>{candleAt(0, 4), candleAt(60'000, 3)}));
  EXPECT_TRUE(chart->takePendingRealtimeKlines().empty());
}

// The view sees at most one price update per 120 ms, always the latest.
class TradePriceTest : public ChartWindowModelTest {
 protected:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    chart = panel();
    chart->quickBuyPrice().changes([this](const auto&) { ++buyUpdates; }, watchers);
  }
  void push(const AggTradePayload& t) { hub->aggTradeStream().add(t); }

  std::unique_ptr<ChartWindowModel> chart;
  Lifetime watchers;
  int buyUpdates = 0;
};

TEST_F(TradePriceTest, ATradeSoonAfterAPublicationWaitsForTheRestOfTheInterval) {
  push(trade(100));
  EXPECT_EQ(chart->quickBuyPrice().current(), 100) << "the first trade at once";
  time->advance(50);
  push(trade(101));
  time->advance(30);
  push(trade(102));
  push(trade(99, true));
  time->advance(39);
  EXPECT_EQ(chart->quickBuyPrice().current(), 100);
  EXPECT_EQ(chart->quickSellPrice().current(), std::nullopt);
  time->advance(1);  // 70 ms after the trade at +50
  EXPECT_EQ(chart->quickBuyPrice().current(), 102);
  EXPECT_EQ(chart->quickSellPrice().current(), 99);
  EXPECT_EQ(buyUpdates, 2);
  EXPECT_EQ(time->pendingCount(), 0u);

  time->advance(200);
  push(trade(103));
  EXPECT_EQ(chart->quickBuyPrice().current(), 103) << "200 ms after: at once";
}

TEST_F(TradePriceTest, OnlyTradesOfTheSymbolAndItsModeCount) {
  struct Case {
    const char* name;
    AggTradePayload trade;
    std::optional<double> buy;
  };
  const std::vector<Case> cases{
      {"another contract mode", trade(1, false, "BTCUSDT", "COIN"), std::nullopt},
      {"another symbol", trade(2, false, "ETHUSDT", "USDT"), std::nullopt},
      {"no mode", trade(3, false, "BTCUSDT"), 3},
      {"the same mode in another form", trade(4, false, "btc-usdt", " usdt "), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fresh = panel();
    hub->aggTradeStream().add(c.trade);
    EXPECT_EQ(fresh->quickBuyPrice().current(), c.buy);
  }
}

TEST_F(ChartWindowModelTest, AnEmptySymbolListensToNoTrades) {
  const size_t before = hub->aggTradeStream().listenerCount();
  const auto chart = panel(" - ");
  EXPECT_EQ(hub->aggTradeStream().listenerCount(), before);
}

TEST_F(ChartWindowModelTest, TogglingTradeLinesStoresTheChoiceForLaterPanels) {
  config->chartSettings().set(
      config->chartSettings().current().copyWith([](AppChartSettings& s) { s.showTradeLines = true; }));
  const auto chart = panel();
  const std::function<void()> toggle = chart->toggleTradeLinesAction();
  toggle();
  EXPECT_FALSE(chart->showTradeLines().current());
  EXPECT_FALSE(config->chartSettings().current().showTradeLines);
  EXPECT_TRUE(QFile::exists(config->configTomlPath()));
  EXPECT_FALSE(panel()->showTradeLines().current());

  config->chartSettings().set(
      config->chartSettings().current().copyWith([](AppChartSettings& s) { s.showTradeLines = true; }));
  EXPECT_FALSE(chart->showTradeLines().current()) << "a panel does not follow the settings afterwards";
}

TEST_F(ChartWindowModelTest, TheGridToggleReplacesTheStyleAndRepaintsTheCandles) {
  const auto chart = panel();
  const std::shared_ptr<const JovChartStyle> before = chart->style().current();
  int published = 0;
  Lifetime watch;
  chart->klines().changes([&](const KLineSeries&) { ++published; }, watch);
  chart->toggleGrid();
  EXPECT_FALSE(chart->style().current()->showGrid);
  EXPECT_TRUE(before->showGrid) << "the old style is left as it was";
  EXPECT_EQ(published, 1);
}

TEST_F(ChartWindowModelTest, DisposeReleasesEverythingItHolds) {
  const size_t listeners = hub->aggTradeStream().listenerCount();
  auto chart = panel();
  chart->tradeLines().assign({test::tradeLine(100, "a")});
  hub->aggTradeStream().add(trade(100));
  time->advance(10);
  hub->aggTradeStream().add(trade(101));  // a publication is pending
  chart->beginKlineHistoryLoad();
  chart->klineHistory().putPending(candleAt(0, 1));

  chart->dispose();
  EXPECT_TRUE(chart->chartController().disposed());
  EXPECT_TRUE(chart->drawingController().disposed());
  EXPECT_EQ(hub->aggTradeStream().listenerCount(), listeners);
  EXPECT_EQ(chart->klineHistory().pendingCount(), 0u);
  snapshots->versionSignalForMarketType("Futures").set(1);
  EXPECT_EQ(chart->tradeLines().size(), 1u) << "the order lists are no longer watched";
  time->advance(200);
  EXPECT_EQ(chart->quickBuyPrice().current(), 100) << "the pending publication never comes";
  chart->dispose();  // twice is harmless
}

}  // namespace
}  // namespace kw
