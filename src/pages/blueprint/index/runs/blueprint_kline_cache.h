#pragma once

#include "blueprint_app/services/mounts/blueprint_work_offload.h"
#include "foundation/completion.h"
#include "foundation/observable.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "pages/blueprint/index/runs/blueprint_backtest_data.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

// One cached series and when it was last written.
struct BacktestKlineCacheEntry : BacktestSeriesBuffers {
  qint64 updatedAtMs = 0;
};

// The candles replays load, kept in memory and as one JSON file per series:
// each load decides whether the cached series serves unchanged, needs its
// newest bars refreshed, older history prepended, or a full fetch; a stale
// series still serves when the network fails.
class BlueprintKlineCache {
 public:
  // Candle rows, oldest first: the range between the two times when both are
  // given, else `bars` back from `endTime` (the newest bar when none).
  using FetchRows = std::function<QCoro::Task<std::vector<KLineEntity>>(
      QString interval, QString market, QString contractMode, QString symbol, int bars,
      std::optional<qint64> startTime, std::optional<qint64> endTime)>;

  struct Options {
    FetchRows fetchRows;
    // The rows' usable bars as parallel lists.
    std::function<BacktestSeriesBuffers(const std::vector<KLineEntity>&)> extractRows;
    // Editor log lines: level ("INFO", "WARN") and translated text.
    std::function<void(const QString& level, const QString& message)> log;
    // The blueprint folder of the data folder; the cache lives below it.
    std::function<QCoro::Task<QString>()> blueprintFolder;
    // Runs the cache's file reads and writes; inline when null.
    WorkOffload fileOffload;
    // About 40 bytes a bar: the memory cap whatever the number of series.
    qint64 maxBarsInMemory = 3'000'000;
    // The most bars a replay asks for; a refreshed tail never grows beyond it.
    int maxSeriesBars = 602'000;
  };

  static constexpr int kFileVersion = 2;
  static constexpr int kMaxEntries = 24;
  static constexpr qint64 kFreshWindowMs = 600'000;
  static constexpr int kFallbackMinBars = 30;

  explicit BlueprintKlineCache(Options options);
  ~BlueprintKlineCache();
  BlueprintKlineCache(const BlueprintKlineCache&) = delete;
  BlueprintKlineCache& operator=(const BlueprintKlineCache&) = delete;

  QCoro::Task<std::optional<BacktestSymbolSeriesData>> loadBacktestSeries(std::optional<qint64> endTime,
                                                                          QString interval, QString market,
                                                                          QString contractMode,
                                                                          std::optional<qint64> warmupStart,
                                                                          QString symbol, int fetchBars);

  static QString buildBacktestKlineCacheKey(std::optional<qint64> endTime, const QString& interval,
                                            const QString& market, const QString& contractMode,
                                            std::optional<qint64> warmupStart, const QString& symbol);
  // The first index whose time is not below `time`; the length when none.
  static qsizetype lowerBoundTimeline(const std::vector<qint64>& times, qint64 time);
  // The cached bars before the first new bar's time, then all new bars.
  static BacktestSeriesBuffers mergeTailSeries(const BacktestSeriesBuffers& cached,
                                               const BacktestSeriesBuffers& fresh);
  // "<40 lower-case hex digits of the key's SHA-1>.json".
  static QString backtestKlineCacheFileName(const QString& key);

  // The memory entry of a key, null when none.
  const BacktestKlineCacheEntry* memoryEntry(const QString& key) const;
  // The cache folder, resolved once (throws when no folder can be made).
  QCoro::Task<QString> ensureBacktestKlineCacheDir();
  // Completes once every file write and delete started so far has ended.
  QCoro::Task<void> fileWorkSettled();

 private:
  struct Entry {
    BacktestKlineCacheEntry series;
    quint64 insertedSeq = 0;
  };
  struct SeriesLoad {
    Completion done;
    std::optional<BacktestSymbolSeriesData> result;
  };
  struct Request {
    QString key;
    std::optional<qint64> endTime;
    QString interval;
    QString market;
    QString contractMode;
    std::optional<qint64> warmupStart;
    QString symbol;
    int fetchBars = 0;
  };

  QCoro::Task<void> runSeriesLoad(Request request, std::shared_ptr<SeriesLoad> load);
  QCoro::Task<std::optional<BacktestSymbolSeriesData>> loadBacktestSeriesInternal(Request request);
  // The newest bars fetched and merged over the cached ones: up to the
  // requested end of a range, or the newest fetch-bars/8 of a plain series.
  QCoro::Task<std::optional<BacktestSymbolSeriesData>> refreshBacktestSeriesTail(Request request,
                                                                                 BacktestSeriesBuffers cached,
                                                                                 bool upToRequestedEnd);
  QCoro::Task<std::optional<BacktestSymbolSeriesData>> extendBacktestSeriesFromCache(Request request,
                                                                                     BacktestSeriesBuffers cached,
                                                                                     int missingBars);
  // The whole range, or the newest fetch bars, fetched and saved as of `now`.
  QCoro::Task<std::optional<BacktestSymbolSeriesData>> fetchWholeSeries(Request request, qint64 now, bool range);
  // Fetches and extracts; empty buffers when the rows held no usable bars.
  QCoro::Task<BacktestSeriesBuffers> fetchSeries(Request request, int bars, std::optional<qint64> startTime,
                                                 std::optional<qint64> endTime);

  QCoro::Task<std::optional<BacktestKlineCacheEntry>> loadBacktestKlineCacheEntry(QString key);
  QCoro::Task<void> hydrateBacktestKlineCacheFromDisk(QString key, Completion done);
  QCoro::Task<std::optional<BacktestKlineCacheEntry>> readBacktestKlineCacheEntryFromDisk(QString key);
  void saveBacktestKlineCache(const BacktestSeriesBuffers& series, const QString& key, qint64 updatedAtMs);
  void persistBacktestKlineCacheEntry(const QString& key);
  void deleteBacktestKlineCacheEntry(const QString& key);

  // File work runs one job at a time, in the order started, so a delete
  // never overtakes the write of the same file.
  QCoro::Task<void> runFileJob(std::function<void(const QString& folder)> job);
  void startFileJob(std::function<void(const QString& folder)> job);
  QCoro::Task<void> driveFileJobs();

  void log(const QString& level, const QString& key, const QString& symbol, const QString& interval,
           std::initializer_list<std::pair<QString, QString>> extra = {});

  Options options_;
  std::map<QString, Entry> klineCache_;
  quint64 nextInsertedSeq_ = 0;
  QSet<QString> klineCacheDiskRead_;
  std::map<QString, Completion> klineCacheHydrations_;
  std::map<QString, std::shared_ptr<SeriesLoad>> klineSeriesLoads_;
  std::optional<QString> klineCacheDirectory_;
  struct FileJob {
    std::function<void(const QString& folder)> work;
    Completion done;
  };
  std::deque<FileJob> fileJobs_;
  bool fileJobsRunning_ = false;
  Lifetime lifetime_;
};

// The file's bytes for an entry (version 2, members in file order).
QByteArray writeBacktestKlineCacheFile(const QString& key, const BacktestKlineCacheEntry& entry);
// The entry of a file's bytes; none when it is not a usable version-2 file.
std::optional<BacktestKlineCacheEntry> readBacktestKlineCacheFile(QByteArrayView bytes);
// Deletes the oldest cache files (by modification time) beyond `keep`; only
// names of 40 hex digits and ".json" count.
void pruneBacktestKlineCacheFolder(const QString& folder, int keep);

}  // namespace kw
