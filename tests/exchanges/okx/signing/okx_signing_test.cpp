#include "exchanges/okx/signing/okx_signing.h"

#include "exchanges/shared/exchange_signing.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "support/scoped_machine_zone.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

// The example of OKX's REST authentication page ("Signature"): its
// timestamp, its secret key and its GET and POST request paths and body.
// The signatures are HMAC-SHA256 over the pre-hash texts as the page
// writes them, computed apart from this code.
const QString kDocTimestamp = QStringLiteral("2020-12-08T09:08:57.715Z");
const SecretText kDocSecret(QStringLiteral("22582BD0CFF14C41EDBF1AB98506286D"));
const QString kDocGetPath = QStringLiteral("/api/v5/account/balance?ccy=BTC");
const QString kDocPostPath = QStringLiteral("/api/v5/account/set-leverage");
const QString kDocPostBody = QStringLiteral(R"({"instId":"BTC-USDT","lever":"5","mgnMode":"isolated"})");

TEST(OkxSigningTest, TheDocumentationsPreHashAndSignatures) {
  EXPECT_EQ(okx::preHash(kDocTimestamp, QStringLiteral("get"), kDocGetPath, QString()),
            QStringLiteral("2020-12-08T09:08:57.715ZGET/api/v5/account/balance?ccy=BTC"));
  EXPECT_EQ(okx::signRequest(QString(), QStringLiteral("GET"), kDocGetPath, kDocSecret, kDocTimestamp),
            QStringLiteral("HiZhvSfMtWJA3uUIVXV3a/bSXNPCWvYFXoGCVS8V4zY="));
  EXPECT_EQ(okx::signRequest(kDocPostBody, QStringLiteral("POST"), kDocPostPath, kDocSecret, kDocTimestamp),
            QStringLiteral("eCnnCgWLjlQ9XnpUkrcny3qNq3WW/81KNrDr/XR6Xv8="));
}

// RFC 4231 test cases 1 and 2, their digests in Base64: the pre-hash is
// the plain concatenation, so the whole message can stand in the timestamp.
TEST(OkxSigningTest, Rfc4231Vectors) {
  const struct {
    QString key, data, base64;
  } cases[] = {
      {QString(20, QChar(0x0b)), QStringLiteral("Hi There"), QStringLiteral("sDRMYdjbOFNcqK/OrwvxK4gdwgDJgz2nJuk3bC4yz/c=")},
      {QStringLiteral("Jefe"), QStringLiteral("what do ya want for nothing?"),
       QStringLiteral("W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(okx::signRequest(QString(), QString(), QString(), SecretText(c.key), c.data), c.base64);
  }
}

TEST(OkxSigningTest, TimestampsAreUtcWithPaddedFields) {
  const struct {
    const char* zone;
    qint64 ms;
    const char* text;
  } cases[] = {
      {"Asia/Shanghai", 1'709'622'489'007, "2024-03-05T07:08:09.007Z"},
      {"America/Los_Angeles", 1'709'622'489'045, "2024-03-05T07:08:09.045Z"},
      {"UTC", 1'607'418'537'715, "2020-12-08T09:08:57.715Z"},
      {"Pacific/Kiritimati", 1'704'067'199'999, "2023-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    test::ScopedMachineZone zone(c.zone);
    ScopedManualTime time(c.ms);
    EXPECT_EQ(okx::restTimestamp(), QString::fromLatin1(c.text));
  }
}

TEST(OkxSigningTest, SortedQueryTextsEncodeWhatWouldChangeTheRequest) {
  const struct {
    ValueMap query;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{{"tdMode", Value("cash")}, {"instId", Value("BTC-USDT")}}, "instId=BTC-USDT&tdMode=cash"},
      {{{"instId", Value("BTC-USDT&tdMode=isolated")}}, "instId=BTC-USDT%26tdMode%3Disolated"},
      {{{"clOrdId", Value("a#b%c d")}, {"after", Value(qint64(1700000000000))}},
       "after=1700000000000&clOrdId=a%23b%25c+d"},
      {{{"ordType", Value("")}, {"instType", Value("SWAP")}}, "instType=SWAP"},
  };
  for (const auto& c : cases) EXPECT_EQ(okx::buildSortedQueryString(c.query), QString::fromLatin1(c.text));
}

TEST(OkxSigningTest, HeadersComeInOrderWithTheSecretsHidden) {
  const Value headers = okx::buildHeaders(SecretText(QStringLiteral("the-key")), SecretText(QStringLiteral("the-pass")),
                                          QStringLiteral("c2lnbg=="), kDocTimestamp);
  EXPECT_EQ(json::writeText(headers),
            QStringLiteral(R"({"OK-ACCESS-KEY":"***","OK-ACCESS-SIGN":"***","OK-ACCESS-TIMESTAMP":)"
                           R"("2020-12-08T09:08:57.715Z","OK-ACCESS-PASSPHRASE":"***","Content-Type":"application/json"})"));
}

TEST(OkxSigningTest, ApiErrorTextsAndPermissionDenials) {
  const struct {
    const char* answer;
    const char* text;
  } errors[] = {
      {R"({"code":"50113","msg":""})", ""},
      {R"({"code":"1","message":"Order failed"})", "Order failed"},
      {R"({"msg":null,"message":"fallback"})", "fallback"},
      {R"({"msg":51008})", "51008"},
      {"{}", "OKX API error"},
  };
  for (const auto& c : errors) {
    EXPECT_EQ(okx::resolveApiError(json::parseText(QString::fromLatin1(c.answer)).value), QString::fromLatin1(c.text))
        << c.answer;
  }
  const struct {
    const char* message;
    bool denied;
  } messages[] = {{"Invalid Sign", false},        {"Invalid signature", true}, {"API Key does not exist", true},
                  {"", false},                    {"No PERMISSION", true},     {"User not authorized", true},
                  {"apikey expired", true},       {"Insufficient balance", false}};
  for (const auto& c : messages) EXPECT_EQ(okx::isPermissionDenied(QString::fromLatin1(c.message)), c.denied) << c.message;
}

TEST(OkxSigningTest, SocketPayloadsDecodeOrStayAsTheyCame) {
  using exchange_shared::decodeWsPayload;
  const auto text = std::get<Value>(decodeWsPayload(QStringLiteral("pong")));
  EXPECT_EQ(text, Value(QStringLiteral("pong")));
  const auto map = std::get<Value>(decodeWsPayload(QByteArray(R"({"event":"subscribe"})")));
  EXPECT_EQ(map.value("event").toString(), QStringLiteral("subscribe"));
  const QByteArray invalid("{\"a\":\"\xC3\x28\"}");
  EXPECT_EQ(std::get<QByteArray>(decodeWsPayload(invalid)), invalid);
}

}  // namespace
}  // namespace kw
