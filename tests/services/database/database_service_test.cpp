/*
 * Checks how DatabaseService creates, opens and guards its SQLite file, and how it builds folder
 * paths under the data folder. open() only makes the service, while start() also gives a finished
 * database, so tests that prepare a damaged file, a blocked path or a link use open() and trigger
 * the work themselves. The results are read from the file system and from SQLite's own catalogue.
 * Some tests change process-wide state, the umask or TMPDIR, and put it back at their end.
 */
#include "services/database/database_service.h"

#include "foundation/damaged_file_error.h"
#include "services/database/database_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kw {
namespace {

using test::awaitSync;

class DatabaseServiceTest : public test::DatabaseTest {
 protected:
  // name -> CREATE text as SQLite keeps it, in creation order.
  std::vector<std::pair<QString, QString>> tables() {
    return query<std::vector<std::pair<QString, QString>>>([](SQLite::Database& db) {
      // sqlite_sequence is left out because SQLite adds that table itself once a table uses
      // AUTOINCREMENT.
      SQLite::Statement st(db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
                           "ORDER BY rowid");
      std::vector<std::pair<QString, QString>> out;
      while (st.executeStep()) {
        out.emplace_back(QString::fromStdString(st.getColumn(0).getString()),
                         QString::fromStdString(st.getColumn(1).getString()));
      }
      return out;
    });
  }
};

const char* const kNow = "DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";

// Puts the long default clause in place of each NOW, matched with its case. No table or column
// name in an expected text may therefore contain NOW in capitals.
QString withNow(QString sql) { return sql.replace(QStringLiteral("NOW"), QLatin1String(kNow)); }

TEST_F(DatabaseServiceTest, AFirstStartCreatesTheFileAtVersion14WithTheEightTables) {
  start();
  EXPECT_TRUE(QFileInfo(dbPath()).isFile());
  EXPECT_EQ(scalar("PRAGMA user_version;"), 14);
  // WAL mode is stored in the file, whereas foreign_keys and busy_timeout belong to a connection
  // and have to be set each time one is opened.
  EXPECT_EQ(text("PRAGMA journal_mode;"), QStringLiteral("wal"));
  EXPECT_EQ(scalar("PRAGMA foreign_keys;"), 1);
  EXPECT_EQ(scalar("PRAGMA busy_timeout;"), 5000);

  // SQLite keeps a CREATE text as it was written, so quotes, spaces and column order all count in
  // the comparison. Changing a table's statement in the service means changing its text here too,
  // and the sequence must follow the order of creation.
  const std::vector<std::pair<QString, QString>> expected{
      {"key_values",
       withNow(R"(CREATE TABLE "key_values" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL NOW, PRIMARY KEY ("key")))")},
      {"configs",
       withNow(R"(CREATE TABLE "configs" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL NOW, PRIMARY KEY ("key")))")},
      {"symbols",
       R"(CREATE TABLE "symbols" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "platform" TEXT NOT NULL, "type" TEXT NOT NULL, "mode" TEXT NOT NULL, "symbol" TEXT NOT NULL, "prefix" TEXT NULL, "suffix" TEXT NULL, "base_asset" TEXT NULL, "quote_asset" TEXT NULL, "price_place" INTEGER NULL, "min_trade" REAL NULL, "max_trade" REAL NULL, "min_lever" REAL NULL, "max_lever" REAL NULL, "extra" TEXT NULL))"},
      {"logs",
       withNow(R"(CREATE TABLE "logs" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "type" TEXT NOT NULL, "status_code" INTEGER NULL, "message" TEXT NOT NULL, "create_at" INTEGER NOT NULL NOW))")},
      {"api_accounts",
       withNow(R"(CREATE TABLE "api_accounts" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "platform" TEXT NOT NULL, "name" TEXT NOT NULL, "status" INTEGER NOT NULL DEFAULT 1, "is_default" INTEGER NOT NULL DEFAULT 0, "last_checked_at" TEXT NOT NULL DEFAULT '', "message" TEXT NOT NULL DEFAULT '', "api_key" TEXT NOT NULL DEFAULT '', "api_secret" TEXT NOT NULL DEFAULT '', "api_passphrase" TEXT NOT NULL DEFAULT '', "api_key_cipher" TEXT NOT NULL, "api_key_nonce" TEXT NOT NULL, "api_key_mac" TEXT NOT NULL, "api_secret_cipher" TEXT NOT NULL, "api_secret_nonce" TEXT NOT NULL, "api_secret_mac" TEXT NOT NULL, "api_passphrase_cipher" TEXT NOT NULL DEFAULT '', "api_passphrase_nonce" TEXT NOT NULL DEFAULT '', "api_passphrase_mac" TEXT NOT NULL DEFAULT '', "created_at" INTEGER NOT NULL NOW, "updated_at" INTEGER NOT NULL NOW, UNIQUE ("platform", "name")))")},
      {"order_config",
       withNow(R"(CREATE TABLE "order_config" ("name" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL NOW, PRIMARY KEY ("name")))")},
      {"favorites",
       "CREATE TABLE favorites (id INTEGER PRIMARY KEY AUTOINCREMENT, symbol TEXT NOT NULL, mode TEXT NOT NULL, "
       "UNIQUE(symbol, mode))"},
      {"blueprint_live_orders",
       "CREATE TABLE blueprint_live_orders (client_order_id TEXT PRIMARY KEY, exchange_order_id TEXT NOT NULL DEFAULT "
       "'', request_id TEXT NOT NULL DEFAULT '', mount_id TEXT NOT NULL, account_key TEXT NOT NULL, platform TEXT NOT "
       "NULL, market_type TEXT NOT NULL, runtime_mode TEXT NOT NULL DEFAULT '', symbol TEXT NOT NULL, side TEXT NOT "
       "NULL DEFAULT '', order_type TEXT NOT NULL DEFAULT '', quantity REAL NOT NULL DEFAULT 0, price REAL NOT NULL "
       "DEFAULT 0, intent_id TEXT NOT NULL DEFAULT '', source_node_id TEXT NOT NULL DEFAULT '', status TEXT NOT NULL "
       "DEFAULT '', reason TEXT NOT NULL DEFAULT '', raw_json TEXT NOT NULL DEFAULT '', created_at_ms INTEGER NOT "
       "NULL, updated_at_ms INTEGER NOT NULL)"},
  };
  const auto actual = tables();
  // Stops here on a different count, since the loop indexes both lists with the same i.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].first, expected[i].first);
    EXPECT_EQ(actual[i].second.toStdString(), expected[i].second.toStdString());
  }
  const QStringList indexes = query<QStringList>([](SQLite::Database& db) {
    // Indexes that SQLite makes for PRIMARY KEY and UNIQUE have no sql text, so the filter leaves
    // only those created by a statement.
    SQLite::Statement st(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid");
    QStringList out;
    while (st.executeStep()) out << QString::fromStdString(st.getColumn(0).getString());
    return out;
  });
  EXPECT_EQ(indexes, (QStringList{
                         "CREATE INDEX idx_favorites_mode ON favorites(mode)",
                         "CREATE INDEX idx_blueprint_live_orders_mount ON blueprint_live_orders(mount_id)",
                         "CREATE INDEX idx_blueprint_live_orders_account_symbol ON blueprint_live_orders(account_key, "
                         "symbol)",
                         "CREATE INDEX idx_blueprint_live_orders_exchange_order ON "
                         "blueprint_live_orders(exchange_order_id)",
                     }));

  for (const char* folder : {"blueprint", "blueprint/template", "blueprint/market"}) {
    EXPECT_TRUE(QFileInfo(dataDir() + u'/' + QLatin1String(folder)).isDir()) << folder;
  }
  // The probe that tests whether the folder can be written must not stay behind.
  EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/.zevadov_db_write_probe")));
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  // The mask drops the file type and keeps the nine permission bits, so the result can be compared
  // with 0600.
  return st.st_mode & 0777;
}

// The database holds the accounts and their orders: with the usual umask it
// and its journal files are still its owner's alone, and a file an earlier
// version left open to others is tightened.
TEST_F(DatabaseServiceTest, TheFileAndItsJournalsAreForTheOwnerOnly) {
  // A umask of 022 takes away only the write bits of group and others, so 0600 cannot come from
  // the umask. It holds for the whole process and is therefore restored at the end.
  const mode_t previous = ::umask(022);
  start();
  EXPECT_EQ(modeOf(dbPath()), 0600u);
  // The journals are looked at while the service is open, because SQLite removes them when the
  // last connection closes normally.
  for (const char* journal : {"-wal", "-shm"}) {
    ASSERT_TRUE(QFileInfo::exists(dbPath() + QLatin1String(journal))) << journal;
    EXPECT_EQ(modeOf(dbPath() + QLatin1String(journal)), 0600u) << journal;
  }
  service->onClose();
  service.reset();

  // Opens the file to 0644 while nobody uses it; the next start has to bring it back to 0600.
  ASSERT_TRUE(QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
  start();
  EXPECT_EQ(modeOf(dbPath()), 0600u);
  ::umask(previous);
}

TEST_F(DatabaseServiceTest, NothingIsOpenedBeforeTheFirstStatement) {
  open();
  // Making the service leaves the disk alone. The file appears with the first statement, which
  // also builds the schema, as the version 14 shows.
  EXPECT_FALSE(QFileInfo::exists(dbPath()));
  EXPECT_EQ(scalar("PRAGMA user_version;"), 14);
  EXPECT_TRUE(QFileInfo::exists(dbPath()));
}

TEST_F(DatabaseServiceTest, ASecondStartChangesNothing) {
  start();
  const auto first = tables();
  service->onClose();
  service.reset();
  start();
  EXPECT_EQ(tables(), first);
  // The defaults are not inserted a second time: still five settings and two order settings.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM configs;"), 5);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM order_config;"), 2);
}

TEST_F(DatabaseServiceTest, AFileThatCannotBeOpenedFailsInitAndALaterStatementTriesAgain) {
  ASSERT_TRUE(QDir().mkpath(dbPath()));  // a folder where the file should be
  open();
  EXPECT_THROW(awaitSync(service->init()), std::exception);
  ASSERT_TRUE(QDir(dbPath()).removeRecursively());
  // The same service object is used again, so a failed opening must not be remembered as final.
  EXPECT_NO_THROW(awaitSync(service->init()));
  EXPECT_EQ(scalar("PRAGMA user_version;"), 14);
}

// A file that SQLite cannot read as a database fails the start with its path
// (only moving it aside mends it) and is left exactly as it was.
TEST_F(DatabaseServiceTest, ADamagedFileFailsInitNamingItAndStaysAsItWas) {
  // 200 times 36 bytes of text, so the content is long enough to hold a file header but does not
  // begin like one.
  const auto garbage = [] { return QByteArray("this is no database, only some text\n").repeated(200); };
  const auto brokenSchema = [this] {
    {
      SQLite::Database db(dbPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      db.exec("PRAGMA journal_mode = WAL;");  // as the terminal leaves its file
      db.exec("CREATE TABLE t (x INTEGER)");
    }
    QFile file(dbPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The page header of the schema table, right after the file header.
    bytes.replace(100, 12, QByteArray(12, '\xff'));
    return bytes;
  };
  const struct {
    const char* name;
    std::function<QByteArray()> content;
  } cases[] = {{"not a database", garbage}, {"a damaged schema", brokenSchema}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    // The content is made before the file is written, since brokenSchema builds its database at
    // the same path.
    const QByteArray bytes = c.content();
    {
      QFile file(dbPath());
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    }
    open();
    try {
      awaitSync(service->init());
      ADD_FAILURE() << "the damaged file was used";
    } catch (const DamagedFileError& e) {
      // The caller needs the path to name the file to the user, so the error has to carry it along
      // with a text.
      EXPECT_EQ(e.path(), dbPath());
      EXPECT_FALSE(e.text().isEmpty());
    }
    service->onClose();
    service.reset();
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Neither the failed init() nor onClose() may have repaired, emptied or otherwise changed the
    // file.
    EXPECT_EQ(file.readAll(), bytes);
    file.close();
    // The next case creates a database at this path and must not find the garbage of the one
    // before.
    QFile::remove(dbPath());
  }
}

TEST_F(DatabaseServiceTest, AnUnwritableSupportFolderPutsTheDatabaseIntoThePrivateTemporaryFolder) {
  // The support folder's name is taken by a file, so nothing can go under it.
  QFile blocker(supportDir());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString tmp = home.path() + QStringLiteral("/tmp");
  ASSERT_TRUE(QDir().mkpath(tmp));
  const QByteArray previous = qgetenv("TMPDIR");
  // Set before start(), so that the fallback folder is made below the test's own home and not in
  // the real temporary folder.
  qputenv("TMPDIR", tmp.toUtf8());

  start();
  const QString privateTemp = *AppSupportPaths::privateTempDirectory();
  const QString file = privateTemp + QStringLiteral("/data/database.db");
  EXPECT_TRUE(QFileInfo(file).isFile());
  // The fallback file gets the same owner-only mode as one in the usual place.
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(awaitSync(service->resolveDataDirectory()), privateTemp + QStringLiteral("/data"));
  EXPECT_TRUE(QFileInfo(privateTemp + QStringLiteral("/data/blueprint/market")).isDir());

  service->onClose();
  service.reset();
  // qgetenv gives an empty value for an unset variable, so an empty one is removed rather than set
  // to nothing.
  if (previous.isEmpty()) {
    qunsetenv("TMPDIR");
  } else {
    qputenv("TMPDIR", previous);
  }
}

// ---- Folders --------------------------------------------------------------------

struct JoinCase {
  QStringList segments;
  QString joined;
};

TEST(DatabaseServicePaths, JoiningSegments) {
  const JoinCase cases[] = {
      {{"/a/b/", "  c  ", "/d\\"}, "/a/b/c/d"},
      {{"  ", "x"}, "x"},
      {{}, ""},
      {{" ", ""}, ""},
      {{"/data/", "blueprint", "template"}, "/data/blueprint/template"},
      {{"/data\\", "x"}, "/data\\x"},
      {{"/data", "//", "x"}, "/data/x"},
      {{"/data", "a/b"}, "/data/a/b"},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(DatabaseService::joinPathSegments(c.segments), c.joined) << c.segments.join('|').toStdString();
  }
}

TEST(DatabaseServicePaths, JoiningRefusesPartsThatLeaveTheFolder) {
  // A dot part is refused wherever it stands and whichever slash surrounds it, even as a single
  // dot that would not leave the folder.
  for (const char* part : {"..", ".", "../etc", "a/../../b", "x\\..", "/../"}) {
    EXPECT_THROW(DatabaseService::joinPathSegments({QStringLiteral("/data"), QString::fromLatin1(part)}), Error)
        << part;
  }
}

TEST_F(DatabaseServiceTest, DataSubfoldersNameTheSameFolderWhateverTheSeparators) {
  open();
  const QString expected = dataDir() + QStringLiteral("/blueprint/template");
  // Backslashes count as separators, empty parts vanish and each part is trimmed, so all five
  // spellings must give one path.
  for (const char* path : {"blueprint/template", "blueprint\\template", "  blueprint / template  ",
                           "blueprint//template/", "blueprint\\\\template\\"}) {
    EXPECT_EQ(awaitSync(service->ensureDataSubdirectory(QString::fromLatin1(path))), expected) << path;
  }
  EXPECT_TRUE(QFileInfo(expected).isDir());
  // A null or blank name stands for the data folder itself and is not an error.
  EXPECT_EQ(awaitSync(service->ensureDataSubdirectory(QString())), dataDir());
  EXPECT_EQ(awaitSync(service->ensureDataSubdirectory(QStringLiteral("  "))), dataDir());
  EXPECT_TRUE(QFileInfo(dataDir()).isDir());
  EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("/.zevadov_db_write_probe")));
}

TEST_F(DatabaseServiceTest, DataSubfoldersOutsideTheDataFolderAreRefused) {
  open();
  // Climbing parts, absolute paths and drive letters are refused on the text alone, on every
  // platform. The path ./blueprint is refused as well, although it would stay inside.
  for (const char* path : {"..", "../outside", "blueprint/../../outside", "./blueprint", "a\\..\\..\\b", "/etc/x",
                           "\\server\\share", "C:\\Windows", "c:/x"}) {
    EXPECT_THROW(awaitSync(service->ensureDataSubdirectory(QString::fromLatin1(path))), Error) << path;
  }
  // The refusal must come before any folder is made, so nothing may appear beside the data folder
  // or above it.
  EXPECT_FALSE(QFileInfo::exists(supportDir() + QStringLiteral("/outside")));
  EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/outside")));
}

TEST_F(DatabaseServiceTest, DataSubfoldersBehindALinkLeadingOutAreRefused) {
  open();
  QTemporaryDir outside;
  ASSERT_TRUE(QDir().mkpath(dataDir()));
  ASSERT_TRUE(QFile::link(outside.path(), dataDir() + QStringLiteral("/blueprint")));
  // The link's target does not exist yet. Creating a folder through it would make one outside, so
  // a target that cannot be found is no reason to let the link pass.
  ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/missing"), dataDir() + QStringLiteral("/dangling")));
  for (const char* path : {"blueprint", "blueprint/template", "dangling", "dangling/x"}) {
    EXPECT_THROW(awaitSync(service->ensureDataSubdirectory(QString::fromLatin1(path))), Error) << path;
  }
  EXPECT_FALSE(QFileInfo::exists(outside.path() + QStringLiteral("/template")));
  EXPECT_FALSE(QFileInfo::exists(outside.path() + QStringLiteral("/missing")));

  // A link that stays inside the data folder is a folder like any other.
  ASSERT_TRUE(QDir().mkpath(dataDir() + QStringLiteral("/real")));
  ASSERT_TRUE(QFile::link(dataDir() + QStringLiteral("/real"), dataDir() + QStringLiteral("/alias")));
  // The returned path keeps the name that was asked for, alias/x, while the folder itself is made
  // behind the link, in real/x.
  EXPECT_EQ(awaitSync(service->ensureDataSubdirectory(QStringLiteral("alias/x"))), dataDir() + QStringLiteral("/alias/x"));
  EXPECT_TRUE(QFileInfo(dataDir() + QStringLiteral("/real/x")).isDir());
}

}  // namespace
}  // namespace kw
