#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/signing/htx_signing.h"
#include "foundation/gzip.h"
#include "foundation/json_reader.h"
#include "support/htx/htx_imitation.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HtxImitation;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

// The worked example of HTX's authentication page (Spot API reference,
// "Authentication", signature steps 1-4), transcribed.
TEST(HtxSigningTest, PreSignTextMatchesTheAuthenticationPagesWorkedExample) {
  const htx::SignedParams params{{QStringLiteral("AccessKeyId"), QStringLiteral("e2xxxxxx-99xxxxxx-84xxxxxx-7xxxx")},
                                 {QStringLiteral("SignatureMethod"), QStringLiteral("HmacSHA256")},
                                 {QStringLiteral("SignatureVersion"), QStringLiteral("2")},
                                 {QStringLiteral("Timestamp"), QStringLiteral("2017-05-11T15:19:30")},
                                 {QStringLiteral("order-id"), QStringLiteral("1234567890")}};
  const QString expected = QStringLiteral(
      "GET\napi.huobi.pro\n/v1/order/orders\n"
      "AccessKeyId=e2xxxxxx-99xxxxxx-84xxxxxx-7xxxx&SignatureMethod=HmacSHA256&SignatureVersion=2"
      "&Timestamp=2017-05-11T15%3A19%3A30&order-id=1234567890");
  EXPECT_EQ(htx::preSignText(QStringLiteral("api.huobi.pro"), QStringLiteral("GET"), params,
                             QStringLiteral("/v1/order/orders")),
            expected);
  // The imitation's checker forms the same text from a query as received,
  // in any order and with the signature left out.
  EXPECT_EQ(HtxImitation::preSignText("GET", "api.huobi.pro", QStringLiteral("/v1/order/orders"),
                                      "order-id=1234567890&Timestamp=2017-05-11T15%3A19%3A30&Signature=x"
                                      "&SignatureVersion=2&AccessKeyId=e2xxxxxx-99xxxxxx-84xxxxxx-7xxxx"
                                      "&SignatureMethod=HmacSHA256"),
            expected.toUtf8());
  EXPECT_EQ(htx::formatTimestampUtc(1'494'515'970'000), QStringLiteral("2017-05-11T15:19:30"));
  EXPECT_EQ(htx::formatTimestampUtc(0), QStringLiteral("1970-01-01T00:00:00"));
}

TEST(HtxSigningTest, TheQueryIsSortedByCodeUnitAndFormEncoded) {
  struct Case {
    htx::SignedParams params;
    const char* query;
  };
  const Case cases[] = {
      // Upper-case names sort before lower-case ones.
      {{{"account-id", "1"}, {"Timestamp", "t"}, {"AccessKeyId", "k"}}, "AccessKeyId=k&Timestamp=t&account-id=1"},
      {{{"a", "x y*z:w~.-_"}}, "a=x+y%2Az%3Aw~.-_"},
      // "&" and "=" inside a value cannot add a parameter.
      {{{"symbol", "btcusdt&size=1"}}, "symbol=btcusdt%26size%3D1"},
      {{{"empty", ""}, {"z", "1"}}, "empty=&z=1"},
      {{{"name", "币"}}, "name=%E5%B8%81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(htx::signingQuery(c.params), QString::fromUtf8(c.query));
  }
}

TEST(HtxSigningTest, TheSignatureIsTheBase64HmacTheCheckerRecomputes) {
  // RFC 4231, test cases 1 and 2, in Base64.
  EXPECT_EQ(HtxImitation::sign("Hi There", QByteArray(20, '\x0b')),
            QByteArray::fromHex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7").toBase64());
  EXPECT_EQ(HtxImitation::sign("what do ya want for nothing?", "Jefe"),
            QByteArray("W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM="));
  const htx::SignedParams params = htx::authParams(SecretText(QStringLiteral("key")), QStringLiteral("2024-01-02T03:04:05"));
  const SecretText secret(QStringLiteral("s3cr3t"));
  const QString signature =
      htx::buildSignature(QStringLiteral("127.0.0.1"), QStringLiteral("POST"), params, QStringLiteral("/v1/x"), secret);
  const QString query = htx::signingQuery(params);
  EXPECT_EQ(signature.toLatin1(),
            HtxImitation::sign(HtxImitation::preSignText("POST", "127.0.0.1", QStringLiteral("/v1/x"), query.toLatin1()),
                               "s3cr3t"));
  // The sent query is the signed one, then the encoded signature.
  EXPECT_EQ(htx::signedQuery(QStringLiteral("127.0.0.1"), QStringLiteral("POST"), params, QStringLiteral("/v1/x"), secret),
            query + QStringLiteral("&Signature=") + QUrl::toPercentEncoding(signature));
}

TEST(HtxAnswersTest, OkayTestAndErrorText) {
  struct Case {
    const char* answer;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {R"({"status":"ok","code":500})", true, "HTX error: 500"},
      {R"({"code":200})", true, "HTX error: 200"},
      {R"({"code":"200"})", false, "HTX error: 200"},
      {R"({"status":"OK"})", false, "HTX request failed"},
      {R"({"err-code":1003})", false, "HTX error: 1003"},
      {R"({"err-msg":"invalid symbol"})", false, "HTX error: invalid symbol"},
      {R"({"status":"error","err_code":1014,"err_msg":"This contract doesnt exist."})", false,
       "HTX error: 1014 This contract doesnt exist."},
      {R"({"code":4002,"err-code":1,"message":"m","err-msg":"first"})", false, "HTX error: 4002 first"},
      {R"({})", false, "HTX request failed"},
  };
  const test::ScopedLocale english(kLocaleEnUs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const Value answer = jsonValue(c.answer);
    EXPECT_EQ(htx::isOkResponse(answer), c.ok);
    EXPECT_EQ(htx::resolveApiError(answer), QString::fromUtf8(c.error));
  }
}

TEST(HtxAnswersTest, FramesDecodeThroughGzipTextOrNotAtAll) {
  const QByteArray brokenInside = gzip(R"({"ping":)");
  const QByteArray notUtf8("\xff\xfe{}", 4);
  struct Case {
    const char* name;
    WebSocketFrame frame;
    exchange_shared::WsPayload expected;
  };
  const Case cases[] = {
      {"gzip JSON", gzip(R"({"ping":1492420473027})"), jsonValue(R"({"ping":1492420473027})")},
      {"text JSON", QStringLiteral(R"({"op":"ping","ts":1})"), jsonValue(R"({"op":"ping","ts":1})")},
      {"text that is no JSON", QStringLiteral("pong"), Value(QStringLiteral("pong"))},
      {"plain JSON bytes", QByteArray(R"({"a":1})"), jsonValue(R"({"a":1})")},
      {"broken JSON inside gzip", brokenInside, brokenInside},
      {"bytes that are no UTF-8", notUtf8, notUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(htx::decodeWsPayload(c.frame), c.expected);
  }
}

}  // namespace
}  // namespace kw
