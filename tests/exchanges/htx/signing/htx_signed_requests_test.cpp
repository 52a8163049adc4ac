#include "common/i18n/translation.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "foundation/json_reader.h"
#include "services/transport/http_failure.h"
#include "support/htx/htx_imitation.h"
#include "support/imitation_rest_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using test::HtxImitation;
using test::HttpAnswer;

const QString kAccounts = QStringLiteral("/v1/account/accounts");
const QString kOrder = QStringLiteral("/linear-swap-api/v1/swap_cross_order");
const char kKey[] = "e2xxxxxx-99xxxxxx-84xxxxxx-7xxxx";
const char kSecret[] = "b0xxxxxx-c6xxxxxx-94xxxxxx-dxxxx";

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

// HtxService's signed GET and POST against the imitation, which checks
// every one as HTX does.
class HtxSignedRequestTest : public test::ImitationRestTest<HtxImitation> {
 protected:
  void SetUp() override {
    ImitationRestTest::SetUp();
    imitation.addKey(kKey, kSecret);
    imitation.answerSigned("GET", kAccounts, {HttpAnswer::json(R"({"status":"ok","data":[{"id":1}]})")});
    imitation.answerSigned("POST", kOrder, {HttpAnswer::json(R"({"status":"ok","data":{"order_id":7}})")});
    service = std::make_unique<HtxService>();
  }
  void TearDown() override {
    service.reset();
    ImitationRestTest::TearDown();
  }
  HttpServiceResponse<Value> get(std::map<QString, QString> params, const char* secret = kSecret) {
    return run(service->signedGet(SecretText(QString::fromLatin1(kKey)), SecretText(QString::fromLatin1(secret)),
                                  std::move(params), kAccounts));
  }
  HttpServiceResponse<Value> post(const char* body) {
    return run(service->signedPost(SecretText(QString::fromLatin1(kKey)), SecretText(QString::fromLatin1(kSecret)),
                                   imitation.restBase(), jsonValue(body), kOrder));
  }
  // The names of a raw query, as sent.
  static QStringList namesOf(const QByteArray& rawQuery) {
    QStringList names;
    for (const QByteArray& pair : rawQuery.split('&')) names << QString::fromLatin1(pair.left(pair.indexOf('=')));
    return names;
  }
  static QByteArray signatureOf(const QByteArray& rawQuery) {
    for (const QByteArray& pair : rawQuery.split('&'))
      if (pair.startsWith("Signature=")) return pair.mid(10);
    return {};
  }

  std::unique_ptr<HtxService> service;
};

TEST_F(HtxSignedRequestTest, SignedGetsVerifyWhateverTheirValuesHold) {
  struct Case {
    const char* name;
    std::map<QString, QString> params;
    QStringList names;
  };
  const Case cases[] = {
      {"no parameters", {}, {"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp", "Signature"}},
      // Lower-case names after the upper-case ones.
      {"account-id",
       {{"account-id", "100009"}, {"Zeta", "1"}},
       {"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp", "Zeta", "account-id", "Signature"}},
      {"blanks, asterisks and colons",
       {{"client-order-id", "a b*c:d"}},
       {"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp", "client-order-id", "Signature"}},
      // "&" and "=" inside a value stay inside it.
      {"a value that would add a parameter",
       {{"symbol", "btcusdt&size=1"}},
       {"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp", "symbol", "Signature"}},
      {"text beyond ASCII", {{"note", "币 ~._-"}}, {"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp", "note", "Signature"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpServiceResponse<Value> response = get(c.params);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_TRUE(htx::isOkResponse(response.data.value_or(Value())));
    const test::HtxSignedCall& call = imitation.signedCalls().last();
    EXPECT_TRUE(call.verified) << call.reason.toStdString() << " " << call.rawQuery.toStdString();
    EXPECT_EQ(namesOf(call.rawQuery), c.names);
    const test::RecordedRequest& request = imitation.http().requests().last();
    // The query's blanks travel as "+", which QUrlQuery leaves as it is.
    for (const auto& [name, value] : c.params) {
      EXPECT_EQ(request.query.queryItemValue(name, QUrl::FullyDecoded), QString(value).replace(u' ', u'+'));
    }
  }
  const QByteArray sent = imitation.signedCalls()[2].rawQuery;
  EXPECT_TRUE(sent.contains("client-order-id=a+b%2Ac%3Ad")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("&Timestamp=2023-11-14T22%3A13%3A20&")) << sent.toStdString();
  // A caller's parameter of one of the four names replaces its value.
  get({{"SignatureVersion", "2"}});
  EXPECT_TRUE(imitation.signedCalls().last().verified);
}

TEST_F(HtxSignedRequestTest, APostsBodyDoesNotChangeItsSignature) {
  const HttpServiceResponse<Value> first = post(R"({"contract_code":"BTC-USDT","volume":1})");
  const HttpServiceResponse<Value> second = post(R"({"contract_code":"ETH-USDT","volume":2,"price":"1&x=2"})");
  EXPECT_EQ(first.data.value_or(Value()).value(QStringLiteral("data")), jsonValue(R"({"order_id":7})"));
  ASSERT_EQ(imitation.signedCalls().size(), 2);
  for (const test::HtxSignedCall& call : imitation.signedCalls()) {
    EXPECT_TRUE(call.verified) << call.reason.toStdString();
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(namesOf(call.rawQuery),
              (QStringList{"AccessKeyId", "SignatureMethod", "SignatureVersion", "Timestamp", "Signature"}));
  }
  EXPECT_EQ(signatureOf(imitation.signedCalls()[0].rawQuery), signatureOf(imitation.signedCalls()[1].rawQuery));
  EXPECT_EQ(json::parse(imitation.signedCalls()[1].body).value,
            jsonValue(R"({"contract_code":"ETH-USDT","volume":2,"price":"1&x=2"})"));
}

// No server-time offset: a refusal comes back as HTX wrote it, for the
// caller's own error text.
TEST_F(HtxSignedRequestTest, RefusalsReachTheCallerWithHtxsText) {
  struct Case {
    const char* name;
    qint64 skew;
    const char* secret;
    const char* reason;
  };
  const Case cases[] = {
      {"clock behind HTX's", 6 * 60'000, kSecret, "Timestamp out of range"},
      {"clock ahead of HTX's", -6 * 60'000, kSecret, "Timestamp out of range"},
      {"wrong secret", 0, "not-the-secret", "Verification failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imitation.setSkew(c.skew);
    const HttpServiceResponse<Value> response = get({}, c.secret);
    const Value answer = response.data.value_or(Value());
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_FALSE(htx::isOkResponse(answer));
    EXPECT_TRUE(htx::apiErrorDetail(answer).startsWith(QStringLiteral("api-signature-not-valid Signature not valid")));
    EXPECT_TRUE(htx::apiErrorDetail(answer).contains(QLatin1String(c.reason))) << htx::apiErrorDetail(answer).toStdString();
    EXPECT_EQ(htx::resolveApiError(answer), tr(QStringLiteral("htx_api_error"), {{QStringLiteral("detail"), htx::apiErrorDetail(answer)}}));
    EXPECT_FALSE(imitation.signedCalls().last().verified);
  }
  imitation.setSkew(4 * 60'000);
  EXPECT_TRUE(htx::isOkResponse(get({}).data.value_or(Value())));
}

// A failed signed request raises the client's failure, whose text names
// neither the key nor the signature; nothing printed carries them either.
TEST_F(HtxSignedRequestTest, FailuresCarryNoCredentials) {
  for (const HttpAnswer& answer : {HttpAnswer::of(500, "busy"), HttpAnswer::of(429), HttpAnswer::dropped()}) {
    imitation.failNext(kAccounts, answer, 3);
    QString text;
    try {
      get({{"account-id", "1"}});
    } catch (const std::exception& e) {
      text = QString::fromUtf8(e.what());
    }
    SCOPED_TRACE(text.toStdString());
    for (const QString& secret : {QString::fromLatin1(kKey), QString::fromLatin1(kSecret), QStringLiteral("Signature"),
                                  QStringLiteral("AccessKeyId")}) {
      EXPECT_FALSE(text.contains(secret));
      EXPECT_FALSE(printed.joined().contains(secret)) << printed.joined().toStdString();
    }
    imitation.failNext(kAccounts, answer, 0);
  }
}

}  // namespace
}  // namespace kw
