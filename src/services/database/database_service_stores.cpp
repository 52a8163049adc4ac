// Favourite symbols, the strategy order record and the built-in templates.
#include "services/database/database_service.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace kw {
namespace {

// Twenty columns in the order of the bound values in upsertBlueprintLiveOrder and of
// kLiveOrderKeys. A column added or moved here must be added or moved in both, since they are
// matched by position.
const char* const kLiveOrderColumns[] = {
    "client_order_id", "exchange_order_id", "request_id", "mount_id",    "account_key",    "platform", "market_type",
    "runtime_mode",    "symbol",            "side",       "order_type",  "quantity",       "price",    "intent_id",
    "source_node_id",  "status",            "reason",     "raw_json",    "created_at_ms",  "updated_at_ms"};

// The order of the entries of a live-order map, column by column.
const char* const kLiveOrderKeys[] = {
    "clientOrderId", "exchangeOrderId", "requestId", "mountId",      "accountKey",  "platform", "marketType",
    "runtimeMode",   "symbol",          "side",      "orderType",    "quantity",    "price",    "intentId",
    "sourceNodeId",  "status",          "reason",    "rawJson",      "createdAtMs", "updatedAtMs"};

// Texts that a later write may leave empty without losing the stored value.
const char* const kMergedTextColumns[] = {"exchange_order_id", "request_id", "mount_id",  "account_key",
                                          "platform",          "market_type", "runtime_mode", "symbol",
                                          "side",              "intent_id",  "source_node_id", "status",
                                          "reason",            "raw_json"};

// Builds one statement that inserts a new order or merges into the row with the same
// client_order_id. The names come from the constant tables above; every value goes through a
// marker.
QString upsertLiveOrderSql() {
  QStringList names;
  QStringList marks;
  for (const char* c : kLiveOrderColumns) {
    names << QString::fromLatin1(c);
    marks << QStringLiteral("?");
  }
  QStringList sets;
  for (const char* c : kMergedTextColumns) {
    const QString n = QString::fromLatin1(c);
    // In an upsert, excluded is the row that was to be inserted. A stored side of 'BUY' therefore
    // survives a later write whose side is blank, and a write with 'SELL' replaces it.
    sets << n + QStringLiteral(" = CASE WHEN excluded.") + n + QStringLiteral(" <> '' THEN excluded.") + n +
                QStringLiteral(" ELSE blueprint_live_orders.") + n + QStringLiteral(" END");
  }
  // A stored 'close_position' is not overwritten by 'market' or 'limit', in any letter case, so
  // the purpose of the order outlives the plain type in a later write. Another non-empty type
  // still replaces it, and an empty one keeps what is stored.
  sets << QStringLiteral(
      "order_type = CASE WHEN blueprint_live_orders.order_type = 'close_position' AND lower(excluded.order_type) IN "
      "('market', 'limit') THEN blueprint_live_orders.order_type WHEN excluded.order_type <> '' THEN "
      "excluded.order_type ELSE blueprint_live_orders.order_type END");
  // Numbers merge by sign: a stored price of 100 stays when a later write brings 0, and becomes
  // 101 when it brings 101. A quantity or price can thus never be set back to zero by this
  // statement.
  for (const char* n : {"quantity", "price"}) {
    const QString c = QString::fromLatin1(n);
    sets << c + QStringLiteral(" = CASE WHEN excluded.") + c + QStringLiteral(" > 0 THEN excluded.") + c +
                QStringLiteral(" ELSE blueprint_live_orders.") + c + QStringLiteral(" END");
  }
  // Taken from each write without a condition. created_at_ms is in none of the SET clauses, so the
  // time of the first insert stays.
  sets << QStringLiteral("updated_at_ms = excluded.updated_at_ms");
  return QStringLiteral("INSERT INTO blueprint_live_orders (") + names.join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
         QStringLiteral(") ON CONFLICT(client_order_id) DO UPDATE SET ") + sets.join(QStringLiteral(", ")) + u';';
}

// Turns the current row into a map with the names of kLiveOrderKeys. Columns are found by name
// because the query is a SELECT *, whose order follows the table and not the arrays above.
Value liveOrderMap(SQLite::Statement& st) {
  ValueMap m;
  const ValueMap row = db::readRow(st);
  for (size_t i = 0; i < std::size(kLiveOrderColumns); ++i) {
    const QString column = QString::fromLatin1(kLiveOrderColumns[i]);
    const Value raw = row.count(column) ? row.at(column) : Value();
    Value v;
    // The result type depends on the column, not on what SQLite returned: these two are always
    // doubles, the _ms columns integers and the rest strings.
    if (column == QLatin1String("quantity") || column == QLatin1String("price")) {
      v = Value(raw.toDouble());
    } else if (column.endsWith(QLatin1String("_ms"))) {
      // A time stored as a real number is cut to its whole milliseconds, for example 1500.9 to
      // 1500.
      v = Value(static_cast<long long>(raw.isReal() ? static_cast<qint64>(raw.toDouble()) : raw.toInt()));
    } else {
      v = Value(raw.isString() ? raw.stringRef() : QString());
    }
    m.insert({QString::fromLatin1(kLiveOrderKeys[i]), std::move(v)});
  }
  return Value(std::move(m));
}

// Reads by position, so the indexes 0 to 3 must follow the column list of kIdentitySelect.
Value identityMap(SQLite::Statement& st) {
  ValueMap m;
  m.insert({QStringLiteral("clientOrderId"), Value(QString::fromUtf8(st.getColumn(0).getText()))});
  m.insert({QStringLiteral("exchangeOrderId"), Value(QString::fromUtf8(st.getColumn(1).getText()))});
  m.insert({QStringLiteral("requestId"), Value(QString::fromUtf8(st.getColumn(2).getText()))});
  m.insert({QStringLiteral("mountId"), Value(QString::fromUtf8(st.getColumn(3).getText()))});
  return Value(std::move(m));
}

// Ends in an open WHERE; whoever uses it has to append a condition.
const QString kIdentitySelect =
    QStringLiteral("SELECT client_order_id, exchange_order_id, request_id, mount_id FROM blueprint_live_orders WHERE ");

}  // namespace

// ---- Favourites ---------------------------------------------------------------

QCoro::Task<void> DatabaseService::initFavoritesTable() {
  // Can be run at every start, as existing objects are left alone. The UNIQUE pair of symbol and
  // mode is what lets addFavoriteSymbol ignore duplicates.
  auto dbTask = database_->run<void>([](SQLite::Database& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS favorites (id INTEGER PRIMARY KEY AUTOINCREMENT, symbol TEXT NOT NULL, mode TEXT "
        "NOT NULL, UNIQUE(symbol, mode));");
    db.exec("CREATE INDEX IF NOT EXISTS idx_favorites_mode ON favorites(mode);");
  });
  co_await std::move(dbTask);
}

// Lists the favourites of one mode, latest added first, since ids only grow. A blank mode gives an
// empty list without touching the database.
QCoro::Task<QStringList> DatabaseService::getFavoriteSymbols(QString mode) {
  const QString m = mode.trimmed();
  if (m.isEmpty()) co_return QStringList();
  auto dbTask = database_->run<QStringList>([m](SQLite::Database& db) {
    SQLite::Statement st(db, "SELECT symbol FROM favorites WHERE mode = ? ORDER BY id DESC;");
    db::bindValue(st, 1, Value(m));
    QStringList out;
    while (st.executeStep()) {
      // Normalized on reading as well, so a row stored with other spacing or letter case comes out
      // in the same form as the rest.
      const QString s = QString::fromUtf8(st.getColumn(0).getText()).trimmed().toUpper();
      if (!s.isEmpty()) out << s;
    }
    return out;
  });
  co_return co_await std::move(dbTask);
}

// Symbols are trimmed and put in upper case, so " btcusdt " is stored as "BTCUSDT". The mode is
// only trimmed and stays sensitive to case.
QCoro::Task<void> DatabaseService::addFavoriteSymbol(QString mode, QString symbol) {
  const QString m = mode.trimmed();
  const QString s = symbol.trimmed().toUpper();
  if (m.isEmpty() || s.isEmpty()) co_return;
  auto dbTask = database_->run<void>([m, s](SQLite::Database& db) {
    // For a symbol that is already a favourite nothing is written: it keeps its id and with it its
    // place in the list.
    db::executeWith(db, QStringLiteral("INSERT OR IGNORE INTO favorites(symbol, mode) VALUES(?, ?);"),
                    {Value(s), Value(m)});
  });
  co_await std::move(dbTask);
}

QCoro::Task<void> DatabaseService::removeFavoriteSymbol(QString mode, QString symbol) {
  const QString m = mode.trimmed();
  // The same normalization as on adding, because the comparison in the DELETE is exact.
  const QString s = symbol.trimmed().toUpper();
  if (m.isEmpty() || s.isEmpty()) co_return;
  auto dbTask = database_->run<void>([m, s](SQLite::Database& db) {
    db::executeWith(db, QStringLiteral("DELETE FROM favorites WHERE symbol = ? AND mode = ?;"), {Value(s), Value(m)});
  });
  co_await std::move(dbTask);
}

// ---- Strategy orders --------------------------------------------------------------

QCoro::Task<void> DatabaseService::initBlueprintLiveOrdersTable() {
  auto dbTask = database_->run<void>([](SQLite::Database& db) {
    // The primary key on client_order_id is the target that the ON CONFLICT clause of the upsert
    // needs. As the table is created only when absent, a column added to this text does not reach
    // a database that already has the table.
    db.exec(
        "CREATE TABLE IF NOT EXISTS blueprint_live_orders ("
        "client_order_id TEXT PRIMARY KEY, "
        "exchange_order_id TEXT NOT NULL DEFAULT '', "
        "request_id TEXT NOT NULL DEFAULT '', "
        "mount_id TEXT NOT NULL, "
        "account_key TEXT NOT NULL, "
        "platform TEXT NOT NULL, "
        "market_type TEXT NOT NULL, "
        "runtime_mode TEXT NOT NULL DEFAULT '', "
        "symbol TEXT NOT NULL, "
        "side TEXT NOT NULL DEFAULT '', "
        "order_type TEXT NOT NULL DEFAULT '', "
        "quantity REAL NOT NULL DEFAULT 0, "
        "price REAL NOT NULL DEFAULT 0, "
        "intent_id TEXT NOT NULL DEFAULT '', "
        "source_node_id TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT '', "
        "reason TEXT NOT NULL DEFAULT '', "
        "raw_json TEXT NOT NULL DEFAULT '', "
        "created_at_ms INTEGER NOT NULL, "
        "updated_at_ms INTEGER NOT NULL);");
    // Serves getBlueprintLiveOrders, which selects by mount; the index on the exchange order id
    // further down helps findBlueprintLiveOrderIdentity.
    db.exec("CREATE INDEX IF NOT EXISTS idx_blueprint_live_orders_mount ON blueprint_live_orders(mount_id);");
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_blueprint_live_orders_account_symbol ON blueprint_live_orders(account_key, "
        "symbol);");
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_blueprint_live_orders_exchange_order ON "
        "blueprint_live_orders(exchange_order_id);");
  });
  co_await std::move(dbTask);
}

// Records an order or merges new details into it. Without a client order id or a mount id the
// write is dropped without an error, as the row would have no key or no owner.
QCoro::Task<void> DatabaseService::upsertBlueprintLiveOrder(BlueprintLiveOrderWrite order) {
  const QString clientOrderId = order.clientOrderId.trimmed();
  const QString mountId = order.mountId.trimmed();
  if (clientOrderId.isEmpty() || mountId.isEmpty()) co_return;
  // Bound to both time columns. An order first written at 1000 and again at 2000 ends with
  // created_at_ms 1000 and updated_at_ms 2000, because the merge leaves the first one alone.
  const qint64 time = order.timeMs.value_or(clock().nowMs());
  // Positional: the entries follow kLiveOrderColumns one by one. Trimming matters for the merge,
  // which would take a text of mere spaces for a real value.
  const ValueList values{Value(clientOrderId),
                         Value(order.exchangeOrderId.trimmed()),
                         Value(order.requestId.trimmed()),
                         Value(mountId),
                         Value(order.accountKey.trimmed()),
                         Value(order.platform.trimmed()),
                         Value(order.marketType.trimmed()),
                         Value(order.runtimeMode.trimmed()),
                         Value(order.symbol.trimmed().toUpper()),
                         Value(order.side.trimmed().toUpper()),
                         Value(order.orderType.trimmed()),
                         Value(order.quantity),
                         Value(order.price),
                         Value(order.intentId.trimmed()),
                         Value(QString()),
                         Value(order.status.trimmed()),
                         Value(order.reason.trimmed()),
                         Value(order.rawJson.trimmed()),
                         Value(static_cast<long long>(time)),
                         Value(static_cast<long long>(time))};
  auto dbTask = database_->run<void>(
      [values](SQLite::Database& db) { db::executeWith(db, upsertLiveOrderSql(), values); });
  co_await std::move(dbTask);
}

// Returns the orders of one mount, most recently updated first, as maps built by liveOrderMap. A
// blank mount id gives an empty list.
QCoro::Task<ValueList> DatabaseService::getBlueprintLiveOrders(int limit, QString mountId) {
  const QString mount = mountId.trimmed();
  if (mount.isEmpty()) co_return ValueList();
  // A limit of 0 becomes 1 and 5000 becomes 1000. SQLite reads a negative LIMIT as no limit at
  // all, which the lower bound rules out.
  const int bounded = std::clamp(limit, 1, 1000);
  auto dbTask = database_->run<ValueList>([mount, bounded](SQLite::Database& db) {
    SQLite::Statement st(db,
                         "SELECT * FROM blueprint_live_orders WHERE mount_id = ? ORDER BY updated_at_ms DESC LIMIT ?;");
    db::bindAll(st, {Value(mount), Value(bounded)});
    ValueList out;
    while (st.executeStep()) out.push_back(liveOrderMap(st));
    return out;
  });
  co_return co_await std::move(dbTask);
}

// Finds the four ids of an order in two steps: by client order id alone, then by exchange order id
// or request id, narrowed by platform and account when those are given.
QCoro::Task<std::optional<Value>> DatabaseService::findBlueprintLiveOrderIdentity(BlueprintLiveOrderLookup lookup) {
  const QString clientOrderId = lookup.clientOrderId.trimmed();
  const QString exchangeOrderId = lookup.exchangeOrderId.trimmed();
  const QString requestId = lookup.requestId.trimmed();
  const QString platform = lookup.platform.trimmed();
  const QString accountKey = lookup.accountKey.trimmed();
  // At least one id is required; platform and account only narrow a search and would otherwise
  // pick an unrelated order.
  if (clientOrderId.isEmpty() && exchangeOrderId.isEmpty() && requestId.isEmpty()) co_return std::nullopt;
  auto dbTask = database_->run<std::optional<Value>>(
      [=](SQLite::Database& db) -> std::optional<Value> {
        // The client order id is the row's key: when it finds a row, that is
        // the order, whatever the other ids say.
        if (!clientOrderId.isEmpty()) {
          SQLite::Statement st(db, (kIdentitySelect + QStringLiteral("client_order_id = ?;")).toStdString());
          db::bindValue(st, 1, Value(clientOrderId));
          if (st.executeStep()) return identityMap(st);
        }
        // Reached when the client order id was blank or found no row; the other ids still get
        // their chance.
        if (exchangeOrderId.isEmpty() && requestId.isEmpty()) return std::nullopt;
        // Conditions and values grow together, so each marker added needs its value pushed at the
        // same point.
        QStringList any;
        ValueList params;
        if (!exchangeOrderId.isEmpty()) {
          any << QStringLiteral("exchange_order_id = ?");
          params.push_back(exchangeOrderId);
        }
        if (!requestId.isEmpty()) {
          any << QStringLiteral("request_id = ?");
          params.push_back(requestId);
        }
        // The brackets are needed because AND binds tighter than OR: without them the platform and
        // account filters would apply to the last id only.
        QString where = u'(' + any.join(QStringLiteral(" OR ")) + u')';
        if (!platform.isEmpty()) {
          where += QStringLiteral(" AND upper(platform) = upper(?)");
          params.push_back(platform);
        }
        if (!accountKey.isEmpty()) {
          where += QStringLiteral(" AND account_key = ?");
          params.push_back(accountKey);
        }
        // Neither id is unique in the table, so several rows may match; the one updated last is
        // taken.
        SQLite::Statement st(db,
                             (kIdentitySelect + where + QStringLiteral(" ORDER BY updated_at_ms DESC LIMIT 1;")).toStdString());
        db::bindAll(st, params);
        if (st.executeStep()) return identityMap(st);
        return std::nullopt;
      });
  co_return co_await std::move(dbTask);
}

// ---- Built-in templates --------------------------------------------------------

QString DatabaseService::fileNameFromPath(const QString& path) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
  const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last();
}

// Accepts names under the template prefix that do not start with a dot and end in .kbpz or .json,
// in any letter case.
bool DatabaseService::isBlueprintTemplateAsset(const QString& path) {
  if (!path.startsWith(kTemplateAssetPrefix)) return false;
  const QString name = fileNameFromPath(path);
  if (name.isEmpty() || name.startsWith(u'.')) return false;
  const QString lower = name.toLower();
  return lower.endsWith(QLatin1String(".kbpz")) || lower.endsWith(QLatin1String(".json"));
}

bool DatabaseService::hasSameBytes(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  // The size is compared first, so files of different length are told apart without reading them.
  if (!f.exists() || f.size() != bytes.size()) return false;
  // A file that cannot be read counts as different; the sync then tries to write it and reports
  // the error if that fails too.
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.readAll() == bytes;
}

// A configured directory wins. Otherwise the path is relative to the executable: a program in
// /opt/app/bin looks in /opt/app/assets/templates.
QString DatabaseService::templateSourceDirectory() const {
  if (!templateSourceDirectory_.isEmpty()) return templateSourceDirectory_;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../assets/templates"));
}

// Copies the packaged templates into the data directory and overwrites a file of the same name
// whose bytes differ, so local edits under a packaged name do not last. Other files there are left
// alone. Failures are only logged, never passed to the caller.
QCoro::Task<void> DatabaseService::syncBundledBlueprintTemplates() {
  QString failure;
  try {
    auto folderTask = ensureDataSubdirectory(QStringLiteral("blueprint/template"));
    const QString target = co_await std::move(folderTask);
    const QString source = templateSourceDirectory();
    // The work is on files only, and the closure receives no connection; both paths are captured
    // by value.
    auto dbTask = database_->runDetached<void>([source, target] {
      // The packaged templates, under the names the application knows them by.
      QStringList assets;
      // A source directory that does not exist gives an empty list, so nothing is copied and no
      // error is raised. Hidden files are listed here and dropped by the filter below.
      for (const QString& name : QDir(source).entryList(QDir::Files | QDir::Hidden)) {
        assets << kTemplateAssetPrefix + name;
      }
      assets.erase(std::remove_if(assets.begin(), assets.end(), [](const QString& p) { return !isBlueprintTemplateAsset(p); }),
                   assets.end());
      std::sort(assets.begin(), assets.end());
      for (const QString& asset : assets) {
        const QString name = fileNameFromPath(asset);
        QFile in(joinPathSegments({source, name}));
        // The first error ends the loop. Templates already written stay, and the next run skips
        // them because their bytes match.
        if (!in.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("cannot read the template ") + asset);
        const QByteArray bytes = in.readAll();
        const QString file = joinPathSegments({target, name});
        if (hasSameBytes(file, bytes)) continue;
        // Written whole or not at all.
        QSaveFile out(file);
        // A short write counts as a failure too. Until commit() succeeds, the data sits in a
        // temporary file and the existing template is untouched.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
          throw Error(QStringLiteral("cannot write ") + file + QStringLiteral(": ") + out.errorString());
        }
      }
    });
    co_await std::move(dbTask);
  } catch (...) {
    failure = describeException(std::current_exception());
  }
  if (!failure.isEmpty()) debugPrint(QStringLiteral("sync bundled blueprint templates failed: ") + failure);
}

}  // namespace kw
