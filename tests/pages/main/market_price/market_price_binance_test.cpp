#include "pages/main/home/market_price/market_price_controller.h"

#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/htx/htx_service.h"
#include "common/utils/trade_platform.h"
#include "foundation/service_registry.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"
#include "trading/home_presentation_bridge_service.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::pumpUntil;

// The board: records what it is asked to open.
struct RecordingBoard : HomeChartPresentation {
  std::vector<ChartWindowModel*> chartWindows() const override { return {}; }
  QString chartWindowKey(const ChartWindowModel&) const override { return {}; }
  QString activeChartWindowKey() const override { return {}; }
  QCoro::Task<void> refreshChartData(ChartWindowModel&, bool, bool) override { co_return; }
  QCoro::Task<void> resetChartsForMode() override { co_return; }
  void openChartWindow(const HomeChartOpenRequest& request) override { opened.push_back(request); }
  std::vector<HomeChartOpenRequest> opened;
};

// The market list over the real hub, BinanceService and WebSocketService on
// the Binance imitation (futures, the settings' default market mode).
class MarketPriceOnBinanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    r.put(std::make_unique<HtxService>());
    stream = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    test::awaitSync(http->init());
    env.emplace(binance.endpointEnvironment());
  }
  void TearDown() override {
    list.reset();
    ServiceRegistry::instance().reset();
    test::pumpPending();
    env.reset();
    UtilityServiceBridge::reset();
  }

  // Pushes the imitation's tickers and lets the hub's one-second flush run.
  bool push() {
    const int before = frames;
    if (!pumpUntil([&] { return binance.pushTickers(BinanceMarket::UsdtFutures) == 1; })) return false;
    if (!pumpUntil([&] { return frames > before; })) return false;
    (*time).advance(WebSocketStreamService::kTickerFlushMs);
    return true;
  }

  ScopedManualTime time;
  BinanceImitation binance;
  std::optional<test::ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  StreamService* stream = nullptr;
  WebSocketStreamService* hub = nullptr;
  std::unique_ptr<MarketPriceController> list;
  int frames = 0;
  Lifetime counting;
};

TEST_F(MarketPriceOnBinanceTest, TheTickerStreamFillsTheListAndATickUpdatesOneRowInPlace) {
  binance.setTickers(BinanceMarket::UsdtFutures,
                     {{"BTCUSDT", "65000.5", "64000", "66000", "63000", "12.5", "812500"},
                      {"ETHUSDT", "3200", "3100", "3300", "3000", "100", "320000"}});
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  ASSERT_TRUE(pumpUntil([&] { return BinanceService::to().futuresStream() != nullptr; }));
  BinanceService::to().futuresStream()->listen([&](const WebSocketFrame&) { ++frames; }, counting);

  list = std::make_unique<MarketPriceController>();
  list->start();
  // Rows the tickers add carry no contract family (the symbols table has
  // none here): the watchlist alone shows every row.
  config->symbolNavList().assign({});
  MarketPriceListModel& model = list->model();
  ASSERT_TRUE(push());
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.shownKeys(), (std::vector<QString>{"BTCUSDT", "ETHUSDT"}));  // price, descending
  EXPECT_EQ(model.data(model.index(0), MarketPriceListModel::priceTextRole).toString(), QStringLiteral("65000.50"));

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
  EXPECT_EQ(model.data(model.index(1), MarketPriceListModel::priceTextRole).toString(), QStringLiteral("3250.25"));
}

// A futures row opens on the board with the exchange's contract tag, and
// lists that tag under its pair.
TEST_F(MarketPriceOnBinanceTest, AFuturesRowOpensWithItsContractTag) {
  RecordingBoard board;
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
