#include "pages/main/home/market_price/market_price_controller.h"

#include "common/utils/trade_platform.h"
#include "foundation/service_registry.h"
#include "services/market_data/market_hub_fakes.h"
#include "support/binance/market_fixture.h"
#include "trading/presentation/home_presentation_bridge_service.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BinanceMarket;

// The market list over the real hub, BinanceService and WebSocketService on
// the Binance imitation (futures, the settings' default market mode).
class MarketPriceOnBinanceTest : public test::BinanceMarketTest<> {
 protected:
  Options options() const override { return {.withHtx = true}; }
  void TearDown() override {
    list.reset();
    BinanceMarketTest::TearDown();
  }
  bool push() { return pushTickers(BinanceMarket::UsdtFutures); }

  std::unique_ptr<MarketPriceController> list;
};

TEST_F(MarketPriceOnBinanceTest, TheTickerStreamFillsTheListAndATickUpdatesOneRowInPlace) {
  binance.setTickers(BinanceMarket::UsdtFutures,
                     {{"BTCUSDT", "65000.5", "64000", "66000", "63000", "12.5", "812500"},
                      {"ETHUSDT", "3200", "3100", "3300", "3000", "100", "320000"}});
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());

  list = std::make_unique<MarketPriceController>();
  list->start();
  // Rows the tickers add carry no contract family (the symbols table has
  // none here): the watchlist alone shows every row.
  config->symbolNavList().assign({});
  MarketPriceListModel& model = list->model();
  ASSERT_TRUE(push());
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.shownKeys(), (std::vector<QString>{"BTCUSDT", "ETHUSDT"}));  // price, descending
  EXPECT_EQ(model.data(model.index(0), MarketPriceListModel::priceTextRole).toString(), QStringLiteral("65,000.50"));

  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  binance.setTickers(BinanceMarket::UsdtFutures,
                     {{"BTCUSDT", "65000.5", "64000", "66000", "63000", "12.5", "812500"},
                      {"ETHUSDT", "3250.25", "3100", "3300", "3000", "100", "320000"}});
  ASSERT_TRUE(push());
  EXPECT_EQ(resets.count(), 0);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(changes.at(0).at(1).toModelIndex().row(), 1);
  EXPECT_EQ(model.data(model.index(1), MarketPriceListModel::priceTextRole).toString(), QStringLiteral("3,250.25"));
}

// A futures row opens on the board with the exchange's contract tag, and
// lists that tag under its pair.
TEST_F(MarketPriceOnBinanceTest, AFuturesRowOpensWithItsContractTag) {
  test::FakeBoard board;
  Lifetime boardLifetime;
  ServiceRegistry::instance().put(std::make_unique<HomePresentationBridgeService>()).registerChartPresentation(
      board, boardLifetime);
  list = std::make_unique<MarketPriceController>();
  list->start();
  config->symbolNavList().assign({});
  SymbolModel perpetual;
  perpetual.symbol = QStringLiteral("btcusdt");
  perpetual.prefix = QStringLiteral("BTC");
  perpetual.suffix = QStringLiteral("USDT");
  perpetual.mode = QStringLiteral("USDT");
  stream->marketData().assign({perpetual});
  MarketPriceListModel& model = list->model();
  ASSERT_EQ(model.rowCount(), 1);
  const QString listed = model.data(model.index(0), MarketPriceListModel::contractTagRole).toString();
  EXPECT_EQ(listed, TradePlatform::getTradePlatformService().buildContractTag(QStringLiteral("btcusdt")));
  EXPECT_FALSE(listed.isEmpty());

  list->openChartWindow(model.rowAt(0));
  ASSERT_EQ(board.opened.size(), 1u);
  const HomeChartOpenRequest& r = board.opened[0];
  EXPECT_EQ(r.symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(r.type, QStringLiteral("Futures"));
  EXPECT_EQ(r.mode, QStringLiteral("USDT"));
  EXPECT_EQ(r.tag.toString(), TradePlatform::getTradePlatformService().getContractTagText(QStringLiteral("btcusdt")));
  EXPECT_FALSE(r.tag.toString().isEmpty());
  boardLifetime.release();
}

}  // namespace
}  // namespace kw
