// The account list fetches against the loopback Binance: open orders with
// their lists and conditional orders, histories and positions from the
// order desk, the failure rules and the back-off after 429 and 418.
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_row_expectations.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"
#include "services/settings/config_service.h"
#include "support/scoped_locale.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::HttpAnswer;
using test::RecordedRequest;

const QByteArray kKey = "rest-lists-key-3c1e";
const QByteArray kSecret = "rest-lists-secret-77a0";

struct Fetched {
  ValueList rows;
  std::optional<QString> error;
};

QCoro::Task<Fetched> capture(QCoro::Task<ValueList> task) {
  Fetched out;
  try {
    out.rows = co_await std::move(task);
  } catch (const std::exception& error) {
    out.error = QString::fromUtf8(error.what());
  }
  co_return out;
}

class BinanceAccountFetchTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    service = &ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    binance.addKey(kKey, kSecret);
  }
  void TearDown() override {
    const QString output = diagnostics.joined();
    EXPECT_FALSE(output.contains(QString::fromLatin1(kKey)));
    EXPECT_FALSE(output.contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(output.contains(QLatin1String("signature=")));
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }

  using Fetch = QCoro::Task<ValueList> (BinanceService::*)(SecretText, SecretText, SecretText, CallContext);
  Fetched fetch(Fetch member, CallContext context = {}) {
    QCoro::Task<ValueList> task = (service->*member)(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                                     SecretText(QString::fromLatin1(kSecret)), context);
    Fetched out = run(capture(std::move(task)));
    if (out.error) {
      EXPECT_FALSE(out.error->contains(QString::fromLatin1(kKey)));
      EXPECT_FALSE(out.error->contains(QLatin1String("signature")));
    }
    return out;
  }
  void place(BinanceMarket market, const QString& action, test::BinanceParams params) {
    const test::BinanceOrderAnswer answer = binance.orders().run(market, kKey, action, params, kw::clock().nowMs());
    ASSERT_TRUE(answer.ok()) << answer.body.toStdString();
  }
  QStringList paths() const {
    QStringList out;
    for (const test::BinanceSignedCall& call : binance.signedCalls()) {
      out << call.path + (call.params.hasQueryItem(QStringLiteral("symbol"))
                              ? u'?' + call.params.queryItemValue(QStringLiteral("symbol"))
                              : QString());
    }
    return out;
  }
  // Requests that reached the wire, the clock's own left out.
  qsizetype signedWire() {
    qsizetype count = 0;
    for (const RecordedRequest& request : binance.http().requests()) count += !request.path.endsWith(u"/time");
    return count;
  }
  static QStringList column(const ValueList& rows, const char* key) {
    QStringList out;
    for (const Value& row : rows) out << binance::valueText(row.value(QLatin1String(key)));
    return out;
  }

  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  BinanceService* service = nullptr;
  ConfigService* config = nullptr;
};

TEST_F(BinanceAccountFetchTest, SpotOpenOrdersShowEachListAsOneRow) {
  place(BinanceMarket::Spot, QStringLiteral("order.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "BUY"},
         {"type", "LIMIT"},
         {"timeInForce", "GTC"},
         {"quantity", "1"},
         {"price", "100"},
         {"newClientOrderId", "plain-1"}});
  place(BinanceMarket::Spot, QStringLiteral("orderList.place.otoco"),
        {{"symbol", "BTCUSDT"},
         {"listClientOrderId", "grp_list"},
         {"workingType", "LIMIT"},
         {"workingSide", "BUY"},
         {"workingPrice", "100"},
         {"workingQuantity", "1"},
         {"workingTimeInForce", "GTC"},
         {"workingClientOrderId", "grp_main"},
         {"pendingSide", "SELL"},
         {"pendingQuantity", "1"},
         {"pendingAboveType", "TAKE_PROFIT"},
         {"pendingAboveStopPrice", "110"},
         {"pendingAboveClientOrderId", "grp_tp"},
         {"pendingBelowType", "STOP_LOSS"},
         {"pendingBelowStopPrice", "95"},
         {"pendingBelowClientOrderId", "grp_sl"}});
  const Fetched open = fetch(&BinanceService::fetchSpotOpenOrders);
  ASSERT_FALSE(open.error) << open.error->toStdString();
  EXPECT_EQ(paths(), (QStringList{"/api/v3/openOrders", "/api/v3/openOrderList"}));
  ASSERT_EQ(open.rows.size(), 2u);
  const auto list = std::find_if(open.rows.begin(), open.rows.end(),
                                 [](const Value& r) { return r.value(QStringLiteral("isGrouped")).toBool(); });
  ASSERT_NE(list, open.rows.end());
  test::expectRowKeys(*list,
                      {{{"clientOrderId", "grp_main"},
                        {"takeProfitPrice", 110.0},
                        {"stopLossPrice", 95.0},
                        {"groupedOrderCount", 3},
                        {"orderListId", list->value(QStringLiteral("orderListId"))}},
                       // The open-order form names the list by its id only.
                       {"listClientOrderId"}},
                      "the list");
  EXPECT_TRUE(list->value(QStringLiteral("groupKey")).toString().startsWith(QLatin1String("binance:spot:list:")));
  EXPECT_NE(list->value(QStringLiteral("groupKey")), Value("binance:spot:list:grp_list")) << "named by the list id";
}

TEST_F(BinanceAccountFetchTest, SpotHistoriesGoSymbolBySymbolOnce) {
  config->chartSymbols().assign({QStringLiteral("btcusdt"), QStringLiteral("BTCUSDT "), QStringLiteral("ethusdt")});
  place(BinanceMarket::Spot, QStringLiteral("order.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "BUY"},
         {"type", "LIMIT"},
         {"timeInForce", "GTC"},
         {"quantity", "2"},
         {"price", "100"},
         {"newClientOrderId", "h-1"}});
  const qint64 orderId = binance.ordersOf(BinanceMarket::Spot, kKey).front().orderId;
  binance.fillSpotOrder(kKey, orderId, QStringLiteral("99.5"));

  const Fetched orders = fetch(&BinanceService::fetchSpotOrderHistory);
  const Fetched trades = fetch(&BinanceService::fetchSpotTradeHistory);
  ASSERT_FALSE(orders.error || trades.error);
  EXPECT_EQ(paths(), (QStringList{"/api/v3/allOrders?BTCUSDT", "/api/v3/allOrders?ETHUSDT", "/api/v3/myTrades?BTCUSDT",
                                  "/api/v3/myTrades?ETHUSDT"}));
  EXPECT_EQ(column(orders.rows, "status"), QStringList{"FILLED"});
  ASSERT_EQ(trades.rows.size(), 1u);
  test::expectRowKeys(trades.rows.front(),
                      {{{"side", "BUY"}, {"price", "99.5"}, {"qty", "2"}, {"orderId", orderId}}, {}}, "the trade");

  // A symbol the exchange does not list: no rows for it, a line, and the rest goes on.
  binance.failNext(QStringLiteral("/api/v3/allOrders"), BinanceImitation::error(400, -1121, "Invalid symbol."));
  const Fetched unlisted = fetch(&BinanceService::fetchSpotOrderHistory);
  EXPECT_FALSE(unlisted.error);
  EXPECT_TRUE(unlisted.rows.empty()) << "BTCUSDT answered 400, ETHUSDT holds nothing";
  EXPECT_EQ(diagnostics.count(QStringLiteral("Binance signed GET error(path=/api/v3/allOrders)")), 1);

  config->chartSymbols().assign({});
  const qsizetype calls = binance.signedCalls().size();
  EXPECT_TRUE(fetch(&BinanceService::fetchSpotOrderHistory).rows.empty());
  EXPECT_EQ(binance.signedCalls().size(), calls) << "no symbols, no requests";
}

TEST_F(BinanceAccountFetchTest, FuturesOpenOrdersJoinConditionalOrdersOfEverySymbolInPlay) {
  config->futuresChartSymbols().assign({Value::object({{"symbol", "ethusdt"}, {"mode", "USDT"}})});
  binance.setPositions(kKey, {QJsonObject{{"symbol", "SOLUSDT"}, {"positionAmt", "3"}},
                              QJsonObject{{"symbol", "XRPUSDT"}, {"positionAmt", "0.000"}}});
  place(BinanceMarket::UsdtFutures, QStringLiteral("order.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "BUY"},
         {"type", "LIMIT"},
         {"timeInForce", "GTC"},
         {"quantity", "0.5"},
         {"price", "60000"},
         {"newClientOrderId", "jv_otsl_ab_main"}});
  place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "SELL"},
         {"type", "STOP_MARKET"},
         {"algoType", "CONDITIONAL"},
         {"triggerPrice", "55000"},
         {"closePosition", "true"},
         {"clientAlgoId", "jv_otsl_ab_sl"}});
  place(BinanceMarket::UsdtFutures, QStringLiteral("algoOrder.place"),
        {{"symbol", "SOLUSDT"},
         {"side", "SELL"},
         {"type", "TAKE_PROFIT_MARKET"},
         {"algoType", "CONDITIONAL"},
         {"triggerPrice", "200"},
         {"quantity", "3"},
         {"reduceOnly", "true"},
         {"clientAlgoId", "sol-tp"}});

  const Fetched open = fetch(&BinanceService::fetchFuturesOpenOrders);
  ASSERT_FALSE(open.error) << open.error->toStdString();
  EXPECT_EQ(paths(), (QStringList{"/fapi/v1/openOrders", "/fapi/v3/positionRisk", "/fapi/v1/openAlgoOrders?BTCUSDT",
                                  "/fapi/v1/openAlgoOrders?ETHUSDT", "/fapi/v1/openAlgoOrders?SOLUSDT"}));
  EXPECT_EQ(column(open.rows, "clientOrderId"), (QStringList{"jv_otsl_ab_main", "jv_otsl_ab_sl", "sol-tp"}));
  EXPECT_EQ(column(open.rows, "groupKey"), (QStringList{"jv_otsl_ab", "jv_otsl_ab", ""}));
  test::expectRowKeys(open.rows[0], {{{"qty", 30000.0}, {"baseQty", 0.5}, {"isAlgo", false}}, {"marginType"}}, "plain");
  test::expectRowKeys(open.rows[1], {{{"stopLossPrice", 55000.0}, {"isAlgo", true}}, {}}, "stop");
  test::expectRowKeys(open.rows[2], {{{"takeProfitPrice", 200.0}, {"qty", 3.0}}, {}}, "take-profit");
}

TEST_F(BinanceAccountFetchTest, FuturesHistoryAndPositionsComeFromTheAccount) {
  config->futuresChartSymbols().assign({Value::object({{"symbol", "BTCUSDT"}, {"mode", "USDT"}}),
                                        Value::object({{"symbol", "DOGEUSDT"}, {"mode", ""}})});
  place(BinanceMarket::UsdtFutures, QStringLiteral("order.place"),
        {{"symbol", "BTCUSDT"},
         {"side", "SELL"},
         {"type", "LIMIT"},
         {"timeInForce", "GTC"},
         {"quantity", "2"},
         {"price", "70000"},
         {"newClientOrderId", "hist-1"}});
  // A symbol the exchange does not know answers 400: an empty history, no line.
  binance.failNext(QStringLiteral("/fapi/v1/allOrders"), BinanceImitation::error(400, -1121, "Invalid symbol."));
  const Fetched history = fetch(&BinanceService::fetchFuturesOrderHistory);
  ASSERT_FALSE(history.error) << history.error->toStdString();
  EXPECT_TRUE(history.rows.empty()) << "the first symbol's 400 lists nothing";
  const Fetched again = fetch(&BinanceService::fetchFuturesOrderHistory);
  EXPECT_EQ(column(again.rows, "clientOrderId"), QStringList{"hist-1"});
  EXPECT_EQ(diagnostics.count(QStringLiteral("signed GET error")), 0);

  binance.setPositions(kKey, {QJsonObject{{"symbol", "BTCUSDT"},
                                          {"positionSide", "SHORT"},
                                          {"positionAmt", "-0.5"},
                                          {"entryPrice", "64123.456789"},
                                          {"isolatedMargin", "120"},
                                          {"unRealizedProfit", "-20"},
                                          {"maintMargin", "5"},
                                          {"notional", "-1000"},
                                          {"initialMargin", "100"}},
                              QJsonObject{{"symbol", "ETHUSDT"}, {"positionAmt", "0.000"}}});
  // The leverage is the symbol's configuration: the exchange's default 20 here.
  const Fetched positions = fetch(&BinanceService::fetchFuturesPositions);
  ASSERT_EQ(positions.rows.size(), 1u);
  test::expectRowKeys(positions.rows.front(),
                      {{{"side", "SELL"},
                        {"qty", 0.5},
                        {"openAvgPrice", 64123.456789},
                        {"marginRatio", 0.05},
                        {"leverage", 20.0},
                        {"marginType", "ISOLATED"}},
                       {}},
                      "the short");
  EXPECT_EQ(paths().mid(paths().size() - 2), (QStringList{"/fapi/v3/positionRisk", "/fapi/v1/symbolConfig"}));

  // Without the configuration the positions still come, their leverage worked out from the margin.
  binance.failNext(QStringLiteral("/fapi/v1/symbolConfig"), HttpAnswer::of(500));
  const Fetched unconfigured = fetch(&BinanceService::fetchFuturesPositions);
  ASSERT_FALSE(unconfigured.error);
  ASSERT_EQ(unconfigured.rows.size(), 1u);
  EXPECT_EQ(unconfigured.rows.front().get("leverage").toDouble(), 10.0);
}

TEST_F(BinanceAccountFetchTest, AnAccountWithNothingInPlayAsksForNoConditionalOrders) {
  const Fetched open = fetch(&BinanceService::fetchFuturesOpenOrders);
  ASSERT_FALSE(open.error);
  EXPECT_TRUE(open.rows.empty());
  EXPECT_EQ(paths(), (QStringList{"/fapi/v1/openOrders", "/fapi/v3/positionRisk"}));
}

TEST_F(BinanceAccountFetchTest, ConditionalOrdersAreAskedForThirtySymbolsAndListedOnce) {
  QList<QJsonObject> positions;
  for (int i = 0; i < 35; ++i) positions.append({{"symbol", QStringLiteral("S%1USDT").arg(i)}, {"positionAmt", "1"}});
  binance.setPositions(kKey, positions);
  // Every symbol answers the same: one order with an id, two without.
  binance.answerSigned("GET", QStringLiteral("/fapi/v1/openAlgoOrders"),
                       {HttpAnswer::json(R"([{"algoId":5,"symbol":"S0USDT","orderType":"STOP_MARKET"},)"
                                         R"({"symbol":"S0USDT","orderType":"STOP_MARKET"},)"
                                         R"({"symbol":"S0USDT","orderType":"TAKE_PROFIT_MARKET"}])")});
  const Fetched open = fetch(&BinanceService::fetchFuturesOpenOrders);
  ASSERT_FALSE(open.error) << open.error->toStdString();
  QStringList asked;
  for (const QString& path : paths())
    if (path.startsWith(QLatin1String("/fapi/v1/openAlgoOrders?"))) asked << path.section(u'?', 1);
  ASSERT_EQ(asked.size(), 30);
  EXPECT_EQ(asked.front(), QStringLiteral("S0USDT"));
  EXPECT_EQ(asked.back(), QStringLiteral("S29USDT"));
  EXPECT_EQ(column(open.rows, "orderId").count(QStringLiteral("5")), 1) << "one order under many symbols";
  EXPECT_EQ(open.rows.size(), 1u + 2 * 30) << "orders without ids are never repeats";
}

// What a failed signed request makes of a fetch: it throws, so the caller
// keeps its rows, except for the per-symbol 400 that means "no such symbol".
TEST_F(BinanceAccountFetchTest, AFailedSignedRequestFailsTheFetch) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    int times;
    bool throws;
  } cases[] = {
      {"a server error", HttpAnswer::of(503), 1, true},
      {"an exchange refusal", BinanceImitation::error(400, -2015, "Invalid API-key, IP, or permissions for action."), 1,
       true},
      {"a body that is no JSON", HttpAnswer::malformed(), 1, true},
      {"an error map with status 200", HttpAnswer::json(R"({"code":-1000,"msg":"An unknown error occurred."})"), 1,
       true},
      {"a map where a list belongs", HttpAnswer::json(R"({"rows":[]})"), 1, true},
      {"no answer at all", HttpAnswer::dropped(), 12, true},
      {"too many requests", BinanceImitation::tooManyRequests(), 1, true},
      {"an empty list", HttpAnswer::json("[]"), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    binance.setPositions(kKey, {QJsonObject{{"symbol", "BTCUSDT"}, {"positionAmt", "1"}}});
    binance.failNext(QStringLiteral("/fapi/v3/positionRisk"), c.answer, c.times);
    const Fetched out = fetch(&BinanceService::fetchFuturesPositions);
    EXPECT_EQ(out.error.has_value(), c.throws);
    EXPECT_TRUE(out.rows.empty());
    // Whatever the case left behind, the next fetch starts clean.
    binance.failNext(QStringLiteral("/fapi/v3/positionRisk"), c.answer, 0);
    time.advance(BinanceService::kDefaultRetryAfterMs + 1000);
    const Fetched next = fetch(&BinanceService::fetchFuturesPositions);
    EXPECT_FALSE(next.error);
    EXPECT_EQ(next.rows.size(), 1u);
  }
}

TEST_F(BinanceAccountFetchTest, TheStatusesReachTheCallersProbe) {
  QList<int> statuses;
  const CallContext context = CallContext().withHttpStatusProbe([&](int status) { statuses.append(status); });
  binance.failNext(QStringLiteral("/fapi/v1/openOrders"), HttpAnswer::of(502));
  EXPECT_TRUE(fetch(&BinanceService::fetchFuturesOpenOrders, context).error);
  EXPECT_EQ(statuses, QList<int>{502});
}

TEST_F(BinanceAccountFetchTest, ARateLimitStopsTheFetchAndHoldsTheBaseUntilRetryAfter) {
  const auto positions = [&] {
    return service->fetchFuturesPositions(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                          SecretText(QString::fromLatin1(kSecret)), {});
  };
  for (const HttpAnswer& limit : {BinanceImitation::tooManyRequests(), BinanceImitation::bannedIp()}) {
    binance.failNext(QStringLiteral("/fapi/v1/openOrders"), limit);
    const qsizetype before = binance.signedCalls().size();
    const qsizetype wire = signedWire();
    const Fetched limited = fetch(&BinanceService::fetchFuturesOpenOrders);
    ASSERT_TRUE(limited.error);
    EXPECT_TRUE(limited.error->contains(QLatin1String("retry after 60 s"))) << limited.error->toStdString();
    EXPECT_EQ(signedWire(), wire + 1) << "the fetch stops at its first answer";
    const qint64 limitedAt = time.nowMs();

    // Most of the hold left: refused at once, nothing on the wire.
    const Fetched refused = fetch(&BinanceService::fetchFuturesPositions);
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->contains(QLatin1String("retry after 60 s"))) << refused.error->toStdString();
    EXPECT_EQ(signedWire(), wire + 1);

    // The last seconds of it are waited out on the clock.
    time.advance(45'000);
    auto pending = test::launch(positions());
    test::pumpUntilQuiet([&] { return pending->done; }, [&] { return http->requestsInFlight() > 0; });
    time.advance(14'000);
    test::pumpUntilQuiet([&] { return pending->done; }, [&] { return http->requestsInFlight() > 0; });
    EXPECT_FALSE(pending->done);
    EXPECT_EQ(signedWire(), wire + 1);
    test::runToEnd(pending, time, *http);
    ASSERT_TRUE(pending->done);
    EXPECT_NO_THROW(test::resultOf(pending));
    EXPECT_GE(time.nowMs() - limitedAt, 60'000);
    EXPECT_EQ(binance.signedCalls().size(), before + 1);
  }
  EXPECT_EQ(diagnostics.count(QStringLiteral("[Binance][rate-limit][hold] baseKey=futures_usdt_http")), 2);
}

TEST_F(BinanceAccountFetchTest, AWaitingRequestEndsUnsentWhenTheServiceCloses) {
  binance.failNext(QStringLiteral("/fapi/v3/positionRisk"), BinanceImitation::tooManyRequests());
  ASSERT_TRUE(fetch(&BinanceService::fetchFuturesPositions).error);
  const qsizetype wire = signedWire();
  time.advance(45'000);
  auto pending = test::launch(service->fetchFuturesPositions(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                                             SecretText(QString::fromLatin1(kSecret)), {}));
  test::pumpUntilQuiet([&] { return pending->done; }, [&] { return http->requestsInFlight() > 0; });
  ASSERT_FALSE(pending->done);
  service->onClose();
  test::runToEnd(pending, time, *http);
  ASSERT_TRUE(pending->done);
  EXPECT_THROW(test::resultOf(pending), Error);
  EXPECT_EQ(signedWire(), wire);
}

// Retry-After in either of its forms sets the hold, read against the
// injected clock; one neither form reads holds the default.
TEST_F(BinanceAccountFetchTest, TheHoldLastsAsRetryAfterSaysInEitherForm) {
  const auto httpDate = [&](qint64 aheadMs) {
    return QDateTime::fromMSecsSinceEpoch(time.nowMs() + aheadMs, QTimeZone::utc())
        .toString(QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
  };
  const struct {
    const char* name;
    std::function<QByteArray()> header;
    qint64 waitMs;
  } cases[] = {
      {"an HTTP date already past", [&] { return httpDate(-5'000); }, 0},
      {"delta-seconds", [] { return QByteArray("30"); }, 30'000},
      {"an HTTP date", [&] { return httpDate(45'000); }, 45'000},
      {"neither", [] { return QByteArray("soon"); }, BinanceService::kDefaultRetryAfterMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics.clear();
    HttpAnswer limited = BinanceImitation::error(429, -1003, QStringLiteral("Too many requests."));
    binance.failNext(QStringLiteral("/fapi/v3/positionRisk"), limited.withHeader("Retry-After", c.header()));
    ASSERT_TRUE(fetch(&BinanceService::fetchFuturesPositions).error);
    EXPECT_EQ(diagnostics.count(QStringLiteral("[Binance][rate-limit][hold] baseKey=futures_usdt_http status=429 "
                                               "waitMs=%1")
                                    .arg(c.waitMs)),
              1)
        << diagnostics.joined().toStdString();
    time.advance(c.waitMs);
    EXPECT_FALSE(fetch(&BinanceService::fetchFuturesPositions).error) << "the hold is over";
  }
}

// A fetch of several requests whose service ends while one is on the wire
// fails there and sends nothing more.
TEST_F(BinanceAccountFetchTest, AFetchOutlivingItsServiceSendsNothingMore) {
  using Member = QCoro::Task<ValueList> (BinanceService::*)(SecretText, SecretText, SecretText, CallContext);
  const struct {
    const char* name;
    Member fetch;
    QString heldPath;
  } cases[] = {
      {"spot open orders, then their lists", &BinanceService::fetchSpotOpenOrders, QStringLiteral("/api/v3/openOrders")},
      {"futures open orders, then conditional ones", &BinanceService::fetchFuturesOpenOrders,
       QStringLiteral("/fapi/v1/openOrders")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    binance.failNext(c.heldPath, HttpAnswer::json("[]").held());
    auto late = std::make_unique<BinanceService>();
    auto pending = test::launch(capture(((*late).*c.fetch)(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                                           SecretText(QString::fromLatin1(kSecret)), {})));
    ASSERT_TRUE(test::pumpUntil([&] { return binance.http().heldCount() == 1; }));
    const qsizetype wire = signedWire();
    late.reset();
    binance.http().releaseHeld();
    test::runToEnd(pending, time, *http);
    ASSERT_TRUE(pending->done);
    const Fetched out = test::resultOf(pending);
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.error->contains(QLatin1String("the service closed"))) << out.error->toStdString();
    EXPECT_EQ(signedWire(), wire);
  }
}

TEST_F(BinanceAccountFetchTest, ARateLimitedBaseLeavesTheOtherBaseAlone) {
  binance.failNext(QStringLiteral("/fapi/v3/positionRisk"), BinanceImitation::tooManyRequests());
  ASSERT_TRUE(fetch(&BinanceService::fetchFuturesPositions).error);
  const qint64 at = time.nowMs();
  EXPECT_FALSE(fetch(&BinanceService::fetchSpotOpenOrders).error);
  EXPECT_LT(time.nowMs() - at, 60'000);
}

}  // namespace
}  // namespace kw
