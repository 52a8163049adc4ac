/*
 * Sends key presses to widgets inside nested AppShortcutHosts and checks which command runs, on
 * which host and with which arguments. A key goes to its target widget first and, if not used
 * there, outwards through the parents until a host binds it in one of its scopes. The hosts rely
 * on the command and shortcut services in the global ServiceRegistry, so the fixture registers
 * both before build creates any host. Each command only records its run in runs_.
 */
#include "shell/shortcuts/app_shortcut_host.h"

#include "foundation/service_registry.h"
#include "shell/shortcuts/command_service.h"
#include "shell/shortcuts/shortcut_service.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kw {
namespace {

const ShortcutScope kChart{QStringLiteral("chart"), QStringLiteral("图表"), 20};
const ShortcutScope kOrder{QStringLiteral("order"), QStringLiteral("下单"), 20};

// One run as the command saw it: the widget passed as its context, and the "where" argument, which
// names the host that supplied it.
struct CommandRun {
  QString commandId;
  QWidget* host;
  QString where;
};

// Two nested hosts in one window: the outer one with the global and order
// scopes, the inner one with the global and chart scopes, and a focusable
// widget inside the inner one.
class AppShortcutHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    // The registry owns the services. These pointers are good only until the next reset.
    commands_ = &ServiceRegistry::instance().put(std::make_unique<CommandService>());
    // The platform is fixed, so the primary modifier is Control on whatever system the tests run.
    shortcuts_ = &ServiceRegistry::instance().put(std::make_unique<ShortcutService>(AppShortcutPlatform::linux));
    // chart.add gets a command but no shortcut here; a later test adds the shortcut while the
    // hosts are already up.
    for (const char* id : {"window.close", "chart.save", "order.open", "chart.add"}) record(QString::fromLatin1(id));
    shortcuts_->registerShortcuts({
        ShortcutDefinition::primary("window.close", "window.close.shortcut", Qt::Key_W),
        ShortcutDefinition::primary("chart.save", "chart.save.shortcut", Qt::Key_S, {.scope = kChart}),
        ShortcutDefinition::primary("order.open", "order.open.shortcut", Qt::Key_O, {.scope = kOrder}),
    });
  }
  void TearDown() override {
    // The hosts go first, while the services they were built with still exist.
    window_.reset();
    ServiceRegistry::instance().reset();
  }

  void record(const QString& id) {
    // The id is captured by copy, because the handler runs long after record has returned.
    commands_->registerCommands({CommandDefinition{id, [this, id](CommandContext c) -> QCoro::Task<void> {
                                                      runs_.push_back({id, c.buildContext, c.arguments.value("where").toString()});
                                                      co_return;
                                                    },
                                                    {}}});
  }

  // Builds from the inside out: page, inner host, outer host, window. Qt's parent chain then owns
  // everything below window_, so the other members are plain pointers that die with it.
  void build() {
    window_ = std::make_unique<QWidget>();
    focus_ = new QWidget;
    // A plain QWidget takes no keyboard focus by default.
    focus_->setFocusPolicy(Qt::StrongFocus);
    edit_ = new QLineEdit;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(focus_);
    layout->addWidget(edit_);
    inner_ = new AppShortcutHost(page, {ShortcutScope::global(), kChart}, Value::object({{"where", "inner"}}));
    outer_ = new AppShortcutHost(inner_, {ShortcutScope::global(), kOrder}, Value::object({{"where", "outer"}}),
                                 window_.get());
    (new QVBoxLayout(window_.get()))->addWidget(outer_);
    window_->show();
  }

  CommandService* commands_ = nullptr;
  ShortcutService* shortcuts_ = nullptr;
  std::unique_ptr<QWidget> window_;
  AppShortcutHost* outer_ = nullptr;
  AppShortcutHost* inner_ = nullptr;
  QWidget* focus_ = nullptr;
  QLineEdit* edit_ = nullptr;
  std::vector<CommandRun> runs_;
};

TEST_F(AppShortcutHostTest, InnermostBindingHostRunsTheCommandWithItsArguments) {
  build();
  QTest::keyClick(focus_, Qt::Key_S, Qt::ControlModifier);  // chart scope: inner only
  QTest::keyClick(focus_, Qt::Key_W, Qt::ControlModifier);  // global: both bind it, inner is nearer
  QTest::keyClick(focus_, Qt::Key_O, Qt::ControlModifier);  // order scope: inner passes it out
  // Both hosts bind window.close, so a fourth run would mean that the key travelled on after the
  // inner host had used it.
  ASSERT_EQ(runs_.size(), 3u);
  EXPECT_EQ(runs_[0].commandId, "chart.save");
  EXPECT_EQ(runs_[0].host, inner_);
  EXPECT_EQ(runs_[0].where, "inner");
  EXPECT_EQ(runs_[1].commandId, "window.close");
  EXPECT_EQ(runs_[1].where, "inner");
  EXPECT_EQ(runs_[2].commandId, "order.open");
  EXPECT_EQ(runs_[2].host, outer_);
  EXPECT_EQ(runs_[2].where, "outer");
}

TEST_F(AppShortcutHostTest, FocusOutsideTheInnerHostReachesOnlyTheOuterOne) {
  build();
  auto* side = new QWidget;
  side->setFocusPolicy(Qt::StrongFocus);
  // A sibling of the inner host inside the outer one.
  outer_->layout()->addWidget(side);
  // The chart scope belongs to the inner host, which is not among this widget's parents, so
  // nothing runs. The single run below comes from Ctrl+W.
  QTest::keyClick(side, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(side, Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].commandId, "window.close");
  EXPECT_EQ(runs_[0].where, "outer");
}

TEST_F(AppShortcutHostTest, UnboundKeysAndOtherModifiersRunNothing) {
  build();
  // Modifiers must match exactly: S alone and Ctrl+Shift+S are both different from the bound
  // Ctrl+S. Ctrl+Q is bound nowhere.
  QTest::keyClick(focus_, Qt::Key_S);
  QTest::keyClick(focus_, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(focus_, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(runs_.empty());
}

TEST_F(AppShortcutHostTest, TheFocusedEditorTypesItsOwnKeys) {
  build();
  QTest::keyClicks(edit_, "sw");
  EXPECT_EQ(edit_->text(), "sw");
  EXPECT_TRUE(runs_.empty());
  // A combination the editor does not use travels on to the hosts.
  QTest::keyClick(edit_, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].commandId, "chart.save");
}

TEST_F(AppShortcutHostTest, AnEditorKeepsTheKeysItEditsWith) {
  ShortcutDefinition remove;
  remove.id = "chart.remove.shortcut";
  remove.commandId = "chart.remove";
  remove.scope = kChart;
  // Written out by hand because primary would add the platform's modifier, and this test needs
  // Delete on its own.
  remove.activators = {{AppShortcutPlatform::linux, SingleActivator{Qt::Key_Delete}}};
  shortcuts_->registerShortcuts({remove});
  record("chart.remove");
  build();
  edit_->setText("ab");
  // At the start of the text Delete has "a" to remove. The editor uses the key up, so it never
  // reaches the hosts.
  edit_->setCursorPosition(0);
  QTest::keyClick(edit_, Qt::Key_Delete);
  EXPECT_EQ(edit_->text(), "b");
  EXPECT_TRUE(runs_.empty());
  // The same key on a widget that does nothing with it does travel out to the inner host.
  QTest::keyClick(focus_, Qt::Key_Delete);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].commandId, "chart.remove");
}

TEST_F(AppShortcutHostTest, ShortcutsRegisteredLaterTakeEffectAtOnce) {
  build();
  // The command exists already, but without a shortcut the key runs nothing.
  QTest::keyClick(focus_, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(runs_.empty());
  shortcuts_->registerShortcuts({ShortcutDefinition::primary("chart.add", "chart.add.shortcut", Qt::Key_N, {.scope = kChart})});
  QTest::keyClick(focus_, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_EQ(runs_[0].commandId, "chart.add");
}

TEST_F(AppShortcutHostTest, HeldKeyRepeatsTheCommand) {
  build();
  for (bool repeat : {false, true, true}) {
    // The event is built by hand for its last argument, the auto-repeat flag: one first press and
    // two repeats make three runs.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QString(), repeat);
    QApplication::sendEvent(focus_, &e);
  }
  EXPECT_EQ(runs_.size(), 3u);
}

TEST_F(AppShortcutHostTest, HostWithoutServicesShowsItsChildAndBindsNothing) {
  // From here on commands_ and shortcuts_ point to nothing and must not be used in this test.
  ServiceRegistry::instance().reset();
  auto* child = new QWidget;
  AppShortcutHost host(child, {ShortcutScope::global()});
  EXPECT_EQ(host.child(), child);
  EXPECT_TRUE(host.intentMap().empty());
  QTest::keyClick(child, Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(runs_.empty());

  // Given no child, the host makes a widget of its own, so child() is not null here either.
  AppShortcutHost empty(nullptr, {ShortcutScope::global()});
  ASSERT_NE(empty.child(), nullptr);
}

TEST_F(AppShortcutHostTest, TakesTheFocusWhenFirstShownInAWindowWithoutOne) {
  QWidget window;
  auto* host = new AppShortcutHost(nullptr, {ShortcutScope::global()}, Value::map(), &window);
  (new QVBoxLayout(&window))->addWidget(host);
  window.show();
  // This asks the window for its own focus widget, which does not depend on the window being the
  // active one on the desktop.
  EXPECT_EQ(window.focusWidget(), host);
  EXPECT_EQ(host->objectName(), "AppShortcutHost");
}

}  // namespace
}  // namespace kw
