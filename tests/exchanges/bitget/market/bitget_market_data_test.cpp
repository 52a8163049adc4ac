#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "support/bitget/bitget_market_fixture.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BitgetCandle;
using test::BitgetTicker;
using test::HttpAnswer;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

BitgetCandle candle(qint64 openTime, const char* close) {
  return {openTime, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0.5"), QString::fromLatin1(close),
          QStringLiteral("3")};
}

class BitgetMarketDataTest : public test::BitgetMarketTest<> {
 protected:
  std::vector<KLineEntity> klines(const char* symbol, const char* interval, int limit, const char* mode,
                                  const char* marketType) {
    return run(service->fetchKline(QString::fromLatin1(symbol), QString::fromLatin1(interval), limit,
                                   QString::fromLatin1(mode), QString::fromLatin1(marketType), std::nullopt, std::nullopt));
  }
  KlinePage page(const char* symbol) {
    return run(service->fetchKlinePage(QString::fromLatin1(symbol), QStringLiteral("1m"), 10, QStringLiteral("USDT"),
                                       QStringLiteral("Futures"), std::nullopt, std::nullopt));
  }
  test::RecordedRequest last(const char* path) {
    return bitget.http().requestsTo(QString::fromLatin1(path)).last();
  }
  CapturedDiagnostics printed;
};

TEST_F(BitgetMarketDataTest, FuturesTickersJoinTheThreeProductTypesInOrder) {
  bitget.setTickers(QStringLiteral("USDT-FUTURES"), {{"BTCUSDT", "65000", "64000", "66000", "63000", "0.0123", "12", "780000"}});
  bitget.setTickers(QStringLiteral("USDC-FUTURES"), {{"BTCPERP", "65001", "", "", "", "", "", ""}});
  bitget.setTickers(QStringLiteral("COIN-FUTURES"), {{"BTCUSD", "64999", "", "", "", "-2", "", ""}});
  config->marketMode().set(QStringLiteral("Futures"));
  const ValueList rows = run(service->getMarketPrice());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[0].value(QStringLiteral("priceChangePercent")).toDouble(), 1.23, 1e-9);
  Value first = rows[0].shallowCopy();
  first.insert(QStringLiteral("priceChangePercent"), 0.0);
  EXPECT_EQ(first, jsonValue(R"({"symbol":"BTCUSDT","mode":"USDT","priceChangePercent":0.0,"highPrice":66000.0,
                                "lowPrice":63000.0,"volume":12.0,"quoteVolume":780000.0,"lastPrice":65000.0})"));
  EXPECT_EQ(rows[1].value(QStringLiteral("mode")).toString(), QStringLiteral("USDC"));
  EXPECT_EQ(rows[2].value(QStringLiteral("mode")).toString(), QStringLiteral("COIN"));
  EXPECT_EQ(rows[2].value(QStringLiteral("priceChangePercent")), Value(-2.0));

  // One product type failing leaves the other two.
  bitget.failNext(QStringLiteral("/api/v2/mix/market/tickers"), HttpAnswer::of(503));
  const ValueList partial = run(service->getMarketPrice());
  ASSERT_EQ(partial.size(), 2u);
  EXPECT_EQ(partial[0].value(QStringLiteral("symbol")).toString(), QStringLiteral("BTCPERP"));
  EXPECT_EQ(printed.count(QStringLiteral("Bitget fetch futures tickers error(USDT-FUTURES): ")), 1);
}

TEST_F(BitgetMarketDataTest, SpotTickersDropRowsWithoutASymbol) {
  bitget.setTickers(QStringLiteral("SPOT"), {{"ETHUSDT", "1620.2", "1600", "", "", "", "", ""}, {"", "1", "", "", "", "", "", ""}});
  config->marketMode().set(QStringLiteral("Spot"));
  const ValueList rows = run(service->getMarketPrice());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value(QStringLiteral("mode")).toString(), QString());
  EXPECT_NEAR(rows[0].value(QStringLiteral("priceChangePercent")).toDouble(), 1.2625, 1e-9);
}

TEST(BitgetTickerRulesTest, ThePercentRule) {
  struct Case {
    const char* row;
    double percent;
  };
  const Case cases[] = {
      {R"({"change24h":"0.0123"})", 1.23},
      {R"({"change24h":"5.2"})", 5.2},
      {R"({"change24h":0.5})", 50},
      {R"({"change24h":"-0.5"})", -50},
      {R"({"change24h":"-2"})", -2},
      {R"({"change24h":"0","chgUTC":"0.01"})", 1},
      {R"({"change24h":"0","open24h":"100","lastPr":"110"})", 10},
      {R"({"open":"100","close":"90"})", -10},
      {R"({"lastPr":"110"})", 0},
      {R"({"change24h":"+-1","open24h":"0"})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_NEAR(BitGetService::resolveTickerPercent(jsonValue(c.row)), c.percent, 1e-9);
  }
}

TEST(BitgetTickerRulesTest, SymbolsModesAndAliases) {
  const auto row = BitGetService::normalizeTicker(
      jsonValue(R"({"instId":" btc-usdt-swap ","last":"7","high":"8","low":"6","vol24h":"1","volCcy24h":"2"})"), true,
      QStringLiteral("COIN-FUTURES"));
  ASSERT_TRUE(row);
  // The mode reads the symbol as the exchange wrote it.
  EXPECT_EQ(*row, jsonValue(R"({"symbol":"BTCUSDT","mode":"COIN","priceChangePercent":0.0,"highPrice":8.0,
                               "lowPrice":6.0,"volume":1.0,"quoteVolume":2.0,"lastPrice":7.0})"));
  EXPECT_FALSE(BitGetService::normalizeTicker(jsonValue(R"({"lastPr":"1"})"), false, {}));
  EXPECT_EQ(BitGetService::resolveTickerMode(QStringLiteral("BTCUSD"), QStringLiteral("COIN-FUTURES")), QStringLiteral("COIN"));
  EXPECT_EQ(BitGetService::resolveTickerMode(QStringLiteral("BTCUSD"), QStringLiteral("usdc-futures")), QStringLiteral("USDC"));
}

TEST(BitgetTickerRulesTest, TheProductTypeRule) {
  struct Case {
    const char* mode;
    const char* symbol;
    const char* productType;
  };
  const Case cases[] = {
      {"USDT", "ETHUSD", "USDT-FUTURES"}, {"usdc", "BTCUSDT", "USDC-FUTURES"},  {" coin ", "", "COIN-FUTURES"},
      {"", "ethusd", "COIN-FUTURES"},     {"", "btcusdc", "USDC-FUTURES"},      {"", "BTCUSDT", "USDT-FUTURES"},
      {"susdt-futures", "BTCUSDT", "SUSDT-FUTURES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + "/" + c.symbol);
    EXPECT_EQ(BitGetService::resolveProductType(QString::fromLatin1(c.mode), QString::fromLatin1(c.symbol)),
              QString::fromLatin1(c.productType));
  }
}

TEST(BitgetTickerRulesTest, GranularityTables) {
  struct Case {
    const char* interval;
    std::optional<const char*> spot, futures;
  };
  const Case cases[] = {{"1m", "1min", "1m"}, {"15m", "15min", "15m"}, {"1h", "1h", "1H"},
                        {"1M", "1M", "1M"},   {"1w", "1week", "1W"},      {"8h", std::nullopt, std::nullopt},
                        {"1H", std::nullopt, std::nullopt}};
  const auto text = [](std::optional<const char*> v) { return v ? std::optional<QString>(QString::fromLatin1(*v)) : std::nullopt; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    EXPECT_EQ(BitGetService::spotGranularity(QString::fromLatin1(c.interval)), text(c.spot));
    EXPECT_EQ(BitGetService::futuresGranularity(QString::fromLatin1(c.interval)), text(c.futures));
  }
}

TEST_F(BitgetMarketDataTest, CandlesAreAskedInTheMarketsFormAndComeBackOldestFirst) {
  bitget.setCandles(QStringLiteral("SPOT"), QStringLiteral("BTCUSDT"), QStringLiteral("1min"),
                    {candle(1'700'000'120'000, "3"), candle(1'700'000'060'000, "2"), candle(0, "9")});
  const std::vector<KLineEntity> spot = klines("BTC-USDT", "1m", 0, "", "Spot");
  ASSERT_EQ(spot.size(), 2u);
  EXPECT_EQ(spot[0], (KLineEntity{1, 2, 0.5, 2, 3, 1'700'000'060'000}));
  EXPECT_EQ(spot[1].close, 3);
  const test::RecordedRequest& spotAsk = last("/api/v2/spot/market/candles");
  EXPECT_EQ(spotAsk.query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(spotAsk.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
  EXPECT_FALSE(spotAsk.query.hasQueryItem(QStringLiteral("productType")));

  bitget.setCandles(QStringLiteral("COIN-FUTURES"), QStringLiteral("ETHUSD"), QStringLiteral("1H"),
                    {candle(1'700'003'600'000, "5")});
  const auto futures = run(service->fetchKline(QStringLiteral("ETHUSD"), QStringLiteral("1h"), 50, {},
                                               QStringLiteral("Futures"), 1'700'000'000'000, 0));
  ASSERT_EQ(futures.size(), 1u);
  const test::RecordedRequest& futuresAsk = last("/api/v2/mix/market/candles");
  EXPECT_EQ(futuresAsk.query.queryItemValue(QStringLiteral("productType")), QStringLiteral("COIN-FUTURES"));
  EXPECT_EQ(futuresAsk.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
  EXPECT_EQ(futuresAsk.query.queryItemValue(QStringLiteral("startTime")), QStringLiteral("1700000000000"));
  EXPECT_FALSE(futuresAsk.query.hasQueryItem(QStringLiteral("endTime")));
}

// A candle row needs its time and five values.
TEST(BitgetKlineRowTest, Rows) {
  struct Case {
    const char* row;
    std::optional<KLineEntity> candle;
  };
  const Case cases[] = {
      {R"(["1695672780000","1","2","0.5","1.5","3","4","4"])", KLineEntity{1, 2, 0.5, 1.5, 3, 1695672780000}},
      {R"([1695672780000.7,1,2,0.5,1.5,"x"])", KLineEntity{1, 2, 0.5, 1.5, 0, 1695672780000}},
      {R"(["1695672780000","1","2","0.5","1.5"])", std::nullopt},
      {R"(["0","1","2","0.5","1.5","3"])", std::nullopt},
      {R"({"ts":"1695672780000"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(BitGetService::mapKlineRow(jsonValue(c.row)), c.candle);
  }
}

// No Bitget code for the interval: nothing is asked, no history is drawn
// under a wrong period.
TEST_F(BitgetMarketDataTest, AnIntervalWithoutABitgetCodeAsksNothing) {
  EXPECT_TRUE(klines("BTCUSDT", "8h", 10, "USDT", "Futures").empty());
  EXPECT_TRUE(klines("BTCUSDT", "8h", 10, "", "Spot").empty());
  EXPECT_TRUE(bitget.http().requests().isEmpty());
  EXPECT_EQ(printed.count(QStringLiteral("Bitget fetch kline error: ")), 2);
}

TEST_F(BitgetMarketDataTest, FailedCandleAnswersGiveAFailedPageAndOneLine) {
  bitget.setCandles(QStringLiteral("USDT-FUTURES"), QStringLiteral("BTCUSDT"), QStringLiteral("1m"), {candle(1'700'000'060'000, "2")});
  struct Case {
    const char* name;
    std::optional<HttpAnswer> answer;
    const char* symbol;
  };
  const Case cases[] = {
      {"too many requests", test::BitgetImitation::tooManyRequests(), "BTCUSDT"},
      {"server error", HttpAnswer::of(503), "BTCUSDT"},
      {"not JSON", HttpAnswer::text("<html>busy</html>"), "BTCUSDT"},
      {"cut mid-body", HttpAnswer::truncated(R"({"code":"00000","data":[["1"]]})"), "BTCUSDT"},
      {"refused", HttpAnswer::json(R"({"code":"40034","msg":"Parameter does not exist"})"), "BTCUSDT"},
      {"unknown symbol", std::nullopt, "XYZUSDT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    if (c.answer) bitget.failNext(QStringLiteral("/api/v2/mix/market/candles"), *c.answer, 3);
    EXPECT_EQ(page(c.symbol), (KlinePage{{}, true}));
    EXPECT_EQ(printed.count(QStringLiteral("Bitget fetch kline error: ")), 1) << printed.joined().toStdString();
    bitget.failNext(QStringLiteral("/api/v2/mix/market/candles"), HttpAnswer::of(200), 0);
  }
  EXPECT_EQ(klines("BTCUSDT", "1m", 10, "USDT", "Futures").size(), 1u);
  // Only an empty list is the exchange's word that there are none.
  bitget.failNext(QStringLiteral("/api/v2/mix/market/candles"),
                  HttpAnswer::json(R"({"code":"00000","msg":"success","requestTime":1,"data":[]})"));
  EXPECT_EQ(page("BTCUSDT"), KlinePage{});
}

TEST_F(BitgetMarketDataTest, BooksAreSortedAndCarryTheCallersSymbol) {
  bitget.setBook(QStringLiteral("SPOT"), QStringLiteral("BTCUSDT"),
                 {{{"99", "1"}, {"100", "2"}}, {{"102", "1"}, {"101", "3"}}, 1695710946294});
  const auto spot = run(service->getDepth({}, QStringLiteral("BTC-USDT"), QStringLiteral("Spot")));
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->symbol, QStringLiteral("BTC-USDT"));
  ASSERT_EQ(spot->bids.size(), 2u);
  EXPECT_EQ(spot->bids[0].price, 100);
  EXPECT_EQ(spot->asks[0].price, 101);
  const test::RecordedRequest& spotAsk = last("/api/v2/spot/market/orderbook");
  EXPECT_EQ(spotAsk.query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(spotAsk.query.queryItemValue(QStringLiteral("type")), QStringLiteral("step0"));
  EXPECT_EQ(spotAsk.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));

  bitget.setBook(QStringLiteral("USDT-FUTURES"), QStringLiteral("BTCUSDT"), {{{"99", "1"}}, {{"101", "1"}}, 1});
  EXPECT_TRUE(run(service->getDepth(QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"))));
  const test::RecordedRequest& futuresAsk = last("/api/v2/mix/market/merge-depth");
  EXPECT_EQ(futuresAsk.query.queryItemValue(QStringLiteral("productType")), QStringLiteral("USDT-FUTURES"));
  EXPECT_EQ(futuresAsk.query.queryItemValue(QStringLiteral("precision")), QStringLiteral("scale0"));
}

TEST_F(BitgetMarketDataTest, AnUnreadableBookGivesNone) {
  struct Case {
    const char* name;
    HttpAnswer answer;
  };
  const Case cases[] = {
      {"a level of one element", HttpAnswer::json(R"({"code":"00000","data":{"bids":[["1"]],"asks":[],"ts":"1"}})")},
      {"data not a map", HttpAnswer::json(R"({"code":"00000","data":[]})")},
      {"refused", test::BitgetImitation::error(400, QStringLiteral("40034"), QStringLiteral("Parameter does not exist"))},
      {"dropped", HttpAnswer::dropped()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    bitget.failNext(QStringLiteral("/api/v2/spot/market/orderbook"), c.answer, 3);
    EXPECT_FALSE(run(service->getDepth({}, QStringLiteral("BTCUSDT"), QStringLiteral("Spot"))));
    EXPECT_EQ(printed.count(QStringLiteral("Bitget depth error: ")), 1) << printed.joined().toStdString();
  }
}

}  // namespace
}  // namespace kw
