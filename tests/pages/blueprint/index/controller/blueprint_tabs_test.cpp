#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "kit/widgets/dialogs/dialog_loading.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/alert_answer_script.h"
#include "services/settings/config_service.h"
#include "support/scoped_locale.h"

#include <QWidget>

#include <deque>

namespace kw {
namespace {

using test::awaitSync;

using test::AlertAnswerScript;

class BlueprintTabsTest : public test::BlueprintControllerFixture {
 protected:
  const test::ScopedLocale english{kLocaleEnUs};

  BlueprintController& makeWith(const QStringList& ids) {
    qint64 ms = 1000;
    for (const QString& id : ids) writeFile(workspaceDir() + "/" + id + ".blueprint", documentText(id, id), ms++);
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    BlueprintController& editor = make(std::move(o));
    load();
    return editor;
  }
  void openAll(const QStringList& ids) {
    for (const QString& id : ids) controller->openBlueprintTab(id);
  }
  QStringList tabs() const { return controller->state().openedBlueprintIds.current(); }
  std::optional<QString> active() const { return controller->state().activeBlueprintId.current(); }
  // A widget in a shown window, as a screen's context.
  QWidget* shownContext() {
    window_ = std::make_unique<QWidget>();
    window_->show();
    return window_.get();
  }

  std::unique_ptr<QWidget> window_;
};

TEST_F(BlueprintTabsTest, ClosingTheActiveTabActivatesTheOneInItsPlaceOrTheNewLast) {
  BlueprintController& editor = makeWith({"a", "b", "c"});
  openAll({"a", "b", "c"});
  editor.openBlueprintTab("b");
  awaitSync(editor.closeBlueprintTab("b"));
  EXPECT_EQ(tabs(), (QStringList{"a", "c"}));
  EXPECT_EQ(active(), "c");
  awaitSync(editor.closeBlueprintTab("c"));
  EXPECT_EQ(tabs(), QStringList{"a"});
  EXPECT_EQ(active(), "a");
  editor.openBlueprintTab("nope");
  EXPECT_EQ(tabs(), QStringList{"a"});
  ASSERT_EQ(editor.openedBlueprints().size(), 1u);
  EXPECT_EQ(editor.openedBlueprints()[0]->id(), "a");
}

TEST_F(BlueprintTabsTest, CloseAllAsksInTabOrderAndOneRefusalClosesNone) {
  struct Case {
    const char* name;
    std::deque<std::optional<bool>> answers;
    size_t asked;
    QStringList tabsAfter;
  };
  const Case cases[] = {
      {"second refused", {true, false, true}, 2, {"a", "b", "c"}},
      {"dialog closed", {true, std::nullopt}, 2, {"a", "b", "c"}},
      {"all confirmed", {true, true, true}, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir fresh;
    const QString folder = fresh.path() + "/blueprint";
    for (const char* id : {"a", "b", "c"}) writeFile(folder + "/" + id + ".blueprint", documentText(id, id));
    BlueprintControllerOptions o = options();
    o.workspaceFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    o.fileOffload = heldOffload();
    if (controller) controller->onClose();
    BlueprintController& editor = make(std::move(o));
    load();
    auto answering = std::make_shared<AlertAnswerScript>();
    answering->answers = c.answers;
    AppAlertDialog::installPresenter(answering);
    openAll({"a", "b", "c"});
    for (const char* id : {"a", "b", "c"}) editor.setBlueprintDirty(id, true);

    awaitSync(editor.closeAllBlueprintTabs(shownContext()));
    EXPECT_EQ(answering->shown.size(), c.asked);
    EXPECT_EQ(tabs(), c.tabsAfter);
    EXPECT_EQ(active().has_value(), !c.tabsAfter.isEmpty());
    ASSERT_FALSE(answering->shown.empty());
    EXPECT_EQ(answering->shown[0].type, AppAlertType::caution);
    EXPECT_EQ(answering->shown[0].options.title, "blueprint_unsaved");
    EXPECT_EQ(answering->shown[0].message, "“a” has unsaved changes. Are you sure you want to close it directly?");
  }
}

TEST_F(BlueprintTabsTest, CloseRightOnTheLastTabOrANonTabAsksAndClosesNothing) {
  BlueprintController& editor = makeWith({"a", "b"});
  auto answering = std::make_shared<AlertAnswerScript>();
  AppAlertDialog::installPresenter(answering);
  openAll({"a", "b"});
  editor.setBlueprintDirty("a", true);
  editor.setBlueprintDirty("b", true);
  awaitSync(editor.closeRightBlueprintTabs("b", shownContext()));
  awaitSync(editor.closeRightBlueprintTabs("zzz", shownContext()));
  EXPECT_TRUE(answering->shown.empty());
  EXPECT_EQ(tabs(), (QStringList{"a", "b"}));

  answering->answers = {true};
  awaitSync(editor.closeRightBlueprintTabs("a", shownContext()));
  EXPECT_EQ(tabs(), QStringList{"a"});
  EXPECT_EQ(active(), "a");
}

TEST_F(BlueprintTabsTest, ADirtyTabClosesWithoutAskingWhenNoWindowIsThere) {
  BlueprintController& editor = makeWith({"a", "b"});
  auto answering = std::make_shared<AlertAnswerScript>();
  AppAlertDialog::installPresenter(answering);
  openAll({"a", "b"});
  editor.setBlueprintDirty("b", true);
  awaitSync(editor.closeOtherBlueprintTabs("a"));
  EXPECT_TRUE(answering->shown.empty());
  EXPECT_EQ(tabs(), QStringList{"a"});
  EXPECT_EQ(active(), "a");
}

TEST_F(BlueprintTabsTest, CreatingBlankGivesTheBlankDisplayNameAndATimedName) {
  BlueprintController& editor = makeWith({});
  auto creating = editor.createBlueprintWithLoading(QStringLiteral("   "));
  auto again = editor.createBlueprintWithLoading(QStringLiteral("dropped"));
  EXPECT_TRUE(again.isReady());
  time->advance(1);
  time->advance(16);
  ASSERT_TRUE(creating.isReady());

  ASSERT_EQ(editor.blueprints().size(), 1u);
  const BlueprintDocumentPtr created = editor.blueprints()[0];
  EXPECT_EQ(editor.blueprintDisplayName(*created), "New Blueprint");
  EXPECT_EQ(created->name(), "Blueprint_1700000000001");
  EXPECT_EQ(tabs(), QStringList{created->id()});
  EXPECT_EQ(active(), created->id());
  EXPECT_FALSE(editor.isBlueprintDirty(created->id()));
  EXPECT_TRUE(QFile::exists(*editor.workspaceService().filePathFor(created->id())));
  EXPECT_EQ(editor.logRecords().at(1).message, "Blueprint created: New Blueprint");
}

TEST_F(BlueprintTabsTest, ATakenIdGetsTheTimeAppended) {
  BlueprintController& editor = makeWith({"a"});
  BlueprintTemplate fixed{"t", "T", "", [] { return BlueprintDocument::create({.id = "a", .name = "from template"}); }};
  awaitSync(editor.createBlueprint(QStringLiteral("Mine"), fixed));
  ASSERT_EQ(editor.blueprints().size(), 2u);
  EXPECT_EQ(editor.blueprints()[1]->id(), "a_1700000000000");
  EXPECT_EQ(editor.blueprintDisplayName(*editor.blueprints()[1]), "Mine");
}

TEST_F(BlueprintTabsTest, SavingWithoutAnActiveBlueprintIsFalseAndAManualSaveClearsTheMark) {
  BlueprintController& editor = makeWith({"a"});
  EXPECT_FALSE(awaitSync(editor.saveActiveBlueprintToDisk()));
  EXPECT_FALSE(awaitSync(editor.saveBlueprintToDisk("zzz")));
  editor.openBlueprintTab("a");
  editor.setBlueprintDirty("a", true);
  EXPECT_TRUE(awaitSync(editor.saveActiveBlueprintToDisk()));
  EXPECT_FALSE(editor.isBlueprintDirty("a"));
  EXPECT_EQ(lastLog(), "Manual save: a");
}

TEST_F(BlueprintTabsTest, OpeningWithLoadingShowsTheMaskUntilTheTabIsOpen) {
  BlueprintController& editor = makeWith({"a"});
  struct RegistryReset {
    ~RegistryReset() { ServiceRegistry::instance().reset(); }
  } resetAtEnd;
  auto& config = ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  auto opening = editor.openBlueprintTabWithLoading(QStringLiteral("a"));
  ASSERT_TRUE(config.fullMaskVisible().current());
  auto* view = qobject_cast<DialogLoading*>(config.fullMaskWidget().current().data());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->message(), "Opening blueprint...");
  time->advance(16);
  time->advance(1);
  EXPECT_EQ(tabs(), QStringList{"a"});
  EXPECT_FALSE(opening.isReady());
  time->advance(16);
  EXPECT_TRUE(opening.isReady());
  EXPECT_FALSE(config.fullMaskVisible().current());
}

// ---- Import -----------------------------------------------------------------

class BlueprintImportTest : public BlueprintTabsTest {
 protected:
  BlueprintFileCodecService codec{BlueprintNodeCatalog::instance(), dialogs};

  BlueprintDocumentPtr shippedGrid() {
    return BlueprintFileCodecService::decodeDocumentBytes(
        readFile(QStringLiteral(KW_SHIPPED_TEMPLATE_DIR "/Grid Trading.kbpz")));
  }
  BlueprintDocumentPtr withMetadata(const BlueprintDocumentPtr& document, const QString& key, const Value& value) {
    Value metadata = document->metadata().deepCopy();
    metadata.insert(key, value);
    return document->copyWith({.metadata = metadata});
  }
  // Every "schemaId" in the value renamed.
  static void renameSchemas(Value& value) {
    if (value.isMap()) {
      ValueMap& map = value.mutableMap();
      for (auto it = map.begin(); it != map.end(); ++it) {
        Value& member = it.value();
        if (it->first == u"schemaId" && member.isString()) {
          member = QStringLiteral("no.such.node");
        } else {
          renameSchemas(member);
        }
      }
    } else if (value.isList()) {
      for (Value& element : value.mutableList()) renameSchemas(element);
    }
  }
};

TEST_F(BlueprintImportTest, PackagesImportIntoTheLocalFolderUnderAFreeId) {
  BlueprintController& editor = makeWith({"bp_grid"});
  const BlueprintDocumentPtr grid = shippedGrid()->copyWith({.id = QStringLiteral("bp_grid")});
  const BlueprintDocumentPtr protectedGrid = withMetadata(grid, "visibility", "protected");
  const BlueprintDocumentPtr protectedRead = BlueprintFileCodecService::decodeDocumentBytes(
      codec.encodeDocumentBytes(protectedGrid, BlueprintFileCodecService::Container::zip));
  Value unknownBundle = protectedRead->metadata().value("runtimeBundle").deepCopy();
  renameSchemas(unknownBundle);
  const BlueprintDocumentPtr unknownNodes = withMetadata(protectedRead, "runtimeBundle", unknownBundle);

  struct Case {
    const char* name;
    QString file;
    QByteArray bytes;
    bool isProtected;
  };
  const Case cases[] = {
      {"zip package", "grid.kbpz", codec.encodeDocumentBytes(grid, BlueprintFileCodecService::Container::zip), false},
      {"json package", "grid.json", codec.encodeDocumentBytes(grid, BlueprintFileCodecService::Container::json),
       false},
      {"market document", "market.json",
       documentText("from-market", "M", R"({"marketExtendId":"ext-1","accountKey":"binance:main"})"), false},
      {"protected package", "protected.kbpz",
       codec.encodeDocumentBytes(protectedGrid, BlueprintFileCodecService::Container::zip), true},
      {"bundle naming unknown nodes", "unknown.kbpz",
       codec.encodeDocumentBytes(unknownNodes, BlueprintFileCodecService::Container::zip), true},
  };
  QWidget* context = shownContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = data.path() + "/picked/" + c.file;
    writeFile(path, c.bytes);
    dialogs->openPath = path;
    const size_t before = editor.blueprints().size();
    alerts->shown.clear();
    awaitSync(editor.importBlueprint(context));

    ASSERT_EQ(editor.blueprints().size(), before + 1);
    const BlueprintDocumentPtr imported = editor.blueprints().back();
    EXPECT_EQ(active(), imported->id());
    EXPECT_FALSE(editor.isBlueprintDirty(imported->id()));
    EXPECT_EQ(QFileInfo(*editor.workspaceService().filePathFor(imported->id())).absolutePath(), workspaceDir());
    EXPECT_EQ(BlueprintController::isProtectedRuntimeDocument(*imported), c.isProtected);
    EXPECT_FALSE(imported->metadata().contains(QStringLiteral("accountKey")) &&
                 !imported->metadata().value("accountKey").toString().isEmpty());
    EXPECT_EQ(lastLog(), "Import succeeded: " + imported->name());
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::success);
    time->advance(1);
  }
  // The first import took "bp_grid" while it was taken.
  EXPECT_EQ(editor.blueprints()[1]->id(), "bp_grid_1700000000000");
}

TEST_F(BlueprintImportTest, ACancelledChoiceIsSilentAndAnUnreadableFileFailsLoudly) {
  BlueprintController& editor = makeWith({});
  dialogs->openPath.reset();
  awaitSync(editor.importBlueprint(shownContext()));
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_TRUE(editor.blueprints().empty());

  writeFile(data.path() + "/bad.json", "not a package");
  dialogs->openPath = data.path() + "/bad.json";
  awaitSync(editor.importBlueprint());
  EXPECT_TRUE(editor.blueprints().empty());
  ASSERT_GE(editor.logRecords().size(), 2u);
  EXPECT_EQ(editor.logRecords().at(1).level, "ERROR");
  EXPECT_TRUE(editor.logRecords().at(1).message.startsWith("Import failed: "));
  // No window: the error alert becomes a log line.
  EXPECT_EQ(lastLogLevel(), "ERROR");
  EXPECT_TRUE(lastLog().startsWith("Dialog was not shown (context unavailable): Import failed: "));
}

}  // namespace
}  // namespace kw
