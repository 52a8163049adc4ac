#include "pages/window/shortcuts/market_price_shortcut_bridge.h"

#include "shell/shortcuts/app_shortcut_host.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "foundation/scheduler.h"
#include "support/await_sync.h"
#include "window_shortcuts_test_support.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::ReportedErrors;
using testing::WindowShortcutsTest;

ShortcutBridgeHandlers::Action note(QStringList& log, const QString& what) {
  return [&log, what]() -> QCoro::Task<void> {
    log.push_back(what);
    co_return;
  };
}

TEST_F(WindowShortcutsTest, InstallingHandlersReplacesTheWholeMapAndBumpsTheCommandRevision) {
  QStringList log;
  const int before = commands_->revision().current();
  MarketPriceShortcutBridge::setHandlers({{"market_price.depth.open", note(log, "depth BTC")},
                                          {"market_price.sort.price", note(log, "sort")}});
  EXPECT_EQ(commands_->revision().current(), before + 1);
  EXPECT_TRUE(MarketPriceShortcutBridge::canExecute("market_price.depth.open"));

  MarketPriceShortcutBridge::setHandlers({{"market_price.depth.open", note(log, "depth ETH")}});
  EXPECT_EQ(commands_->revision().current(), before + 2);
  EXPECT_FALSE(MarketPriceShortcutBridge::canExecute("market_price.sort.price"));
  // The key maps do not change with a bridge.
  EXPECT_EQ(shortcuts_->revision().current(), 1);

  EXPECT_TRUE(test::awaitSync(commands_->executeCommand("market_price.depth.open", nullptr)));
  // Not installed: the guard says no, silently.
  EXPECT_FALSE(test::awaitSync(commands_->executeCommand("market_price.sort.price", nullptr)));
  EXPECT_EQ(log, QStringList{"depth ETH"});
  // Each bridge has a map of its own.
  EXPECT_FALSE(BlueprintToolbarShortcutBridge::canExecute("market_price.depth.open"));
}

TEST(ShortcutBridge, WorksWithoutACommandService) {
  ServiceRegistry::instance().reset();
  QStringList log;
  BlueprintToolbarShortcutBridge::setHandlers({{"blueprint.toolbar.save", note(log, "save")}});
  test::awaitSync(BlueprintToolbarShortcutBridge::execute("blueprint.toolbar.save"));
  test::awaitSync(BlueprintToolbarShortcutBridge::execute("blueprint.toolbar.open"));
  EXPECT_EQ(log, QStringList{"save"});
  BlueprintToolbarShortcutBridge::setHandlers({});
}

TEST_F(WindowShortcutsTest, AnActionReplacedWhileItRunsFinishes) {
  ScopedManualTime time;
  QStringList log;
  FuturesPositionShortcutBridge::setHandlers({{"futures.position.close_all", [&log]() -> QCoro::Task<void> {
                                                 log.push_back("closing");
                                                 co_await scheduler().delay(100);
                                                 log.push_back("closed");
                                               }}});
  std::optional<bool> result;
  auto press = [&]() -> QCoro::Task<void> {
    result = co_await commands_->executeCommand("futures.position.close_all", nullptr);
  };
  auto running = press();
  // The page moves on to another row while the close still awaits.
  FuturesPositionShortcutBridge::setHandlers({});
  EXPECT_EQ(log, QStringList{"closing"});
  time->advance(100);
  EXPECT_EQ(log, (QStringList{"closing", "closed"}));
  EXPECT_EQ(result, true);
}

TEST_F(WindowShortcutsTest, AFailingActionIsReportedAndGivesFalse) {
  ReportedErrors errors;
  ResourceManagementShortcutBridge::setHandlers({{"resource.blueprint.rename", []() -> QCoro::Task<void> {
                                                    throw Error("rename failed");
                                                    co_return;
                                                  }}});
  EXPECT_FALSE(test::awaitSync(commands_->executeCommand("resource.blueprint.rename", nullptr)));
  EXPECT_EQ(errors.lines, QStringList{"while executing command \"resource.blueprint.rename\": rename failed"});
}

// Delete in the resource tree follows what the page installed last.
TEST_F(WindowShortcutsTest, DeleteInTheResourceTreeActsOnTheLastSelection) {
  QWidget window;
  auto* focus = new QWidget;
  focus->setFocusPolicy(Qt::StrongFocus);
  auto* tree = new AppShortcutHost(focus, WindowShortcutScopes::withGlobal(WindowShortcutScopes::resourceManagement()));
  auto* root = new AppShortcutHost(tree, {WindowShortcutScopes::global()}, Value::map(), &window);
  (new QVBoxLayout(&window))->addWidget(root);
  window.show();
  QStringList log;

  // Nothing selected since start-up: nothing happens.
  QTest::keyClick(focus, Qt::Key_Delete);
  EXPECT_TRUE(log.isEmpty());

  ResourceManagementShortcutBridge::setHandlers({{"resource.blueprint_mount.toggle", note(log, "toggle mount")},
                                                 {"resource.delete", note(log, "delete mount")}});
  QTest::keyClick(focus, Qt::Key_Delete);
  ResourceManagementShortcutBridge::setHandlers({{"resource.blueprint.rename", note(log, "rename blueprint")},
                                                 {"resource.delete", note(log, "delete blueprint")}});
  QTest::keyClick(focus, Qt::Key_Delete);
  // The mount's toggle went with its selection.
  QTest::keyClick(focus, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(log, (QStringList{"delete mount", "delete blueprint"}));
}

}  // namespace
}  // namespace kw
