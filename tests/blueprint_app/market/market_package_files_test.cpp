// Market package files: identity, names, checks and the safe write.

#include "services/system/market_package_files.h"

#include "blueprint_app/market/market_package_test_support.h"
#include "blueprint_core/models/catalog_test_locale.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace kw {
namespace {

namespace mp = market_package;
constexpr qint64 kNowUs = 1'700'000'000'123'456;

MarketPackageExtension extensionP1() { return {.id = "e7", .pid = "p1", .name = "Grid", .version = "1.0.0"}; }

TEST(MarketPackageNames, FileNamesAreSanitisedAndJoined) {
  struct Case {
    MarketPackageDownloadInfo info;
    MarketPackageExtension extension;
    QString expected;
  } cases[] = {
      {{.title = "Grid: Bot / Pro", .version = "1.0.0"}, {.pid = "p1"}, "Grid_ Bot _ Pro-p1-v1.0.0.blueprint"},
      {{.title = "Grid"}, {.pid = "p1"}, "Grid-p1.blueprint"},
      {{}, {.id = "e7", .name = " Tab\tand  \x01name "}, "Tab_and _name-e7.blueprint"},
      {{}, {.pid = "p1", .version = "2.0.0"}, "p1-p1-v2.0.0.blueprint"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mp::buildDownloadFileName(c.info, c.extension).toStdString(), c.expected.toStdString());
  }
  EXPECT_EQ(mp::joinPath("/d/market/", "a.blueprint"), "/d/market/a.blueprint");
  EXPECT_EQ(mp::joinPath("/d/market", "a.blueprint"), "/d/market/a.blueprint");
}

TEST(MarketPackageNames, TargetIdsTakeTheFirstFreeCandidate) {
  const QString hash = QString::fromLatin1(QCryptographicHash::hash("package", QCryptographicHash::Sha256).toHex());
  const QString hash12 = hash.left(12);
  struct Case {
    QSet<QString> taken;
    QString preserve;
    QString expected;
  } cases[] = {
      {{}, {}, "market_p1"},
      {{"market_p1"}, {}, "market_bp_9"},
      {{"market_p1", "market_bp_9"}, {}, "bp_9"},
      {{"market_p1", "market_bp_9", "bp_9"}, {}, "p1"},
      {{"market_p1", "market_bp_9", "bp_9", "p1"}, {}, "market_p1_" + hash12},
      {{"market_p1", "market_bp_9", "bp_9", "p1", "market_p1_" + hash12, "market_p1_" + hash12 + "_1"},
       {},
       "market_p1_" + hash12 + "_2"},
      {{"market_p1", "bp_local"}, " bp_local ", "bp_local"},
  };
  for (const Case& c : cases) EXPECT_EQ(mp::resolveTargetId(c.taken, "p1", "bp_9", hash, c.preserve), c.expected);
  EXPECT_EQ(mp::resolveTargetId({"x y"}, "x y", "", hash, {}), "market_x y");
  EXPECT_EQ(mp::resolveTargetId({"market_x y", "x y"}, "x y", "", hash, {}), "market_x_y_" + hash12);
}

TEST(MarketPackageNames, DownloadedAtHasMillisecondsOrMicroseconds) {
  const qint64 wholeMs = 1'700'000'000'123'000;
  const QString local = QDateTime::fromMSecsSinceEpoch(wholeMs / 1000).toString("yyyy-MM-ddTHH:mm:ss");
  EXPECT_EQ(mp::downloadedAtText(wholeMs), local + ".123");
  EXPECT_EQ(mp::downloadedAtText(wholeMs + 456), local + ".123456");
}

// Fails the n-th call of one operation (1-based); counts the others.
class FailingFiles final : public MarketFileOperations {
 public:
  QString failing;  // "write", "rename" or "remove"
  int failAt = 0;
  std::map<QString, int> calls;

  bool writeFile(const QString& path, const QByteArray& bytes) override {
    return step("write") && MarketFileOperations::writeFile(path, bytes);
  }
  bool rename(const QString& from, const QString& to) override {
    return step("rename") && MarketFileOperations::rename(from, to);
  }
  bool remove(const QString& path) override { return step("remove") && MarketFileOperations::remove(path); }

 private:
  bool step(const QString& name) { return !(name == failing && ++calls[name] == failAt); }
};

class MarketPackageWriteTest : public test::CatalogLocaleTest {
 protected:
  void SetUp() override {
    CatalogLocaleTest::SetUp();
    ASSERT_TRUE(QDir(dir.path()).mkpath("blueprint/market"));
    market = dir.path() + "/blueprint/market";
  }

  void writeDocument(const QString& path, const QString& id, const Value& metadata = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json::write(test::marketStrategy(id, metadata)->toJson()));
  }
  std::set<QString> marketFiles() const {
    const QStringList names = QDir(market).entryList(QDir::Files);
    return {names.begin(), names.end()};
  }
  BlueprintDocumentPtr readBack(const QString& name) const {
    QFile file(market + "/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return BlueprintFileCodecService::decodeDocumentBytes(file.readAll());
  }
  std::optional<mp::WriteResult> install(const QByteArray& bytes, bool upgrade = false, const QString& preserve = {},
                                         MarketPackageDownloadInfo info = {.title = "Grid", .version = "2.0.1"}) {
    return mp::writeMarketBlueprintWorkspaceFile(bytes, upgrade, market, info, extensionP1(), preserve, kNowUs, files);
  }

  QTemporaryDir dir;
  QString market;
  FailingFiles files;
};

TEST_F(MarketPackageWriteTest, FreshInstallWritesOnePrettyFileWithItsMarketIdentity) {
  const QByteArray bytes = test::sourcePackage("bp_9");
  // The version text goes into the name as found.
  const auto result = install(bytes, false, {}, {.title = "Grid", .version = "v2.0.1"});
  ASSERT_TRUE(result);
  EXPECT_EQ(marketFiles(), std::set<QString>{"Grid-p1-vv2.0.1.blueprint"});
  EXPECT_EQ(result->file, market + "/Grid-p1-vv2.0.1.blueprint");
  QFile file(result->file);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.startsWith("{\n  \"")) << text.left(20).toStdString();

  const BlueprintDocumentPtr stored = readBack("Grid-p1-vv2.0.1.blueprint");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->id(), "market_p1");
  EXPECT_EQ(stored->version(), "2.0.1");
  const Value& m = stored->metadata();
  EXPECT_EQ(m.value("marketOriginalBlueprintId").toString(), "bp_9");
  EXPECT_EQ(m.value("marketExtendId").toString(), "e7");
  EXPECT_EQ(m.value("marketExtendPid").toString(), "p1");
  EXPECT_EQ(m.value("marketVersion").toString(), "v2.0.1");
  EXPECT_EQ(m.value("marketPackageHash").toString(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
  EXPECT_EQ(m.value("marketDownloadedAt").toString(), mp::downloadedAtText(kNowUs));
}

TEST_F(MarketPackageWriteTest, IdsTakenInTheLocalOrTheMarketFolderAreSkipped) {
  writeDocument(dir.path() + "/blueprint/mine.blueprint", "market_p1");
  writeDocument(market + "/other.blueprint", "market_bp_9");
  const auto result = install(test::sourcePackage("bp_9"), false, {}, {.title = "Grid", .version = "1.3"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->document->id(), "bp_9");
  EXPECT_FALSE(result->document->metadata().contains("marketOriginalBlueprintId"));
  // Not a semantic version: the package keeps its own.
  EXPECT_EQ(result->document->version(), "1.0.0");
  EXPECT_EQ(result->document->metadata().value("marketVersion").toString(), "1.3");
}

TEST_F(MarketPackageWriteTest, UpgradeKeepsTheIdAndDeletesOnlyThisExtensionsOlderCopies) {
  writeDocument(market + "/old-by-pid.blueprint", "bp_local", Value::object({{"marketExtendPid", "p1"}}));
  writeDocument(market + "/old-by-id.blueprint", "x", Value::object({{"extend_id", "e7"}}));
  writeDocument(market + "/foreign.blueprint", "y", Value::object({{"marketExtendPid", "p2"}}));
  const auto result = install(test::sourcePackage("bp_9"), true, "bp_local");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->document->id(), "bp_local");
  EXPECT_EQ(marketFiles(), (std::set<QString>{"Grid-p1-v2.0.1.blueprint", "foreign.blueprint"}));
}

TEST_F(MarketPackageWriteTest, PackagesThatMayNotRunInstallNothing) {
  const QByteArray refused[] = {test::tamperedPackage(), test::unknownNodeBundleDocument(), QByteArray("not a package"),
                                test::encodedPackage(test::document({test::node("ord", "order.place_market")}, {}))};
  for (const QByteArray& bytes : refused) {
    EXPECT_FALSE(install(bytes));
    EXPECT_TRUE(marketFiles().empty());
  }
  const auto installed = install(test::protectedPackage());
  ASSERT_TRUE(installed);
  EXPECT_TRUE(installed->document->metadata().value("runtimeBundle").isMap());
}

TEST_F(MarketPackageWriteTest, EachFailingStepLeavesTheOldFileOrTheNewOneInPlace) {
  const QString target = "Grid-p1-v2.0.1.blueprint";
  const QString backup = target + ".backup_" + QString::number(kNowUs);
  struct Case {
    QString failing;
    int failAt;
    bool installed;
    std::set<QString> left;
  } cases[] = {
      {"write", 1, false, {target}},
      {"rename", 1, false, {target, target + ".download"}},  // old file to its backup
      {"rename", 2, false, {target, target + ".download"}},  // the new file into place
      {"remove", 1, true, {target, backup}},                 // the backup stays, the install holds
  };
  for (const Case& c : cases) {
    for (const QString& name : marketFiles()) QFile::remove(market + "/" + name);
    writeDocument(market + "/" + target, "old_copy");
    files = FailingFiles();
    files.failing = c.failing;
    files.failAt = c.failAt;
    EXPECT_EQ(install(test::sourcePackage()).has_value(), c.installed) << c.failing.toStdString() << c.failAt;
    EXPECT_EQ(marketFiles(), c.left) << c.failing.toStdString() << c.failAt;
    EXPECT_EQ(readBack(target)->id(), c.installed ? "market_p1" : "old_copy");
  }
}

TEST_F(MarketPackageWriteTest, AFailingDeleteOfAnOlderCopyKeepsTheUpgrade) {
  writeDocument(market + "/old.blueprint", "bp_local", Value::object({{"marketExtendPid", "p1"}}));
  files.failing = "remove";
  files.failAt = 1;
  ASSERT_TRUE(install(test::sourcePackage(), true, "bp_local"));
  EXPECT_EQ(marketFiles(), (std::set<QString>{"Grid-p1-v2.0.1.blueprint", "old.blueprint"}));
}

}  // namespace
}  // namespace kw
