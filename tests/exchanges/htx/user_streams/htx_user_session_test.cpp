// The current HTX account's user session on the imitation: the account
// service's session as it runs, with the real socket client under it and
// HtxService authenticating and subscribing.
#include "common/utils/utility_service_bridge.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_service.h"
#include "services/accounts/real_socket_session_ports.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation_user.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {
namespace {

class HtxUserSessionTest : public HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    sockets = &ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    ports = std::make_shared<RealSocketPorts>();
    ports->exchanges[QStringLiteral("HTX")] = service.get();
    sessions = std::make_unique<AccountUserWsService>(ports);
    run(sessions->init());
  }
  void TearDown() override {
    sessions.reset();
    run(sockets->closeAll());
    HtxSignedTest::TearDown();
  }
  void login(const char* mode) {
    ports->mode.set(QString::fromLatin1(mode));
    ports->current = Value::object({{QStringLiteral("id"), 7},
                                    {QStringLiteral("platform"), QStringLiteral("HTX")},
                                    {QStringLiteral("name"), QStringLiteral("main")},
                                    {QStringLiteral("apiKey"), Value::secret(QString::fromLatin1(kKey))},
                                    {QStringLiteral("apiSecret"), Value::secret(QString::fromLatin1(kSecret))}});
    ports->accounts.assign({*ports->current});
    run(sessions->syncNowAsync());
  }
  void logout() {
    ports->current.reset();
    ports->accounts.assign({});
    run(sessions->syncNowAsync());
  }
  bool waitSeconds(const std::function<bool()>& done) { return waitSecondsUntil(time, *http, done); }
  bool admitted(const QString& path) const { return !user.authed(path, kKey).isEmpty(); }

  WebSocketService* sockets = nullptr;
  HtxImitationUser user{imitation};
  std::shared_ptr<RealSocketPorts> ports;
  std::unique_ptr<AccountUserWsService> sessions;
};

TEST_F(HtxUserSessionTest, TheSwapSocketAuthenticatesSubscribesAndComesBackAfterADrop) {
  login("Futures");
  const QStringList topics{"accounts_unify.USDT", "trigger_order_cross.*", "positions_cross.*", "orders_cross.*"};
  ASSERT_TRUE(waitSeconds([&] { return user.held(HtxImitationUser::kSwapPath) == topics; }));
  // Account notifications reach the order service's entry point.
  const size_t ingested = ports->ingested.size();
  ASSERT_EQ(user.pushSwap(kKey, QStringLiteral("accounts_unify.USDT"), R"([{"margin_asset":"USDT","margin_balance":"12.5"}])"), 1);
  EXPECT_TRUE(pumpUntil([&] { return ports->ingested.size() > ingested; }));

  const int auths = user.authRequests();
  EXPECT_EQ(imitation.dropSockets(false), 1);
  ASSERT_TRUE(waitSeconds([&] { return user.authRequests() > auths && user.held(HtxImitationUser::kSwapPath) == topics; }));
  logout();
  EXPECT_TRUE(waitSeconds([&] { return imitation.openConnections(HtxImitationUser::kSwapPath).isEmpty(); }));
}

// A refused swap authentication fails the set-up: the session tries again
// later, and nothing is subscribed meanwhile.
TEST_F(HtxUserSessionTest, ARefusedSwapAuthenticationIsRetried) {
  user.refuseAuth(true);
  login("Futures");
  ASSERT_TRUE(waitSeconds([&] { return user.authRequests() >= 2; }));
  EXPECT_TRUE(user.held(HtxImitationUser::kSwapPath).isEmpty());
  user.refuseAuth(false);
  EXPECT_TRUE(waitSeconds([&] { return user.held(HtxImitationUser::kSwapPath).size() == 4; }));
}

TEST_F(HtxUserSessionTest, TheSpotSocketFollowsTheChartSymbols) {
  ports->chartSymbols.assign({QStringLiteral("BTCUSDT")});
  login("Spot");
  const QStringList first{"accounts.update#2", "orders.update", "orders#btcusdt", "trade.clearing#btcusdt#1"};
  ASSERT_TRUE(waitSeconds([&] { return user.held(HtxImitationUser::kSpotPath) == first; }));
  ports->chartSymbols.assign({QStringLiteral("ETH-USDT")});
  const QStringList second{"accounts.update#2", "orders.update", "orders#ethusdt", "trade.clearing#ethusdt#1"};
  EXPECT_TRUE(waitSeconds([&] { return user.held(HtxImitationUser::kSpotPath) == second; }))
      << user.requests(HtxImitationUser::kSpotPath).join(u',').toStdString();
  const QString lines = printed.joined();
  EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
  EXPECT_FALSE(lines.contains(QLatin1String(kSecret)));
}

// Pushes of the authenticated spot socket go the application's way into the
// order service's lists.
TEST_F(HtxUserSessionTest, SpotOrderAndTradePushesReachTheOrderLists) {
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  ports->orders = &orders;
  UtilityServiceReaders readers;
  readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
    return exchange == u"HTX" ? service.get() : nullptr;
  };
  UtilityServiceBridge::install(std::move(readers));
  struct BridgeReset {
    ~BridgeReset() { UtilityServiceBridge::reset(); }
  } bridgeReset;
  ports->chartSymbols.assign({QStringLiteral("BTCUSDT")});
  login("Spot");
  ASSERT_TRUE(waitSeconds([&] { return user.held(HtxImitationUser::kSpotPath).contains(u"trade.clearing#btcusdt#1"); }));

  const auto ids = [](const ObservableList<Value>& list, const char* key) {
    QStringList out;
    for (const Value& row : list.items()) out.append(value_readers::valueText(row.value(QLatin1String(key))));
    return out;
  };
  ASSERT_EQ(user.pushSpot(kKey, QStringLiteral("orders#btcusdt"),
                          R"({"orderId":27163533,"symbol":"btcusdt","type":"buy-limit","orderPrice":"10","orderSize":"2","orderStatus":"submitted","eventType":"creation"})"),
            1);
  EXPECT_TRUE(waitSeconds([&] { return ids(orders.spotOpenOrders, "orderId") == QStringList{"27163533"}; }));
  ASSERT_EQ(user.pushSpot(kKey, QStringLiteral("trade.clearing#btcusdt#1"),
                          R"({"orderId":27163533,"symbol":"btcusdt","orderSide":"buy","tradePrice":"10","tradeVolume":"2","tradeId":88,"orderStatus":"filled"})"),
            1);
  EXPECT_TRUE(waitSeconds([&] { return ids(orders.spotHistoryTrades, "tradeId") == QStringList{"88"}; }));
  ASSERT_EQ(user.pushSpot(kKey, QStringLiteral("orders#btcusdt"),
                          R"({"orderId":27163533,"symbol":"btcusdt","type":"buy-limit","orderPrice":"10","orderSize":"2","orderStatus":"filled","eventType":"trade"})"),
            1);
  EXPECT_TRUE(waitSeconds([&] { return ids(orders.spotHistoryOrders, "orderId") == QStringList{"27163533"}; }));
  EXPECT_TRUE(orders.spotOpenOrders.items().empty());
  logout();
  const QString lines = printed.joined();
  EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
  EXPECT_FALSE(lines.contains(QLatin1String(kSecret)));
}

}  // namespace
}  // namespace kw::test
