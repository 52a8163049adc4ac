#include "services/market_data/kline_ping_service.h"

#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/gzip.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "support/loopback_websocket_server.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;
using test::HttpAnswer;
using test::LoopbackHttpServer;
using test::LoopbackWebSocketServer;
using test::pumpPending;
using test::pumpUntil;

// The HTX spot address the HTTP ping reads, pointed at a loopback server for
// the scope.
class ScopedHtxEndpoint {
 public:
  explicit ScopedHtxEndpoint(const QString& base) { set(base); }
  ~ScopedHtxEndpoint() { qunsetenv(kName); }
  void set(const QString& base) { qputenv(kName, base.toUtf8()); }

 private:
  static constexpr const char* kName = "KWELT_ENDPOINT_HTX_SPOT_HTTP";
};

class KlinePingServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    ws = &r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    http = &r.put(std::make_unique<HttpService>());
    // Loopback only: no proxy from the settings, the environment or the system.
    http->proxyResolver().setInputs(
        ProxyInputs{[] { return QString(); }, [] { return false; }, [](const char*) { return QString(); }});
    awaitSync(http->init());
    ping = &r.put(std::make_unique<KlinePingService>());
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }

  void select(const QString& source, const QString& mode) {
    config->defaultDataSource().set(source);
    config->marketMode().set(mode);
  }
  void connect(const QString& key) { awaitSync(ws->connect(key, server.url().toString())); }
  void advance(qint64 ms) {
    pumpPending();
    time->advance(ms);
    pumpPending();
  }
  std::optional<qint64> latency() const { return ping->latency().current(); }
  bool answered() const { return latency().has_value(); }

  ScopedManualTime time;
  LoopbackWebSocketServer server;
  ConfigService* config = nullptr;
  WebSocketService* ws = nullptr;
  HttpService* http = nullptr;
  KlinePingService* ping = nullptr;
};

struct ModeCase {
  const char* source;
  const char* marketMode;
  const char* key;
  const char* sentPing;
  const char* answer;
};

class KlinePingModeTest : public KlinePingServiceTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(KlinePingModeTest, PingsTheCandleSocketAndTimesTheAnswer) {
  const ModeCase& c = GetParam();
  select(c.source, c.marketMode);
  connect(c.key);
  awaitSync(ping->init());
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 1; }));
  EXPECT_EQ(server.texts(0)[0], c.sentPing);
  EXPECT_FALSE(answered());

  advance(37);
  server.sendText(c.answer);
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));
  EXPECT_EQ(latency(), 37);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, KlinePingModeTest,
    ::testing::Values(
        ModeCase{"Binance", "Futures", "binance_futures_kline_usdt", R"({"id":"1","method":"LIST_SUBSCRIPTIONS"})",
                 R"({"result":[],"id":"1"})"},
        ModeCase{"Binance", "Spot", "binance_kline", R"({"id":"1","method":"LIST_SUBSCRIPTIONS"})",
                 R"({"result":null,"id":1})"},
        ModeCase{"OKX", "Futures", "OKX_futures_kline_usdt", "ping", "PoNg"},
        ModeCase{"Bitget", "Spot", "Bitget_kline", "ping", "pong"},
        ModeCase{"ByBit", "Futures", "ByBit_futures_kline_usdt", R"({"op":"ping","req_id":"1"})",
                 R"({"success":true,"ret_msg":"pong","op":"ping","req_id":"1"})"}));

TEST(KlinePingMatchTest, RecognisesEachExchangesAnswer) {
  using detail::PingMode;
  struct Case {
    PingMode mode;
    WebSocketFrame frame;
    bool matches;
  } cases[] = {
      {PingMode::binanceList, QString(R"({"result":[],"id":"7"})"), true},
      {PingMode::binanceList, QString(R"({"result":[],"id":"8"})"), false},
      {PingMode::binanceList, QString(R"({"result":[]})"), false},
      {PingMode::binanceList, test::gzip(R"({"id":7})"), true},
      {PingMode::binanceList, QString("not json"), false},
      {PingMode::okxText, QString("pong"), true},
      {PingMode::okxText, QString(R"({"event":"PONG"})"), true},
      {PingMode::okxText, QByteArray("pong"), false},
      {PingMode::bitgetText, QString("ping"), false},
      {PingMode::bybitJson, QString(R"({"op":"ping","ret_msg":"pong","req_id":"7"})"), true},
      {PingMode::bybitJson, QString(R"({"op":"ping","ret_msg":"pong","req_id":"6"})"), false},
      {PingMode::bybitJson, QString(R"({"op":"PONG"})"), true},
      {PingMode::bybitJson, QString(R"({"op":"ping"})"), false},
      {PingMode::bybitJson, QString(R"({"op":"pong","req_id":7})"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::matchPong(c.mode, c.frame, "7"), c.matches)
        << int(c.mode) << " " << (std::holds_alternative<QString>(c.frame) ? std::get<QString>(c.frame).toStdString() : "<bytes>");
  }
}

TEST(KlinePingKeyTest, ResolvesTheCandleSocketOfEachSource) {
  using detail::resolveKlineWsKey;
  EXPECT_EQ(resolveKlineWsKey(" binance ", "Futures"), "binance_futures_kline_usdt");
  EXPECT_EQ(resolveKlineWsKey("Binance", "Spot"), "binance_kline");
  EXPECT_EQ(resolveKlineWsKey("BYBIT", "futures"), "ByBit_kline");  // only "Futures" is futures
  EXPECT_EQ(resolveKlineWsKey("okx", "Futures"), "OKX_futures_kline_usdt");
  EXPECT_EQ(resolveKlineWsKey("Bitget", "Spot"), "Bitget_kline");
  EXPECT_EQ(resolveKlineWsKey("HTX", "Futures"), std::nullopt);
  EXPECT_EQ(detail::pingModeFor("bybit"), detail::PingMode::binanceList);  // exact names only
}

TEST_F(KlinePingServiceTest, NoAnswerWithinFiveSecondsClearsTheLatencyAndLateAnswersAreIgnored) {
  connect("binance_futures_kline_usdt");
  awaitSync(ping->init());
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 1; }));
  advance(10);
  server.sendText(R"({"id":"1"})");
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));

  advance(2990);  // t = 3 s: ping 2
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 2; }));
  advance(3000);  // t = 6 s: ping 2 still pending, nothing sent
  EXPECT_EQ(server.texts(0).size(), 2);
  EXPECT_EQ(latency(), 10);
  advance(2000);  // t = 8 s: 5 s without an answer
  EXPECT_FALSE(answered());
  server.sendText(R"({"id":"2"})");
  pumpPending();
  EXPECT_FALSE(answered());
  advance(1000);  // t = 9 s: the next tick sends ping 3
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 3; }));
  EXPECT_EQ(server.texts(0)[2], R"({"id":"3","method":"LIST_SUBSCRIPTIONS"})");
}

TEST_F(KlinePingServiceTest, SwitchingTheMarketModeClearsTheLatencyAndPingsTheOtherSocketAtOnce) {
  connect("binance_futures_kline_usdt");
  connect("binance_kline");
  awaitSync(ping->init());
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 1; }));
  server.sendText(R"({"id":"1"})", 0);
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));

  config->marketMode().set("Spot");
  EXPECT_FALSE(answered());
  ASSERT_TRUE(pumpUntil([&] { return server.texts(1).size() == 1; }));
  EXPECT_EQ(server.texts(1)[0], R"({"id":"2","method":"LIST_SUBSCRIPTIONS"})");
  advance(5);
  server.sendText(R"({"id":"2"})", 1);
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));
  EXPECT_EQ(latency(), 5);
}

TEST_F(KlinePingServiceTest, NoSocketOrAClosedOneLeavesNoLatency) {
  awaitSync(ping->init());  // no candle socket yet
  EXPECT_FALSE(answered());
  EXPECT_EQ(server.connectionCount(), 0);

  connect("binance_futures_kline_usdt");
  advance(3000);
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 1; }));
  server.sendText(R"({"id":"1"})");
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));

  awaitSync(ws->close("binance_futures_kline_usdt"));  // the stream ends
  EXPECT_FALSE(answered());
  advance(3000);
  EXPECT_FALSE(answered());
}

class KlinePingHtxTest : public KlinePingServiceTest {
 protected:
  LoopbackHttpServer rest;
  ScopedHtxEndpoint endpoint{rest.url(u"").toString()};
  static inline const QString kPath = QStringLiteral("/v1/common/timestamp");
};

TEST_F(KlinePingHtxTest, TimesTheServerTimeRequestNeverTwoAtOnce) {
  rest.answer("GET", kPath, HttpAnswer::json(R"({"status":"ok","data":1700000000000})").held());
  select("HTX", "Futures");
  awaitSync(ping->init());
  ASSERT_TRUE(pumpUntil([&] { return rest.heldCount() == 1; }));
  advance(3000);  // a tick while the request runs sends no second one
  advance(42);
  EXPECT_EQ(rest.requestsTo(kPath).size(), 1);
  rest.releaseHeld();
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));
  EXPECT_EQ(latency(), 3042);
  EXPECT_EQ(server.connectionCount(), 0);  // no socket is used

  advance(2958);  // t = 6 s
  ASSERT_TRUE(pumpUntil([&] { return rest.requestsTo(kPath).size() == 2; }));
}

// A request that never reached the server (status 0 after three attempts)
// measures nothing, and neither does an error status.
TEST_F(KlinePingHtxTest, StatusZeroOrAnErrorStatusGivesNoLatency) {
  // Ticks (and the retries' 200 and 400 ms waits) on the manual clock until
  // the latency is known or not; each answer lands through the event loop.
  auto tickUntil = [&](bool known) {
    return test::settleOnManualTime(*time, [&] { return answered() == known; }, 100, 100,
                                    [&] { return http->requestsInFlight() > 0; });
  };
  rest.answer("GET", kPath, HttpAnswer::json(R"({"status":"ok"})"));
  select("HTX", "Spot");
  awaitSync(ping->init());
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));

  rest.answer("GET", kPath, HttpAnswer::of(503));
  ASSERT_TRUE(tickUntil(false));
  EXPECT_GE(rest.requestsTo(kPath).size(), 2);

  rest.answer("GET", kPath, HttpAnswer::json(R"({"status":"ok"})"));
  ASSERT_TRUE(tickUntil(true));

  const auto served = rest.requestsTo(kPath).size();
  endpoint.set(QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort()));
  ASSERT_TRUE(tickUntil(false));
  EXPECT_EQ(rest.requestsTo(kPath).size(), served);
}

// An HTTP ping still running when the data source changes belongs to the old
// source: its answer neither sets the latency nor clears the new ping.
TEST_F(KlinePingHtxTest, AnAnswerAfterASwitchIsDropped) {
  rest.answer("GET", kPath, HttpAnswer::json(R"({"status":"ok"})").held());
  select("HTX", "Futures");
  connect("binance_futures_kline_usdt");
  awaitSync(ping->init());
  ASSERT_TRUE(pumpUntil([&] { return rest.heldCount() == 1; }));

  config->defaultDataSource().set("Binance");
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 1; }));
  rest.releaseHeld();
  advance(20);
  EXPECT_FALSE(answered());
  server.sendText(R"({"id":"1"})");
  ASSERT_TRUE(pumpUntil([&] { return answered(); }));
  EXPECT_EQ(latency(), 20);
}

}  // namespace
}  // namespace kw
