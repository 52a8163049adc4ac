// The key-value configuration, the order configuration and the log table.
#include "services/database/database_service.h"

#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>

#include <QSet>

namespace kw {
namespace {

QDateTime now() { return QDateTime::fromMSecsSinceEpoch(clock().nowMs()); }

// In seconds, because cleanupLogs compares it with create_at in seconds: 30 times 86,400.
constexpr qint64 kLogMaxAgeSeconds = 2'592'000;  // 30 days
constexpr qint64 kLogMaxRows = 50'000;

struct DefaultRow {
  const char* key;
  const char* value;
};

// The stored lists are JSON written with single quotes.
constexpr DefaultRow kConfigDefaults[] = {
    {"marketMode", "Futures"},
    {"defaultDataSource", "Binance"},
    {"defaultInterval", "15m"},
    {"chartSymbols", "['BTCUSDT', 'ETHUSDT', 'SOLUSDT', 'XRPUSDT']"},
    {"futuresChartSymbols",
     "[{'symbol':'BTCUSDT','mode':'USDT'},{'symbol':'ETHUSDT','mode':'USDT'},{'symbol':'SOLUSDT','mode':'USDT'},"
     "{'symbol':'XRPUSDT','mode':'USDT'}]"},
};

// "acccount_model" is the stored name of the margin-mode setting, three c's
// and all: existing databases hold it so.
constexpr DefaultRow kOrderConfigDefaults[] = {
    {"acccount_model", "0"},
    {"lever", "10"},
};

}  // namespace

// Writes the defaults only into an empty table; a single existing row is enough to leave
// everything as it is. initOrderConfigDefaults differs in that it fills gaps.
QCoro::Task<void> DatabaseService::initConfigDefaults() {
  const db::ConfigsTable table = database_->configs();
  // Taken once, so all default rows carry the same time.
  const QDateTime stamp = now();
  auto dbTask = database_->run<void>([table, stamp](SQLite::Database& db) {
    // An existing configuration is never completed or changed.
    if (!db::selectRows(db, table, QString(), {}, QStringLiteral("LIMIT 1")).empty()) return;
    // All rows or none: a partly written set would make the table non-empty, and the check above
    // would then keep it from ever being completed.
    SQLite::Transaction transaction(db);
    for (const DefaultRow& d : kConfigDefaults) {
      db::ConfigsCompanion row;
      row.key = QString::fromLatin1(d.key);
      row.value = QString::fromLatin1(d.value);
      row.updatedAt = stamp;
      db::insertRow(db, table, row);
    }
    transaction.commit();
  });
  co_await std::move(dbTask);
}

// Adds only the names that are missing and leaves stored values alone. With "lever" stored as 20,
// that row stays at 20 and only "acccount_model" is inserted.
QCoro::Task<void> DatabaseService::initOrderConfigDefaults() {
  const db::OrderConfigsTable table = database_->orderConfigs();
  const QDateTime stamp = now();
  auto dbTask = database_->run<void>([table, stamp](SQLite::Database& db) {
    QSet<QString> names;
    for (const db::OrderConfig& c : db::selectRows(db, table, QString(), {})) names.insert(c.name);
    std::vector<db::OrderConfigsCompanion> missing;
    for (const DefaultRow& d : kOrderConfigDefaults) {
      if (names.contains(QString::fromLatin1(d.key))) continue;
      db::OrderConfigsCompanion row;
      row.name = QString::fromLatin1(d.key);
      row.value = QString::fromLatin1(d.value);
      row.updatedAt = stamp;
      missing.push_back(row);
    }
    if (missing.empty()) return;
    SQLite::Transaction transaction(db);
    for (const auto& row : missing) db::insertRow(db, table, row);
    transaction.commit();
  });
  co_await std::move(dbTask);
}

// Takes no key: it writes the "marketMode" entry and no other.
QCoro::Task<void> DatabaseService::upsertConfig(QString value) {
  db::ConfigsCompanion row;
  row.key = QStringLiteral("marketMode");
  row.value = value;
  row.updatedAt = now();
  const db::ConfigsTable table = database_->configs();
  auto dbTask = database_->run<void>([row, table](SQLite::Database& db) { db::upsertRow(db, table, row); });
  co_await std::move(dbTask);
}

QCoro::Task<void> DatabaseService::upsertOrderConfig(QString name, QString value) {
  db::OrderConfigsCompanion row;
  row.name = name;
  row.value = value;
  row.updatedAt = now();
  const db::OrderConfigsTable table = database_->orderConfigs();
  auto dbTask = database_->run<void>([row, table](SQLite::Database& db) { db::upsertRow(db, table, row); });
  co_await std::move(dbTask);
}

QCoro::Task<std::vector<db::OrderConfig>> DatabaseService::getOrderConfigs() {
  auto dbTask = database_->select(database_->orderConfigs());
  co_return co_await std::move(dbTask);
}

QCoro::Task<std::vector<db::Config>> DatabaseService::getConfigs() {
  auto dbTask = database_->select(database_->configs());
  co_return co_await std::move(dbTask);
}

// Deletes rows by age, then by number. A call made while another is running returns at once and
// does not wait for that one. Unlike replaceSymbols, it passes a final failure on to the caller.
QCoro::Task<void> DatabaseService::cleanupLogs() {
  if (logCleanupRunning_) co_return;
  // Set with no co_await since the test above, so no other coroutine on the same thread can slip
  // in between.
  logCleanupRunning_ = true;
  // Waits before the second, third and fourth attempt.
  constexpr qint64 kWaits[] = {100, 300, 800};
  for (int attempt = 0;; ++attempt) {
    std::exception_ptr failure;
    bool sqliteFailure = false;
    // Computed anew for each attempt; the clock's milliseconds are divided by 1000 to match
    // create_at.
    const qint64 cutoff = clock().nowMs() / 1000 - kLogMaxAgeSeconds;
    try {
      auto dbTask = database_->run<void>([cutoff](SQLite::Database& db) {
        db::executeWith(db, QStringLiteral("DELETE FROM logs WHERE create_at < ?"),
                        {Value(static_cast<long long>(cutoff))});
        // Counted after the deletion by age, so the row limit applies to what is left. With 50,120
        // rows remaining, the 120 with the smallest create_at are deleted.
        SQLite::Statement count(db, "SELECT COUNT(*) AS c FROM logs");
        const qint64 rows = count.executeStep() && !count.getColumn(0).isNull() ? count.getColumn(0).getInt64() : 0;
        if (rows > kLogMaxRows) {
          db::executeWith(db,
                          QStringLiteral("DELETE FROM logs WHERE id IN (SELECT id FROM logs ORDER BY create_at ASC "
                                         "LIMIT ?)"),
                          {Value(static_cast<long long>(rows - kLogMaxRows))});
        }
      });
      co_await std::move(dbTask);
      break;
    } catch (const SQLite::Exception&) {
      // Kept as a pointer because co_await is not allowed in a handler, and because the original
      // exception has to be rethrown later.
      failure = std::current_exception();
      sqliteFailure = true;
    } catch (...) {
      failure = std::current_exception();
    }
    // Only SQLite errors are retried. Attempts 0, 1 and 2 are followed by a wait, and attempt 3 is
    // the last, which also keeps the index into kWaits within its three entries.
    if (!sqliteFailure || attempt >= 3) {
      // Has to be cleared before the rethrow, or every later cleanup would return at the first
      // line.
      logCleanupRunning_ = false;
      std::rethrow_exception(failure);
    }
    co_await scheduler().delay(kWaits[attempt]);
  }
  logCleanupRunning_ = false;
}

}  // namespace kw
