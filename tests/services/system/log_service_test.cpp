#include "services/system/log_service.h"

#include "services/database/database_service.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/database/database_test_support.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;
using test::pumpUntil;

class LogServiceTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ServiceRegistry::instance().reset();
    auto owned = std::make_unique<DatabaseService>();
    database = &ServiceRegistry::instance().put<DatabaseService>(std::move(owned));
    awaitSync(database->init());
    logs = &ServiceRegistry::instance().put<LogService>(std::make_unique<LogService>());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    DatabaseTest::TearDown();
  }
  qint64 logRows() {
    return awaitSync(database->database().run<qint64>(
        [](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM logs").getInt64(); }));
  }

  DatabaseService* database = nullptr;
  LogService* logs = nullptr;
};

RuntimeLogEntry entry(const char* source, const char* message) {
  return RuntimeLogEntry{1, QStringLiteral("info"), QString::fromLatin1(source), QString::fromLatin1(message)};
}

TEST_F(LogServiceTest, InitTrimsTheTableAndDrainsTheEntriesThatCameEarly) {
  awaitSync(database->database().run<void>([](SQLite::Database& db) {
    db.exec("INSERT INTO logs (type, message, create_at) VALUES ('t', 'ancient', 0)");
  }));
  EXPECT_EQ(LogService::current(), nullptr);
  LogService::addRuntimeLog(entry("blueprint", "first"));
  LogService::addRuntimeLog(entry("order", "second"));
  EXPECT_TRUE(logs->runtimeLogs().empty());

  awaitSync(logs->init());
  EXPECT_EQ(LogService::current(), logs);
  EXPECT_EQ(logRows(), 0);
  EXPECT_TRUE(LogService::pendingRuntimeLogs().empty());
  EXPECT_EQ(logs->runtimeLogs().items(),
            (std::vector<RuntimeLogEntry>{entry("blueprint", "first"), entry("order", "second")}));

  LogService::addRuntimeLog(entry("order", "third"));
  EXPECT_EQ(logs->runtimeLogs().size(), 3u);
  logs->onClose();
  EXPECT_EQ(LogService::current(), nullptr);
}

TEST_F(LogServiceTest, RuntimeLogsAreFilteredByTheirText) {
  awaitSync(logs->init());
  LogService::addRuntimeLog(entry("blueprint", "Order FILLED"));
  LogService::addRuntimeLog(entry("order", "rejected"));
  EXPECT_EQ(logs->buildRuntimeLogs(QStringLiteral("   ")).size(), 2u);
  EXPECT_EQ(logs->buildRuntimeLogs(QString()).size(), 2u);
  const auto found = logs->buildRuntimeLogs(QStringLiteral("  filled "));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, QStringLiteral("Order FILLED"));
  EXPECT_EQ(logs->buildRuntimeLogs(QStringLiteral("ORDER")).size(), 2u);  // source "order" and the message

  int notified = 0;
  Lifetime lifetime;
  logs->runtimeLogs().changes([&](const std::vector<RuntimeLogEntry>&) { ++notified; }, lifetime);
  logs->clearRuntimeLogs();
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(logs->buildRuntimeLogs(QString()).empty());
  logs->onClose();
}

TEST_F(LogServiceTest, ABusyDatabaseDelaysTheTrimmingTwiceThenStartUpGoesOn) {
  ScopedManualTime time;
  awaitSync(database->database().run<void>([](SQLite::Database& db) {
    db.exec("INSERT INTO logs (type, message, create_at) VALUES ('t', 'ancient', 0)");
    db.exec("PRAGMA busy_timeout = 0;");
  }));
  SQLite::Database other(dbPath().toStdString(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN IMMEDIATE");
  auto task = logs->init();
  // Each clean-up call retries four times; the log store calls it three times.
  for (qint64 wait : {100, 300, 800, 300, 100, 300, 800, 600, 100, 300, 800}) {
    ASSERT_TRUE(pumpUntil([&] { return time->pendingCount() == 1; })) << wait;
    time->advance(wait - 1);
    test::pumpPending();
    ASSERT_EQ(time->pendingCount(), 1u) << wait;
    time->advance(1);
  }
  ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }));
  EXPECT_NO_THROW(awaitSync(std::move(task)));
  EXPECT_EQ(time->pendingCount(), 0u);
  other.exec("COMMIT");
  EXPECT_EQ(logRows(), 1);
  logs->onClose();
}

}  // namespace
}  // namespace kw
