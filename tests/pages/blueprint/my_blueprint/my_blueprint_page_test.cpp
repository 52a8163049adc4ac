// The blueprint tree and templates over the real editor controller, loaded
// from a workspace folder, with real pointer and key events.
#include "pages/blueprint/my_blueprint/my_blueprint_page.h"

#include "kit/widgets/context_menu_test_support.h"
#include "../index/controller/blueprint_controller_fixture.h"
#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "common/i18n/translation.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "kit/widgets/tables/collapsible_tree.h"
#include "kit/widgets/tables/collapsible_tree_row.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"
#include "pages/blueprint/my_blueprint/my_blueprint_bottom_tabs.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/window/shortcuts/my_blueprint_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcuts.h"
#include "shell/shortcuts/app_shortcut_platform.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"
#include "support/alert_answer_script.h"
#include "support/event_turns.h"
#include "support/scoped_locale.h"

#include <QLineEdit>
#include <QTest>

namespace kw::test {
namespace {

using testing::OneWindowShell;

// Refuses every export.
class NoExportController : public BlueprintController {
 public:
  using BlueprintController::BlueprintController;
  bool canExportBlueprint(const QString&) const override { return false; }
};

Value groupJson(const QString& id, const QStringList& members, bool composite = true) {
  ValueList ids;
  for (const QString& member : members) ids.push_back(member);
  return Value::object({{"id", id},
                        {"title", QStringLiteral("Group ") + id},
                        {"color", "#ff5714"},
                        {"collapsed", false},
                        {"composite", composite},
                        {"nodeIds", Value(std::move(ids))}});
}

QStringList idsOf(const std::vector<ContextMenuItem>& items) {
  QStringList ids;
  for (const ContextMenuItem& item : items) ids << item.id;
  return ids;
}

class MyBlueprintPageTest : public BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    ServiceRegistry& r = ServiceRegistry::instance();
    r.reset();
    r.put(std::make_unique<CommandService>());
    r.put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
    registerWindowShortcuts();
    MyBlueprintShortcutBridge::setHandlers({});
    previousShell = KitWindowShell::install(std::make_shared<OneWindowShell>());
    AppAlertDialog::installPresenter(answers);
  }
  void TearDown() override {
    window.reset();
    time->advance(10'000);
    testing::pumpEvents(5);
    MyBlueprintShortcutBridge::setHandlers({});
    KitWindowShell::install(previousShell);
    facade.reset();
    BlueprintControllerFixture::TearDown();
    ServiceRegistry::instance().reset();
  }

  // The workspace lists the newest file first.
  void writeBlueprint(const BlueprintDocumentPtr& document, const QString& folder, qint64 ageMs = 0) {
    writeFile(QDir(folder).filePath(document->id() + QStringLiteral(".blueprint")),
              blueprint_workspace_files::encodeWorkspaceDocument(*document),
              QDateTime::currentMSecsSinceEpoch() - ageMs);
  }
  // Alpha holds composite groups A ⊃ B ⊃ C and D beside them (and a plain
  // board); Beta has none; Gamma is a market blueprint.
  void writeWorkspace() {
    writeBlueprint(editorDocument("alpha",
                                  {placedNode("n1", "logic.compare"), placedNode("n2", "logic.compare", {300, 0}),
                                   placedNode("n3", "logic.compare", {600, 0}),
                                   placedNode("n4", "logic.compare", {900, 0})},
                                  {},
                                  Value::object({{"canvasGroups",
                                                  ValueList{groupJson("A", {"n1", "n2", "n3"}), groupJson("B", {"n1", "n2"}),
                                                            groupJson("C", {"n1"}), groupJson("D", {"n4"}),
                                                            groupJson("P", {"n1", "n2", "n3", "n4"}, false)}}})),
                   workspaceDir(), 1'000);
    writeBlueprint(editorDocument("beta", {}), workspaceDir(), 2'000);
    writeBlueprint(editorDocument("gamma", {}), marketDir(), 3'000);
  }
  template <class Controller = BlueprintController>
  void loadEditor() {
    BlueprintControllerOptions o = options();
    o.fileOffload = [](std::function<void()> work) -> QCoro::Task<void> {
      work();
      co_return;
    };
    controller = std::make_unique<Controller>(*manager, *store, std::move(o));
    load();
  }

  MyBlueprintPage& showPanel(QSize size = {300, 640}) {
    facade = std::make_unique<MyBlueprintController>(*controller);
    window = std::make_unique<QWidget>();
    window->resize(size);
    page = new MyBlueprintPage(*facade, window.get());
    page->setGeometry(QRect(QPoint(), size));
    window->show();
    testing::pumpEvents(5);
    return *page;
  }
  // Lets the loading overlays' pauses and the menu's activation pass.
  void settle() {
    for (int i = 0; i < 8; ++i) {
      time->advance(20);
      testing::pumpEvents(2);
    }
  }
  CollapsibleTree& tree() const { return *page->blueprintTree(); }
  QWidget* under(QPoint at) const {
    QWidget* hit = tree().childAt(at);
    return hit ? hit : &tree();
  }
  void press(const QString& id, Qt::MouseButton button) {
    const QPoint at = tree().rowBox(id).center();
    ASSERT_FALSE(tree().rowBox(id).isEmpty()) << id.toStdString();
    QWidget* target = under(at);
    QTest::mousePress(target, button, {}, target->mapFrom(&tree(), at));
    QTest::mouseRelease(target, button, {}, target->mapFrom(&tree(), at));
    testing::pumpEvents(2);
  }
  void doubleClick(const QString& id) {
    press(id, Qt::LeftButton);
    const QPoint at = tree().rowBox(id).center();
    QWidget* target = under(at);
    QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&tree(), at));
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(&tree(), at));
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&tree(), at));
    settle();
  }
  // A right click on the panel at a point of one of its widgets.
  void rightClick(QWidget* on, QPoint at) {
    QTest::mousePress(on, Qt::RightButton, {}, at);
    QTest::mouseRelease(on, Qt::RightButton, {}, at);
    settle();
  }
  // The open menu's item ids; none when no menu is open.
  std::optional<QStringList> openMenu() {
    settle();
    ContextMenuHost* host = page->menuHost();
    if (!host->isOpen()) return std::nullopt;
    return idsOf(host->menu()->items());
  }
  std::optional<QStringList> menuOf(const QString& rowId) {
    page->menuHost()->close();
    press(rowId, Qt::RightButton);
    return openMenu();
  }
  // Chooses the open menu's row with that id by a real click.
  void choose(const QString& itemId) {
    ContextMenuHost* host = page->menuHost();
    ASSERT_TRUE(host->isOpen());
    const std::vector<ContextMenuItem>& items = host->menu()->items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id != itemId) continue;
      QWidget* panel = host->menu();
      const QPoint at(20, static_cast<int>(5 + contextMenuRowTop(items, static_cast<int>(i)) + 18));
      QTest::mouseMove(panel, at);
      QTest::mousePress(panel, Qt::LeftButton, {}, at);
      QTest::mouseRelease(panel, Qt::LeftButton, {}, at);
      settle();
      return;
    }
    FAIL() << "no item " << itemId.toStdString();
  }
  QStringList scope() const { return controller->state().canvasGroupScopeStack.current(); }
  std::optional<QString> active() const { return controller->state().activeBlueprintId.current(); }
  BlueprintDocumentPtr document(const QString& id) const { return controller->blueprintById(id); }

  ScopedLocale english{kLocaleEnUs};
  std::shared_ptr<AlertAnswerScript> answers = std::make_shared<AlertAnswerScript>();
  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<MyBlueprintController> facade;
  std::unique_ptr<QWidget> window;
  MyBlueprintPage* page = nullptr;
};

const QString kAlpha = QStringLiteral("blueprint_alpha");
const QString kGroupA = QStringLiteral("blueprint_group_alpha_A");
const QString kGroupB = QStringLiteral("blueprint_group_alpha_B");
const QString kGroupC = QStringLiteral("blueprint_group_alpha_C");
const QString kGroupD = QStringLiteral("blueprint_group_alpha_D");

TEST_F(MyBlueprintPageTest, TheTreeListsBothFoldersWithTheCompositeGroupsNested) {
  writeWorkspace();
  loadEditor();
  showPanel();
  // Groups off the entered path start collapsed; the blueprint row with groups starts open.
  EXPECT_EQ(tree().shownIds(), (QStringList{"my_blueprints_local", kAlpha, kGroupA, kGroupD, "blueprint_beta",
                                            "my_blueprints_market", "blueprint_gamma"}));
  doubleClick(kGroupA);  // a group with nested groups only opens
  doubleClick(kGroupB);
  EXPECT_EQ(tree().shownIds().mid(1, 5), (QStringList{kAlpha, kGroupA, kGroupB, kGroupC, kGroupD}));
  EXPECT_EQ(active(), std::nullopt) << "nothing was opened";

  // Names are the documents' text, never looked up.
  const BlueprintDocumentPtr labelled =
      document("beta")->copyWith({.metadata = Value::object({{"displayName", "template_label"}})});
  controller->workspaceService().documents().update([&](std::vector<BlueprintDocumentPtr>& documents) {
    for (BlueprintDocumentPtr& d : documents) {
      if (d->id() == "beta") d = labelled;
    }
  });
  testing::pumpEvents(2);
  QStringList texts;
  for (const TextWidget* text : tree().row("blueprint_beta")->findChildren<TextWidget*>()) texts << text->text();
  EXPECT_TRUE(texts.contains("template_label")) << texts.join('|').toStdString();
}

TEST_F(MyBlueprintPageTest, EmptyFoldersShowTheirRowAndOnlyTheLocalOneHasAMenu) {
  loadEditor();
  showPanel();
  EXPECT_EQ(tree().shownIds(), (QStringList{"my_blueprints_local", "my_blueprints_local_empty", "my_blueprints_market",
                                            "my_blueprints_market_empty"}));
  EXPECT_EQ(menuOf("my_blueprints_local"), (QStringList{"create", "import"}));
  EXPECT_EQ(menuOf("my_blueprints_market"), std::nullopt);
  EXPECT_EQ(menuOf("my_blueprints_local_empty"), std::nullopt);
}

TEST_F(MyBlueprintPageTest, EachBlueprintMenuHasItsItemsInOrder) {
  writeWorkspace();
  loadEditor();
  showPanel();
  EXPECT_EQ(menuOf(kAlpha), (QStringList{"create", "import", "export", "backtest", "debug", "mount_blueprint", "rename",
                                         "delete"}));
  // A market blueprint is neither imported into nor exported.
  EXPECT_EQ(menuOf("blueprint_gamma"),
            (QStringList{"create", "backtest", "debug", "mount_blueprint", "rename", "delete"}));
  // The labels carry their keys' shortcuts.
  const std::vector<ContextMenuItem>& items = page->menuHost()->menu()->items();
  EXPECT_EQ(items[0].label, "create");
  EXPECT_FALSE(items[0].shortcut.isEmpty());
}

TEST_F(MyBlueprintPageTest, ARefusedExportLeavesItsItemOut) {
  writeWorkspace();
  loadEditor<NoExportController>();
  showPanel();
  EXPECT_EQ(menuOf(kAlpha),
            (QStringList{"create", "import", "backtest", "debug", "mount_blueprint", "rename", "delete"}));
}

TEST_F(MyBlueprintPageTest, OpeningAGroupRowEntersItsChain) {
  writeWorkspace();
  loadEditor();
  showPanel();
  doubleClick(kGroupA);
  doubleClick(kGroupB);

  // The leaf of an inactive blueprint: its tab opens, then A, B and C are entered.
  doubleClick(kGroupC);
  EXPECT_EQ(active(), "alpha");
  EXPECT_EQ(scope(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(tree().shownIds().mid(1, 5), (QStringList{kAlpha, kGroupA, kGroupB, kGroupC, kGroupD}))
      << "the entered path stays open";

  // The same chain again: nothing happens (the selection a re-entry would reset stays).
  controller->selectCanvasGroup(QStringLiteral("A"));
  doubleClick(kGroupC);
  EXPECT_EQ(scope(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(controller->state().selectedCanvasGroupId.current(), "A");

  // Another chain of the active blueprint: all groups are left, then D entered.
  doubleClick(kGroupD);
  EXPECT_EQ(scope(), (QStringList{"D"}));

  // A blueprint row without groups opens it.
  doubleClick(QStringLiteral("blueprint_beta"));
  EXPECT_EQ(active(), "beta");
  EXPECT_TRUE(scope().isEmpty());
}

TEST_F(MyBlueprintPageTest, RenameSavesTheTypedNameAndCancelKeepsIt) {
  writeWorkspace();
  loadEditor();
  showPanel();
  answers->onShow = [](const AppAlert& alert) {
    auto* field = qobject_cast<InputWidget*>(alert.options.content);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->lineEditor()->text(), "Doc beta") << "prefilled with the display name";
    field->lineEditor()->setText(QStringLiteral("Renamed"));
  };
  answers->answers = {false, true};
  ASSERT_TRUE(menuOf("blueprint_beta"));
  choose(QStringLiteral("rename"));
  EXPECT_EQ(controller->blueprintDisplayName(*document("beta")), "Doc beta");
  ASSERT_TRUE(menuOf("blueprint_beta"));
  choose(QStringLiteral("rename"));
  settle();
  EXPECT_EQ(controller->blueprintDisplayName(*document("beta")), "Renamed");
  ASSERT_EQ(answers->shown.size(), 2u);
  EXPECT_EQ(answers->shown[1].options.title, "rename_blueprint");
  EXPECT_EQ(answers->shown[1].options.confirmText, "save");
}

TEST_F(MyBlueprintPageTest, DeleteAsksFirstAndOnlyAConfirmDeletes) {
  writeWorkspace();
  loadEditor();
  showPanel();
  answers->answers = {false, std::nullopt, true};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(menuOf("blueprint_beta"));
    choose(QStringLiteral("delete"));
    EXPECT_EQ(document("beta") != nullptr, i < 2) << i;
  }
  ASSERT_EQ(answers->shown.size(), 3u);
  EXPECT_EQ(answers->shown[0].options.title, "delete_blueprint");
  EXPECT_EQ(answers->shown[0].message, tr("confirm_delete_blueprint", {{"name", "Doc beta"}}));
  EXPECT_FALSE(tree().shownIds().contains("blueprint_beta"));
}

TEST_F(MyBlueprintPageTest, DeleteDoesNothingBeforeAnyClickThenAsksForTheClickedBlueprint) {
  writeWorkspace();
  loadEditor();
  showPanel();
  page->focusShortcutScope();
  QTest::keyClick(page->focusScope(), Qt::Key_Delete);
  settle();
  EXPECT_TRUE(answers->shown.empty());

  press(QStringLiteral("blueprint_beta"), Qt::LeftButton);
  QTest::keyClick(page->focusScope(), Qt::Key_Delete);
  settle();
  ASSERT_EQ(answers->shown.size(), 1u);
  EXPECT_EQ(answers->shown[0].message, tr("confirm_delete_blueprint", {{"name", "Doc beta"}}));
  EXPECT_TRUE(document("beta")) << "unanswered";
}

TEST_F(MyBlueprintPageTest, RightClicksOutsideTheTreeOpenTheFolderMenuInsideNothing) {
  writeWorkspace();
  loadEditor();
  showPanel();
  // Inside the tree's box, right of the rows: nothing.
  const QRect row = tree().rowBox(QStringLiteral("blueprint_beta"));
  rightClick(&tree(), QPoint(tree().width() - 3, row.center().y()));
  EXPECT_EQ(openMenu(), std::nullopt);
  // Below the tree's box: New and Import.
  QWidget* scroll = tree().parentWidget();
  const QPoint below(20, tree().geometry().bottom() + 40);
  ASSERT_LT(below.y(), scroll->height());
  rightClick(scroll, below);
  EXPECT_EQ(openMenu(), (QStringList{"create", "import"}));
  EXPECT_EQ(page->menuHost()->menu()->items()[0].label, "new_label");

  // On the templates tab a right click closes the menu.
  QTest::mouseClick(page->bottomTabs()->tab(1), Qt::LeftButton);
  ASSERT_TRUE(page->isShowingTemplates());
  rightClick(page->bottomTabs(), QPoint(200, 10));
  EXPECT_EQ(openMenu(), std::nullopt);
}

TEST_F(MyBlueprintPageTest, TheTopLineOpensUnderTheSelectedTab) {
  loadEditor();
  showPanel();
  const MyBlueprintBottomTabs& tabs = *page->bottomTabs();
  EXPECT_DOUBLE_EQ(tabs.linePainter().gapStart(), 8);
  EXPECT_DOUBLE_EQ(tabs.linePainter().gapWidth(), MyBlueprintBottomTabs::calcTabWidth("blueprint"));
  QTest::mouseClick(tabs.tab(1), Qt::LeftButton);
  EXPECT_EQ(facade->bottomTab().current(), MyBlueprintBottomTab::template_);
  EXPECT_DOUBLE_EQ(tabs.linePainter().gapStart(), 8 + MyBlueprintBottomTabs::calcTabWidth("blueprint") + 6);
  EXPECT_DOUBLE_EQ(tabs.linePainter().gapWidth(), MyBlueprintBottomTabs::calcTabWidth("template_label"));
  // Measured at 12 px semibold, a little wider than the drawn tab.
  EXPECT_GT(MyBlueprintBottomTabs::calcTabWidth("blueprint"), tabs.tab(0)->width());
}

TEST_F(MyBlueprintPageTest, CreatingFromATemplateEndsOnTheBlueprintTab) {
  loadEditor();
  showPanel();
  ASSERT_FALSE(facade->templateItems().empty());
  QTest::mouseClick(page->bottomTabs()->tab(1), Qt::LeftButton);
  ASSERT_TRUE(page->isShowingTemplates());
  ASSERT_EQ(page->templateCreateButtons().size(), facade->templateItems().size());
  answers->onShow = [](const AppAlert& alert) {
    qobject_cast<InputWidget*>(alert.options.content)->lineEditor()->setText(QStringLiteral("  From template "));
  };
  answers->answers = {true};
  QTest::mouseClick(page->templateCreateButtons().front(), Qt::LeftButton);
  settle();
  ASSERT_EQ(answers->shown.size(), 1u);
  EXPECT_EQ(answers->shown[0].options.title, "create_blueprint_from_template");
  EXPECT_FALSE(page->isShowingTemplates());
  ASSERT_TRUE(active());
  EXPECT_EQ(controller->blueprintDisplayName(*document(*active())), "From template");
  EXPECT_TRUE(tree().shownIds().contains(QStringLiteral("blueprint_") + *active()));
}

TEST_F(MyBlueprintPageTest, ABuiltInTemplateShowsItsOwnTextsAndAnyOtherItsFilesAsWritten) {
  Translation::ensureRegistered();
  loadEditor();
  showPanel();
  const auto none = [] { return BlueprintDocumentPtr(); };
  // The second names itself like a translation key: it stays as written.
  facade->templateItems().assign({{QStringLiteral("tpl_demo_grid_trading"), QStringLiteral("网格交易 (file)"),
                                   QStringLiteral("from the file"), none},
                                  {QStringLiteral("my_template"), QStringLiteral("cancel"),
                                   QStringLiteral("blueprint_template_demo_grid_trading_name"), none}});
  QTest::mouseClick(page->bottomTabs()->tab(1), Qt::LeftButton);
  ASSERT_TRUE(page->isShowingTemplates());
  auto shown = [&](const QString& id) {
    QStringList texts;
    auto* card = page->findChild<QWidget*>(QStringLiteral("template_card_") + id);
    if (card == nullptr) return texts;
    for (const TextWidget* text : card->findChildren<TextWidget*>()) texts << text->text();
    return texts;
  };
  EXPECT_EQ(shown("tpl_demo_grid_trading").mid(0, 2),
            (QStringList{tr("blueprint_template_demo_grid_trading_name"), tr("blueprint_template_demo_grid_trading_desc")}));
  EXPECT_EQ(shown("my_template").mid(0, 2),
            (QStringList{QStringLiteral("cancel"), QStringLiteral("blueprint_template_demo_grid_trading_name")}));
}

TEST_F(MyBlueprintPageTest, TheCreateItemAsksWithoutATemplateAndABlankNameGivesTheDefault) {
  loadEditor();
  showPanel();
  answers->onShow = [](const AppAlert& alert) {
    qobject_cast<InputWidget*>(alert.options.content)->lineEditor()->setText(QStringLiteral("   "));
  };
  answers->answers = {true};
  ASSERT_TRUE(menuOf("my_blueprints_local"));
  choose(QStringLiteral("create"));
  ASSERT_EQ(answers->shown.size(), 1u);
  EXPECT_EQ(answers->shown[0].options.title, "new_blueprint");
  ASSERT_TRUE(active());
  EXPECT_EQ(controller->blueprintDisplayName(*document(*active())), tr("new_blueprint_default_name"));
}

TEST_F(MyBlueprintPageTest, ATreeLaunchOpensTheRowsTabAndTakesTheCanvasBusyFlag) {
  writeWorkspace();
  loadEditor();
  BlueprintCanvasController& canvas =
      ServiceRegistry::instance().put(std::make_unique<BlueprintCanvasController>(*controller));
  showPanel();
  canvas.quickBacktestLaunching().set(true);  // a launch runs already
  const size_t logs = controller->logRecords().size();
  ASSERT_TRUE(menuOf("blueprint_beta"));
  choose(QStringLiteral("backtest"));
  EXPECT_EQ(active(), "beta");
  EXPECT_TRUE(canvas.quickBacktestLaunching().current());
  EXPECT_EQ(controller->logRecords().size(), logs) << "no compile was started";
  EXPECT_TRUE(answers->shown.empty());
}

// The trend template mounted on paper and running.
class MyBlueprintRunningMountTest : public MyBlueprintPageTest {
 protected:
  void SetUp() override {
    MyBlueprintPageTest::SetUp();
    BlueprintLiveRuntimeManager::Options o;
    o.gateway = &candles;
    o.services = std::make_shared<NoOrderServices>();
    o.bindingServices = bindingServices;
    o.notificationServices = std::make_shared<RecordingNotifications>();
    const QString folder = workspaceDir();
    o.logFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, o);
    candles.blank = true;
  }
  FakeRuntimeGateway gateway;
  CandleGateway candles{gateway, *time};
};

TEST_F(MyBlueprintRunningMountTest, TheDeleteQuestionSaysHowManyMountsRunOn) {
  const BlueprintDocumentPtr trend = trendTemplate();
  ASSERT_TRUE(trend);
  writeBlueprint(trend, workspaceDir());
  loadEditor();
  BlueprintTradeMount mount;
  mount.id = QStringLiteral("m1");
  mount.blueprintId = trend->id();
  mount.symbol = QStringLiteral("BTCUSDT");
  mount.marketType = BlueprintTradeMountMarketType::futures;
  awaitSync(store->upsert(mount));
  ASSERT_TRUE(awaitSync(controller->startTradeMount(QStringLiteral("m1"))));
  showPanel();

  answers->answers = {true};
  ASSERT_TRUE(menuOf(QStringLiteral("blueprint_") + trend->id()));
  choose(QStringLiteral("delete"));
  ASSERT_EQ(answers->shown.size(), 1u);
  const QString name = controller->blueprintDisplayName(*trend);
  EXPECT_EQ(answers->shown[0].message,
            tr("confirm_delete_blueprint", {{"name", name}}) + u'\n' +
                tr("confirm_delete_blueprint_running_mounts", {{"count", "1"}}));
  EXPECT_FALSE(document(trend->id()));
  EXPECT_TRUE(controller->isTradeMountRunning(QStringLiteral("m1"))) << "deleting stops no mount";
}

}  // namespace
}  // namespace kw::test
