#include "exchanges/okx/okx_account_test.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

class OkxUserSocketsTest : public OkxAccountTest {
 protected:
  QString open(const QString& wsKey, const char* path = "/ws/v5/private") {
    run(sockets->connect(wsKey, okx.sockets().url(QString::fromLatin1(path)).toString()));
    return wsKey;
  }
  QCoro::Task<void> initUser(const QString& wsKey, bool futures, SecretText pass_ = {}) {
    return service->initUserWs(key, pass_.isEmpty() ? pass : pass_, secret, futures, wsKey);
  }
  AccountLoginRequest request(const char* passphrase = "okx-account-test-pass") const {
    return {.platform = QStringLiteral("OKX"),
            .name = QStringLiteral("main"),
            .apiKey = key,
            .apiSecret = secret,
            .apiPassphrase = SecretText(QString::fromLatin1(passphrase))};
  }
  // The subscriptions of the latest login's connection, once `count` of
  // them have landed.
  QStringList subscribed(qsizetype count) const {
    if (account.logins().isEmpty()) return {};
    const int connection = account.logins().last().connection;
    pumpUntil([&] { return account.privateSubscriptions(connection).size() >= count; });
    return account.privateSubscriptions(connection);
  }
  // The times the private socket's login frames arrived.
  QList<qint64> loginTimes() const {
    QList<qint64> at;
    for (const OkxSocketFrame& frame : okx.framesOn(OkxSocket::Private))
      if (frame.text.contains("\"op\":\"login\"")) at.append(frame.atMs);
    return at;
  }
};

TEST_F(OkxUserSocketsTest, SocketKeysAndAddress) {
  EXPECT_EQ(service->buildUserWsKey(QStringLiteral("id:7"), true), QStringLiteral("id:7_okx_futures_user"));
  EXPECT_EQ(service->buildUserWsKey(QStringLiteral("id:7"), false), QStringLiteral("id:7_okx_spot_user"));
  EXPECT_EQ(service->buildUserBusinessWsKey(QStringLiteral("id:7"), true), QStringLiteral("id:7_okx_futures_business"));
  EXPECT_EQ(service->buildUserBusinessWsKey(QStringLiteral("id:7"), false), QStringLiteral("id:7_okx_spot_business"));
  EXPECT_EQ(OkxService::verificationWsKey(QStringLiteral("OKX"), true), QStringLiteral("OKX::OKX_okx_futures_user"));
  EXPECT_EQ(OkxService::verificationWsKey(QStringLiteral(" OKX "), false), QStringLiteral("OKX::OKX_okx_spot_user"));
  EXPECT_EQ(OkxService::verificationWsKey(QString(), true), QStringLiteral("OKX_okx_futures_user"));
  // Both market modes use the exchange table's private socket.
  const QString imitation = okx.sockets().url(u"/ws/v5/private").toString();
  EXPECT_EQ(service->buildUserWsUrl(true, QStringLiteral("123")), imitation);
  EXPECT_EQ(service->buildUserWsUrl(false, QString()), imitation);
  // No listen key: any text lets the session go on.
  const std::optional<QString> stamp = run(service->createUserListenKey(key, true));
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(*stamp, QString::number(clock().nowMs()));
}

// The imitation checks the login as OKX does: the key, the passphrase, a
// timestamp of whole seconds within 30 s and the sign over timestamp +
// "GET/users/self/verify".
TEST_F(OkxUserSocketsTest, TheUserSocketLogsInAndSubscribesByMarketMode) {
  const struct {
    bool futures;
    QStringList channels;
  } cases[] = {{true, {"account", "balance_and_position", "positions:SWAP", "orders:SWAP"}},
               {false, {"account", "balance_and_position", "orders:ANY"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.futures ? "futures" : "spot");
    const QString wsKey = open(service->buildUserWsKey(QStringLiteral("id:7"), c.futures));
    EXPECT_EQ(failureOf(initUser(wsKey, c.futures)), std::nullopt);
    ASSERT_FALSE(account.logins().isEmpty());
    const OkxLoginCall& login = account.logins().last();
    EXPECT_EQ(login.code, QStringLiteral("0"));
    EXPECT_EQ(login.socket, OkxSocket::Private);
    EXPECT_EQ(login.timestamp, QString::number(clock().nowMs() / 1000));
    EXPECT_EQ(subscribed(c.channels.size()), c.channels);
    EXPECT_EQ(printed.count(QStringLiteral("[OKX][UserWS][subscribe] isFutures=") +
                            (c.futures ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" args=")),
              1);

    // The balance request subscribes the two balance channels again,
    // without a second login.
    run(service->requestUserBalance(key, pass, secret, c.futures, wsKey));
    EXPECT_EQ(subscribed(c.channels.size() + 2).mid(c.channels.size()),
              (QStringList{"account", "balance_and_position"}));
    account.setBalances(kKey, {{"USDT", "12.5"}});
    EXPECT_EQ(account.pushAccount(kKey), 1);
    EXPECT_EQ(account.pushBalanceAndPosition(kKey), 1);
    run(sockets->close(wsKey));
  }
  EXPECT_EQ(account.logins().size(), 2);
  expectNoSecretIn();
}

TEST_F(OkxUserSocketsTest, TheBusinessSocketSubscribesAlgoOrders) {
  const QString wsKey = open(service->buildUserBusinessWsKey(QStringLiteral("id:7"), false), "/ws/v5/business");
  EXPECT_EQ(failureOf(service->initUserBusinessWs(key, pass, secret, false, wsKey)), std::nullopt);
  ASSERT_EQ(account.logins().size(), 1);
  EXPECT_EQ(account.logins().first().socket, OkxSocket::Business);
  EXPECT_EQ(account.logins().first().code, QStringLiteral("0"));
  EXPECT_EQ(subscribed(1), QStringList{"orders-algo:ANY"});
  EXPECT_EQ(printed.count(QStringLiteral("[OKX][UserWS][business subscribe] isFutures=false args=")), 1);
}

// Any "error" event, and a "login" event with another code, is a refusal:
// one frame, OKX's message (else its code), and nothing subscribed.
TEST_F(OkxUserSocketsTest, ARefusedLoginFailsAtOnceAndSubscribesNothing) {
  okx.addKey("other-key", "other-secret", "other-pass");
  const struct {
    const char* name;
    std::function<void()> script;
    SecretText apiKey, apiPass, apiSecret;
    const char* failure;
  } cases[] = {
      {"refused", [&] { account.refuseLogins("60009", "Login failed."); }, key, pass, secret, "Login failed."},
      {"refused without a text", [&] { account.refuseLogins("60031", ""); }, key, pass, secret,
       "OKX WS login failed (code=60031)"},
      {"login event with a code", [&] { account.refuseLogins("60024", "", 1, true); }, key, pass, secret,
       "OKX WS login failed (code=60024)"},
      {"unknown key", [] {}, secretOf("no-such-key"), pass, secret, "Invalid apiKey"},
      {"wrong passphrase", [] {}, key, secretOf("other-pass"), secret, "Wrong passphrase"},
      {"wrong secret", [] {}, key, pass, secretOf("other-secret"), "Invalid sign"},
      {"skewed clock", [&] { okx.setSkew(31'000); }, key, pass, secret, "Timestamp request expired"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    okx.setSkew(0);
    c.script();
    const QString wsKey = open(QStringLiteral("id:%1_okx_futures_user").arg(++n));
    const int before = account.logins().size();
    EXPECT_EQ(failureOf(service->initUserWs(c.apiKey, c.apiPass, c.apiSecret, true, wsKey)),
              std::optional<QString>(QString::fromUtf8(c.failure)));
    EXPECT_EQ(account.logins().size(), before + 1);
    EXPECT_TRUE(account.privateSubscriptions(okx.latestConnection(OkxSocket::Private)).isEmpty());
    run(sockets->close(wsKey));
  }
  EXPECT_EQ(printed.count(QStringLiteral("[OKX][UserWS][subscribe]")), 0);
  expectNoSecretIn();
}

// A login that hears nothing sends a second frame, signed afresh, 8 s
// later; pushes and acknowledgements meanwhile are no answer.
TEST_F(OkxUserSocketsTest, AnUnansweredLoginTriesOnceMore) {
  for (const int withheld : {1, 2}) {
    SCOPED_TRACE(withheld);
    const QString wsKey = open(QStringLiteral("id:%1_okx_spot_user").arg(withheld));
    const int framesBefore = loginTimes().size();
    account.withholdLogins(withheld);
    auto pending = launch(initUser(wsKey, false));
    ASSERT_TRUE(pumpUntil([&] { return loginTimes().size() == framesBefore + 1; }));
    okx.pushRaw(OkxSocket::Private, R"({"event":"subscribe","arg":{"channel":"account"},"connId":"1"})");
    okx.pushRaw(OkxSocket::Private, R"({"arg":{"channel":"account"},"data":[{"details":[]}]})");
    okx.pushRaw(OkxSocket::Private, "pong");
    const qint64 took = runToEnd(pending, time, *http);
    const QList<qint64> at = loginTimes().mid(framesBefore);
    ASSERT_EQ(at.size(), 2);
    EXPECT_GE(at[1] - at[0], 8000);
    EXPECT_LT(at[1] - at[0], 8200);
    if (withheld == 1) {
      EXPECT_NO_THROW(resultOf(pending));
      EXPECT_EQ(subscribed(3), (QStringList{"account", "balance_and_position", "orders:ANY"}));
    } else {
      EXPECT_GE(took, 16000);
      try {
        resultOf(pending);
        ADD_FAILURE() << "the login did not fail";
      } catch (const Error& error) {
        EXPECT_EQ(error.text(), QStringLiteral("OKX user WS login timed out"));
      }
    }
    run(sockets->close(wsKey));
  }
}

// A reconnect callback and a start-up call logging in on one socket at the
// same time send one frame and share its reply, success or refusal.
TEST_F(OkxUserSocketsTest, LoginsOfOneSocketShareOneFrame) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    const QString wsKey = open(refused ? QStringLiteral("id:2_okx_spot_user") : QStringLiteral("id:1_okx_spot_user"));
    if (refused) account.refuseLogins("60009", "Login failed.");
    const int before = account.logins().size();
    auto first = launch(initUser(wsKey, false));
    auto second = launch(service->initUserBusinessWs(key, pass, secret, false, wsKey));
    runToEnd(first, time, *http);
    runToEnd(second, time, *http);
    EXPECT_EQ(account.logins().size(), before + 1);
    for (const auto& pending : {first, second}) {
      try {
        resultOf(pending);
        EXPECT_FALSE(refused);
      } catch (const Error& error) {
        EXPECT_TRUE(refused);
        EXPECT_EQ(error.text(), QStringLiteral("Login failed."));
      }
    }
    run(sockets->close(wsKey));
  }
}

TEST_F(OkxUserSocketsTest, ASocketWithoutAConnectionFailsAtOnce) {
  EXPECT_EQ(failureOf(initUser(QStringLiteral("id:9_okx_futures_user"), true)),
            std::optional<QString>(QStringLiteral("OKX user WS has no message stream")));
  EXPECT_EQ(
      failureOf(service->initUserBusinessWs(key, pass, secret, true, QStringLiteral("id:9_okx_futures_business"))),
      std::optional<QString>(QStringLiteral("OKX business WS has no message stream")));
  EXPECT_TRUE(account.logins().isEmpty());
}

// The add-account check logs in on a socket of its own, subscribes as the
// session would and closes the socket whatever the answer.
TEST_F(OkxUserSocketsTest, TheAddAccountLoginChecksTheKeyOnASocketItCloses) {
  config->marketMode().set(QStringLiteral("Futures"));
  EXPECT_TRUE(run(service->loginHandle(request())));
  ASSERT_EQ(account.logins().size(), 1);
  EXPECT_EQ(account.logins().first().code, QStringLiteral("0"));
  const int connection = account.logins().first().connection;
  EXPECT_EQ(subscribed(6), (QStringList{"account", "balance_and_position", "positions:SWAP", "orders:SWAP", "account",
                                        "balance_and_position"}));
  EXPECT_FALSE(sockets->isConnected(OkxService::verificationWsKey(QStringLiteral("OKX"), true)));
  EXPECT_TRUE(pumpUntil([&] { return okx.openConnections(OkxSocket::Private) == 0; }));

  // Refused and unanswered logins answer false and leave nothing open; a
  // blank passphrase opens nothing at all.
  config->marketMode().set(QStringLiteral("Spot"));
  EXPECT_FALSE(run(service->loginHandle(request("  "))));
  EXPECT_EQ(okx.latestConnection(OkxSocket::Private), connection);
  EXPECT_FALSE(run(service->loginHandle(request("other-pass"))));
  EXPECT_EQ(printed.count(QStringLiteral("OKX loginHandle error: Wrong passphrase")), 1);
  account.withholdLogins(2);
  EXPECT_FALSE(run(service->loginHandle(request())));
  EXPECT_EQ(printed.count(QStringLiteral("OKX loginHandle error: OKX user WS login timed out")), 1);
  EXPECT_EQ(account.logins().size(), 4);
  EXPECT_TRUE(pumpUntil([&] { return okx.openConnections(OkxSocket::Private) == 0; }));
  expectNoSecretIn();
}

}  // namespace
}  // namespace kw::test
