#pragma once

#include "common/utils/app_support_paths.h"
#include "services/database/database_service.h"
#include "support/await_sync.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kw::test {

// A database service over a fresh support folder in a temporary home.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    root.emplace(supportDir());
  }
  void TearDown() override {
    if (service) service->onClose();
    service.reset();
    root.reset();
  }

  QString supportDir() const { return home.path() + QStringLiteral("/support"); }
  QString dataDir() const { return supportDir() + QStringLiteral("/data"); }
  QString dbPath() const { return dataDir() + QStringLiteral("/database.db"); }
  QString templatesSource() const { return home.path() + QStringLiteral("/assets"); }

  DatabaseService& open() {
    service = std::make_unique<DatabaseService>();
    service->setTemplateSourceDirectory(templatesSource());
    return *service;
  }
  DatabaseService& start() {
    open();
    awaitSync(service->init());
    return *service;
  }

  // Runs a statement on the service's own connection.
  template <class T>
  T query(std::function<T(SQLite::Database&)> job) {
    return awaitSync(service->database().run<T>(std::move(job)));
  }
  void exec(const std::string& sql) {
    query<void>([sql](SQLite::Database& db) { db.exec(sql); });
  }
  qint64 scalar(const std::string& sql) {
    return query<qint64>([sql](SQLite::Database& db) { return db.execAndGet(sql).getInt64(); });
  }
  QString text(const std::string& sql) {
    return query<QString>([sql](SQLite::Database& db) { return QString::fromStdString(db.execAndGet(sql).getString()); });
  }
  qint64 totalChanges() { return scalar("SELECT total_changes();"); }

  QTemporaryDir home;
  std::optional<ScopedAppSupportRoot> root;
  std::unique_ptr<DatabaseService> service;
};

}  // namespace kw::test
