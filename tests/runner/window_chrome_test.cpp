#include "runner/window_chrome.h"

#include "engine/ui_engine.h"
#include "runner_test_support.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kw {
namespace {

struct ChromeCase {
  const char* name;
  bool fixedSize, disableMaximizeButton, showSystemTitleBar, darkWindowTitleBar;
  bool titled, maximizeButton, resizable;
};

void PrintTo(const ChromeCase& c, std::ostream* os) { *os << c.name; }

class ApplyChromeFlagsTest : public ::testing::TestWithParam<ChromeCase> {};

TEST_P(ApplyChromeFlagsTest, GivesTheWindowFlagsAndSizeConstraints) {
  const ChromeCase& c = GetParam();
  BinaryMessenger messenger;
  UiEngine engine(QStringLiteral("test"), messenger);
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  engine.createView(&window);
  window.setMinimumSize(300, 200);
  window.resize(640, 480);
  window.show();

  applyChromeFlags(&window, c.fixedSize, c.disableMaximizeButton, c.showSystemTitleBar, c.darkWindowTitleBar);

  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(window.isVisible()) << "a shown window stays shown";
  EXPECT_EQ(window.size(), QSize(640, 480));
  EXPECT_EQ(!flags.testFlag(Qt::FramelessWindowHint), c.titled);
  EXPECT_EQ(flags.testFlag(Qt::WindowTitleHint), c.titled);
  EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.titled);
  EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.titled);
  EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximizeButton);
  EXPECT_EQ(window.minimumSize() != window.maximumSize(), c.resizable);
  if (c.resizable) {
    EXPECT_EQ(window.minimumSize(), QSize(300, 200));
  }
  EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyChromeFlagsTest,
    ::testing::Values(
        // fixed, disableMax, systemTitle, dark -> titled, maximise button, resizable
        ChromeCase{"StandardTitledWindow", false, false, true, false, true, true, true},
        ChromeCase{"DarkFixedTitledWindow", true, false, true, true, true, false, false},
        ChromeCase{"HiddenTitleResizable", false, true, false, false, false, false, true},
        ChromeCase{"TitledNoMaximiseButResizable", false, true, true, false, true, false, true},
        ChromeCase{"HiddenTitleFixed", true, false, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyChromeFlags, ReleasingAFixedSizeRestoresTheEarlierConstraints) {
  QWidget window;
  window.setMinimumSize(800, 600);
  window.resize(1000, 700);
  applyChromeFlags(&window, true, false, true, false);
  EXPECT_EQ(window.minimumSize(), QSize(1000, 700));
  EXPECT_EQ(window.maximumSize(), QSize(1000, 700));
  applyChromeFlags(&window, true, false, false, false);  // fixing twice keeps the first constraints
  applyChromeFlags(&window, false, false, true, false);
  EXPECT_EQ(window.minimumSize(), QSize(800, 600));
  EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST(ApplyChromeFlags, LeavesConstraintsItDidNotSetAlone) {
  QWidget window;
  window.setFixedSize(400, 441);  // fixed by the application, not by the chrome
  applyChromeFlags(&window, false, false, true, false);
  EXPECT_EQ(window.minimumSize(), QSize(400, 441));
  EXPECT_EQ(window.maximumSize(), QSize(400, 441));
}

TEST(ApplyChromeFlags, KeepsTheWindowTypeOfADialog) {
  QWidget dialog(nullptr, Qt::Dialog);
  applyChromeFlags(&dialog, false, false, false, false);
  EXPECT_EQ(dialog.windowType(), Qt::Dialog);
  applyChromeFlags(&dialog, false, false, true, false);
  EXPECT_EQ(dialog.windowType(), Qt::Dialog);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST(ApplyWindowChrome, TheDialogHintMakesADialogAndItsAbsenceKeepsTheType) {
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
  window.show();
  WindowChrome chrome;
  applyWindowChrome(&window, chrome);
  EXPECT_EQ(window.windowType(), Qt::Window);
  chrome.dialogTypeHint = true;
  applyWindowChrome(&window, chrome);
  EXPECT_EQ(window.windowType(), Qt::Dialog);
  EXPECT_TRUE(window.isVisible());
  chrome.dialogTypeHint = false;
  applyWindowChrome(&window, chrome);
  EXPECT_EQ(window.windowType(), Qt::Dialog);
}

TEST(ApplyWindowChrome, AMinimumSizeHintConstrainsAResizableWindowOnly) {
  QWidget window;
  window.resize(640, 480);
  WindowChrome chrome;
  chrome.minimumSize = QSize(500, 400);
  applyWindowChrome(&window, chrome);
  EXPECT_EQ(window.minimumSize(), QSize(500, 400));
  EXPECT_EQ(window.size(), QSize(640, 480));

  chrome.flags.fixedSize = true;
  applyWindowChrome(&window, chrome);
  EXPECT_EQ(window.minimumSize(), QSize(640, 480));
  EXPECT_EQ(window.maximumSize(), QSize(640, 480));
}

}  // namespace
}  // namespace kw
