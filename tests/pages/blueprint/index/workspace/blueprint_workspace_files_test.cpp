#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "foundation/json_reader.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"
#include "support/scoped_locale.h"

#include <QDir>
#include <QRegularExpression>

namespace kw {
namespace {

using test::awaitSync;
namespace files = blueprint_workspace_files;

// ---- Reading the text of a file ---------------------------------------------

TEST(BlueprintWorkspaceFileText, TheLeadingObjectIsCutByDepthOutsideStrings) {
  struct Case {
    const char* text;
    std::optional<QByteArray> leading;
  };
  const Case cases[] = {
      {R"(  {"a":1} trailing)", QByteArray(R"({"a":1})")},
      {R"({"a":"}]\"{"} {"b":2})", QByteArray(R"({"a":"}]\"{"})")},
      {R"({"a":[1,{"b":2}]}x)", QByteArray(R"({"a":[1,{"b":2}]})")},
      {"\xEF\xBB\xBF{\"a\":1}", QByteArray(R"({"a":1})")},
      // Kinds are not matched: "]" closes the object at depth 1.
      {R"({"a":1])", QByteArray(R"({"a":1])")},
      {R"({"a":[1,2})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(files::extractLeadingJsonObject(QByteArray(c.text)), c.leading) << c.text;
}

TEST(BlueprintWorkspaceFileText, AWholeObjectOrItsLeadingObjectIsAMap) {
  struct Case {
    const char* text;
    bool map;
  };
  const Case cases[] = {
      {R"({"id":"a"})", true},
      {R"({"id":"a"}{"id":"b"})", true},
      {R"([{"id":"a"}])", false},
      {R"("text")", false},
      {R"({"id":)", false},
      {"not json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(files::decodeWorkspaceJsonMap(QByteArray(c.text)).has_value(), c.map) << c.text;
}

TEST(BlueprintWorkspaceFileText, NamesAreMicrosAndADrawFromThem) {
  const QString name = files::generateWorkspaceFileName(1'700'000'000'123'456);
  const QRegularExpression form(QStringLiteral("^1700000000123456_([1-9][0-9]{5})\\.blueprint$"));
  ASSERT_TRUE(form.match(name).hasMatch()) << name.toStdString();
  EXPECT_EQ(name, files::generateWorkspaceFileName(1'700'000'000'123'456));
  EXPECT_TRUE(files::isWorkspaceFile(QStringLiteral("/x/A.BLUEPRINT")));
  EXPECT_FALSE(files::isWorkspaceFile(QStringLiteral("/x/a.blueprint.conflict-5")));
}

// ---- The scan ---------------------------------------------------------------

class BlueprintWorkspaceFilesTest : public test::BlueprintControllerFixture {
 protected:
  const test::ScopedLocale english{kLocaleEnUs};
  BlueprintController& makeInline() {
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    return make(std::move(o));
  }
  QStringList setAsideIn(const QString& folder) const {
    return filesIn(folder).filter(QStringLiteral(".conflict-"));
  }
  QStringList ids() const {
    QStringList out;
    for (const BlueprintDocumentPtr& d : controller->blueprints()) out << d->id();
    return out;
  }
};

TEST_F(BlueprintWorkspaceFilesTest, CraftedFilesLoadSkipOrAreSetAsideNeverDeleted) {
  writeFile(workspaceDir() + "/trailing.blueprint", documentText("trailing", "T") + " and then some text", 5000);
  writeFile(workspaceDir() + "/wrapped.blueprint", "{\"blueprint\":" + documentText("wrapped", "W") + "}", 4000);
  writeFile(workspaceDir() + "/broken.blueprint", "not json at all", 3000);
  writeFile(workspaceDir() + "/blank.blueprint", documentText("  ", "B"), 2000);
  writeFile(workspaceDir() + "/nested/deep.blueprint", documentText("deep", "D"), 1000);
  writeFile(workspaceDir() + "/other.json", documentText("other", "O"), 1000);
  BlueprintController& editor = makeInline();
  load();

  EXPECT_EQ(ids(), (QStringList{"trailing", "wrapped"}));
  EXPECT_EQ(editor.blueprintById("wrapped")->name(), "W");
  EXPECT_EQ(readFile(workspaceDir() + "/broken.blueprint"), "not json at all");
  ASSERT_EQ(setAsideIn(workspaceDir()).size(), 1);
  EXPECT_TRUE(setAsideIn(workspaceDir()).first().startsWith("blank.blueprint.conflict-"));
  EXPECT_FALSE(QFile::exists(workspaceDir() + "/blank.blueprint"));
  bool warned = false;
  for (const BlueprintLogRecord& r : editor.logRecords().items()) {
    warned |= r.level == "WARN" && r.message.contains(workspaceDir() + "/blank.blueprint");
  }
  EXPECT_TRUE(warned);
  EXPECT_TRUE(QDir(marketDir()).exists());
  EXPECT_TRUE(QDir(templateDir()).exists());
}

TEST_F(BlueprintWorkspaceFilesTest, DuplicatesKeepThePartsWinnerAndSetTheOtherAside) {
  struct Case {
    const char* name;
    QString firstPath;
    QByteArray firstText;
    qint64 firstMs;
    QString secondPath;
    QByteArray secondText;
    qint64 secondMs;
    int winner;  // 1 or 2
  };
  const QString local = QStringLiteral("/blueprint/");
  const QString market = QStringLiteral("/blueprint/market/");
  const QByteArray plain = documentText("dup", "plain");
  const QByteArray marked = documentText("dup", "marked", R"({"marketExtendId":"ext-9"})");
  const Case cases[] = {
      {"local beats market, even older", local + "a.blueprint", plain, 1000, market + "b.blueprint", plain, 9000, 1},
      {"market metadata beats plain", local + "a.blueprint", plain, 9000, local + "b.blueprint", marked, 1000, 2},
      {"newer of two plain", local + "a.blueprint", plain, 1000, local + "b.blueprint", plain, 2000, 2},
      {"equal times keep the first listed", local + "a.blueprint", plain, 3000, local + "b.blueprint", plain, 3000,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir fresh;
    const QString root = fresh.path();
    BlueprintControllerOptions o = options();
    o.workspaceFolder = [root]() -> QCoro::Task<QString> { co_return root + QStringLiteral("/blueprint"); };
    o.fileOffload = heldOffload();
    writeFile(root + c.firstPath, c.firstText, c.firstMs);
    writeFile(root + c.secondPath, c.secondText, c.secondMs);
    if (controller) controller->onClose();
    BlueprintController& editor = make(std::move(o));
    load();

    ASSERT_EQ(editor.blueprints().size(), 1u);
    const QString winner = root + (c.winner == 1 ? c.firstPath : c.secondPath);
    const QString loser = root + (c.winner == 1 ? c.secondPath : c.firstPath);
    EXPECT_EQ(editor.workspaceService().filePathFor("dup"), winner);
    EXPECT_TRUE(QFile::exists(winner));
    EXPECT_FALSE(QFile::exists(loser));
    EXPECT_EQ(setAsideIn(QFileInfo(loser).absolutePath()).size(), 1);
  }
}

TEST_F(BlueprintWorkspaceFilesTest, AWrittenFileIsTheDocumentObjectIndentedByTwo) {
  BlueprintController& editor = makeInline();
  load();
  Value metadata = Value::object({{"displayName", "Golden"}, {"initialCapital", 10000.0}, {"leverage", 10.0}});
  const BlueprintDocumentPtr document = BlueprintDocument::fromJson(Value::object({
      {"id", "golden"},
      {"name", "Blueprint_1"},
      {"version", "1.0.0"},
      {"updatedAtMs", 1700000000000},
      {"nodes", Value(ValueList{Value::object({{"id", "n1"},
                                                {"schemaId", "event.on_bar"},
                                                {"position", Value::object({{"dx", 12.5}, {"dy", 40.0}})},
                                                {"note", ""},
                                                {"params", Value::map()}})})},
      {"connections", Value::list()},
      {"metadata", metadata},
  }));
  ASSERT_TRUE(awaitSync(editor.persistBlueprintDocument(document)));
  const std::optional<QString> path = editor.workspaceService().filePathFor("golden");
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->startsWith(workspaceDir() + "/"));
  EXPECT_EQ(readFile(*path), readFile(QStringLiteral(KW_TEST_DATA_DIR "/pages/blueprint/index/golden/workspace_file.blueprint")));
  EXPECT_EQ(lastLog(), "Blueprint synced and saved: " + *path);
}

TEST_F(BlueprintWorkspaceFilesTest, AWriterFailingMidFileLeavesTheOldFile) {
  BlueprintControllerOptions o = options();
  o.fileOffload = heldOffload();
  bool failing = false;
  o.workspaceFileWriter = [&failing](QIODevice& file, const QByteArray& bytes) {
    if (!failing) return file.write(bytes) == bytes.size();
    file.write(bytes.left(bytes.size() / 2));
    return false;
  };
  writeFile(workspaceDir() + "/kept.blueprint", documentText("kept", "Old"), 1000);
  BlueprintController& editor = make(std::move(o));
  load();
  const QByteArray before = readFile(workspaceDir() + "/kept.blueprint");
  failing = true;
  const BlueprintDocumentPtr renamed = editor.blueprintById("kept")->copyWith({.name = QStringLiteral("New")});
  EXPECT_FALSE(awaitSync(editor.persistBlueprintDocument(renamed)));
  EXPECT_EQ(readFile(workspaceDir() + "/kept.blueprint"), before);
  EXPECT_EQ(filesIn(workspaceDir()), QStringList{"kept.blueprint"});
  EXPECT_EQ(lastLogLevel(), "WARN");
  EXPECT_TRUE(lastLog().startsWith("Blueprint persistence failed: New, error: "));
}

TEST_F(BlueprintWorkspaceFilesTest, QuickEditsMakeTheRunningWriteAndOneForTheNewest) {
  BlueprintControllerOptions o = options();
  o.fileOffload = heldOffload();
  auto written = std::make_shared<std::vector<QByteArray>>();
  o.workspaceFileWriter = [written](QIODevice& file, const QByteArray& bytes) {
    written->push_back(bytes);
    return file.write(bytes) == bytes.size();
  };
  writeFile(workspaceDir() + "/quick.blueprint", documentText("quick", "v0"), 1000);
  BlueprintController& editor = make(std::move(o));
  load();
  const BlueprintDocumentPtr base = editor.blueprintById("quick");
  heldFiles->holding = true;
  std::vector<bool> results;
  auto persist = [&](const QString& name) -> QCoro::Task<void> {
    auto writing = editor.persistBlueprintDocument(base->copyWith({.name = name}));
    results.push_back(co_await std::move(writing));
  };
  auto first = persist("v1");
  auto second = persist("v2");
  auto third = persist("v3");
  heldFiles->releaseAll();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results, (std::vector<bool>{true, true, true}));
  ASSERT_EQ(written->size(), 2u);
  EXPECT_TRUE(written->at(0).contains("\"v1\""));
  EXPECT_TRUE(written->at(1).contains("\"v3\""));
  EXPECT_TRUE(readFile(workspaceDir() + "/quick.blueprint").contains("\"v3\""));
}

TEST_F(BlueprintWorkspaceFilesTest, AWriteWithAKnownPathReadsNoOtherFile) {
  writeFile(workspaceDir() + "/known.blueprint", documentText("known", "K"), 1000);
  BlueprintController& editor = makeInline();
  load();
  // A copy of the id appearing later: a write that searched would set it aside.
  writeFile(workspaceDir() + "/copy.blueprint", documentText("known", "copy"), 9000);
  ASSERT_TRUE(awaitSync(editor.persistBlueprintDocument(editor.blueprintById("known"))));
  EXPECT_EQ(filesIn(workspaceDir()), (QStringList{"copy.blueprint", "known.blueprint"}));
}

TEST_F(BlueprintWorkspaceFilesTest, MarketDocumentsGoToTheMarketFolderAndForcedLocalWritesSpareIt) {
  writeFile(workspaceDir() + "/local-copy.blueprint", documentText("ext", "local"), 1000);
  BlueprintController& editor = makeInline();
  load();
  editor.workspaceService().removeFilePath("ext");
  const BlueprintDocumentPtr fromMarket = BlueprintDocument::fromJson(
      json::parse(documentText("ext", "market", R"({"marketExtendId":"e1"})")).value);
  ASSERT_TRUE(awaitSync(editor.persistBlueprintDocument(fromMarket)));
  const QString marketPath = *editor.workspaceService().filePathFor("ext");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("/blueprint/market/1700000000000000_[0-9]{6}\\.blueprint$"))
                  .match(marketPath)
                  .hasMatch())
      << marketPath.toStdString();
  EXPECT_EQ(setAsideIn(workspaceDir()).size(), 1);
  EXPECT_FALSE(QFile::exists(workspaceDir() + "/local-copy.blueprint"));

  ASSERT_TRUE(awaitSync(editor.persistBlueprintDocument(fromMarket, true)));
  const QString localPath = *editor.workspaceService().filePathFor("ext");
  EXPECT_EQ(QFileInfo(localPath).absolutePath(), workspaceDir());
  EXPECT_TRUE(QFile::exists(marketPath));
}

TEST_F(BlueprintWorkspaceFilesTest, ARescanKeepsDirtyDocumentsAndASecondOneReturnsAtOnce) {
  writeFile(workspaceDir() + "/a.blueprint", documentText("a", "a0"), 1000);
  writeFile(workspaceDir() + "/b.blueprint", documentText("b", "b0"), 1000);
  BlueprintController& editor = makeInline();
  load();
  editor.openBlueprintTab("b");
  editor.setBlueprintDirty("a", true);
  writeFile(workspaceDir() + "/a.blueprint", documentText("a", "a1"), 2000);
  QFile::remove(workspaceDir() + "/b.blueprint");
  writeFile(workspaceDir() + "/c.blueprint", documentText("c", "c0"), 2000);

  heldFiles->holding = true;
  auto first = editor.refreshBlueprintWorkspaceFromDisk();
  EXPECT_FALSE(first.isReady());
  auto second = editor.refreshBlueprintWorkspaceFromDisk();
  EXPECT_TRUE(second.isReady());
  heldFiles->releaseAll();
  ASSERT_TRUE(first.isReady());

  EXPECT_EQ(editor.blueprintById("a")->name(), "a0");
  EXPECT_TRUE(editor.isBlueprintDirty("a"));
  EXPECT_EQ(editor.blueprintById("b"), nullptr);
  EXPECT_EQ(editor.blueprintById("c")->name(), "c0");
  EXPECT_TRUE(editor.state().openedBlueprintIds.current().isEmpty());
  EXPECT_EQ(editor.state().activeBlueprintId.current(), std::nullopt);
  EXPECT_TRUE(editor.runtimeStateByBlueprintId().contains("c"));
  EXPECT_FALSE(editor.runtimeStateByBlueprintId().contains("b"));
}

TEST_F(BlueprintWorkspaceFilesTest, ARescanWaitsForTheStartUp) {
  writeFile(workspaceDir() + "/a.blueprint", documentText("a", "a0"), 1000);
  BlueprintController& editor = makeInline();
  heldFiles->holding = true;
  auto starting = editor.ensureBlueprintWorkspaceLoaded();
  auto rescan = editor.refreshBlueprintWorkspaceFromDisk();
  EXPECT_FALSE(rescan.isReady());
  heldFiles->releaseAll();
  EXPECT_TRUE(starting.isReady());
  EXPECT_TRUE(rescan.isReady());
  EXPECT_TRUE(editor.isWorkspaceLoaded());
  EXPECT_EQ(ids(), QStringList{"a"});
}

TEST_F(BlueprintWorkspaceFilesTest, ProtectionFollowsTheMetadataTests) {
  struct Case {
    const char* metadata;
    bool isProtected;
  };
  const Case cases[] = {
      {R"({"sourceAvailable":false})", true}, {R"({"sourceAvailable":"false"})", false},
      {R"({"packageType":"runtime"})", true}, {R"({"runtimeBundle":{}})", true},
      {R"({"runtimeBundle":"x"})", false},    {R"({})", false},
  };
  for (const Case& c : cases) {
    const BlueprintDocumentPtr document =
        BlueprintDocument::fromJson(json::parse(documentText("p", "P", c.metadata)).value);
    EXPECT_EQ(BlueprintController::isProtectedRuntimeDocument(*document), c.isProtected) << c.metadata;
  }
}

}  // namespace
}  // namespace kw
