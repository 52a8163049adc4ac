#include "exchanges/okx/okx_rest_test.h"
#include "exchanges/okx/okx_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kw {
namespace {

using test::HttpAnswer;
using test::OkxCandle;
using test::OkxImitation;

constexpr qint64 kHour = 3'600'000;
constexpr qint64 kOpen = 1'700'000'000'000 - 1'700'000'000'000 % kHour;

QList<OkxCandle> hourCandles() {
  return {{kOpen - 2 * kHour, "100", "110", "90", "105", "7"},
          {kOpen - kHour, "105", "120", "100", "118.5", "8.25"},
          {kOpen, "118.5", "119", "117", "117.5", "1"}};
}

const std::vector<KLineEntity> kHourCandles = {{100, 110, 90, 105, 7, kOpen - 2 * kHour},
                                               {105, 120, 100, 118.5, 8.25, kOpen - kHour},
                                               {118.5, 119, 117, 117.5, 1, kOpen}};

class OkxMarketDataTest : public test::OkxRestTest {
 protected:
  std::vector<KLineEntity> candles(const QString& interval = QStringLiteral("1h"), int limit = 500,
                                   const QString& marketType = QStringLiteral("Futures"),
                                   std::optional<qint64> start = {}, std::optional<qint64> end = {}) {
    return run(service.fetchKline(QStringLiteral("BTCUSDT"), interval, limit, QStringLiteral("USDT"), marketType,
                                  start, end));
  }
  KlinePage page() {
    return run(service.fetchKlinePage(QStringLiteral("BTCUSDT"), QStringLiteral("1h"), 500, QStringLiteral("USDT"),
                                      QStringLiteral("Futures"), {}, {}));
  }
  QByteArray lastQuery(const QString& path) {
    const auto sent = okx.http().requestsTo(path);
    return sent.isEmpty() ? QByteArray("(none)") : sent.last().rawQuery;
  }

  OkxService service;
};

TEST_F(OkxMarketDataTest, CandlesComeOldestFirstForSpotAndSwap) {
  okx.setCandles("BTC-USDT-SWAP", "1H", hourCandles());
  okx.setCandles("BTC-USDT", "1H", hourCandles());
  EXPECT_EQ(candles(), kHourCandles);
  EXPECT_EQ(candles("1h", 500, "Spot"), kHourCandles);
  EXPECT_EQ(lastQuery("/api/v5/market/history-candles"), "instId=BTC-USDT&bar=1H&limit=500");
  // Short rows and rows without a time are dropped, the rest sorted.
  okx.failNext("/api/v5/market/history-candles",
               HttpAnswer::json(R"({"code":"0","msg":"","data":[["1700000060000","2","2","2","2","2"],)"
                                R"(["1700000120000","1","1","1","1"],["0","1","1","1","1","1"],"x",)"
                                R"([1700000000000,"1","1","1","1","1","9","9","1"]]})"));
  EXPECT_EQ(candles(), (std::vector<KLineEntity>{{1, 1, 1, 1, 1, 1'700'000'000'000}, {2, 2, 2, 2, 2, 1'700'000'060'000}}));
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
}

TEST_F(OkxMarketDataTest, CandleQueriesFollowTheBarTableAndTheTimes) {
  okx.setCandles("BTC-USDT-SWAP", "1H", hourCandles());
  const struct {
    const char* interval;
    int limit;
    std::optional<qint64> start, end;
    QByteArray query;
  } cases[] = {
      {"1h", 0, {}, {}, "instId=BTC-USDT-SWAP&bar=1H&limit=200"},
      {"1d", -3, {}, kOpen, "instId=BTC-USDT-SWAP&bar=1D&limit=200&after=" + QByteArray::number(kOpen)},
      {"1w", 50, kOpen, {}, "instId=BTC-USDT-SWAP&bar=1W&limit=50&before=" + QByteArray::number(kOpen)},
      {"1M", 5, 0, 0, "instId=BTC-USDT-SWAP&bar=1M&limit=5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    candles(c.interval, c.limit, "Futures", c.start, c.end);
    EXPECT_EQ(lastQuery("/api/v5/market/history-candles"), c.query);
  }
  // "after" pages back: only the candles before the end time.
  EXPECT_EQ(candles("1h", 0, "Futures", {}, kOpen), (std::vector<KLineEntity>{kHourCandles[0], kHourCandles[1]}));
}

TEST_F(OkxMarketDataTest, NoRequestWithoutAnInstrumentOrABar) {
  okx.setCandles("BTC-USDT-SWAP", "1H", hourCandles());
  EXPECT_TRUE(candles("8h").empty());
  EXPECT_TRUE(run(service.fetchKline(QStringLiteral(" "), QStringLiteral("1h"), 10, {}, QStringLiteral("Spot"), {}, {}))
                  .empty());
  EXPECT_FALSE(run(service.getDepth({}, QStringLiteral(""), QStringLiteral("Spot"))).has_value());
  EXPECT_TRUE(okx.http().requests().isEmpty());
}

TEST_F(OkxMarketDataTest, EachCandleFailureGivesAFailedPageAndItsLine) {
  okx.setCandles("BTC-USDT-SWAP", "1H", hourCandles());
  const QString prefix = QStringLiteral("OKX fetch kline error: ");
  const struct {
    const char* name;
    HttpAnswer answer;
    int times;
    QString line;
  } cases[] = {
      {"rate limit", OkxImitation::tooManyRequests(), 1, prefix + "HTTP failure [bad response]: status 429"},
      {"server error", HttpAnswer::of(503), 1, prefix + "HTTP failure [bad response]: status 503"},
      {"not JSON", HttpAnswer::malformed(), 1, prefix + "the answer is not a JSON object"},
      {"dropped", HttpAnswer::dropped(), 2 * HttpService::kAttempts, prefix + "no answer (status 0)"},
      {"OKX error", OkxImitation::error(200, "51001", "Instrument ID does not exist"), 1,
       prefix + "code 51001: Instrument ID does not exist"},
      {"another success status", HttpAnswer::json(R"({"code":"0","data":[]})", 202), 1, prefix + "status 202"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    okx.failNext("/api/v5/market/history-candles", c.answer, c.times);
    EXPECT_EQ(page(), (KlinePage{{}, true}));
    EXPECT_EQ(lineStarting(prefix), c.line);
  }
  // Data of another shape prints nothing, but it is no page either.
  printed.clear();
  okx.failNext("/api/v5/market/history-candles", HttpAnswer::json(R"({"code":"0","msg":"","data":{"rows":[]}})"));
  EXPECT_EQ(page(), (KlinePage{{}, true}));
  EXPECT_TRUE(printed.lines().isEmpty());
  // Only an empty list is the exchange's word that there are none.
  okx.failNext("/api/v5/market/history-candles", HttpAnswer::json(R"({"code":"0","msg":"","data":[]})"));
  EXPECT_EQ(page(), KlinePage{});
}

TEST_F(OkxMarketDataTest, BookSnapshotsAreSortedWithTheirTime) {
  okx.setBook("BTC-USDT-SWAP", {{{"99", "2"}, {"100", "1"}}, {{"102", "4"}, {"101", "3"}}, 1'700'000'000'123});
  const std::optional<DepthBookModel> book = run(service.getDepth("USDT", "BTCUSDT", "Futures"));
  ASSERT_TRUE(book);
  EXPECT_EQ(book->symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(book->lastUpdateId, 1'700'000'000'123);
  ASSERT_EQ(book->bids.size(), 2u);
  EXPECT_EQ(book->bids[0].price, 100);
  EXPECT_EQ(book->asks[0].price, 101);
  EXPECT_EQ(book->asks[0].qty, 3);
  EXPECT_EQ(lastQuery("/api/v5/market/books"), "instId=BTC-USDT-SWAP&sz=100");
}

TEST_F(OkxMarketDataTest, BookFailuresGiveNothing) {
  okx.setBook("BTC-USDT", {{{"99", "2"}}, {}, 1});
  const struct {
    const char* name;
    HttpAnswer answer;
    QString line;  // empty: nothing printed
  } cases[] = {
      {"no entry", HttpAnswer::json(R"({"code":"0","msg":"","data":[]})"), {}},
      {"entry not a map", HttpAnswer::json(R"({"code":"0","msg":"","data":[[1]]})"), {}},
      {"a level that is no level", HttpAnswer::json(R"({"code":"0","msg":"","data":[{"bids":["x"],"ts":"1"}]})"),
       "OKX depth error: "},
      {"rate limit", OkxImitation::tooManyRequests(), "OKX depth error: HTTP failure [bad response]: status 429"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    okx.failNext("/api/v5/market/books", c.answer);
    EXPECT_FALSE(run(service.getDepth({}, "BTCUSDT", "Spot")).has_value());
    if (c.line.isEmpty())
      EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
    else
      EXPECT_TRUE(lineStarting("OKX depth error: ").startsWith(c.line)) << printed.joined().toStdString();
  }
}

TEST_F(OkxMarketDataTest, TickersOfTheMarketMode) {
  okx.setTickers("SPOT", {{"BTC-USDT", "110", "100", "120", "90", "5", "550"}, {"", "1", "1", "1", "1", "1", "1"}});
  okx.setTickers("SWAP", {{"BTC-USD-SWAP", "50", "100", "120", "40", "7", "70"}});
  config->marketMode().set(QStringLiteral("Spot"));
  const ValueList spot = run(service.getMarketPrice());
  ASSERT_EQ(spot.size(), 1);
  EXPECT_EQ(spot[0].value("symbol").toString(), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(spot[0].value("mode").toString(), QString());
  config->marketMode().set(QStringLiteral("Futures"));
  const ValueList swap = run(service.getMarketPrice());
  ASSERT_EQ(swap.size(), 1);
  EXPECT_EQ(swap[0].value("symbol").toString(), QStringLiteral("BTCUSD"));
  EXPECT_EQ(swap[0].value("mode").toString(), QStringLiteral("COIN"));
  EXPECT_EQ(swap[0].value("priceChangePercent").toDouble(), -50);
  EXPECT_EQ(lastQuery("/api/v5/market/tickers"), "instType=SWAP");

  okx.failNext("/api/v5/market/tickers", HttpAnswer::of(500));
  EXPECT_TRUE(run(service.getMarketPrice()).empty());
  EXPECT_EQ(lineStarting("OKX fetch tickers error(SWAP): "),
            QStringLiteral("OKX fetch tickers error(SWAP): HTTP failure [bad response]: status 500"));
}

}  // namespace
}  // namespace kw
