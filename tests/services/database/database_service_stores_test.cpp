/*
 * Checks how DatabaseService keeps favourite symbols and live orders, and how it copies packaged
 * templates into the data folder. The store tests write through the service and read back either
 * through it or through raw SQL, which shows normalising, merging, ordering and limits. The
 * template tests fill a source folder first and start the service afterwards, because init() does
 * the copying. They then compare the copies byte by byte and look for failures in the captured
 * diagnostics.
 */
#include "services/database/database_service.h"

#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "services/database/database_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kw {
namespace {

using test::awaitSync;

class StoresTest : public test::DatabaseTest {
 protected:
  // The base set-up has to run first; start() then leaves an initialised service, so the store
  // tests can call it directly.
  void SetUp() override {
    DatabaseTest::SetUp();
    start();
  }
  QStringList favorites(const char* mode) {
    return awaitSync(service->getFavoriteSymbols(QString::fromLatin1(mode)));
  }
  void write(BlueprintLiveOrderWrite order) { awaitSync(service->upsertBlueprintLiveOrder(std::move(order))); }
  ValueList orders(int limit, const char* mount) {
    return awaitSync(service->getBlueprintLiveOrders(limit, QString::fromLatin1(mount)));
  }
  std::optional<Value> find(BlueprintLiveOrderLookup lookup) {
    // The lookup is moved into the service; std::nullopt means that no row matched.
    return awaitSync(service->findBlueprintLiveOrderIdentity(std::move(lookup)));
  }
};

TEST_F(StoresTest, FavouritesAreStoredNormalisedOncePerModeAndListedNewestFirst) {
  awaitSync(service->addFavoriteSymbol(QStringLiteral(" Futures "), QStringLiteral("  btcusdt ")));
  awaitSync(service->addFavoriteSymbol(QStringLiteral("Futures"), QStringLiteral("BTCUSDT")));
  awaitSync(service->addFavoriteSymbol(QStringLiteral("Futures"), QStringLiteral("ethusdt")));
  awaitSync(service->addFavoriteSymbol(QStringLiteral("Spot"), QStringLiteral("btcusdt")));
  awaitSync(service->addFavoriteSymbol(QStringLiteral("Spot"), QStringLiteral("  ")));
  awaitSync(service->addFavoriteSymbol(QStringLiteral(""), QStringLiteral("XRPUSDT")));
  // Three of the six calls leave a row: BTCUSDT and ETHUSDT for Futures, BTCUSDT for Spot. The
  // second BTCUSDT matches the first after trimming and upper-casing, and a blank symbol or an
  // empty mode is dropped without an error.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM favorites"), 3);
  EXPECT_EQ(favorites("Futures"), (QStringList{"ETHUSDT", "BTCUSDT"}));
  EXPECT_EQ(favorites(" Spot "), (QStringList{"BTCUSDT"}));
  EXPECT_EQ(favorites(""), QStringList());

  // Removal normalises its arguments too, and touches one mode only: the Spot entry of the same
  // symbol stays.
  awaitSync(service->removeFavoriteSymbol(QStringLiteral("Futures"), QStringLiteral(" btcusdt")));
  EXPECT_EQ(favorites("Futures"), (QStringList{"ETHUSDT"}));
  EXPECT_EQ(favorites("Spot"), (QStringList{"BTCUSDT"}));
}

// Builds a valid order whose mount id and side carry spaces and whose symbol and side are lower
// case, so that a read shows what the service normalised. Fields left unset here are the ones a
// test may fill in. Every order gets the exchange id EX-1 and the mount mount-a unless the test
// changes them.
BlueprintLiveOrderWrite order(const char* clientOrderId, qint64 timeMs) {
  BlueprintLiveOrderWrite o;
  o.accountKey = QStringLiteral("OKX:id:1");
  o.clientOrderId = QString::fromLatin1(clientOrderId);
  o.exchangeOrderId = QStringLiteral("EX-1");
  o.marketType = QStringLiteral("futures");
  o.mountId = QStringLiteral(" mount-a ");
  o.orderType = QStringLiteral("Limit");
  o.platform = QStringLiteral("OKX");
  o.price = 100.5;
  o.quantity = 2;
  o.rawJson = QStringLiteral("{\"s\":1}");
  o.side = QStringLiteral(" buy ");
  o.status = QStringLiteral("NEW");
  o.symbol = QStringLiteral("btcusdt");
  o.timeMs = timeMs;
  return o;
}

TEST_F(StoresTest, ALiveOrderIsWrittenWithTrimmedTextsAndReadBackAsItsMap) {
  BlueprintLiveOrderWrite o = order(" c-1 ", 1000);
  o.intentId = QStringLiteral("intent");
  o.requestId = QStringLiteral("req-1");
  o.runtimeMode = QStringLiteral("live");
  write(o);
  const ValueList rows = orders(10, "mount-a");
  ASSERT_EQ(rows.size(), 1u);
  // The whole map is compared, so a missing or additional key fails as well. Symbol and side come
  // back in upper case, while the order type and market type keep their spelling. Texts that were
  // never set are empty strings, and the one given time serves as both creation and update time.
  EXPECT_EQ(rows[0], Value::object({{"clientOrderId", "c-1"},
                                    {"exchangeOrderId", "EX-1"},
                                    {"requestId", "req-1"},
                                    {"mountId", "mount-a"},
                                    {"accountKey", "OKX:id:1"},
                                    {"platform", "OKX"},
                                    {"marketType", "futures"},
                                    {"runtimeMode", "live"},
                                    {"symbol", "BTCUSDT"},
                                    {"side", "BUY"},
                                    {"orderType", "Limit"},
                                    {"quantity", 2.0},
                                    {"price", 100.5},
                                    {"intentId", "intent"},
                                    {"sourceNodeId", ""},
                                    {"status", "NEW"},
                                    {"reason", ""},
                                    {"rawJson", "{\"s\":1}"},
                                    {"createdAtMs", 1000},
                                    {"updatedAtMs", 1000}}));
}

TEST_F(StoresTest, AnOrderWithoutClientOrderIdOrMountIsNotWritten) {
  // Both ids are judged after trimming: two spaces count as no id. The write completes without an
  // error and simply leaves no row.
  write(order("  ", 1));
  BlueprintLiveOrderWrite noMount = order("c-1", 1);
  noMount.mountId = QStringLiteral("  ");
  write(noMount);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM blueprint_live_orders"), 0);
}

TEST_F(StoresTest, ALaterWriteMergesIntoTheStoredOrder) {
  BlueprintLiveOrderWrite first = order("c-1", 5000);
  first.orderType = QStringLiteral("close_position");
  write(first);

  BlueprintLiveOrderWrite later = order("c-1", 3000);  // an earlier time still becomes the update time
  // An empty exchange id, a quantity of 0 and a price of -1 carry no information, so the merge has
  // to keep EX-1, 2 and 100.5 from the first write.
  later.exchangeOrderId = QString();
  later.quantity = 0;
  later.price = -1;
  // MARKET must not replace the more telling close_position, although the status and reason of the
  // same write are taken over. The third write shows that another type, stop, does replace it.
  later.orderType = QStringLiteral("MARKET");
  later.status = QStringLiteral("FILLED");
  later.reason = QStringLiteral("done");
  write(later);
  Value row = orders(10, "mount-a").at(0);
  EXPECT_EQ(row.value("exchangeOrderId"), Value("EX-1"));
  EXPECT_EQ(row.value("quantity"), Value(2.0));
  EXPECT_EQ(row.value("price"), Value(100.5));
  EXPECT_EQ(row.value("orderType"), Value("close_position"));
  EXPECT_EQ(row.value("status"), Value("FILLED"));
  EXPECT_EQ(row.value("reason"), Value("done"));
  // The creation time belongs to the first write and stays 5000; the update time follows the
  // latest write, even back to 3000.
  EXPECT_EQ(row.value("createdAtMs"), Value(5000));
  EXPECT_EQ(row.value("updatedAtMs"), Value(3000));

  BlueprintLiveOrderWrite other = order("c-1", 6000);
  other.orderType = QStringLiteral("stop");
  other.quantity = 3;
  write(other);
  row = orders(10, "mount-a").at(0);
  EXPECT_EQ(row.value("orderType"), Value("stop"));
  EXPECT_EQ(row.value("quantity"), Value(3.0));
}

TEST_F(StoresTest, AMountsOrdersComeLatestFirstWithinTheClampedLimit) {
  // qPrintable points into a temporary that lives until the end of the statement, which is enough
  // because order() copies the text into a QString.
  for (int i = 0; i < 3; ++i) write(order(qPrintable(QStringLiteral("c-%1").arg(i)), 1000 + i));
  BlueprintLiveOrderWrite elsewhere = order("c-x", 9999);
  elsewhere.mountId = QStringLiteral("mount-b");
  write(elsewhere);
  const ValueList all = orders(5000, "mount-a");
  // The order on mount-b is the newest of all, yet it must not show up among those of mount-a.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].value("clientOrderId"), Value("c-2"));
  EXPECT_EQ(all[2].value("clientOrderId"), Value("c-0"));
  // A limit below 1 is raised to 1, so 0 and -3 each give one order instead of none or all.
  EXPECT_EQ(orders(0, "mount-a").size(), 1u);
  EXPECT_EQ(orders(-3, " mount-a ").size(), 1u);
  EXPECT_TRUE(orders(10, "  ").empty());

  // Raw SQL fills the mount with more rows than the upper limit, without one service call per
  // order. The columns left out fall back to their defaults.
  query<void>([](SQLite::Database& db) {
    SQLite::Statement st(db,
                         "INSERT INTO blueprint_live_orders (client_order_id, mount_id, account_key, platform, "
                         "market_type, symbol, created_at_ms, updated_at_ms) VALUES (?, 'bulk', 'k', 'OKX', 'spot', "
                         "'BTCUSDT', 1, 1)");
    db.exec("BEGIN");
    for (int i = 0; i < 1005; ++i) {
      st.bind(1, "bulk-" + std::to_string(i));
      st.exec();
      st.reset();
    }
    db.exec("COMMIT");
  });
  // 1005 rows are there and 5000 are asked for, but the limit is capped at 1000.
  EXPECT_EQ(orders(5000, "bulk").size(), 1000u);
}

TEST_F(StoresTest, FindingAnOrderPrefersItsClientOrderId) {
  write(order("c-1", 1000));  // EX-1 on OKX:id:1
  // Shares EX-1 with the first order but differs in platform and account, and is the more recent
  // of the two.
  BlueprintLiveOrderWrite sameExchangeId = order("c-2", 2000);
  sameExchangeId.platform = QStringLiteral("Binance");
  sameExchangeId.accountKey = QStringLiteral("Binance:id:2");
  sameExchangeId.requestId = QStringLiteral("req-2");
  write(sameExchangeId);

  const auto identity = [](const char* client, const char* exchange, const char* request, const char* mount) {
    return Value::object({{"clientOrderId", client}, {"exchangeOrderId", exchange}, {"requestId", request},
                          {"mountId", mount}});
  };
  // By exchange id alone the newer c-2 would win, so getting c-1 proves that the client order id
  // is tried first. Its spaces are trimmed before the comparison.
  BlueprintLiveOrderLookup byClient{QStringLiteral(" c-1 "), QStringLiteral("EX-1"), QString(), {}, {}};
  EXPECT_EQ(find(byClient), identity("c-1", "EX-1", "", "mount-a"));

  // An exchange order id alone: the most recently updated row that carries it.
  BlueprintLiveOrderLookup byExchange{QString(), QStringLiteral("EX-1"), QString(), {}, {}};
  EXPECT_EQ(find(byExchange), identity("c-2", "EX-1", "req-2", "mount-a"));
  // Narrowed to the exchange and account it came from.
  BlueprintLiveOrderLookup narrowed{QString(), QStringLiteral("EX-1"), QString(), QStringLiteral("okx"),
                                    QStringLiteral("OKX:id:1")};
  EXPECT_EQ(find(narrowed), identity("c-1", "EX-1", "", "mount-a"));
  BlueprintLiveOrderLookup wrongAccount{QString(), QStringLiteral("EX-1"), QString(), QStringLiteral("OKX"),
                                        QStringLiteral("OKX:id:9")};
  // When the account does not match, the lookup finds nothing; it does not fall back to another
  // account's order with the same exchange id.
  EXPECT_EQ(find(wrongAccount), std::nullopt);

  BlueprintLiveOrderLookup byRequest{QString(), QString(), QStringLiteral("req-2"), {}, {}};
  EXPECT_EQ(find(byRequest), identity("c-2", "EX-1", "req-2", "mount-a"));
  // An unknown client order id falls back to the other ids.
  BlueprintLiveOrderLookup unknownClient{QStringLiteral("c-9"), QString(), QStringLiteral("req-2"), {}, {}};
  EXPECT_EQ(find(unknownClient), identity("c-2", "EX-1", "req-2", "mount-a"));
  // A platform narrows a search but cannot start one: with all three ids blank there is no result.
  BlueprintLiveOrderLookup none{QStringLiteral("  "), QString(), QString(), QStringLiteral("OKX"), {}};
  EXPECT_EQ(find(none), std::nullopt);
}

// ---- Templates ----------------------------------------------------------------------

class TemplateSyncTest : public test::DatabaseTest {
 protected:
  // Only the source folder is prepared here. Each test starts the service itself, so it can first
  // remove that folder or block a target. Three of the five files count as templates; the text
  // file and the hidden one must be passed over.
  void SetUp() override {
    DatabaseTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(templatesSource()));
    put("Grid Trading.kbpz", "grid-bytes");
    put("Trend Trading.kbpz", "trend-bytes");
    put("notes.txt", "not a template");
    put(".hidden.kbpz", "hidden");
    put("Layout.JSON", "{}");
  }
  void put(const char* name, const QByteArray& bytes) {
    QFile f(templatesSource() + u'/' + QString::fromUtf8(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QString target(const char* name) const { return dataDir() + QStringLiteral("/blueprint/template/") + QString::fromUtf8(name); }
  QByteArray read(const char* name) const {
    QFile f(target(name));
    // The marker keeps a missing file apart from an empty one, which would read as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
};

// The folder name is compared with its case, the extension without: x.JSON is accepted, while
// assets/blueprints is refused for its small p. Hidden names, other extensions and the bare folder
// are refused; a file in a subfolder is accepted.
TEST(TemplateAssets, WhichAssetPathsAreTemplates) {
  struct Case {
    const char* path;
    bool accepted;
  };
  const Case cases[] = {
      {"assets/bluePrints/Grid Trading.kbpz", true}, {"assets/bluePrints/x.JSON", true},
      {"assets/bluePrints/.hidden.kbpz", false},     {"assets/bluePrints/readme.md", false},
      {"assets/blueprints/x.kbpz", false},           {"assets/bluePrints/", false},
      {"assets/bluePrints/sub/y.kbpz", true},        {"other/x.kbpz", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DatabaseService::isBlueprintTemplateAsset(QString::fromLatin1(c.path)), c.accepted) << c.path;
  }
  // Both kinds of slash separate, runs of them count as one and trailing ones are ignored. A path
  // made of separators only has no file name.
  EXPECT_EQ(DatabaseService::fileNameFromPath(QStringLiteral("a\\\\b//c.kbpz/")), QStringLiteral("c.kbpz"));
  EXPECT_EQ(DatabaseService::fileNameFromPath(QStringLiteral("//")), QString());
}

TEST_F(TemplateSyncTest, InitCopiesThePackagedTemplatesAndRestoresChangedOnes) {
  start();
  EXPECT_EQ(read("Grid Trading.kbpz"), "grid-bytes");
  EXPECT_EQ(read("Trend Trading.kbpz"), "trend-bytes");
  EXPECT_EQ(read("Layout.JSON"), "{}");
  EXPECT_FALSE(QFileInfo::exists(target("notes.txt")));
  EXPECT_FALSE(QFileInfo::exists(target(".hidden.kbpz")));

  // A file the user changed by one byte comes back; an identical one is not
  // touched; the user's own files stay.
  {
    QFile f(target("Grid Trading.kbpz"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The changed text has the same length as the original, so comparing sizes alone would miss
    // it.
    f.write("grid-bytez");
  }
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(target("Trend Trading.kbpz")).constData(), &before), 0);
  {
    QFile mine(target("My Strategy.kbpz"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
  }
  // The second sync runs on the live service, without a restart.
  awaitSync(service->syncBundledBlueprintTemplates());
  EXPECT_EQ(read("Grid Trading.kbpz"), "grid-bytes");
  struct stat after {};
  ASSERT_EQ(::stat(QFile::encodeName(target("Trend Trading.kbpz")).constData(), &after), 0);
  // An unchanged inode shows that the file was not replaced, and an unchanged modification time
  // that it was not rewritten. Content alone could not tell this, since a fresh copy would read
  // the same.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(read("My Strategy.kbpz"), "mine");
}

TEST_F(TemplateSyncTest, AFailedCopyIsReportedByALineOnly) {
  open();
  // A folder of that name cannot be overwritten by a file, so the copy of this one template has to
  // fail.
  ASSERT_TRUE(QDir().mkpath(target("Grid Trading.kbpz")));  // a folder where a template goes
  // Capturing begins before init(), which writes the line being counted.
  CapturedDiagnostics out;
  EXPECT_NO_THROW(awaitSync(service->init()));
  EXPECT_EQ(out.count(QStringLiteral("sync bundled blueprint templates failed: ")), 1) << out.joined().toStdString();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM favorites"), 0);  // init went on
}

TEST_F(TemplateSyncTest, AMissingTemplateFolderCopiesNothing) {
  // A source folder that is absent counts as having no templates: start() succeeds and no failure
  // is reported.
  ASSERT_TRUE(QDir(templatesSource()).removeRecursively());
  CapturedDiagnostics out;
  start();
  EXPECT_TRUE(QDir(dataDir() + QStringLiteral("/blueprint/template")).isEmpty());
  EXPECT_EQ(out.count(QStringLiteral("failed")), 0);
}

}  // namespace
}  // namespace kw
