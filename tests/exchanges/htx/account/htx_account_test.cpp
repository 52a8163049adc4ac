#include "common/i18n/translation.h"
#include "exchanges/htx/htx_service.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using test::HttpAnswer;
using test::HtxImitation;
using test::HtxImitationOrders;

const QString kApiKeyPath = QStringLiteral("/v2/user/api-key");
const QString kUidPath = QStringLiteral("/v2/user/uid");

// The key checks against the imitation's account records.
class HtxAccountTest : public test::HtxSignedTest {
 protected:
  void account(const char* permission) {
    orders.setAccount(kKey, {.uid = 4242, .permission = permission, .spotAccountId = 100009});
  }
  bool login(const char* key = kKey, const char* secret = kSecret) {
    return run(service->loginHandle({.platform = "HTX",
                                     .name = "Main",
                                     .apiKey = SecretText(QString::fromLatin1(key)),
                                     .apiSecret = SecretText(QString::fromLatin1(secret))}));
  }
  Value permissions() {
    return run(service->verifyApiPermissions(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                             SecretText(QString::fromLatin1(kSecret))));
  }

  HtxImitationOrders orders{imitation};
};

TEST_F(HtxAccountTest, LoginAcceptsOnlyAKeyWhoseRightsWereReadAndMayTradeInTheMode) {
  struct Case {
    const char* name;
    const char* permission;  // nullptr: no account record, every check refused
    const char* mode;
    bool accepted;
  };
  const Case cases[] = {
      {"trade, spot mode", "readOnly,trade", "Spot", true},
      {"trade, futures mode", "readOnly,trade", "Futures", true},
      {"read only", "readOnly", "Futures", false},
      {"letter case counts", "readOnly,Trade", "Spot", false},
      {"may withdraw: accepted, warned in the check", "readOnly,trade,withdraw", "Spot", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    account(c.permission);
    config->marketMode().set(QString::fromLatin1(c.mode));
    EXPECT_EQ(login(), c.accepted);
  }
}

// The accounts list alone proves nothing of the key's rights: a failed
// permission check refuses the key though the accounts request would pass.
TEST_F(HtxAccountTest, LoginRefusesAKeyWhosePermissionCheckFailed) {
  account("readOnly,trade");
  imitation.answerSigned("GET", kApiKeyPath, {HtxImitation::error("1003", "invalid uid")});
  EXPECT_FALSE(login());
  imitation.answerSigned("GET", kApiKeyPath, {});
  imitation.answerSigned("GET", kUidPath, {HtxImitation::error("base-system-error", "busy")});
  EXPECT_FALSE(login());
  for (const test::HtxSignedCall& call : imitation.signedCalls())
    EXPECT_NE(call.path, QStringLiteral("/v1/account/accounts"));
  const Value key = run(service->verifyApiKey(SecretText(QString::fromLatin1(kKey)),
                                              SecretText(QString::fromLatin1(kSecret)), SecretText()));
  EXPECT_EQ(key.value("status"), Value(0));
  EXPECT_EQ(key.value("data").value("data").at(0).value("id"), Value(100009));
}

TEST_F(HtxAccountTest, BlankCredentialsSendNothing) {
  EXPECT_FALSE(login("  ", kSecret));
  EXPECT_FALSE(login(kKey, ""));
  EXPECT_TRUE(imitation.signedCalls().isEmpty());
}

TEST_F(HtxAccountTest, PermissionsReadFromEitherFormOfTheKeyRecord) {
  struct Case {
    const char* name;
    QByteArray answer;
    bool trade, withdraw;
  };
  const Case cases[] = {
      {"permissions lists of several rows",
       R"({"code":200,"data":[{"permissions":["readOnly"]},{"permissions":["trade"," withdraw"]},"x"]})", true, false},
      {"permission text of the first row",
       R"({"code":200,"data":[{"permission":" readOnly, trade ,withdraw"},{"permission":"x"}]})", true, true},
      {"permission list of the first row", R"({"code":200,"data":[{"permission":[" trade ",""]}]})", true, false},
      {"a permissions list wins over permission",
       R"({"code":200,"data":[{"permissions":["readOnly"],"permission":"trade"}]})", false, false},
      {"no rows", R"({"code":200,"data":[]})", false, false},
  };
  account("readOnly");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imitation.answerSigned("GET", kApiKeyPath, {HttpAnswer::json(c.answer)});
    const Value answer = permissions();
    EXPECT_EQ(answer.value("status"), Value(0));
    EXPECT_EQ(answer.value("message"), Value(QString()));
    EXPECT_EQ(answer.value("enableSpotAndMarginTrading"), Value(c.trade));
    EXPECT_EQ(answer.value("enableFutures"), Value(c.trade));
    EXPECT_EQ(answer.value("enableWithdrawals"), Value(c.withdraw));
    EXPECT_EQ(answer.contains("warning"), c.withdraw);
  }
}

TEST_F(HtxAccountTest, FailedChecksSayWhy) {
  struct Case {
    const char* name;
    QString path;
    HttpAnswer answer;
    const char* messageKey;  // a translation key, else HTX's text
  };
  const Case cases[] = {
      {"uid answer without data", kUidPath, HttpAnswer::json(R"({"code":200})"), "fetch_uid_failed"},
      {"uid as a map", kUidPath, HttpAnswer::json(R"({"code":200,"data":{"uid":"77"}})"),
       "htx_api_error:1003 invalid uid or access key"},
      {"HTX refuses the key record", kApiKeyPath, HtxImitation::error("1003", "not allowed"),
       "htx_api_error:1003 not allowed"},
      {"a 5xx", kApiKeyPath, HttpAnswer::of(503), "verify_failed"},
  };
  account("readOnly,trade");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imitation.answerSigned("GET", c.path, {c.answer});
    const Value answer = permissions();
    EXPECT_EQ(answer.value("status"), Value(1));
    const QString key = QString::fromUtf8(c.messageKey);
    // "key:detail": HTX's own words inside the text of the key.
    const QString expected = key.contains(u':') ? tr(key.section(u':', 0, 0), {{QStringLiteral("detail"), key.section(u':', 1)}})
                                                : tr(key);
    EXPECT_EQ(answer.value("message").toString(), expected);
    EXPECT_EQ(answer.value("enableFutures"), Value(false));
    imitation.answerSigned("GET", c.path, {});
  }
  EXPECT_FALSE(printed.joined().contains(QLatin1String(kSecret)));
}

}  // namespace
}  // namespace kw
