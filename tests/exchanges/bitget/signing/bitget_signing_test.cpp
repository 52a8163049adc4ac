#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/signing/bitget_signing.h"
#include "foundation/json_reader.h"
#include "support/bitget/bitget_imitation.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BitgetImitation;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

ValueMap query(std::initializer_list<std::pair<const char*, const char*>> entries) {
  ValueMap out;
  for (const auto& [key, value] : entries) out[QString::fromLatin1(key)] = Value(QString::fromUtf8(value));
  return out;
}

TEST(BitgetSigningTest, RequestPathsCarryTheSortedEncodedQuery) {
  struct Case {
    const char* path;
    ValueMap query;
    const char* requestPath;
  };
  const Case cases[] = {
      {"/api/v2/mix/order/orders-pending", query({{"symbol", "BTCUSDT"}, {"productType", "USDT-FUTURES"}}),
       "/api/v2/mix/order/orders-pending?productType=USDT-FUTURES&symbol=BTCUSDT"},
      {"api/v2/spot/account/assets", {}, "/api/v2/spot/account/assets"},
      // "&" and "=" inside a value cannot add a parameter.
      {"/api/v2/spot/trade/orderInfo", query({{"orderId", "1&symbol=ETHUSDT"}}),
       "/api/v2/spot/trade/orderInfo?orderId=1%26symbol%3DETHUSDT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(bitget::buildRequestPath(QString::fromLatin1(c.path), c.query), QString::fromLatin1(c.requestPath));
  }
}

// The pre-hash examples of Bitget's "Signature" page (API introduction,
// "Sign" section), transcribed.
TEST(BitgetSigningTest, PreHashMatchesTheDocumentationsWorkedExamples) {
  EXPECT_EQ(bitget::preHash(QStringLiteral("16273667805456"), QStringLiteral("get"),
                            QStringLiteral("/api/mix/v2/market/depth?limit=20&symbol=BTCUSDT"), {}),
            QStringLiteral("16273667805456GET/api/mix/v2/market/depth?limit=20&symbol=BTCUSDT"));
  const QString body = QStringLiteral(R"({"productType":"usdt-futures","symbol":"BTCUSDT","size":"8","marginMode":"crossed","side":"buy","orderType":"limit","clientOid":"channel#123456"})");
  EXPECT_EQ(bitget::preHash(QStringLiteral("16273667805456"), QStringLiteral("POST"),
                            QStringLiteral("/api/v2/mix/order/place-order"), body),
            QStringLiteral("16273667805456POST/api/v2/mix/order/place-order") + body);
  // The imitation's checker forms the same text from a request's parts.
  EXPECT_EQ(BitgetImitation::preHash("16273667805456", "GET", QStringLiteral("/api/mix/v2/market/depth"),
                                     "limit=20&symbol=BTCUSDT", {}),
            QByteArray("16273667805456GET/api/mix/v2/market/depth?limit=20&symbol=BTCUSDT"));
}

TEST(BitgetSigningTest, TheSignatureIsTheBase64HmacTheCheckerRecomputes) {
  // RFC 4231, test case 2, in Base64.
  EXPECT_EQ(BitgetImitation::sign("what do ya want for nothing?", "Jefe"),
            QByteArray("W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM="));
  const SecretText secret(QStringLiteral("s3cr3t"));
  const QString signature = bitget::signRequest(QStringLiteral(R"({"a":"b"})"), QStringLiteral("post"),
                                                QStringLiteral("/api/v2/spot/trade/place-order"), secret,
                                                QStringLiteral("1700000000000"));
  EXPECT_EQ(signature.toLatin1(),
            BitgetImitation::sign(BitgetImitation::preHash("1700000000000", "POST",
                                                           QStringLiteral("/api/v2/spot/trade/place-order"), {},
                                                           R"({"a":"b"})"),
                                  "s3cr3t"));
}

TEST(BitgetAnswersTest, AcceptanceAndErrorText) {
  struct Case {
    const char* answer;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {R"({"code":"00000","msg":"anything"})", true, "Bitget error: 00000 anything"},
      {R"({"code":"40034","msg":"SUCCESS"})", true, "Bitget error: 40034 SUCCESS"},
      {R"({"code":"40034","message":"Success"})", true, "Bitget error: 40034 Success"},
      {R"({"code":"40774"})", false, "Bitget error: 40774"},
      {R"({"msg":"Parameter verification failed"})", false, "Bitget error: Parameter verification failed"},
      {R"({"data":null})", false, "Bitget request failed"},
      {R"({"code":0,"msg":"ok"})", false, "Bitget error: 0 ok"},
  };
  const ThreadTranslationsScope english(kLocaleEnUs, std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const Value answer = jsonValue(c.answer);
    EXPECT_EQ(bitget::isOkResponse(answer), c.ok);
    EXPECT_EQ(bitget::resolveApiError(answer), QString::fromUtf8(c.error));
  }
}

}  // namespace
}  // namespace kw
