#include "exchanges/binance/signing/binance_time_sync.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/destroyed_frame.h"
#include "support/loopback_http_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kw {
namespace {

using test::HttpAnswer;

const QString kSpot = QStringLiteral("spot_http");
const QString kFutures = QStringLiteral("futures_usdt_http");
const QString kSpotTime = QStringLiteral("/api/v3/time");
const QString kFuturesTime = QStringLiteral("/fapi/v1/time");

// A clock the test sets to any reading, backwards too.
struct SetClock final : Clock {
  qint64 ms = 0;
  qint64 nowMs() const override { return ms; }
};

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

// Both Binance clocks answered by one loopback server; wall time, monotonic
// time and the HTTP client's timers all manual.
class BinanceTimeSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();
    wall.ms = 1'000'000;
    mono.ms = 50;
    setTime(&wall, &timers);
    BinanceTimeSync::reset();
    setMonotonicClock(&mono);
    test::awaitSync(http->init());
    qputenv("KWELT_ENDPOINT_BINANCE_SPOT_HTTP", server.url(u"").toString().toUtf8());
    qputenv("KWELT_ENDPOINT_BINANCE_FUTURES_USDT_HTTP", server.url(u"").toString().toUtf8());
    // The exchange's clock runs `skew` ahead of the wall clock.
    server.setHandler([this](const test::RecordedRequest&) {
      return HttpAnswer::json(QStringLiteral(R"({"serverTime":%1})").arg(wall.ms + skew).toUtf8());
    });
  }
  void TearDown() override {
    qunsetenv("KWELT_ENDPOINT_BINANCE_SPOT_HTTP");
    qunsetenv("KWELT_ENDPOINT_BINANCE_FUTURES_USDT_HTTP");
    setMonotonicClock(nullptr);
    BinanceTimeSync::reset();
    test::pumpPending();
    ServiceRegistry::instance().reset();
    setTime(nullptr, nullptr);
  }

  void ensure(const QString& key, bool force = false) {
    test::runToResult(BinanceTimeSync::ensureSynchronized(key, force), timers, *http);
  }
  void advance(qint64 wallMs, qint64 monoMs) {
    wall.ms += wallMs;
    mono.ms += monoMs;
  }
  qsizetype timeRequests(const QString& path) const { return server.requestsTo(path).size(); }

  SetClock wall;
  SetClock mono;
  ManualScheduler timers;
  qint64 skew = 0;
  test::LoopbackHttpServer server;
  HttpService* http = nullptr;
  CapturedDiagnostics printed;
};

TEST_F(BinanceTimeSyncTest, OffsetIsMeasuredAgainstTheAnswersArrival) {
  // The answer arrives 200 ms after the request left.
  server.setHandler([this](const test::RecordedRequest&) {
    wall.ms += 200;
    mono.ms += 200;
    return HttpAnswer::json(R"({"serverTime":1000150})");
  });
  ensure(kSpot);
  EXPECT_EQ(BinanceTimeSync::offsetMs(kSpot), -50);
  EXPECT_EQ(BinanceTimeSync::currentTimestampMsCached(kSpot), 997'150);
  EXPECT_EQ(printed.count(QStringLiteral("[Binance][time-sync] baseKey=spot_http serverTime=1000150 rtt=200 "
                                         "midpoint=1000100 midpointOffset=50 offset=-50 safetyBackoff=3000 "
                                         "safeTimestamp=997150")),
            1)
      << printed.joined().toStdString();
}

// Whether a second call measures again, by how far the wall clock and the
// monotonic clock moved after the first.
TEST_F(BinanceTimeSyncTest, ReuseWhileFreshAndTheClocksAgree) {
  struct Case {
    const char* name;
    qint64 wallMs;
    qint64 monoMs;
    bool force;
    bool measuresAgain;
  };
  const Case cases[] = {
      {"soon after", 1000, 1000, false, false},
      {"at the end of the window", 120'000, 120'000, false, false},
      {"past the window", 120'001, 120'001, false, true},
      {"wall set forward 500 ms", 10'500, 10'000, false, false},
      {"wall set forward 501 ms", 10'501, 10'000, false, true},
      {"wall set back 600 ms", 9'400, 10'000, false, true},
      {"wall before the measurement", -1, 0, false, true},
      {"forced", 0, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BinanceTimeSync::reset();
    server.clearRequests();
    ensure(kSpot);
    advance(c.wallMs, c.monoMs);
    ensure(kSpot, c.force);
    EXPECT_EQ(timeRequests(kSpotTime), c.measuresAgain ? 2 : 1);
  }
}

TEST_F(BinanceTimeSyncTest, OneSharedMeasurementPerKeyWithTheClocksApart) {
  server.setHandler([this](const test::RecordedRequest& request) {
    const qint64 serverTime = wall.ms + (request.path == kSpotTime ? 5000 : -7000);
    return HttpAnswer::json(QStringLiteral(R"({"serverTime":%1})").arg(serverTime).toUtf8());
  });
  auto spotA = test::launch(BinanceTimeSync::ensureSynchronized(kSpot));
  auto spotB = test::launch(BinanceTimeSync::currentTimestampMs(kSpot));
  auto spotForced = test::launch(BinanceTimeSync::ensureSynchronized(kSpot, true));  // joins
  auto futures = test::launch(BinanceTimeSync::ensureSynchronized(kFutures));
  test::runToEnd(spotA, timers, *http);
  test::runToEnd(spotB, timers, *http);
  test::runToEnd(spotForced, timers, *http);
  test::runToEnd(futures, timers, *http);
  EXPECT_EQ(timeRequests(kSpotTime), 1);
  EXPECT_EQ(timeRequests(kFuturesTime), 1);
  EXPECT_EQ(test::resultOf(spotB), wall.ms + 5000 - 3000);
  EXPECT_EQ(BinanceTimeSync::currentTimestampMsCached(kFutures), wall.ms - 7000 - 3000);
}

// The first caller's task destroyed while its measurement is on the wire
// (as a compiler that destroys a task twice does): the others still get
// that measurement, and a later call measures afresh.
TEST_F(BinanceTimeSyncTest, ACallerDestroyedWhileTheMeasurementRunsLeavesTheOthersTheirAnswer) {
  skew = 5000;
  server.setHandler([this](const test::RecordedRequest&) {
    return HttpAnswer::json(QStringLiteral(R"({"serverTime":%1})").arg(wall.ms + skew).toUtf8()).held();
  });
  auto first = BinanceTimeSync::ensureSynchronized(kSpot);
  auto second = test::launch(BinanceTimeSync::ensureSynchronized(kSpot));
  auto third = test::launch(BinanceTimeSync::currentTimestampMs(kSpot));
  ASSERT_TRUE(test::pumpUntil([this] { return server.heldCount() == 1; }));
  test::destroySuspendedFrame(first);
  server.releaseHeld();
  test::runToEnd(second, timers, *http);
  test::runToEnd(third, timers, *http);
  EXPECT_NO_THROW(test::resultOf(second));
  EXPECT_EQ(test::resultOf(third), wall.ms + 5000 - 3000);
  EXPECT_EQ(timeRequests(kSpotTime), 1);

  server.setHandler([this](const test::RecordedRequest&) {
    return HttpAnswer::json(QStringLiteral(R"({"serverTime":%1})").arg(wall.ms + skew).toUtf8());
  });
  ensure(kSpot, true);
  EXPECT_EQ(timeRequests(kSpotTime), 2);
}

// A time answer without a positive server time changes nothing, so the
// next call measures again.
TEST_F(BinanceTimeSyncTest, ServerTimeForms) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    std::optional<qint64> offset;
    bool errorLine;
  };
  const Case cases[] = {
      {"number", HttpAnswer::json(R"({"serverTime":1000400})"), 400, false},
      {"decimal text", HttpAnswer::json(R"({"serverTime":" 1000400 "})"), 400, false},
      {"the other name", HttpAnswer::json(R"({"server_time":999000})"), -1000, false},
      {"a real", HttpAnswer::json(R"({"serverTime":1000400.9})"), 400, false},
      {"zero", HttpAnswer::json(R"({"serverTime":0})"), std::nullopt, false},
      {"neither field", HttpAnswer::json(R"({"time":1000400})"), std::nullopt, false},
      {"unreadable", HttpAnswer::json(R"({"serverTime":"soon"})"), std::nullopt, false},
      {"not JSON", HttpAnswer::malformed(), std::nullopt, false},
      {"an error status", HttpAnswer::json(R"({"code":-1003,"msg":"Too many requests"})", 429), std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BinanceTimeSync::reset();
    server.clearRequests();
    printed.clear();
    server.answer("GET", kSpotTime, {c.answer, HttpAnswer::json(R"({"serverTime":1000000})")});
    ensure(kSpot);
    EXPECT_EQ(BinanceTimeSync::offsetMs(kSpot), c.offset);
    EXPECT_EQ(printed.count(QStringLiteral("[Binance][time-sync][error] baseKey=spot_http error=")),
              c.errorLine ? 1 : 0);
    ensure(kSpot);
    EXPECT_EQ(timeRequests(kSpotTime), c.offset ? 1 : 2);
    server.answer("GET", kSpotTime, QList<HttpAnswer>{});
  }
}

TEST_F(BinanceTimeSyncTest, AMissingEndpointIsTheOneFailurePassedOn) {
  EXPECT_THROW(ensure(QStringLiteral("no_such_http")), Error);
  EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(BinanceTimeSyncTest, ClockErrorsForgetTheMeasurementAndAheadErrorsLowerTheOffset) {
  skew = 2000;
  ensure(kSpot);
  BinanceTimeSync::recordTimestampError(
      kSpot, jsonValue(R"({"code":-1021,"msg":"Timestamp for this request is outside of the recvWindow."})"));
  EXPECT_EQ(BinanceTimeSync::offsetMs(kSpot), 2000);
  ensure(kSpot);
  EXPECT_EQ(timeRequests(kSpotTime), 2);

  BinanceTimeSync::recordTimestampError(
      kSpot, jsonValue(R"({"code":-1021,"msg":"Timestamp for this request was 1000ms ahead of the server's time."})"));
  EXPECT_EQ(BinanceTimeSync::offsetMs(kSpot), -1000);
  EXPECT_EQ(BinanceTimeSync::offsetMs(kFutures), std::nullopt);

  // Until a measurement succeeds, each ahead error lowers it again.
  server.answer("GET", kSpotTime, HttpAnswer::of(503));
  ensure(kSpot);
  BinanceTimeSync::recordTimestampError(kSpot, Value(QStringLiteral("... ahead of the server's time.")));
  EXPECT_EQ(BinanceTimeSync::offsetMs(kSpot), -4000);
  EXPECT_EQ(BinanceTimeSync::currentTimestampMsCached(kSpot), wall.ms - 4000 - 3000);
  EXPECT_EQ(timeRequests(kSpotTime), 3);
}

TEST(BinanceTimeSyncErrors, ClockAndAheadErrors) {
  struct Case {
    Value error;
    bool clock;
    bool ahead;
  };
  const Case cases[] = {
      {jsonValue(R"({"code":-1021})"), true, false},
      {jsonValue(R"({"code":" -1021 "})"), true, false},
      {jsonValue(R"({"status":400,"error":{"code":-1021}})"), true, false},
      {jsonValue(
           R"({"status":400,"error":{"code":-1000,"msg":"Timestamp for this request was ahead of the server's time."}})"),
       true, true},
      {jsonValue(R"({"code":-1021,"msg":"Timestamp for this request was 1000ms ahead of the server's time."})"), true,
       true},
      {jsonValue(R"({"code":-1022,"message":"recvWindow must be less than 60000"})"), true, false},
      {jsonValue(R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})"), false, false},
      {Value(QStringLiteral("HTTP 400: -1021 outside of the recvWindow")), true, false},
      {Value(QStringLiteral("connection refused")), false, false},
      {Value(qint64(-1021)), true, false},
      {Value(), false, false},
      {jsonValue(R"([{"code":-1021}])"), true, false},  // read as its text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::writeText(c.error).toStdString());
    EXPECT_EQ(BinanceTimeSync::isTimestampError(c.error), c.clock);
    BinanceTimeSync::reset();
    BinanceTimeSync::recordTimestampError(kSpot, c.error);
    EXPECT_EQ(BinanceTimeSync::offsetMs(kSpot), c.ahead ? std::optional<qint64>(-3000) : std::nullopt);
  }
  BinanceTimeSync::reset();
}

TEST(BinanceTimeSyncErrors, AnHttpFailureIsReadByItsBody) {
  HttpServiceResponse<Value> answer;
  answer.statusCode = 400;
  answer.body =
      QStringLiteral(R"({"code":-1021,"msg":"Timestamp for this request was 1000ms ahead of the server's time."})");
  const HttpFailure withBody(HttpFailureKind::badResponse, nullptr, answer);
  const HttpFailure bare(HttpFailureKind::connectionError, nullptr, std::nullopt);
  EXPECT_TRUE(BinanceTimeSync::isTimestampError(withBody));
  EXPECT_FALSE(BinanceTimeSync::isTimestampError(bare));
  BinanceTimeSync::reset();
  BinanceTimeSync::recordTimestampError(kSpot, withBody);
  EXPECT_EQ(BinanceTimeSync::offsetMs(kSpot), -3000);
  BinanceTimeSync::recordTimestampError(kFutures, bare);
  EXPECT_EQ(BinanceTimeSync::offsetMs(kFutures), std::nullopt);
  BinanceTimeSync::reset();
}

}  // namespace
}  // namespace kw
