#include "exchanges/okx/okx_account_test.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kw::test {
namespace {

const QString kConfigPath = QStringLiteral("/api/v5/account/config");
const QString kBalancePath = QStringLiteral("/api/v5/account/balance");

HttpAnswer fixtureAnswer(const char* variant, int status = 200) {
  return HttpAnswer::json(
      json::write(fixture(QStringLiteral("okx"), QStringLiteral("account"), QString::fromLatin1(variant))), status);
}

class OkxServiceAccountTest : public OkxAccountTest {
 protected:
  QStringList signedPaths() const {
    QStringList paths;
    for (const OkxSignedCall& call : okx.signedCalls())
      paths.append(QString::fromLatin1(call.method) + u' ' + call.requestPath);
    return paths;
  }
};

TEST_F(OkxServiceAccountTest, KeyVerification) {
  const Value blank = run(service->verifyApiKey(key, secret, secretOf("   ")));
  EXPECT_EQ(blank.value("status").toInt(), 1);
  EXPECT_EQ(blank.value("message").toString(), QStringLiteral("Missing API passphrase"));
  EXPECT_TRUE(okx.signedCalls().isEmpty());

  account.setBalances(kKey, {{"USDT", "10"}});
  const Value good = run(service->verifyApiKey(key, secret, pass));
  EXPECT_EQ(good.value("status").toInt(), 0);
  EXPECT_EQ(good.value("message").toString(), QString());
  EXPECT_EQ(good.value("data").value("code").toString(), QStringLiteral("0"));
  EXPECT_EQ(signedPaths(), QStringList{"GET /api/v5/account/balance"});

  const struct {
    const char* name;
    std::function<void()> fault;
    SecretText apiKey;
    const char* message;
  } cases[] = {
      // OKX's 401 with its own text.
      {"unknown key", [] {}, secretOf("no-such-key"), "Invalid OK-ACCESS-KEY."},
      {"refused in the answer", [&] { okx.failNext(kBalancePath, fixtureAnswer("rest_balance_refused")); }, key,
       "Invalid OK-ACCESS-KEY"},
      {"not JSON", [&] { okx.failNext(kBalancePath, HttpAnswer::malformed()); }, key, "Verification failed"},
      {"dropped", [&] { okx.failNext(kBalancePath, HttpAnswer::dropped(), 10); }, key, "Verification failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault();
    const Value answer = run(service->verifyApiKey(c.apiKey, secret, pass));
    EXPECT_EQ(answer.value("status").toInt(), 1);
    EXPECT_EQ(answer.value("message").toString(), QString::fromUtf8(c.message));
    EXPECT_FALSE(answer.contains("data"));
  }
  expectNoSecretIn();
}

// The rights are read from the account config: not one order or
// withdrawal is sent, and a key that may withdraw is warned of.
TEST_F(OkxServiceAccountTest, RightsComeFromTheAccountConfigAlone) {
  const struct {
    const char* perm;
    bool trade, withdraw;
  } cases[] = {{"read_only,trade", true, false}, {"read_only,withdraw,trade", true, true}, {"read_only", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.perm);
    account.setPerm(kKey, QString::fromLatin1(c.perm));
    const Value answer = run(service->verifyApiPermissions(key, pass, secret));
    EXPECT_EQ(answer.value("status").toInt(), 0);
    EXPECT_EQ(answer.value("message").toString(), QString());
    EXPECT_EQ(answer.value("enableSpotAndMarginTrading").toBool(), c.trade);
    EXPECT_EQ(answer.value("enableFutures").toBool(), c.trade);
    EXPECT_EQ(answer.value("enableWithdrawals").toBool(), c.withdraw);
    EXPECT_EQ(answer.value("warning").toString(),
              c.withdraw ? QStringLiteral("This API key may withdraw funds. Trading needs no withdrawal right: turn it "
                                          "off for this key on OKX.")
                         : QString());
  }
  EXPECT_EQ(signedPaths(), QStringList(3, QStringLiteral("GET /api/v5/account/config")));
}

// An answer that does not name the rights leaves the key not verified.
TEST_F(OkxServiceAccountTest, UnreadableRightsAreNotVerified) {
  const struct {
    const char* name;
    std::function<void()> fault;
    SecretText apiPass;
    const char* message;
  } cases[] = {
      {"blank passphrase", [] {}, secretOf(" "), "Missing API passphrase"},
      {"no perm", [&] { okx.failNext(kConfigPath, fixtureAnswer("rest_config_without_perm")); }, pass,
       "Verification failed"},
      {"unknown perm", [&] { okx.failNext(kConfigPath, fixtureAnswer("rest_config_unknown_perm")); }, pass,
       "Verification failed"},
      {"refused", [&] { okx.failNext(kConfigPath, fixtureAnswer("rest_config_refused")); }, pass,
       "API key doesn't have permission to access this endpoint"},
      {"HTTP refusal", [&] { okx.failNext(kConfigPath, fixtureAnswer("rest_config_refused", 401)); }, pass,
       "API key doesn't have permission to access this endpoint"},
      {"wrong passphrase", [] {}, secretOf("other"), "Request header \"OK-ACCESS-PASSPHRASE\" incorrect."},
      {"not JSON", [&] { okx.failNext(kConfigPath, HttpAnswer::malformed()); }, pass, "Verification failed"},
      {"dropped", [&] { okx.failNext(kConfigPath, HttpAnswer::dropped(), 10); }, pass, "Verification failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fault();
    const Value answer = run(service->verifyApiPermissions(key, c.apiPass, secret));
    EXPECT_EQ(answer.value("status").toInt(), 1);
    EXPECT_EQ(answer.value("message").toString(), QString::fromUtf8(c.message));
    for (const char* flag : {"enableSpotAndMarginTrading", "enableFutures", "enableWithdrawals"})
      EXPECT_FALSE(answer.value(flag).toBool()) << flag;
  }
  for (const QString& path : signedPaths()) EXPECT_TRUE(path.startsWith(u"GET ")) << path.toStdString();
  expectNoSecretIn();
}

TEST_F(OkxServiceAccountTest, BalancesOverRest) {
  account.setBalances(kKey, {{"usdt", "", "12.5"}, {"BTC", "0.5"}, {"ETH", ""}});
  const ValueList rows = run(service->fetchUserBalanceList(key, pass, secret, true));
  std::vector<std::pair<QString, double>> got;
  for (const Value& row : rows) got.emplace_back(row.value("asset").toString(), row.value("amount").toDouble());
  EXPECT_EQ(got, (std::vector<std::pair<QString, double>>{{"USDT", 12.5}, {"BTC", 0.5}, {"ETH", 0}}));

  okx.failNext(kBalancePath, HttpAnswer::of(503));
  EXPECT_TRUE(run(service->fetchUserBalanceList(key, pass, secret, false)).empty());
  EXPECT_EQ(printed.count(QStringLiteral("OKX fetch balance error: ")), 1);
  okx.failNext(kBalancePath, fixtureAnswer("rest_balance_refused"));
  EXPECT_TRUE(run(service->fetchUserBalanceList(key, pass, secret, false)).empty());
  expectNoSecretIn();
}

TEST_F(OkxServiceAccountTest, LargestSpotSize) {
  EXPECT_TRUE(service->answersSpotMaxAvailSize());
  account.setMaxAvailSize(kKey, QStringLiteral("BTC-USDT"), QStringLiteral("100.5"), QString());
  EXPECT_EQ(run(service->fetchSpotMaxAvailSize(key, pass, secret, QStringLiteral("BTC-USDT"), true)),
            std::optional<double>(100.5));
  EXPECT_EQ(okx.signedCalls().last().requestPath,
            QStringLiteral("/api/v5/account/max-avail-size?instId=BTC-USDT&tdMode=cash"));
  EXPECT_TRUE(okx.signedCalls().last().verified);
  EXPECT_EQ(run(service->fetchSpotMaxAvailSize(key, pass, secret, QStringLiteral("BTC-USDT"), false)), std::nullopt);
  okx.failNext(QStringLiteral("/api/v5/account/max-avail-size"), HttpAnswer::of(500));
  EXPECT_EQ(run(service->fetchSpotMaxAvailSize(key, pass, secret, QStringLiteral("BTC-USDT"), true)), std::nullopt);
  EXPECT_TRUE(printed.lines().isEmpty());
}

}  // namespace
}  // namespace kw::test
