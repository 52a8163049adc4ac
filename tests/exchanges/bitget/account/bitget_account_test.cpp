#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/account/bitget_account_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/transport/web_socket_service.h"
#include "support/bitget/bitget_imitation_private.h"
#include "support/bitget/bitget_market_fixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using test::BitgetImitation;
using test::HttpAnswer;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }
QString rowsText(const ValueList& rows) { return json::writeText(Value(rows)); }

TEST(BitgetAccountReaders, KeyRightsComeOnlyFromDocumentedAuthorityCodes) {
  struct Case {
    const char* authorities;
    std::optional<bitget::KeyRights> rights;
  };
  const Case cases[] = {
      {R"(["stor","stow","coor","coow"])", bitget::KeyRights{true, true, false}},
      {R"(["stor","coor"])", bitget::KeyRights{false, false, false}},
      {R"(["STOW","wwow"])", bitget::KeyRights{true, false, true}},
      // The documentation's own example names no code: nothing is read.
      {R"(["trade","readonly"])", std::nullopt},
      {R"([])", std::nullopt},
      {R"("stow,coow")", std::nullopt},
  };
  for (const Case& c : cases) {
    const Value answer = jsonValue(
        (QByteArray(R"({"code":"00000","data":{"authorities":)") + c.authorities + "}}").constData());
    const std::optional<bitget::KeyRights> read = bitget::readKeyRights(answer);
    ASSERT_EQ(read.has_value(), c.rights.has_value()) << c.authorities;
    if (!read) continue;
    EXPECT_EQ(read->spot, c.rights->spot) << c.authorities;
    EXPECT_EQ(read->futures, c.rights->futures) << c.authorities;
    EXPECT_EQ(read->withdraw, c.rights->withdraw) << c.authorities;
  }
  EXPECT_FALSE(bitget::readKeyRights(jsonValue(R"({"code":"40014","data":{"authorities":["stow"]}})")));
}

TEST(BitgetAccountReaders, RestBalances) {
  struct Case {
    bool futures;
    const char* answer;
    const char* rows;
  };
  const Case cases[] = {
      {true,
       R"({"code":"00000","data":[{"accountType":"spot","usdtBalance":"5"},{"accountType":"futures","usdtBalance":"0","usdtEquity":"12.5"},{"accountType":"usdt-mix","usdtBalance":2}]})",
       R"([{"asset":"USDT","amount":14.5}])"},
      // No futures account: the first row alone.
      {true, R"({"code":"00000","data":[{"accountType":"spot","usdtBalance":"3"},{"accountType":"funding","usdtBalance":"9"}]})",
       R"([{"asset":"USDT","amount":3.0}])"},
      {true, R"({"code":"00000","data":[]})", "[]"},
      {true, R"({"code":"40012","msg":"apikey/password is incorrect"})", "[]"},
      {false,
       R"({"code":"00000","data":[{"coin":"btc","available":"1"},{"coin":"ETH","frozen":"0.5","locked":"0.5"},{"coin":"USDT","available":"4","limitAvailable":"1"},{"coin":"","available":"7"}]})",
       R"([{"asset":"USDT","amount":5.0},{"asset":"BTC","amount":1.0},{"asset":"ETH","amount":1.0}])"},
      {false, R"({"code":"00000","data":[{"available":"7"}]})", R"([{"asset":"USDT","amount":0.0}])"},
      {false, R"({"code":"00000","data":null})", "[]"},
  };
  for (const Case& c : cases) {
    const Value answer = jsonValue(c.answer);
    const ValueList rows = c.futures ? bitget::readFuturesBalanceAnswer(answer) : bitget::readSpotAssetsAnswer(answer);
    EXPECT_EQ(rowsText(rows), json::writeText(jsonValue(c.rows))) << c.answer;
  }
}

TEST(BitgetAccountReaders, BalancePushes) {
  struct Case {
    const char* frame;
    const char* rows;  // nullptr: no balance event
  };
  const Case cases[] = {
      {R"({"arg":{"channel":"account"},"data":[{"coin":"usdt","equity":"0","available":"3","frozen":"1","balance":"9"}]})",
       R"([{"asset":"USDT","amount":4.0}])"},
      {R"({"arg":{"channel":"account"},"data":[{"marginCoin":"usdc","coin":"x","usdtEquity":"2"},{"coin":"BTC","balance":"-1"}]})",
       R"([{"asset":"USDC","amount":2.0},{"asset":"BTC","amount":-1.0}])"},
      {R"({"arg":{"channel":"account"},"data":[{"marginCoin":"USDT"}]})", nullptr},
      {R"({"arg":{"channel":"positions"},"data":[{"coin":"USDT","equity":"1"}]})", nullptr},
      {R"({"arg":{"channel":"account"},"data":[]})", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<ValueList> rows = bitget::readBalanceMessage(jsonValue(c.frame));
    ASSERT_EQ(rows.has_value(), c.rows != nullptr) << c.frame;
    if (rows) {
      EXPECT_EQ(rowsText(*rows), json::writeText(jsonValue(c.rows))) << c.frame;
    }
  }
}

const QString kSpotPlace = QStringLiteral("/api/v2/spot/trade/place-order");
const QString kMixPlace = QStringLiteral("/api/v2/mix/order/place-order");

// The account side of BitGetService against the imitation's account part.
class BitgetAccountTest : public test::BitgetMarketTest<> {
 protected:
  void SetUp() override {
    BitgetMarketTest::SetUp();
    bitget.addKey("the-key", "the-secret", "the-phrase");
    account.setSpotAssets("the-key", {{QStringLiteral("USDT"), QStringLiteral("10"), QStringLiteral("0")}});
    account.setFuturesAccounts("the-key", {{QStringLiteral("futures"), QStringLiteral("25")}});
  }
  Value permissions() { return run(service->verifyApiPermissions(key, phrase, secret)); }
  bool login(const char* mode, const QString& platform = QStringLiteral("Bitget")) {
    config->marketMode().set(QString::fromLatin1(mode));
    AccountLoginRequest request{platform, QStringLiteral("main"), key, secret, phrase};
    const bool ok = run(service->loginHandle(std::move(request)));
    settle([this] { return account.openPrivateConnections() == 0; });  // the check's socket closes
    return ok;
  }

  test::BitgetPrivateImitation account{bitget};
  SecretText key{QStringLiteral("the-key")};
  SecretText phrase{QStringLiteral("the-phrase")};
  SecretText secret{QStringLiteral("the-secret")};
  CapturedDiagnostics printed;
};

TEST_F(BitgetAccountTest, PermissionsAreReadFromTheKeyWithoutAnyWithdrawalRequest) {
  struct Case {
    QStringList authorities;
    QList<HttpAnswer> spotProbe, mixProbe;
    int status;
    bool spot, futures, withdrawals, warned;
  };
  const auto refusal = [](const char* code) { return QList<HttpAnswer>{BitgetImitation::error(400, QString::fromLatin1(code), QStringLiteral("x"))}; };
  const Case cases[] = {
      {{"stor", "stow", "coor", "coow"}, {}, {}, 0, true, true, false, false},
      {{"stor", "stow"}, {}, {}, 0, true, false, false, false},
      {{"stow", "coow", "wwow"}, {}, {}, 0, true, true, true, true},
      // Rights the answer does not name: the size-0 probes, and withdrawals
      // cannot be ruled out.
      {{"trade", "readonly"}, refusal("40019"), refusal("400172"), 0, true, true, true, true},
      {{"trade"}, refusal("40019"), refusal("40014"), 0, true, false, true, true},
      {{"trade"}, refusal("40019"), refusal("45110"), 1, false, false, false, false},
      {{"trade"}, {HttpAnswer::json(R"({"code":"00000","data":{"orderId":"1"}})")}, refusal("400172"), 1, false, false,
       false, false},
  };
  for (const Case& c : cases) {
    account.setAuthorities("the-key", c.authorities);
    bitget.answerSigned("POST", kSpotPlace, c.spotProbe);
    bitget.answerSigned("POST", kMixPlace, c.mixProbe);
    const Value answer = permissions();
    const QString label = c.authorities.join(u',');
    EXPECT_EQ(answer.value(QStringLiteral("status")).toInt(), c.status) << label.toStdString();
    EXPECT_EQ(answer.value(QStringLiteral("enableSpotAndMarginTrading")).toBool(), c.spot) << label.toStdString();
    EXPECT_EQ(answer.value(QStringLiteral("enableFutures")).toBool(), c.futures) << label.toStdString();
    EXPECT_EQ(answer.value(QStringLiteral("enableWithdrawals")).toBool(), c.withdrawals) << label.toStdString();
    EXPECT_EQ(answer.contains(QStringLiteral("warning")), c.warned) << label.toStdString();
  }
  EXPECT_EQ(account.withdrawalRequests(), 0);
  for (const test::BitgetSignedCall& call : bitget.signedCalls()) EXPECT_NE(call.path, u"/api/v2/spot/wallet/withdrawal");
}

TEST_F(BitgetAccountTest, KeyCheckAnswers) {
  const Value blank = run(service->verifyApiKey(key, secret, SecretText(QStringLiteral("  "))));
  EXPECT_EQ(blank.value(QStringLiteral("status")).toInt(), 1);
  EXPECT_TRUE(bitget.signedCalls().isEmpty());
  const Value wrong = run(service->verifyApiKey(key, secret, SecretText(QStringLiteral("other"))));
  EXPECT_EQ(wrong.value(QStringLiteral("message")).toString(), tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("40012 apikey/password is incorrect")}}));
  const Value good = run(service->verifyApiKey(key, secret, phrase));
  EXPECT_EQ(good.value(QStringLiteral("status")).toInt(), 0);
  EXPECT_FALSE(printed.joined().contains(QStringLiteral("the-secret")));
  EXPECT_FALSE(printed.joined().contains(QStringLiteral("the-phrase")));
}

TEST_F(BitgetAccountTest, FuturesBalanceRetriesOneTooManyRequests) {
  struct Case {
    int refusals;
    const char* rows;
  };
  const Case cases[] = {{1, R"([{"asset":"USDT","amount":25.0}])"}, {2, "[]"}};
  for (const Case& c : cases) {
    bitget.failNext(QStringLiteral("/api/v2/account/all-account-balance"), BitgetImitation::tooManyRequests(),
                    c.refusals);
    const qint64 before = time->nowMs();
    const ValueList rows = run(service->fetchUserBalanceList(key, phrase, secret, true));
    EXPECT_EQ(rowsText(rows), json::writeText(jsonValue(c.rows)));
    EXPECT_GE(time->nowMs() - before, 1200);
  }
}

TEST_F(BitgetAccountTest, LoginHandleLogsInSubscribesAndClosesTheCheckSocket) {
  struct Case {
    const char* mode;
    int refuse, withhold;
    bool ok;
    int subscriptions;
  };
  const Case cases[] = {
      {"Futures", 0, 0, true, 11},
      {"Spot", 0, 0, true, 3},
      {"Futures", 1, 0, false, 0},
      {"Spot", 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    if (c.refuse) account.refuseLogins(QStringLiteral("30005"), QStringLiteral("Login failed"), c.refuse);
    if (c.withhold) account.withholdLogins(c.withhold);
    const int loginsBefore = int(account.logins().size());
    EXPECT_EQ(login(c.mode), c.ok) << c.mode;
    ASSERT_EQ(account.logins().size(), loginsBefore + 1) << c.mode;
    EXPECT_EQ(account.privateSubscriptions().size(), c.subscriptions) << c.mode;
    EXPECT_EQ(account.openPrivateConnections(), 0) << c.mode;
  }
  EXPECT_EQ(account.privateSubscriptions(account.logins().at(0).connection).mid(0, 3),
            QStringList({"USDT-FUTURES/account/default", "USDC-FUTURES/account/default", "USDT-FUTURES/positions/default"}));
  EXPECT_EQ(service->buildUserWsKey(QStringLiteral("Bitget::Bitget"), true), QStringLiteral("Bitget::Bitget_bitget_futures_user"));
  const QString output = printed.joined();
  for (const char* secretText : {"the-secret", "the-phrase"}) EXPECT_FALSE(output.contains(QLatin1String(secretText)));
}

TEST_F(BitgetAccountTest, TheLoginIsSignedOnTheServerClock) {
  bitget.setSkew(50'000);  // outside the 30 s window for the bare local clock
  EXPECT_TRUE(login("Spot"));
  ASSERT_EQ(account.logins().size(), 1);
  EXPECT_EQ(account.logins().at(0).code, QStringLiteral("0"));
}

}  // namespace
}  // namespace kw
