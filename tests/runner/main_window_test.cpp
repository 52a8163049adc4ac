#include "runner/main_window.h"

#include "foundation/scheduler.h"
#include "runner/engine_windows.h"
#include "runner_test_support.h"

#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(engine);
    window->configureMainWindow();
  }

  ScopedManualTime time;
  BinaryMessenger messenger;
  UiEngine engine{QStringLiteral("test"), messenger};
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, HasTheDefaultChromeAndHostsTheFirstView) {
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->minimumSize(), QSize(800, 600));
  EXPECT_EQ(window->size(), QSize(1330, 748));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(window->hasMouseTracking());
  const QRect available = window->screen()->availableGeometry();
  EXPECT_LE((window->geometry().center() - available.center()).manhattanLength(), 2);

  ASSERT_NE(window->engineView(), nullptr);
  EXPECT_EQ(window->engineView()->viewId(), 0);
  EXPECT_EQ(engineViewOf(window.get()), window->engineView());
  EXPECT_EQ(engine.view(0), window->engineView());
  // The view fills the whole window: there is no title bar to leave room for.
  test::pumpTurns();
  EXPECT_EQ(window->engineView()->geometry(), window->rect());
}

TEST_F(MainWindowTest, CannotBeResizedBelowTheMinimum) {
  window->resize(300, 200);
  EXPECT_EQ(window->size(), QSize(800, 600));
}

TEST_F(MainWindowTest, DeferredActivationsBringTheWindowBackOnTheNextTurnAnd50msLater) {
  QWidget other;
  auto stealFocus = [&] {
    other.show();
    other.activateWindow();
    return test::pumpUntil([&] { return other.isActiveWindow(); });
  };

  ASSERT_TRUE(stealFocus());
  time->runPending();  // the next-turn variant
  EXPECT_TRUE(test::pumpUntil([&] { return window->isActiveWindow(); }));

  ASSERT_TRUE(stealFocus());
  time->advance(49);
  test::pumpTurns();
  EXPECT_FALSE(window->isActiveWindow());
  time->advance(1);  // the 50 ms variant
  EXPECT_TRUE(test::pumpUntil([&] { return window->isActiveWindow(); }));
  EXPECT_EQ(time->pendingCount(), 0u);
}

// A later launch of the program brings the running window forward, from
// behind another window or from the task bar.
TEST_F(MainWindowTest, ComesForwardForALaterLaunch) {
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(test::pumpUntil([&] { return other.isActiveWindow(); }));
  window->comeForward();
  EXPECT_TRUE(test::pumpUntil([&] { return window->isActiveWindow(); }));

  window->setWindowState(window->windowState() | Qt::WindowMinimized);
  ASSERT_TRUE(window->isMinimized());
  window->comeForward();
  EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, DeferredActivationsDoNothingOnceTheWindowIsGone) {
  window.reset();
  time->advance(100);  // must not touch the deleted window
  EXPECT_EQ(time->pendingCount(), 0u);
}

TEST_F(MainWindowTest, ClosingEmitsClosedOnce) {
  int closed = 0;
  QObject::connect(window.get(), &MainWindow::closed, [&] { ++closed; });
  window->close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window->isVisible());
}

// Engine windows and the reference window, on the main window of the fixture
// and two secondary engine windows.
class EngineWindowsTest : public MainWindowTest {
 protected:
  std::unique_ptr<QWidget> makeEngineWindow() {
    auto w = std::make_unique<QWidget>();
    engine.createView(w.get());
    w->resize(400, 300);
    w->show();
    return w;
  }
  qint64 viewIdOf(QWidget* w) { return engineViewOf(w)->viewId(); }
};

TEST_F(EngineWindowsTest, FindsWindowsByViewIdAndListsEngineViewsOnly) {
  auto second = makeEngineWindow();
  QWidget notAnEngineWindow;
  notAnEngineWindow.show();

  EXPECT_EQ(windowForViewId(0), window.get());
  EXPECT_EQ(windowForViewId(viewIdOf(second.get())), second.get());
  EXPECT_EQ(windowForViewId(42), nullptr);
  EXPECT_EQ(engineViewOf(&notAnEngineWindow), nullptr);
  EXPECT_EQ(currentEngineViewIds(), QSet<qint64>({0, viewIdOf(second.get())}));

  second.reset();
  EXPECT_EQ(currentEngineViewIds(), QSet<qint64>({0}));
}

TEST_F(EngineWindowsTest, ReferenceWindowPrefersTheActiveEngineWindowThenTheMainWindow) {
  auto second = makeEngineWindow();
  second->activateWindow();
  ASSERT_TRUE(test::pumpUntil([&] { return second->isActiveWindow(); }));
  const qint64 secondId = viewIdOf(second.get());

  EXPECT_EQ(resolveReferenceWindow(*window), second.get());
  // Excluding the active window's view goes on to the main window.
  EXPECT_EQ(resolveReferenceWindow(*window, secondId), window.get());
  // Excluding the main window's view too leaves only the active one.
  EXPECT_EQ(resolveReferenceWindow(*window, 0), second.get());
}

TEST_F(EngineWindowsTest, ReferenceWindowFallsBackToTheWindowListThenTheMainWindow) {
  auto second = makeEngineWindow();
  QWidget plain;  // active, but not an engine window
  plain.show();
  plain.activateWindow();
  ASSERT_TRUE(test::pumpUntil([&] { return plain.isActiveWindow(); }));

  EXPECT_EQ(resolveReferenceWindow(*window), window.get());
  EXPECT_EQ(resolveReferenceWindow(*window, 0), second.get());
  second.reset();
  EXPECT_EQ(resolveReferenceWindow(*window, 0), window.get());
}

}  // namespace
}  // namespace kw
