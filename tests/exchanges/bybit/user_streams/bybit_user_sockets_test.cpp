#include "exchanges/bybit/bybit_account_test.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

// The private socket against the imitation's "/v5/private", which checks
// the login as Bybit does (the hex HMAC-SHA256 of "GET/realtime" +
// expires, or the REST-style four arguments).
namespace kw::test {
namespace {

class BybitUserSocketsTest : public BybitAccountTest {
 protected:
  QString open(const QString& wsKey) {
    run(sockets->connect(wsKey, bybit.sockets().url(u"/v5/private").toString()));
    return wsKey;
  }
  QStringList subscribed(int connection, qsizetype count) const {
    pumpUntil([&] { return account.subscriptions(connection).size() >= count; });
    return account.subscriptions(connection);
  }
  AccountLoginRequest request(const char* apiSecret = "bybit-account-test-secret") const {
    return {.platform = QStringLiteral("ByBit"),
            .name = QStringLiteral("main"),
            .apiKey = key,
            .apiSecret = SecretText(QString::fromLatin1(apiSecret)),
            .apiPassphrase = {}};
  }
};

TEST_F(BybitUserSocketsTest, SocketKeysAndAddress) {
  EXPECT_EQ(service->buildUserWsKey(QStringLiteral("id:7"), true), QStringLiteral("id:7_bybit_futures_user"));
  EXPECT_EQ(service->buildUserWsKey(QStringLiteral("id:7"), false), QStringLiteral("id:7_bybit_spot_user"));
  EXPECT_EQ(ByBitService::verificationWsKey(QStringLiteral(" ByBit "), true),
            QStringLiteral("ByBit::ByBit_bybit_futures_user"));
  EXPECT_EQ(ByBitService::verificationWsKey(QString(), false), QStringLiteral("ByBit_bybit_spot_user"));
  EXPECT_EQ(service->buildUserWsUrl(true, QString()), bybit.sockets().url(u"/v5/private").toString());
  EXPECT_EQ(run(service->createUserListenKey(key, true)), std::optional<QString>(QString::number(clock().nowMs())));
}

TEST_F(BybitUserSocketsTest, TheSocketLogsInAndSubscribesByMarketMode) {
  const struct {
    bool futures;
    QStringList topics;
  } cases[] = {{true, {"wallet", "order", "position", "execution"}}, {false, {"wallet", "order", "execution"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.futures ? "futures" : "spot");
    const QString wsKey = open(service->buildUserWsKey(QStringLiteral("id:7"), c.futures));
    run(service->initUserWs(key, {}, secret, c.futures, wsKey));
    ASSERT_FALSE(account.logins().isEmpty());
    EXPECT_TRUE(account.logins().last().success);
    EXPECT_EQ(account.logins().last().argCount, 3);
    EXPECT_TRUE(service->isUserWsAuthed(wsKey));
    const int connection = account.logins().last().connection;
    EXPECT_EQ(subscribed(connection, c.topics.size()), c.topics);
    run(service->requestUserBalance(key, {}, secret, c.futures, wsKey));
    EXPECT_EQ(subscribed(connection, c.topics.size() + 1).last(), QStringLiteral("wallet"));
  }
  expectNoSecretIn();
}

TEST_F(BybitUserSocketsTest, ARefusedOrSilentLoginSubscribesNothing) {
  const struct {
    const char* name;
    int paramsErrors, withheld;
    bool authed;
    int frames;
  } cases[] = {
      // "Params Error" once: the REST-style form is tried and passes.
      {"params error, then the four-argument form", 1, 0, true, 2},
      {"params error twice", 2, 0, false, 2},
      {"no answer within the wait", 0, 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    account.answerParamsError(c.paramsErrors);
    account.withholdLogins(c.withheld);
    const qsizetype before = account.logins().size();
    const QString wsKey = open(QStringLiteral("acc_%1_bybit_futures_user").arg(c.name));
    run(service->initUserWs(key, {}, secret, true, wsKey));
    EXPECT_EQ(account.logins().size() - before, c.frames);
    EXPECT_EQ(service->isUserWsAuthed(wsKey), c.authed);
    if (c.frames == 2) {
      EXPECT_EQ(account.logins().last().argCount, 4);
    }
    const int connection = account.logins().last().connection;
    if (!c.authed) {
      run(service->requestUserBalance(key, {}, secret, true, wsKey));
      pumpPending();
      EXPECT_EQ(account.subscriptions(connection), QStringList{});
    }
  }
  expectNoSecretIn();
}

TEST_F(BybitUserSocketsTest, ADroppedSocketIsLoggedOutUntilItsNextLogin) {
  const QString wsKey = open(QStringLiteral("id:7_bybit_futures_user"));
  run(service->initUserWs(key, {}, secret, true, wsKey));
  ASSERT_TRUE(service->isUserWsAuthed(wsKey));
  const int first = account.latestConnection();
  account.dropSockets();
  ASSERT_TRUE(settle([&] { return !sockets->isConnected(wsKey); }));
  EXPECT_FALSE(service->isUserWsAuthed(wsKey));
  ASSERT_TRUE(settle([&] { return sockets->isConnected(wsKey); }, 500));
  ASSERT_NE(account.latestConnection(), first);
  // Until the session's login after the connect, nothing is asked.
  run(service->requestUserBalance(key, {}, secret, true, wsKey));
  pumpPending();
  EXPECT_FALSE(account.loggedIn(account.latestConnection()));
  run(service->initUserWs(key, {}, secret, true, wsKey));
  EXPECT_TRUE(account.loggedIn(account.latestConnection()));
  EXPECT_TRUE(service->isUserWsAuthed(wsKey));
}

TEST_F(BybitUserSocketsTest, AddingAnAccountChecksTheKeyAndClosesItsSocket) {
  EXPECT_FALSE(run(service->loginHandle(request(""))));
  EXPECT_EQ(bybit.signedCalls().size(), 0);
  EXPECT_EQ(account.openConnections(), 0);
  // A refused key opens no socket.
  EXPECT_FALSE(run(service->loginHandle(request("wrong-secret"))));
  EXPECT_EQ(bybit.signedCalls().last().retCode, 10004);
  EXPECT_EQ(bybit.sockets().connectionCount(), 0);
  // A socket login refused after the key passed fails the check too.
  account.withholdLogins(1);
  EXPECT_FALSE(run(service->loginHandle(request())));
  EXPECT_TRUE(run(service->loginHandle(request())));
  EXPECT_TRUE(account.logins().last().success);
  const QString wsKey = ByBitService::verificationWsKey(QStringLiteral("ByBit"), false);
  ASSERT_TRUE(settle([&] { return account.openConnections() == 0; }));
  EXPECT_EQ(sockets->stream(wsKey), nullptr);
  expectNoSecretIn();
}

}  // namespace
}  // namespace kw::test
