#include "foundation/json_reader.h"
#include "support/bitget/bitget_market_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kw {
namespace {

using test::pumpUntil;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class BitgetMarketStreamsTest : public test::BitgetMarketTest<> {
 protected:
  void setSpotCatalog(int count) {
    config->spotSymbolCatalog().assign(test::bitgetCatalog("SPOT", test::numberedSymbols(count)));
  }
  // The ticker instruments of each open socket of the imitation, largest
  // first (shards connect side by side, in any order).
  QList<int> tickerSlices() const {
    QList<int> slices;
    for (int connection : bitget.openConnections()) slices << bitget.tickerInstruments(connection);
    std::sort(slices.begin(), slices.end(), std::greater<>());
    return slices;
  }
  bool slicesAre(const QList<int>& expected) {
    return pumpUntil([&] { return tickerSlices() == expected; });
  }
  bool received(const QByteArray& text) {
    return pumpUntil([&] {
      for (const test::ReceivedMessage& m : bitget.sockets().received())
        if (m.data == text) return true;
      return false;
    });
  }
};

TEST_F(BitgetMarketStreamsTest, TickerShardsHoldThreeHundredInstrumentsEach) {
  struct Case {
    int symbols;
    QStringList keys;
    QList<int> slices;
  };
  const Case cases[] = {
      {300, {"Bitget_market"}, {300}},
      {301, {"Bitget_market", "Bitget_market_1"}, {300, 1}},
      {601, {"Bitget_market", "Bitget_market_1", "Bitget_market_2"}, {300, 300, 1}},
      {2, {"Bitget_market"}, {2}},
  };
  // Each call closes the set before: only the new shards stay open.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols);
    setSpotCatalog(c.symbols);
    run(service->connectMarketWs());
    EXPECT_EQ(service->spotTickerShardKeys(), c.keys);
    EXPECT_TRUE(slicesAre(c.slices)) << tickerSlices().size();
  }
  EXPECT_EQ(bitget.subscriptions(bitget.openConnections().first()),
            (QStringList{QStringLiteral("SPOT/ticker/S0USDT"), QStringLiteral("SPOT/ticker/S1USDT")}));
}

TEST_F(BitgetMarketStreamsTest, EveryShardFeedsOneBroadcastThatOutlivesRebuilds) {
  setSpotCatalog(301);
  bitget.setTickers(QStringLiteral("SPOT"), {{"S0USDT", "1", "", "", "", "", "", ""}, {"S300USDT", "2", "", "", "", "", "", ""}});
  int frames = 0;
  Lifetime listening;
  service->marketStream()->listen([&](const WebSocketFrame& frame) {
    if (std::get<QString>(frame).startsWith(QLatin1String("{\"action\":\"snapshot\""))) ++frames;
  }, listening);
  for (int round = 1; round <= 2; ++round) {
    const int connections = bitget.sockets().connectionCount();
    run(service->connectMarketWs());
    // The new pair, once the old one is gone.
    ASSERT_TRUE(pumpUntil([&] { return bitget.sockets().connectionCount() == connections + 2; }));
    ASSERT_TRUE(slicesAre({300, 1}));
    ASSERT_EQ(bitget.pushTickers(QStringLiteral("SPOT")), 2);
    EXPECT_TRUE(pumpUntil([&] { return frames == 2 * round; })) << frames;
  }
}

TEST_F(BitgetMarketStreamsTest, ADroppedShardComesBackWithItsOwnSlice) {
  setSpotCatalog(301);
  run(service->connectMarketWs());
  ASSERT_TRUE(slicesAre({300, 1}));
  for (bool withCloseFrame : {false, true}) {
    SCOPED_TRACE(withCloseFrame);
    ASSERT_EQ(bitget.dropSockets(withCloseFrame), 2);
    test::pumpPending();
    (*time).advance(2000);  // the sockets' own reconnect
    EXPECT_TRUE(slicesAre({300, 1}));
    (*time).advance(30'000);
  }
}

TEST_F(BitgetMarketStreamsTest, FuturesShardsTakeTheCatalogsProductTypesElseTheRestTickers) {
  std::vector<Value> rows = test::bitgetCatalog("FUTURES", {"BTCUSDT"}, QStringLiteral("USDT"));
  for (const Value& row : test::bitgetCatalog("FUTURES", {"BTCPERP"}, QStringLiteral("USDC"))) rows.push_back(row);
  for (const Value& row : test::bitgetCatalog("FUTURES", {"ethusd"})) rows.push_back(row);
  config->futuresSymbolCatalog().assign(rows);
  run(service->connectFuturesWs());
  EXPECT_TRUE(pumpUntil([&] {
    return bitget.subscriptions() == QStringList{"USDT-FUTURES/ticker/BTCUSDT", "USDC-FUTURES/ticker/BTCPERP",
                                                 "COIN-FUTURES/ticker/ETHUSD"};
  })) << bitget.subscriptions().join(u' ').toStdString();
  EXPECT_EQ(service->futuresTickerShardKeys(), QStringList{QStringLiteral("Bitget_futures_usdt")});

  config->futuresSymbolCatalog().assign({});
  bitget.setTickers(QStringLiteral("USDT-FUTURES"), {{"BTCUSDT", "1", "", "", "", "", "", ""}});
  bitget.setTickers(QStringLiteral("COIN-FUTURES"), {{"BTCUSD", "1", "", "", "", "", "", ""}, {"BTCUSD", "1", "", "", "", "", "", ""}});
  run(service->connectFuturesWs());
  EXPECT_TRUE(pumpUntil([&] {
    return bitget.subscriptions() == QStringList{"USDT-FUTURES/ticker/BTCUSDT", "COIN-FUTURES/ticker/BTCUSD"};
  })) << bitget.subscriptions().join(u' ').toStdString();
}

TEST_F(BitgetMarketStreamsTest, NoInstrumentsLeaveTheOpenShardsAsTheyAre) {
  setSpotCatalog(2);
  run(service->connectMarketWs());
  ASSERT_TRUE(slicesAre({2}));
  setSpotCatalog(0);
  run(service->connectMarketWs());
  test::pumpPending();
  EXPECT_EQ(tickerSlices(), QList<int>{2});
  EXPECT_EQ(service->spotTickerShardKeys(), QStringList{QStringLiteral("Bitget_market")});
}

TEST_F(BitgetMarketStreamsTest, ClosingTheServiceClosesEveryShard) {
  setSpotCatalog(301);
  run(service->connectMarketWs());
  config->futuresSymbolCatalog().assign(test::bitgetCatalog("FUTURES", test::numberedSymbols(301), QStringLiteral("USDT")));
  run(service->connectFuturesWs());
  ASSERT_TRUE(slicesAre({300, 300, 1, 1}));
  service->onClose();
  EXPECT_TRUE(pumpUntil([&] { return bitget.sockets().openCount() == 0; }));
  EXPECT_TRUE(service->spotTickerShardKeys().isEmpty());
}

TEST_F(BitgetMarketStreamsTest, FrameBuilders) {
  config->marketMode().set(QStringLiteral("Futures"));
  EXPECT_EQ(service->buildKlineSubscribe(QStringLiteral("15m"), QStringLiteral("7"), QStringLiteral("BTC-USDC")),
            jsonValue(R"({"method":"SUBSCRIBE","params":[{"instType":"USDC-FUTURES","channel":"candle15m","instId":"BTCUSDC"}],"id":"7"})"));
  EXPECT_EQ(service->buildAggTradeUnsubscribe(QStringLiteral("8"), QStringLiteral("ETHUSD")),
            jsonValue(R"({"method":"UNSUBSCRIBE","params":[{"instType":"COIN-FUTURES","channel":"trade","instId":"ETHUSD"}],"id":"8"})"));
  // No Bitget channel: no frame, which the hub reads as "cannot stream".
  EXPECT_TRUE(service->buildKlineSubscribe(QStringLiteral("8h"), QStringLiteral("9"), QStringLiteral("BTCUSDT")).isNull());
  config->marketMode().set(QStringLiteral("Spot"));
  EXPECT_EQ(service->buildKlineUnsubscribe(QStringLiteral("1M"), QStringLiteral("probe"), QStringLiteral("BTCUSDT")),
            jsonValue(R"({"method":"UNSUBSCRIBE","params":[{"instType":"SPOT","channel":"candle1M","instId":"BTCUSDT"}],"id":"probe"})"));

  struct Channel {
    const char* interval;
    std::optional<const char*> channel;
  };
  for (const Channel& c : {Channel{"1m", "candle1m"}, Channel{"15m", "candle15m"}, Channel{"1h", "candle1H"},
                           Channel{"1w", "candle1W"}, Channel{"8h", std::nullopt}, Channel{"15M", std::nullopt}}) {
    SCOPED_TRACE(c.interval);
    const auto channel = BitGetService::wsCandleChannel(QString::fromLatin1(c.interval));
    EXPECT_EQ(channel, c.channel ? std::optional<QString>(QString::fromLatin1(*c.channel)) : std::nullopt);
  }
}

TEST(BitgetFrameRewriteTest, NeutralFramesBecomeOpAndArgs) {
  struct Case {
    const char* frame;
    const char* sent;
  };
  const Case cases[] = {
      {R"({"method":"SUBSCRIBE","params":[{"a":1},{"b":2}],"id":"3"})", R"({"op":"subscribe","args":[{"a":1},{"b":2}]})"},
      {R"({"method":" unsubscribe ","params":[{"a":1}],"id":"3"})", R"({"op":"unsubscribe","args":[{"a":1}]})"},
      {R"({"method":"LIST","params":[{"a":1}]})", R"({"op":"subscribe","args":[{"a":1}]})"},
      {R"({"method":"SUBSCRIBE","params":[],"id":"3"})", R"({"method":"SUBSCRIBE","params":[],"id":"3"})"},
      {R"({"op":"subscribe","args":[{"a":1}]})", R"({"op":"subscribe","args":[{"a":1}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(BitGetService::normalizeWsPayload(jsonValue(c.frame)), jsonValue(c.sent));
  }
}

TEST_F(BitgetMarketStreamsTest, CandleSocketsCarryRewrittenFramesBooksAndTheTextPing) {
  EXPECT_EQ(service->kLineStream(), nullptr);
  run(service->connectKlineWs({}));
  run(service->connectFuturesKlineWs({}));
  ASSERT_NE(service->kLineStream(), nullptr);
  QStringList spotFrames;
  Lifetime listening;
  service->kLineStream()->listen([&](const WebSocketFrame& f) { spotFrames << std::get<QString>(f); }, listening);

  run(service->sendKline(jsonValue(R"({"method":"SUBSCRIBE","params":[{"instType":"SPOT","channel":"candle1m","instId":"BTCUSDT"}],"id":"1"})")));
  run(service->depthSubscribe({}, QStringLiteral("btc-usdt"), QStringLiteral("Spot")));
  run(service->depthSubscribe(QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures")));
  EXPECT_TRUE(received(R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"candle1m","instId":"BTCUSDT"}]})"));
  EXPECT_TRUE(received(R"({"op":"subscribe","args":[{"instType":"SPOT","channel":"books","instId":"BTCUSDT"}]})"));
  EXPECT_TRUE(received(R"({"op":"subscribe","args":[{"instType":"USDT-FUTURES","channel":"books","instId":"BTCUSDT"}]})"));
  EXPECT_TRUE(pumpUntil([&] { return spotFrames.size() == 2; })) << spotFrames.join(u'\n').toStdString();
  EXPECT_TRUE(spotFrames[1].contains(QLatin1String(R"("event":"subscribe")")));

  run(service->depthUnsubscribe({}, QStringLiteral("BTCUSDT"), QStringLiteral("Spot")));
  EXPECT_TRUE(received(R"({"op":"unsubscribe","args":[{"instType":"SPOT","channel":"books","instId":"BTCUSDT"}]})"));

  // Every 30 s the text ping; the candle sockets pass the pong on. Time
  // moves in the protocol ping's steps, so each of its pongs lands.
  for (qint64 moved = 0; moved < BitGetService::kPingIntervalMs; moved += 15'000) {
    (*time).advance(15'000);
    test::pumpPending();
  }
  EXPECT_TRUE(received("ping"));
  EXPECT_TRUE(pumpUntil([&] { return spotFrames.contains(QStringLiteral("pong")); }));
}

}  // namespace
}  // namespace kw
