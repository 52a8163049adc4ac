#include "exchanges/bybit/bybit_account_test.h"

#include <gtest/gtest.h>

// Key checks and balances against the imitation's query-api and
// wallet-balance, whose answers are those of Bybit's v5 pages.
namespace kw::test {
namespace {

class BybitAccountChecksTest : public BybitAccountTest {};

TEST_F(BybitAccountChecksTest, KeyCheckPassesBybitsRefusalOn) {
  const Value ok = run(service->verifyApiKey(key, secret, {}));
  EXPECT_EQ(ok.value("status"), Value(0));
  EXPECT_EQ(ok.value("data").value("retCode"), Value(0));
  const Value refused = run(service->verifyApiKey(SecretText(QStringLiteral("unknown-key")), secret, {}));
  EXPECT_EQ(refused.value("status"), Value(1));
  EXPECT_EQ(refused.value("message"), Value("API key is invalid."));
  bybit.failNext(QStringLiteral("/v5/user/query-api"), HttpAnswer::dropped(), 10);
  EXPECT_EQ(run(service->verifyApiKey(key, secret, {})).value("message"), Value(tr(QStringLiteral("verify_failed"))));
  expectNoSecretIn();
}

TEST_F(BybitAccountChecksTest, KeyRightsAreReadAndAWithdrawalRightWarns) {
  const auto rights = [](int readOnly, QJsonArray contract, QJsonArray spot, QJsonArray wallet) {
    return QJsonObject{{"readOnly", readOnly},
                       {"permissions", QJsonObject{{"ContractTrade", contract}, {"Spot", spot}, {"Wallet", wallet}}}};
  };
  const struct {
    const char* name;
    QJsonObject result;
    int status;
    bool spot, futures, withdraw;
  } cases[] = {
      {"spot and futures", fullRights(), 0, true, true, false},
      {"may withdraw", rights(0, {"Order", "Position"}, {"SpotTrade"}, {"Withdraw"}), 0, true, true, true},
      {"read-only that may withdraw", rights(1, {"Order", "Position"}, {"SpotTrade"}, {"Withdraw"}), 1, false, false,
       true},
      {"orders without positions", rights(0, {"Order"}, {"SpotTrade", 3}, {}), 1, true, false, false},
  };
  for (const auto& c : cases) {
    account.setRights(kKey, c.result);
    const Value answer = run(service->verifyApiPermissions(key, {}, secret));
    EXPECT_EQ(answer.value("status"), Value(c.status)) << c.name;
    EXPECT_EQ(answer.value("message"), Value(QString())) << c.name;
    EXPECT_EQ(answer.value("enableSpotAndMarginTrading"), Value(c.spot)) << c.name;
    EXPECT_EQ(answer.value("enableFutures"), Value(c.futures)) << c.name;
    EXPECT_EQ(answer.value("enableWithdrawals"), Value(c.withdraw)) << c.name;
    EXPECT_EQ(answer.contains(QStringLiteral("warning")), c.withdraw) << c.name;
  }
  // An answer whose rights cannot be read proves nothing.
  account.setRights(kKey, QJsonObject{{"permissions", QJsonArray{"Order"}}});
  const Value unreadable = run(service->verifyApiPermissions(key, {}, secret));
  EXPECT_EQ(unreadable.value("status"), Value(1));
  EXPECT_EQ(unreadable.value("message"), Value(tr(QStringLiteral("verify_failed"))));
  EXPECT_EQ(unreadable.value("enableWithdrawals"), Value(false));
  const Value refused = run(service->verifyApiPermissions(SecretText(QStringLiteral("x")), {}, secret));
  EXPECT_EQ(refused.value("message"), Value("API key is invalid."));
}

TEST_F(BybitAccountChecksTest, WalletBalancesOverRest) {
  const auto row = [](const char* asset, double amount) {
    return Value::object({{QStringLiteral("asset"), asset}, {QStringLiteral("amount"), amount}});
  };
  account.setWallet(kKey, {{"USDT", "10.5", "10.5"}, {"btc", "", "0.01"}, {"ETH", "0", "0"}});
  EXPECT_EQ(run(service->fetchUserBalanceList(key, {}, secret, true)), (ValueList{row("USDT", 10.5), row("BTC", 0.01)}));
  account.setWallet(kKey, {});
  EXPECT_EQ(run(service->fetchUserBalanceList(key, {}, secret, false)), (ValueList{row("USDT", 0.0)}));
  bybit.failNext(QStringLiteral("/v5/account/wallet-balance"), BybitImitation::refusal(10003, "API key is invalid."));
  EXPECT_EQ(run(service->fetchUserBalanceList(key, {}, secret, true)), ValueList{});
}

TEST_F(BybitAccountChecksTest, WalletPushesAsBalanceRows) {
  const auto row = [](const char* asset, double amount) {
    return Value::object({{QStringLiteral("asset"), asset}, {QStringLiteral("amount"), amount}});
  };
  const struct {
    const char* name;
    QByteArray frame;
    std::optional<ValueList> rows;
  } cases[] = {
      {"coins in order, the first number that reads",
       R"({"topic":"wallet","data":[{"coin":[{"coin":"USDT","equity":"12.5"},{"coin":"btc","equity":"x","walletBalance":"0.1"}]}]})",
       ValueList{row("USDT", 12.5), row("BTC", 0.1)}},
      {"a negative equity reads 0, a later repeat replaces in place",
       R"({"topic":"wallet","data":{"coin":[{"coin":"ETH","equity":"-2"},{"coin":"USDT","equity":"1"},{"coin":"ETH","equity":"3"}]}})",
       ValueList{row("ETH", 3.0), row("USDT", 1.0)}},
      {"no coins but a total", R"({"topic":"wallet","data":[{"totalEquity":"100","coin":[]}]})",
       ValueList{row("USDT", 100.0)}},
      {"no data rows", R"({"topic":"wallet","data":[]})", ValueList{}},
      {"another topic", R"({"topic":"order","data":[]})", std::nullopt},
      {"a refused wallet subscription", R"({"op":"subscribe","success":false,"args":["wallet"]})", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(service->parseUserBalanceList(WebSocketFrame(QString::fromUtf8(c.frame))), c.rows) << c.name;
    // Bytes of the same text read the same.
    EXPECT_EQ(service->parseUserBalanceList(WebSocketFrame(c.frame)), c.rows) << c.name;
  }
}

}  // namespace
}  // namespace kw::test
