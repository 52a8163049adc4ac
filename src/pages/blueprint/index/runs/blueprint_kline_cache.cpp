#include "pages/blueprint/index/runs/blueprint_kline_cache.h"

#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <tuple>

namespace kw {

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");
const QString kDataSource = QStringLiteral("Binance");
const QString kCacheFolderName = QStringLiteral("backtest_kline_cache");

bool isConsistent(const BacktestSeriesBuffers& series) {
  const size_t n = series.closes.size();
  return n > 0 && series.timeline.size() == n;
}

bool hasOneLength(const BacktestSeriesBuffers& series) {
  const size_t n = series.closes.size();
  return series.opens.size() == n && series.highs.size() == n && series.lows.size() == n &&
         series.timeline.size() == n;
}

BacktestSymbolSeriesData served(const BacktestSeriesBuffers& series, bool fromCache) {
  BacktestSymbolSeriesData data;
  static_cast<BacktestSeriesBuffers&>(data) = series;
  data.fromCache = fromCache;
  return data;
}

// Keeps the newest `bars` bars of each list.
void keepNewest(BacktestSeriesBuffers& series, size_t bars) {
  const auto cut = [bars](auto& list) {
    if (list.size() > bars) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(bars));
  };
  cut(series.opens);
  cut(series.highs);
  cut(series.lows);
  cut(series.closes);
  cut(series.timeline);
}

double numberOf(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (value.isString()) {
    bool ok = false;
    const double parsed = value.stringRef().trimmed().toDouble(&ok);
    return ok ? parsed : 0.0;
  }
  return 0.0;
}

qint64 wholeNumberOf(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isString()) {
    bool ok = false;
    const qint64 parsed = value.stringRef().trimmed().toLongLong(&ok);
    if (ok) return parsed;
  }
  return static_cast<qint64>(numberOf(value));
}

std::vector<double> numbersOf(const Value& list) {
  std::vector<double> out;
  out.reserve(static_cast<size_t>(list.size()));
  for (const Value& item : list.asList()) out.push_back(numberOf(item));
  return out;
}

QString elapsedSince(qint64 startMs) { return QString::number(clock().nowMs() - startMs); }

}  // namespace

// ---- File form -------------------------------------------------------------

QByteArray writeBacktestKlineCacheFile(const QString& key, const BacktestKlineCacheEntry& entry) {
  Value file = Value::map();
  file.insert(QStringLiteral("version"), BlueprintKlineCache::kFileVersion);
  file.insert(QStringLiteral("key"), key);
  file.insert(QStringLiteral("updatedAtMs"), entry.updatedAtMs);
  file.insert(QStringLiteral("opens"), RealSeries(entry.opens));
  file.insert(QStringLiteral("highs"), RealSeries(entry.highs));
  file.insert(QStringLiteral("lows"), RealSeries(entry.lows));
  file.insert(QStringLiteral("closes"), RealSeries(entry.closes));
  file.insert(QStringLiteral("timeline"), IntSeries(entry.timeline));
  return json::write(file);
}

std::optional<BacktestKlineCacheEntry> readBacktestKlineCacheFile(QByteArrayView bytes) {
  const json::ParseResult parsed = json::parse(bytes);
  if (!parsed.ok() || !parsed.value.isMap()) return std::nullopt;
  const Value& file = parsed.value;
  const Value& version = file.get(QStringLiteral("version"));
  if (!version.isNumber() || version.toDouble() != BlueprintKlineCache::kFileVersion) return std::nullopt;
  BacktestKlineCacheEntry entry;
  entry.opens = numbersOf(file.get(QStringLiteral("opens")));
  entry.highs = numbersOf(file.get(QStringLiteral("highs")));
  entry.lows = numbersOf(file.get(QStringLiteral("lows")));
  entry.closes = numbersOf(file.get(QStringLiteral("closes")));
  const Value& timeline = file.get(QStringLiteral("timeline"));
  entry.timeline.reserve(static_cast<size_t>(timeline.size()));
  for (const Value& item : timeline.asList()) entry.timeline.push_back(wholeNumberOf(item));
  if (entry.opens.empty() || entry.highs.empty() || entry.lows.empty() || entry.closes.empty()) return std::nullopt;
  if (!hasOneLength(entry)) return std::nullopt;
  const Value& updated = file.get(QStringLiteral("updatedAtMs"));
  entry.updatedAtMs = updated.isNumber() || updated.isString() ? wholeNumberOf(updated) : 0;
  return entry;
}

void pruneBacktestKlineCacheFolder(const QString& folder, int keep) {
  // Only names this cache gives: a user's own files in the folder stay.
  static const QRegularExpression cacheName(QStringLiteral("^[0-9a-f]{40}\\.json$"));
  QFileInfoList files;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (cacheName.match(info.fileName().toLower()).hasMatch()) files.push_back(info);
  }
  if (files.size() <= keep) return;
  std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return a.lastModified().toMSecsSinceEpoch() < b.lastModified().toMSecsSinceEpoch();
  });
  for (qsizetype i = 0; i < files.size() - keep; ++i) {
    if (!QFile::remove(files[i].absoluteFilePath())) return;
  }
}

// ---- Cache -----------------------------------------------------------------

BlueprintKlineCache::BlueprintKlineCache(Options options) : options_(std::move(options)) {
  if (!options_.fileOffload) options_.fileOffload = runWorkInline;
}

BlueprintKlineCache::~BlueprintKlineCache() {
  lifetime_.release();
  // Waiters check their guard on waking and leave at once.
  auto left = std::move(fileJobs_);
  for (FileJob& job : left) job.done.complete(std::make_exception_ptr(Error(QStringLiteral("the cache closed"))));
  auto loads = std::move(klineSeriesLoads_);
  for (auto& [loadKey, load] : loads) load->done.complete();
  auto reads = std::move(klineCacheHydrations_);
  for (auto& [key, read] : reads) read.complete();
}

QString BlueprintKlineCache::buildBacktestKlineCacheKey(std::optional<qint64> endTime, const QString& interval,
                                                        const QString& market, const QString& contractMode,
                                                        std::optional<qint64> warmupStart, const QString& symbol) {
  const QChar bar(u'|');
  QString key = kDataSource.trimmed().toUpper() + bar + market.trimmed().toUpper() + bar +
                contractMode.trimmed().toUpper() + bar + symbol.trimmed().toUpper() + bar + interval.trimmed();
  if (warmupStart && endTime && *warmupStart >= 1 && *endTime >= 1) {
    key += QStringLiteral("|RANGE|") + QString::number(*warmupStart) + bar + QString::number(*endTime);
  }
  return key;
}

qsizetype BlueprintKlineCache::lowerBoundTimeline(const std::vector<qint64>& times, qint64 time) {
  return std::lower_bound(times.begin(), times.end(), time) - times.begin();
}

BacktestSeriesBuffers BlueprintKlineCache::mergeTailSeries(const BacktestSeriesBuffers& cached,
                                                           const BacktestSeriesBuffers& fresh) {
  const bool cachedEmpty = cached.closes.empty() || cached.timeline.empty();
  const bool freshEmpty = fresh.closes.empty() || fresh.timeline.empty();
  if (cachedEmpty) return fresh;
  if (freshEmpty) return cached;
  const auto cut = static_cast<size_t>(lowerBoundTimeline(cached.timeline, fresh.timeline.front()));
  const auto join = [cut](const auto& old, const auto& added) {
    auto out = old;
    out.resize(std::min(cut, old.size()));
    out.insert(out.end(), added.begin(), added.end());
    return out;
  };
  BacktestSeriesBuffers merged;
  merged.opens = join(cached.opens, fresh.opens);
  merged.highs = join(cached.highs, fresh.highs);
  merged.lows = join(cached.lows, fresh.lows);
  merged.closes = join(cached.closes, fresh.closes);
  merged.timeline = join(cached.timeline, fresh.timeline);
  return merged;
}

QString BlueprintKlineCache::backtestKlineCacheFileName(const QString& key) {
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) +
         QStringLiteral(".json");
}

const BacktestKlineCacheEntry* BlueprintKlineCache::memoryEntry(const QString& key) const {
  const auto it = klineCache_.find(key);
  return it == klineCache_.end() ? nullptr : &it->second.series;
}

void BlueprintKlineCache::log(const QString& level, const QString& key, const QString& symbol,
                              const QString& interval, std::initializer_list<std::pair<QString, QString>> extra) {
  if (!options_.log) return;
  TranslationParams params{{QStringLiteral("dataSource"), kDataSource},
                           {QStringLiteral("symbol"), symbol},
                           {QStringLiteral("interval"), interval}};
  for (const auto& [name, value] : extra) params.push_back({name, value});
  options_.log(level, tr(key, params));
}

// ---- Loads -----------------------------------------------------------------

QCoro::Task<std::optional<BacktestSymbolSeriesData>> BlueprintKlineCache::loadBacktestSeries(
    std::optional<qint64> endTime, QString interval, QString market, QString contractMode,
    std::optional<qint64> warmupStart, QString symbol, int fetchBars) {
  const LifetimeGuard guard = lifetime_.guard();
  Request request{buildBacktestKlineCacheKey(endTime, interval, market, contractMode, warmupStart, symbol),
                  endTime,
                  std::move(interval),
                  std::move(market),
                  std::move(contractMode),
                  warmupStart,
                  std::move(symbol),
                  fetchBars};
  const QString loadKey = request.key + QStringLiteral("|") + QString::number(fetchBars);
  std::shared_ptr<SeriesLoad> load;
  if (const auto it = klineSeriesLoads_.find(loadKey); it != klineSeriesLoads_.end()) {
    load = it->second;
  } else {
    load = std::make_shared<SeriesLoad>();
    klineSeriesLoads_[loadKey] = load;
    spawn(runSeriesLoad(std::move(request), load));
  }
  const Completion done = load->done;
  co_await done.wait();
  if (!guard) co_return std::nullopt;
  const std::optional<BacktestSymbolSeriesData> result = load->result;  // every waiter gets its own copy
  co_return result;
}

QCoro::Task<void> BlueprintKlineCache::runSeriesLoad(Request request, std::shared_ptr<SeriesLoad> load) {
  const LifetimeGuard guard = lifetime_.guard();
  const QString loadKey = request.key + QStringLiteral("|") + QString::number(request.fetchBars);
  std::exception_ptr error;
  try {
    auto loading = loadBacktestSeriesInternal(std::move(request));
    load->result = co_await std::move(loading);
  } catch (...) {
    error = std::current_exception();
  }
  if (!guard) co_return;
  if (const auto it = klineSeriesLoads_.find(loadKey); it != klineSeriesLoads_.end() && it->second == load) {
    klineSeriesLoads_.erase(it);
  }
  load->done.complete(error);
}

QCoro::Task<std::optional<BacktestSymbolSeriesData>> BlueprintKlineCache::loadBacktestSeriesInternal(Request request) {
  const LifetimeGuard guard = lifetime_.guard();
  const bool range = request.warmupStart && request.endTime && *request.warmupStart >= 1 && *request.endTime >= 1;
  const qint64 now = clock().nowMs();
  const QString& symbol = request.symbol;
  const QString& interval = request.interval;

  auto reading = loadBacktestKlineCacheEntry(request.key);
  const std::optional<BacktestKlineCacheEntry> entry = co_await std::move(reading);
  if (!guard) co_return std::nullopt;

  const size_t cachedBars = entry ? entry->closes.size() : 0;
  const QString cachedText = QString::number(cachedBars);
  const bool fresh = entry && now - entry->updatedAtMs <= kFreshWindowMs;
  const bool usable = range ? entry && isConsistent(*entry)
                            : entry && cachedBars >= static_cast<size_t>(std::max(request.fetchBars, 0));
  // A range that ends later than its newest bar (a launch ending today) is
  // topped up once the entry is past the freshness window.
  const bool rangeTailBehind = range && usable && !fresh &&
                               entry->timeline.back() < *request.endTime - runtime::intervalToMilliseconds(interval);
  if (usable && (fresh || range) && !rangeTailBehind) {
    log(kInfo, QStringLiteral("blueprint_data_cache_hit_log"), symbol, interval, {{QStringLiteral("bars"), cachedText}});
    co_return served(*entry, true);
  }

  try {
    if (rangeTailBehind) {
      log(kInfo, QStringLiteral("blueprint_data_cache_reusable_refresh_tail_log"), symbol, interval,
          {{QStringLiteral("bars"), cachedText}});
      auto refreshing = refreshBacktestSeriesTail(request, *entry, true);
      std::optional<BacktestSymbolSeriesData> refreshed = co_await std::move(refreshing);
      if (!guard) co_return std::nullopt;
      if (refreshed) co_return refreshed;
    }
    if (range) {
      log(kInfo, QStringLiteral("blueprint_data_fetch_range_klines_log"), symbol, interval,
          {{QStringLiteral("start"), QString::number(*request.warmupStart)},
           {QStringLiteral("end"), QString::number(*request.endTime)}});
      auto fetching = fetchWholeSeries(request, now, true);
      std::optional<BacktestSymbolSeriesData> fetched = co_await std::move(fetching);
      if (!guard) co_return std::nullopt;
      if (fetched) co_return fetched;
    }
    if (usable && !range) {
      log(kInfo, QStringLiteral("blueprint_data_cache_reusable_refresh_tail_log"), symbol, interval,
          {{QStringLiteral("bars"), cachedText}});
      auto refreshing = refreshBacktestSeriesTail(request, *entry, false);
      std::optional<BacktestSymbolSeriesData> refreshed = co_await std::move(refreshing);
      if (!guard) co_return std::nullopt;
      if (refreshed) co_return refreshed;
    }
    if (entry && cachedBars > 0) {
      const qint64 missing = static_cast<qint64>(request.fetchBars) - static_cast<qint64>(cachedBars);
      if (missing < 1) {
        log(kInfo, QStringLiteral("blueprint_data_use_history_cache_log"), symbol, interval,
            {{QStringLiteral("bars"), cachedText}});
        co_return served(*entry, true);
      }
      log(kInfo, QStringLiteral("blueprint_data_fill_missing_history_klines_log"), symbol, interval,
          {{QStringLiteral("missingBars"), QString::number(missing)}, {QStringLiteral("cachedBars"), cachedText}});
      auto extending = extendBacktestSeriesFromCache(request, *entry, static_cast<int>(missing));
      std::optional<BacktestSymbolSeriesData> extended = co_await std::move(extending);
      if (!guard) co_return std::nullopt;
      if (extended) co_return extended;
    }
    log(kInfo, QStringLiteral("blueprint_data_fetch_full_history_klines_log"), symbol, interval,
        {{QStringLiteral("targetBars"), QString::number(request.fetchBars)}});
    auto fetching = fetchWholeSeries(request, now, false);
    std::optional<BacktestSymbolSeriesData> fetched = co_await std::move(fetching);
    if (!guard) co_return std::nullopt;
    if (fetched) co_return fetched;
  } catch (...) {
    if (!guard) co_return std::nullopt;
    log(kWarn, QStringLiteral("blueprint_data_fetch_failed_log"), symbol, interval,
        {{QStringLiteral("error"), describeException(std::current_exception())}});
  }

  if (entry && cachedBars >= static_cast<size_t>(kFallbackMinBars)) {
    log(kWarn, QStringLiteral("blueprint_data_use_cache_fallback_log"), symbol, interval,
        {{QStringLiteral("bars"), cachedText}});
    co_return served(*entry, true);
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<BacktestSymbolSeriesData>> BlueprintKlineCache::fetchWholeSeries(Request request,
                                                                                        qint64 now, bool range) {
  const LifetimeGuard guard = lifetime_.guard();
  auto fetching = range ? fetchSeries(request, request.fetchBars, request.warmupStart, request.endTime)
                        : fetchSeries(request, request.fetchBars, std::nullopt, std::nullopt);
  const BacktestSeriesBuffers fetched = co_await std::move(fetching);
  if (!guard || !isConsistent(fetched)) co_return std::nullopt;
  saveBacktestKlineCache(fetched, request.key, now);
  log(kInfo,
      range ? QStringLiteral("blueprint_data_fetch_range_completed_log")
            : QStringLiteral("blueprint_data_fetch_full_completed_log"),
      request.symbol, request.interval,
      {{QStringLiteral("bars"), QString::number(fetched.closes.size())},
       {QStringLiteral("elapsed"), elapsedSince(now)}});
  co_return served(fetched, false);
}

QCoro::Task<BacktestSeriesBuffers> BlueprintKlineCache::fetchSeries(Request request, int bars,
                                                                    std::optional<qint64> startTime,
                                                                    std::optional<qint64> endTime) {
  auto fetching = options_.fetchRows(request.interval, request.market, request.contractMode, request.symbol, bars,
                                     startTime, endTime);
  const std::vector<KLineEntity> rows = co_await std::move(fetching);
  co_return options_.extractRows ? options_.extractRows(rows) : BacktestSeriesBuffers{};
}

QCoro::Task<std::optional<BacktestSymbolSeriesData>> BlueprintKlineCache::refreshBacktestSeriesTail(
    Request request, BacktestSeriesBuffers cached, bool upToRequestedEnd) {
  const LifetimeGuard guard = lifetime_.guard();
  const qint64 startedMs = clock().nowMs();
  // A range is topped up from its newest bar, which may have been still open
  // when fetched; a plain series takes its newest fetch-bars/8 bars.
  const int tailBars = upToRequestedEnd ? request.fetchBars : std::clamp(request.fetchBars / 8, 240, 1500);
  const std::optional<qint64> startTime =
      upToRequestedEnd ? std::optional<qint64>(cached.timeline.back()) : std::nullopt;
  const std::optional<qint64> endTime = upToRequestedEnd ? request.endTime : std::nullopt;
  auto fetching = fetchSeries(request, tailBars, startTime, endTime);
  const BacktestSeriesBuffers fetched = co_await std::move(fetching);
  if (!guard || !isConsistent(fetched)) co_return std::nullopt;
  BacktestSeriesBuffers merged = mergeTailSeries(cached, fetched);
  keepNewest(merged, static_cast<size_t>(std::max(options_.maxSeriesBars, 1)));
  saveBacktestKlineCache(merged, request.key, clock().nowMs());
  log(kInfo, QStringLiteral("blueprint_data_tail_refresh_completed_log"), request.symbol, request.interval,
      {{QStringLiteral("bars"), QString::number(merged.closes.size())},
       {QStringLiteral("elapsed"), elapsedSince(startedMs)}});
  co_return served(merged, false);
}

QCoro::Task<std::optional<BacktestSymbolSeriesData>> BlueprintKlineCache::extendBacktestSeriesFromCache(
    Request request, BacktestSeriesBuffers cached, int missingBars) {
  const LifetimeGuard guard = lifetime_.guard();
  const qint64 startedMs = clock().nowMs();
  const qint64 first = cached.timeline.empty() ? 0 : cached.timeline.front();
  if (first <= 0) co_return std::nullopt;
  auto fetching = fetchSeries(request, missingBars, std::nullopt, first - 1);
  const BacktestSeriesBuffers fetched = co_await std::move(fetching);
  if (!guard || !isConsistent(fetched)) co_return std::nullopt;
  BacktestSeriesBuffers combined;
  for (size_t i = 0; i < fetched.timeline.size(); ++i) {
    if (fetched.timeline[i] >= first) continue;
    combined.opens.push_back(i < fetched.opens.size() ? fetched.opens[i] : 0.0);
    combined.highs.push_back(i < fetched.highs.size() ? fetched.highs[i] : 0.0);
    combined.lows.push_back(i < fetched.lows.size() ? fetched.lows[i] : 0.0);
    combined.closes.push_back(fetched.closes[i]);
    combined.timeline.push_back(fetched.timeline[i]);
  }
  combined.opens.insert(combined.opens.end(), cached.opens.begin(), cached.opens.end());
  combined.highs.insert(combined.highs.end(), cached.highs.begin(), cached.highs.end());
  combined.lows.insert(combined.lows.end(), cached.lows.begin(), cached.lows.end());
  combined.closes.insert(combined.closes.end(), cached.closes.begin(), cached.closes.end());
  combined.timeline.insert(combined.timeline.end(), cached.timeline.begin(), cached.timeline.end());
  if (combined.closes.empty() || !hasOneLength(combined)) co_return std::nullopt;
  saveBacktestKlineCache(combined, request.key, clock().nowMs());
  log(kInfo, QStringLiteral("blueprint_data_history_fill_completed_log"), request.symbol, request.interval,
      {{QStringLiteral("bars"), QString::number(combined.closes.size())},
       {QStringLiteral("elapsed"), elapsedSince(startedMs)}});
  co_return served(combined, false);
}

// ---- Memory and disk -------------------------------------------------------

QCoro::Task<std::optional<BacktestKlineCacheEntry>> BlueprintKlineCache::loadBacktestKlineCacheEntry(QString key) {
  if (const BacktestKlineCacheEntry* kept = memoryEntry(key)) {
    const std::optional<BacktestKlineCacheEntry> copy = *kept;
    co_return copy;
  }
  if (klineCacheDiskRead_.contains(key)) co_return std::nullopt;
  const LifetimeGuard guard = lifetime_.guard();
  if (const auto it = klineCacheHydrations_.find(key); it != klineCacheHydrations_.end()) {
    const Completion reading = it->second;
    co_await reading.wait();
  } else {
    Completion reading;
    klineCacheHydrations_.emplace(key, reading);
    auto hydrating = hydrateBacktestKlineCacheFromDisk(key, reading);
    co_await std::move(hydrating);
  }
  if (!guard) co_return std::nullopt;
  const BacktestKlineCacheEntry* kept = memoryEntry(key);
  const std::optional<BacktestKlineCacheEntry> copy = kept ? std::optional(*kept) : std::nullopt;
  co_return copy;
}

QCoro::Task<void> BlueprintKlineCache::hydrateBacktestKlineCacheFromDisk(QString key, Completion done) {
  const LifetimeGuard guard = lifetime_.guard();
  std::exception_ptr error;
  try {
    auto reading = readBacktestKlineCacheEntryFromDisk(key);
    std::optional<BacktestKlineCacheEntry> entry = co_await std::move(reading);
    if (guard && entry && !klineCache_.count(key)) {
      klineCache_[key] = Entry{std::move(*entry), nextInsertedSeq_++};
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (guard) {
    klineCacheDiskRead_.insert(key);
    klineCacheHydrations_.erase(key);
  }
  done.complete(error);
  if (error) std::rethrow_exception(error);
}

QCoro::Task<std::optional<BacktestKlineCacheEntry>> BlueprintKlineCache::readBacktestKlineCacheEntryFromDisk(
    QString key) {
  auto read = std::make_shared<std::optional<BacktestKlineCacheEntry>>();
  const QString name = backtestKlineCacheFileName(key);
  try {
    auto running = runFileJob([read, name](const QString& folder) {
      QFile file(QDir(folder).filePath(name));
      if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
      *read = readBacktestKlineCacheFile(file.readAll());
    });
    co_await std::move(running);
  } catch (...) {
    co_return std::nullopt;
  }
  co_return std::move(*read);
}

void BlueprintKlineCache::saveBacktestKlineCache(const BacktestSeriesBuffers& series, const QString& key,
                                                 qint64 updatedAtMs) {
  BacktestKlineCacheEntry stored;
  static_cast<BacktestSeriesBuffers&>(stored) = series;
  stored.updatedAtMs = updatedAtMs;
  if (auto it = klineCache_.find(key); it != klineCache_.end()) {
    it->second.series = std::move(stored);
  } else {
    klineCache_[key] = Entry{std::move(stored), nextInsertedSeq_++};
  }
  klineCacheDiskRead_.insert(key);

  std::vector<std::tuple<qint64, quint64, QString>> byAge;
  qint64 totalBars = 0;
  for (const auto& [entryKey, entry] : klineCache_) {
    byAge.emplace_back(entry.series.updatedAtMs, entry.insertedSeq, entryKey);
    totalBars += static_cast<qint64>(entry.series.closes.size());
  }
  std::sort(byAge.begin(), byAge.end());
  const auto evict = [this, &totalBars](const QString& evicted) {
    const auto it = klineCache_.find(evicted);
    if (it == klineCache_.end()) return;
    totalBars -= static_cast<qint64>(it->second.series.closes.size());
    klineCache_.erase(it);
    klineCacheDiskRead_.remove(evicted);
    deleteBacktestKlineCacheEntry(evicted);
  };
  size_t next = 0;
  for (; next < byAge.size() && klineCache_.size() > static_cast<size_t>(kMaxEntries); ++next) {
    evict(std::get<2>(byAge[next]));
  }
  // The series just written stays, whatever its size.
  for (; next < byAge.size() && totalBars > options_.maxBarsInMemory; ++next) {
    if (std::get<2>(byAge[next]) != key) evict(std::get<2>(byAge[next]));
  }
  // After the deletes, so the folder's pruning sees the evicted files gone.
  persistBacktestKlineCacheEntry(key);
}

void BlueprintKlineCache::persistBacktestKlineCacheEntry(const QString& key) {
  const BacktestKlineCacheEntry* kept = memoryEntry(key);
  if (!kept) return;
  const BacktestKlineCacheEntry entry = *kept;
  startFileJob([key, entry](const QString& folder) {
    QDir().mkpath(folder);
    // Written whole or not at all: a crash leaves the previous file.
    QSaveFile file(QDir(folder).filePath(backtestKlineCacheFileName(key)));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(writeBacktestKlineCacheFile(key, entry));
    if (!file.commit()) return;
    pruneBacktestKlineCacheFolder(folder, kMaxEntries);
  });
}

void BlueprintKlineCache::deleteBacktestKlineCacheEntry(const QString& key) {
  const QString name = backtestKlineCacheFileName(key);
  startFileJob([name](const QString& folder) {
    const QString path = QDir(folder).filePath(name);
    if (QFile::exists(path)) QFile::remove(path);
  });
}

QCoro::Task<QString> BlueprintKlineCache::ensureBacktestKlineCacheDir() {
  if (klineCacheDirectory_) {
    const QString kept = *klineCacheDirectory_;
    co_return kept;
  }
  const LifetimeGuard guard = lifetime_.guard();
  QString folder;
  try {
    if (options_.blueprintFolder) {
      auto locating = options_.blueprintFolder();
      const QString blueprint = co_await std::move(locating);
      if (!blueprint.isEmpty()) folder = QDir(blueprint).filePath(kCacheFolderName);
    }
  } catch (...) {
    folder.clear();
  }
  if (!guard) throw Error(QStringLiteral("the candle cache closed"));
  if (klineCacheDirectory_) {
    const QString kept = *klineCacheDirectory_;
    co_return kept;
  }
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    const QString home = qEnvironmentVariable("HOME").trimmed();
    if (!home.isEmpty()) {
      folder = home + QStringLiteral("/.zevadov/blueprint/") + kCacheFolderName;
    } else {
      // Never the working folder: pruning there could reach the user's files.
      const QString standard = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
      if (standard.isEmpty()) throw Error(QStringLiteral("no folder for the candle cache"));
      folder = standard + QStringLiteral("/blueprint/") + kCacheFolderName;
    }
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("cannot create ") + folder);
  }
  klineCacheDirectory_ = folder;
  const QString kept = folder;
  co_return kept;
}

// ---- File work -------------------------------------------------------------

QCoro::Task<void> BlueprintKlineCache::runFileJob(std::function<void(const QString& folder)> job) {
  const Completion done;
  fileJobs_.push_back(FileJob{std::move(job), done});
  if (!fileJobsRunning_) spawn(driveFileJobs());
  co_await done.wait();
}

void BlueprintKlineCache::startFileJob(std::function<void(const QString& folder)> job) {
  fileJobs_.push_back(FileJob{std::move(job), Completion()});
  if (!fileJobsRunning_) spawn(driveFileJobs());
}

QCoro::Task<void> BlueprintKlineCache::fileWorkSettled() {
  if (fileJobs_.empty() && !fileJobsRunning_) co_return;
  auto last = runFileJob([](const QString&) {});
  co_await std::move(last);
}

QCoro::Task<void> BlueprintKlineCache::driveFileJobs() {
  const LifetimeGuard guard = lifetime_.guard();
  fileJobsRunning_ = true;
  while (!fileJobs_.empty()) {
    FileJob job = std::move(fileJobs_.front());
    fileJobs_.pop_front();
    std::exception_ptr error;
    try {
      auto ensuring = ensureBacktestKlineCacheDir();
      const QString folder = co_await std::move(ensuring);
      if (folder.isEmpty()) throw Error(QStringLiteral("no folder for the candle cache"));
      if (!guard) {
        job.done.complete(std::make_exception_ptr(Error(QStringLiteral("the candle cache closed"))));
        co_return;
      }
      auto working = options_.fileOffload([work = std::move(job.work), folder] { work(folder); });
      co_await std::move(working);
    } catch (...) {
      error = std::current_exception();
    }
    if (!guard) {
      job.done.complete(std::make_exception_ptr(Error(QStringLiteral("the candle cache closed"))));
      co_return;
    }
    job.done.complete(error);
    if (!guard) co_return;  // a waiter it woke may have closed the cache
  }
  fileJobsRunning_ = false;
}

}  // namespace kw
