#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "support/binance/binance_imitation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceKline;
using test::BinanceMarket;
using test::BinanceTicker;
using test::HttpAnswer;

constexpr qint64 kOpen = 1'700'000'040'000;

// Two candles as Binance writes them: prices as texts, the second with an
// open price that reads as nothing.
QList<BinanceKline> textCandles() {
  return {{kOpen, "37000.10", "37010.00", "36990.50", "37005.25", "12.345", kOpen + 59'999},
          {kOpen + 60'000, "n/a", "2", "1", "1.5", "", kOpen + 119'999}};
}

const std::vector<KLineEntity> kTextCandles = {{37000.1, 37010.0, 36990.5, 37005.25, 12.345, kOpen},
                                               {0.0, 2.0, 1.0, 1.5, 0.0, kOpen + 60'000}};

// getMarketPrice reads the market mode of the settings.
class BinanceMarketDataTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  }

  std::vector<KLineEntity> candles(const QString& marketType, int limit = 500, QString symbol = "BTCUSDT",
                                   std::optional<qint64> start = {}, std::optional<qint64> end = {}) {
    return run(service.fetchKline(symbol, QStringLiteral("1m"), limit, QStringLiteral("USDT"), marketType, start, end));
  }
  KlinePage page(const QString& marketType) {
    return run(service.fetchKlinePage(QStringLiteral("BTCUSDT"), QStringLiteral("1m"), 500, QStringLiteral("USDT"),
                                      marketType, {}, {}));
  }
  QByteArray lastQuery(const QString& path) {
    const auto sent = binance.http().requestsTo(path);
    return sent.isEmpty() ? QByteArray("(none)") : sent.last().rawQuery;
  }
  // The one line that begins with prefix, or all lines when there is not
  // exactly one.
  QString lineStarting(const QString& prefix) const {
    QStringList found;
    for (const QString& line : printed.lines())
      if (line.startsWith(prefix)) found.append(line);
    return found.size() == 1 ? found.first() : QStringLiteral("lines: ") + printed.joined();
  }

  ConfigService* config = nullptr;
  BinanceService service;
  CapturedDiagnostics printed;
};

TEST_F(BinanceMarketDataTest, CandlesFromTextsAndNumbers) {
  binance.setKlines(BinanceMarket::Spot, "BTCUSDT", "1m", textCandles());
  binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1m", textCandles());
  const struct {
    const char* name;
    const char* marketType;
    const char* path;
    std::optional<QByteArray> answer;  // in place of the imitation's rows
    std::vector<KLineEntity> expected;
  } cases[] = {
      {"spot texts", "Spot", "/api/v3/klines", std::nullopt, kTextCandles},
      {"futures texts", "Futures", "/fapi/v1/klines", std::nullopt, kTextCandles},
      {"numbers",
       "Futures",
       "/fapi/v1/klines",
       R"([[1700000040000,100.5,101,99,100,7,1700000099999]])",
       {{100.5, 101.0, 99.0, 100.0, 7.0, kOpen}}},
      {"unreadable cells and a short row",
       "Spot",
       "/api/v3/klines",
       R"([[1700000040000,null,true,"",{},"3"],[5]])",
       {{0.0, 0.0, 0.0, 0.0, 3.0, kOpen}, {0.0, 0.0, 0.0, 0.0, 0.0, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.answer) binance.failNext(c.path, HttpAnswer::json(*c.answer));
    EXPECT_EQ(candles(c.marketType), c.expected);
  }
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
}

TEST_F(BinanceMarketDataTest, CandleQueryClampsTheLimitAndSendsTimesOnlyWhenGiven) {
  binance.setKlines(BinanceMarket::Spot, "BTCUSDT", "1m", textCandles());
  binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1m", textCandles());
  const struct {
    const char* marketType;
    int limit;
    std::optional<qint64> start, end;
    const char* path;
    QByteArray query;
  } cases[] = {
      {"Futures", 5000, {}, {}, "/fapi/v1/klines", "symbol=BTCUSDT&interval=1m&limit=1500"},
      {"Spot", 5000, {}, {}, "/api/v3/klines", "symbol=BTCUSDT&interval=1m&limit=1000"},
      {"Futures", 0, {}, {}, "/fapi/v1/klines", "symbol=BTCUSDT&interval=1m&limit=1"},
      {"Spot", -7, {}, {}, "/api/v3/klines", "symbol=BTCUSDT&interval=1m&limit=1"},
      {"Spot", 1000, kOpen, {}, "/api/v3/klines", "symbol=BTCUSDT&interval=1m&limit=1000&startTime=1700000040000"},
      {"Futures", 2, {}, kOpen, "/fapi/v1/klines", "symbol=BTCUSDT&interval=1m&limit=2&endTime=1700000040000"},
      {"Futures", 2, kOpen, kOpen + 1, "/fapi/v1/klines",
       "symbol=BTCUSDT&interval=1m&limit=2&startTime=1700000040000&endTime=1700000040001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query.toStdString());
    candles(c.marketType, c.limit, "BTCUSDT", c.start, c.end);
    EXPECT_EQ(lastQuery(c.path), c.query);
  }
}

TEST_F(BinanceMarketDataTest, EachCandleFailureGivesAFailedPageAndItsLine) {
  binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1m", textCandles());
  const struct {
    const char* name;
    HttpAnswer answer;
    int times;
    QString line;
  } cases[] = {
      {"too many requests", BinanceImitation::tooManyRequests(), 1,
       "candles failed to load: HTTP failure [bad response]: status 429"},
      {"server error", HttpAnswer::of(503), 1, "candles failed to load: HTTP failure [bad response]: status 503"},
      {"not JSON", HttpAnswer::malformed(), 1, "candles failed to load: the answer is not JSON"},
      // Every attempt of the client, each resent once by Qt itself.
      {"dropped connection", HttpAnswer::dropped(), 2 * HttpService::kAttempts, "candles failed to load: no answer (status 0)"},
      {"a row that is no array", HttpAnswer::json(R"([[1700000040000,"1","1","1","1","1"],"x"])"), 1,
       "candles failed to load: row 1 is not an array"},
      {"open time as text", HttpAnswer::json(R"([["1700000040000","1","1","1","1","1"]])"), 1,
       "candles failed to load: row 0 has no integer open time"},
      {"open time as a real", HttpAnswer::json(R"([[1700000040000.0,"1","1","1","1","1"]])"), 1,
       "candles failed to load: row 0 has no integer open time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    binance.failNext(QStringLiteral("/fapi/v1/klines"), c.answer, c.times);
    EXPECT_EQ(page("Futures"), (KlinePage{{}, true}));
    EXPECT_EQ(lineStarting("candles failed to load: "), c.line);
  }
  // A JSON answer of another form prints nothing, but it is no page either.
  printed.clear();
  binance.failNext(QStringLiteral("/fapi/v1/klines"), HttpAnswer::json(R"({"code":0})"));
  EXPECT_EQ(page("Futures"), (KlinePage{{}, true}));
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
  // Only an empty list is the exchange's word that there are none.
  binance.failNext(QStringLiteral("/fapi/v1/klines"), HttpAnswer::json("[]"));
  EXPECT_EQ(page("Futures"), KlinePage{});
}

TEST_F(BinanceMarketDataTest, SymbolTextCannotAddAParameter) {
  const QString symbol = QStringLiteral("BTC&limit=1#x=%y z");
  EXPECT_TRUE(candles("Futures", 5, symbol).empty());
  EXPECT_EQ(lastQuery("/fapi/v1/klines"), "symbol=BTC%26limit%3D1%23x%3D%25y+z&interval=1m&limit=5");
  EXPECT_EQ(run(service.getDepth("USDT", symbol, "Spot")), std::nullopt);
  EXPECT_EQ(lastQuery("/api/v3/depth"), "symbol=BTC%26limit%3D1%23x%3D%25y+z&limit=100");
  // The imitation saw one unknown symbol each time, not a second limit.
  EXPECT_EQ(binance.http().requestsTo("/api/v3/depth").last().query.queryItems().size(), 2);
  EXPECT_EQ(lineStarting("Binance depth error: "), "Binance depth error: HTTP failure [bad response]: status 400");
}

TEST_F(BinanceMarketDataTest, DepthFromEachBaseNormalisedAndSorted) {
  const test::BinanceDepth book{42, {{"99.5", "1"}, {"100.0", "2"}, {"98", "3"}}, {{"101", "1"}, {"100.5", "4"}}};
  binance.setDepth(BinanceMarket::Spot, "BTCUSDT", book);
  binance.setDepth(BinanceMarket::UsdtFutures, "BTCUSDT", book);
  binance.setDepth(BinanceMarket::CoinFutures, "BTCUSD_PERP", book);
  const struct {
    const char* mode;
    const char* symbol;
    const char* marketType;
    const char* path;
  } cases[] = {
      {"USDT", "BTCUSDT", "Spot", "/api/v3/depth"},
      {"BTC", "BTCUSDT", "Spot", "/api/v3/depth"},
      {"USDT", "BTCUSDT", "Futures", "/fapi/v1/depth"},
      {"BTC", "BTCUSD_PERP", "Futures", "/dapi/v1/depth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto depth = run(service.getDepth(c.mode, c.symbol, c.marketType));
    ASSERT_TRUE(depth.has_value());
    EXPECT_EQ(depth->symbol, c.symbol);
    EXPECT_EQ(depth->lastUpdateId, 42);
    EXPECT_EQ(depth->bids, (std::vector<DepthLevelModel>{{100.0, 2.0}, {99.5, 1.0}, {98.0, 3.0}}));
    EXPECT_EQ(depth->asks, (std::vector<DepthLevelModel>{{100.5, 4.0}, {101.0, 1.0}}));
    EXPECT_EQ(lastQuery(c.path), QByteArray("symbol=") + c.symbol + "&limit=100");
  }
}

TEST_F(BinanceMarketDataTest, DepthFailuresGiveNoneAndTheirLine) {
  const struct {
    const char* name;
    HttpAnswer answer;
    QString line;
  } cases[] = {
      {"server error", HttpAnswer::of(502), "Binance depth error: HTTP failure [bad response]: status 502"},
      {"not JSON", HttpAnswer::malformed(), "Binance depth error: the answer is not JSON"},
      {"a list", HttpAnswer::json("[]"), "Binance depth error: Unsupported response type: List"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    binance.failNext(QStringLiteral("/fapi/v1/depth"), c.answer);
    EXPECT_EQ(run(service.getDepth("USDT", "BTCUSDT", "Futures")), std::nullopt);
    EXPECT_EQ(lineStarting("Binance depth error: "), c.line);
  }
}

QList<BinanceTicker> tickers() {
  return {{"BTCUSDT", "37000", "36000", "37100", "35900", "10", "370000"},
          {"ethusdc", "2000", "1900", "2010", "1890", "5", "10000"},
          {" solusdt ", "60", "59", "61", "58", "1", "60"},
          {"BTCUSDT_250328", "37500", "36500", "37600", "36400", "1", "37500"},
          {"ETHBTC", "0.05", "0.05", "0.05", "0.05", "1", "0.05"},
          {"BTCUSD_PERP", "37000", "36000", "37100", "35900", "1", "37000"},
          {"", "1", "1", "1", "1", "1", "1"}};
}

QStringList fieldOf(const ValueList& rows, const QString& key) {
  QStringList out;
  for (const Value& row : rows) out.append(row.value(key).toString());
  return out;
}

TEST_F(BinanceMarketDataTest, SpotTickersUnchangedFuturesFilteredByQuoteAsset) {
  binance.setTickers(BinanceMarket::Spot, tickers());
  binance.setTickers(BinanceMarket::UsdtFutures, tickers());

  const ValueList spot = run(service.getMarketPriceSpot());
  EXPECT_EQ(fieldOf(spot, "symbol"),
            QStringList({"BTCUSDT", "ethusdc", " solusdt ", "BTCUSDT_250328", "ETHBTC", "BTCUSD_PERP", ""}));
  EXPECT_FALSE(spot.front().contains("mode"));

  const ValueList futures = run(service.getMarketPriceFuturesUsdt());
  EXPECT_EQ(fieldOf(futures, "symbol"), QStringList({"BTCUSDT", "ETHUSDC", "SOLUSDT"}));
  EXPECT_EQ(fieldOf(futures, "mode"), QStringList({"USDT", "USDC", "USDT"}));
  // The rest of the row as the exchange sent it, "mode" added at the end.
  EXPECT_EQ(futures[1].value("lastPrice"), Value("2000"));
  EXPECT_EQ(futures[1].asMap().begin()->first, QStringLiteral("symbol"));
  EXPECT_EQ((futures[1].asMap().end() - 1)->first, QStringLiteral("mode"));
  EXPECT_EQ(fieldOf(run(service.getMarketPriceFutures()), "symbol"), fieldOf(futures, "symbol"));

  // getMarketPrice follows the settings' market mode.
  config->marketMode().set("Spot");
  EXPECT_EQ(run(service.getMarketPrice()).size(), spot.size());
  config->marketMode().set("Futures");
  EXPECT_EQ(fieldOf(run(service.getMarketPrice()), "symbol"), fieldOf(futures, "symbol"));
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.joined().toStdString();
}

TEST_F(BinanceMarketDataTest, TickerFailuresGiveNoRowsAndTheirLine) {
  using Fetch = std::function<QCoro::Task<ValueList>(BinanceService&)>;
  const struct {
    const char* name;
    Fetch fetch;
    const char* path;
    HttpAnswer answer;
    int times;
    QString line;
  } cases[] = {
      {"spot 429", [](BinanceService& s) { return s.getMarketPriceSpot(); }, "/api/v3/ticker/24hr",
       BinanceImitation::tooManyRequests(), 1, "Binance spot ticker error: HTTP failure [bad response]: status 429"},
      {"spot dropped", [](BinanceService& s) { return s.getMarketPriceSpot(); }, "/api/v3/ticker/24hr",
       HttpAnswer::dropped(), 2 * HttpService::kAttempts, "Binance spot ticker error: no answer (status 0)"},
      {"futures 500", [](BinanceService& s) { return s.getMarketPriceFuturesUsdt(); }, "/fapi/v1/ticker/24hr",
       HttpAnswer::of(500), 1, "Binance futures ticker error: HTTP failure [bad response]: status 500"},
      {"futures not JSON", [](BinanceService& s) { return s.getMarketPriceFutures(); }, "/fapi/v1/ticker/24hr",
       HttpAnswer::malformed(), 1, "Binance futures ticker error: the answer is not JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    printed.clear();
    binance.failNext(c.path, c.answer, c.times);
    EXPECT_TRUE(run(c.fetch(service)).empty());
    EXPECT_EQ(printed.lines(), QStringList{c.line});
  }
}

}  // namespace
}  // namespace kw
