#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/kline_ping_service.h"
#include "support/okx/okx_market_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kw {
namespace {

using test::OkxCandle;
using test::OkxSocket;
using test::pumpUntil;

// The hub over the real OkxService and WebSocketService, OKX the data
// source and the exchange table pointed at the OKX imitation.
class HubOnOkxTest : public test::OkxMarketTest {
 protected:
  void SetUp() override {
    OkxMarketTest::SetUp();
    hub->klinePayloadStream().listen([this](const KlinePayload& p) { candles.push_back(p); }, listeners);
    hub->aggTradeStream().listen([this](const AggTradePayload& t) { trades.push_back(t); }, listeners);
    hub->depthStream().listen([this](const DepthPayload& d) { depths.push_back(d); }, listeners);
  }
  void subscribe(const char* symbol, const char* interval) {
    auto done = test::launch(hub->subscribeKline(QString::fromLatin1(symbol), QString::fromLatin1(interval)));
    ASSERT_TRUE(settle([&] { return done->done; }));
    ASSERT_FALSE(done->error);
  }
  // The args the latest connection of the socket holds.
  QStringList argsOn(OkxSocket socket) const {
    const int connection = okx.latestConnection(socket);
    return connection < 0 ? QStringList() : okx.subscriptions(connection);
  }
  bool subscribedTo(const QStringList& args, OkxSocket socket = OkxSocket::Business) {
    return settle([&] { return argsOn(socket) == args; });
  }

  std::vector<KlinePayload> candles;
  std::vector<AggTradePayload> trades;
  std::vector<DepthPayload> depths;
  Lifetime listeners;
};

TEST_F(HubOnOkxTest, SpotAndSwapCandlesAndTradesReachTheStreamsAndTheCloseCache) {
  const struct {
    const char* mode;
    const char* instId;
    qint64 openTime;
    const char* tradeMode;
  } cases[] = {{"Futures", "BTC-USDT-SWAP", 1'700'002'800'000, "USDT"}, {"Spot", "BTC-USDT", 1'700'006'400'000, ""}};
  // Bound to the settings, so the mode change reopens the candle socket.
  test::awaitSync(hub->initInBackground());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    config->marketMode().set(QString::fromLatin1(c.mode));
    candles.clear();
    trades.clear();
    subscribe("BTCUSDT", "1h");
    const QString instId = QString::fromLatin1(c.instId);
    ASSERT_TRUE(subscribedTo({QStringLiteral("candle1H:") + instId, QStringLiteral("trades:") + instId}))
        << argsOn(OkxSocket::Business).join(u' ').toStdString();
    ASSERT_EQ(okx.pushCandle(instId, "1H", {c.openTime, "1", "2", "0.5", "1.5", "3"}), 1);
    ASSERT_EQ(okx.pushTrade(instId, {"7", "1.6", "0.25", "sell", c.openTime + 5}), 1);
    ASSERT_TRUE(settle([&] { return !candles.empty() && !trades.empty(); }));
    EXPECT_EQ(candles[0], (KlinePayload{"BTCUSDT", "1h", KLineEntity{1, 2, 0.5, 1.5, 3, c.openTime}, "OKX"}));
    EXPECT_EQ(trades, (std::vector<AggTradePayload>{
                          {"BTCUSDT", QString::fromLatin1(c.tradeMode), 1.6, 0.25, c.openTime + 5, true}}));
    EXPECT_EQ(hub->getLastKlineClose(QStringLiteral("BTCUSDT")), 1.5);
    test::awaitSync(hub->unsubscribeKline(QStringLiteral("BTCUSDT"), QStringLiteral("1h")));
    ASSERT_TRUE(subscribedTo({}));
    // Unsubscribed, the socket hears no more trades of the instrument.
    EXPECT_EQ(okx.pushTrade(instId, {"8", "1.7", "1", "buy", c.openTime + 6}), 0);
  }
}

// A push that is no JSON, or whose data is of the wrong kind, is passed
// over; the next candle still comes through.
TEST_F(HubOnOkxTest, MalformedPushesArePassedOver) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({"candle1m:BTC-USDT-SWAP", "trades:BTC-USDT-SWAP"}));
  ASSERT_EQ(okx.pushRaw(OkxSocket::Business, R"({"arg":{"channel":"candle1m","instId":"BTC-USDT-SWAP"},"data":[)"), 1);
  ASSERT_EQ(okx.pushRaw(OkxSocket::Business,
                        R"({"arg":{"channel":"candle1m","instId":"BTC-USDT-SWAP"},"data":{"ts":"1700000040000"}})"),
            1);
  ASSERT_EQ(okx.pushCandle("BTC-USDT-SWAP", "1m", {1'700'000'040'000, "1", "2", "0.5", "1.5", "3"}), 1);
  ASSERT_TRUE(settle([&] { return !candles.empty(); }));
  EXPECT_EQ(candles.size(), 1u);
  EXPECT_EQ(candles[0].kline.close, 1.5);
}

// The footer's latency meter pings OKX's candle socket with the text
// "ping"; the exchange's "pong" gives it a round trip.
TEST_F(HubOnOkxTest, TheLatencyMetersPingIsAnsweredOnTheCandleSocket) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({"candle1m:BTC-USDT-SWAP", "trades:BTC-USDT-SWAP"}));
  auto& meter = ServiceRegistry::instance().put(std::make_unique<KlinePingService>());
  test::awaitSync(meter.init());
  ASSERT_TRUE(settle([&] { return meter.latency().current().has_value(); }, 10));
  EXPECT_LT(*meter.latency().current(), meter.answerTimeoutMs());
  bool pinged = false;
  for (const auto& frame : okx.framesOn(OkxSocket::Business)) pinged = pinged || frame.text == "ping";
  EXPECT_TRUE(pinged);
}

TEST_F(HubOnOkxTest, BooksOnTheCandleSocketReachTheDepthStream) {
  subscribe("ETHUSDT", "15m");
  ASSERT_TRUE(subscribedTo({"candle15m:ETH-USDT-SWAP", "trades:ETH-USDT-SWAP"}));
  test::awaitSync(service->depthSubscribe("USDT", "ETHUSDT", "Futures"));
  ASSERT_TRUE(subscribedTo({"candle15m:ETH-USDT-SWAP", "trades:ETH-USDT-SWAP", "books:ETH-USDT-SWAP"}));
  ASSERT_EQ(okx.pushBook("ETH-USDT-SWAP", {{{"3000", "2"}}, {{"3001", "1"}}, 1'700'000'000'100}, true), 1);
  ASSERT_EQ(okx.pushBook("ETH-USDT-SWAP", {{{"3000", "0"}}, {}, 1'700'000'000'200}, false), 1);
  ASSERT_TRUE(settle([&] { return depths.size() >= 1; }));
  EXPECT_EQ(depths[0].symbol, QStringLiteral("ETHUSDT"));
  EXPECT_EQ(depths[0].mode.value_or(QString()), QStringLiteral("USDT"));
  EXPECT_FALSE(depths[0].asks.empty());
}

// With OKX catalog rows the futures ticker socket subscribes them; the
// pushed rows reach the market list at the one-second flush.
TEST_F(HubOnOkxTest, PushedTickersReachTheMarketList) {
  config->futuresSymbolCatalog().assign(
      {Value::object({{QStringLiteral("platform"), "OKX"}, {QStringLiteral("symbol"), "BTCUSDT"},
                      {QStringLiteral("type"), "FUTURES"}}),
       Value::object({{QStringLiteral("platform"), "OKX"}, {QStringLiteral("symbol"), "ETHUSD"},
                      {QStringLiteral("type"), "FUTURES"}})});
  okx.setTickers("SWAP", {{"BTC-USDT-SWAP", "65000.5", "64000", "66000", "63000", "12.5", "812500"},
                          {"ETH-USD-SWAP", "3200", "3100", "3300", "3000", "100", "320000"}});
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  ASSERT_TRUE(subscribedTo({"tickers:BTC-USDT-SWAP", "tickers:ETH-USD-SWAP"}, OkxSocket::Public))
      << argsOn(OkxSocket::Public).join(u' ').toStdString();
  // The ticker subscription asked the exchange for nothing: the catalog had ids.
  EXPECT_TRUE(okx.http().requestsTo(QStringLiteral("/api/v5/market/tickers")).isEmpty());
  ASSERT_EQ(okx.pushTickers("SWAP"), 2);
  ASSERT_TRUE(settle([&] { return stream->marketData().size() == 2; }, 100));
  EXPECT_EQ(stream->marketData().at(0).symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(stream->marketData().at(0).latestPrice, 65000.5);
  EXPECT_EQ(stream->marketData().at(1).symbol, QStringLiteral("ETHUSD"));
}

TEST_F(HubOnOkxTest, DroppedSocketsComeBackWithTheirSubscriptions) {
  config->futuresSymbolCatalog().assign({Value::object(
      {{QStringLiteral("platform"), "OKX"}, {QStringLiteral("symbol"), "BTCUSDT"}, {QStringLiteral("type"), "FUTURES"}})});
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  subscribe("BTCUSDT", "15m");
  subscribe("ETHUSDT", "1h");
  const QStringList candleArgs{"candle15m:BTC-USDT-SWAP", "trades:BTC-USDT-SWAP", "candle1H:ETH-USDT-SWAP",
                               "trades:ETH-USDT-SWAP"};
  ASSERT_TRUE(subscribedTo(candleArgs)) << argsOn(OkxSocket::Business).join(u' ').toStdString();
  ASSERT_TRUE(settle([&] { return okx.openConnections(OkxSocket::Public) == 1; }));

  for (const bool withCloseFrame : {false, true}) {
    SCOPED_TRACE(withCloseFrame ? "close frame" : "no close frame");
    const int connections = okx.sockets().connectionCount();
    ASSERT_EQ(okx.dropSockets(OkxSocket::Business, withCloseFrame), 1);
    ASSERT_EQ(okx.dropSockets(OkxSocket::Public, withCloseFrame), 1);
    ASSERT_TRUE(settle([&] { return okx.sockets().connectionCount() >= connections + 2; }, 250));
    QStringList tickerArgs, reCandleArgs;
    ASSERT_TRUE(settle([&] {
      tickerArgs.clear();
      reCandleArgs.clear();
      for (int i = connections; i < okx.sockets().connectionCount(); ++i) {
        const QStringList args = okx.subscriptions(i);
        (okx.sockets().openingRequest(i).url().path() == u"/ws/v5/public" ? tickerArgs : reCandleArgs) << args;
      }
      return tickerArgs == QStringList{"tickers:BTC-USDT-SWAP"} && reCandleArgs == candleArgs;
    })) << tickerArgs.join(u' ').toStdString() << " / " << reCandleArgs.join(u' ').toStdString();
  }
}

TEST_F(HubOnOkxTest, AMarketModeSwitchReopensTheSpotSockets) {
  config->symbolListReady().set(true);
  test::awaitSync(hub->initInBackground());
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo({"candle1m:BTC-USDT-SWAP", "trades:BTC-USDT-SWAP"}));
  ASSERT_TRUE(settle([&] { return okx.openConnections(OkxSocket::Public) == 1; }));
  const int connections = okx.sockets().connectionCount();
  okx.setTickers("SPOT", {{"BTC-USDT", "1", "1", "1", "1", "1", "1"}});

  config->marketMode().set(QStringLiteral("Spot"));
  // The spot ticker socket takes the exchange's spot list (no catalog rows).
  ASSERT_TRUE(subscribedTo({"tickers:BTC-USDT"}, OkxSocket::Public)) << argsOn(OkxSocket::Public).join(u' ').toStdString();
  ASSERT_TRUE(settle([&] {
    return okx.latestConnection(OkxSocket::Business) >= connections && okx.openConnections(OkxSocket::Business) == 1;
  }));
  EXPECT_GE(okx.latestConnection(OkxSocket::Public), connections);
  EXPECT_EQ(okx.openConnections(OkxSocket::Public), 1);
  EXPECT_EQ(hub->klineRefCount(QStringLiteral("BTCUSDT"), QStringLiteral("1m")), 0);
  subscribe("BTCUSDT", "1m");
  EXPECT_TRUE(subscribedTo({"candle1m:BTC-USDT", "trades:BTC-USDT"}));
}

}  // namespace
}  // namespace kw
