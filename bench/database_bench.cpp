// Symbol replacement on the real database worker: a whole group into an
// empty table, and the same group again with 1% of its rows changed. The
// "writes" counter is SQLite's count of changed rows per replacement; the
// second case must write only the changed rows.
#include "bench_application.h"
#include "common/utils/app_support_paths.h"
#include "services/database/database_service.h"
#include "support/await_sync.h"

#include <SQLiteCpp/Database.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using kw::DatabaseService;
using kw::db::SymbolsCompanion;

constexpr int kRows = 5000;

// Two groups built with different arguments differ only in the extra field of rows 0, 100, 200 and
// so on up to 4,900: 50 of 5,000 rows.
std::vector<SymbolsCompanion> group(const QString& extraOfChanged) {
  std::vector<SymbolsCompanion> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    SymbolsCompanion c;
    // Zero-padded to four digits, so row 42 becomes C0042 with the symbol C0042USDT, and each row
    // has its own symbol.
    const QString base = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
    c.platform = QStringLiteral("Binance");
    c.type = QStringLiteral("Futures");
    c.mode = QStringLiteral("USDT");
    c.symbol = base + QStringLiteral("USDT");
    c.prefix = base;
    c.suffix = QStringLiteral("USDT");
    c.baseAsset = base;
    c.quoteAsset = QStringLiteral("USDT");
    c.pricePlace = qint64(4);
    c.minTrade = 0.001;
    c.maxTrade = 1000.0;
    c.minLever = 1.0;
    c.maxLever = 125.0;
    // Every hundredth row is the changing one.
    c.extra = i % 100 == 0 ? extraOfChanged : QStringLiteral("{\"tick\":\"0.0001\"}");
    rows.push_back(std::move(c));
  }
  return rows;
}

// Runs the service on a temporary directory and blocks on each asynchronous call, so a method
// returns only when its work is done.
class Database {
 public:
  Database() : root_(dir_.path()) {
    kw::bench::ensureApplication();
    // Must be set before init(). The path lies inside the fresh temporary directory, where nothing
    // here creates it.
    service_.setTemplateSourceDirectory(dir_.path() + QStringLiteral("/none"));
    kw::test::awaitSync(service_.init());
  }
  ~Database() { service_.onClose(); }

  void replace(std::vector<SymbolsCompanion> rows) {
    // Mode, platform and type must match what group() writes into the rows, since they name the
    // group being replaced.
    kw::test::awaitSync(service_.replaceSymbols(std::move(rows), QStringLiteral("USDT"), QStringLiteral("Binance"),
                                                QStringLiteral("Futures")));
  }
  qint64 totalChanges() {
    // SQLite counts inserted, updated and deleted rows since the connection was opened, so callers
    // work with the difference between two readings.
    return kw::test::awaitSync(service_.database().run<qint64>(
        [](SQLite::Database& db) { return db.execAndGet("SELECT total_changes();").getInt64(); }));
  }
  void clear() {
    kw::test::awaitSync(service_.database().run<void>([](SQLite::Database& db) { db.exec("DELETE FROM symbols"); }));
  }

 private:
  // The member order matters: the root needs the directory's path, and on destruction the service
  // goes first and the directory, with its files, last.
  QTemporaryDir dir_;
  kw::ScopedAppSupportRoot root_;
  DatabaseService service_;
};

void BM_ReplaceSymbolsIntoEmptyTable(benchmark::State& state) {
  Database db;
  const std::vector<SymbolsCompanion> rows = group(QStringLiteral("a"));
  qint64 writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db.clear();
    std::vector<SymbolsCompanion> copy = rows;
    // Read after clear(), because the rows deleted there count as changes too and would otherwise
    // be added to the replacement's writes.
    const qint64 before = db.totalChanges();
    state.ResumeTiming();
    db.replace(std::move(copy));
    state.PauseTiming();
    writes += db.totalChanges() - before;
    state.ResumeTiming();
  }
  // Multiplies the row count by the iterations and divides by the time, giving rows replaced per
  // second.
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}
// The work runs on the database worker: rates follow the wall clock.
BENCHMARK(BM_ReplaceSymbolsIntoEmptyTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Swaps between the two groups, so each replacement meets a table that differs in 50 rows. Handing
// over the same group twice running would leave nothing to change.
void BM_ReplaceSymbolsWithOnePercentChanged(benchmark::State& state) {
  Database db;
  const std::vector<SymbolsCompanion> a = group(QStringLiteral("a"));
  const std::vector<SymbolsCompanion> b = group(QStringLiteral("b"));
  // Fills the table with the first group before timing starts, which is why the loop must begin
  // with the second.
  db.replace(a);
  bool toB = true;
  qint64 writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made while timing is paused, since replace() consumes its argument and both
    // groups are needed again.
    std::vector<SymbolsCompanion> copy = toB ? b : a;
    toB = !toB;
    const qint64 before = db.totalChanges();
    state.ResumeTiming();
    db.replace(std::move(copy));
    state.PauseTiming();
    writes += db.totalChanges() - before;
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["writes"] = benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplaceSymbolsWithOnePercentChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
