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
#include <vector>

namespace kw::test {

// A row of the symbols table; prefix and suffix NULL when absent.
struct StoredSymbol {
  const char* platform;
  const char* type;
  const char* mode;
  const char* symbol;
  const char* prefix = nullptr;
  const char* suffix = nullptr;
};

inline void storeSymbols(DatabaseService& database, const std::vector<StoredSymbol>& rows) {
  awaitSync(database.database().run<void>([rows](SQLite::Database& db) {
    SQLite::Statement st(db, "INSERT INTO symbols (platform, type, mode, symbol, prefix, suffix) VALUES (?, ?, ?, ?, ?, ?)");
    for (const StoredSymbol& s : rows) {
      st.reset();
      st.bind(1, s.platform);
      st.bind(2, s.type);
      st.bind(3, s.mode);
      st.bind(4, s.symbol);
      s.prefix ? st.bind(5, s.prefix) : st.bind(5);
      s.suffix ? st.bind(6, s.suffix) : st.bind(6);
      st.exec();
    }
  }));
}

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
