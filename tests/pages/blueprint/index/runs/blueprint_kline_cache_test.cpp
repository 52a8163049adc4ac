// The candle cache over a temporary folder and manual time, with an
// imitation of the exchange's candle source that records every call.
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "pages/blueprint/index/runs/blueprint_kline_cache.h"

#include "common/i18n/translation.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kw::test {
namespace {

constexpr qint64 kBarMs = 15 * 60'000;

struct FetchCall {
  int bars = 0;
  std::optional<qint64> startTime;
  std::optional<qint64> endTime;
};

// Fifteen-minute candles ending at the current time; count and range modes
// as the exchange's pages give them, oldest first.
struct CandleSource {
  std::vector<KLineEntity> candles;
  std::vector<FetchCall> calls;
  bool failing = false;
  std::optional<Completion> gate;  // held fetches wait for it

  void fill(int bars, qint64 newestMs) {
    candles.clear();
    for (int i = bars - 1; i >= 0; --i) appendBar(newestMs - i * kBarMs);
  }
  void appendBar(qint64 timeMs) {
    const double price = 100.0 + static_cast<double>(candles.size()) * 0.25;
    candles.push_back({price, price + 1.0, price - 1.0, price + 0.5, 10.0, timeMs});
  }

  static QCoro::Task<std::vector<KLineEntity>> fetch(CandleSource* source, int bars,
                                                     std::optional<qint64> startTime,
                                                     std::optional<qint64> endTime) {
    source->calls.push_back({bars, startTime, endTime});
    if (source->gate) co_await source->gate->wait();
    if (source->failing) throw Error(QStringLiteral("rate limited"));
    std::vector<KLineEntity> rows;
    if (startTime && endTime) {
      for (const KLineEntity& candle : source->candles) {
        if (candle.timestamp >= *startTime && candle.timestamp <= *endTime) rows.push_back(candle);
      }
      co_return rows;
    }
    for (const KLineEntity& candle : source->candles) {
      if (!endTime || candle.timestamp <= *endTime) rows.push_back(candle);
    }
    if (rows.size() > static_cast<size_t>(bars)) rows.erase(rows.begin(), rows.end() - bars);
    co_return rows;
  }
};

class BlueprintKlineCacheTest : public BlueprintControllerFixture {
 protected:
  std::unique_ptr<BlueprintKlineCache> makeCache(int maxSeriesBars = 602'000, qint64 maxBarsInMemory = 3'000'000) {
    BlueprintKlineCache::Options o;
    o.maxSeriesBars = maxSeriesBars;
    o.maxBarsInMemory = maxBarsInMemory;
    o.fetchRows = [this](QString, QString, QString, QString, int bars, std::optional<qint64> startTime,
                         std::optional<qint64> endTime) {
      return CandleSource::fetch(&source, bars, startTime, endTime);
    };
    o.extractRows = BlueprintController::extractBacktestSeriesBuffers;
    o.log = [this](const QString& level, const QString& message) { logs.push_back(level + u' ' + message); };
    const QString folder = workspaceDir();
    o.blueprintFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    o.fileOffload = heldOffload();
    return std::make_unique<BlueprintKlineCache>(std::move(o));
  }

  std::optional<BacktestSymbolSeriesData> load(BlueprintKlineCache& cache, int fetchBars,
                                               const QString& symbol = QStringLiteral("BTCUSDT"),
                                               std::optional<qint64> warmupStart = {},
                                               std::optional<qint64> endTime = {}) {
    return awaitSync(cache.loadBacktestSeries(endTime, QStringLiteral("15m"), QStringLiteral("Futures"),
                                              QStringLiteral("USDT"), warmupStart, symbol, fetchBars));
  }
  static QString keyOf(const QString& symbol = QStringLiteral("BTCUSDT"), std::optional<qint64> warmupStart = {},
                       std::optional<qint64> endTime = {}) {
    return BlueprintKlineCache::buildBacktestKlineCacheKey(endTime, QStringLiteral("15m"), QStringLiteral("Futures"),
                                                           QStringLiteral("USDT"), warmupStart, symbol);
  }
  QString cacheDir() const { return workspaceDir() + QStringLiteral("/backtest_kline_cache"); }
  QString fileOf(const QString& key) const {
    return cacheDir() + u'/' + BlueprintKlineCache::backtestKlineCacheFileName(key);
  }
  qint64 now() { return time->nowMs(); }
  // A log line as the cache writes it, for a 15-minute series of the symbol.
  static QString line(const QString& level, const QString& key, const QString& symbol, TranslationParams extra) {
    TranslationParams params{{QStringLiteral("dataSource"), QStringLiteral("Binance")},
                             {QStringLiteral("symbol"), symbol},
                             {QStringLiteral("interval"), QStringLiteral("15m")}};
    params.insert(params.end(), extra.begin(), extra.end());
    return level + u' ' + tr(key, params);
  }

  CandleSource source;
  std::vector<QString> logs;
};

TEST_F(BlueprintKlineCacheTest, KeysNameEveryFieldAndKeepTheIntervalCase) {
  EXPECT_EQ(BlueprintKlineCache::buildBacktestKlineCacheKey({}, QStringLiteral(" 1m "), QStringLiteral(" futures"),
                                                            QStringLiteral("usdt "), {}, QStringLiteral(" btcusdt")),
            QStringLiteral("BINANCE|FUTURES|USDT|BTCUSDT|1m"));
  EXPECT_EQ(BlueprintKlineCache::buildBacktestKlineCacheKey(200, QStringLiteral("1M"), QStringLiteral("Spot"), {}, 100,
                                                            QStringLiteral("ETHUSDT")),
            QStringLiteral("BINANCE|SPOT||ETHUSDT|1M|RANGE|100|200"));
  EXPECT_EQ(BlueprintKlineCache::backtestKlineCacheFileName(QStringLiteral("abc")),
            QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d.json"));
}

TEST_F(BlueprintKlineCacheTest, FreshForTenMinutesThenTheTailIsRefreshedMergedAndBounded) {
  auto cache = makeCache(505);
  source.fill(500, now());
  const qint64 sixthBar = source.candles[5].timestamp;
  ASSERT_EQ(load(*cache, 500)->closes.size(), 500u);

  time->advance(600'000);  // exactly the freshness window: served as it is
  const auto fresh = load(*cache, 400);
  ASSERT_TRUE(fresh && fresh->fromCache);
  EXPECT_EQ(source.calls.size(), 1u);

  // One bar later the newest cached bar has moved and ten new bars exist.
  time->advance(1);
  source.candles.back().close = 999.0;
  for (int i = 1; i <= 10; ++i) source.appendBar(source.candles.back().timestamp + kBarMs);
  const auto refreshed = load(*cache, 400);
  ASSERT_EQ(source.calls.size(), 2u);
  EXPECT_EQ(source.calls[1].bars, 240);
  EXPECT_FALSE(source.calls[1].startTime || source.calls[1].endTime);
  ASSERT_TRUE(refreshed && !refreshed->fromCache);
  // 510 bars merged, the newest 505 kept.
  ASSERT_EQ(refreshed->closes.size(), 505u);
  EXPECT_EQ(refreshed->timeline.front(), sixthBar);
  EXPECT_EQ(refreshed->closes[494], 999.0);
  EXPECT_EQ(refreshed->timeline.back(), source.candles.back().timestamp);
  EXPECT_TRUE(std::is_sorted(refreshed->timeline.begin(), refreshed->timeline.end()));
  EXPECT_EQ(std::adjacent_find(refreshed->timeline.begin(), refreshed->timeline.end()), refreshed->timeline.end());

  // A new run finds the refreshed series on disk.
  cache = makeCache();
  const auto reread = load(*cache, 400);
  ASSERT_TRUE(reread && reread->fromCache);
  EXPECT_EQ(reread->closes, refreshed->closes);
  EXPECT_EQ(source.calls.size(), 2u);
}

TEST_F(BlueprintKlineCacheTest, AShortSeriesIsExtendedBackwardsByTheMissingBars) {
  auto cache = makeCache();
  source.fill(1500, now());
  source.candles.erase(source.candles.begin(), source.candles.end() - 100);
  ASSERT_EQ(load(*cache, 100)->closes.size(), 100u);
  const qint64 firstCached = source.candles.front().timestamp;

  source.fill(1500, now());
  const auto extended = load(*cache, 1200);
  ASSERT_EQ(source.calls.size(), 2u);
  EXPECT_EQ(source.calls[1].bars, 1100);
  EXPECT_EQ(source.calls[1].endTime, firstCached - 1);
  ASSERT_TRUE(extended && !extended->fromCache);
  ASSERT_EQ(extended->closes.size(), 1200u);
  EXPECT_EQ(extended->timeline[1100], firstCached);
  EXPECT_EQ(extended->timeline[1099], firstCached - kBarMs);
  EXPECT_EQ(cache->memoryEntry(keyOf())->closes.size(), 1200u);
}

TEST_F(BlueprintKlineCacheTest, AFailedFetchFallsBackToAStaleSeriesOfThirtyBars) {
  for (const int cached : {29, 30}) {
    SCOPED_TRACE(cached);
    logs.clear();
    auto cache = makeCache();
    const QString symbol = QStringLiteral("SYM%1").arg(cached);
    source.fill(cached, now());
    ASSERT_TRUE(load(*cache, cached, symbol));
    source.failing = true;
    const auto served = load(*cache, 1000, symbol);
    source.failing = false;
    const QString failed =
        line(QStringLiteral("WARN"), QStringLiteral("blueprint_data_fetch_failed_log"), symbol,
             {{QStringLiteral("error"), describeException(std::make_exception_ptr(Error(QStringLiteral("rate limited"))))}});
    const QString fallback = line(QStringLiteral("WARN"), QStringLiteral("blueprint_data_use_cache_fallback_log"), symbol,
                                  {{QStringLiteral("bars"), QStringLiteral("30")}});
    if (cached < 30) {
      EXPECT_FALSE(served);
      EXPECT_EQ(logs.back(), failed);
    } else {
      ASSERT_TRUE(served && served->fromCache);
      EXPECT_EQ(served->closes.size(), 30u);
      ASSERT_GE(logs.size(), 2u);
      EXPECT_EQ(logs[logs.size() - 2], failed);
      EXPECT_EQ(logs.back(), fallback);
    }
  }
}

TEST_F(BlueprintKlineCacheTest, TheOldestEntryLeavesMemoryWithItsFile) {
  auto cache = makeCache();
  source.fill(40, now());
  for (int i = 0; i < 25; ++i) {
    ASSERT_TRUE(load(*cache, 40, QStringLiteral("S%1").arg(i)));
    time->advance(1000);
  }
  EXPECT_EQ(cache->memoryEntry(keyOf(QStringLiteral("S0"))), nullptr);
  EXPECT_FALSE(QFile::exists(fileOf(keyOf(QStringLiteral("S0")))));
  EXPECT_NE(cache->memoryEntry(keyOf(QStringLiteral("S1"))), nullptr);
  EXPECT_EQ(filesIn(cacheDir()).size(), 24);

  // Its next use looks on disk, finds nothing and fetches anew.
  const size_t callsBefore = source.calls.size();
  ASSERT_TRUE(load(*cache, 40, QStringLiteral("S0")));
  EXPECT_EQ(source.calls.size(), callsBefore + 1);
}

TEST_F(BlueprintKlineCacheTest, MemoryKeepsItsBarBudgetOldestFirstButAlwaysTheNewSeries) {
  auto cache = makeCache(602'000, 100);
  source.fill(150, now());
  for (const char* symbol : {"A", "B", "C"}) {
    ASSERT_TRUE(load(*cache, 40, QString::fromLatin1(symbol)));
    time->advance(1000);
  }
  EXPECT_EQ(cache->memoryEntry(keyOf(QStringLiteral("A"))), nullptr);
  EXPECT_FALSE(QFile::exists(fileOf(keyOf(QStringLiteral("A")))));
  EXPECT_NE(cache->memoryEntry(keyOf(QStringLiteral("B"))), nullptr);

  ASSERT_TRUE(load(*cache, 150, QStringLiteral("D")));
  EXPECT_EQ(cache->memoryEntry(keyOf(QStringLiteral("B"))), nullptr);
  EXPECT_EQ(cache->memoryEntry(keyOf(QStringLiteral("C"))), nullptr);
  ASSERT_NE(cache->memoryEntry(keyOf(QStringLiteral("D"))), nullptr);
  EXPECT_EQ(filesIn(cacheDir()), QStringList{BlueprintKlineCache::backtestKlineCacheFileName(keyOf(QStringLiteral("D")))});
}

TEST_F(BlueprintKlineCacheTest, PruningKeepsTheNewestCacheFilesAndNothingElse) {
  const qint64 old = now() - 86'400'000;
  QStringList earlier;
  for (int i = 0; i < 25; ++i) {
    const QString name = QStringLiteral("%1.json").arg(QString::number(i, 16), 40, u'0');
    writeFile(cacheDir() + u'/' + name, "{}", old + i * 1000);
    earlier.push_back(name);
  }
  writeFile(cacheDir() + QStringLiteral("/notes.json"), "{}", old - 1000);
  writeFile(cacheDir() + QStringLiteral("/ABCDEF0123456789ABCDEF0123456789ABCDEF01.json.bak"), "{}", old - 1000);

  auto cache = makeCache();
  source.fill(40, now());
  ASSERT_TRUE(load(*cache, 40));

  const QStringList left = filesIn(cacheDir());
  EXPECT_FALSE(left.contains(earlier[0]));
  EXPECT_FALSE(left.contains(earlier[1]));
  EXPECT_TRUE(left.contains(earlier[2]));
  EXPECT_TRUE(left.contains(BlueprintKlineCache::backtestKlineCacheFileName(keyOf())));
  EXPECT_TRUE(left.contains(QStringLiteral("notes.json")));
  EXPECT_TRUE(left.contains(QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF01.json.bak")));
  EXPECT_EQ(left.size(), 26);
}

TEST_F(BlueprintKlineCacheTest, TwoLoadsOfOneKeyShareOneFetch) {
  auto cache = makeCache();
  source.fill(300, now());
  source.gate = Completion();
  auto first = cache->loadBacktestSeries({}, QStringLiteral("15m"), QStringLiteral("Futures"), QStringLiteral("USDT"),
                                         {}, QStringLiteral("BTCUSDT"), 300);
  auto second = cache->loadBacktestSeries({}, QStringLiteral("15m"), QStringLiteral("Futures"),
                                          QStringLiteral("USDT"), {}, QStringLiteral("BTCUSDT"), 300);
  source.gate->complete();
  const auto a = awaitSync(std::move(first));
  const auto b = awaitSync(std::move(second));
  EXPECT_EQ(source.calls.size(), 1u);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->closes.size(), 300u);
  EXPECT_EQ(b->closes, a->closes);
}

TEST_F(BlueprintKlineCacheTest, UnusableFilesAreFetchedAgainAndRewritten) {
  source.fill(50, now());
  BacktestKlineCacheEntry stored;
  static_cast<BacktestSeriesBuffers&>(stored) = BlueprintController::extractBacktestSeriesBuffers(source.candles);
  stored.updatedAtMs = now();
  const QByteArray good = writeBacktestKlineCacheFile(keyOf(), stored);
  QByteArray oldVersion = good;
  oldVersion.replace("\"version\":2", "\"version\":1");
  QByteArray shortTimeline = good;
  shortTimeline.replace("\"timeline\":[", QByteArray("\"timeline\":[") + QByteArray::number(now()) + ",");
  const QByteArray textNumbers =
      QByteArrayLiteral(R"({"version":2,"key":"k","updatedAtMs":"%1","opens":["1.5"],"highs":[2],"lows":[1],)"
                        R"("closes":["1.75"],"timeline":["1700000000000"]})")
          .replace("%1", QByteArray::number(now()));
  struct Case {
    const char* name;
    QByteArray bytes;
    bool fetched;
  };
  const std::vector<Case> cases{
      {"torn", good.left(good.size() / 2), true},
      {"version 1", oldVersion, true},
      {"lengths differ", shortTimeline, true},
      {"empty prices", QByteArrayLiteral(R"({"version":2,"opens":[],"highs":[],"lows":[],"closes":[],"timeline":[]})"),
       true},
      {"numeric texts", textNumbers, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source.calls.clear();
    writeFile(fileOf(keyOf()), c.bytes);
    auto cache = makeCache();
    const auto served = load(*cache, 1);
    ASSERT_TRUE(served);
    EXPECT_EQ(!source.calls.empty(), c.fetched);
    EXPECT_EQ(served->fromCache, !c.fetched);
    if (c.fetched) {
      const auto rewritten = readBacktestKlineCacheFile(readFile(fileOf(keyOf())));
      ASSERT_TRUE(rewritten);
      EXPECT_EQ(rewritten->closes.size(), 1u);
    } else {
      EXPECT_EQ(served->opens, std::vector<double>{1.5});
      EXPECT_EQ(served->closes, std::vector<double>{1.75});
      EXPECT_EQ(served->timeline, std::vector<qint64>{1'700'000'000'000});
    }
  }
}

TEST_F(BlueprintKlineCacheTest, RangeEntriesAreKeptUntilTheirTailFallsBehindTheEnd) {
  struct Case {
    const char* name;
    qint64 age;
    qint64 endPastNewest;  // the requested end after the newest bar
    bool fetchesTail;
  };
  const std::vector<Case> cases{
      {"stale but covering the end", 3'600'000, kBarMs, false},
      {"fresh, end later", 600'000, 5 * kBarMs, false},
      {"stale, end later", 600'001, 5 * kBarMs, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const QString symbol = QStringLiteral("R%1USDT").arg(i);
    auto cache = makeCache();
    source.fill(200, now());
    source.calls.clear();
    const qint64 start = source.candles.front().timestamp;
    const qint64 end = source.candles.back().timestamp + c.endPastNewest;
    ASSERT_EQ(load(*cache, 200, symbol, start, end)->closes.size(), 200u);
    time->advance(c.age);
    for (int bar = 0; bar < 4; ++bar) source.appendBar(source.candles.back().timestamp + kBarMs);
    const auto served = load(*cache, 200, symbol, start, end);
    ASSERT_TRUE(served);
    ASSERT_EQ(source.calls.size(), c.fetchesTail ? 2u : 1u);
    if (c.fetchesTail) {
      EXPECT_EQ(source.calls[1].startTime, source.candles[199].timestamp);
      EXPECT_EQ(source.calls[1].endTime, end);
      EXPECT_EQ(served->closes.size(), 204u);
      EXPECT_FALSE(served->fromCache);
    } else {
      EXPECT_EQ(served->closes.size(), 200u);
      EXPECT_TRUE(served->fromCache);
    }
  }
}

TEST_F(BlueprintKlineCacheTest, TheControllerServesFromTheCacheFolderBelowItsWorkspace) {
  auto o = options();
  o.fileOffload = heldOffload();
  BlueprintController& editor = make(std::move(o));
  BacktestKlineCacheEntry stored;
  stored.opens.assign(40, 1.0);
  stored.highs.assign(40, 2.0);
  stored.lows.assign(40, 0.5);
  stored.closes.assign(40, 1.5);
  for (int i = 0; i < 40; ++i) stored.timeline.push_back(1'600'000'000'000 + i * kBarMs);
  stored.updatedAtMs = now();
  writeFile(fileOf(keyOf()), writeBacktestKlineCacheFile(keyOf(), stored));

  const auto served = awaitSync(editor.loadBacktestSeries({}, QStringLiteral("15m"), QStringLiteral("Futures"),
                                                          QStringLiteral("USDT"), {}, QStringLiteral("BTCUSDT"), 40));
  ASSERT_TRUE(served && served->fromCache);
  EXPECT_EQ(served->closes, stored.closes);
  EXPECT_EQ(lastLogLevel(), QStringLiteral("INFO"));
  EXPECT_EQ(QStringLiteral("INFO ") + lastLog(), line(QStringLiteral("INFO"), QStringLiteral("blueprint_data_cache_hit_log"),
                                                      QStringLiteral("BTCUSDT"), {{QStringLiteral("bars"), QStringLiteral("40")}}));
}

}  // namespace
}  // namespace kw::test
