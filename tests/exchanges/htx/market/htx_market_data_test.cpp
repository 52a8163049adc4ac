#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "services/market_data/kline_ping_service.h"
#include "support/htx/htx_market_fixture.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HtxCandle;
using test::HtxMarket;
using test::HttpAnswer;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxMarketDataTest : public test::HtxMarketTest<> {
 protected:
  std::vector<KLineEntity> klines(const char* symbol, const char* interval, int limit, const char* mode,
                                  const char* marketType, std::optional<qint64> from = std::nullopt,
                                  std::optional<qint64> to = std::nullopt) {
    return run(service->fetchKline(QString::fromLatin1(symbol), QString::fromLatin1(interval), limit,
                                   QString::fromLatin1(mode), QString::fromLatin1(marketType), from, to));
  }
  KlinePage page() {
    return run(service->fetchKlinePage(QStringLiteral("BTCUSDT"), QStringLiteral("1m"), 10, QStringLiteral("USDT"),
                                       QStringLiteral("Futures"), std::nullopt, std::nullopt));
  }
  std::optional<DepthBookModel> depth(const char* mode, const char* symbol, const char* marketType) {
    return run(service->getDepth(QString::fromLatin1(mode), QString::fromLatin1(symbol), QString::fromLatin1(marketType)));
  }
  test::RecordedRequest last(const char* path) { return htx.http().requestsTo(QString::fromLatin1(path)).last(); }
  // The query keys of a request in the order they were sent.
  static QStringList keysOf(const test::RecordedRequest& request) {
    QStringList keys;
    for (const auto& [key, value] : request.query.queryItems()) keys << key;
    return keys;
  }
  CapturedDiagnostics printed;
};

TEST_F(HtxMarketDataTest, SpotCandlesAreAskedByTheLowerCaseSymbolAndComeBackOldestFirst) {
  htx.setCandles(HtxMarket::spot, QStringLiteral("btcusdt"), QStringLiteral("1min"),
                 {{1'700'000'040, 1, 2, 0.5, 1.5, 3, 4}, {1'700'000'100, 1.5, 2.5, 1, 2, 5, 6}});
  const std::vector<KLineEntity> candles = klines(" BTCUSDT ", "1m", 0, "", "Spot");
  ASSERT_EQ(candles.size(), 2u);
  // The imitation lists them newest first, "id" in seconds.
  EXPECT_EQ(candles[0], (KLineEntity{1, 2, 0.5, 1.5, 3, 1'700'000'040'000}));
  EXPECT_EQ(candles[1].timestamp, 1'700'000'100'000);
  const test::RecordedRequest ask = last("/market/history/kline");
  EXPECT_EQ(keysOf(ask), (QStringList{"symbol", "period", "size"}));
  EXPECT_EQ(ask.query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("btcusdt"));
  EXPECT_EQ(ask.query.queryItemValue(QStringLiteral("size")), QStringLiteral("200"));
}

TEST_F(HtxMarketDataTest, SwapCandlesGoToTheMarginsPathWithTheContractCode) {
  struct Case {
    const char* symbol;
    const char* mode;
    HtxMarket market;
    const char* code;
    const char* path;
  };
  const Case cases[] = {
      {"btcusdt", "", HtxMarket::usdtSwap, "BTC-USDT", "/linear-swap-ex/market/history/kline"},
      {"ETHUSDC", "", HtxMarket::usdtSwap, "ETH-USDC", "/linear-swap-ex/market/history/kline"},
      {"BTCUSD", "", HtxMarket::coinSwap, "BTC-USD", "/swap-ex/market/history/kline"},
      // The mode decides before the symbol does.
      {"BTCUSD", "usdt", HtxMarket::usdtSwap, "BTCUSD", "/linear-swap-ex/market/history/kline"},
      {"BTC-USD", "COIN", HtxMarket::coinSwap, "BTC-USD", "/swap-ex/market/history/kline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol + std::string("/") + c.mode);
    htx.setCandles(c.market, QString::fromLatin1(c.code), QStringLiteral("60min"), {{1'700'002'800, 1, 2, 0.5, 1.5, 3, 4}});
    const std::vector<KLineEntity> candles =
        klines(c.symbol, "1h", 50, c.mode, "Futures", 1'700'000'000'999, 1'700'003'600'500);
    ASSERT_EQ(candles.size(), 1u);
    const test::RecordedRequest ask = last(c.path);
    EXPECT_EQ(keysOf(ask), (QStringList{"contract_code", "period", "size", "from", "to"}));
    EXPECT_EQ(ask.query.queryItemValue(QStringLiteral("contract_code")), QString::fromLatin1(c.code));
    EXPECT_EQ(ask.query.queryItemValue(QStringLiteral("period")), QStringLiteral("60min"));
    EXPECT_EQ(ask.query.queryItemValue(QStringLiteral("size")), QStringLiteral("50"));
    // Whole seconds, truncated.
    EXPECT_EQ(ask.query.queryItemValue(QStringLiteral("from")), QStringLiteral("1700000000"));
    EXPECT_EQ(ask.query.queryItemValue(QStringLiteral("to")), QStringLiteral("1700003600"));
  }
  // A start or end of 0 is no bound.
  klines("BTCUSDT", "1h", 50, "", "Futures", 0, 0);
  EXPECT_EQ(keysOf(last("/linear-swap-ex/market/history/kline")), (QStringList{"contract_code", "period", "size"}));
}

// No HTX period for the interval: nothing is asked, no chart is drawn with
// 15-minute candles under another label.
TEST_F(HtxMarketDataTest, AnIntervalWithoutAnHtxPeriodAsksNothing) {
  EXPECT_TRUE(klines("BTCUSDT", "2w", 10, "", "Spot").empty());
  EXPECT_TRUE(klines("BTCUSDT", "8h", 10, "USDT", "Futures").empty());
  EXPECT_TRUE(klines("BTCUSDT", "1H", 10, "USDT", "Futures").empty());
  EXPECT_TRUE(htx.http().requests().isEmpty());
  EXPECT_EQ(printed.count(QStringLiteral("HTX fetch kline error: ")), 3);
}

TEST_F(HtxMarketDataTest, RecordedCandleAnswersReadAsHtxWritesThem) {
  struct Case {
    const char* variant;
    std::vector<KLineEntity> candles;
  };
  const Case cases[] = {
      {"spot",
       {{48994.61, 49072.46, 48966.72, 49056.37, 30.72223099519689, 1629768900000},
        {49056.37, 49056.38, 49022.86, 49025.51, 3.946281917950917, 1629769200000}}},
      // Texts read as numbers, a thirteen-digit time stays milliseconds, a
      // "ts" stands in for "id", and rows without a time or not maps drop.
      {"text_numbers", {{1, 1, 1, 1, 3, 1603695000000}, {1.5, 2.5, 1, 2, 7, 1603695060000}}},
      {"data_not_a_list", {}},
      {"refused", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    printed.clear();
    htx.failNext(QStringLiteral("/market/history/kline"), test::htxFixtureAnswer("market_history_kline", c.variant));
    EXPECT_EQ(klines("btcusdt", "5m", 2, "", "Spot"), c.candles);
    // A refusal or an unreadable answer is quiet: the request itself worked.
    EXPECT_EQ(printed.count(QStringLiteral("HTX fetch kline error: ")), 0) << printed.joined().toStdString();
  }
}

TEST_F(HtxMarketDataTest, FailedCandleRequestsGiveAFailedPageAndOneLine) {
  htx.setCandles(HtxMarket::usdtSwap, QStringLiteral("BTC-USDT"), QStringLiteral("1min"), {{1'700'000'040, 1, 2, 0.5, 1.5, 3, 4}});
  // A failed request prints its line; an answer that is no JSON is quiet.
  struct Case {
    const char* name;
    HttpAnswer answer;
    int lines;
  };
  const Case cases[] = {
      {"too many requests", HttpAnswer::of(429), 1},
      {"server error", HttpAnswer::of(503), 1},
      {"not JSON", HttpAnswer::text("<html>busy</html>"), 0},
      {"dropped", HttpAnswer::dropped(), 1},
  };
  const QString path = QStringLiteral("/linear-swap-ex/market/history/kline");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    // Enough for every retry of the client and of the network layer.
    htx.failNext(path, c.answer, 10);
    EXPECT_EQ(page(), (KlinePage{{}, true}));
    EXPECT_EQ(printed.count(QStringLiteral("HTX fetch kline error: ")), c.lines) << printed.joined().toStdString();
    htx.failNext(path, c.answer, 0);
  }
  EXPECT_EQ(klines("BTCUSDT", "1m", 10, "USDT", "Futures").size(), 1u);
  // Only an empty list is the exchange's word that there are none.
  htx.failNext(path, HttpAnswer::json(R"({"ch":"market.BTC-USDT.kline.1min","status":"ok","ts":1,"data":[]})"));
  EXPECT_EQ(page(), KlinePage{});
}

TEST_F(HtxMarketDataTest, BooksAreSortedAndTheirUpdateIdIsTheSnapshotTime) {
  htx.setBook(HtxMarket::spot, QStringLiteral("btcusdt"), {{{99, 1}, {100, 2}}, {{102, 1}, {101, 3}}, 1'700'000'000'123});
  const std::optional<DepthBookModel> spot = depth("", "BTCUSDT", "Spot");
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->symbol, QStringLiteral("BTCUSDT"));
  ASSERT_EQ(spot->bids.size(), 2u);
  EXPECT_EQ(spot->bids[0].price, 100);
  EXPECT_EQ(spot->asks[0].price, 101);
  EXPECT_EQ(spot->lastUpdateId, 1'700'000'000'123);
  const test::RecordedRequest spotAsk = last("/market/depth");
  EXPECT_EQ(spotAsk.query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("btcusdt"));
  EXPECT_EQ(spotAsk.query.queryItemValue(QStringLiteral("type")), QStringLiteral("step0"));
  EXPECT_FALSE(spotAsk.query.hasQueryItem(QStringLiteral("depth")));

  // A coin-margined symbol without a mode: the coin path, the "-USD" code;
  // a tick without "ts" takes the answer's.
  htx.setBook(HtxMarket::coinSwap, QStringLiteral("BTC-USD"), {{{99, 1}}, {{101, 1}}, 0});
  const std::optional<DepthBookModel> coin = depth("", "BTCUSD", "Futures");
  ASSERT_TRUE(coin);
  EXPECT_EQ(last("/swap-ex/market/depth").query.queryItemValue(QStringLiteral("contract_code")), QStringLiteral("BTC-USD"));
  EXPECT_EQ(coin->lastUpdateId, htx.serverTime());
}

TEST_F(HtxMarketDataTest, RecordedBookAnswers) {
  struct Case {
    const char* variant;
    bool book;
    int lines;
  };
  const Case cases[] = {
      {"spot", true, 0},
      {"swap_without_tick_ts", true, 0},
      {"no_tick", false, 0},
      // A level that is no pair fails the whole snapshot, with its line.
      {"bad_level", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    printed.clear();
    htx.failNext(QStringLiteral("/market/depth"), test::htxFixtureAnswer("market_depth", c.variant));
    const std::optional<DepthBookModel> book = depth("", "btcusdt", "Spot");
    EXPECT_EQ(book.has_value(), c.book);
    EXPECT_EQ(printed.count(QStringLiteral("HTX depth error: ")), c.lines) << printed.joined().toStdString();
  }
  htx.failNext(QStringLiteral("/market/depth"), test::htxFixtureAnswer("market_depth", "spot"));
  const std::optional<DepthBookModel> spot = depth("", "btcusdt", "Spot");
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->lastUpdateId, 1629790438215);
  ASSERT_EQ(spot->bids.size(), 3u);
  EXPECT_EQ(spot->bids[1].price, 49788.5);
  htx.failNext(QStringLiteral("/market/depth"), test::htxFixtureAnswer("market_depth", "swap_without_tick_ts"));
  EXPECT_EQ(depth("", "btcusdt", "Spot")->lastUpdateId, 1603694838240);

  printed.clear();
  htx.failNext(QStringLiteral("/market/depth"), HttpAnswer::of(503), 3);
  EXPECT_FALSE(depth("", "btcusdt", "Spot"));
  EXPECT_EQ(printed.count(QStringLiteral("HTX depth error: ")), 1) << printed.joined().toStdString();
}

TEST_F(HtxMarketDataTest, TickersOfSpotOrOfUsdtThenCoinSwaps) {
  config->marketMode().set(QStringLiteral("Spot"));
  htx.failNext(QStringLiteral("/market/tickers"), test::htxFixtureAnswer("market_tickers", "spot"));
  const ValueList spot = run(service->getMarketPrice());
  // The blank symbol and the row that is no map drop out.
  ASSERT_EQ(spot.size(), 2u);
  EXPECT_EQ(spot[0].value(QStringLiteral("symbol")).toString(), QStringLiteral("SYLOUSDT"));
  EXPECT_EQ(spot[0].value(QStringLiteral("mode")).toString(), QString());
  EXPECT_EQ(spot[1].value(QStringLiteral("priceChangePercent")), Value(0.0));
  EXPECT_EQ(spot[1].value(QStringLiteral("volume")), Value(1000.0));

  config->marketMode().set(QStringLiteral("Futures"));
  htx.setTickers(HtxMarket::usdtSwap, {{QStringLiteral("BTC-USDT"), 100, 110, 99, 105, 2.5, 2500}});
  htx.setTickers(HtxMarket::coinSwap, {{QStringLiteral("BTC-USD"), 0, 1, 1, 1, 1, 1}, {QStringLiteral("ETH-USDT"), 1, 1, 1, 1, 1, 1}});
  const ValueList swaps = run(service->getMarketPrice());
  ASSERT_EQ(swaps.size(), 3u);
  EXPECT_EQ(swaps[0], jsonValue(R"({"symbol":"BTCUSDT","mode":"USDT","priceChangePercent":5.0,"highPrice":110.0,
                                   "lowPrice":99.0,"volume":2.5,"quoteVolume":2500.0,"lastPrice":105.0})"));
  EXPECT_EQ(swaps[1].value(QStringLiteral("symbol")).toString(), QStringLiteral("BTCUSD"));
  EXPECT_EQ(swaps[1].value(QStringLiteral("mode")).toString(), QStringLiteral("COIN"));
  EXPECT_EQ(swaps[2].value(QStringLiteral("mode")).toString(), QStringLiteral("USDT"));

  // One margin failing leaves the other's rows.
  htx.failNext(QStringLiteral("/linear-swap-ex/market/detail/batch_merged"), HttpAnswer::of(503), 3);
  const ValueList partial = run(service->getMarketPrice());
  ASSERT_EQ(partial.size(), 2u);
  EXPECT_EQ(partial[0].value(QStringLiteral("symbol")).toString(), QStringLiteral("BTCUSD"));
  EXPECT_EQ(printed.count(QStringLiteral("HTX fetch futures tickers error(USDT): ")), 1) << printed.joined().toStdString();
  htx.failNext(QStringLiteral("/linear-swap-ex/market/detail/batch_merged"), HttpAnswer::of(503), 0);
  // A refusal is quiet.
  htx.failNext(QStringLiteral("/swap-ex/market/detail/batch_merged"), test::HtxImitation::error(QStringLiteral("invalid-parameter"), QStringLiteral("x")), 1);
  EXPECT_EQ(run(service->getMarketPrice()).size(), 1u);
  EXPECT_EQ(printed.count(QStringLiteral("HTX fetch futures tickers error(COIN): ")), 0);
}

// The footer's latency meter times HTX's server-time request.
TEST_F(HtxMarketDataTest, TheLatencyMetersServerTimeRequestIsAnswered) {
  auto& meter = ServiceRegistry::instance().put(std::make_unique<KlinePingService>());
  test::awaitSync(meter.init());
  EXPECT_TRUE(settle([&] { return meter.latency().current().has_value(); }, meter.pingIntervalMs()));
  EXPECT_GE(htx.timeRequests(), 1);
}

}  // namespace
}  // namespace kw
