/*
 * Checks the settings, order settings and log clean-up of DatabaseService by calling the service
 * and then reading its tables through raw SQL. A restart is played by onClose(), a reset of the
 * service pointer and a new start() on the same file. Where a stored time or a retry delay is
 * compared, ScopedManualTime replaces the clock, so no test waits in real time for it. The retry
 * test adds a second connection that keeps the write lock.
 */
#include "services/database/database_service.h"

#include "foundation/scheduler.h"
#include "services/database/database_test_support.h"
#include "support/loopback.h"

#include <SQLiteCpp/Transaction.h>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;
using test::pumpUntil;

// The tables keep whole seconds, so a clock of 1'710'000'000'000 ms is compared as 1'710'000'000.
constexpr qint64 kNowMs = 1'710'000'000'000;
constexpr qint64 kNowS = kNowMs / 1000;

class ConfigOperationsTest : public test::DatabaseTest {
 protected:
  QString configs() {
    // group_concat gives NULL over no rows, which ifnull turns into an empty text. The inner ORDER
    // BY lists the rows in insertion order.
    return text("SELECT ifnull(group_concat(key || '=' || value, ' | '), '') FROM (SELECT * FROM configs ORDER BY rowid)");
  }
  QString orderConfigs() {
    return text("SELECT ifnull(group_concat(name || '=' || value, ' | '), '') FROM (SELECT * FROM order_config ORDER BY "
                "rowid)");
  }
  void addLogs(qint64 count, qint64 firstCreateAt) {
    query<void>([count, firstCreateAt](SQLite::Database& db) {
      // One transaction spares a commit per row, which counts with 50'010 rows. Leaving before
      // commit() rolls everything back.
      SQLite::Transaction tx(db);
      SQLite::Statement st(db, "INSERT INTO logs (type, message, create_at) VALUES ('t', 'm', ?)");
      for (qint64 i = 0; i < count; ++i) {
        st.bind(1, static_cast<int64_t>(firstCreateAt + i));
        st.exec();
        st.reset();
      }
      tx.commit();
    });
  }
};

TEST_F(ConfigOperationsTest, ANewDatabaseGetsTheFiveSettingsAndTheTwoOrderSettings) {
  // The clock is set before start(), since the default rows get their updated_at there.
  ScopedManualTime time(kNowMs);
  start();
  EXPECT_EQ(configs(),
            QStringLiteral("marketMode=Futures | defaultDataSource=Binance | defaultInterval=15m | "
                           "chartSymbols=['BTCUSDT', 'ETHUSDT', 'SOLUSDT', 'XRPUSDT'] | "
                           "futuresChartSymbols=[{'symbol':'BTCUSDT','mode':'USDT'},{'symbol':'ETHUSDT','mode':'USDT'},"
                           "{'symbol':'SOLUSDT','mode':'USDT'},{'symbol':'XRPUSDT','mode':'USDT'}]"));
  EXPECT_EQ(orderConfigs(), QStringLiteral("acccount_model=0 | lever=10"));
  EXPECT_EQ(scalar("SELECT COUNT(DISTINCT updated_at) FROM configs WHERE updated_at = " + std::to_string(kNowS)), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM order_config WHERE updated_at = " + std::to_string(kNowS)), 2);
}

TEST_F(ConfigOperationsTest, StoredSettingsAreNeverCompletedOrChanged) {
  open();
  exec("SELECT 1;");  // opens the file with its schema
  exec("INSERT INTO configs (key, value) VALUES ('marketMode', 'Spot')");
  exec("INSERT INTO order_config (name, value) VALUES ('acccount_model', '1')");
  service->onClose();
  service.reset();
  start();
  // A configs table that already has a row gets no defaults, while order_config is filled up by
  // name: lever is added beside the stored acccount_model.
  EXPECT_EQ(configs(), QStringLiteral("marketMode=Spot"));
  EXPECT_EQ(orderConfigs(), QStringLiteral("acccount_model=1 | lever=10"));

  awaitSync(service->upsertOrderConfig(QStringLiteral("lever"), QStringLiteral("25")));
  service->onClose();
  service.reset();
  start();
  EXPECT_EQ(orderConfigs(), QStringLiteral("acccount_model=1 | lever=25"));
}

TEST_F(ConfigOperationsTest, UpsertsInsertOrUpdateByKeyWithTheCurrentTime) {
  start();
  ScopedManualTime time(kNowMs);
  awaitSync(service->upsertConfig(QStringLiteral("Spot")));
  EXPECT_EQ(text("SELECT value || '@' || updated_at FROM configs WHERE key = 'marketMode'"),
            QStringLiteral("Spot@") + QString::number(kNowS));
  // Still five rows: marketMode was updated in place, not inserted again.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM configs"), 5);

  awaitSync(service->upsertOrderConfig(QStringLiteral("lever"), QStringLiteral("50")));
  awaitSync(service->upsertOrderConfig(QStringLiteral("extra"), QStringLiteral("x")));
  const auto rows = awaitSync(service->getOrderConfigs());
  ASSERT_EQ(rows.size(), 3u);
  // An updated row keeps its place, so lever stays second and the new name comes last.
  EXPECT_EQ(rows[1].name, QStringLiteral("lever"));
  EXPECT_EQ(rows[1].value, QStringLiteral("50"));
  EXPECT_EQ(rows[1].updatedAt.toSecsSinceEpoch(), kNowS);
  EXPECT_EQ(rows[2].name, QStringLiteral("extra"));
}

TEST_F(ConfigOperationsTest, TheLogTableKeepsThirtyDaysAndAtMostFiftyThousandRows) {
  start();
  ScopedManualTime time(kNowMs);
  const qint64 day = 86'400;
  addLogs(3, kNowS - 31 * day);            // too old
  addLogs(50'010, kNowS - 29 * day);       // the ten first of these are the oldest
  awaitSync(service->cleanupLogs());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM logs"), 50'000);
  // The 50'010 rows lie one second apart, so dropping the ten oldest moves the minimum up by 10.
  EXPECT_EQ(scalar("SELECT MIN(create_at) FROM logs"), kNowS - 29 * day + 10);
  EXPECT_FALSE(service->logCleanupRunning());

  // With nothing left to delete, a second run must not change a single row.
  const qint64 changes = totalChanges();
  awaitSync(service->cleanupLogs());
  EXPECT_EQ(totalChanges(), changes);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM logs"), 50'000);
}

// Holds the write lock of the file from a second connection.
class WriteLock {
 public:
  explicit WriteLock(const QString& path) : db_(path.toStdString(), SQLite::OPEN_READWRITE) {
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write.
    db_.exec("BEGIN IMMEDIATE");
  }
  void release() { db_.exec("COMMIT"); }

 private:
  SQLite::Database db_;
};

TEST_F(ConfigOperationsTest, ALogCleanUpRetriesAfter100300And800MillisecondsThenGivesUp) {
  start();
  ScopedManualTime time(kNowMs);
  addLogs(1, 0);
  // Without a busy timeout a locked statement fails at once, so the only waiting left is the
  // service's own, on the manual clock.
  exec("PRAGMA busy_timeout = 0;");
  WriteLock lock(dbPath());
  auto task = service->cleanupLogs();
  for (qint64 wait : {100, 300, 800}) {
    ASSERT_TRUE(pumpUntil([&] { return time->pendingCount() == 1; })) << wait;
    // One millisecond short of the delay the timer must still be pending; the last advance(1)
    // fires it. This pins each delay exactly.
    time->advance(wait - 1);
    test::pumpPending();
    EXPECT_EQ(time->pendingCount(), 1u) << wait;
    EXPECT_TRUE(service->logCleanupRunning());
    // A second call while one runs completes at once.
    EXPECT_NO_THROW(awaitSync(service->cleanupLogs()));
    time->advance(1);
  }
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  try {
    awaitSync(std::move(task));
    FAIL() << "the fourth lock was not reported";
  } catch (const SQLite::Exception& e) {
    // The low byte is the primary SQLite code, whatever extended code came with it; 5 is
    // SQLITE_BUSY.
    EXPECT_EQ(e.getErrorCode() & 0xff, 5);
  }
  EXPECT_FALSE(service->logCleanupRunning());
  lock.release();
  // The row dates from second 0, far beyond thirty days, so its survival shows that no attempt
  // deleted anything.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM logs"), 1);
}

}  // namespace
}  // namespace kw
