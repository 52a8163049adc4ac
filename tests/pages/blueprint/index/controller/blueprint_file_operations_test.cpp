#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/scoped_locale.h"

#include <QWidget>

namespace kw {
namespace {

using test::awaitSync;

class BlueprintFileOperationsTest : public test::BlueprintControllerFixture {
 protected:
  const test::ScopedLocale english{kLocaleEnUs};

  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    window_.show();
    ServiceRegistry::instance().setNavigatorContext(&window_);
  }
  void TearDown() override {
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    BlueprintControllerFixture::TearDown();
  }

  // The workspace from one file per id (market ids in the market folder),
  // file work run inline.
  BlueprintController& makeWith(const QStringList& ids, const QStringList& marketIds = {}) {
    for (const QString& id : ids) writeFile(localFile(id), documentText(id, id));
    for (const QString& id : marketIds) writeFile(marketDir() + "/" + id + ".blueprint", documentText(id, id));
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    BlueprintController& editor = make(std::move(o));
    load();
    return editor;
  }
  QString localFile(const QString& id) const { return workspaceDir() + "/" + id + ".blueprint"; }
  QStringList tabs() const { return controller->state().openedBlueprintIds.current(); }
  std::optional<QString> active() const { return controller->state().activeBlueprintId.current(); }
  QStringList alertMessages() const {
    QStringList messages;
    for (const auto& shown : alerts->shown) messages << shown.alert.message;
    return messages;
  }

  QWidget window_;
};

// ---- Export -------------------------------------------------------------------

TEST_F(BlueprintFileOperationsTest, ExportWritesEachPackageFormatThatImportsBack) {
  BlueprintController& editor = makeWith({"a"});
  for (const char* file : {"a.kbpz", "a.json"}) {
    SCOPED_TRACE(file);
    const QString path = data.path() + "/out/" + file;
    QDir().mkpath(data.path() + "/out");
    dialogs->savePath = path;
    alerts->shown.clear();
    awaitSync(editor.exportBlueprint("a"));

    EXPECT_EQ(lastLogLevel(), "INFO");
    EXPECT_EQ(lastLog(), "Export succeeded: " + path);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].alert.message, "Blueprint exported");
    EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::success);
    const BlueprintDocumentPtr read = BlueprintFileCodecService::decodeDocumentBytes(readFile(path));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->id(), "a");
    EXPECT_EQ(read->name(), "a");

    dialogs->openPath = path;
    const size_t before = editor.blueprints().size();
    awaitSync(editor.importBlueprint());
    ASSERT_EQ(editor.blueprints().size(), before + 1);
    EXPECT_EQ(editor.blueprints().back()->name(), "a");
    time->advance(1);
  }
}

TEST_F(BlueprintFileOperationsTest, ExportSkipsMarketAndUnknownIdsAndACancelledDialog) {
  BlueprintController& editor = makeWith({"a"}, {"m"});
  EXPECT_TRUE(editor.canExportBlueprint("a"));
  EXPECT_FALSE(editor.canExportBlueprint("m"));
  EXPECT_FALSE(editor.canExportBlueprint("nope"));
  EXPECT_TRUE(editor.isLocalBlueprint("a"));
  EXPECT_TRUE(editor.isMarketBlueprint("m"));
  ASSERT_EQ(editor.localBlueprints().size(), 1u);
  EXPECT_EQ(editor.localBlueprints()[0]->id(), "a");

  const auto lines = editor.logRecords().size();
  dialogs->savePath = data.path() + "/m.kbpz";
  awaitSync(editor.exportBlueprint("m"));
  awaitSync(editor.exportBlueprint("nope"));
  EXPECT_FALSE(QFile::exists(data.path() + "/m.kbpz"));
  dialogs->savePath.reset();
  awaitSync(editor.exportBlueprint("a"));
  EXPECT_EQ(editor.logRecords().size(), lines);
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(BlueprintFileOperationsTest, AFailedExportWriteIsLoggedAndAlerted) {
  BlueprintController& editor = makeWith({"a"});
  // A file where the folder should be: no one can write below it.
  writeFile(data.path() + "/blocked", "x");
  dialogs->savePath = data.path() + "/blocked/a.kbpz";
  awaitSync(editor.exportBlueprint("a"));
  EXPECT_EQ(lastLogLevel(), "ERROR");
  EXPECT_TRUE(lastLog().startsWith("Export failed: ")) << lastLog().toStdString();
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::error);
  EXPECT_EQ(alerts->shown[0].alert.message, lastLog());
}

// ---- Delete -------------------------------------------------------------------

TEST_F(BlueprintFileOperationsTest, DeletingReactivatesTheTabInItsPlace) {
  struct Case {
    const char* name;
    QStringList open;
    QString active;
    QString deleted;
    QStringList tabsAfter;
    std::optional<QString> activeAfter;
  };
  const Case cases[] = {
      {"active middle tab", {"1a", "1b", "1c"}, "1b", "1b", {"1a", "1c"}, "1c"},
      {"active last tab", {"2a", "2b", "2c"}, "2c", "2c", {"2a", "2b"}, "2b"},
      {"only tab", {"3a"}, "3a", "3a", {}, std::nullopt},
      {"open, not active", {"4a", "4b"}, "4a", "4b", {"4a"}, "4a"},
      {"not open", {"5a"}, "5a", "5b", {"5a"}, "5a"},
  };
  BlueprintController& editor =
      makeWith({"1a", "1b", "1c", "2a", "2b", "2c", "3a", "4a", "4b", "5a", "5b"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.state().openedBlueprintIds.set({});
    for (const QString& id : c.open) editor.openBlueprintTab(id);
    editor.openBlueprintTab(c.active);
    editor.setBlueprintDirty(c.deleted, true);
    editor.runtimeStateByBlueprintId()[c.deleted] = Value::map();

    awaitSync(editor.deleteBlueprintAndFiles(c.deleted));
    EXPECT_EQ(tabs(), c.tabsAfter);
    EXPECT_EQ(active(), c.activeAfter);
    EXPECT_EQ(editor.blueprintById(c.deleted), nullptr);
    EXPECT_FALSE(editor.workspaceService().filePathFor(c.deleted));
    EXPECT_FALSE(editor.isBlueprintDirty(c.deleted));
    EXPECT_FALSE(editor.runtimeStateByBlueprintId().contains(c.deleted));
    EXPECT_FALSE(QFile::exists(localFile(c.deleted)));
  }
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(BlueprintFileOperationsTest, DeletingRemovesTheFilesOfTheIdInBothFoldersAndNothingElse) {
  BlueprintController& editor = makeWith({"a", "b"});
  editor.openBlueprintTab("a");
  const QString marketCopy = marketDir() + "/copy.blueprint";
  const QString sameIdElsewhere[] = {
      workspaceDir() + "/sub/a.blueprint",  // sub-folders are not listed
      workspaceDir() + "/a.json",           // no workspace file
      data.path() + "/elsewhere/a.blueprint",
  };
  writeFile(marketCopy, documentText("a", "copy"));
  for (const QString& path : sameIdElsewhere) writeFile(path, documentText("a", "kept"));

  heldFiles->holding = true;
  awaitSync(editor.deleteBlueprint("a"));
  // Gone from the workspace and tabs before the files are.
  EXPECT_EQ(editor.blueprintById("a"), nullptr);
  EXPECT_TRUE(tabs().isEmpty());
  EXPECT_TRUE(QFile::exists(localFile("a")));
  heldFiles->releaseAll();

  EXPECT_FALSE(QFile::exists(localFile("a")));
  EXPECT_FALSE(QFile::exists(marketCopy));
  EXPECT_TRUE(QFile::exists(localFile("b")));
  for (const QString& path : sameIdElsewhere) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(BlueprintFileOperationsTest, ARecordedPathOutsideTheStorageFolderIsNeverDeleted) {
  BlueprintController& editor = makeWith({"a"});
  const QString outside = data.path() + "/elsewhere/a.blueprint";
  writeFile(outside, "not the workspace's");
  writeFile(workspaceDir() + "/template/a.kbpz", "a template");
  QFile::link(outside, workspaceDir() + "/link.blueprint");
  const QString recorded[] = {
      outside,
      data.path() + "/x/blueprint/market/a.blueprint",  // market-like segments outside the folder
      workspaceDir() + "/../elsewhere/a.blueprint",
      workspaceDir() + "/template/a.kbpz",
      workspaceDir() + "/link.blueprint",
  };
  writeFile(data.path() + "/x/blueprint/market/a.blueprint", documentText("a", "a"));
  for (const QString& path : recorded) {
    SCOPED_TRACE(path.toStdString());
    editor.workspaceService().setFilePath("a", path);
    awaitSync(editor.deleteBlueprintAndFiles("a"));
    EXPECT_EQ(readFile(outside), "not the workspace's");
  }
  EXPECT_TRUE(QFile::exists(data.path() + "/x/blueprint/market/a.blueprint"));
  EXPECT_TRUE(QFile::exists(workspaceDir() + "/template/a.kbpz"));
  EXPECT_FALSE(QFile::exists(localFile("a")));
}

TEST_F(BlueprintFileOperationsTest, AFileThatCannotBeDeletedIsReportedAndTheBlueprintStillLeaves) {
  BlueprintController& editor = makeWith({"a"});
  editor.openBlueprintTab("a");
  // A folder under a workspace file's name: removing it as a file fails.
  const QString stuck = workspaceDir() + "/stuck.blueprint";
  writeFile(stuck + "/inside", "x");
  editor.workspaceService().setFilePath("a", stuck);

  awaitSync(editor.deleteBlueprintAndFiles("a"));
  EXPECT_EQ(editor.blueprintById("a"), nullptr);
  EXPECT_TRUE(tabs().isEmpty());
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_FALSE(QFile::exists(localFile("a")));
  EXPECT_EQ(lastLogLevel(), "WARN");
  EXPECT_TRUE(lastLog().startsWith("A blueprint file could not be deleted: " + stuck)) << lastLog().toStdString();
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::error);
  EXPECT_EQ(alerts->shown[0].alert.message,
            "The blueprint was removed, but these files could not be deleted: " + stuck);
}

// ---- Rename -------------------------------------------------------------------

TEST_F(BlueprintFileOperationsTest, RenameSetsTheLabelAndKeepsTheName) {
  BlueprintController& editor = makeWith({"a"});
  time->advance(5000);
  awaitSync(editor.renameBlueprint("a", "  Grid one  "));
  const BlueprintDocumentPtr renamed = editor.blueprintById("a");
  EXPECT_EQ(renamed->metadata().value("displayName").toString(), "Grid one");
  EXPECT_EQ(renamed->name(), "a");
  EXPECT_EQ(renamed->updatedAtMs(), time->nowMs());
  EXPECT_FALSE(editor.isBlueprintDirty("a"));
  time->advance(0);
  const BlueprintDocumentPtr stored = blueprint_workspace_files::decodeWorkspaceDocument(readFile(localFile("a")));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->metadata().value("displayName").toString(), "Grid one");

  for (const char* unchanged : {" Grid one ", "   ", ""}) {
    awaitSync(editor.renameBlueprint("a", unchanged));
    EXPECT_EQ(editor.blueprintById("a"), renamed) << unchanged;
  }
  awaitSync(editor.renameBlueprint("nope", "X"));
  EXPECT_EQ(editor.blueprints().size(), 1u);
}

TEST_F(BlueprintFileOperationsTest, RenamingTheActiveBlueprintKeepsTheLabelItShowed) {
  struct Case {
    const char* name;
    QString documentName;
    QString label;
    QString labelAfter;
  };
  const Case cases[] = {
      {"no label: the old name", "Old", "", "Old"},
      {"no name or label: untitled", "", " ", "Untitled blueprint"},
      {"own label kept", "Old", "Shown", "Shown"},
  };
  BlueprintController& editor = makeWith({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value metadata = Value::map();
    if (!c.label.isEmpty()) metadata.insert("displayName", c.label);
    openDocuments({editorDocument("a", {}, {}, metadata)->copyWith({.name = c.documentName})});
    editor.renameActiveBlueprint("  New  ");
    const BlueprintDocumentPtr renamed = activeDocument();
    EXPECT_EQ(renamed->name(), "New");
    EXPECT_EQ(renamed->metadata().value("displayName").toString(), c.labelAfter);
    EXPECT_EQ(editor.blueprintDisplayName(*renamed), c.labelAfter);
    for (const char* unchanged : {" New ", " "}) {
      editor.renameActiveBlueprint(unchanged);
      EXPECT_EQ(activeDocument(), renamed) << unchanged;
    }
  }
}

}  // namespace
}  // namespace kw
