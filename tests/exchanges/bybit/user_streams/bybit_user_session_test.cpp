// The current Bybit account's user session on the imitation: the session
// of the account service as it runs, with the real socket client under it
// and ByBitService logging in and subscribing.
#include "exchanges/bybit/bybit_account_test.h"
#include "services/accounts/real_socket_session_ports.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {
namespace {

class BybitUserSessionTest : public BybitAccountTest {
 protected:
  void SetUp() override {
    BybitAccountTest::SetUp();
    ports = std::make_shared<RealSocketPorts>();
    ports->exchanges[QStringLiteral("ByBit")] = service;
    sessions = std::make_unique<AccountUserWsService>(ports);
  }
  void TearDown() override {
    sessions.reset();
    run(sockets->closeAll());
    BybitAccountTest::TearDown();
  }
  void login(const char* mode) {
    ports->mode.set(QString::fromLatin1(mode));
    ports->current = Value::object({{QStringLiteral("id"), 7},
                                    {QStringLiteral("platform"), QStringLiteral("ByBit")},
                                    {QStringLiteral("name"), QStringLiteral("main")},
                                    {QStringLiteral("apiKey"), Value::secret(QString::fromLatin1(kKey))},
                                    {QStringLiteral("apiSecret"), Value::secret(QString::fromLatin1(kSecret))}});
    ports->accounts.assign({*ports->current});
    run(sessions->syncNowAsync());
  }
  int successfulLogins() const {
    int n = 0;
    for (const BybitLoginCall& call : account.logins()) n += call.success ? 1 : 0;
    return n;
  }
  bool waitSeconds(const std::function<bool()>& done) { return waitSecondsUntil(time, *http, done); }
  QStringList topicsOfLatestLogin(qsizetype count) {
    const int connection = account.logins().last().connection;
    pumpUntil([&] { return account.subscriptions(connection).size() >= count; });
    return account.subscriptions(connection).mid(0, count);
  }

  std::shared_ptr<RealSocketPorts> ports;
  std::unique_ptr<AccountUserWsService> sessions;
};

TEST_F(BybitUserSessionTest, TheAccountsSocketLogsInSubscribesAndComesBackAfterADrop) {
  const struct {
    const char* mode;
    QStringList topics;
  } cases[] = {{"Futures", {"wallet", "order", "position", "execution"}}, {"Spot", {"wallet", "order", "execution"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const int before = successfulLogins();
    login(c.mode);
    ASSERT_TRUE(waitSeconds([&] { return successfulLogins() > before; }));
    EXPECT_EQ(topicsOfLatestLogin(c.topics.size()), c.topics);

    // The pushes reach the order service's entry point.
    account.setWallet(kKey, {{"USDT", "12.5", "12.5"}});
    const size_t ingested = ports->ingested.size();
    ASSERT_EQ(account.pushWallet(kKey), 1);
    EXPECT_TRUE(pumpUntil([&] { return ports->ingested.size() > ingested; }));

    // A dropped socket reconnects and logs in afresh.
    const int logins = successfulLogins();
    EXPECT_EQ(account.dropSockets(), 1);
    ASSERT_TRUE(waitSeconds([&] { return successfulLogins() > logins; }));
    EXPECT_EQ(topicsOfLatestLogin(c.topics.size()), c.topics);

    ports->current.reset();
    ports->accounts.assign({});
    run(sessions->syncNowAsync());
    EXPECT_TRUE(waitSeconds([&] { return account.openConnections() == 0; }));
  }
  expectNoSecretIn();
}

}  // namespace
}  // namespace kw::test
