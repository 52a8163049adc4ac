#include "services/settings/config_service.h"

#include "services/accounts/api_account_service.h"
#include "services/database/database_service.h"
#include "services/transport/http_service.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/database/database_test_support.h"
#include "services/database/held_database_worker.h"
#include "services/scoped_service_bindings.h"
#include "services/registered_services_test.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_server.h"
#include "support/test_certificate.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace kw {
namespace {

using test::awaitSync;
using test::HttpAnswer;
using test::LoopbackHttpServer;

// One answer of the maker's service holding the edge cases of the rows.
const QByteArray kCatalog = R"({"code":"0","data":{
  "futures":[
    {"id":11,"platform":"binance ","symbol":" btcusdt","type":"swap","mode":"usdt","prefix":"btc","suffix":"usdt",
     "baseAsset":"XBT","price_place":"4","min_trade":"abc","max_trade":1000,"min_lever":1,"max_lever":"125",
     "extra":"{\"tickSize\":\"0.10\"}","created_at":"2024-01-01","updated_at":1700},
    {"platform":"Binance","symbol":"ETHUSDT","type":"spot","mode":"USDT","prefix":"ETH","suffix":"USDT",
     "pricePlace":2,"extra":" not json "},
    {"platform":"Binance","symbol":"SOLUSDT","mode":"USDT","prefix":"SOL","suffix":"USDT","extra":{"v":1}},
    {"platform":"okx","symbol":"BTC-USDT-SWAP","mode":"USDT","prefix":"BTC","suffix":"USDT","price_place":1.9},
    {"platform":"Binance","symbol":"SOLUSDT","mode":"USDT","prefix":"SOL","suffix":"USDT","extra":{"v":2}},
    {"platform":"","symbol":"XRPUSDT"},
    "not a row",
    {"platform":"Binance","symbol":"  "}
  ],
  "spot":[{"platform":"BYBIT","symbol":"BTCUSDT","prefix":"BTC","suffix":"USDT","mode":"x"}]
}})";

const QString kStoredCatalog = QStringLiteral(
    "Binance/Futures/USDT/BTCUSDT/XBT/4/-/1000.0/{\"tickSize\":\"0.10\"} | "
    "Binance/Futures/USDT/ETHUSDT/ETH/2/-/-/not json | "
    "Binance/Futures/USDT/SOLUSDT/SOL/-/-/-/{\"v\":2} | "
    "OKX/Futures/USDT/BTC-USDT-SWAP/BTC/1/-/-/- | "
    "ByBit/Spot//BTCUSDT/BTC/-/-/-/-");

QString jsonOf(const std::vector<Value>& rows) { return json::writeText(Value(ValueList(rows))); }
QString jsonOf(const Value& v) { return json::writeText(v); }

class SymbolCatalogTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ServiceRegistry::instance().reset();
    AppConstants::apiAccount().assign({});
    start();
    database = &ServiceRegistry::instance().put(std::move(service));
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    auto client = std::make_unique<HttpService>();  // built while the test CA is trusted
    client->proxyResolver().setInputs(test::isolatedInputs());
    client->proxyResolver().setSystemProxyReader(nullptr);
    awaitSync(client->init());
    http = &ServiceRegistry::instance().put(std::move(client));
    server.setHandler([this](const test::RecordedRequest& r) {
      const auto found = answers.find(r.query.queryItemValue(QStringLiteral("platform")));
      return found == answers.end() ? HttpAnswer::of(404) : HttpAnswer::json(found->second);
    });
    answers[QStringLiteral("Binance")] = kCatalog;
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    AppConstants::apiAccount().assign({});
    test::pumpPending();
    DatabaseTest::TearDown();
  }

  void sync() { awaitSync(config->syncSymbolsFromServer()); }

  // Runs a sync on manual time, noting when each request arrived.
  std::vector<qint64> syncOnManualTime() {
    std::vector<qint64> arrivals;
    const auto connection = QObject::connect(&server, &LoopbackHttpServer::requestReceived,
                                             [&](int) { arrivals.push_back((*time).nowMs()); });
    const qint64 start = (*time).nowMs();
    auto pending = test::launch(config->syncSymbolsFromServer());
    test::runToEnd(pending, *time, *http, 1, 20000);
    QObject::disconnect(connection);
    test::resultOf(pending);
    for (qint64& t : arrivals) t -= start;
    return arrivals;
  }

  // The registry owns the database service now: statements go through it.
  template <class T>
  T onDatabase(std::function<T(SQLite::Database&)> job) {
    return awaitSync(database->database().run<T>(std::move(job)));
  }
  void exec(const std::string& sql) {
    onDatabase<void>([sql](SQLite::Database& db) { db.exec(sql); });
  }
  QString text(const std::string& sql) {
    return onDatabase<QString>(
        [sql](SQLite::Database& db) { return QString::fromStdString(db.execAndGet(sql).getString()); });
  }
  qint64 totalChanges() {
    return onDatabase<qint64>([](SQLite::Database& db) { return db.execAndGet("SELECT total_changes();").getInt64(); });
  }

  QString storedRows() {
    return text(
        "SELECT ifnull(group_concat(r, ' | '), '') FROM (SELECT platform || '/' || type || '/' || mode || '/' || "
        "symbol || '/' || ifnull(base_asset, '-') || '/' || ifnull(price_place, '-') || '/' || ifnull(min_trade, "
        "'-') || '/' || ifnull(max_trade, '-') || '/' || ifnull(extra, '-') AS r FROM symbols ORDER BY id)");
  }
  void storeSpot(const char* platform, const char* mode, const char* suffix) {
    exec(std::string("INSERT INTO symbols (platform, type, mode, symbol, suffix) VALUES ('") + platform +
         "', 'Spot', '" + mode + "', 'S" + std::to_string(++storedCount) + "', " + suffix + ")");
  }
  std::vector<QString> navList() {
    awaitSync(config->refreshSymbolsFromDatabase());
    return config->symbolNavList().items();
  }

  ScopedManualTime time;
  test::ScopedTrustedTestCa trust;
  test::ScopedServiceBindings bindings;
  LoopbackHttpServer server{LoopbackHttpServer::Scheme::Https};
  test::ScopedEnv address{{"KWELT_SERVICE_BASE_URL", server.url(u"/").toString().toUtf8()}};
  std::map<QString, QByteArray> answers;
  DatabaseService* database = nullptr;
  ConfigService* config = nullptr;
  HttpService* http = nullptr;
  int storedCount = 0;
};

TEST_F(SymbolCatalogTest, PublishesNormalisedRowsAndStoresThemGroupByGroup) {
  sync();

  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].path, QStringLiteral("/api/exchangeInfo"));
  EXPECT_EQ(server.requests()[0].rawQuery, "platform=Binance");

  const auto& futures = config->futuresSymbolCatalog().items();
  ASSERT_EQ(futures.size(), 5u);
  EXPECT_EQ(jsonOf(futures[0]),
            QStringLiteral(R"({"id":11,"platform":"Binance","type":"Futures","mode":"USDT","symbol":"BTCUSDT",)"
                           R"("prefix":"BTC","suffix":"USDT","base_asset":"XBT","quote_asset":"USDT","price_place":4,)"
                           R"("min_trade":null,"max_trade":1000.0,"min_lever":1.0,"max_lever":125.0,)"
                           R"("extra":{"tickSize":"0.10"},"created_at":"2024-01-01","updated_at":1700})"));
  // Listed under futures but saying "spot": published as such, stored as futures.
  EXPECT_EQ(jsonOf(futures[1]),
            QStringLiteral(R"({"id":null,"platform":"Binance","type":"Spot","mode":"USDT","symbol":"ETHUSDT",)"
                           R"("prefix":"ETH","suffix":"USDT","base_asset":"ETH","quote_asset":"USDT","price_place":2,)"
                           R"("min_trade":null,"max_trade":null,"min_lever":null,"max_lever":null,)"
                           R"("extra":"not json","created_at":null,"updated_at":null})"));
  EXPECT_EQ(futures[3].value(QStringLiteral("platform")), Value("OKX"));
  EXPECT_EQ(futures[3].value(QStringLiteral("price_place")), Value(1));
  ASSERT_EQ(config->spotSymbolCatalog().size(), 1u);
  EXPECT_EQ(config->spotSymbolCatalog().at(0).value(QStringLiteral("platform")), Value("ByBit"));
  EXPECT_EQ(config->spotSymbolCatalog().at(0).value(QStringLiteral("mode")), Value("X"));

  // Of the two SOLUSDT rows of one group the later is stored; spot rows lose their mode.
  EXPECT_EQ(storedRows(), kStoredCatalog);
  EXPECT_EQ(ConfigService::parseSymbolExtra(futures[1].value(QStringLiteral("extra"))), Value::map());
}

TEST_F(SymbolCatalogTest, LaterSyncsWriteOnlyWhatChangedAndDropGroupsTheAnswerLacks) {
  sync();
  const qint64 afterFirst = totalChanges();
  sync();
  EXPECT_EQ(totalChanges(), afterFirst);  // the same answer writes nothing

  QByteArray changed = kCatalog;
  changed.replace(R"("max_trade":1000)", R"("max_trade":900)");
  answers[QStringLiteral("Binance")] = changed;
  sync();
  EXPECT_EQ(totalChanges(), afterFirst + 1);
  EXPECT_TRUE(storedRows().startsWith(QStringLiteral("Binance/Futures/USDT/BTCUSDT/XBT/4/-/900.0/")));

  answers[QStringLiteral("Binance")] =
      R"({"code":0,"data":{"futures":[{"platform":"Binance","symbol":"BTCUSDT","mode":"USDT"}],"spot":[]}})";
  sync();
  // Only the carried fields are compared: the stored details of BTCUSDT stay.
  EXPECT_EQ(storedRows(), QStringLiteral("Binance/Futures/USDT/BTCUSDT/XBT/4/-/900.0/{\"tickSize\":\"0.10\"}"));
}

TEST_F(SymbolCatalogTest, TheNextStartLoadsTheStoredCatalogBack) {
  sync();
  exec("INSERT INTO symbols (platform, type, mode, symbol) VALUES ('Binance', 'Margin', '', 'BTCUSDT')");
  config->futuresSymbolCatalog().assign({});
  config->spotSymbolCatalog().assign({});

  awaitSync(config->bootstrapSymbolCatalogFromDatabase());

  const auto& futures = config->futuresSymbolCatalog().items();
  ASSERT_EQ(futures.size(), 4u);
  EXPECT_EQ(jsonOf(futures[0]),
            QStringLiteral(R"({"id":1,"platform":"Binance","type":"Futures","mode":"USDT","symbol":"BTCUSDT",)"
                           R"("prefix":"BTC","suffix":"USDT","base_asset":"XBT","quote_asset":"USDT","price_place":4,)"
                           R"("min_trade":null,"max_trade":1000.0,"min_lever":1.0,"max_lever":125.0,)"
                           R"("extra":{"tickSize":"0.10"}})"));
  EXPECT_EQ(futures[1].value(QStringLiteral("type")), Value("Futures"));
  EXPECT_EQ(futures[1].value(QStringLiteral("extra")), Value::map());  // stored as undecodable text
  ASSERT_EQ(config->spotSymbolCatalog().size(), 1u);
  EXPECT_EQ(jsonOf(config->spotSymbolCatalog().at(0)),
            QStringLiteral(R"({"id":5,"platform":"ByBit","type":"Spot","mode":"","symbol":"BTCUSDT",)"
                           R"("prefix":"BTC","suffix":"USDT","base_asset":"BTC","quote_asset":"USDT",)"
                           R"("price_place":null,"min_trade":null,"max_trade":null,"min_lever":null,)"
                           R"("max_lever":null,"extra":{}})"));
}

TEST_F(SymbolCatalogTest, RetriesBusyAnswersAfter300And600MsAndGivesUpOnOthers) {
  struct Case {
    const char* name;
    QList<int> statuses;  // 200 answers the catalog
    std::vector<qint64> arrivals;
    const char* logLine;  // nullptr when the catalog is published
  };
  const std::vector<Case> cases = {
      {"429 twice", {429, 429, 200}, {0, 300, 900}, nullptr},
      {"502 once", {502, 200}, {0, 300}, nullptr},
      {"503 three times", {503, 503, 503}, {0, 300, 900},
       "syncSymbolsFromServer skipped: http=503, attempt=3, reason=bad response"},
      {"404", {404, 200}, {0}, "syncSymbolsFromServer skipped: http=404, attempt=1, reason=bad response"},
      {"500", {500, 200}, {0}, "syncSymbolsFromServer skipped: http=500, attempt=1, reason=bad response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config->futuresSymbolCatalog().assign({});
    server.clearRequests();
    QList<HttpAnswer> script;
    for (int status : c.statuses) script << (status == 200 ? HttpAnswer::json(kCatalog) : HttpAnswer::of(status));
    server.answer("GET", QStringLiteral("/api/exchangeInfo"), script);
    CapturedDiagnostics out;

    EXPECT_EQ(syncOnManualTime(), c.arrivals);
    if (c.logLine) {
      EXPECT_EQ(out.count(QString::fromLatin1(c.logLine)), 1) << out.joined().toStdString();
      EXPECT_TRUE(config->futuresSymbolCatalog().empty());
    } else {
      EXPECT_EQ(out.count(QStringLiteral("syncSymbolsFromServer skipped")), 0) << out.joined().toStdString();
      EXPECT_EQ(config->futuresSymbolCatalog().size(), 5u);
    }
  }
}

// The settings service goes while a sync waits to retry a busy answer: the
// wait ends without asking again, and nothing is published or stored.
TEST_F(SymbolCatalogTest, ARemovedServiceDropsTheSyncItWaitedOn) {
  server.answer("GET", QStringLiteral("/api/exchangeInfo"),
                QList<HttpAnswer>{HttpAnswer::of(503), HttpAnswer::json(kCatalog)});
  auto pending = test::launch(config->syncSymbolsFromServer());
  ASSERT_TRUE(test::pumpUntil([&] { return http->requestsInFlight() == 0 && (*time).pendingCount() > 0; }));
  ASSERT_EQ(server.requests().size(), 1);
  ASSERT_FALSE(pending->done);
  ASSERT_TRUE(ServiceRegistry::instance().remove<ConfigService>());
  config = nullptr;
  (*time).advance(1'000);
  test::pumpPending();
  EXPECT_TRUE(pending->done);
  EXPECT_EQ(server.requests().size(), 1);
  EXPECT_EQ(storedRows(), QString());
}

TEST_F(SymbolCatalogTest, AnswersThatAreNoUsableCatalogLeaveListsAndTableAsTheyWere) {
  sync();
  const QString published = jsonOf(config->futuresSymbolCatalog().items());
  const QString spot = jsonOf(config->spotSymbolCatalog().items());
  const qint64 changes = totalChanges();
  const std::vector<std::pair<const char*, HttpAnswer>> answersToTry = {
      {"code 1", HttpAnswer::json(R"({"code":1,"data":{"futures":[],"spot":[]}})")},
      {"code not a number", HttpAnswer::json(R"({"code":"ok","data":{"futures":[{"platform":"OKX","symbol":"A"}]}})")},
      {"no code", HttpAnswer::json(R"({"data":{"futures":[{"platform":"OKX","symbol":"A"}]}})")},
      {"data not a map", HttpAnswer::json(R"({"code":0,"data":[]})")},
      {"empty lists", HttpAnswer::json(R"({"code":0,"data":{"futures":[],"spot":[]}})")},
      {"no usable row", HttpAnswer::json(R"({"code":0,"data":{"futures":[{"platform":" ","symbol":"A"}]}})")},
      {"not JSON", HttpAnswer::text("<html>busy</html>")},
      {"a JSON list", HttpAnswer::json("[1,2]")},
      {"no body", HttpAnswer::of(200)},
  };
  CapturedDiagnostics out;
  for (const auto& [name, answer] : answersToTry) {
    SCOPED_TRACE(name);
    server.answer("GET", QStringLiteral("/api/exchangeInfo"), answer);
    sync();
    EXPECT_EQ(jsonOf(config->futuresSymbolCatalog().items()), published);
    EXPECT_EQ(jsonOf(config->spotSymbolCatalog().items()), spot);
    EXPECT_EQ(totalChanges(), changes);
  }
  // Only the empty and unusable lists are worth a line; the other stops are silent.
  EXPECT_EQ(out.count(QStringLiteral("syncSymbolsFromServer skipped: the answer holds no symbols")), 2);
  EXPECT_EQ(out.count(QStringLiteral("syncSymbolsFromServer skipped")), 2) << out.joined().toStdString();
}

TEST_F(SymbolCatalogTest, WithoutAnHttpsServiceAddressNothingIsRequestedAndTheTabsStillRefresh) {
  LoopbackHttpServer plain;
  plain.answer("GET", QStringLiteral("/api/exchangeInfo"), HttpAnswer::json(kCatalog));
  test::ScopedEnv insecure{{"KWELT_SERVICE_BASE_URL", plain.url(u"/").toString().toUtf8()}};
  CapturedDiagnostics out;

  sync();

  EXPECT_TRUE(plain.requests().isEmpty());
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_EQ(out.count(QStringLiteral("syncSymbolsFromServer skipped: service not configured")), 1)
      << out.joined().toStdString();
  EXPECT_TRUE(config->futuresSymbolCatalog().empty());
  EXPECT_EQ(config->symbolNavList().items(), (std::vector<QString>{QStringLiteral("USDT"), QStringLiteral("USDC")}));
}

TEST_F(SymbolCatalogTest, MarketListTabsFollowTheModeAndTheStoredSpotSuffixes) {
  EXPECT_EQ(navList(), (std::vector<QString>{QStringLiteral("USDT"), QStringLiteral("USDC")}));  // Futures

  config->marketMode().set(QStringLiteral("Spot"));
  EXPECT_EQ(navList(), (std::vector<QString>{QStringLiteral("USDT"), QStringLiteral("USDC"), QStringLiteral("USD1"),
                                             QStringLiteral("FDUSD"), QStringLiteral("USD"), QStringLiteral("BNB"),
                                             QStringLiteral("BTC"), QStringLiteral("ALTS"), QStringLiteral("FITA")}));

  storeSpot("Binance", "", "'BTC'");
  storeSpot("Binance", "SPOT", "' USDT '");
  storeSpot("Binance", "", "'EUR'");
  storeSpot("Binance", "Spot", "'ALTS'");
  storeSpot("Binance", "", "'BTC'");
  storeSpot("Binance", "", "NULL");
  storeSpot("Binance", "USDT", "'XYZ'");  // not a spot mode
  storeSpot("OKX", "", "'ABC'");          // another exchange
  exec("INSERT INTO symbols (platform, type, mode, symbol, suffix) VALUES ('Binance', 'Futures', '', 'F', 'FUT')");
  EXPECT_EQ(navList(), (std::vector<QString>{QStringLiteral("USDT"), QStringLiteral("BTC"), QStringLiteral("ALTS"),
                                             QStringLiteral("EUR")}));

  config->marketMode().set(QStringLiteral("Margin"));
  EXPECT_TRUE(navList().empty());
}

TEST_F(SymbolCatalogTest, TheCurrentAccountsExchangeIsTheOneAskedForWhenTheTableKnowsIt) {
  test::signInTo(" ByBit ");
  EXPECT_EQ(ConfigService::resolveActiveExchangePlatform(), QStringLiteral("ByBit"));
  awaitSync(config->syncExchangePlatformWithAccount());
  EXPECT_EQ(config->defaultDataSource().current(), QStringLiteral("ByBit"));

  // ByBit's stored rows count under each spelling of its name.
  config->marketMode().set(QStringLiteral("Spot"));
  storeSpot("Bybit", "", "'EUR'");
  storeSpot("BYBIT", "", "'USDC'");
  storeSpot("Binance", "", "'BTC'");
  EXPECT_EQ(navList(), (std::vector<QString>{QStringLiteral("USDC"), QStringLiteral("EUR")}));

  answers[QStringLiteral("ByBit")] = kCatalog;
  sync();
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].rawQuery, "platform=ByBit");

  AppConstants::apiAccount().assign({});
  test::signInTo("Kraken");
  EXPECT_EQ(ConfigService::resolveActiveExchangePlatform(), QStringLiteral("Binance"));
  awaitSync(config->syncExchangePlatformWithAccount());
  EXPECT_EQ(config->defaultDataSource().current(), QStringLiteral("Binance"));
}

TEST_F(SymbolCatalogTest, LookUpsMatchExchangeSymbolFormsAndContractMode) {
  const auto row = [](int id, const char* platform, const char* symbol, const char* mode) {
    return Value::object({{QStringLiteral("id"), id},
                          {QStringLiteral("platform"), QString::fromLatin1(platform)},
                          {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                          {QStringLiteral("mode"), QString::fromLatin1(mode)},
                          {QStringLiteral("extra"), Value::object({{QStringLiteral("tick"), QStringLiteral("0.1")}})}});
  };
  config->futuresSymbolCatalog().assign({row(1, "OKX", "BTC-USDT-SWAP", "USDT"), row(2, "Binance", "BTCUSDT", "USDT"),
                                         row(3, "Binance", "BTCUSD_PERP", "COIN"), row(4, "Bitget", "ETHUSDT", "")});
  config->spotSymbolCatalog().assign({row(5, "Binance", "BTCUSDT", "")});

  struct Case {
    bool futures;
    const char* platform;
    const char* symbol;
    const char* mode;
    int id;  // 0: none
  };
  const Case cases[] = {
      {true, "okx", "BTC-USDT-SWAP", "usdt", 1},
      {true, " OKX ", "btcusdt", "", 1},
      {true, "okx", "BTC-USDT-SWAP", "coin", 0},  // only another mode's contract: no answer
      {true, "Binance", "BTCUSDT", "USDT-M", 2},
      {true, "Binance", "btcusd_perp", "coin-m", 3},
      {true, "Binance", "BTCUSD_PERP", "usdt", 0},
      {true, "Bitget", "ETHUSDT", "coin", 4},  // a row without a mode fits every mode
      {false, "binance", "BTCUSDT", "", 5},
      {false, "OKX", "BTCUSDT", "", 0},
      {true, "", "BTCUSDT", "", 0},
      {true, "Binance", "  ", "", 0},
      {true, "HTX", "BTCUSDT", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.symbol + " " + c.mode);
    const std::optional<Value> found = config->findSymbolCatalogItem(
        c.futures, QString::fromLatin1(c.platform), QString::fromLatin1(c.symbol), QString::fromLatin1(c.mode));
    if (c.id == 0) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->value(QStringLiteral("id")), Value(c.id));
    }
  }

  // A found row is the caller's own copy.
  std::optional<Value> found = config->findSymbolCatalogItem(true, QStringLiteral("OKX"), QStringLiteral("BTCUSDT"));
  ASSERT_TRUE(found.has_value());
  Value extra = found->value(QStringLiteral("extra"));
  extra.insert(QStringLiteral("tick"), QStringLiteral("9"));
  EXPECT_EQ(config->futuresSymbolCatalog().at(0).value(QStringLiteral("extra")).value(QStringLiteral("tick")),
            Value("0.1"));

  // The first fitting row in list order, whichever form matched; a list
  // replaced or edited in place is what the next look-up reads.
  const auto idOf = [&](bool futures, const char* platform, const char* symbol) {
    const std::optional<Value> hit =
        config->findSymbolCatalogItem(futures, QString::fromLatin1(platform), QString::fromLatin1(symbol));
    return hit ? hit->value(QStringLiteral("id")).toInt() : 0;
  };
  const quint64 before = config->symbolCatalogRevision(false);
  config->spotSymbolCatalog().assign({row(6, "Bybit", "ETH-USDT", ""), row(7, "Bybit", "ETHUSDT", "")});
  EXPECT_NE(config->symbolCatalogRevision(false), before);
  EXPECT_NE(ConfigService().symbolCatalogRevision(false), config->symbolCatalogRevision(false));
  EXPECT_EQ(idOf(false, "Bybit", "ETHUSDT"), 6);
  EXPECT_EQ(idOf(false, "Binance", "BTCUSDT"), 0);
  config->spotSymbolCatalog().update([&](std::vector<Value>& rows) { rows.erase(rows.begin()); });
  EXPECT_EQ(idOf(false, "Bybit", "ETH-USDT"), 7);
  config->spotSymbolCatalog().append(row(8, "Bybit", "SOLUSDT", ""));
  EXPECT_EQ(idOf(false, "bybit", "solusdt"), 8);
  EXPECT_EQ(idOf(true, "OKX", "BTCUSDT"), 1);

  EXPECT_TRUE(config->hasSymbolCatalogForPlatform(QStringLiteral(" okx ")));
  EXPECT_FALSE(config->hasSymbolCatalogForPlatform(QStringLiteral("HTX")));
  EXPECT_FALSE(config->hasSymbolCatalogForPlatform(QString()));
}

// Each look-up keeps its answer: the same question asked again after a
// change of the list is answered from the list as it is now.
TEST(SymbolCatalogAnswers, AQuestionAskedAgainAfterAChangeReadsTheChangedList) {
  ConfigService config;
  const auto row = [](int id, const char* platform, const char* mode) {
    return Value::object({{QStringLiteral("id"), id},
                          {QStringLiteral("platform"), QString::fromLatin1(platform)},
                          {QStringLiteral("symbol"), QStringLiteral("BTC-USDT")},
                          {QStringLiteral("mode"), QString::fromLatin1(mode)}});
  };
  const auto idOf = [&](bool futures, const char* platform, const char* mode) {
    const std::optional<Value> hit = config.findSymbolCatalogItem(futures, QString::fromLatin1(platform),
                                                                  QStringLiteral("BTCUSDT"), QString::fromLatin1(mode));
    return hit ? hit->value(QStringLiteral("id")).toInt() : 0;
  };
  const auto setMode = [&](const char* mode) {
    config.futuresSymbolCatalog().update(
        [&](std::vector<Value>& rows) { rows[0].insert(QStringLiteral("mode"), QString::fromLatin1(mode)); });
  };
  config.futuresSymbolCatalog().assign({row(1, "HTX", "USDT")});
  EXPECT_EQ(idOf(true, "HTX", "USDT"), 1);
  EXPECT_EQ(idOf(true, "HTX", "USDT"), 1);
  EXPECT_EQ(idOf(true, "HTX", "COIN"), 0);
  EXPECT_EQ(idOf(false, "HTX", "USDT"), 0);  // the other market's list
  EXPECT_EQ(idOf(true, "OKX", "USDT"), 0);
  setMode("COIN");  // the row's contract mode edited in place
  EXPECT_EQ(idOf(true, "HTX", "USDT"), 0);
  EXPECT_EQ(idOf(true, "HTX", "COIN"), 1);
  config.futuresSymbolCatalog().assign({row(2, "OKX", "USDT"), row(3, "HTX", ""), row(4, "HTX", "USDT")});
  EXPECT_EQ(idOf(true, "HTX", "COIN"), 3);
  EXPECT_EQ(idOf(true, "OKX", "USDT"), 2);
  config.spotSymbolCatalog().assign({row(5, "HTX", "")});
  EXPECT_EQ(idOf(false, "HTX", "USDT"), 5);
  EXPECT_EQ(idOf(true, "HTX", "USDT"), 3);
  // Past the bound of the answers kept, which then start afresh, the same
  // questions still get the same answers.
  for (int i = 0; i < 5000; ++i)
    config.findSymbolCatalogItem(true, QStringLiteral("HTX"), QStringLiteral("X%1USDT").arg(i));
  EXPECT_EQ(idOf(true, "HTX", "USDT"), 3);
  EXPECT_EQ(idOf(true, "OKX", "USDT"), 2);
  EXPECT_EQ(idOf(false, "HTX", "USDT"), 5);
}

TEST(SymbolLookupCandidates, AreTheCleanedAndPlainFormsWithAndWithoutTheSwapEnding) {
  const std::pair<const char*, QStringList> cases[] = {
      {"BTC-USDT-SWAP", {"BTCUSDTSWAP", "BTC-USDT-SWAP", "BTCUSDT", "BTC-USDT"}},
      {" btcusdt", {"BTCUSDT"}},
      {"ethswap", {"ETHSWAP", "ETH"}},
      {"BTC_USD", {"BTCUSD", "BTC_USD"}},
      {"  ", {}},
  };
  for (const auto& [symbol, expected] : cases) {
    EXPECT_EQ(ConfigService::buildSymbolLookupCandidates(QString::fromLatin1(symbol)), expected) << symbol;
  }
}

TEST(SymbolExtra, ReadsAMapOrTheJsonTextOfOneAndNothingElse) {
  const Value map = Value::object({{QStringLiteral("a"), 1}});
  const std::pair<Value, Value> cases[] = {
      {Value(), Value::map()},
      {map, map},
      {Value(QStringLiteral(R"( {"a":1} )")), map},
      {Value(QStringLiteral("[1]")), Value::map()},
      {Value(QStringLiteral("{oops")), Value::map()},
      {Value(QStringLiteral("  ")), Value::map()},
      {Value(5), Value::map()},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(ConfigService::parseSymbolExtra(input), expected) << input.debugString().toStdString();
  }
  Value copy = ConfigService::parseSymbolExtra(map);
  copy.insert(QStringLiteral("b"), 2);
  EXPECT_EQ(map.size(), 1);
}

// An exchange's own lists as a source: what it was asked, and what it gave
// (none when the list could not be read).
struct FakeRuleSource {
  std::optional<ValueList> futures;
  std::optional<ValueList> spot;
  int asked = 0;
  SymbolRuleSource as(const QString& platform) {
    return {platform, [this]() -> QCoro::Task<ExchangeSymbolRules> {
              ++asked;
              co_return ExchangeSymbolRules{futures, spot};
            }};
  }
};

Value ruleRow(const char* platform, const char* symbol, const char* tick, const char* mode = "USDT") {
  return Value::object({{QStringLiteral("platform"), QString::fromLatin1(platform)},
                        {QStringLiteral("symbol"), QString::fromLatin1(symbol)},
                        {QStringLiteral("mode"), QString::fromLatin1(mode)},
                        {QStringLiteral("extra"), Value::object({{QStringLiteral("tickSize"), QString::fromLatin1(tick)}})}});
}

QStringList catalogOf(const ObservableList<Value>& list) {
  QStringList out;
  for (const Value& row : list.items()) {
    out << row.value(QStringLiteral("platform")).toString() + u' ' + row.value(QStringLiteral("symbol")).toString() +
               u' ' + ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra"))).value(QStringLiteral("tickSize")).toString();
  }
  return out;
}

// The exchanges' own lists fill every exchange and market the maker's
// service did not deliver, the service's rows win, and an exchange whose
// list cannot be read keeps its rows, also across a start without network.
TEST_F(SymbolCatalogTest, TheExchangesOwnListsFillWhatTheServiceLeavesOutAndAnUnreadListKeepsItsRows) {
  answers[QStringLiteral("Binance")] =
      R"({"code":0,"data":{"futures":[{"platform":"Binance","symbol":"BTCUSDT","mode":"USDT","extra":{"tickSize":"0.10"}}],"spot":[]}})";
  FakeRuleSource binance{ValueList{ruleRow("Binance", "BTCUSDT", "0.5")}, ValueList{ruleRow("Binance", "ETHUSDT", "0.01", "")}};
  FakeRuleSource okx{ValueList{ruleRow("OKX", "BTC-USDT-SWAP", "0.1"), ruleRow("Binance", "XRPUSDT", "1")}, std::nullopt};
  config->setSymbolRuleSources({binance.as(QStringLiteral("Binance")), okx.as(QStringLiteral("OKX"))});

  sync();
  EXPECT_EQ(binance.asked, 1) << "its spot list was not delivered";
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()),
            (QStringList{"Binance BTCUSDT 0.10", "OKX BTC-USDT-SWAP 0.1"}))
      << "the service's row wins; a row of another exchange in a list is not taken";
  EXPECT_EQ(catalogOf(config->spotSymbolCatalog()), QStringList{"Binance ETHUSDT 0.01"});
  const QString stored = storedRows();

  // No service and no exchange answers: the lists and the table stay.
  answers.clear();
  binance.futures.reset();
  binance.spot.reset();
  okx.futures.reset();
  sync();
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), (QStringList{"Binance BTCUSDT 0.10", "OKX BTC-USDT-SWAP 0.1"}));
  EXPECT_EQ(catalogOf(config->spotSymbolCatalog()), QStringList{"Binance ETHUSDT 0.01"});
  EXPECT_EQ(storedRows(), stored);

  // One exchange answers again: it is renewed, the other keeps its rows.
  okx.futures = ValueList{ruleRow("OKX", "BTC-USDT-SWAP", "0.2")};
  sync();
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), (QStringList{"Binance BTCUSDT 0.10", "OKX BTC-USDT-SWAP 0.2"}));
  EXPECT_EQ(catalogOf(config->spotSymbolCatalog()), QStringList{"Binance ETHUSDT 0.01"});

  // The next start, before any network: the stored rules are read back.
  auto next = std::make_unique<ConfigService>();
  ConfigService& restarted = *next;
  awaitSync(restarted.bootstrapSymbolCatalogFromDatabase());
  EXPECT_EQ(catalogOf(restarted.futuresSymbolCatalog()), (QStringList{"Binance BTCUSDT 0.10", "OKX BTC-USDT-SWAP 0.2"}));
  EXPECT_EQ(catalogOf(restarted.spotSymbolCatalog()), QStringList{"Binance ETHUSDT 0.01"});
}

// A sync that runs before the start-up read still keeps the stored rows of
// an exchange it cannot read.
TEST_F(SymbolCatalogTest, ASyncBeforeTheStartUpReadKeepsTheStoredRowsOfAnUnreadExchange) {
  FakeRuleSource okx{ValueList{ruleRow("OKX", "BTC-USDT-SWAP", "0.1")}, std::nullopt};
  FakeRuleSource binance{ValueList{ruleRow("Binance", "BTCUSDT", "0.5")}, std::nullopt};
  answers.clear();
  config->setSymbolRuleSources({okx.as(QStringLiteral("OKX")), binance.as(QStringLiteral("Binance"))});
  sync();
  const QString stored = storedRows();

  ServiceRegistry::instance().remove<ConfigService>();
  config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  okx.futures.reset();
  binance.futures = ValueList{ruleRow("Binance", "BTCUSDT", "0.5")};
  config->setSymbolRuleSources({okx.as(QStringLiteral("OKX")), binance.as(QStringLiteral("Binance"))});
  sync();
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), (QStringList{"OKX BTC-USDT-SWAP 0.1", "Binance BTCUSDT 0.5"}));
  EXPECT_EQ(storedRows(), stored);
}

// Each exchange is published as its lists answer, the active exchange's
// first: a slow one does not hold the others' rules back.
TEST_F(SymbolCatalogTest, AnExchangesRulesArePublishedWithoutWaitingForASlowerOne) {
  answers.clear();
  int okxAsked = 0;
  const SymbolRuleSource slowOkx{QStringLiteral("OKX"), [&okxAsked]() -> QCoro::Task<ExchangeSymbolRules> {
                                   ++okxAsked;
                                   co_await scheduler().delay(30'000);
                                   co_return ExchangeSymbolRules{ValueList{ruleRow("OKX", "BTC-USDT-SWAP", "0.1")}, std::nullopt};
                                 }};
  FakeRuleSource binance{ValueList{ruleRow("Binance", "BTCUSDT", "0.5")}, std::nullopt};
  config->setSymbolRuleSources({slowOkx, binance.as(QStringLiteral("Binance"))});

  auto pending = test::launch(config->syncSymbolsFromServer());
  ASSERT_TRUE(test::pumpUntil([&] { return !config->futuresSymbolCatalog().empty(); }));
  EXPECT_EQ(okxAsked, 1);
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), QStringList{"Binance BTCUSDT 0.5"});
  test::runToEnd(pending, *time, *http, 1, 60000);
  test::resultOf(pending);
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), (QStringList{"Binance BTCUSDT 0.5", "OKX BTC-USDT-SWAP 0.1"}));
}


// A start-up whose exchange lists did not answer: they are asked again 5 s,
// then 10 s, then 20 s later, until the rules arrive; then no more.
TEST_F(SymbolCatalogTest, AnUnreadListIsAskedAgainOnABackOffUntilItsRulesArrive) {
  answers.clear();
  FakeRuleSource binance{std::nullopt, std::nullopt};
  config->setSymbolRuleSources({binance.as(QStringLiteral("Binance"))});
  sync();
  EXPECT_EQ(binance.asked, 1);
  const auto waitAsked = [&](qint64 ms, int asked) {
    (*time).advance(ms - 1);
    test::pumpPending();
    EXPECT_EQ(binance.asked, asked - 1) << "not before " << ms << " ms";
    (*time).advance(1);
    EXPECT_TRUE(test::pumpUntil([&] { return binance.asked == asked && http->requestsInFlight() == 0; }));
    test::pumpPending();
  };
  waitAsked(5'000, 2);
  waitAsked(10'000, 3);
  EXPECT_FALSE(config->hasSymbolCatalogForPlatform(QStringLiteral("Binance"), true));

  binance.futures = ValueList{ruleRow("Binance", "BTCUSDT", "0.1")};
  binance.spot = ValueList{ruleRow("Binance", "BTCUSDT", "0.01", "")};
  waitAsked(20'000, 4);
  ASSERT_TRUE(test::pumpUntil([&] { return config->hasSymbolCatalogForPlatform(QStringLiteral("Binance"), false); }));
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), QStringList{"Binance BTCUSDT 0.1"});
  (*time).advance(600'000);
  test::pumpPending();
  EXPECT_EQ(binance.asked, 4) << "every list was read";
}

// The mode changes while a spot computation waits on the table, and the new
// mode's tabs are computed at once (as the quotes tab does on a switch): the
// spot answer landing later leaves them.
TEST_F(SymbolCatalogTest, ASpotTabComputationLandingAfterAModeSwitchLeavesTheNewModesTabs) {
  storeSpot("Binance", "", "'BTC'");
  storeSpot("Binance", "", "'USDT'");
  const struct {
    const char* mode;
    std::vector<QString> tabs;
  } cases[] = {
      {"Futures", {QStringLiteral("USDT"), QStringLiteral("USDC")}},
      {"Margin", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    config->marketMode().set(QStringLiteral("Spot"));
    ASSERT_EQ(navList(), (std::vector<QString>{QStringLiteral("USDT"), QStringLiteral("BTC")}));
    test::HeldDatabaseWorker held(*database);
    auto spot = test::launch(ConfigService::getSymbolNavList());
    config->marketMode().set(QString::fromLatin1(c.mode));
    auto switched = test::launch(ConfigService::getSymbolNavList());
    ASSERT_TRUE(switched->done);
    EXPECT_FALSE(spot->done);
    held.release();
    ASSERT_TRUE(test::pumpUntil([&] { return spot->done; }));
    test::resultOf(spot);
    EXPECT_EQ(config->symbolNavList().items(), c.tabs);
  }
}

// A read of the table that lands after a publication leaves the published
// lists: the rows it read predate that publication's write.
TEST_F(SymbolCatalogTest, ATableReadLandingAfterAPublicationKeepsThePublishedLists) {
  answers.clear();
  FakeRuleSource okx{ValueList{ruleRow("OKX", "BTC-USDT-SWAP", "0.1")}, std::nullopt};
  config->setSymbolRuleSources({okx.as(QStringLiteral("OKX"))});
  sync();
  okx.futures = ValueList{ruleRow("OKX", "BTC-USDT-SWAP", "0.2")};

  auto held = std::make_unique<test::HeldDatabaseWorker>(*database);
  auto read = test::launch(config->bootstrapSymbolCatalogFromDatabase());
  auto fresh = test::launch(config->syncSymbolsFromServer());
  ASSERT_TRUE(test::pumpUntil(
      [&] { return catalogOf(config->futuresSymbolCatalog()) == QStringList{"OKX BTC-USDT-SWAP 0.2"}; }));
  EXPECT_FALSE(read->done);
  held.reset();
  test::runToEnd(read, *time, *http);
  test::runToEnd(fresh, *time, *http);
  test::resultOf(read);
  test::resultOf(fresh);
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), QStringList{"OKX BTC-USDT-SWAP 0.2"});
  EXPECT_TRUE(storedRows().contains(QStringLiteral("0.2"))) << storedRows().toStdString();
}

// Of two syncs the newer one's answers stand: the older one's slow answer,
// landing after them, is dropped.
TEST_F(SymbolCatalogTest, AnOlderSyncsLateAnswerLeavesTheNewerOnesRules) {
  answers.clear();
  int asked = 0;
  const SymbolRuleSource okx{QStringLiteral("OKX"), [&asked]() -> QCoro::Task<ExchangeSymbolRules> {
                               const int call = ++asked;
                               const qint64 afterMs = call == 1 ? 30'000 : 1'000;
                               co_await scheduler().delay(afterMs);
                               const char* tick = call == 1 ? "0.1" : "0.2";
                               co_return ExchangeSymbolRules{ValueList{ruleRow("OKX", "BTC-USDT-SWAP", tick)},
                                                             std::nullopt};
                             }};
  config->setSymbolRuleSources({okx});

  auto older = test::launch(config->syncSymbolsFromServer());
  ASSERT_TRUE(test::pumpUntil([&] { return asked == 1; }));
  auto newer = test::launch(config->syncSymbolsFromServer());
  ASSERT_TRUE(test::pumpUntil([&] { return asked == 2; }));
  test::runToEnd(newer, *time, *http);
  test::resultOf(newer);
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), QStringList{"OKX BTC-USDT-SWAP 0.2"});
  test::runToEnd(older, *time, *http);
  test::resultOf(older);
  EXPECT_EQ(catalogOf(config->futuresSymbolCatalog()), QStringList{"OKX BTC-USDT-SWAP 0.2"});
  EXPECT_TRUE(storedRows().contains(QStringLiteral("0.2"))) << storedRows().toStdString();
}

}  // namespace
}  // namespace kw
