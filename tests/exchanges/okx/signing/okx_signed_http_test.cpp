#include "exchanges/okx/signing/okx_signed_http.h"

#include "exchanges/okx/okx_rest_test.h"
#include "foundation/errors.h"
#include "services/transport/http_failure.h"
#include "support/scoped_machine_zone.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HttpAnswer;
using test::OkxImitation;

const SecretText kKey(QStringLiteral("okx-key"));
const SecretText kPass(QStringLiteral("okx-pass"));
const SecretText kSecret(QStringLiteral("okx-secret"));
const HttpAnswer kOk = HttpAnswer::json(R"({"code":"0","msg":"","data":[{"ok":true}]})");

class OkxSignedHttpTest : public test::OkxRestTest {
 protected:
  void SetUp() override {
    OkxRestTest::SetUp();
    okx.addKey("okx-key", "okx-secret", "okx-pass");
    okx.answerSigned("GET", "/api/v5/account/balance", {kOk});
    okx.answerSigned("POST", "/api/v5/trade/order", {kOk});
  }
  HttpServiceResponse<Value> get(ValueMap query, SecretText key = kKey, SecretText pass = kPass) {
    return run(okx::signedGet(key, pass, kSecret, QStringLiteral("/api/v5/account/balance"), std::move(query)));
  }
};

TEST_F(OkxSignedHttpTest, SignedGetsSendAndSignTheSortedQuery) {
  const struct {
    ValueMap query;
    const char* requestPath;
    QStringList names;  // of the parameters the exchange read
  } cases[] = {
      {{}, "/api/v5/account/balance", {}},
      {{{"tdMode", Value("cash")}, {"instId", Value("BTC-USDT")}},
       "/api/v5/account/balance?instId=BTC-USDT&tdMode=cash",
       {"instId", "tdMode"}},
      // A value cannot add a parameter to a signed request.
      {{{"ccy", Value("BTC&ccy=ETH=1")}}, "/api/v5/account/balance?ccy=BTC%26ccy%3DETH%3D1", {"ccy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requestPath);
    const HttpServiceResponse<Value> response = get(c.query);
    EXPECT_EQ(response.statusCode, 200);
    ASSERT_FALSE(okx.signedCalls().isEmpty());
    EXPECT_TRUE(okx.signedCalls().back().verified) << okx.signedCalls().back().code.toStdString();
    EXPECT_EQ(okx.signedCalls().back().requestPath, QString::fromLatin1(c.requestPath));
    const QUrlQuery received = okx.http().requests().back().query;
    QStringList names;
    for (const auto& item : received.queryItems()) names << item.first;
    EXPECT_EQ(names, c.names);
  }
  EXPECT_EQ(okx.http().requests().back().query.queryItemValue(QStringLiteral("ccy"), QUrl::FullyDecoded),
            QStringLiteral("BTC&ccy=ETH=1"));
}

TEST_F(OkxSignedHttpTest, APostSignsTheBytesItSends) {
  const Value body = Value::object({{QStringLiteral("instId"), QStringLiteral("BTC-USDT")},
                                    {QStringLiteral("tdMode"), QStringLiteral("cash")},
                                    {QStringLiteral("side"), QStringLiteral("buy")},
                                    {QStringLiteral("sz"), QStringLiteral("0.01&x=1")}});
  const HttpServiceResponse<Value> response =
      run(okx::signedPost(kKey, kPass, kSecret, body, QStringLiteral("/api/v5/trade/order")));
  EXPECT_EQ(response.statusCode, 200);
  ASSERT_EQ(okx.signedCalls().size(), 1);
  EXPECT_TRUE(okx.signedCalls().back().verified) << okx.signedCalls().back().code.toStdString();
  EXPECT_EQ(okx.signedCalls().back().body,
            QByteArray(R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","sz":"0.01&x=1"})"));
  EXPECT_EQ(okx.http().requests().back().header("Content-Type"), QByteArray("application/json"));
}

// In any machine zone the timestamp is UTC, so the exchange's 30 s window
// holds; outside it, and for a wrong key or passphrase, the exchange's
// codes come back as the client's failure.
TEST_F(OkxSignedHttpTest, RefusalsCarryOkxCodes) {
  const struct {
    const char* name;
    const char* zone;
    qint64 skewMs;
    SecretText key, pass;
    const char* code;
  } cases[] = {
      {"verified east of UTC", "Asia/Tokyo", 29'000, kKey, kPass, ""},
      {"verified west of UTC", "America/New_York", -29'000, kKey, kPass, ""},
      {"expired", "UTC", 31'000, kKey, kPass, "50102"},
      {"unknown key", "UTC", 0, SecretText(QStringLiteral("other")), kPass, "50111"},
      {"wrong passphrase", "UTC", 0, kKey, SecretText(QStringLiteral("wrong")), "50105"},
      {"no passphrase", "UTC", 0, kKey, SecretText(), "50104"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedMachineZone zone(c.zone);
    okx.setSkew(c.skewMs);
    if (*c.code == '\0') {
      EXPECT_EQ(get({}, c.key, c.pass).statusCode, 200);
      EXPECT_TRUE(okx.signedCalls().back().verified);
      continue;
    }
    try {
      get({}, c.key, c.pass);
      ADD_FAILURE() << "no failure";
    } catch (const HttpFailure& failure) {
      EXPECT_EQ(failure.statusCode(), 401);
      EXPECT_FALSE(describeException(std::current_exception()).contains(QStringLiteral("okx-")));
    }
    EXPECT_EQ(okx.signedCalls().back().code, QString::fromLatin1(c.code));
  }
}

// The imitation's checker reads the pre-hash as OKX's REST authentication
// page writes it: its example request and secret, signed apart from this
// code, verify byte for byte.
TEST_F(OkxSignedHttpTest, TheCheckerTakesTheDocumentationsExample) {
  okx.addKey("doc-key", "22582BD0CFF14C41EDBF1AB98506286D", "doc-pass");
  okx.setTime(1'607'418'537'715);  // 2020-12-08T09:08:57.715Z
  const Value headers = Value::object({{QStringLiteral("OK-ACCESS-KEY"), QStringLiteral("doc-key")},
                                       {QStringLiteral("OK-ACCESS-SIGN"),
                                        QStringLiteral("HiZhvSfMtWJA3uUIVXV3a/bSXNPCWvYFXoGCVS8V4zY=")},
                                       {QStringLiteral("OK-ACCESS-TIMESTAMP"), QStringLiteral("2020-12-08T09:08:57.715Z")},
                                       {QStringLiteral("OK-ACCESS-PASSPHRASE"), QStringLiteral("doc-pass")}});
  const auto response = run(http->get<Value>(okx.http().url(u"/api/v5/account/balance?ccy=BTC").toString(), headers));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_TRUE(okx.signedCalls().back().verified) << okx.signedCalls().back().code.toStdString();
}

}  // namespace
}  // namespace kw
