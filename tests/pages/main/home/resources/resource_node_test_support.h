#pragma once

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/scheduler.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/tables/collapsible_tree.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/main/home/resources/resource_tree_host.h"
#include "support/await_sync.h"
#include "support/held_answers.h"
#include "support/scoped_locale.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace kw::test {

// The kit's alert as a script: each alert is recorded and closed with the
// next answer (none when the script is empty), at once unless held.
class ScriptedAlerts : public AppAlertPresenter, public HeldAnswers {
 public:
  QCoro::Task<std::optional<bool>> present(QPointer<QObject>, AppAlert alert) override {
    shownCount += 1;
    content = alert.options.content;
    co_await gate();
    std::optional<bool> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    if (answer == true && alert.options.onConfirm) alert.options.onConfirm();
    shown.push_back(std::move(alert));
    co_return answer;
  }
  QStringList messages() const {
    QStringList out;
    for (const AppAlert& a : shown) out << a.message;
    return out;
  }

  std::deque<std::optional<bool>> answers;
  std::vector<AppAlert> shown;  // once answered
  int shownCount = 0;
  QPointer<QObject> content;  // of the latest alert, while it is open
};

// The page as the node families see it: a shown view, and a record of the
// bound handler maps, the opened menus and the menu closings.
class FakeTreeHost : public ResourceTreeHost {
 public:
  BlueprintController* blueprintRootOrNull() override { return editor; }
  void bindCommands(ShortcutBridgeHandlers::Map handlers) override { bound.push_back(std::move(handlers)); }
  void showContextMenu(QPointF, std::vector<ContextMenuItem> items) override { menus.push_back(std::move(items)); }
  void closeContextMenu() override { ++menuClosings; }
  QWidget* view() override { return page.get(); }

  QStringList boundCommands() const {
    if (bound.empty()) return {};
    QStringList keys = bound.back().keys();
    keys.sort();
    return keys;
  }
  QStringList menuIds() const {
    QStringList ids;
    if (!menus.empty()) {
      for (const ContextMenuItem& item : menus.back()) ids << item.id;
    }
    return ids;
  }
  const ContextMenuItem* menuItem(const QString& id) const {
    if (menus.empty()) return nullptr;
    for (const ContextMenuItem& item : menus.back()) {
      if (item.id == id) return &item;
    }
    return nullptr;
  }
  // Runs a bound command as the shortcut bridge would, to its end.
  void run(const QString& command) {
    ASSERT_FALSE(bound.empty());
    ASSERT_TRUE(bound.back().contains(command)) << command.toStdString();
    awaitSync(bound.back().value(command)());
  }

  BlueprintController* editor = nullptr;
  std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
  std::vector<ShortcutBridgeHandlers::Map> bound;
  std::vector<std::vector<ContextMenuItem>> menus;
  int menuClosings = 0;
};

// A mount store and runtime manager over a temporary folder, and the
// editor's controller over them.
struct MountStoreFolder {
  MountStoreFolder() {
    store = makeStore();
    awaitSync(store->load());
    BlueprintLiveRuntimeManager::Options options;
    const QString path = folder.path();
    options.logFolder = [path]() -> QCoro::Task<QString> { co_return QString(path); };
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, options);
  }
  std::unique_ptr<BlueprintTradeMountService> makeStore() const {
    const QString path = folder.path();
    return std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); });
  }
  // The mounts as a new process reads them from the folder.
  std::vector<BlueprintTradeMount> reread() const {
    auto fresh = makeStore();
    awaitSync(fresh->load());
    return fresh->mounts().items();
  }

  QTemporaryDir folder;
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
};

// An editor that records what the tree asks of it.
class RecordingEditor : public BlueprintController {
 public:
  using BlueprintController::BlueprintController;

  BlueprintDocumentPtr blueprintById(const QString& id) const override {
    calls << QStringLiteral("blueprintById:") + id;
    return known;
  }
  bool canExportBlueprint(const QString& id) const override { return id != notExportable; }
  QCoro::Task<void> exportBlueprint(QString id) override {
    calls << QStringLiteral("export:") + id;
    co_return;
  }
  QCoro::Task<void> importBlueprint(QObject*) override {
    calls << QStringLiteral("import");
    co_return;
  }
  QCoro::Task<void> renameBlueprint(QString id, QString name) override {
    calls << QStringLiteral("rename:") + id + u'=' + name;
    co_return;
  }
  QCoro::Task<void> deleteBlueprint(QString id) override {
    calls << QStringLiteral("delete:") + id;
    co_return;
  }
  void openBlueprintTab(const QString& id) override { calls << QStringLiteral("openTab:") + id; }
  QCoro::Task<bool> validateBacktestLaunchCompile(QObject*) override {
    calls << QStringLiteral("compileBacktest");
    co_return compiles;
  }
  QCoro::Task<bool> validateBlueprintTradeMountCompile(QString id, QObject*) override {
    calls << QStringLiteral("compileMount:") + id;
    co_return compiles;
  }
  QString backtestChartSymbolFor(const QString&) const override { return replaySymbol; }
  QString activeExecutionInterval() const override { return interval; }
  QString activeExecutionMarketType() const override { return marketType; }
  QString activeExecutionContractMode() const override { return QStringLiteral("COIN"); }
  double activeExecutionInitialCapital() const override { return 1000; }
  double activeExecutionMargin() const override { return 50; }
  double activeExecutionLeverage() const override { return 20; }
  QCoro::Task<bool> saveTradeMount(BlueprintTradeMount mount) override {
    calls << QStringLiteral("save:") + mount.id;
    saved.push_back(mount);
    co_return true;
  }
  QCoro::Task<bool> startTradeMount(QString id) override {
    calls << QStringLiteral("start:") + id;
    co_return starts;
  }
  QCoro::Task<void> stopTradeMount(QString id) override {
    calls << QStringLiteral("stop:") + id;
    co_return;
  }
  QCoro::Task<void> reloadTradeMountBlueprint(QString id) override {
    calls << QStringLiteral("reload:") + id;
    co_return;
  }
  QCoro::Task<void> deleteTradeMount(QString id) override {
    calls << QStringLiteral("deleteMount:") + id;
    co_return;
  }

  mutable QStringList calls;
  BlueprintDocumentPtr known;
  QString notExportable;
  QString replaySymbol;
  QString interval = QStringLiteral("15m");
  QString marketType = QStringLiteral("futures");
  bool compiles = true;
  bool starts = true;
  std::vector<BlueprintTradeMount> saved;
};

// A tree of the nodes in a shown window, driven with real pointer events,
// on the manual clock, with the alerts scripted.
class ResourceTreeFixture : public ::testing::Test {
 public:
  void SetUp() override {
    Translation::ensureRegistered();
    AppAlertDialog::installPresenter(alerts);
    host.page->resize(360, 600);
    host.page->show();
  }
  void TearDown() override { AppAlertDialog::installPresenter(nullptr); }

  CollapsibleTree* show(std::vector<CollapsibleTreeNode> nodes) {
    delete tree;
    tree = new CollapsibleTree({.nodes = std::move(nodes)}, host.page.get());
    tree->resizeToWidth(360);
    tree->show();
    testing::pumpEvents(3);
    return tree;
  }
  void press(const QString& id, Qt::MouseButton button = Qt::LeftButton) {
    const QPoint at = tree->rowBox(id).center();
    QWidget* under = tree->childAt(at);
    QWidget* target = under != nullptr ? under : tree;
    QTest::mousePress(target, button, {}, target->mapFrom(tree, at));
    QTest::mouseRelease(target, button, {}, target->mapFrom(tree, at));
  }
  void doubleClick(const QString& id) {
    const QPoint at = tree->rowBox(id).center();
    QWidget* under = tree->childAt(at);
    QWidget* target = under != nullptr ? under : tree;
    const QPoint local = target->mapFrom(tree, at);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    QTest::mouseDClick(target, Qt::LeftButton, {}, local);
    QTest::mouseRelease(target, Qt::LeftButton, {}, local);
  }

  ScopedLocale locale{kLocaleEnUs};
  ScopedManualTime time{1'700'000'000'000};
  std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
  FakeTreeHost host;
  CollapsibleTree* tree = nullptr;
};

}  // namespace kw::test
