#include "services/market_data/kline_ping_service.h"
#include "support/bitget/bitget_market_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace kw {
namespace {

using test::BitgetCandle;
using test::pumpUntil;

struct Market {
  const char* mode;      // the settings' market mode
  const char* instType;  // what Bitget calls it
};

// The hub over the real BitGetService and WebSocketService with Bitget the
// data source, the exchange table pointed at the imitation.
class BitgetHubTest : public test::BitgetMarketTest<::testing::TestWithParam<Market>> {
 protected:
  void SetUp() override {
    BitgetMarketTest::SetUp();
    config->marketMode().set(QString::fromLatin1(GetParam().mode));
    hub->klinePayloadStream().listen([this](const KlinePayload& p) { candles.push_back(p); }, listeners);
    hub->aggTradeStream().listen([this](const AggTradePayload& t) { trades.push_back(t); }, listeners);
    hub->depthStream().listen([this](const DepthPayload& d) { depths.push_back(d); }, listeners);
  }

  QString instType() const { return QString::fromLatin1(GetParam().instType); }
  bool futures() const { return instType() != QLatin1String("SPOT"); }
  void subscribe(const char* symbol, const char* interval) {
    auto done = test::launch(hub->subscribeKline(QString::fromLatin1(symbol), QString::fromLatin1(interval)));
    ASSERT_TRUE(pumpUntil([&] { return done->done; }));
    ASSERT_FALSE(done->error);
  }
  // The arguments of the latest socket of the imitation.
  bool subscribedTo(const QStringList& args) {
    return pumpUntil([&] { return bitget.subscriptions(-1) == args; });
  }
  QString arg(const char* channel, const char* symbol) const {
    return instType() + u'/' + QLatin1String(channel) + u'/' + QLatin1String(symbol);
  }

  std::vector<KlinePayload> candles;
  std::vector<AggTradePayload> trades;
  std::vector<DepthPayload> depths;
  Lifetime listeners;
};

TEST_P(BitgetHubTest, PushedCandlesAndTradesReachTheStreams) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({arg("candle1m", "BTCUSDT"), arg("trade", "BTCUSDT")}))
      << bitget.subscriptions(-1).join(u' ').toStdString();
  const BitgetCandle candle{1'700'000'040'000, "1", "2", "0.5", "1.5", "3"};
  ASSERT_EQ(bitget.pushCandle(instType(), QStringLiteral("candle1m"), QStringLiteral("BTCUSDT"), candle), 1);
  ASSERT_EQ(bitget.pushTrade(instType(), QStringLiteral("BTCUSDT"), QStringLiteral("1.6"), QStringLiteral("0.1"),
                             QStringLiteral("buy"), 1'700'000'040'100),
            1);
  ASSERT_TRUE(settle([&] { return !candles.empty() && !trades.empty(); }));
  EXPECT_EQ(candles[0].symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(candles[0].interval, QStringLiteral("1m"));
  EXPECT_EQ(candles[0].kline, (KLineEntity{1, 2, 0.5, 1.5, 3, 1'700'000'040'000}));
  EXPECT_EQ(candles[0].exchange, QStringLiteral("Bitget"));
  EXPECT_EQ(trades[0].price, 1.6);
  EXPECT_EQ(trades[0].time, 1'700'000'040'100);
}

// A push that is no JSON, or whose fields have the wrong kinds, is dropped;
// the socket and the streams go on.
TEST_P(BitgetHubTest, MalformedPushesAreDroppedAndTheStreamGoesOn) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({arg("candle1m", "BTCUSDT"), arg("trade", "BTCUSDT")}));
  const int connections = bitget.sockets().connectionCount();
  ASSERT_EQ(bitget.pushRaw(R"({"action":"update","arg":{"instType")"), 1);
  ASSERT_EQ(bitget.pushRaw("{\"action\":\"snapshot\",\"arg\":{\"instType\":\"" + instType().toUtf8() +
                           R"(","channel":"trade","instId":"BTCUSDT"},"data":{"ts":"1","price":"x"}})"),
            1);
  const BitgetCandle candle{1'700'000'040'000, "1", "2", "0.5", "1.5", "3"};
  ASSERT_EQ(bitget.pushCandle(instType(), QStringLiteral("candle1m"), QStringLiteral("BTCUSDT"), candle), 1);
  ASSERT_TRUE(settle([&] { return !candles.empty(); }));
  EXPECT_TRUE(trades.empty());
  EXPECT_EQ(bitget.sockets().connectionCount(), connections);
}

TEST_P(BitgetHubTest, BooksReachTheDepthStream) {
  subscribe("BTCUSDT", "15m");
  ASSERT_TRUE(subscribedTo({arg("candle15m", "BTCUSDT"), arg("trade", "BTCUSDT")}));
  test::awaitSync(service->depthSubscribe(futures() ? QStringLiteral("USDT") : QString(), QStringLiteral("BTCUSDT"),
                                          QString::fromLatin1(GetParam().mode)));
  ASSERT_TRUE(subscribedTo({arg("candle15m", "BTCUSDT"), arg("trade", "BTCUSDT"), arg("books", "BTCUSDT")}));
  test::BitgetBook book;
  for (int i = 0; i < 20; ++i) {
    book.bids << std::pair{QString::number(100 - i), QStringLiteral("1")};
    book.asks << std::pair{QString::number(101 + i), QStringLiteral("2")};
  }
  book.ts = 1'700'000'000'123;
  ASSERT_EQ(bitget.pushBooks(instType(), QStringLiteral("BTCUSDT"), book), 1);
  ASSERT_TRUE(settle([&] { return !depths.empty(); }));
  EXPECT_EQ(depths[0].symbol, QStringLiteral("BTCUSDT"));
}

TEST_P(BitgetHubTest, ADroppedCandleSocketComesBackWithEverySubscription) {
  subscribe("BTCUSDT", "1m");
  subscribe("ETHUSDT", "1h");
  const QStringList args{arg("candle1m", "BTCUSDT"), arg("trade", "BTCUSDT"), arg("candle1H", "ETHUSDT"),
                         arg("trade", "ETHUSDT")};
  ASSERT_TRUE(subscribedTo(args)) << bitget.subscriptions(-1).join(u' ').toStdString();
  const int connections = bitget.sockets().connectionCount();
  ASSERT_EQ(bitget.dropSockets(false), 1);
  test::pumpPending();
  (*time).advance(2000);
  ASSERT_TRUE(pumpUntil([&] { return bitget.sockets().connectionCount() == connections + 1; }));
  EXPECT_TRUE(subscribedTo(args)) << bitget.subscriptions(-1).join(u' ').toStdString();
}

// With the market list ready the hub opens the ticker shards of the market;
// the rows of every shard reach the list at the one-second flush.
TEST_P(BitgetHubTest, TickersOfEveryShardReachTheMarketList) {
  const QStringList symbols = test::numberedSymbols(301);
  if (futures()) {
    config->futuresSymbolCatalog().assign(test::bitgetCatalog("FUTURES", symbols, QStringLiteral("USDT")));
  } else {
    config->spotSymbolCatalog().assign(test::bitgetCatalog("SPOT", symbols));
  }
  bitget.setTickers(instType(), {{"S0USDT", "10", "9", "11", "8", "0.01", "5", "50"},
                                 {"S300USDT", "20", "", "", "", "", "", ""}});
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  ASSERT_TRUE(pumpUntil([&] {
    int tickers = 0;
    for (int c : bitget.openConnections()) tickers += bitget.tickerInstruments(c);
    return tickers == 301;
  }));
  ASSERT_EQ(bitget.pushTickers(instType()), 2);
  ASSERT_TRUE(settle([&] { return stream->marketData().size() >= 2; }));
  std::vector<std::pair<QString, double>> prices;
  for (const SymbolModel& row : stream->marketData().items()) prices.emplace_back(row.symbol, row.latestPrice.value_or(0));
  std::sort(prices.begin(), prices.end());
  EXPECT_EQ(prices, (std::vector<std::pair<QString, double>>{{"S0USDT", 10}, {"S300USDT", 20}}));
}

INSTANTIATE_TEST_SUITE_P(Markets, BitgetHubTest,
                         ::testing::Values(Market{"Futures", "USDT-FUTURES"}, Market{"Spot", "SPOT"}),
                         [](const auto& info) { return std::string(info.param.mode); });

class BitgetHubSwitchTest : public test::BitgetMarketTest<> {};

// A market-mode change closes the futures sockets and opens the spot ones,
// with the subscriptions of the reset board gone.
TEST_F(BitgetHubSwitchTest, AMarketModeChangeReopensTheSockets) {
  config->futuresSymbolCatalog().assign(test::bitgetCatalog("FUTURES", {"BTCUSDT"}, QStringLiteral("USDT")));
  config->spotSymbolCatalog().assign(test::bitgetCatalog("SPOT", {"BTCUSDT"}));
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  auto done = test::launch(hub->subscribeKline(QStringLiteral("BTCUSDT"), QStringLiteral("1m")));
  ASSERT_TRUE(pumpUntil([&] { return done->done; }));
  ASSERT_TRUE(pumpUntil([&] { return bitget.openConnections().size() == 2; }));

  config->marketMode().set(QStringLiteral("Spot"));
  ASSERT_TRUE(pumpUntil([&] {
    const QList<int> open = bitget.openConnections();
    return open.size() == 1 && bitget.subscriptions(open[0]) == QStringList{QStringLiteral("SPOT/ticker/BTCUSDT")};
  }));
  EXPECT_EQ(hub->klineRefCount(QStringLiteral("BTCUSDT"), QStringLiteral("1m")), 0);
  EXPECT_TRUE(service->futuresTickerShardKeys().isEmpty());
  EXPECT_EQ(service->spotTickerShardKeys(), QStringList{QStringLiteral("Bitget_market")});
}

// The footer's latency meter pings the candle socket with the text "ping".
TEST_F(BitgetHubSwitchTest, TheLatencyMetersPingIsAnswered) {
  auto& ping = ServiceRegistry::instance().put(std::make_unique<KlinePingService>());
  test::awaitSync(service->connectFuturesKlineWs({}));
  test::awaitSync(ping.init());
  for (int i = 0; i < 20 && !ping.latency().current(); ++i) {
    test::pumpPending();
    (*time).advance(ping.pingIntervalMs());
  }
  EXPECT_TRUE(ping.latency().current().has_value());
}

}  // namespace
}  // namespace kw
