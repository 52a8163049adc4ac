#include "services/database/table_schema.h"

#include "services/database/app_database.h"
#include "services/database/database_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using db::ApiAccountsCompanion;
using db::ApiAccountsTable;
using db::Field;
using db::IntegrityFailure;
using test::awaitSync;

ApiAccountsCompanion minimalAccount(const QString& name = QStringLiteral("main")) {
  ApiAccountsCompanion c;
  c.platform = QStringLiteral("OKX");
  c.name = name;
  c.apiKeyCipher = QStringLiteral("kc");
  c.apiKeyNonce = QStringLiteral("kn");
  c.apiKeyMac = QStringLiteral("km");
  c.apiSecretCipher = QStringLiteral("sc");
  c.apiSecretNonce = QStringLiteral("sn");
  c.apiSecretMac = QStringLiteral("sm");
  return c;
}

class TableSchemaTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    open();
  }
  qint64 insert(const ApiAccountsCompanion& c) {
    const ApiAccountsTable table;
    return query<qint64>([c, table](SQLite::Database& db) { return db::insertRow(db, table, c); });
  }
  std::vector<db::ApiAccount> accounts() {
    return awaitSync(service->database().select(service->database().apiAccounts()));
  }
};

TEST(TableSchema, TheChecksOfAChangeRecord) {
  const ApiAccountsTable table;
  EXPECT_TRUE(table.validateIntegrity(minimalAccount(), true).empty());

  ApiAccountsCompanion noMac = minimalAccount();
  noMac.apiKeyMac = Field<QString>::absent();
  EXPECT_EQ(table.validateIntegrity(noMac, true),
            (std::vector<IntegrityFailure>{{"apiKeyMac", "This value was required, but isn't present"}}));
  // Updates may leave any column out.
  EXPECT_TRUE(table.validateIntegrity(noMac, false).empty());

  ApiAccountsCompanion nullStatus = minimalAccount();
  nullStatus.status = Field<qint64>::null();
  const std::vector<IntegrityFailure> notNullable{
      {"status", "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted."}};
  EXPECT_EQ(table.validateIntegrity(nullStatus, true), notNullable);
  EXPECT_EQ(table.validateIntegrity(nullStatus, false), notNullable);

  ApiAccountsCompanion verify;
  verify.lastCheckedAt = QStringLiteral("2024-01-01T00:00:00");
  verify.message = QString();
  verify.updatedAt = QDateTime::currentDateTime();
  EXPECT_TRUE(table.validateIntegrity(verify, false).empty());

  db::SymbolsCompanion symbol;
  symbol.prefix = Field<QString>::null();  // nullable: a null is fine
  EXPECT_EQ(db::SymbolsTable().validateIntegrity(symbol, true).size(), 4u);  // platform, type, mode, symbol
  EXPECT_TRUE(db::SymbolsTable().validateIntegrity(symbol, false).empty());
}

TEST(TableSchema, HandlesNameTheirTablesColumnsAndKeys) {
  const ApiAccountsTable accounts;
  EXPECT_EQ(accounts.entityName(), QStringLiteral("api_accounts"));
  EXPECT_EQ(accounts.aliasedName(), QStringLiteral("api_accounts"));
  const ApiAccountsTable excluded = accounts.createAlias(QStringLiteral("excluded"));
  EXPECT_EQ(excluded.aliasedName(), QStringLiteral("excluded"));
  EXPECT_EQ(excluded.entityName(), QStringLiteral("api_accounts"));
  EXPECT_EQ(excluded.columns().front().tableName, QStringLiteral("excluded"));
  EXPECT_EQ(accounts.columns().size(), 21u);
  EXPECT_TRUE(accounts.columns().front().identity);
  EXPECT_EQ(accounts.primaryKey(), QStringList{"id"});
  EXPECT_EQ(accounts.uniqueKeys(), (std::vector<QStringList>{{"platform", "name"}}));
  EXPECT_TRUE(db::SymbolsTable().uniqueKeys().empty());
  EXPECT_EQ(db::ConfigsTable().primaryKey(), QStringList{"key"});
  EXPECT_EQ(db::OrderConfigsTable().entityName(), QStringLiteral("order_config"));
  EXPECT_EQ(db::OrderConfigsTable().primaryKey(), QStringList{"name"});
  EXPECT_EQ(db::LogsTable().columns().back().name, QStringLiteral("create_at"));
  EXPECT_EQ(db::KeyValuesTable().primaryKey(), QStringList{"key"});
}

TEST_F(TableSchemaTest, AnInvalidChangeIsNotWrittenAndItsErrorListsTheFailures) {
  ApiAccountsCompanion noMac = minimalAccount();
  noMac.apiKeyMac = Field<QString>::absent();
  try {
    insert(noMac);
    FAIL() << "inserted";
  } catch (const db::InvalidDataError& e) {
    const QString message = e.text();
    EXPECT_TRUE(message.contains(QStringLiteral("ApiAccountsCompanion(id: absent, platform: OKX, name: main")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\n• apiKeyMac: This value was required, but isn't present")))
        << message.toStdString();
  }
  EXPECT_TRUE(accounts().empty());
}

TEST_F(TableSchemaTest, AnInsertTakesTheDefaultsOfTheColumnsItLeavesOut) {
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  insert(minimalAccount());
  const std::vector<db::ApiAccount> rows = accounts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, 1);
  EXPECT_EQ(rows[0].isDefault, 0);
  EXPECT_EQ(rows[0].apiPassphraseCipher + rows[0].apiPassphraseNonce + rows[0].apiPassphraseMac, QString());
  EXPECT_GE(rows[0].createdAt.toSecsSinceEpoch(), before);
  EXPECT_LE(rows[0].createdAt.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());
  EXPECT_EQ(text("SELECT typeof(platform) || typeof(created_at) FROM api_accounts"), QStringLiteral("textinteger"));
}

TEST_F(TableSchemaTest, ARepeatedPlatformAndNameBreaksTheUniqueKeyEvenThroughTheUpsert) {
  insert(minimalAccount());
  ApiAccountsCompanion again = minimalAccount();
  again.apiKeyCipher = QStringLiteral("other");
  const ApiAccountsTable table;
  EXPECT_THROW(query<void>([again, table](SQLite::Database& db) { db::upsertRow(db, table, again); }),
               SQLite::Exception);
  EXPECT_EQ(text("SELECT api_key_cipher FROM api_accounts"), QStringLiteral("kc"));
}

TEST_F(TableSchemaTest, DateTimesAreStoredAsWholeSeconds) {
  const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0, 0, 999));
  ApiAccountsCompanion c = minimalAccount();
  c.updatedAt = noon;
  insert(c);
  EXPECT_EQ(scalar("SELECT updated_at FROM api_accounts"), noon.toMSecsSinceEpoch() / 1000);
  const db::ApiAccount row = accounts().at(0);
  EXPECT_EQ(row.updatedAt, QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0)));
  EXPECT_EQ(row.updatedAt.timeSpec(), Qt::LocalTime);
}

TEST_F(TableSchemaTest, AnUpdateWritesOnlyWhatItCarries) {
  const qint64 id = insert(minimalAccount());
  const db::ApiAccount before = accounts().at(0);
  const ApiAccountsTable table;
  ApiAccountsCompanion verify;
  verify.lastCheckedAt = QStringLiteral("2024-01-01T10:00:00");
  verify.message = QStringLiteral("missing permission");
  const int changed = query<int>([verify, table, id](SQLite::Database& db) {
    return db::updateRows(db, table, verify, QStringLiteral("id = ?"), {Value(static_cast<long long>(id))});
  });
  EXPECT_EQ(changed, 1);
  db::ApiAccount expected = before;
  expected.lastCheckedAt = QStringLiteral("2024-01-01T10:00:00");
  expected.message = QStringLiteral("missing permission");
  EXPECT_EQ(accounts().at(0), expected);

  const qint64 changesBefore = totalChanges();
  const int none = query<int>([table, id](SQLite::Database& db) {
    return db::updateRows(db, table, ApiAccountsCompanion{}, QStringLiteral("id = ?"), {Value(static_cast<long long>(id))});
  });
  EXPECT_EQ(none, 0);
  EXPECT_EQ(totalChanges(), changesBefore);
}

TEST_F(TableSchemaTest, RecordsReadFromTheSameRowAreEqualAndHashAlike) {
  insert(minimalAccount());
  const db::ApiAccount a = accounts().at(0);
  const db::ApiAccount b = accounts().at(0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  db::ApiAccount later = b;
  later.updatedAt = later.updatedAt.addSecs(1);
  EXPECT_NE(a, later);
  db::ApiAccount renamed = b;
  renamed.name = QStringLiteral("other");
  EXPECT_NE(a, renamed);
}

TEST_F(TableSchemaTest, AccountRecordsNeverWriteOutTheirPlainCredentials) {
  db::ApiAccount a;
  a.id = 4;
  a.platform = QStringLiteral("Bitget");
  a.apiKey = SecretText(QStringLiteral("plain-key-123"));
  a.apiSecret = SecretText(QStringLiteral("plain-secret-456"));
  a.apiPassphrase = SecretText(QStringLiteral("plain-pass-789"));
  a.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  a.updatedAt = a.createdAt;
  const Value json = a.toJson();
  EXPECT_EQ(json.size(), 18);
  EXPECT_FALSE(json.contains(QStringLiteral("apiKey")));
  EXPECT_FALSE(json.contains(QStringLiteral("apiSecret")));
  EXPECT_FALSE(json.contains(QStringLiteral("apiPassphrase")));
  EXPECT_EQ(json.value(QStringLiteral("createdAt")), Value(1'700'000'000'000LL));
  for (const QString& out : {json.debugString(), a.toString()}) {
    EXPECT_FALSE(out.contains(QStringLiteral("plain-"))) << out.toStdString();
  }
  EXPECT_TRUE(a.toString().startsWith(QStringLiteral("ApiAccount(id: 4, platform: Bitget, name: , status: 1")));

  ApiAccountsCompanion change;
  change.apiKey = SecretText(QStringLiteral("plain-key-123"));
  EXPECT_FALSE(change.toString().contains(QStringLiteral("plain-")));
  EXPECT_FALSE(change.toString().contains(QStringLiteral("apiKey:")));
}

TEST_F(TableSchemaTest, ASymbolWithoutItsOptionalColumnsReadsThemAsAbsent) {
  exec("INSERT INTO symbols (platform, type, mode, symbol) VALUES ('Binance', 'Spot', '', 'BTCUSDT')");
  exec("INSERT INTO symbols (platform, type, mode, symbol, price_place, min_trade, extra) VALUES ('Binance', "
       "'Futures', 'USDT', 'ETHUSDT', '2', 0.001, '{\"a\":1}')");
  const auto rows = awaitSync(service->database().select(service->database().symbols(), QString(), {},
                                                          QStringLiteral("ORDER BY id")));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].prefix.has_value());
  EXPECT_FALSE(rows[0].pricePlace.has_value());
  EXPECT_FALSE(rows[0].maxLever.has_value());
  const Value json = rows[0].toJson();
  EXPECT_TRUE(json.value(QStringLiteral("prefix")).isNull());
  EXPECT_TRUE(json.value(QStringLiteral("pricePlace")).isNull());
  EXPECT_TRUE(json.contains(QStringLiteral("extra")));
  EXPECT_EQ(rows[1].pricePlace, 2);
  EXPECT_EQ(rows[1].minTrade, 0.001);
  EXPECT_EQ(rows[1].extra, QStringLiteral("{\"a\":1}"));
}

TEST_F(TableSchemaTest, AConfigRecordsJsonHasItsThreeFields) {
  exec("INSERT INTO configs (key, value, updated_at) VALUES ('marketMode', 'Spot', 1700000000)");
  const auto rows = awaitSync(service->database().select(service->database().configs()));
  ASSERT_EQ(rows.size(), 1u);
  const Value json = rows[0].toJson();
  EXPECT_EQ(json, Value::object({{"key", "marketMode"}, {"value", "Spot"}, {"updatedAt", 1'700'000'000'000LL}}));
  EXPECT_EQ(rows[0].toString(), QStringLiteral("Config(key: marketMode, value: Spot, updatedAt: ") +
                                    rows[0].updatedAt.toString(Qt::ISODate) + u')');
}

TEST_F(TableSchemaTest, ARowWithAPrefixReadsTheColumnsOfItsTable) {
  ValueMap row;
  row.insert({QStringLiteral("l.id"), Value(5)});
  row.insert({QStringLiteral("l.type"), Value(QStringLiteral("http"))});
  row.insert({QStringLiteral("l.status_code"), Value()});
  row.insert({QStringLiteral("l.message"), Value(12)});  // text from a number's text form
  row.insert({QStringLiteral("l.create_at"), Value(1'700'000'000)});
  const db::Log log = db::LogsTable().map(row, QStringLiteral("l"));
  EXPECT_EQ(log.id, 5);
  EXPECT_EQ(log.message, QStringLiteral("12"));
  EXPECT_FALSE(log.statusCode.has_value());
  EXPECT_EQ(log.createAt.toSecsSinceEpoch(), 1'700'000'000);
  ValueMap missingType = row;
  missingType.erase(QStringLiteral("l.type"));
  EXPECT_THROW(db::LogsTable().map(missingType, QStringLiteral("l")), Error);
}

}  // namespace
}  // namespace kw
