#include "services/database/app_database.h"

#include "foundation/damaged_file_error.h"
#include "services/database/database_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kw {
namespace {

using test::awaitSync;

// A column as PRAGMA table_info reports it.
struct ColumnRow {
  std::string name, type, defaultValue;
  int notNull = 0, pk = 0;
  auto operator<=>(const ColumnRow&) const = default;
};
using TableShape = std::set<ColumnRow>;

TableShape shapeOf(SQLite::Database& db, const std::string& table) {
  SQLite::Statement st(db, "PRAGMA table_info(\"" + table + "\")");
  TableShape shape;
  while (st.executeStep()) {
    shape.insert({st.getColumn(1).getString(), st.getColumn(2).getString(),
                  st.getColumn(4).isNull() ? std::string("<none>") : st.getColumn(4).getString(),
                  st.getColumn(3).getInt(), st.getColumn(5).getInt()});
  }
  return shape;
}

const char* const kTypedTables[] = {"key_values", "configs", "symbols", "logs", "api_accounts", "order_config"};
const std::string kNow = "DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";

// A database file as a build of that schema version left it, with a row in
// each table that had rows to keep.
void writeLegacyFile(const QString& path, int version) {
  QDir().mkpath(QFileInfo(path).path());
  SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(R"(CREATE TABLE "key_values" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL )" +
          kNow + R"(, PRIMARY KEY ("key")))");
  if (version >= 2) {
    std::string columns = R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "platform" TEXT NOT NULL, "type" TEXT NOT NULL, )";
    if (version >= 7) columns += R"("mode" TEXT NOT NULL, )";
    columns += R"("symbol" TEXT NOT NULL, "prefix" TEXT NULL, "suffix" TEXT NULL)";
    if (version >= 13) {
      columns += R"(, "base_asset" TEXT NULL, "quote_asset" TEXT NULL, "price_place" INTEGER NULL, "min_trade" REAL NULL, "max_trade" REAL NULL, "min_lever" REAL NULL, "max_lever" REAL NULL, "extra" TEXT NULL)";
    }
    db.exec("CREATE TABLE \"symbols\" (" + columns + ")");
    if (version >= 7) {
      db.exec("INSERT INTO symbols (id, platform, type, mode, symbol, prefix, suffix) VALUES (7, 'Binance', 'Futures', 'USDT', 'BTCUSDT', 'BTC', 'USDT')");
    } else {
      db.exec("INSERT INTO symbols (id, platform, type, symbol, prefix, suffix) VALUES (7, 'Binance', 'Futures', 'BTCUSDT', 'BTC', 'USDT')");
      db.exec("INSERT INTO symbols (id, platform, type, symbol, prefix, suffix) VALUES (8, 'OKX', 'Spot', 'ETHUSDT', NULL, NULL)");
    }
  }
  if (version >= 4) {
    db.exec(R"(CREATE TABLE "logs" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "type" TEXT NOT NULL, "status_code" INTEGER NULL, "message" TEXT NOT NULL, "create_at" INTEGER NOT NULL )" +
            kNow + ")");
    db.exec("INSERT INTO logs (type, message, create_at) VALUES ('http', 'kept', 1700000000)");
  }
  if (version >= 5) {
    std::string columns = R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "platform" TEXT NOT NULL, "name" TEXT NOT NULL, )";
    if (version >= 6) columns += R"("status" INTEGER NOT NULL DEFAULT 1, )";
    if (version >= 9) columns += R"("is_default" INTEGER NOT NULL DEFAULT 0, )";
    if (version >= 11) columns += R"("last_checked_at" TEXT NOT NULL DEFAULT '', "message" TEXT NOT NULL DEFAULT '', )";
    if (version >= 14) columns += R"("api_key" TEXT NOT NULL DEFAULT '', "api_secret" TEXT NOT NULL DEFAULT '', "api_passphrase" TEXT NOT NULL DEFAULT '', )";
    columns += R"("api_key_cipher" TEXT NOT NULL, "api_key_nonce" TEXT NOT NULL, "api_key_mac" TEXT NOT NULL, "api_secret_cipher" TEXT NOT NULL, "api_secret_nonce" TEXT NOT NULL, "api_secret_mac" TEXT NOT NULL, )";
    if (version >= 10) columns += R"("api_passphrase_cipher" TEXT NOT NULL DEFAULT '', "api_passphrase_nonce" TEXT NOT NULL DEFAULT '', "api_passphrase_mac" TEXT NOT NULL DEFAULT '', )";
    columns += R"("created_at" INTEGER NOT NULL )" + kNow + R"(, "updated_at" INTEGER NOT NULL )" + kNow +
               R"(, UNIQUE ("platform", "name"))";
    db.exec("CREATE TABLE \"api_accounts\" (" + columns + ")");
    db.exec("INSERT INTO api_accounts (id, platform, name, api_key_cipher, api_key_nonce, api_key_mac, api_secret_cipher, api_secret_nonce, api_secret_mac, created_at, updated_at) "
            "VALUES (3, 'OKX', 'main', 'kc', 'kn', 'km', 'sc', 'sn', 'sm', 1700000000, 1700000100)");
    if (version >= 6) db.exec("UPDATE api_accounts SET status = 0");
    if (version >= 9) db.exec("UPDATE api_accounts SET is_default = 1");
  }
  if (version >= 8) {
    db.exec(R"(CREATE TABLE "configs" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL )" +
            kNow + R"(, PRIMARY KEY ("key")))");
    db.exec("INSERT INTO configs (key, value, updated_at) VALUES ('marketMode', 'Spot', 1700000000)");
  }
  if (version >= 12) {
    db.exec(R"(CREATE TABLE "order_config" ("name" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL )" +
            kNow + R"(, PRIMARY KEY ("name")))");
    db.exec("INSERT INTO order_config (name, value, updated_at) VALUES ('lever', '20', 1700000000)");
  }
  db.exec("PRAGMA user_version = " + std::to_string(version));
}

class AppDatabaseTest : public test::DatabaseTest {
 protected:
  // The shapes of a new file's typed tables.
  std::map<std::string, TableShape> freshShapes() {
    QTemporaryDir other;
    ScopedAppSupportRoot otherRoot(other.path());
    DatabaseService fresh;
    auto shapes = awaitSync(fresh.database().run<std::map<std::string, TableShape>>([](SQLite::Database& db) {
      std::map<std::string, TableShape> out;
      for (const char* t : kTypedTables) out[t] = shapeOf(db, t);
      return out;
    }));
    fresh.onClose();
    return shapes;
  }
  std::map<std::string, TableShape> shapes() {
    return query<std::map<std::string, TableShape>>([](SQLite::Database& db) {
      std::map<std::string, TableShape> out;
      for (const char* t : kTypedTables) out[t] = shapeOf(db, t);
      return out;
    });
  }
};

class AppDatabaseUpgradeTest : public AppDatabaseTest, public ::testing::WithParamInterface<int> {};

TEST_P(AppDatabaseUpgradeTest, AnOlderFileReachesVersion14WithItsRowsIntact) {
  const int version = GetParam();
  writeLegacyFile(dbPath(), version);
  const auto expected = freshShapes();
  start();

  EXPECT_EQ(scalar("PRAGMA user_version;"), 14);
  const auto actual = shapes();
  for (const char* t : kTypedTables) EXPECT_EQ(actual.at(t), expected.at(t)) << t << " from version " << version;

  if (version >= 2) {
    EXPECT_EQ(text("SELECT platform || '|' || type || '|' || mode || '|' || symbol || '|' || prefix || '|' || suffix "
                   "FROM symbols WHERE id = 7"),
              version >= 7 ? QStringLiteral("Binance|Futures|USDT|BTCUSDT|BTC|USDT")
                           : QStringLiteral("Binance|Futures|Futures|BTCUSDT|BTC|USDT"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM symbols WHERE base_asset IS NULL AND extra IS NULL"), version >= 7 ? 1 : 2);
    if (version < 7) {
      EXPECT_EQ(text("SELECT mode || '|' || ifnull(prefix, 'null') FROM symbols WHERE id = 8"),
                QStringLiteral("Spot|null"));
    }
  }
  if (version >= 4) {
    EXPECT_EQ(text("SELECT message FROM logs"), QStringLiteral("kept"));
  }
  if (version >= 5) {
    const auto accounts = awaitSync(service->database().select(service->database().apiAccounts()));
    ASSERT_EQ(accounts.size(), 1u);
    const db::ApiAccount& a = accounts[0];
    EXPECT_EQ(a.id, 3);
    EXPECT_EQ(a.platform, QStringLiteral("OKX"));
    EXPECT_EQ(a.name, QStringLiteral("main"));
    EXPECT_EQ(a.status, version >= 6 ? 0 : 1);
    EXPECT_EQ(a.isDefault, version >= 9 ? 1 : 0);
    EXPECT_EQ(a.apiKeyCipher + a.apiKeyNonce + a.apiKeyMac + a.apiSecretCipher + a.apiSecretNonce + a.apiSecretMac,
              QStringLiteral("kcknkmscsnsm"));
    EXPECT_EQ(a.apiPassphraseCipher + a.apiPassphraseNonce + a.apiPassphraseMac + a.lastCheckedAt + a.message +
                  a.apiKey.reveal() + a.apiSecret.reveal() + a.apiPassphrase.reveal(),
              QString());
    EXPECT_EQ(a.createdAt.toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(a.updatedAt.toSecsSinceEpoch(), 1700000100);
  }
  if (version >= 8) {
    // A stored configuration is kept and not completed.
    EXPECT_EQ(text("SELECT group_concat(key || '=' || value) FROM configs"), QStringLiteral("marketMode=Spot"));
  } else {
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM configs"), 5);
  }
  EXPECT_EQ(text("SELECT value FROM order_config WHERE name = 'lever'"),
            version >= 12 ? QStringLiteral("20") : QStringLiteral("10"));
  EXPECT_EQ(text("SELECT value FROM order_config WHERE name = 'acccount_model'"), QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(Versions, AppDatabaseUpgradeTest, ::testing::Values(1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13),
                         [](const auto& info) { return "from" + std::to_string(info.param); });

TEST_F(AppDatabaseTest, AFileAtVersion4GetsItsAccountTableWithEveryColumnInOrder) {
  writeLegacyFile(dbPath(), 4);
  start();
  const auto order = query<QStringList>([](SQLite::Database& db) {
    SQLite::Statement st(db, "PRAGMA table_info(api_accounts)");
    QStringList out;
    while (st.executeStep()) out << QString::fromStdString(st.getColumn(1).getString());
    return out;
  });
  QStringList expected;
  for (const auto& c : db::ApiAccountsTable::definition().columns) expected << QString::fromLatin1(c.name);
  EXPECT_EQ(order, expected);
}

TEST_F(AppDatabaseTest, AFileFromANewerBuildIsLeftAsItIs) {
  writeLegacyFile(dbPath(), 14);
  {
    SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READWRITE);
    db.exec("ALTER TABLE api_accounts ADD COLUMN future_column TEXT NULL");
    db.exec(R"(CREATE TABLE "symbols_v2" ("id" INTEGER))");
    db.exec("PRAGMA user_version = 15");
  }
  start();
  EXPECT_EQ(scalar("PRAGMA user_version;"), 15);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM pragma_table_info('api_accounts') WHERE name = 'future_column'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'symbols_v2'"), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM api_accounts"), 1);
  service->onClose();
  service.reset();
  start();
  EXPECT_EQ(scalar("PRAGMA user_version;"), 15);
}

TEST_F(AppDatabaseTest, AFileAtVersion14GetsOnlyItsMissingTables) {
  writeLegacyFile(dbPath(), 14);
  {
    SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READWRITE);
    db.exec("DROP TABLE order_config");
    db.exec("DROP TABLE logs");
    // The same table under a name that differs only in case.
    db.exec(R"(CREATE TABLE "LOGS" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "type" TEXT NOT NULL, "message" TEXT NOT NULL, "create_at" INTEGER NOT NULL DEFAULT 0))");
  }
  open();
  awaitSync(service->database().ensureCoreTablesExist());
  const QSet<QString> names = awaitSync(service->database().loadExistingTableNames());
  for (const char* t : kTypedTables) EXPECT_TRUE(names.contains(QString::fromLatin1(t))) << t;
  EXPECT_EQ(text("SELECT name FROM sqlite_master WHERE lower(name) = 'logs'"), QStringLiteral("LOGS"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM pragma_table_info('logs') WHERE name = 'status_code'"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM order_config"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM symbols"), 1);
}

TEST_F(AppDatabaseTest, AFailingUpgradeStepLeavesTheFileAtItsVersion) {
  writeLegacyFile(dbPath(), 6);
  {
    // A version 6 file whose symbol table is missing: the rebuild step fails.
    SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READWRITE);
    db.exec("DROP TABLE symbols");
  }
  open();
  // Named as an upgrade that failed, not as a damaged file: the file is whole.
  try {
    awaitSync(service->init());
    ADD_FAILURE() << "the upgrade went through";
  } catch (const DamagedFileError& e) {
    ADD_FAILURE() << e.text().toStdString();
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().startsWith(
        QStringLiteral("[database][upgrade] the upgrade from schema version 6 to 14 failed: ")))
        << e.text().toStdString();
  }
  service->onClose();
  service.reset();
  SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 6);
  EXPECT_FALSE(db.tableExists("configs"));
  EXPECT_EQ(shapeOf(db, "api_accounts").count({"is_default", "INTEGER", "0", 1, 0}), 0u);
}

}  // namespace
}  // namespace kw
