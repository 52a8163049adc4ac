#include "services/database/app_database.h"

#include "foundation/damaged_file_error.h"

#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

namespace kw::db {
namespace {

void create(SQLite::Database& db, const TableDefinition& table) { db.exec(createTableStatement(table).toStdString()); }

void addColumns(SQLite::Database& db, const TableDefinition& table, std::initializer_list<const char*> columns) {
  for (const char* c : columns) db.exec(addColumnStatement(table, QString::fromLatin1(c)).toStdString());
}

void createAll(SQLite::Database& db) {
  for (const TableDefinition* t : AppDatabase::allSchemaEntities()) create(db, *t);
}

// The upgrade steps, each guarded by the version the file was stored with.
// A table created or rebuilt by an earlier step here already has every
// column, which is why the add-column steps look only at `from`.
void upgrade(SQLite::Database& db, int from, int /*to*/) {
  const TableDefinition& symbols = SymbolsTable::definition();
  const TableDefinition& accounts = ApiAccountsTable::definition();
  if (from < 2) create(db, symbols);
  if (from < 4) create(db, LogsTable::definition());
  if (from < 5) create(db, accounts);
  if (from == 5) addColumns(db, accounts, {"status"});
  if (from < 7) {
    // The symbol table gained its mode: each old row takes it from its kind.
    db.exec("ALTER TABLE symbols RENAME TO symbols_old");
    create(db, symbols);
    db.exec(
        "INSERT INTO symbols (id, platform, type, mode, symbol, prefix, suffix) "
        "SELECT id, platform, type, type, symbol, prefix, suffix FROM symbols_old");
    db.exec("DROP TABLE symbols_old");
  }
  if (from < 8) create(db, ConfigsTable::definition());
  if (from >= 5 && from <= 8) addColumns(db, accounts, {"is_default"});
  if (from >= 5 && from <= 9) {
    addColumns(db, accounts, {"api_passphrase_cipher", "api_passphrase_nonce", "api_passphrase_mac"});
  }
  if (from >= 5 && from <= 10) addColumns(db, accounts, {"last_checked_at", "message"});
  if (from < 12) create(db, OrderConfigsTable::definition());
  if (from >= 7 && from <= 12) {
    addColumns(db, symbols, {"base_asset", "quote_asset", "price_place", "min_trade", "max_trade", "min_lever",
                             "max_lever", "extra"});
  }
  if (from >= 5 && from <= 13) addColumns(db, accounts, {"api_key", "api_secret", "api_passphrase"});
}

bool isDamage(const SQLite::Exception& error) {
  const int code = error.getErrorCode() & 0xff;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

}  // namespace

void throwIfDamaged(const SQLite::Exception& error, const QString& file) {
  if (isDamage(error)) throw DamagedFileError(file, QString::fromUtf8(error.what()));
}

const std::vector<const TableDefinition*>& AppDatabase::allSchemaEntities() {
  static const std::vector<const TableDefinition*> all{&KeyValuesTable::definition(),   &ConfigsTable::definition(),
                                                 &SymbolsTable::definition(),     &LogsTable::definition(),
                                                 &ApiAccountsTable::definition(), &OrderConfigsTable::definition()};
  return all;
}

AppDatabase::AppDatabase(std::function<std::unique_ptr<SQLite::Database>()> openFile)
    : migration_{createAll, upgrade} {
  worker_ = std::make_unique<DatabaseWorker>([this, openFile = std::move(openFile)] {
    std::unique_ptr<SQLite::Database> db = openFile();
    try {
      applySchema(*db);
    } catch (const SQLite::Exception& e) {
      throwIfDamaged(e, QString::fromStdString(db->getFilename()));
      throw;
    }
    return db;
  });
}

void AppDatabase::applySchema(SQLite::Database& db) const {
  const int stored = db.execAndGet("PRAGMA user_version;").getInt();
  if (stored == schemaVersion) return;
  // A file from a newer build is left exactly as it is: lowering its version
  // would make that build run its upgrade steps over its own tables again.
  if (stored > schemaVersion) return;
  SQLite::Transaction transaction(db);
  if (stored == 0) {
    migration_.onCreate(db);
  } else {
    try {
      migration_.onUpgrade(db, stored, schemaVersion);
    } catch (const SQLite::Exception& e) {
      if (isDamage(e)) throw;
      throw Error(QStringLiteral("[database][upgrade] the upgrade from schema version %1 to %2 failed: %3")
                      .arg(stored)
                      .arg(schemaVersion)
                      .arg(QString::fromUtf8(e.what())));
    }
  }
  db.exec("PRAGMA user_version = " + std::to_string(schemaVersion) + ";");
  transaction.commit();
}

QSet<QString> AppDatabase::loadExistingTableNames(SQLite::Database& db) {
  QSet<QString> names;
  SQLite::Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table';");
  while (st.executeStep()) {
    const QString name = QString::fromUtf8(st.getColumn(0).getText()).trimmed().toLower();
    if (!name.isEmpty()) names.insert(name);
  }
  return names;
}

void AppDatabase::ensureCoreTablesExist(SQLite::Database& db) {
  const QSet<QString> existing = loadExistingTableNames(db);
  for (const TableDefinition* t : allSchemaEntities()) {
    if (!existing.contains(QString::fromLatin1(t->name).toLower())) create(db, *t);
  }
}

QCoro::Task<void> AppDatabase::ensureCoreTablesExist() {
  auto task = run<void>([](SQLite::Database& db) { ensureCoreTablesExist(db); });
  co_await std::move(task);
}

QCoro::Task<QSet<QString>> AppDatabase::loadExistingTableNames() {
  auto task = run<QSet<QString>>([](SQLite::Database& db) { return loadExistingTableNames(db); });
  co_return co_await std::move(task);
}

void AppDatabase::close() { worker_->close(); }

}  // namespace kw::db
