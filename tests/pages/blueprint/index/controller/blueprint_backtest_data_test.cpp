// The candles a replay starts from: pages fetched from the loopback Binance
// through the real router and BinanceService, warm-up, alignment of several
// symbols, the first state, and the pure look-ups of the preparation.
#include "common/i18n/translation.h"
#include "foundation/json_reader.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/binance/market_fixture.h"

#include <algorithm>

namespace kw {
namespace {

using test::BinanceKline;
using test::BinanceMarket;
using test::RecordedRequest;

constexpr qint64 kQuarter = test::kQuarterMs;
constexpr qint64 kDay = 86'400'000;
// The newest stored candles open before the manual clock's start.
constexpr qint64 kNewestQuarter = 1'699'999'200'000;
constexpr qint64 kNewestDay = 1'699'920'000'000;

Value json(const char* text) {
  const json::ParseResult parsed = json::parse(QByteArray(text));
  EXPECT_TRUE(parsed.ok()) << parsed.error.toStdString() << " in " << text;
  return parsed.value;
}

std::vector<qint64> openTimes(const QList<BinanceKline>& rows) {
  std::vector<qint64> out;
  for (const BinanceKline& row : rows) out.push_back(row.openTime);
  return out;
}
std::vector<qint64> timesOf(const std::vector<KLineEntity>& rows) {
  std::vector<qint64> out;
  for (const KLineEntity& row : rows) out.push_back(row.timestamp);
  return out;
}
std::vector<qint64> intsOf(const Value& series) {
  const IntSeries& s = series.asIntSeries();
  return {s.begin(), s.end()};
}
std::vector<double> realsOf(const Value& series) {
  const RealSeries& s = series.asRealSeries();
  return {s.begin(), s.end()};
}
QStringList limitsAsked(const QList<RecordedRequest>& requests) {
  QStringList out;
  for (const RecordedRequest& r : requests) out << r.query.queryItemValue(QStringLiteral("limit"));
  return out;
}

class BlueprintBacktestDataTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    market.start();
  }
  void TearDown() override {
    BlueprintControllerFixture::TearDown();
    market.stop();
  }

  // The active blueprint with these metadata (and nodes).
  BlueprintController& openWith(const char* metadata, BlueprintNodeList nodes = {}) {
    document = editorDocument(QStringLiteral("bp"), std::move(nodes), {}, json(metadata));
    return openDocuments({document});
  }
  std::optional<PreparedBacktestData> prepare(qint64 endMs = 0, qint64 startMs = 0, const QString& symbol = {}) {
    return test::awaitSync(controller->prepareBacktestData(controller->resolveDefaultBacktestBars(), document,
                                                            endMs, startMs, symbol));
  }
  QList<RecordedRequest> klineRequests(BinanceMarket on) {
    return market.binance.http().requestsTo(on == BinanceMarket::Spot ? QStringLiteral("/api/v3/klines")
                                                                       : QStringLiteral("/fapi/v1/klines"));
  }

  test::BinanceMarketStack market;
  BlueprintDocumentPtr document;
};

// ---- Pure look-ups ---------------------------------------------------------

TEST(BlueprintBacktestLookupTest, IntervalsInMilliseconds) {
  const std::vector<std::pair<QString, qint64>> cases{
      {"1M", 2'592'000'000}, {"1m", 60'000},    {" 15m ", 900'000}, {"4h", 14'400'000}, {"1d", kDay},
      {"2w", 1'209'600'000}, {"30s", 30'000},   {"", 0},            {"15min", 0},       {"0m", 0},
      {"m", 0},              {"1H", 0},         {"-1m", 0},         {"1.5h", 0}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(BlueprintController::intervalToMilliseconds(text), expected) << text.toStdString();
  }
}

TEST(BlueprintBacktestLookupTest, LookbackFromTheCandleNodes) {
  const auto ohlcv = [](const char* id, const char* params, const char* schema = "market.get_ohlcv") {
    return BlueprintNodeInstance::create(id, schema, {}, {}, json(params));
  };
  struct Case {
    const char* name;
    BlueprintNodeList nodes;
    int expected;
  };
  const std::vector<Case> cases{
      {"no candle node", {}, 200},
      {"number and text", {ohlcv("a", R"({"limit":300})"), ohlcv("b", R"({"limit":"500"})")}, 500},
      {"above the cap", {ohlcv("a", R"({"limit":5000})")}, 1500},
      {"a real is truncated", {ohlcv("a", R"({"limit":750.9})")}, 750},
      {"below the default", {ohlcv("a", R"({"limit":20})")}, 200},
      {"unreadable", {ohlcv("a", R"({"limit":"many"})")}, 200},
      {"another node's limit", {ohlcv("a", R"({"limit":900})", "market.get_ticker")}, 200},
  };
  for (const Case& c : cases) {
    const auto doc = BlueprintDocument::create({.id = QStringLiteral("d"), .nodes = c.nodes});
    EXPECT_EQ(BlueprintController::collectBacktestLookback(doc), c.expected) << c.name;
  }
}

TEST(BlueprintBacktestLookupTest, SymbolsFromTheMetadata) {
  const std::vector<std::pair<const char*, QStringList>> cases{
      {R"({"symbol":"ethusdt","defaultSymbols":["ETHUSDT"," solusdt"]})", {"ETHUSDT", "SOLUSDT"}},
      {R"({"symbol":" ","execution":{"symbol":"bnbusdt"},"defaultSymbols":["btcusdt",null]})", {"BNBUSDT", "BTCUSDT"}},
      {R"({"execution":"xrpusdt","defaultSymbols":"ethusdt"})", {"BTCUSDT"}},
      {R"({})", {"BTCUSDT"}},
  };
  for (const auto& [metadata, expected] : cases) {
    const auto doc = BlueprintDocument::create({.id = QStringLiteral("d"), .metadata = json(metadata)});
    EXPECT_EQ(BlueprintController::collectBacktestSymbols(doc), expected) << metadata;
  }
}

TEST_F(BlueprintBacktestDataTest, BarsOfAYearAndOfARange) {
  struct Case {
    const char* interval;
    int year;
    qint64 spanMs;
    int rangeBars;
  };
  const std::vector<Case> cases{
      {"1d", 365, 30 * kDay, 31}, {"15m", 35'040, kDay, 97}, {"1m", 525'600, 0, 10}, {"1s", 600'000, kDay, 86'401},
      {"15min", 365, kDay, 365}};
  for (const Case& c : cases) {
    openWith(QStringLiteral(R"({"execution":{"interval":"%1"}})").arg(c.interval).toUtf8().constData());
    EXPECT_EQ(controller->resolveDefaultBacktestBars(), c.year) << c.interval;
    EXPECT_EQ(controller->resolveBacktestBarsByRange(kNewestDay, kNewestDay - c.spanMs), c.rangeBars) << c.interval;
    EXPECT_EQ(controller->resolveBacktestBarsByRange(kNewestDay - c.spanMs, kNewestDay), c.rangeBars) << c.interval;
  }
}

// ---- Pages -----------------------------------------------------------------

struct PagingCase {
  const char* name;
  BinanceMarket market;
  int stored;
  bool range;      // the stored span's last `bars` rows as a range
  int bars;
  QStringList limits;  // as each page asked
  int rows;
};
void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class BlueprintBacktestPagingTest : public BlueprintBacktestDataTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(BlueprintBacktestPagingTest, PagesCoverTheRequestOldestFirst) {
  const PagingCase& c = GetParam();
  openWith(R"({})");
  const QList<BinanceKline> stored = test::sawToothCandles(kNewestQuarter, c.stored, 100);
  market.binance.setKlines(c.market, "BTCUSDT", "15m", stored);
  const QString marketText = c.market == BinanceMarket::Spot ? QStringLiteral("Spot") : QStringLiteral("Futures");
  std::optional<qint64> start;
  std::optional<qint64> end;
  if (c.range) {
    start = kNewestQuarter - qint64(c.bars - 1) * kQuarter;
    end = kNewestQuarter;
  }
  const std::vector<KLineEntity> rows = test::awaitSync(
      controller->fetchBacktestKlineRows("15m", marketText, "USDT", "BTCUSDT", c.range ? 0 : c.bars, start, end));

  EXPECT_EQ(limitsAsked(klineRequests(c.market)), c.limits);
  const std::vector<qint64> all = openTimes(stored);
  EXPECT_EQ(timesOf(rows), std::vector<qint64>(all.end() - c.rows, all.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Blueprint, BlueprintBacktestPagingTest,
    ::testing::Values(
        PagingCase{"futures_count", BinanceMarket::UsdtFutures, 3500, false, 3200, {"1500", "1500", "200"}, 3200},
        PagingCase{"spot_count", BinanceMarket::Spot, 3500, false, 2500, {"1000", "1000", "500"}, 2500},
        PagingCase{"count_beyond_the_stored", BinanceMarket::UsdtFutures, 700, false, 1000, {"1000"}, 700},
        PagingCase{"futures_range", BinanceMarket::UsdtFutures, 3500, true, 2000, {"1500", "1500"}, 2000},
        PagingCase{"spot_range", BinanceMarket::Spot, 3500, true, 2500, {"1000", "1000", "1000"}, 2500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlueprintBacktestDataTest, ARangePageOfExactlyAPageContinuesAfterItsLastRow) {
  openWith(R"({})");
  market.binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "15m",
                           test::sawToothCandles(kNewestQuarter, 1600, 100));
  const qint64 start = kNewestQuarter - 1599 * kQuarter;
  const auto rows = test::awaitSync(
      controller->fetchBacktestKlineRows("15m", "Futures", "USDT", "BTCUSDT", 0, start, kNewestQuarter));
  ASSERT_EQ(rows.size(), 1600u);
  const auto requests = klineRequests(BinanceMarket::UsdtFutures);
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[1].query.queryItemValue("startTime"), QString::number(start + 1499 * kQuarter + 1));
  EXPECT_EQ(requests[1].query.queryItemValue("endTime"), QString::number(kNewestQuarter));
}

TEST(BlueprintBacktestLookupTest, MalformedRowsAreDropped) {
  const std::vector<KLineEntity> rows{
      {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .timestamp = 10},
      {.open = 0, .high = 2, .low = 0.5, .close = 1.5, .timestamp = 20},
      {.open = 1, .high = 2, .low = 0.5, .close = std::nan(""), .timestamp = 30},
      {.open = 1, .high = 2, .low = 0.5, .close = 1.5, .timestamp = 0},
      {.open = 3, .high = 4, .low = 2, .close = 3.5, .timestamp = 50},
  };
  const BacktestSeriesBuffers b = BlueprintController::extractBacktestSeriesBuffers(rows);
  EXPECT_EQ(b.timeline, (std::vector<qint64>{10, 50}));
  EXPECT_EQ(b.opens, (std::vector<double>{1, 3}));
  EXPECT_EQ(b.highs, (std::vector<double>{2, 4}));
  EXPECT_EQ(b.lows, (std::vector<double>{0.5, 2}));
  EXPECT_EQ(b.closes, (std::vector<double>{1.5, 3.5}));
}

// ---- Preparation -----------------------------------------------------------

TEST_F(BlueprintBacktestDataTest, AYearOfFuturesBarsAfterTheLookbackAndTheFirstState) {
  openWith(R"({"execution":{"interval":"1d","marketType":"futures","contractMode":"USDT",)"
           R"("initialCapital":5000,"margin":1000,"leverage":10}})");
  const QList<BinanceKline> stored = test::sawToothCandles(kNewestDay, 700, 100, kDay);
  market.binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1d", stored);

  const auto prepared = prepare();
  ASSERT_TRUE(prepared);
  // 200 bars of lookback + 365 replayed + 80 spare were fetched.
  EXPECT_EQ(limitsAsked(klineRequests(BinanceMarket::UsdtFutures)), QStringList{"645"});
  EXPECT_EQ(prepared->startIndex, 280);
  EXPECT_EQ(prepared->replayBars, 365);
  EXPECT_EQ(prepared->symbolCount, 1);
  EXPECT_EQ(prepared->networkFetchCount, 1);
  EXPECT_EQ(prepared->cacheHitCount, 0);
  const std::vector<qint64> all = openTimes(stored);
  EXPECT_EQ(prepared->timeline, std::vector<qint64>(all.end() - 645, all.end()));

  const Value& seed = prepared->runtimeSeed;
  QStringList keys;
  for (const auto& [key, value] : seed.asMap()) keys << key;
  EXPECT_EQ(keys, (QStringList{"backtest.enabled", "backtest.index", "backtest.startIndex", "backtest.interval",
                               "backtest.primarySymbol", "context.symbol", "context.interval", "context.marketType",
                               "context.contractMode", "backtest.initialCapital", "backtest.margin",
                               "backtest.leverage", "stats.equityBase", "stats.equity", "stats.equityPeak",
                               "stats.marginBalance", "stats.realizedPnl", "stats.maxDrawdownPct", "stats.winTrades",
                               "stats.lossTrades", "stats.totalFees", "stats.liquidated", "backtest.equityCurve",
                               "backtest.open.BTCUSDT", "backtest.high.BTCUSDT", "backtest.low.BTCUSDT",
                               "backtest.close.BTCUSDT", "backtest.time.BTCUSDT", "backtest.series.BTCUSDT"}));
  EXPECT_EQ(seed.value("backtest.index"), Value(280));
  EXPECT_EQ(seed.value("backtest.interval"), Value("1d"));
  EXPECT_EQ(seed.value("context.marketType"), Value("futures"));
  EXPECT_EQ(seed.value("context.contractMode"), Value("USDT"));
  EXPECT_EQ(seed.value("backtest.initialCapital"), Value(5000.0));
  EXPECT_EQ(seed.value("backtest.margin"), Value(1000.0));
  EXPECT_EQ(seed.value("backtest.leverage"), Value(10.0));
  EXPECT_EQ(seed.value("stats.equity"), Value(100.0));
  EXPECT_EQ(seed.value("stats.totalFees"), Value(0.0));
  EXPECT_EQ(seed.value("stats.liquidated"), Value(false));
  EXPECT_EQ(intsOf(seed.value("backtest.time.BTCUSDT")), prepared->timeline);
  EXPECT_EQ(realsOf(seed.value("backtest.close.BTCUSDT")), realsOf(seed.value("backtest.series.BTCUSDT")));
  EXPECT_EQ(realsOf(seed.value("backtest.close.BTCUSDT")).back(), stored.back().close.toDouble());
  EXPECT_EQ(realsOf(seed.value("backtest.high.BTCUSDT")).front(), stored[700 - 645].high.toDouble());
}

TEST_F(BlueprintBacktestDataTest, ASpotRangeIsWarmedUpAndCoveredWhole) {
  openWith(R"({"symbol":"btcusdt","execution":{"interval":"15m","marketType":"spot","initialCapital":5000}})");
  market.binance.setKlines(BinanceMarket::Spot, "BTCUSDT", "15m", test::sawToothCandles(kNewestQuarter, 3000, 100));
  const qint64 start = kNewestQuarter - 1999 * kQuarter;

  // Given the other way round: the two ends are swapped.
  const auto prepared = prepare(start, kNewestQuarter);
  ASSERT_TRUE(prepared);
  // lookback 200 + 80 bars of warm-up ahead of the start, not replayed.
  const qint64 warmupStart = start - 280 * kQuarter;
  EXPECT_EQ(klineRequests(BinanceMarket::Spot).front().query.queryItemValue("startTime"),
            QString::number(warmupStart));
  EXPECT_EQ(klineRequests(BinanceMarket::Spot).size(), 3);
  ASSERT_EQ(prepared->timeline.size(), 2280u);
  EXPECT_EQ(prepared->timeline.front(), warmupStart);
  EXPECT_EQ(prepared->timeline.back(), kNewestQuarter);
  EXPECT_EQ(prepared->startIndex, 280);
  EXPECT_EQ(prepared->timeline[280], start);
  EXPECT_EQ(prepared->replayBars, 2000);

  const Value& seed = prepared->runtimeSeed;
  EXPECT_EQ(seed.value("context.marketType"), Value("spot"));
  EXPECT_FALSE(seed.contains("context.contractMode"));
  EXPECT_EQ(seed.value("backtest.margin"), Value(5000.0));
  EXPECT_EQ(seed.value("backtest.leverage"), Value(1.0));
  EXPECT_EQ(seed.value("stats.equityBase"), Value(5000.0));

  const QString n = QString::number(warmupStart);
  EXPECT_EQ(lastLogLevel(), "INFO");
  EXPECT_EQ(lastLog(), tr("blueprint_backtest_range_confirmation_log",
                          {{"requestedStart", QString::number(start)},
                           {"requestedEnd", QString::number(kNewestQuarter)},
                           {"actualDataStart", n},
                           {"actualDataEnd", QString::number(kNewestQuarter)},
                           {"actualReplayStart", QString::number(start)},
                           {"actualReplayEnd", QString::number(kNewestQuarter)},
                           {"totalBars", "2280"},
                           {"replayBars", "2000"},
                           {"startIndex", "280"}}));
}

TEST_F(BlueprintBacktestDataTest, AnEndAloneReplaysTheYearBeforeIt) {
  openWith(R"({"execution":{"interval":"1d","marketType":"futures"}})");
  market.binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1d",
                           test::sawToothCandles(kNewestDay, 700, 100, kDay));
  const qint64 yearBefore = kNewestDay - 365 * kDay;
  const auto prepared = prepare(kNewestDay);
  ASSERT_TRUE(prepared);
  const auto requests = klineRequests(BinanceMarket::UsdtFutures);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].query.queryItemValue("startTime"), QString::number(yearBefore - 280 * kDay));
  EXPECT_EQ(requests[0].query.queryItemValue("endTime"), QString::number(kNewestDay));
  EXPECT_EQ(prepared->timeline[size_t(prepared->startIndex)], yearBefore);
  EXPECT_EQ(prepared->startIndex, 280);
  EXPECT_EQ(prepared->replayBars, 366);
}

TEST_F(BlueprintBacktestDataTest, SymbolsAlignOnTheTimesTheyShare) {
  openWith(R"({"symbol":"btcusdt","defaultSymbols":["ethusdt","nopeusdt"],)"
           R"("execution":{"interval":"1d","marketType":"futures"}})");
  const QList<BinanceKline> btc = test::sawToothCandles(kNewestDay, 800, 100, kDay);
  // ETH has 500 days, ten of them missing 100 days before the newest.
  QList<BinanceKline> eth = test::sawToothCandles(kNewestDay, 500, 2000, kDay, 3, 5);
  eth.remove(390, 10);
  market.binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1d", btc);
  market.binance.setKlines(BinanceMarket::UsdtFutures, "ETHUSDT", "1d", eth);

  const auto prepared = prepare();
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->symbolCount, 2);  // no candles of NOPEUSDT
  const std::vector<qint64> ethTimes = openTimes(eth);
  EXPECT_EQ(prepared->timeline, ethTimes);
  const Value& seed = prepared->runtimeSeed;
  EXPECT_EQ(seed.value("backtest.primarySymbol"), Value("BTCUSDT"));
  EXPECT_FALSE(seed.contains("backtest.close.NOPEUSDT"));
  EXPECT_EQ(intsOf(seed.value("backtest.time.ETHUSDT")), ethTimes);
  EXPECT_EQ(intsOf(seed.value("backtest.time.BTCUSDT")), ethTimes);
  // Each bar is the symbol's own bar of that time, before and after the gap.
  const std::vector<double> ethOpens = realsOf(seed.value("backtest.open.ETHUSDT"));
  const std::vector<double> btcCloses = realsOf(seed.value("backtest.close.BTCUSDT"));
  for (const qsizetype i : {qsizetype(0), qsizetype(389), qsizetype(390), qsizetype(489)}) {
    EXPECT_EQ(ethOpens[size_t(i)], eth[i].open.toDouble()) << i;
    const auto atTime = std::find_if(btc.begin(), btc.end(), [&](const BinanceKline& k) {
      return k.openTime == eth[i].openTime;
    });
    EXPECT_EQ(btcCloses[size_t(i)], atTime->close.toDouble()) << i;
  }
  EXPECT_EQ(prepared->startIndex, 200);  // the lookback, as fewer bars than a year are left
}

TEST_F(BlueprintBacktestDataTest, TooLittleDataPreparesNothing) {
  struct Case {
    const char* name;
    int stored;
    qint64 startMs;  // 0: no range
    QString symbol;
  };
  const std::vector<Case> cases{
      {"a symbol without candles", 700, 0, " nopeusdt "},
      {"a range after the newest candle", 700, kNewestDay + kDay, {}},
      {"fewer than 30 bars", 29, 0, {}},
      {"fewer than 10 bars to replay", 700, kNewestDay - 8 * kDay, {}},
  };
  for (const Case& c : cases) {
    openWith(R"({"execution":{"interval":"1d","marketType":"futures"}})");
    market.binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1d",
                             test::sawToothCandles(kNewestDay, c.stored, 100, kDay));
    EXPECT_FALSE(prepare(0, c.startMs, c.symbol)) << c.name;
  }
  // The same symbol in lower case with blanks is the one fetched.
  EXPECT_TRUE(prepare(0, 0, QStringLiteral(" btcusdt ")));
}

}  // namespace
}  // namespace kw
