// The current OKX account's user session on the imitation: the session of
// the account service as it runs, with the real socket client under it and
// OkxService logging in and subscribing.
#include "common/utils/utility_service_bridge.h"
#include "exchanges/okx/okx_account_test.h"
#include "foundation/async.h"
#include "foundation/json_writer.h"
#include "services/accounts/real_socket_session_ports.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {
namespace {

class OkxUserSessionTest : public OkxAccountTest {
 protected:
  void SetUp() override {
    OkxAccountTest::SetUp();
    ports = std::make_shared<RealSocketPorts>();
    ports->exchanges[QStringLiteral("OKX")] = service;
    sessions = std::make_unique<AccountUserWsService>(ports);
  }
  void TearDown() override {
    sessions.reset();
    run(sockets->closeAll());
    OkxAccountTest::TearDown();
  }

  void login(const char* mode) {
    ports->mode.set(QString::fromLatin1(mode));
    ports->current = Value::object({{QStringLiteral("id"), 7},
                                    {QStringLiteral("platform"), QStringLiteral("OKX")},
                                    {QStringLiteral("name"), QStringLiteral("main")},
                                    {QStringLiteral("apiKey"), Value::secret(QString::fromLatin1(kKey))},
                                    {QStringLiteral("apiSecret"), Value::secret(QString::fromLatin1(kSecret))},
                                    {QStringLiteral("apiPassphrase"), Value::secret(QString::fromLatin1(kPass))}});
    ports->accounts.assign({*ports->current});
    run(sessions->syncNowAsync());
  }
  // The channels of the latest logged-in connection of a socket, once
  // `count` of them have landed.
  QStringList channelsOn(OkxSocket socket, qsizetype count) {
    pumpUntil([&] { return subscriptionsOf(socket).size() >= count; });
    return subscriptionsOf(socket);
  }
  QStringList subscriptionsOf(OkxSocket socket) const {
    for (qsizetype i = account.logins().size() - 1; i >= 0; --i)
      if (account.logins()[i].socket == socket && account.logins()[i].code == u"0")
        return account.privateSubscriptions(account.logins()[i].connection);
    return {};
  }
  int loginsOn(OkxSocket socket) const {
    int n = 0;
    for (const OkxLoginCall& call : account.logins()) n += call.socket == socket && call.code == u"0" ? 1 : 0;
    return n;
  }
  bool waitSeconds(const std::function<bool()>& done) { return waitSecondsUntil(time, *http, done); }

  std::shared_ptr<RealSocketPorts> ports;
  std::unique_ptr<AccountUserWsService> sessions;
};

TEST_F(OkxUserSessionTest, TheAccountsSocketsLogInSubscribeAndComeBackAfterDrops) {
  const struct {
    const char* mode;
    QStringList user;
  } cases[] = {{"Futures", {"account", "balance_and_position", "positions:SWAP", "orders:SWAP"}},
               {"Spot", {"account", "balance_and_position", "orders:ANY"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    login(c.mode);
    ASSERT_TRUE(waitSeconds([&] { return loginsOn(OkxSocket::Private) >= 1 && loginsOn(OkxSocket::Business) >= 1; }));
    EXPECT_EQ(channelsOn(OkxSocket::Private, c.user.size()).mid(0, c.user.size()), c.user);
    EXPECT_EQ(channelsOn(OkxSocket::Business, 1), QStringList{"orders-algo:ANY"});

    // The pushes reach the order service's entry point.
    account.setBalances(kKey, {{"USDT", "12.5"}});
    const size_t before = ports->ingested.size();
    ASSERT_EQ(account.pushAccount(kKey), 1);
    EXPECT_TRUE(pumpUntil([&] { return ports->ingested.size() > before; }));

    // Dropped sockets reconnect, log in again and subscribe again: the
    // user socket its channels and the balance channels once more.
    const int userLogins = loginsOn(OkxSocket::Private);
    const int businessLogins = loginsOn(OkxSocket::Business);
    EXPECT_EQ(okx.dropSockets(OkxSocket::Private, false), 1);
    EXPECT_GE(okx.dropSockets(OkxSocket::Business, false), 1);
    ASSERT_TRUE(waitSeconds(
        [&] { return loginsOn(OkxSocket::Private) > userLogins && loginsOn(OkxSocket::Business) > businessLogins; }));
    const QStringList resubscribed = c.user + QStringList{"account", "balance_and_position"};
    EXPECT_EQ(channelsOn(OkxSocket::Private, c.user.size() + 2), resubscribed);
    EXPECT_EQ(channelsOn(OkxSocket::Business, 1), QStringList{"orders-algo:ANY"});

    // The session leaves with the account.
    ports->current.reset();
    ports->accounts.assign({});
    run(sessions->syncNowAsync());
    EXPECT_TRUE(pumpUntil([&] { return okx.openConnections(OkxSocket::Private) == 0; }));
  }
  expectNoSecretIn();
}

// A recorded order push on the account's private socket reaches the order
// service's open orders through the session, and its fill closes it.
TEST_F(OkxUserSessionTest, APushedOrderReachesTheOrderService) {
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  UtilityServiceReaders readers;
  readers.tradePlatformService = [this](const QString& exchange) -> TradePlatformService* {
    return exchange == u"OKX" ? service : nullptr;
  };
  UtilityServiceBridge::install(std::move(readers));
  ports->orders = &orders;
  login("Futures");
  ASSERT_TRUE(waitSeconds([&] { return subscriptionsOf(OkxSocket::Private).contains(QStringLiteral("orders:SWAP")); }));
  const auto pushed = [&](const char* variant) {
    const Value frame = fixture(QStringLiteral("okx"), QStringLiteral("ws_private_pushes"), QString::fromLatin1(variant));
    return account.pushFrame(kKey, QStringLiteral("orders:SWAP"), json::write(frame));
  };
  ASSERT_EQ(pushed("orders_live"), 1);
  ASSERT_TRUE(pumpUntil([&] { return orders.futuresOpenOrders.size() == 1; }));
  const Value open = orders.futuresOpenOrders.items().front();
  EXPECT_EQ(open.value("orderId").toString(), QStringLiteral("101"));
  EXPECT_EQ(open.value("platform").toString(), QStringLiteral("OKX"));
  ASSERT_EQ(pushed("orders_filled"), 1);
  ASSERT_TRUE(pumpUntil([&] { return orders.futuresHistoryOrders.size() == 1; }));
  EXPECT_TRUE(orders.futuresOpenOrders.items().empty());
  ports->orders = nullptr;
  UtilityServiceBridge::reset();
  expectNoSecretIn();
}

}  // namespace
}  // namespace kw::test
