/*
 * Opens the settings window through the window manager and reads back the manager's entries, so
 * the checks bear on the request's title, sizes, chrome and arguments, not on the widgets inside.
 * The fixture's open runs the task to its end, and settingsWindows then lists what the manager
 * holds. The tests cover the rule of one window, the tab carried in the arguments, the translated
 * title, the app bar's and the chart openers' ways in, and the error raised when no manager is
 * registered.
 */
#include "pages/window/settings/settings_dialog.h"

#include "foundation/errors.h"
#include "pages/main/app_bar/app_bar_hooks.h"
#include "pages/window/page_chart_window_openers.h"
#include "support/scoped_locale.h"
#include "windowing/windowing_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using windowing_test::WindowingTest;

class SettingsDialogTest : public WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
  }

  // Runs the open to its end, so a test can read the manager's entries straight after. A failed
  // ASSERT_TRUE leaves only this helper, not the test that called it.
  void open(SettingsDialogOptions options = {}) {
    QCoro::Task<void> task = SettingsDialog::openWindow(std::move(options));
    drive(task);
    ASSERT_TRUE(task.isReady());
    windowing_test::result(std::move(task));
  }
  // Filters by scene, so windows of other scenes do not count towards the sizes the tests check.
  std::vector<AppWindowEntry> settingsWindows() const {
    std::vector<AppWindowEntry> out;
    for (const AppWindowEntry& entry : manager->windows()) {
      if (entry.scene() == AppWindowSceneType::settings) out.push_back(entry);
    }
    return out;
  }
};

TEST_F(SettingsDialogTest, OpensOneFixedModalWindowOverTheMainWindow) {
  test::ScopedLocale locale{kLocaleEnUs};
  open();
  const auto open = settingsWindows();
  ASSERT_EQ(open.size(), 1u);
  const AppWindowEntry& entry = open[0];
  EXPECT_EQ(entry.title(), QStringLiteral("Settings"));
  EXPECT_EQ(entry.containerType(), AppWindowContainerType::modalDialog);
  EXPECT_EQ(entry.singletonKey(), SettingsDialog::kSingletonKey);
  EXPECT_EQ(entry.preferredSize(), QSizeF(600, 500));
  EXPECT_EQ(entry.minSize(), QSizeF(600, 500));
  EXPECT_TRUE(entry.chrome().fixedSize);
  EXPECT_TRUE(entry.chrome().disableMaximizeButton);
  EXPECT_FALSE(entry.chrome().showSystemTitleBar);
  // With no tab asked for, the request still carries tab 0 as a qint64.
  EXPECT_EQ(entry.arguments().value(SettingsDialog::kTabArgument), Value(qint64{0}));
  EXPECT_EQ(manager->managedWindowIds(), QStringList{entry.windowId()});
}

// The same tab brings the open window forward; another tab replaces it.
TEST_F(SettingsDialogTest, OneWindowAtATimeOnTheAskedTab) {
  struct Step {
    int tab;
    bool sameWindow;
  };
  // The first step compares with an empty previous id, so it counts as a new window. Tab 0 again
  // keeps it, tab 1 replaces it, tab 1 again keeps that one, and tab 0 replaces it once more.
  const Step steps[] = {{0, false}, {0, true}, {1, false}, {1, true}, {0, false}};
  QString previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tab);
    // Cleared in each round, so the activation found below belongs to this open and not to an
    // earlier one.
    runner.calls.clear();
    const size_t nativeWindows = requests.size();
    open({.initialTabIndex = step.tab});
    const auto open = settingsWindows();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(SettingsDialog::tabIndexOf(open[0].arguments()), step.tab);
    EXPECT_EQ(open[0].windowId() == previous, step.sameWindow);
    EXPECT_EQ(manager->managedWindowIds(), QStringList{open[0].windowId()});
    // Brought forward: activated, no new native window.
    EXPECT_EQ(requests.size() == nativeWindows, step.sameWindow);
    EXPECT_FALSE(runner.named(QStringLiteral("activateWindowByViewId")).empty());
    previous = open[0].windowId();
  }
}

TEST_F(SettingsDialogTest, TheTitleIsATranslationKey) {
  test::ScopedLocale locale{kLocaleZhCn};
  open({.title = QStringLiteral("settings")});
  ASSERT_EQ(settingsWindows().size(), 1u);
  EXPECT_EQ(settingsWindows()[0].title(), QStringLiteral("设置"));
}

TEST_F(SettingsDialogTest, TheAppBarsSettingsHookOpensOneWindow) {
  AppBarHooks hooks;
  hooks.openSettingsWindow();
  // The hook hands back nothing to drive, so moving time gives the first open its chance to land
  // before the second begins.
  advance(200);
  hooks.openSettingsWindow();
  advance(200);
  EXPECT_EQ(settingsWindows().size(), 1u);
}

// The chart menus' and shortcuts' settings row opens its chart tab.
TEST_F(SettingsDialogTest, TheChartOpenersOpenTheSettingsWindowOnTheChartTab) {
  test::ScopedLocale locale{kLocaleEnUs};
  PageChartWindowOpeners openers;
  QCoro::Task<void> task = openers.openSettings(QStringLiteral("settings"), ChartWindowOpeners::kChartSettingsTab);
  drive(task);
  ASSERT_TRUE(task.isReady());
  windowing_test::result(std::move(task));
  ASSERT_EQ(settingsWindows().size(), 1u);
  EXPECT_EQ(SettingsDialog::tabIndexOf(settingsWindows()[0].arguments()), 1);
  EXPECT_EQ(settingsWindows()[0].title(), QStringLiteral("Settings"));
}

TEST_F(SettingsDialogTest, WithoutTheWindowManagerItFailsWithTheTranslatedMessage) {
  const std::pair<Locale, const char*> cases[] = {
      {kLocaleEnUs, "AppWindowManagerService is not registered, unable to open the settings window."},
      {kLocaleZhCn, "AppWindowManagerService 未注册,无法打开设置窗口。"},
  };
  // One removal serves both languages. The text starts empty in each round, so an open that throws
  // nothing fails the comparison too.
  ServiceRegistry::instance().remove<AppWindowManagerService>({}, true);
  for (const auto& [language, message] : cases) {
    test::ScopedLocale locale{language};
    QString thrown;
    try {
      windowing_test::result(SettingsDialog::openWindow());
    } catch (const Error& e) {
      thrown = e.text();
    }
    EXPECT_EQ(thrown, QString::fromUtf8(message));
  }
}

TEST(SettingsDialogTabTest, ReadsTheTabArgumentAsADecimal) {
  // Text is read without its outer spaces, so " 1 " gives 1. "one" and 1.5 are not whole numbers
  // and give 0, with no rounding; a missing key and an empty value give 0 as well.
  const std::pair<Value, int> cases[] = {
      {Value::object({{SettingsDialog::kTabArgument, qint64{1}}}), 1},
      {Value::object({{SettingsDialog::kTabArgument, QStringLiteral(" 1 ")}}), 1},
      {Value::object({{SettingsDialog::kTabArgument, QStringLiteral("one")}}), 0},
      {Value::object({{SettingsDialog::kTabArgument, 1.5}}), 0},
      {Value::map(), 0},
      {Value(), 0},
  };
  for (const auto& [arguments, tab] : cases) EXPECT_EQ(SettingsDialog::tabIndexOf(arguments), tab);
}

}  // namespace
}  // namespace kw
