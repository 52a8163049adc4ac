#include "services/settings/db_config_service.h"

#include "services/settings/config_service.h"
#include "services/database/database_service.h"
#include "services/settings/order_config_service.h"
#include "foundation/service_registry.h"
#include "services/database/database_test_support.h"
#include "services/database/held_database_worker.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;

struct StringListCase {
  const char* text;
  QStringList parsed;
};

TEST(DbConfigService, ParsingAStoredTextList) {
  const StringListCase cases[] = {
      {"['BTCUSDT', 'ETHUSDT']", {"BTCUSDT", "ETHUSDT"}},
      {"[\"A\", 5, 1.5, true, null]", {"A", "5", "1.5", "true", "null"}},
      {"[]", {}},
      {"", {}},
      {"   ", {}},
      {"not json", {}},
      {"{'a': 1}", {}},
      {"['unterminated", {}},
  };
  for (const StringListCase& c : cases) {
    EXPECT_EQ(DbConfigService::parseStringList(QString::fromLatin1(c.text)), c.parsed) << c.text;
  }
}

TEST(DbConfigService, ParsingAStoredMapList) {
  const ValueList parsed = DbConfigService::parseMapList(QStringLiteral(
      "[{'symbol':'BTCUSDT','mode':'USDT'}, {'symbol':'ETHUSDT'}, 'loose', {'symbol':1000,'mode':'USDC','x':1}, "
      "{'symbol':'','mode':'USDT'}, {'symbol':null,'mode':'USDT'}]"));
  EXPECT_EQ(parsed, (ValueList{Value::object({{"symbol", "BTCUSDT"}, {"mode", "USDT"}}),
                               Value::object({{"symbol", "1000"}, {"mode", "USDC"}})}));
  EXPECT_TRUE(DbConfigService::parseMapList(QStringLiteral("[")).empty());
  EXPECT_TRUE(DbConfigService::parseMapList(QString()).empty());
}

class DbConfigServiceTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.reset();
    config = &r.put(std::make_unique<ConfigService>());
    database = &r.put(std::make_unique<DatabaseService>());
    database->setTemplateSourceDirectory(templatesSource());
    awaitSync(database->init());
    dbConfig = &r.put(std::make_unique<DbConfigService>());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    DatabaseTest::TearDown();
  }
  void setStored(const char* key, const char* value) {
    const std::string k = key;
    const std::string v = value;
    awaitSync(database->database().run<void>([k, v](SQLite::Database& db) {
      SQLite::Statement st(db, "INSERT INTO configs (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
      st.bind(1, k);
      st.bind(2, v);
      st.exec();
    }));
  }

  ConfigService* config = nullptr;
  DatabaseService* database = nullptr;
  DbConfigService* dbConfig = nullptr;
};

TEST_F(DbConfigServiceTest, TheStoredConfigurationReachesTheSettings) {
  setStored("marketMode", "Spot");
  setStored("defaultDataSource", "OKX");
  setStored("chartSymbols", "['DOGEUSDT', 'ADAUSDT']");
  setStored("futuresChartSymbols", "[{'symbol':'DOGEUSDT','mode':'USDC'},{'symbol':'X'}]");
  awaitSync(dbConfig->init());
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Spot"));
  EXPECT_EQ(config->defaultDataSource().current(), QStringLiteral("OKX"));
  EXPECT_EQ(config->chartSymbols().items(), (std::vector<QString>{"DOGEUSDT", "ADAUSDT"}));
  EXPECT_EQ(config->futuresChartSymbols().items(),
            (std::vector<Value>{Value::object({{"symbol", "DOGEUSDT"}, {"mode", "USDC"}})}));
}

TEST_F(DbConfigServiceTest, MalformedListsLeaveTheSettingsListsAsTheyWere) {
  config->chartSymbols().assign({QStringLiteral("KEEP")});
  config->futuresChartSymbols().assign({Value::object({{"symbol", "KEEP"}, {"mode", "USDT"}})});
  setStored("chartSymbols", "[]");
  setStored("futuresChartSymbols", "{not json");
  awaitSync(dbConfig->init());
  EXPECT_EQ(config->chartSymbols().items(), (std::vector<QString>{"KEEP"}));
  EXPECT_EQ(config->futuresChartSymbols().size(), 1u);
}

TEST_F(DbConfigServiceTest, MissingKeysFallBackToTheDefaults) {
  awaitSync(database->database().run<void>([](SQLite::Database& db) {
    db.exec("DELETE FROM configs WHERE key IN ('marketMode', 'defaultDataSource')");
  }));
  config->marketMode().set(QStringLiteral("Spot"));
  config->defaultDataSource().set(QStringLiteral("HTX"));
  awaitSync(dbConfig->init());
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Futures"));
  EXPECT_EQ(config->defaultDataSource().current(), QStringLiteral("Binance"));
}

TEST_F(DbConfigServiceTest, AnEmptyConfigurationAppliesNothing) {
  awaitSync(database->database().run<void>([](SQLite::Database& db) { db.exec("DELETE FROM configs"); }));
  config->marketMode().set(QStringLiteral("Spot"));
  awaitSync(dbConfig->init());
  EXPECT_EQ(config->marketMode().current(), QStringLiteral("Spot"));
}

TEST_F(DbConfigServiceTest, TheOrderSettingsLoadAndStore) {
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderConfigService>());
  EXPECT_EQ(orders.lever().current(), 10);
  awaitSync(database->upsertOrderConfig(QStringLiteral("lever"), QStringLiteral("x25")));
  awaitSync(database->upsertOrderConfig(QStringLiteral("acccount_model"), QStringLiteral(" 1 ")));
  awaitSync(orders.init());
  EXPECT_EQ(orders.lever().current(), 10);  // not an integer
  EXPECT_EQ(orders.accountModel().current(), 1);
  EXPECT_EQ(orders.configs().current().value(QStringLiteral("lever")), Value("x25"));

  awaitSync(orders.updateLever(40));
  EXPECT_EQ(orders.lever().current(), 40);
  EXPECT_EQ(orders.configs().current().value(QStringLiteral("lever")), Value("40"));
  const auto rows = awaitSync(database->getOrderConfigs());
  EXPECT_EQ(rows[1].name, QStringLiteral("lever"));
  EXPECT_EQ(rows[1].value, QStringLiteral("40"));
}

// The trader picks a leverage while the stored settings are still being read
// at start-up: the read, queued first, brings the older value and must not
// put it back.
TEST_F(DbConfigServiceTest, ALeverageSetWhileTheSettingsLoadStays) {
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderConfigService>());
  awaitSync(database->upsertOrderConfig(QStringLiteral("lever"), QStringLiteral("25")));
  awaitSync(database->upsertOrderConfig(QStringLiteral("acccount_model"), QStringLiteral("1")));
  auto held = std::make_unique<test::HeldDatabaseWorker>(*database);
  auto load = test::launch(orders.init());
  auto set = test::launch(orders.updateLever(40));
  held.reset();
  ASSERT_TRUE(test::pumpUntil([&] { return load->done && set->done; }));
  EXPECT_EQ(orders.lever().current(), 40);
  EXPECT_EQ(orders.configs().current().value(QStringLiteral("lever")), Value("40"));
  EXPECT_EQ(orders.accountModel().current(), 1);
  awaitSync(orders.init());
  EXPECT_EQ(orders.lever().current(), 40);
}

}  // namespace
}  // namespace kw
