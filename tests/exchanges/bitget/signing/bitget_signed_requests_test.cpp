#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/bitget/bitget_imitation.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kw {
namespace {

using test::BitgetImitation;
using test::HttpAnswer;

// A clock the test sets to any reading.
struct SetClock final : Clock {
  qint64 ms = 0;
  qint64 nowMs() const override { return ms; }
};

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

const QString kTimePath = QStringLiteral("/api/v2/public/time");
const QString kOrders = QStringLiteral("/api/v2/mix/order/orders-pending");
const QString kPlace = QStringLiteral("/api/v2/mix/order/place-order");

// BitGetService's signed requests and its clock against the imitation,
// reached on its own port; wall time and the client's timers manual.
class BitgetSignedRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();
    wall.ms = 1'700'000'000'000;
    setTime(&wall, &timers);
    BitgetTimeSync::reset();
    test::awaitSync(http->init());
    env.emplace(bitget.endpointEnvironment());
    bitget.addKey("the-key", "the-secret", "the-phrase");
    service = std::make_unique<BitGetService>();
  }
  void TearDown() override {
    service.reset();
    BitgetTimeSync::reset();
    test::pumpPending();
    ServiceRegistry::instance().reset();
    env.reset();
    setTime(nullptr, nullptr);
  }

  HttpServiceResponse<Value> get(const QString& path, ValueMap query = {}) {
    return test::runToResult(service->signedGet(key, phrase, secret, path, std::move(query)), timers, *http);
  }
  int timeRequests() const { return bitget.timeRequests(); }

  SetClock wall;
  ManualScheduler timers;
  BitgetImitation bitget;
  std::optional<test::ScopedEnv> env;
  HttpService* http = nullptr;
  std::unique_ptr<BitGetService> service;
  SecretText key{QStringLiteral("the-key")};
  SecretText phrase{QStringLiteral("the-phrase")};
  SecretText secret{QStringLiteral("the-secret")};
  CapturedDiagnostics printed;
};

TEST_F(BitgetSignedRequestTest, ASignedGetVerifiesOnTheServerClockAndNoValueAddsAParameter) {
  bitget.setSkew(50'000);  // outside the exchange's window for the bare local clock
  bitget.answerSigned("GET", kOrders, {HttpAnswer::json(R"({"code":"00000","msg":"success","data":[]})")});
  const auto answer = get(kOrders, {{QStringLiteral("symbol"), Value(QStringLiteral("BTCUSDT&productType=x"))},
                                    {QStringLiteral("productType"), Value(QStringLiteral("USDT-FUTURES"))}});
  EXPECT_EQ(answer.statusCode, 200);
  ASSERT_EQ(bitget.signedCalls().size(), 1);
  const test::BitgetSignedCall& call = bitget.signedCalls()[0];
  EXPECT_TRUE(call.verified) << call.code.toStdString();
  EXPECT_EQ(call.locale, QByteArray("en-US"));
  EXPECT_EQ(call.timestamp.toLongLong(), bitget.serverTime() - 500);
  const test::RecordedRequest& sent = bitget.http().requestsTo(kOrders).at(0);
  EXPECT_EQ(sent.query.queryItems().size(), 2);
  EXPECT_EQ(sent.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("BTCUSDT&productType=x"));
  EXPECT_EQ(timeRequests(), 1);
}

TEST_F(BitgetSignedRequestTest, ASignedPostSendsTheBodyItSigned) {
  bitget.answerSigned("POST", kPlace, {HttpAnswer::json(R"({"code":"00000","msg":"success","data":{}})")});
  const Value body = jsonValue(R"({"symbol":"BTCUSDT","productType":"USDT-FUTURES","size":"0.01"})");
  test::runToResult(service->signedPost(key, phrase, secret, body, kPlace), timers, *http);
  ASSERT_EQ(bitget.signedCalls().size(), 1);
  EXPECT_TRUE(bitget.signedCalls()[0].verified) << bitget.signedCalls()[0].code.toStdString();
  EXPECT_EQ(bitget.signedCalls()[0].body, json::write(body));
}

// A refused timestamp, as an error status or inside a 200 answer, makes
// one forced measurement and one resigned attempt; a second refusal is the
// caller's as it came.
TEST_F(BitgetSignedRequestTest, ATimestampRefusalIsResignedOnceOnAFreshClock) {
  struct Case {
    const char* name;
    QList<HttpAnswer> script;
    int signedCalls;
    const char* line;
  };
  const HttpAnswer refusedIn200 = HttpAnswer::json(R"({"code":"40008","msg":"Request timestamp expired"})");
  const HttpAnswer accepted = HttpAnswer::json(R"({"code":"00000","msg":"success","data":[]})");
  const Case cases[] = {
      {"refused with 400 by the clock", {accepted}, 2, " timestamp expired, force refresh and retry"},
      {"refused inside an answer", {refusedIn200, accepted}, 2, " response timestamp expired, force refresh and retry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitgetTimeSync::reset();
    bitget.setSkew(0);
    get(kOrders);  // measures; the offset stays fresh for two minutes
    bitget.setSkew(c.script.size() == 1 ? 60'000 : 0);
    bitget.answerSigned("GET", kOrders, c.script);
    const qsizetype before = bitget.signedCalls().size();
    const int measured = timeRequests();
    printed.clear();
    const auto answer = get(kOrders);
    EXPECT_EQ(bitget.signedCalls().size() - before, c.signedCalls);
    EXPECT_TRUE(bitget.signedCalls().back().verified);
    EXPECT_EQ(answer.data.value_or(Value()).value(QStringLiteral("code")).toString(), QStringLiteral("00000"));
    EXPECT_EQ(timeRequests(), measured + 1);
    EXPECT_EQ(printed.count(QStringLiteral("[Bitget][time-sync] GET ") + kOrders + QString::fromLatin1(c.line)), 1)
        << printed.joined().toStdString();
  }
  const QString lines = printed.joined();
  for (const char* secretText : {"the-key", "the-secret", "the-phrase"}) EXPECT_FALSE(lines.contains(QLatin1String(secretText)));
}

TEST_F(BitgetSignedRequestTest, ASecondRefusalReachesTheCaller) {
  bitget.answerSigned("GET", kOrders, {HttpAnswer::json(R"({"code":"40008","msg":"Request timestamp expired"})")});
  const auto answer = get(kOrders);
  EXPECT_EQ(answer.data.value_or(Value()).value(QStringLiteral("code")).toString(), QStringLiteral("40008"));
  EXPECT_EQ(bitget.signedCalls().size(), 2);
  EXPECT_EQ(timeRequests(), 2);
}

TEST_F(BitgetSignedRequestTest, TheOffsetIsMeasuredAtTheRequestsMidpoint) {
  wall.ms = 1'000;
  bitget.failNext(kTimePath, HttpAnswer::json(R"({"code":"00000","msg":"success","data":{"serverTime":"5000"}})").held());
  auto measuring = test::launch(BitgetTimeSync::ensureSynchronized(bitget.restBase()));
  ASSERT_TRUE(test::pumpUntil([&] { return bitget.http().heldCount() == 1; }));
  wall.ms = 1'201;
  bitget.http().releaseHeld();
  test::runToEnd(measuring, timers, *http);
  EXPECT_EQ(BitgetTimeSync::offsetMs(bitget.restBase()), 3'900);
  wall.ms = 2'000;
  EXPECT_EQ(BitgetTimeSync::currentTimestampMsCached(bitget.restBase()), 5'400);
}

TEST_F(BitgetSignedRequestTest, SignedRequestsStartedTogetherShareOneTimeRequest) {
  auto first = test::launch(service->signedGet(key, phrase, secret, kOrders, {}));
  auto second = test::launch(service->signedGet(key, phrase, secret, kOrders, {}));
  test::runToEnd(first, timers, *http);
  test::runToEnd(second, timers, *http);
  EXPECT_EQ(timeRequests(), 1);
  EXPECT_EQ(bitget.signedCalls().size(), 2);
}

// A time request that fails or names no server time stores nothing: the
// signed request goes out on the bare local clock, and the next one
// measures again.
TEST_F(BitgetSignedRequestTest, AFailedTimeRequestLeavesTheClockAsItWas) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    bool errorLine;
  };
  const Case cases[] = {
      {"no server time", BitgetImitation::timeWithoutServerTime(), false},
      {"not JSON", HttpAnswer::malformed(), false},
      {"an error status", HttpAnswer::of(503), true},
      {"too many requests", BitgetImitation::tooManyRequests(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitgetTimeSync::reset();
    printed.clear();
    bitget.failNext(kTimePath, c.answer);
    const qsizetype before = bitget.signedCalls().size();
    get(kOrders);
    EXPECT_EQ(BitgetTimeSync::offsetMs(bitget.restBase()), std::nullopt);
    EXPECT_EQ(bitget.signedCalls().size(), before + 1);
    EXPECT_EQ(printed.count(QStringLiteral("[Bitget][time-sync][error] baseUrl=")), c.errorLine ? 1 : 0)
        << printed.joined().toStdString();
    const int measured = timeRequests();
    get(kOrders);
    EXPECT_EQ(timeRequests(), measured + 1);
  }
}

TEST(BitgetTimeSyncTest, BaseUrlKeys) {
  test::ScopedEnv env("KWELT_ENDPOINT_BITGET_SPOT_HTTP", QByteArray("http://127.0.0.1:7001/base/"));
  struct Case {
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      {" https://api.bitget.com/ ", "https://api.bitget.com"},
      {"https://api.bitget.com:443/api/v2?x=1", "https://api.bitget.com"},
      {"http://127.0.0.1:8080/api/", "http://127.0.0.1:8080"},
      {"https://api.bitget.com:8443", "https://api.bitget.com:8443"},
      // Blank or unusable: the built-in base, through the table's overrides.
      {"", "http://127.0.0.1:7001"},
      {"not a url", "http://127.0.0.1:7001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BitgetTimeSync::normalizeBaseUrl(QString::fromLatin1(c.text)), QString::fromLatin1(c.key));
  }
}

TEST(BitgetTimeSyncTest, ServerTimeForms) {
  struct Case {
    const char* answer;
    std::optional<qint64> serverTime;
  };
  const Case cases[] = {
      {R"({"data":{"serverTime":"1688008631614"},"requestTime":1})", 1688008631614},
      {R"({"data":{"server_time":1688008631614.9}})", 1688008631614},
      {R"({"code":"00000","requestTime":1688008631000})", 1688008631000},
      {R"({"data":{"serverTime":0},"serverTime":"42"})", 42},
      {R"({"data":{}})", std::nullopt},
      {R"("1688008631614")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(BitgetTimeSync::extractServerTime(jsonValue(c.answer)), c.serverTime);
  }
}

TEST(BitgetTimeSyncTest, TimestampRefusals) {
  struct Case {
    const char* value;
    bool refused;
  };
  const Case cases[] = {
      {R"({"code":"40008","msg":"x"})", true},
      {R"({"status":40008})", true},
      {R"({"code":"40009","msg":"Request Timestamp Expired"})", true},
      {R"({"error":{"code":"40008"}})", true},
      {R"({"error":{"msg":"timestamp expired"}})", true},
      {R"({"code":"40009","msg":"sign signature error"})", false},
      {R"("HTTP 400: 40008")", true},
      {R"(null)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(BitgetTimeSync::isTimestampError(jsonValue(c.value)), c.refused);
  }
}

}  // namespace
}  // namespace kw
