#pragma once

#include "services/database/api_accounts_table.h"
#include "services/database/configs_table.h"
#include "services/database/database_worker.h"
#include "services/database/key_values_table.h"
#include "services/database/logs_table.h"
#include "services/database/order_configs_table.h"
#include "services/database/symbols_table.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <QSet>

namespace kw::db {

// Throws a DamagedFileError naming file, with error's text, when SQLite says
// the file is no database or is corrupt; returns otherwise.
void throwIfDamaged(const SQLite::Exception& error, const QString& file);

// The typed schema over the lazily opened connection: the six core tables,
// the schema version and the steps that bring an older file up to it.
class AppDatabase {
 public:
  static constexpr int schemaVersion = 14;

  // openFile runs on the worker at the first statement: it opens the file
  // and applies the connection settings; the schema step follows before
  // that statement is answered.
  explicit AppDatabase(std::function<std::unique_ptr<SQLite::Database>()> openFile);
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  const KeyValuesTable& keyValues() const { return keyValues_; }
  const ConfigsTable& configs() const { return configs_; }
  const SymbolsTable& symbols() const { return symbols_; }
  const LogsTable& logs() const { return logs_; }
  const ApiAccountsTable& apiAccounts() const { return apiAccounts_; }
  const OrderConfigsTable& orderConfigs() const { return orderConfigs_; }

  // Every schema entity in creation order: key_values, configs, symbols,
  // logs, api_accounts, order_config.
  static const std::vector<const TableDefinition*>& allSchemaEntities();

  struct MigrationStrategy {
    std::function<void(SQLite::Database&)> onCreate;
    std::function<void(SQLite::Database&, int from, int to)> onUpgrade;
  };
  const MigrationStrategy& migration() const { return migration_; }

  // Creates every core table the file lacks (names compared lower-cased).
  QCoro::Task<void> ensureCoreTablesExist();
  QCoro::Task<QSet<QString>> loadExistingTableNames();

  // Worker-side forms of the two above, and the schema step run at opening:
  // a failed upgrade step is an Error naming the versions (the file keeps
  // its own); a damaged file, a DamagedFileError.
  static QSet<QString> loadExistingTableNames(SQLite::Database& db);
  static void ensureCoreTablesExist(SQLite::Database& db);
  void applySchema(SQLite::Database& db) const;

  template <class T>
  QCoro::Task<T> run(std::function<T(SQLite::Database&)> job) {
    return worker_->run<T>(std::move(job));
  }
  template <class T>
  QCoro::Task<T> runDetached(std::function<T()> job) {
    return worker_->runDetached<T>(std::move(job));
  }

  // Typed read: "SELECT * FROM <table> [WHERE where] [tail]" with the
  // parameters bound in order.
  template <class Table>
  QCoro::Task<std::vector<typename Table::Row>> select(Table table, QString where = {}, ValueList params = {},
                                                        QString tail = {});

  void close();
  bool isClosed() const { return worker_->isClosed(); }
  int jobsInFlight() const { return worker_->jobsInFlight(); }

 private:
  KeyValuesTable keyValues_;
  ConfigsTable configs_;
  SymbolsTable symbols_;
  LogsTable logs_;
  ApiAccountsTable apiAccounts_;
  OrderConfigsTable orderConfigs_;
  MigrationStrategy migration_;
  std::unique_ptr<DatabaseWorker> worker_;
};

// Worker-side writers over the typed tables. Each checks the change record
// first and throws InvalidDataError without writing when it fails.
template <class Table>
std::vector<typename Table::Row> selectRows(SQLite::Database& db, const Table& table, const QString& where,
                                            const ValueList& params, const QString& tail = {}) {
  QString sql = QStringLiteral("SELECT * FROM ") + quoteIdentifier(table.aliasedName());
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  if (!tail.isEmpty()) sql += u' ' + tail;
  SQLite::Statement st(db, sql.toStdString());
  bindAll(st, params);
  std::vector<typename Table::Row> rows;
  while (st.executeStep()) rows.push_back(table.map(readRow(st)));
  return rows;
}

template <class Table>
void checkChange(const Table& table, const typename Table::Companion& change, bool isInserting) {
  auto failures = table.validateIntegrity(change, isInserting);
  if (!failures.empty()) throw InvalidDataError(change.toString(), failures);
}

inline int executeWith(SQLite::Database& db, const QString& sql, const ValueList& params) {
  SQLite::Statement st(db, sql.toStdString());
  bindAll(st, params);
  return st.exec();
}

// The values to bind for the columns, in the columns' order.
inline ValueList columnValues(const ValueMap& columns) {
  ValueList values;
  for (const auto& [name, value] : columns) values.push_back(value);
  return values;
}

template <class Table>
qint64 insertRow(SQLite::Database& db, const Table& table, const typename Table::Companion& change) {
  checkChange(table, change, true);
  const ValueMap columns = change.toColumns();
  executeWith(db, insertStatement(table, columns), columnValues(columns));
  return db.getLastInsertRowid();
}

template <class Table>
void upsertRow(SQLite::Database& db, const Table& table, const typename Table::Companion& change) {
  checkChange(table, change, true);
  const ValueMap columns = change.toColumns();
  executeWith(db, upsertStatement(table, columns), columnValues(columns));
}

// Updates the rows that `where` selects; a change without columns writes
// nothing. Answers the number of changed rows.
template <class Table>
int updateRows(SQLite::Database& db, const Table& table, const typename Table::Companion& change,
               const QString& where, const ValueList& whereParams) {
  checkChange(table, change, false);
  const ValueMap columns = change.toColumns();
  if (columns.empty()) return 0;
  ValueList values = columnValues(columns);
  for (const Value& v : whereParams) values.push_back(v);
  return executeWith(db, updateStatement(table, columns, where), values);
}

template <class Table>
QCoro::Task<std::vector<typename Table::Row>> AppDatabase::select(Table table, QString where, ValueList params,
                                                                   QString tail) {
  auto task = run<std::vector<typename Table::Row>>(
      [table, where, params, tail](SQLite::Database& db) { return selectRows(db, table, where, params, tail); });
  co_return co_await std::move(task);
}

}  // namespace kw::db
