#include "exchanges/okx/okx_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/okx/okx_imitation.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kw {
namespace {

using test::OkxImitation;
using test::OkxSocket;
using test::pumpUntil;

// The imitation's sockets behind the exchange table with OKX the data
// source; the service and the socket client in the registry, time manual.
class OkxMarketStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();
    auto& registry = ServiceRegistry::instance();
    config = &registry.put(std::make_unique<ConfigService>());
    config->defaultDataSource().set(QStringLiteral("OKX"));
    registry.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    service = &registry.put(std::make_unique<OkxService>());
    test::awaitSync(http->init());
    env.emplace(okx.endpointEnvironment());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    test::pumpPending();
    env.reset();
  }

  // Runs a task over loopback I/O, moving manual time on in 10 ms steps
  // while it waits on nothing else.
  template <class T>
  void runStepping(QCoro::Task<T> task) {
    auto pending = test::launch(std::move(task));
    test::runToEnd(pending, *time, *http, 10);
    test::resultOf(pending);
  }
  // The ids of the ticker frames the public socket received, one list a frame.
  QList<QStringList> tickerFrames() const {
    QList<QStringList> out;
    for (const auto& frame : okx.framesOn(OkxSocket::Public)) {
      const Value decoded = json::parse(frame.text).value;
      QStringList ids;
      for (const Value& arg : decoded.value("args").asList()) ids << arg.value("instId").toString();
      out << ids;
    }
    return out;
  }
  static Value catalogRow(const char* platform, const char* symbol, const char* type) {
    return Value::object({{QStringLiteral("platform"), platform}, {QStringLiteral("symbol"), symbol},
                          {QStringLiteral("type"), type}});
  }

  ScopedManualTime time;
  OkxImitation okx;
  std::optional<test::ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  OkxService* service = nullptr;
};

TEST_F(OkxMarketStreamsTest, ChannelFramesFollowTheMarketMode) {
  const struct {
    const char* mode;
    Value frame;
    const char* json;
  } cases[] = {
      {"Spot", {}, R"({"op":"subscribe","args":[{"channel":"candle1H","instId":"BTC-USDT"}]})"},
      {"Futures", {}, R"({"op":"subscribe","args":[{"channel":"candle1H","instId":"BTC-USDT-SWAP"}]})"},
  };
  for (const auto& c : cases) {
    config->marketMode().set(QString::fromLatin1(c.mode));
    EXPECT_EQ(json::writeText(service->buildKlineSubscribe("1h", "7", "BTCUSDT")), QString::fromLatin1(c.json));
  }
  config->marketMode().set(QStringLiteral("Futures"));
  EXPECT_EQ(json::writeText(service->buildKlineUnsubscribe("1d", "8", "btcusd")),
            QStringLiteral(R"({"op":"unsubscribe","args":[{"channel":"candle1D","instId":"BTC-USD-SWAP"}]})"));
  EXPECT_EQ(json::writeText(service->buildAggTradeSubscribe("9", "ETHUSDT")),
            QStringLiteral(R"({"op":"subscribe","args":[{"channel":"trades","instId":"ETH-USDT-SWAP"}]})"));
  EXPECT_EQ(json::writeText(service->buildAggTradeUnsubscribe("9", "ETHUSDT")),
            QStringLiteral(R"({"op":"unsubscribe","args":[{"channel":"trades","instId":"ETH-USDT-SWAP"}]})"));
  // No OKX bar: no frame, so the hub counts the interval as not streamed.
  EXPECT_TRUE(service->buildKlineSubscribe("8h", "1", "BTCUSDT").isNull());
}

TEST_F(OkxMarketStreamsTest, CandleSocketsCarryCandlesBooksAndThePong) {
  config->marketMode().set(QStringLiteral("Futures"));
  int connectedRuns = 0;
  const auto onConnected = [&]() -> QCoro::Task<void> {
    ++connectedRuns;
    co_return;
  };
  test::awaitSync(service->connectKlineWs(onConnected));
  test::awaitSync(service->connectFuturesKlineWs(onConnected));
  EXPECT_EQ(connectedRuns, 2);
  ASSERT_EQ(okx.openConnections(OkxSocket::Business), 2);
  std::vector<QString> texts;
  Lifetime listening;
  service->futuresKlineStream()->listen(
      [&](const WebSocketFrame& frame) { texts.push_back(std::get<QString>(frame)); }, listening);

  test::awaitSync(service->sendFuturesKline(service->buildKlineSubscribe("1m", "1", "BTCUSDT")));
  test::awaitSync(service->depthSubscribe("USDT", "BTCUSDT", "Futures"));
  test::awaitSync(service->depthSubscribe({}, "ETHUSDT", "Spot"));
  ASSERT_TRUE(pumpUntil([&] { return okx.subscriptions(1).size() == 2 && okx.subscriptions(0).size() == 1; }));
  EXPECT_EQ(okx.subscriptions(1), (QStringList{"candle1m:BTC-USDT-SWAP", "books:BTC-USDT-SWAP"}));
  EXPECT_EQ(okx.subscriptions(0), QStringList{"books:ETH-USDT"});

  EXPECT_EQ(okx.pushCandle("BTC-USDT-SWAP", "1m", {1'700'000'040'000, "1", "2", "0.5", "1.5", "3"}), 1);
  EXPECT_EQ(okx.pushBook("BTC-USDT-SWAP", {{{"1.4", "2"}}, {{"1.6", "1"}}, 1'700'000'040'100}, true), 1);
  test::awaitSync(service->sendFuturesKline(Value(QStringLiteral("ping"))));
  ASSERT_TRUE(pumpUntil([&] { return !texts.empty() && texts.back() == QStringLiteral("pong"); }));
  EXPECT_TRUE(texts[texts.size() - 3].contains(QStringLiteral("\"channel\":\"candle1m\""))) << texts[texts.size() - 3].toStdString();
  EXPECT_TRUE(texts[texts.size() - 2].contains(QStringLiteral("\"action\":\"snapshot\"")));

  test::awaitSync(service->depthUnsubscribe("USDT", "BTCUSDT", "Futures"));
  ASSERT_TRUE(pumpUntil([&] { return okx.subscriptions(1).size() == 1; }));
  test::awaitSync(service->closeFuturesKlineWs());
  test::awaitSync(service->closeKlineWs());
  EXPECT_EQ(service->futuresKlineStream(), nullptr);
  EXPECT_TRUE(pumpUntil([&] { return okx.openConnections(OkxSocket::Business) == 0; }));
}

// 45 catalog ids (other exchanges, other types and repeats left out) go
// out as 20, 20 and 5, the frames 100 ms apart; a reconnection subscribes
// them again.
TEST_F(OkxMarketStreamsTest, CatalogTickersGoOutInPacedBatchesAfterEveryConnection) {
  std::vector<Value> rows{catalogRow("Binance", "BTCUSDT", "SPOT"), catalogRow(" OKX ", "BTCUSDT", "FUTURES")};
  QStringList expected;
  for (int i = 0; i < 45; ++i) {
    const QString symbol = QStringLiteral("C%1USDT").arg(i);
    rows.push_back(catalogRow("OKX", symbol.toLatin1().constData(), " spot"));
    expected << QStringLiteral("C%1-USDT").arg(i);
  }
  rows.push_back(catalogRow("OKX", "C0USDT", "SPOT"));
  config->spotSymbolCatalog().assign(rows);

  runStepping(service->connectMarketWs());
  ASSERT_TRUE(pumpUntil([&] { return tickerFrames().size() == 3; })) << tickerFrames().size();
  const QList<QStringList> frames = tickerFrames();
  ASSERT_EQ(frames.size(), 3);
  EXPECT_EQ(frames[0], expected.mid(0, 20));
  EXPECT_EQ(frames[1], expected.mid(20, 20));
  EXPECT_EQ(frames[2], expected.mid(40));
  const auto sent = okx.framesOn(OkxSocket::Public);
  EXPECT_EQ(sent[1].atMs - sent[0].atMs, OkxService::kTickerPauseMs);
  EXPECT_EQ(sent[2].atMs - sent[1].atMs, OkxService::kTickerPauseMs);
  EXPECT_EQ(okx.subscriptions().size(), 45);
  EXPECT_TRUE(okx.http().requests().isEmpty()) << "the catalog had ids";

  ASSERT_EQ(okx.dropSockets(OkxSocket::Public, false), 1);
  test::pumpPending();
  for (int i = 0; i < 400 && tickerFrames().size() < 6; ++i) {
    test::pumpUntilQuiet([&] { return tickerFrames().size() >= 6; });
    (*time).advance(10);
  }
  EXPECT_EQ(tickerFrames().mid(3), frames);
  EXPECT_EQ(okx.subscriptions().size(), 45);
}

TEST_F(OkxMarketStreamsTest, WithoutCatalogRowsTheExchangesTickerListIsUsed) {
  okx.setTickers("SWAP", {{"BTC-USDT-SWAP", "1", "1", "1", "1", "1", "1"},
                          {"ETH-USD-SWAP", "1", "1", "1", "1", "1", "1"}});
  config->futuresSymbolCatalog().assign({catalogRow("Bitget", "BTCUSDT", "FUTURES")});
  runStepping(service->connectFuturesWs());
  ASSERT_TRUE(pumpUntil([&] { return okx.subscriptions().size() == 2; }));
  EXPECT_EQ(tickerFrames(), (QList<QStringList>{{"BTC-USDT-SWAP", "ETH-USD-SWAP"}}));
  EXPECT_EQ(okx.subscriptions(), (QStringList{"tickers:BTC-USDT-SWAP", "tickers:ETH-USD-SWAP"}));
  ASSERT_TRUE(service->futuresStream());

  // Nothing listed: the socket opens and nothing is sent.
  test::awaitSync(service->closeFuturesWs());
  okx.setTickers("SWAP", {});
  runStepping(service->connectFuturesWs());
  test::pumpPending();
  EXPECT_EQ(tickerFrames().size(), 1);
  EXPECT_EQ(okx.openConnections(OkxSocket::Public), 1);
}

// The public socket serves no candles: the exchange's error comes back on
// the stream, and the socket stays open for the tickers.
TEST_F(OkxMarketStreamsTest, AChannelTheSocketDoesNotServeIsRefused) {
  runStepping(service->connectFuturesWs());
  std::vector<QString> texts;
  Lifetime listening;
  service->futuresStream()->listen([&](const WebSocketFrame& frame) { texts.push_back(std::get<QString>(frame)); },
                                   listening);
  test::awaitSync(WebSocketService::to().send(OkxService::kFuturesMarketWsKey, service->buildKlineSubscribe("1h", "1", "BTCUSDT")));
  ASSERT_TRUE(pumpUntil([&] { return !texts.empty(); }));
  EXPECT_TRUE(texts.back().contains(QStringLiteral(R"("event":"error","code":"60018")"))) << texts.back().toStdString();
  EXPECT_TRUE(okx.subscriptions().isEmpty());
  EXPECT_EQ(okx.openConnections(OkxSocket::Public), 1);
}

}  // namespace
}  // namespace kw
