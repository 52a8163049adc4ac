#include "services/accounts/account_user_ws_fixture.h"

#include "foundation/async.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_websocket_server.h"

#include <QNetworkProxy>

namespace kw::test {
namespace {

// The sessions' sockets through the real WebSocketService; the rest stays
// in memory.
struct SocketPorts : FakeSessionPorts {
  explicit SocketPorts(WebSocketService& ws) : ws(ws) {}
  QCoro::Task<void> connect(QString key, QString url, WebSocketConnectOptions options) override {
    connects.push_back(key);
    auto open = ws.connect(key, url, std::move(options));
    co_await std::move(open);
  }
  std::shared_ptr<WebSocketFrameStream> stream(const QString& key) override { return ws.stream(key); }
  void send(const QString& key, Value message) override { spawn(ws.send(key, std::move(message))); }
  QCoro::Task<void> close(QString key) override {
    closes.push_back(key);
    auto close = ws.close(key);
    co_await std::move(close);
  }
  WebSocketService& ws;
};

WebSocketProxyHooks directHooks() {
  return WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); }, {}};
}

class AccountUserWsSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binance.urlBase = server.url(u"/ws/").toString();
    ports = std::make_shared<SocketPorts>(ws);
    ports->exchanges[QStringLiteral("Binance")] = &binance;
    service = std::make_unique<AccountUserWsService>(ports);
    ports->current = Value::object({{QStringLiteral("id"), 7},
                                    {QStringLiteral("platform"), QStringLiteral("Binance")},
                                    {QStringLiteral("name"), QStringLiteral("main")},
                                    {QStringLiteral("apiKey"), Value::secret(QStringLiteral("test-key-1"))},
                                    {QStringLiteral("apiSecret"), Value::secret(QStringLiteral("test-secret-1"))}});
    ports->accounts.assign({*ports->current});
  }
  void TearDown() override {
    service.reset();
    awaitSync(ws.closeAll());
  }

  ScopedManualTime time;
  LoopbackWebSocketServer server;
  WebSocketService ws{directHooks()};
  FakeUserExchange binance{QStringLiteral("Binance")};
  std::shared_ptr<SocketPorts> ports;
  std::unique_ptr<AccountUserWsService> service;
};

TEST_F(AccountUserWsSocketTest, TheUserStreamOpensCarriesFramesSurvivesADropAndClosesOnASwitch) {
  awaitSync(service->syncNowAsync());
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 1; }));
  EXPECT_EQ(server.openingRequest().url().path(), QStringLiteral("/ws/lk-1"));

  server.sendText(QStringLiteral(R"({"e":"ORDER_TRADE_UPDATE","o":{"s":"BTCUSDT","X":"NEW"}})"));
  ASSERT_TRUE(pumpUntil([&] { return ports->ingested.size() == 1; }));
  EXPECT_TRUE(ports->ingested[0].isFutures);

  // The socket comes back by itself; the session makes no new listen key.
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 0; }));
  pumpPending();
  time->advance(2'000);
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 1 && server.connectionCount() == 2; }));
  EXPECT_EQ(binance.listenKeyAsks.size(), 1u);
  server.sendText(QStringLiteral(R"({"e":"ORDER_TRADE_UPDATE","o":{"s":"BTCUSDT","X":"FILLED"}})"));
  ASSERT_TRUE(pumpUntil([&] { return ports->ingested.size() == 2; }));

  ports->current.reset();
  awaitSync(service->syncNowAsync());
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 0; }));
  EXPECT_EQ(ws.stream(QStringLiteral("id:7_futures_user")), nullptr);
}

}  // namespace
}  // namespace kw::test
