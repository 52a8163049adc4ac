#include "foundation/json_reader.h"
#include "support/htx/htx_market_fixture.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::pumpUntil;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxMarketStreamsTest : public test::HtxMarketTest<> {
 protected:
  // Runs a task over loopback I/O to its end without moving time, so the
  // bursts' pauses are the test's to step.
  void runStill(QCoro::Task<void> task) {
    auto pending = test::launch(std::move(task));
    ASSERT_TRUE(pumpUntil([&] { return pending->done; }));
    test::resultOf(pending);
  }
  // The one open connection on a path, -1 while there is none.
  int openOn(const QString& path) {
    int connection = -1;
    pumpUntil([&] {
      const QList<int> open = htx.openConnections(path);
      connection = open.size() == 1 ? open[0] : -1;
      return connection >= 0;
    });
    return connection;
  }
  bool receivedCount(int connection, int count) {
    return pumpUntil([&] { return htx.receivedTexts(connection).size() >= count; });
  }
  // The requests a connection sent, each as its JSON.
  QList<Value> sent(int connection) const {
    QList<Value> out;
    for (const QByteArray& text : htx.receivedTexts(connection)) out << json::parse(text).value;
    return out;
  }
  // When each frame of the connection arrived, in the imitation's clock.
  QList<qint64> arrivalTimes(int connection) const {
    QList<qint64> out;
    for (const auto& [c, at] : htx.arrivals())
      if (c == connection) out << at;
    return out;
  }
};

TEST_F(HtxMarketStreamsTest, TopicPayloadsFollowTheMarketMode) {
  config->marketMode().set(QStringLiteral("Futures"));
  EXPECT_EQ(service->buildKlineSubscribe(QStringLiteral("1h"), QStringLiteral("7"), QStringLiteral("BTCUSDT")),
            jsonValue(R"({"sub":"market.BTC-USDT.kline.60min","id":"7"})"));
  EXPECT_EQ(service->buildAggTradeUnsubscribe(QStringLiteral("8"), QStringLiteral("ethusd")),
            jsonValue(R"({"unsub":"market.ETH-USD.trade.detail","id":"8"})"));
  EXPECT_EQ(service->buildKlineUnsubscribe(QStringLiteral("1M"), QStringLiteral("9"), QStringLiteral("BTC-USDC")),
            jsonValue(R"({"unsub":"market.BTC-USDC.kline.1mon","id":"9"})"));
  // No HTX period: null, which the hub reads as "cannot stream".
  EXPECT_TRUE(service->buildKlineSubscribe(QStringLiteral("2w"), QStringLiteral("1"), QStringLiteral("BTCUSDT")).isNull());
  config->marketMode().set(QStringLiteral("Spot"));
  EXPECT_EQ(service->buildKlineSubscribe(QStringLiteral("1h"), QStringLiteral("7"), QStringLiteral("BTC-USDT")),
            jsonValue(R"({"sub":"market.btcusdt.kline.60min","id":"7"})"));
  EXPECT_EQ(service->buildAggTradeSubscribe(QStringLiteral("probe"), QStringLiteral("BTCUSDT-SWAP")),
            jsonValue(R"({"sub":"market.btcusdt.trade.detail","id":"probe"})"));
}

TEST_F(HtxMarketStreamsTest, CandleSocketsSplitCombinedPayloadsAndCarryTheBooks) {
  EXPECT_EQ(service->kLineStream(), nullptr);
  run(service->connectKlineWs({}));
  run(service->connectFuturesKlineWs({}));
  ASSERT_NE(service->kLineStream(), nullptr);
  ASSERT_NE(service->futuresKlineStream(), nullptr);
  const int spot = openOn(QStringLiteral("/ws"));
  const int swap = openOn(QStringLiteral("/linear-swap-ws"));
  ASSERT_GE(spot, 0);
  ASSERT_GE(swap, 0);

  const Value a = jsonValue(R"({"sub":"market.btcusdt.kline.1min","id":"1"})");
  const Value b = jsonValue(R"({"sub":"market.btcusdt.trade.detail","id":"1"})");
  run(service->sendKline(Value::object({{QStringLiteral("subs"), Value(ValueList{a, b})}})));
  // An empty "subs" gives way to "unsubs".
  const Value c = jsonValue(R"({"unsub":"market.btcusdt.trade.detail","id":"2"})");
  run(service->sendKline(Value::object({{QStringLiteral("subs"), Value(ValueList{})},
                                        {QStringLiteral("unsubs"), Value(ValueList{c})}})));
  run(service->depthSubscribe({}, QStringLiteral("BTC-USDT"), QStringLiteral("Spot")));
  ASSERT_TRUE(receivedCount(spot, 4));
  EXPECT_EQ(sent(spot), (QList<Value>{a, b, c, jsonValue(R"({"sub":"market.btcusdt.depth.step0","id":"depth_sub_BTC-USDT"})")}));
  EXPECT_TRUE(pumpUntil([&] {
    return htx.subscriptions(spot) == QStringList{"market.btcusdt.kline.1min", "market.btcusdt.depth.step0"};
  })) << htx.subscriptions(spot).join(u' ').toStdString();

  // The market type, not the settings' mode, picks the socket and the form.
  config->marketMode().set(QStringLiteral("Spot"));
  run(service->depthSubscribe(QStringLiteral("ignored"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures")));
  run(service->depthUnsubscribe({}, QStringLiteral("BTCUSDT"), QStringLiteral("Futures")));
  ASSERT_TRUE(receivedCount(swap, 2));
  EXPECT_EQ(sent(swap), (QList<Value>{jsonValue(R"({"sub":"market.BTC-USDT.depth.step0","id":"depth_sub_BTCUSDT"})"),
                                      jsonValue(R"({"unsub":"market.BTC-USDT.depth.step0","id":"depth_unsub_BTCUSDT"})")}));
  // A plain payload goes out as it is.
  run(service->sendFuturesKline(jsonValue(R"({"sub":"market.BTC-USDT.kline.1min","id":"3"})")));
  ASSERT_TRUE(receivedCount(swap, 3));

  run(service->closeKlineWs());
  EXPECT_EQ(service->kLineStream(), nullptr);
  EXPECT_TRUE(pumpUntil([&] { return htx.openConnections(QStringLiteral("/ws")).isEmpty(); }));
  // Nothing to send on: nothing happens.
  run(service->sendKline(a));
}

// Every catalog symbol's detail topic, 40 frames a burst and 80 ms between
// bursts, while the connection itself has long returned.
TEST_F(HtxMarketStreamsTest, SpotDetailsGoOutInBurstsOfForty) {
  QStringList symbols = test::numberedSymbols(100);
  symbols.insert(3, QStringLiteral(" s0usdt "));  // a repeat
  symbols.insert(5, QStringLiteral("  "));
  config->spotSymbolCatalog().assign(test::htxCatalog("SPOT", symbols));
  runStill(service->connectMarketWs());
  const int connection = openOn(QStringLiteral("/ws"));
  ASSERT_GE(connection, 0);
  ASSERT_TRUE(receivedCount(connection, 40));
  test::pumpPending();
  EXPECT_EQ(htx.receivedTexts(connection).size(), 40);
  (*time).advance(79);
  test::pumpPending();
  EXPECT_EQ(htx.receivedTexts(connection).size(), 40);
  (*time).advance(1);
  ASSERT_TRUE(receivedCount(connection, 80));
  (*time).advance(80);
  ASSERT_TRUE(receivedCount(connection, 100));
  (*time).advance(1000);
  test::pumpPending();

  const QList<Value> frames = sent(connection);
  ASSERT_EQ(frames.size(), 100);
  EXPECT_EQ(frames[0], jsonValue(R"({"sub":"market.s0usdt.detail","id":"htx_market_0"})"));
  EXPECT_EQ(frames[99], jsonValue(R"({"sub":"market.s99usdt.detail","id":"htx_market_99"})"));
  const QList<qint64> at = arrivalTimes(connection);
  ASSERT_EQ(at.size(), 100);
  EXPECT_EQ(at[39] - at[0], 0);
  EXPECT_EQ(at[40] - at[0], 80);
  EXPECT_EQ(at[79] - at[0], 80);
  EXPECT_EQ(at[80] - at[0], 160);
  EXPECT_EQ(at[99] - at[0], 160);
  EXPECT_TRUE(pumpUntil([&] { return htx.subscriptions(connection).size() == 100; }));
}

TEST_F(HtxMarketStreamsTest, SwapDetailsLeaveCoinMarginedRowsOut) {
  // The catalog's numbered rows, then a coin-margined row, one without a
  // mode and a repeat: the numbered ones and ETH-USDT go out.
  struct Case {
    int numbered;
    int topics;
  };
  for (const Case& c : {Case{39, 40}, Case{40, 41}}) {
    SCOPED_TRACE(c.topics);
    std::vector<Value> rows = test::htxCatalog("FUTURES", test::numberedSymbols(c.numbered), QStringLiteral("USDT"));
    for (const Value& row : test::htxCatalog("FUTURES", {"BTCUSD"}, QStringLiteral(" coin "))) rows.push_back(row);
    for (const Value& row : test::htxCatalog("FUTURES", {"ETH-USDT", "S0USDT"})) rows.push_back(row);
    config->futuresSymbolCatalog().assign(rows);
    runStill(service->connectFuturesWs());
    const int connection = openOn(QStringLiteral("/linear-swap-ws"));
    ASSERT_GE(connection, 0);
    // Forty go out at once; a 41st waits for the pause.
    ASSERT_TRUE(receivedCount(connection, 40));
    test::pumpPending();
    EXPECT_EQ(htx.receivedTexts(connection).size(), 40);
    (*time).advance(80);
    ASSERT_TRUE(receivedCount(connection, c.topics));
    test::pumpPending();
    EXPECT_EQ(htx.receivedTexts(connection).size(), c.topics);
    const QList<Value> frames = sent(connection);
    EXPECT_EQ(frames[0], jsonValue(R"({"sub":"market.S0-USDT.detail","id":"htx_futures_market_0"})"));
    EXPECT_EQ(frames.last().value(QStringLiteral("sub")).toString(), QStringLiteral("market.ETH-USDT.detail"));
    for (const Value& frame : frames) EXPECT_FALSE(frame.value(QStringLiteral("sub")).toString().contains(u"BTC-USD"));
    run(service->closeFuturesWs());
    ASSERT_TRUE(pumpUntil([&] { return htx.openConnections(QStringLiteral("/linear-swap-ws")).isEmpty(); }));
  }
}

TEST_F(HtxMarketStreamsTest, ADroppedMarketSocketSubscribesItsDetailsAgain) {
  config->spotSymbolCatalog().assign(test::htxCatalog("SPOT", {"BTCUSDT", "ETHUSDT"}));
  run(service->connectMarketWs());
  int dropped = openOn(QStringLiteral("/ws"));
  ASSERT_TRUE(receivedCount(dropped, 2));
  for (const bool withCloseFrame : {false, true}) {
    SCOPED_TRACE(withCloseFrame);
    ASSERT_EQ(htx.dropSockets(withCloseFrame), 1);
    int again = -1;
    ASSERT_TRUE(settle(
        [&] {
          const QList<int> open = htx.openConnections(QStringLiteral("/ws"));
          if (open.size() == 1 && open[0] != dropped) again = open[0];
          return again >= 0;
        },
        500));
    dropped = again;
    EXPECT_TRUE(pumpUntil([&] {
      return htx.subscriptions(again) == QStringList{"market.btcusdt.detail", "market.ethusdt.detail"};
    })) << htx.subscriptions(again).join(u' ').toStdString();
    (*time).advance(30'000);
  }
}

// The socket client answers HTX's pings itself and passes them on to no
// one; an unanswered connection would be closed by the exchange.
TEST_F(HtxMarketStreamsTest, PingsAreAnsweredAndNotPassedOn) {
  run(service->connectKlineWs({}));
  const int connection = openOn(QStringLiteral("/ws"));
  ASSERT_GE(connection, 0);
  int frames = 0;
  Lifetime listening;
  service->kLineStream()->listen([&](const WebSocketFrame&) { ++frames; }, listening);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(htx.ping(), 1);
    ASSERT_TRUE(pumpUntil([&] { return htx.unansweredPings(connection) == 0; }));
  }
  EXPECT_EQ(htx.openConnections(QStringLiteral("/ws")), QList<int>{connection});
  EXPECT_EQ(frames, 0);
  EXPECT_TRUE(htx.receivedTexts(connection).last().startsWith("{\"pong\":"));
}

TEST_F(HtxMarketStreamsTest, CreateListenKeyIsTodaysMilliseconds) {
  const std::optional<QString> key = run(service->createUserListenKey(SecretText(QStringLiteral("k")), true));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->toLongLong(), (*time).nowMs());
  run(service->keepAliveUserListenKey(SecretText(QStringLiteral("k")), false, *key));
  EXPECT_TRUE(htx.http().requests().isEmpty());
  EXPECT_TRUE(service->buildUserWsUrl(true, *key).endsWith(u"/linear-swap-notification"));
}

}  // namespace
}  // namespace kw
