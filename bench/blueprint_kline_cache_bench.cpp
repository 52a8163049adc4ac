// A cached year of fifteen-minute bars (35,040) made ready for a replay by
// the candle cache, from memory and from its file, beside parsing the same
// file with the JSON reader alone. File work runs inline, so all three run
// on one thread.
#include "bench_application.h"

#include "foundation/json_reader.h"
#include "pages/blueprint/index/runs/blueprint_kline_cache.h"
#include "support/await_sync.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kBars = 35'040;
constexpr qint64 kBarMs = 15 * 60'000;

struct CachedYear {
  bool app = kw::bench::ensureApplication();
  QTemporaryDir data;
  QString folder = data.path() + QStringLiteral("/blueprint");
  QString key = kw::BlueprintKlineCache::buildBacktestKlineCacheKey({}, QStringLiteral("15m"),
                                                                     QStringLiteral("Futures"), QStringLiteral("USDT"),
                                                                     {}, QStringLiteral("BTCUSDT"));
  QString file;

  CachedYear() {
    kw::BacktestKlineCacheEntry entry;
    const qint64 newest = QDateTime::currentMSecsSinceEpoch() / kBarMs * kBarMs;
    for (int i = 0; i < kBars; ++i) {
      const double price = 60'000.0 + (i % 977) * 1.37;
      entry.opens.push_back(price);
      entry.highs.push_back(price + 12.5);
      entry.lows.push_back(price - 11.25);
      entry.closes.push_back(price + 3.1);
      entry.timeline.push_back(newest - static_cast<qint64>(kBars - 1 - i) * kBarMs);
    }
    // Far in the future, so every read is fresh.
    entry.updatedAtMs = std::numeric_limits<qint64>::max() / 2;
    const QString cacheFolder = folder + QStringLiteral("/backtest_kline_cache");
    QDir().mkpath(cacheFolder);
    file = cacheFolder + u'/' + kw::BlueprintKlineCache::backtestKlineCacheFileName(key);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the cache file");
    out.write(kw::writeBacktestKlineCacheFile(key, entry));
  }

  std::unique_ptr<kw::BlueprintKlineCache> makeCache() const {
    kw::BlueprintKlineCache::Options options;
    options.fetchRows = [](QString, QString, QString, QString, int, std::optional<qint64>,
                           std::optional<qint64>) -> QCoro::Task<std::vector<kw::KLineEntity>> {
      throw std::runtime_error("the bench never fetches");
      co_return {};
    };
    options.extractRows = [](const std::vector<kw::KLineEntity>&) { return kw::BacktestSeriesBuffers{}; };
    const QString blueprint = folder;
    options.blueprintFolder = [blueprint]() -> QCoro::Task<QString> { co_return QString(blueprint); };
    options.fileOffload = kw::runWorkInline;
    return std::make_unique<kw::BlueprintKlineCache>(std::move(options));
  }

  static std::optional<kw::BacktestSymbolSeriesData> load(kw::BlueprintKlineCache& cache) {
    return kw::test::awaitSync(cache.loadBacktestSeries({}, QStringLiteral("15m"), QStringLiteral("Futures"),
                                                        QStringLiteral("USDT"), {}, QStringLiteral("BTCUSDT"), kBars));
  }
};

CachedYear& year() {
  static CachedYear prepared;
  return prepared;
}

void BM_KlineCacheYearFromMemory(benchmark::State& state) {
  auto cache = year().makeCache();
  if (!CachedYear::load(*cache)) state.SkipWithError("no series");
  for (auto _ : state) {
    auto series = CachedYear::load(*cache);
    if (!series || !series->fromCache) state.SkipWithError("not served from the cache");
    benchmark::DoNotOptimize(series);
  }
}
BENCHMARK(BM_KlineCacheYearFromMemory)->Unit(benchmark::kMillisecond);

void BM_KlineCacheYearFromDisk(benchmark::State& state) {
  for (auto _ : state) {
    auto cache = year().makeCache();
    auto series = CachedYear::load(*cache);
    if (!series || !series->fromCache) state.SkipWithError("not served from the file");
    benchmark::DoNotOptimize(series);
  }
}
BENCHMARK(BM_KlineCacheYearFromDisk)->Unit(benchmark::kMillisecond);

void BM_KlineCacheYearJsonParseAlone(benchmark::State& state) {
  QFile in(year().file);
  if (!in.open(QIODevice::ReadOnly)) state.SkipWithError("no file");
  const QByteArray bytes = in.readAll();
  for (auto _ : state) {
    auto parsed = kw::json::parse(bytes);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_KlineCacheYearJsonParseAlone)->Unit(benchmark::kMillisecond);

}  // namespace
