#include "exchanges/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::HttpAnswer;

const SecretText kKey(QStringLiteral("test-key"));
const SecretText kSecret(QStringLiteral("test-secret"));

// The signed forms are the service's own; the tests reach them here.
class SignedBinance : public BinanceService {
 public:
  using BinanceService::signedDeleteMap;
  using BinanceService::signedGetList;
  using BinanceService::signedGetMap;
  using BinanceService::signedPostMap;
};

// What a form gave, whichever of the four it was.
struct Sent {
  Value value;
  bool ok = false;
};

using Form = std::function<QCoro::Task<Sent>(SignedBinance&, SecretText, SecretText, ValueMap)>;

template <class T>
Sent sentOf(const BinanceSignedResult<T>& r) {
  return {Value(r.value), r.ok};
}

QCoro::Task<Sent> getMap(SignedBinance& s, SecretText k, SecretText sec, ValueMap) {
  co_return sentOf(co_await s.signedGetMap(k, sec, QStringLiteral("spot_http"), QStringLiteral("/api/v3/account")));
}
QCoro::Task<Sent> getList(SignedBinance& s, SecretText k, SecretText sec, ValueMap p) {
  co_return sentOf(
      co_await s.signedGetList(k, sec, QStringLiteral("spot_http"), QStringLiteral("/api/v3/openOrders"), p));
}
QCoro::Task<Sent> postMap(SignedBinance& s, SecretText k, SecretText sec, ValueMap p) {
  co_return sentOf(co_await s.signedPostMap(k, sec, p));
}
QCoro::Task<Sent> deleteMap(SignedBinance& s, SecretText k, SecretText sec, ValueMap p) {
  co_return sentOf(co_await s.signedDeleteMap(k, sec, QStringLiteral("futures_usdt_http"),
                                              QStringLiteral("/fapi/v1/order"), p));
}

struct FormCase {
  const char* name;
  Form form;
  QByteArray method;
  QString path;
};

const FormCase kForms[] = {
    {"GET map", getMap, "GET", QStringLiteral("/api/v3/account")},
    {"GET list", getList, "GET", QStringLiteral("/api/v3/openOrders")},
    {"POST map", postMap, "POST", QStringLiteral("/fapi/v1/leverage")},
    {"DELETE map", deleteMap, "DELETE", QStringLiteral("/fapi/v1/order")},
};

ValueMap params(std::initializer_list<std::pair<QString, Value>> entries) {
  const Value map = Value::object(entries);
  return map.asMap();
}

// The manual time also stands for the monotonic clock of the time sync.
class BinanceSignedRequestsTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    setMonotonicClock(&time);
    Translations::instance().reset();
    Translation::ensureRegistered();
    binance.setTime(1'700'000'000'000);
    binance.addKey("test-key", "test-secret");
    binance.answerSigned("GET", QStringLiteral("/api/v3/account"), {HttpAnswer::json(R"({"canTrade":true})")});
    binance.answerSigned("GET", QStringLiteral("/api/v3/openOrders"), {HttpAnswer::json(R"([{"orderId":1}])")});
    binance.answerSigned("DELETE", QStringLiteral("/fapi/v1/order"), {HttpAnswer::json(R"({"status":"CANCELED"})")});
  }
  void TearDown() override {
    Translations::instance().reset();
    setMonotonicClock(nullptr);
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }

  Sent send(const FormCase& form, ValueMap p = {}, SecretText key = kKey, SecretText secret = kSecret) {
    return run(form.form(service, key, secret, p));
  }
  Value leverage(const QString& symbol, int value, SecretText key = kKey) {
    return run(service.setFuturesLeverage(key, kSecret, symbol, value));
  }

  SignedBinance service;
  CapturedDiagnostics printed;
};

TEST_F(BinanceSignedRequestsTest, EveryFormSignsWhatItSendsWithTheKeyHeader) {
  for (const FormCase& form : kForms) {
    SCOPED_TRACE(form.name);
    const qsizetype before = binance.signedCalls().size();
    // The caller's timestamp and receive window give way to the synchronised ones.
    const Sent sent = send(form, params({{"symbol", "BTCUSDT"},
                                         {"leverage", "20"},
                                         {"timestamp", "1"},
                                         {"recvWindow", "5"}}));
    ASSERT_EQ(binance.signedCalls().size(), before + 1);
    const test::BinanceSignedCall& call = binance.signedCalls().back();
    EXPECT_TRUE(call.verified) << call.errorCode;
    EXPECT_EQ(call.method, form.method);
    EXPECT_EQ(call.path, form.path);
    EXPECT_EQ(call.params.queryItemValue(QStringLiteral("recvWindow")), QStringLiteral("60000"));
    EXPECT_NE(call.params.queryItemValue(QStringLiteral("timestamp")), QStringLiteral("1"));
    EXPECT_TRUE(sent.ok);
    EXPECT_GT(sent.value.size(), 0);
  }
  EXPECT_EQ(binance.leverage(QStringLiteral("BTCUSDT")), 20);
  EXPECT_FALSE(printed.joined().contains(QStringLiteral("test-key")));
  EXPECT_FALSE(printed.joined().contains(QStringLiteral("signature")));
}

TEST_F(BinanceSignedRequestsTest, AnEmptyKeyOrSecretSendsNothing) {
  for (const FormCase& form : kForms) {
    SCOPED_TRACE(form.name);
    for (const auto& [key, secret] : {std::pair{SecretText(), kSecret}, std::pair{kKey, SecretText()}}) {
      const Sent sent = send(form, params({{"symbol", "BTCUSDT"}}), key, secret);
      EXPECT_FALSE(sent.ok);
      EXPECT_EQ(sent.value.size(), 0);
    }
  }
  EXPECT_TRUE(binance.http().requests().isEmpty());
}

TEST_F(BinanceSignedRequestsTest, AClockErrorIsRetriedOnceWithAFreshTimestampAndSignature) {
  for (const FormCase& form : kForms) {
    SCOPED_TRACE(form.name);
    BinanceTimeSync::reset();
    binance.setSkew(BinanceMarket::Spot, 0);
    binance.setSkew(BinanceMarket::UsdtFutures, 0);
    send(form);  // measures the clocks
    // The exchange's clock moves 90 s ahead after the measurement: the
    // stale timestamp falls outside the receive window.
    binance.setSkew(BinanceMarket::Spot, 90'000);
    binance.setSkew(BinanceMarket::UsdtFutures, 90'000);
    const qsizetype before = binance.signedCalls().size();
    const Sent sent = send(form, params({{"symbol", "BTCUSDT"}, {"leverage", "3"}}));
    ASSERT_EQ(binance.signedCalls().size(), before + 2);
    const auto& first = binance.signedCalls()[before];
    const auto& retry = binance.signedCalls()[before + 1];
    EXPECT_EQ(first.errorCode, -1021);
    EXPECT_TRUE(retry.verified);
    EXPECT_GT(retry.params.queryItemValue(QStringLiteral("timestamp")).toLongLong(),
              first.params.queryItemValue(QStringLiteral("timestamp")).toLongLong() + 60'000);
    EXPECT_TRUE(sent.ok);
  }
  EXPECT_EQ(printed.count(QStringLiteral("[retry-sync-time]")), 4);
  EXPECT_EQ(printed.count(QStringLiteral("[Binance][signed-get-map][retry-sync-time] path=/api/v3/account "
                                         "baseKey=spot_http error={\"code\":-1021")),
            1)
      << printed.joined().toStdString();
}

TEST_F(BinanceSignedRequestsTest, ASecondClockErrorIsTheFailure) {
  const HttpAnswer clockError =
      BinanceImitation::error(400, -1021, QStringLiteral("Timestamp for this request is outside of the recvWindow."));
  for (const FormCase& form : kForms) {
    SCOPED_TRACE(form.name);
    binance.answerSigned(form.method, form.path, {clockError});
    const qsizetype before = binance.signedCalls().size();
    const Sent sent = send(form, params({{"symbol", "BTCUSDT"}, {"leverage", "3"}}));
    EXPECT_EQ(binance.signedCalls().size(), before + 2);
    EXPECT_FALSE(sent.ok);
  }
}

TEST_F(BinanceSignedRequestsTest, AValueCannotAddOrReplaceAParameter) {
  binance.answerSigned("GET", QStringLiteral("/api/v3/openOrders"), {HttpAnswer::json("[]")});
  const Sent sent = send(kForms[1], params({{"symbol", "BTCUSDT&side=SELL"}, {"note", "a=b#c%d"}}));
  const test::BinanceSignedCall& call = binance.signedCalls().back();
  EXPECT_TRUE(call.verified);
  EXPECT_TRUE(sent.ok);
  EXPECT_FALSE(call.params.hasQueryItem(QStringLiteral("side")));
  EXPECT_EQ(call.params.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded), QStringLiteral("BTCUSDT&side=SELL"));
  EXPECT_EQ(call.params.queryItemValue(QStringLiteral("note"), QUrl::FullyDecoded), QStringLiteral("a=b#c%d"));
  EXPECT_EQ(call.params.queryItems().size(), 4);  // symbol, note, recvWindow, timestamp
}

// Failures each form reports as failed, with their documented result forms.
TEST_F(BinanceSignedRequestsTest, FailuresAreReportedAsFailed) {
  struct Case {
    const char* name;
    std::function<void(const FormCase&)> arrange;
    bool mapsKeepErrorObject;
  };
  const Case cases[] = {
      {"dropped connection", [&](const FormCase& f) { binance.failNext(f.path, HttpAnswer::dropped(), 6); }, false},
      {"server error, not JSON", [&](const FormCase& f) { binance.failNext(f.path, HttpAnswer::of(503, "down")); },
       false},
      {"Binance error", [&](const FormCase& f) {
         binance.answerSigned(f.method, f.path, {BinanceImitation::error(400, -1121, QStringLiteral("Invalid symbol."))});
       },
       true},
  };
  for (const Case& c : cases) {
    for (const FormCase& form : kForms) {
      SCOPED_TRACE(std::string(c.name) + " / " + form.name);
      c.arrange(form);
      const Sent sent = send(form, params({{"symbol", "BTCUSDT"}, {"leverage", "3"}}));
      EXPECT_FALSE(sent.ok);
      if (c.mapsKeepErrorObject && form.path != QLatin1String("/api/v3/openOrders")) {
        EXPECT_EQ(sent.value.value(QStringLiteral("code")).toInt(), -1121);
      }
      binance.answerSigned("GET", QStringLiteral("/api/v3/account"), {HttpAnswer::json(R"({"canTrade":true})")});
      binance.answerSigned("GET", QStringLiteral("/api/v3/openOrders"), {HttpAnswer::json(R"([{"orderId":1}])")});
      binance.answerSigned("DELETE", QStringLiteral("/fapi/v1/order"), {HttpAnswer::json(R"({"status":"CANCELED"})")});
      binance.answerSigned("POST", QStringLiteral("/fapi/v1/leverage"), {});
    }
  }
}

TEST_F(BinanceSignedRequestsTest, LeverageResults) {
  struct Case {
    const char* name;
    QString symbol;
    int leverage;
    std::function<void()> arrange;
    bool success;
    QString message;  // empty: not checked
    int sentLeverage;  // what the imitation holds afterwards, 0 for nothing set
  };
  const Case cases[] = {
      {"set", QStringLiteral(" btcusdt "), 20, [] {}, true, {}, 20},
      {"clamped up", QStringLiteral("ETHUSDT"), 0, [] {}, true, {}, 1},
      {"clamped down", QStringLiteral("SOLUSDT"), 200, [] {}, true, {}, 125},
      {"blank symbol", QStringLiteral("  "), 5, [] {}, false, QStringLiteral("Missing trading pair"), 0},
      {"Binance error", QStringLiteral("XRPUSDT"), 5,
       [&] {
         binance.answerSigned("POST", QStringLiteral("/fapi/v1/leverage"),
                              {BinanceImitation::error(400, -4028, QStringLiteral("Leverage 5 is not valid"))});
       },
       false, QStringLiteral("Binance error: -4028 Leverage 5 is not valid"), 0},
      {"only a message", QStringLiteral("ADAUSDT"), 5,
       [&] {
         binance.answerSigned("POST", QStringLiteral("/fapi/v1/leverage"), {HttpAnswer::json(R"({"message":"busy"})")});
       },
       false, QStringLiteral("busy"), 0},
      {"dropped connection", QStringLiteral("DOTUSDT"), 5,
       [&] { binance.failNext(QStringLiteral("/fapi/v1/leverage"), HttpAnswer::dropped(), 6); }, false,
       QStringLiteral("Binance API request failed"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    binance.answerSigned("POST", QStringLiteral("/fapi/v1/leverage"), {});
    c.arrange();
    const Value result = leverage(c.symbol, c.leverage);
    EXPECT_EQ(result.value(QStringLiteral("success")).toBool(), c.success);
    if (!c.message.isEmpty()) {
      EXPECT_EQ(result.value(QStringLiteral("message")).toString(), c.message);
    }
    if (c.success) {
      EXPECT_EQ(result.value(QStringLiteral("leverage")).toInt(), c.sentLeverage);
    }
    const QString symbol = c.symbol.trimmed().toUpper();
    if (!symbol.isEmpty()) {
      EXPECT_EQ(binance.leverage(symbol), c.sentLeverage);
    }
  }
  const qsizetype calls = binance.signedCalls().size();
  EXPECT_EQ(leverage(QStringLiteral("BTCUSDT"), 5, SecretText(QStringLiteral("  "))).value(QStringLiteral("message")).toString(),
            QStringLiteral("Account exception"));
  EXPECT_EQ(binance.signedCalls().size(), calls);
}

// An answer that arrives after its service is gone reaches the caller and
// nothing else: the rate-limit hold it would note belongs to no one now.
TEST_F(BinanceSignedRequestsTest, ARequestEndingAfterItsServiceTouchesNothing) {
  for (const FormCase& form : kForms) {
    SCOPED_TRACE(form.name);
    binance.answerSigned(form.method, form.path, {BinanceImitation::tooManyRequests().held()});
    auto late = std::make_unique<SignedBinance>();
    auto pending = test::launch(form.form(*late, kKey, kSecret, params({{"symbol", "BTCUSDT"}, {"leverage", "3"}})));
    ASSERT_TRUE(test::pumpUntil([&] { return binance.http().heldCount() == 1; }));
    late.reset();
    binance.http().releaseHeld();
    test::runToEnd(pending, time, *http);
    ASSERT_TRUE(pending->done);
    EXPECT_FALSE(test::resultOf(pending).ok);
  }
  EXPECT_EQ(printed.count(QStringLiteral("[Binance][rate-limit]")), 0) << printed.joined().toStdString();
}

// The order book of the imitation answers the service's own signed cancels.
TEST_F(BinanceSignedRequestsTest, SignedCancelsReachTheImitationsOrderBook) {
  const qint64 now = binance.serverTime(BinanceMarket::Spot);
  const auto place = [&](BinanceMarket market, const QString& action, test::BinanceParams p) {
    return binance.orders().run(market, "test-key", action, p, now);
  };
  ASSERT_TRUE(place(BinanceMarket::Spot, "order.place",
                    {{"symbol", "ETHUSDT"}, {"side", "BUY"}, {"type", "LIMIT"}, {"timeInForce", "GTC"},
                     {"price", "1000"}, {"quantity", "1"}, {"newClientOrderId", "s1"}})
                  .ok());
  const test::BinanceOrderAnswer algo =
      place(BinanceMarket::UsdtFutures, "algoOrder.place",
            {{"algoType", "CONDITIONAL"}, {"symbol", "ETHUSDT"}, {"side", "SELL"}, {"type", "STOP_MARKET"},
             {"quantity", "1"}, {"triggerPrice", "900"}, {"clientAlgoId", "a1"}});
  ASSERT_TRUE(algo.ok());

  struct Case {
    const char* name;
    QString baseKey, path;
    ValueMap params;
    bool ok;
    QString field, value;
  } cases[] = {
      {"spot cancel by client id", "spot_http", "/api/v3/order",
       params({{"symbol", "ETHUSDT"}, {"origClientOrderId", "s1"}}), true, "status", "CANCELED"},
      {"spot cancel of a cancelled order", "spot_http", "/api/v3/order",
       params({{"symbol", "ETHUSDT"}, {"origClientOrderId", "s1"}}), false, "code", "-2011"},
      {"conditional cancel", "futures_usdt_http", "/fapi/v1/algoOrder", params({{"clientAlgoId", "a1"}}), true,
       "msg", "success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(service.signedDeleteMap(kKey, kSecret, c.baseKey, c.path, c.params));
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_TRUE(binance.signedCalls().back().verified);
    const Value field = result.value.contains(c.field) ? result.value.at(c.field) : Value();
    EXPECT_EQ(field.isString() ? field.toString() : QString::number(field.toInt()), c.value);
  }
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::Spot, "test-key", true).isEmpty());
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::UsdtFutures, "test-key", true).isEmpty());
  EXPECT_FALSE(printed.joined().contains(QStringLiteral("test-secret")));
  EXPECT_FALSE(printed.joined().contains(QStringLiteral("signature")));
}

}  // namespace
}  // namespace kw
