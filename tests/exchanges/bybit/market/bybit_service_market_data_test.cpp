#include "exchanges/bybit/bybit_rest_test.h"
#include "foundation/json_writer.h"
#include "support/fixtures.h"

#include <QUrlQuery>

#include <vector>

namespace kw {
namespace {

using test::BybitCategory;
using test::BybitImitation;
using test::BybitKline;
using test::BybitTicker;
using test::HttpAnswer;

constexpr qint64 kOpen = 1'700'000'040'000;

// The faults every public request meets the same way: the empty result and
// one line. A dropped connection is resent by the network layer and then
// retried by the client: six requests before it gives up.
struct Fault {
  const char* name;
  HttpAnswer answer;
  int times = 1;
};
std::vector<Fault> faults() {
  return {{"403 rate limit", BybitImitation::rateLimited()},
          {"429", BybitImitation::tooManyRequests()},
          {"503", HttpAnswer::of(503, "upstream")},
          {"not JSON", HttpAnswer::malformed()},
          {"refused", BybitImitation::refusal(10001, QStringLiteral("params error: symbol invalid"))},
          {"JSON array", HttpAnswer::json("[1,2]")},
          {"dropped", HttpAnswer::dropped(), 6}};
}

class BybitMarketDataTest : public test::BybitRestTest {
 protected:
  QList<QUrlQuery> queriesTo(const QString& path) {
    QList<QUrlQuery> out;
    for (const test::RecordedRequest& request : bybit.http().requestsTo(path)) out.append(request.query);
    return out;
  }
  QStringList symbolsOf(const ValueList& rows) const {
    QStringList out;
    for (const Value& row : rows) out.append(row.value(QStringLiteral("symbol")).toString());
    return out;
  }
  std::vector<KLineEntity> candles(const QString& interval, int limit, std::optional<qint64> start = {},
                                   std::optional<qint64> end = {}) {
    return run(service.fetchKline(QStringLiteral("btcusd"), interval, limit, QString(), QStringLiteral("Futures"),
                                  start, end));
  }

  ByBitService service;
};

TEST_F(BybitMarketDataTest, SpotAsksOnceAndFuturesAskLinearThenInverse) {
  bybit.setTickers(BybitCategory::Spot, {{"BTCUSDT", "37000", "37100", "36000", "36500", "0.0137", "10", "370000"}});
  bybit.setTickers(BybitCategory::Linear, {{"BTCUSDT", "37010", "", "", "", "", "", ""},
                                           {"BTCPERP", "37020", "37100", "36000", "36900", "0", "1", "37020"}});
  bybit.setTickers(BybitCategory::Inverse, {{"BTCUSD", "36990", "37000", "36000", "37000", "-0.001", "7", "0.2"}});

  config->marketMode().set(QStringLiteral("Spot"));
  const ValueList spot = run(service.getMarketPrice());
  EXPECT_EQ(json::writeText(Value(spot)),
            R"([{"symbol":"BTCUSDT","mode":"","priceChangePercent":1.37,"highPrice":37100.0,"lowPrice":36000.0,)"
            R"("volume":10.0,"quoteVolume":370000.0,"lastPrice":37000.0}])");
  ASSERT_EQ(queriesTo("/v5/market/tickers").size(), 1);
  EXPECT_EQ(queriesTo("/v5/market/tickers")[0].toString(), "category=spot");

  bybit.http().clearRequests();
  config->marketMode().set(QStringLiteral("Futures"));
  const ValueList futures = run(service.getMarketPrice());
  EXPECT_EQ(symbolsOf(futures), (QStringList{"BTCUSDT", "BTCPERP", "BTCUSD"}));
  EXPECT_EQ(futures[0].value(QStringLiteral("highPrice")), Value(0.0)) << "an empty text reads as 0";
  EXPECT_EQ(futures[1].value(QStringLiteral("priceChangePercent")).toDouble(), (37020.0 - 36900) / 36900 * 100);
  EXPECT_EQ(futures[2].value(QStringLiteral("mode")), Value(QStringLiteral("COIN")));
  QStringList asked;
  for (const QUrlQuery& query : queriesTo("/v5/market/tickers")) asked.append(query.toString());
  EXPECT_EQ(asked, (QStringList{"category=linear", "category=inverse"}));
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
}

TEST_F(BybitMarketDataTest, AFailedTickerCategoryGivesNoRowsAndALineWhileTheOtherComes) {
  bybit.setTickers(BybitCategory::Linear, {{"BTCUSDT", "37010", "", "", "", "", "", ""}});
  bybit.setTickers(BybitCategory::Inverse, {{"BTCUSD", "36990", "", "", "", "", "", ""}});
  config->marketMode().set(QStringLiteral("Futures"));
  for (const Fault& fault : faults()) {
    SCOPED_TRACE(fault.name);
    printed.clear();
    bybit.failNext("/v5/market/tickers", fault.answer, fault.times);
    EXPECT_EQ(symbolsOf(run(service.getMarketPrice())), QStringList{"BTCUSD"});
    EXPECT_TRUE(lineStarting("Bybit fetch tickers error(linear): ").startsWith("Bybit"))
        << printed.joined().toStdString();
  }
}

TEST_F(BybitMarketDataTest, CandlesComeOldestFirstWithTheQueryOfTheCall) {
  bybit.setKlines(BybitCategory::Inverse, "BTCUSD", "60",
                  {{kOpen, "1", "2", "0.5", "1.5", "3"},
                   {kOpen + 3'600'000, "1.5", "2.5", "1", "2", "4"},
                   {kOpen + 7'200'000, "2", "3", "1.5", "2.5", "5"}});
  const std::vector<KLineEntity> expected = {
      {1, 2, 0.5, 1.5, 3, kOpen}, {1.5, 2.5, 1, 2, 4, kOpen + 3'600'000}, {2, 3, 1.5, 2.5, 5, kOpen + 7'200'000}};
  EXPECT_EQ(candles("1h", 0, 0), expected);
  EXPECT_EQ(queriesTo("/v5/market/kline").last().toString(), "category=inverse&symbol=BTCUSD&interval=60&limit=200");
  EXPECT_EQ(candles("1h", 2, kOpen, kOpen + 3'600'000), (std::vector<KLineEntity>{expected[0], expected[1]}));
  EXPECT_EQ(queriesTo("/v5/market/kline").last().toString(),
            QStringLiteral("category=inverse&symbol=BTCUSD&interval=60&limit=2&start=%1&end=%2")
                .arg(kOpen)
                .arg(kOpen + 3'600'000));
}

TEST_F(BybitMarketDataTest, MalformedCandleRowsAreDroppedAndTheRestKept) {
  bybit.http().answer("GET", "/v5/market/kline",
                      HttpAnswer::json(R"({"retCode":0,"retMsg":"OK","result":{"list":[)"
                                       R"(["1700000100000","2","3","1","2.5","5","0"],)"
                                       R"(["1700000040000","1","2","0.5","1.5"],)"
                                       R"(["0","1","2","0.5","1.5","3","0"],{"start":1},)"
                                       R"(["1700000000000","1","2","0.5","x","3","0"]]},"time":1})"));
  EXPECT_EQ(candles("1m", 500),
            (std::vector<KLineEntity>{{1, 2, 0.5, 0, 3, 1'700'000'000'000}, {2, 3, 1, 2.5, 5, 1'700'000'100'000}}));
}

TEST_F(BybitMarketDataTest, AnIntervalWithoutABybitCodeAsksNothingAndCannotStream) {
  EXPECT_TRUE(candles("8h", 500).empty());
  EXPECT_TRUE(bybit.http().requestsTo("/v5/market/kline").isEmpty());
  EXPECT_TRUE(service.buildKlineSubscribe("8h", "1", "BTCUSDT").isNull());
  EXPECT_TRUE(service.buildKlineUnsubscribe("8h", "1", "BTCUSDT").isNull());
}

TEST_F(BybitMarketDataTest, EveryFailedCandleOrBookAnswerIsEmptyWithItsLine) {
  bybit.setKlines(BybitCategory::Linear, "BTCUSDT", "1", {{kOpen, "1", "2", "0.5", "1.5", "3"}});
  bybit.setBook(BybitCategory::Linear, "BTCUSDT", {7, {{"1", "2"}}, {{"3", "4"}}});
  for (const Fault& fault : faults()) {
    SCOPED_TRACE(fault.name);
    printed.clear();
    bybit.failNext("/v5/market/kline", fault.answer, fault.times);
    EXPECT_EQ(run(service.fetchKlinePage("BTCUSDT", "1m", 10, "USDT", "Futures", {}, {})), (KlinePage{{}, true}));
    EXPECT_TRUE(lineStarting("Bybit fetch kline error: ").startsWith("Bybit")) << printed.joined().toStdString();
    bybit.failNext("/v5/market/orderbook", fault.answer, fault.times);
    EXPECT_FALSE(run(service.getDepth("USDT", "BTCUSDT", "Futures")));
    EXPECT_TRUE(lineStarting("Bybit depth error: ").startsWith("Bybit")) << printed.joined().toStdString();
  }
  EXPECT_EQ(run(service.fetchKline("BTCUSDT", "1m", 10, "USDT", "Futures", {}, {})).size(), 1u);
  // Only an empty list is the exchange's word that there are none.
  bybit.failNext("/v5/market/kline", HttpAnswer::json(R"({"retCode":0,"retMsg":"OK","result":)"
                                                      R"({"category":"linear","symbol":"BTCUSDT","list":[]}})"));
  EXPECT_EQ(run(service.fetchKlinePage("BTCUSDT", "1m", 10, "USDT", "Futures", {}, {})), KlinePage{});
}

TEST_F(BybitMarketDataTest, TheBookIsSortedAndCarriesTheUpdateId) {
  bybit.setBook(BybitCategory::Spot, "BTCUSDT", {4711, {{"99", "1"}, {"100", "2"}}, {{"102", "3"}, {"101", "4"}}});
  const std::optional<DepthBookModel> book = run(service.getDepth("", " btcusdt", "Spot"));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->lastUpdateId, 4711);
  EXPECT_EQ(book->sequence, DepthUpdateSequence::bybit);
  ASSERT_EQ(book->bids.size(), 2u);
  EXPECT_EQ(book->bids[0].price, 100);
  EXPECT_EQ(book->asks[0].price, 101);
  EXPECT_EQ(queriesTo("/v5/market/orderbook").last().toString(), "category=spot&symbol=BTCUSDT&limit=100");

  bybit.http().answer("GET", "/v5/market/orderbook", HttpAnswer::json(R"({"retCode":0,"retMsg":"OK","result":[]})"));
  EXPECT_FALSE(run(service.getDepth("", "BTCUSDT", "Spot")));
  EXPECT_TRUE(lineStarting("Bybit depth error: ").startsWith("Bybit")) << printed.joined().toStdString();
}

// Bybit's documented answers, as its market-data pages print them.
TEST_F(BybitMarketDataTest, TheDocumentedAnswersRead) {
  const auto answer = [&](const char* path, const char* file, const char* variant) {
    bybit.http().answer("GET", path, HttpAnswer::json(json::write(test::fixture("bybit", file, variant))));
  };
  answer("/v5/market/tickers", "http_get_v5_market_tickers", "spot");
  config->marketMode().set(QStringLiteral("Spot"));
  const ValueList spot = run(service.getMarketPrice());
  ASSERT_EQ(spot.size(), 1u);
  const struct {
    const char* key;
    double value;
  } fields[] = {
      {"priceChangePercent", 0.68},        {"highPrice", 21128.12}, {"lowPrice", 20318.89}, {"volume", 11801.27771},
      {"quoteVolume", 243765620.65899866}, {"lastPrice", 20533.13}};
  for (const auto& f : fields) EXPECT_DOUBLE_EQ(spot[0].value(QString::fromLatin1(f.key)).toDouble(), f.value) << f.key;

  answer("/v5/market/tickers", "http_get_v5_market_tickers", "inverse");
  const ValueList inverse = run(service.fetchTickerList(QStringLiteral("inverse")));
  ASSERT_EQ(inverse.size(), 1u);
  EXPECT_EQ(inverse[0].value(QStringLiteral("mode")), Value(QStringLiteral("COIN")));
  EXPECT_DOUBLE_EQ(inverse[0].value(QStringLiteral("priceChangePercent")).toDouble(), 0.8047);

  answer("/v5/market/kline", "http_get_v5_market_kline", "inverse");
  const std::vector<KLineEntity> candles = run(service.fetchKline("BTCUSD", "1h", 3, "", "Futures", {}, {}));
  ASSERT_EQ(candles.size(), 3u);
  EXPECT_EQ(candles.front(), (KLineEntity{17086.5, 17088, 16978, 17071.5, 6356, 1'670'601'600'000}));
  EXPECT_EQ(candles.back().timestamp, 1'670'608'800'000);

  answer("/v5/market/orderbook", "http_get_v5_market_orderbook", "spot");
  const std::optional<DepthBookModel> book = run(service.getDepth("", "BTCUSDT", "Spot"));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->lastUpdateId, 230704);
  EXPECT_EQ(book->bids.at(0).price, 65485.47);
  EXPECT_EQ(book->asks.at(0).qty, 16.606555);
}

}  // namespace
}  // namespace kw
