#include "pages/window/shortcuts/window_shortcuts.h"

#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/app_shortcut_host.h"
#include "window_shortcuts_test_support.h"

#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw {
namespace {

using testing::WindowShortcutsTest;

constexpr auto C = Qt::ControlModifier;
constexpr auto CS = Qt::ControlModifier | Qt::ShiftModifier;
constexpr auto CA = Qt::ControlModifier | Qt::AltModifier;
constexpr auto NONE = Qt::NoModifier;

// The default shortcuts: scope, command, the Linux key press, and the
// labels on macOS and on Windows and Linux.
struct Row {
  const char* scope;
  const char* command;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* macLabel;
  const char* label;
};

const std::vector<Row> kTable{
    {"global", "order.create", Qt::Key_N, C, "⌘N", "Ctrl+N"},
    {"chart", "chart.depth.open", Qt::Key_D, C, "⌘D", "Ctrl+D"},
    {"chart", "chart.blueprint.mount", Qt::Key_B, CS, "⇧⌘B", "Ctrl+Shift+B"},
    {"chart", "chart.quick_trade.toggle", Qt::Key_T, CS, "⇧⌘T", "Ctrl+Shift+T"},
    {"chart", "chart.pointer.mouse", Qt::Key_1, C, "⌘1", "Ctrl+1"},
    {"chart", "chart.pointer.crosshair", Qt::Key_2, C, "⌘2", "Ctrl+2"},
    {"chart", "chart.tool.measure", Qt::Key_M, CS, "⇧⌘M", "Ctrl+Shift+M"},
    {"chart", "chart.drawings.clear", Qt::Key_X, CS, "⇧⌘X", "Ctrl+Shift+X"},
    {"chart", "chart.zoom_in", Qt::Key_Equal, C, "⌘=", "Ctrl+="},
    {"chart", "chart.zoom_out", Qt::Key_Minus, C, "⌘-", "Ctrl+-"},
    {"chart", "chart.grid.toggle", Qt::Key_G, C, "⌘G", "Ctrl+G"},
    {"chart", "chart.volume.toggle", Qt::Key_V, CS, "⇧⌘V", "Ctrl+Shift+V"},
    {"chart", "chart.order_lines.toggle", Qt::Key_O, CS, "⇧⌘O", "Ctrl+Shift+O"},
    {"chart", "chart.arrange.grid", Qt::Key_G, CA, "⌥⌘G", "Ctrl+Alt+G"},
    {"chart", "chart.arrange.column", Qt::Key_C, CA, "⌥⌘C", "Ctrl+Alt+C"},
    {"chart", "chart.move_to_latest", Qt::Key_L, CS, "⇧⌘L", "Ctrl+Shift+L"},
    {"chart", "chart.auto_trading.toggle", Qt::Key_A, CS, "⇧⌘A", "Ctrl+Shift+A"},
    {"chart", "chart.indicators", Qt::Key_I, C, "⌘I", "Ctrl+I"},
    {"chart", "chart.refresh", Qt::Key_R, C, "⌘R", "Ctrl+R"},
    {"chart", "chart.image.save", Qt::Key_S, C, "⌘S", "Ctrl+S"},
    {"chart", "chart.settings", Qt::Key_Comma, C, "⌘,", "Ctrl+,"},
    {"resource_management", "resource.blueprint.import", Qt::Key_I, CS, "⇧⌘I", "Ctrl+Shift+I"},
    {"resource_management", "resource.blueprint.backtest", Qt::Key_B, CA, "⌥⌘B", "Ctrl+Alt+B"},
    {"resource_management", "resource.blueprint.mount", Qt::Key_B, CS, "⇧⌘B", "Ctrl+Shift+B"},
    {"resource_management", "resource.blueprint.rename", Qt::Key_R, CS, "⇧⌘R", "Ctrl+Shift+R"},
    {"resource_management", "resource.blueprint.export", Qt::Key_E, CS, "⇧⌘E", "Ctrl+Shift+E"},
    {"resource_management", "resource.delete", Qt::Key_Delete, NONE, "Delete", "Delete"},
    {"resource_management", "resource.blueprint_mount.toggle", Qt::Key_Return, C, "⌘Enter", "Ctrl+Enter"},
    {"resource_management", "resource.blueprint_mount.reload", Qt::Key_R, CA, "⌥⌘R", "Ctrl+Alt+R"},
    {"resource_management", "resource.blueprint_mount.edit", Qt::Key_E, CA, "⌥⌘E", "Ctrl+Alt+E"},
    {"page", "futures.position.close_all", Qt::Key_C, CS, "⇧⌘C", "Ctrl+Shift+C"},
    {"page", "futures.position.partial_close", Qt::Key_P, CS, "⇧⌘P", "Ctrl+Shift+P"},
    {"page", "futures.position.tp_sl", Qt::Key_S, CS, "⇧⌘S", "Ctrl+Shift+S"},
    {"page", "futures.position.depth.open", Qt::Key_D, C, "⌘D", "Ctrl+D"},
    {"page", "futures.position.chart.view", Qt::Key_K, CS, "⇧⌘K", "Ctrl+Shift+K"},
    {"my_blueprint", "my_blueprint.create", Qt::Key_N, CS, "⇧⌘N", "Ctrl+Shift+N"},
    {"my_blueprint", "my_blueprint.import", Qt::Key_I, CS, "⇧⌘I", "Ctrl+Shift+I"},
    {"my_blueprint", "my_blueprint.export", Qt::Key_E, CS, "⇧⌘E", "Ctrl+Shift+E"},
    {"my_blueprint", "my_blueprint.backtest", Qt::Key_B, CA, "⌥⌘B", "Ctrl+Alt+B"},
    {"my_blueprint", "my_blueprint.debug", Qt::Key_D, CA, "⌥⌘D", "Ctrl+Alt+D"},
    {"my_blueprint", "my_blueprint.mount", Qt::Key_B, CS, "⇧⌘B", "Ctrl+Shift+B"},
    {"my_blueprint", "my_blueprint.rename", Qt::Key_R, CS, "⇧⌘R", "Ctrl+Shift+R"},
    {"my_blueprint", "my_blueprint.delete", Qt::Key_Delete, NONE, "Delete", "Delete"},
    {"market_price", "market_price.chart.open", Qt::Key_K, CS, "⇧⌘K", "Ctrl+Shift+K"},
    {"market_price", "market_price.depth.open", Qt::Key_D, C, "⌘D", "Ctrl+D"},
    {"market_price", "market_price.favorite.toggle", Qt::Key_F, CS, "⇧⌘F", "Ctrl+Shift+F"},
    {"market_price", "market_price.sort.price", Qt::Key_P, CA, "⌥⌘P", "Ctrl+Alt+P"},
    {"market_price", "market_price.sort.change", Qt::Key_R, CA, "⌥⌘R", "Ctrl+Alt+R"},
    {"market_price", "market_price.sort.volume", Qt::Key_V, CA, "⌥⌘V", "Ctrl+Alt+V"},
    {"blueprint_toolbar", "blueprint.toolbar.new", Qt::Key_N, CA, "⌥⌘N", "Ctrl+Alt+N"},
    {"blueprint_toolbar", "blueprint.toolbar.open", Qt::Key_O, CA, "⌥⌘O", "Ctrl+Alt+O"},
    {"blueprint_toolbar", "blueprint.toolbar.save", Qt::Key_S, C, "⌘S", "Ctrl+S"},
    {"blueprint_toolbar", "blueprint.toolbar.background_board.toggle", Qt::Key_B, CA, "⌥⌘B", "Ctrl+Alt+B"},
    {"blueprint_toolbar", "blueprint.toolbar.zoom_in", Qt::Key_Equal, CA, "⌥⌘=", "Ctrl+Alt+="},
    {"blueprint_toolbar", "blueprint.toolbar.zoom_reset", Qt::Key_0, CA, "⌥⌘0", "Ctrl+Alt+0"},
    {"blueprint_toolbar", "blueprint.toolbar.zoom_out", Qt::Key_Minus, CA, "⌥⌘-", "Ctrl+Alt+-"},
    {"blueprint_toolbar", "blueprint.toolbar.backtest.toggle", Qt::Key_Return, CA, "⌥⌘Enter", "Ctrl+Alt+Enter"},
    {"blueprint_toolbar", "blueprint.toolbar.debug.open", Qt::Key_J, CA, "⌥⌘J", "Ctrl+Alt+J"},
    {"blueprint_toolbar", "blueprint.toolbar.group.exit", Qt::Key_U, CA, "⌥⌘U", "Ctrl+Alt+U"},
};

const std::vector<ShortcutScope> kPageScopes{
    WindowShortcutScopes::chart(),       WindowShortcutScopes::resourceManagement(),
    WindowShortcutScopes::page(),        WindowShortcutScopes::myBlueprint(),
    WindowShortcutScopes::marketPrice(), WindowShortcutScopes::blueprintToolbar(),
};

TEST_F(WindowShortcutsTest, RegistersTheWholeTableInOrderWithOneRevisionEach) {
  ASSERT_EQ(kTable.size(), 59u);
  EXPECT_EQ(commands_->revision().current(), 1);
  EXPECT_EQ(shortcuts_->revision().current(), 1);
  const QStringList commandIds = commands_->commandIds();
  const QStringList shortcutIds = shortcuts_->shortcutIds();
  ASSERT_EQ(commandIds.size(), 59);
  ASSERT_EQ(shortcutIds.size(), 59);

  int guarded = 0;
  for (size_t i = 0; i < kTable.size(); ++i) {
    const Row& row = kTable[i];
    SCOPED_TRACE(row.command);
    EXPECT_EQ(commandIds[int(i)], row.command);
    EXPECT_EQ(shortcutIds[int(i)], QString::fromLatin1(row.command) + ".shortcut");
    const ShortcutDefinition* d = shortcuts_->shortcut(shortcutIds[int(i)]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->commandId, row.command);
    EXPECT_EQ(d->scope.id, row.scope);
    EXPECT_EQ(d->scope.priority, QString::fromLatin1(row.scope) == "global" ? 0 : 20);
    EXPECT_TRUE(d->enabled);
    EXPECT_EQ(d->activators.size(), 3u);
    EXPECT_EQ(
        ShortcutService::formatActivator(*d->activatorFor(AppShortcutPlatform::macos), AppShortcutPlatform::macos),
        row.macLabel);
    EXPECT_EQ(
        ShortcutService::formatActivator(*d->activatorFor(AppShortcutPlatform::windows), AppShortcutPlatform::windows),
        row.label);
    EXPECT_EQ(
        ShortcutService::formatActivator(*d->activatorFor(AppShortcutPlatform::linux), AppShortcutPlatform::linux),
        row.label);
    if (commands_->command(row.command)->canExecute) ++guarded;
  }
  // The 38 bridged commands ask their bridge; the 21 others always run.
  EXPECT_EQ(guarded, 38);
}

TEST(WindowShortcutsRegistration, WithoutBothServicesNothingIsRegistered) {
  ServiceRegistry::instance().reset();
  auto& commands = ServiceRegistry::instance().put(std::make_unique<CommandService>());
  registerWindowShortcuts();
  EXPECT_TRUE(commands.commandIds().isEmpty());
  EXPECT_EQ(commands.revision().current(), 0);
  ServiceRegistry::instance().reset();
}

struct CommandRun {
  QString commandId;
  QString where;
};

// A window like the terminal's: the root host (global only) and, inside it,
// a page host listing global and one page scope. Every command only
// records that it ran and where.
class WindowShortcutKeysTest : public WindowShortcutsTest {
 protected:
  void SetUp() override {
    WindowShortcutsTest::SetUp();
    std::vector<CommandDefinition> recorders;
    for (const QString& id : commands_->commandIds()) {
      recorders.push_back({id,
                           [this, id](CommandContext c) -> QCoro::Task<void> {
                             runs_.push_back({id, c.arguments.value("where").toString()});
                             co_return;
                           },
                           {}});
    }
    commands_->registerCommands(recorders);
  }

  // The focusable widget inside the page host (or inside the root when no
  // page scope is given).
  QWidget* build(std::optional<ShortcutScope> pageScope) {
    window_ = std::make_unique<QWidget>();
    auto* focus = new QWidget;
    focus->setFocusPolicy(Qt::StrongFocus);
    QWidget* content = focus;
    if (pageScope) {
      content =
          new AppShortcutHost(focus, WindowShortcutScopes::withGlobal(*pageScope), Value::object({{"where", "page"}}));
    }
    auto* root = new AppShortcutHost(content, {WindowShortcutScopes::global()}, Value::object({{"where", "root"}}),
                                     window_.get());
    (new QVBoxLayout(window_.get()))->addWidget(root);
    window_->show();
    return focus;
  }

  std::vector<CommandRun> press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    runs_.clear();
    QTest::keyClick(target, key, modifiers);
    return runs_;
  }

  std::unique_ptr<QWidget> window_;
  std::vector<CommandRun> runs_;
};

// The command a combination must run in a host with global and this scope:
// the scope's own binding, else the global one, else none.
std::optional<QString> expectedCommand(const QString& scopeId, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  for (const QString& wanted : {scopeId, QStringLiteral("global")}) {
    for (const Row& row : kTable) {
      if (row.scope == wanted && row.key == key && row.modifiers == modifiers) return QString::fromLatin1(row.command);
    }
  }
  return std::nullopt;
}

TEST_F(WindowShortcutKeysTest, EveryCombinationRunsItsCommandInEveryScope) {
  std::vector<std::optional<ShortcutScope>> hosts{std::nullopt};
  for (const ShortcutScope& scope : kPageScopes) hosts.push_back(scope);
  int ran = 0;
  for (const std::optional<ShortcutScope>& scope : hosts) {
    QWidget* focus = build(scope);
    const QString scopeId = scope ? scope->id : QStringLiteral("global");
    const QString where = scope ? QStringLiteral("page") : QStringLiteral("root");
    for (const Row& combination : kTable) {
      SCOPED_TRACE((scopeId + " / " + combination.label).toStdString());
      const std::vector<CommandRun> runs = press(focus, combination.key, combination.modifiers);
      const std::optional<QString> expected = expectedCommand(scopeId, combination.key, combination.modifiers);
      if (!expected) {
        EXPECT_TRUE(runs.empty());
        continue;
      }
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].commandId, *expected);
      EXPECT_EQ(runs[0].where, where);
      ++ran;
    }
  }
  // Presses of a combination the host binds, summed over the seven hosts
  // (1 + 26 + 19 + 9 + 17 + 11 + 14): keys of other scopes ran nothing.
  EXPECT_EQ(ran, 97);
}

TEST_F(WindowShortcutKeysTest, SharedCombinationsGoToTheScopeOfTheFocusedPage) {
  struct Case {
    std::optional<ShortcutScope> scope;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* command;  // nullptr: nothing runs
  };
  const std::vector<Case> cases{
      {WindowShortcutScopes::resourceManagement(), Qt::Key_Delete, NONE, "resource.delete"},
      {WindowShortcutScopes::myBlueprint(), Qt::Key_Delete, NONE, "my_blueprint.delete"},
      {WindowShortcutScopes::chart(), Qt::Key_Delete, NONE, nullptr},
      {std::nullopt, Qt::Key_Delete, NONE, nullptr},
      {WindowShortcutScopes::chart(), Qt::Key_S, C, "chart.image.save"},
      {WindowShortcutScopes::blueprintToolbar(), Qt::Key_S, C, "blueprint.toolbar.save"},
      {WindowShortcutScopes::chart(), Qt::Key_D, C, "chart.depth.open"},
      {WindowShortcutScopes::page(), Qt::Key_D, C, "futures.position.depth.open"},
      {WindowShortcutScopes::marketPrice(), Qt::Key_D, C, "market_price.depth.open"},
      {WindowShortcutScopes::marketPrice(), Qt::Key_N, C, "order.create"},
      // Delete with a modifier is no Delete shortcut.
      {WindowShortcutScopes::resourceManagement(), Qt::Key_Delete, Qt::ShiftModifier, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command ? c.command : "nothing");
    QWidget* focus = build(c.scope);
    const std::vector<CommandRun> runs = press(focus, c.key, c.modifiers);
    if (!c.command) {
      EXPECT_TRUE(runs.empty());
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].commandId, c.command);
  }
}

TEST_F(WindowShortcutKeysTest, APageHostInsideAnotherPassesOnWhatItDoesNotBind) {
  // The market price list inside the chart board: its own Ctrl+D wins, the
  // board's Ctrl+G and the root's arguments are reached from inside it.
  window_ = std::make_unique<QWidget>();
  auto* focus = new QWidget;
  focus->setFocusPolicy(Qt::StrongFocus);
  auto* list = new AppShortcutHost(focus, WindowShortcutScopes::withGlobal(WindowShortcutScopes::marketPrice()),
                                   Value::object({{"where", "list"}}));
  auto* board = new AppShortcutHost(list, WindowShortcutScopes::withGlobal(WindowShortcutScopes::chart()),
                                    Value::object({{"where", "board"}}));
  auto* root =
      new AppShortcutHost(board, {WindowShortcutScopes::global()}, Value::object({{"where", "root"}}), window_.get());
  (new QVBoxLayout(window_.get()))->addWidget(root);
  window_->show();

  std::vector<CommandRun> runs = press(focus, Qt::Key_D, C);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandId, "market_price.depth.open");
  EXPECT_EQ(runs[0].where, "list");

  runs = press(focus, Qt::Key_G, C);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandId, "chart.grid.toggle");
  EXPECT_EQ(runs[0].where, "board");

  // Global: the nearest host binds it too, so it runs with that host's
  // arguments.
  runs = press(focus, Qt::Key_N, C);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandId, "order.create");
  EXPECT_EQ(runs[0].where, "list");

  EXPECT_TRUE(press(focus, Qt::Key_Delete, NONE).empty());
}

TEST_F(WindowShortcutsTest, PageLabelsComeFromTheirOwnScope) {
  EXPECT_EQ(marketPriceShortcutLabel("market_price.depth.open"), "Ctrl+D");
  EXPECT_EQ(futuresPositionShortcutLabel("futures.position.tp_sl"), "Ctrl+Shift+S");
  EXPECT_EQ(resourceManagementShortcutLabel("resource.delete"), "Delete");
  EXPECT_EQ(myBlueprintShortcutLabel("my_blueprint.delete"), "Delete");
  // A command of another scope has no label in the page's scope.
  EXPECT_EQ(marketPriceShortcutLabel("chart.depth.open"), std::nullopt);
  EXPECT_EQ(myBlueprintShortcutLabel("resource.delete"), std::nullopt);

  ServiceRegistry::instance().reset();
  EXPECT_EQ(marketPriceShortcutLabel("market_price.depth.open"), std::nullopt);
}

}  // namespace
}  // namespace kw
