#include "exchanges/bybit/bybit_rest_test.h"
#include "foundation/json_reader.h"

#include <QUrlQuery>

namespace kw {
namespace {

using test::BybitImitation;
using test::HttpAnswer;
using test::ScopedEnv;

const SecretText kKey(QStringLiteral("bybit-test-key"));
const SecretText kSecret(QStringLiteral("bybit-test-secret"));

class BybitSignedRequestsTest : public test::BybitRestTest {
 protected:
  void SetUp() override {
    BybitRestTest::SetUp();
    bybit.addKey("bybit-test-key", "bybit-test-secret");
    bybit.answerSigned("GET", "/v5/order/realtime",
                       {HttpAnswer::json(R"({"retCode":0,"retMsg":"OK","result":{"list":[]},"time":1})")});
    bybit.answerSigned("POST", "/v5/order/cancel",
                       {HttpAnswer::json(R"({"retCode":0,"retMsg":"OK","result":{"orderId":"1"},"time":1})")});
  }
  HttpServiceResponse<Value> get(ValueMap query, SecretText key = kKey, SecretText secret = kSecret) {
    return run(service.signedGet(key, secret, QStringLiteral("/v5/order/realtime"), std::move(query)));
  }
  int retCodeOf(const HttpServiceResponse<Value>& response) const {
    return int(response.data.value_or(Value()).value(QStringLiteral("retCode")).toInt(-1));
  }

  ByBitService service;
};

TEST_F(BybitSignedRequestsTest, GetAndPostVerifyAgainstABaseThatNamesAPortAndAPath) {
  // The base's own path is dropped; its port is kept.
  ScopedEnv base("KWELT_ENDPOINT_BYBIT_SPOT_HTTP", bybit.http().url(u"/ignored/path").toString().toLatin1());
  ValueMap query;
  query[QStringLiteral("symbol")] = Value(QStringLiteral("BTCUSDT"));
  query[QStringLiteral("category")] = Value(QStringLiteral("linear"));
  EXPECT_EQ(retCodeOf(get(query)), 0);
  EXPECT_EQ(retCodeOf(get({})), 0);
  Value body = Value::object({{"category", "linear"}, {"symbol", "BTCUSDT"}, {"orderId", "1"}});
  EXPECT_EQ(retCodeOf(run(service.signedPost(kKey, kSecret, body, QStringLiteral("/v5/order/cancel")))), 0);

  ASSERT_EQ(bybit.signedCalls().size(), 3);
  for (const test::BybitSignedCall& call : bybit.signedCalls()) EXPECT_TRUE(call.verified) << call.path.toStdString();
  EXPECT_EQ(bybit.signedCalls()[0].payload, "category=linear&symbol=BTCUSDT");
  EXPECT_EQ(bybit.signedCalls()[1].payload, "");
  EXPECT_EQ(bybit.signedCalls()[2].payload, R"({"category":"linear","symbol":"BTCUSDT","orderId":"1"})");
  const test::RecordedRequest sent = bybit.http().requests().last();
  EXPECT_EQ(sent.path, "/v5/order/cancel");
  EXPECT_EQ(sent.header("X-BAPI-SIGN-TYPE"), "2");
  EXPECT_EQ(sent.header("X-BAPI-RECV-WINDOW"), "5000");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("X-BAPI-TIMESTAMP"), QByteArray::number(time.nowMs()));
}

TEST_F(BybitSignedRequestsTest, AValueHoldingAmpersandOrEqualsStaysOneParameter) {
  ValueMap query;
  query[QStringLiteral("category")] = Value(QStringLiteral("linear"));
  query[QStringLiteral("orderLinkId")] = Value(QStringLiteral("a&category=spot=x y"));
  EXPECT_EQ(retCodeOf(get(query)), 0);
  ASSERT_TRUE(bybit.signedCalls().last().verified);
  const QUrlQuery received = bybit.http().requests().last().query;
  EXPECT_EQ(received.allQueryItemValues(QStringLiteral("category")), QStringList{"linear"});
  EXPECT_EQ(received.queryItemValue(QStringLiteral("orderLinkId"), QUrl::FullyDecoded).replace(u'+', u' '),
            "a&category=spot=x y");
}

TEST_F(BybitSignedRequestsTest, RefusalsComeInBybitsCodesAndNoLineCarriesACredential) {
  const struct {
    const char* name;
    SecretText key, secret;
    qint64 serverAheadMs;
    int retCode;
  } cases[] = {
      {"unknown key", SecretText("other-key"), kSecret, 0, 10003},
      {"wrong secret", kKey, SecretText("other-secret"), 0, 10004},
      {"older than the window", kKey, kSecret, 5001, 10002},
      {"at the window's end", kKey, kSecret, 5000, 0},
      {"a second ahead", kKey, kSecret, -1000, 10002},
      {"just under a second ahead", kKey, kSecret, -999, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bybit.setTimeOffset(c.serverAheadMs);
    ValueMap query;
    query[QStringLiteral("category")] = Value(QStringLiteral("spot"));
    EXPECT_EQ(retCodeOf(get(query, c.key, c.secret)), c.retCode);
    EXPECT_EQ(bybit.signedCalls().last().retCode, c.retCode);
  }
  const QByteArray sign = bybit.http().requests().last().header("X-BAPI-SIGN");
  EXPECT_EQ(sign.size(), 64);
  for (const QString& line : printed.lines()) {
    EXPECT_FALSE(line.contains(kKey.reveal()) || line.contains(kSecret.reveal()) ||
                 line.contains(QString::fromLatin1(sign)))
        << line.toStdString();
  }
}

}  // namespace
}  // namespace kw
