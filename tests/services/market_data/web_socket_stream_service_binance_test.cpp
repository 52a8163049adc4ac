#include "services/market_data/web_socket_stream_service.h"

#include "services/platform/unavailable_trade_platform_service.h"
#include "support/binance/market_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

using test::BinanceMarket;
using test::pumpUntil;

// The hub over the real BinanceService and WebSocketService, the exchange
// table pointed at the Binance imitation, HTX registered beside it.
class HubOnBinanceTest : public test::BinanceMarketTest<> {
 protected:
  Options options() const override { return {.withHtx = true}; }
  void SetUp() override {
    BinanceMarketTest::SetUp();
    hub->klinePayloadStream().listen([this](const KlinePayload& p) { candles.push_back(p); }, listeners);
    hub->aggTradeStream().listen([this](const AggTradePayload& t) { trades.push_back(t); }, listeners);
  }
  void subscribe(const char* symbol, const char* interval) {
    auto done = test::launch(hub->subscribeKline(QString::fromLatin1(symbol), QString::fromLatin1(interval)));
    ASSERT_TRUE(pumpUntil([&] { return done->done; }));
    ASSERT_FALSE(done->error);
  }
  // Socket I/O lands on the event loop; the trade goes out on the next turn
  // of manual time, the candle (pushed first) with the 60 ms flush.
  bool receivedOneCandleAndTrade() {
    if (!pumpUntil([&] {
          (*time).runPending();
          return !trades.empty();
        })) {
      return false;
    }
    (*time).advance(60);
    return candles.size() == 1 && trades.size() == 1;
  }
  // The streams the latest socket of the imitation is subscribed to.
  bool subscribedTo(const QStringList& streams) {
    return pumpUntil([&] { return binance.subscriptions(-1) == streams; });
  }

  std::vector<KlinePayload> candles;
  std::vector<AggTradePayload> trades;
  Lifetime listeners;
};

TEST_F(HubOnBinanceTest, ADroppedFuturesSocketComesBackWithEverySubscription) {
  subscribe("BTCUSDT", "15m");
  subscribe("BTCUSDT", "1m");
  subscribe("ETHUSDT", "1h");
  const QStringList streams{"btcusdt@kline_15m", "btcusdt@aggTrade", "btcusdt@kline_1m", "ethusdt@kline_1h",
                            "ethusdt@aggTrade"};
  ASSERT_TRUE(subscribedTo(streams)) << binance.subscriptions(-1).join(u' ').toStdString();
  const int connections = binance.sockets().connectionCount();

  ASSERT_EQ(binance.dropSockets(BinanceMarket::UsdtFutures, false), 1);
  test::pumpPending();
  (*time).advance(2000);  // the socket's own reconnect
  ASSERT_TRUE(pumpUntil([&] { return binance.sockets().connectionCount() == connections + 1; }));
  EXPECT_TRUE(subscribedTo(streams)) << binance.subscriptions(-1).join(u' ').toStdString();
  EXPECT_TRUE(hub->klineStreamReady());
}

TEST_F(HubOnBinanceTest, PushedCandlesAndTradesReachTheStreamsAndTheCloseCache) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({"btcusdt@kline_1m", "btcusdt@aggTrade"}));
  ASSERT_EQ(binance.pushKline(BinanceMarket::UsdtFutures, "BTCUSDT", "1m", {1'700'000'040'000, "1", "2", "0.5", "1.5", "3"}), 1);
  ASSERT_EQ(binance.pushAggTrade(BinanceMarket::UsdtFutures, "BTCUSDT", {7, "1.5", "0.1", 1'700'000'040'100}), 1);
  ASSERT_TRUE(receivedOneCandleAndTrade());
  EXPECT_EQ(candles[0], (KlinePayload{"BTCUSDT", "1m", KLineEntity{1, 2, 0.5, 1.5, 3, 1'700'000'040'000}, "Binance"}));
  EXPECT_EQ(trades[0], (AggTradePayload{"BTCUSDT", "USDT", 1.5, 0.1, 1'700'000'040'100, false}));
  EXPECT_EQ(hub->getLastKlineClose(QStringLiteral("btcusdt")), 1.5);
}

// An exchange whose service streams no spot candles, in HTX's place.
class SpotCandlelessExchange : public UnavailableTradePlatformService {
 public:
  SpotCandlelessExchange() : UnavailableTradePlatformService(QStringLiteral("HTX"), QStringLiteral("_htx")) {}
};

TEST_F(HubOnBinanceTest, BinanceCarriesTheSpotCandlesOfAStandInUnderItsOwnName) {
  ServiceRegistry::instance().put(std::make_unique<SpotCandlelessExchange>());
  TradePlatformRouter::install(TradePlatformRegistration::serviceOf<SpotCandlelessExchange>(QStringLiteral("HTX")));
  config->defaultDataSource().set(QStringLiteral("HTX"));
  config->marketMode().set(QStringLiteral("Spot"));
  subscribe("BTCUSDT", "15m");
  ASSERT_TRUE(subscribedTo({"btcusdt@kline_15m", "btcusdt@aggTrade"}));
  EXPECT_TRUE(binance.sockets().openingRequest(-1).url().path().startsWith(QStringLiteral("/ws")));
  ASSERT_EQ(binance.pushKline(BinanceMarket::Spot, "BTCUSDT", "15m", {1'700'000'100'000, "1", "2", "0.5", "1.5", "3"}), 1);
  ASSERT_EQ(binance.pushAggTrade(BinanceMarket::Spot, "BTCUSDT", {7, "1.5", "0.1", 1'700'000'100'100}), 1);
  ASSERT_TRUE(receivedOneCandleAndTrade());
  EXPECT_EQ(candles[0].exchange, QStringLiteral("Binance"));
  EXPECT_EQ(hub->getLastKlineClose(QStringLiteral("BTCUSDT")), std::nullopt) << "not the data source's price";
}

// The futures ticker socket opens once the market list is ready; its pushed
// rows reach the list together, at the next one-second flush.
TEST_F(HubOnBinanceTest, PushedTickersReachTheMarketListOnceASecond) {
  binance.setTickers(BinanceMarket::UsdtFutures,
                     {{"BTCUSDT", "65000.5", "64000", "66000", "63000", "12.5", "812500"},
                      {"ETHUSDT", "3200", "3100", "3300", "3000", "100", "320000"}});
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  ASSERT_TRUE(pumpUntil([&] { return BinanceService::to().futuresStream() != nullptr; }))
      << binance.sockets().connectionCount();
  int frames = 0;
  Lifetime counting;
  BinanceService::to().futuresStream()->listen([&](const WebSocketFrame&) { ++frames; }, counting);
  ASSERT_TRUE(pumpUntil([&] { return binance.pushTickers(BinanceMarket::UsdtFutures) == 1; }));
  ASSERT_TRUE(pumpUntil([&] { return frames >= 1; })) << frames;
  (*time).advance(999);
  EXPECT_TRUE(stream->marketData().empty());
  (*time).advance(1);
  ASSERT_EQ(stream->marketData().size(), 2u);
  EXPECT_EQ(stream->marketData().at(0).symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(stream->marketData().at(0).latestPrice, 65000.5);
  EXPECT_EQ(stream->marketData().at(1).highPrice, 3300);
}

// A market-mode change closes both futures sockets and opens the spot ones,
// with the subscriptions of the reset board gone.
TEST_F(HubOnBinanceTest, AMarketModeChangeReopensBothSockets) {
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({"btcusdt@kline_1m", "btcusdt@aggTrade"}));
  const int connections = binance.sockets().connectionCount();

  config->marketMode().set(QStringLiteral("Spot"));
  ASSERT_TRUE(pumpUntil([&] { return binance.sockets().connectionCount() >= connections + 2; }));
  QStringList paths;
  for (int i = connections; i < binance.sockets().connectionCount(); ++i) {
    paths << binance.sockets().openingRequest(i).url().path();
  }
  EXPECT_TRUE(paths.contains(QStringLiteral("/ws"))) << paths.join(u' ').toStdString();
  EXPECT_TRUE(paths.contains(QStringLiteral("/ws/!miniTicker@arr"))) << paths.join(u' ').toStdString();
  EXPECT_EQ(hub->klineRefCount(QStringLiteral("BTCUSDT"), QStringLiteral("1m")), 0);
  EXPECT_TRUE(pumpUntil([&] { return hub->klineStreamReady(); }));
}

}  // namespace
}  // namespace kw
