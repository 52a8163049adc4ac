/*
 * Sends the methods that act on the current window to a configured main window and compares each
 * answer with the widget's real state. The test's channel and the engine share one messenger,
 * which carries a call to the handler and its answer back. The messenger outlives the main window,
 * so calls can still be made after the window is destroyed. The clock is manual and moves only
 * during set-up.
 */
#include "runner/window_control_channel.h"

#include "foundation/scheduler.h"
#include "runner/main_window.h"
#include "runner_test_support.h"

#include "support/await_sync.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

class WindowControlChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(engine);
    window->configureMainWindow();
    time->advance(50);  // let the start-up activations pass
    test::pumpTurns();
  }

  Value call(const char* method, const Value& arguments = {}) {
    return test::awaitSync(channel.invokeMethod(QString::fromLatin1(method), arguments));
  }
  bool query(const char* method) {
    const Value answer = call(method);
    // A failed expectation does not end the test, so an answer of another type is reported here
    // and then still read through toBool.
    EXPECT_TRUE(answer.isBool()) << method;
    return answer.toBool();
  }
  Qt::WindowStates states() const { return window->windowState(); }

  // Members are built from the top down and destroyed in reverse. The messenger therefore exists
  // before the engine and the channel that are given it, and the window goes first, while all it
  // was built on is still there.
  ScopedManualTime time;
  BinaryMessenger messenger;
  UiEngine engine{QStringLiteral("test"), messenger};
  MethodChannel channel{QStringLiteral("jov_view/window_control"), messenger};
  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowControlChannelTest, IsRegisteredOnTheMainViewsOwnRegistrar) {
  ASSERT_TRUE(engine.hasPlugin(QStringLiteral("WindowControlChannel")));
  EXPECT_EQ(engine.registrarForPlugin(QStringLiteral("WindowControlChannel")).viewId(), 0);
}

TEST_F(WindowControlChannelTest, MaximiseAndUnmaximiseFollowTheWindowState) {
  EXPECT_FALSE(query("isCurrentWindowMaximized"));
  EXPECT_TRUE(call("maximizeCurrentWindow").isNull());
  EXPECT_TRUE(states().testFlag(Qt::WindowMaximized));
  EXPECT_TRUE(query("isCurrentWindowMaximized"));
  EXPECT_TRUE(call("maximizeCurrentWindow").isNull());  // already maximised: stays so
  EXPECT_TRUE(states().testFlag(Qt::WindowMaximized));

  EXPECT_TRUE(call("unmaximizeCurrentWindow").isNull());
  EXPECT_FALSE(states().testFlag(Qt::WindowMaximized));
  EXPECT_FALSE(query("isCurrentWindowMaximized"));
  EXPECT_TRUE(call("unmaximizeCurrentWindow").isNull());  // not maximised: nothing changes
  EXPECT_EQ(states(), Qt::WindowNoState);
}

TEST_F(WindowControlChannelTest, FullscreenIsSetOnlyWhenItDiffersAndDefaultsToOff) {
  EXPECT_FALSE(query("isCurrentWindowFullscreen"));
  call("setCurrentWindowFullscreen");  // no arguments: off, and it is off already
  EXPECT_EQ(states(), Qt::WindowNoState);
  call("setCurrentWindowFullscreen", Value::object({{"fullscreen", "yes"}}));  // not a boolean: off
  EXPECT_EQ(states(), Qt::WindowNoState);

  call("setCurrentWindowFullscreen", Value::object({{"fullscreen", true}}));
  EXPECT_TRUE(states().testFlag(Qt::WindowFullScreen));
  EXPECT_TRUE(query("isCurrentWindowFullscreen"));
  call("setCurrentWindowFullscreen", Value::object({{"fullscreen", true}}));
  EXPECT_TRUE(states().testFlag(Qt::WindowFullScreen));

  // The missing flag reads as false here too, but now it differs from the current state, so the
  // call acts.
  call("setCurrentWindowFullscreen");  // no arguments takes it out of full screen
  EXPECT_FALSE(states().testFlag(Qt::WindowFullScreen));
  EXPECT_FALSE(query("isCurrentWindowFullscreen"));
}

TEST_F(WindowControlChannelTest, LeavingFullscreenKeepsAMaximisedWindowMaximised) {
  call("maximizeCurrentWindow");
  call("setCurrentWindowFullscreen", Value::object({{"fullscreen", true}}));
  call("setCurrentWindowFullscreen", Value::object({{"fullscreen", false}}));
  // Compared as a whole: the full-screen bit is gone and the maximised one is left. Going back to
  // a plain window would give WindowNoState.
  EXPECT_EQ(states(), Qt::WindowMaximized);
}

TEST_F(WindowControlChannelTest, MinimiseAndClose) {
  int closed = 0;
  // Connected before the close, since the signal comes while that call is handled. The count also
  // catches a signal sent twice.
  QObject::connect(window.get(), &MainWindow::closed, [&] { ++closed; });
  EXPECT_TRUE(call("minimizeCurrentWindow").isNull());
  EXPECT_TRUE(states().testFlag(Qt::WindowMinimized));
  EXPECT_TRUE(call("closeCurrentWindow").isNull());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(closed, 1);
}

TEST_F(WindowControlChannelTest, FocusBringsTheMainWindowBackWhenAnotherIsActive) {
  QWidget other;
  other.show();
  other.activateWindow();
  // Without this wait the main window might still be active, and the check after
  // focusCurrentWindow would prove nothing.
  ASSERT_TRUE(test::pumpUntil([&] { return other.isActiveWindow(); }));
  EXPECT_TRUE(call("focusCurrentWindow").isNull());
  EXPECT_TRUE(test::pumpUntil([&] { return window->isActiveWindow(); }));
  EXPECT_TRUE(call("focusCurrentWindow").isNull());  // already active: stays so
  EXPECT_TRUE(window->isActiveWindow());
}

TEST_F(WindowControlChannelTest, DragWithoutAPressedButtonDoesNothing) {
  const QRect before = window->geometry();
  EXPECT_TRUE(call("startCurrentWindowDrag").isNull());
  EXPECT_EQ(window->geometry(), before);
}

TEST_F(WindowControlChannelTest, OtherNamesAreNotImplemented) {
  // Near misses of real names: other letter case, a missing suffix, a trailing space. Names have
  // to match exactly, and the exception passes through call() to the test.
  for (const char* method : {"bogus", "iscurrentwindowmaximized", "closeWindow", "activateWindowByViewID",
                             "prepareNextWindowChrome ", "centerWindowOnScreen"}) {
    EXPECT_THROW(call(method), MissingPluginException) << method;
  }
}

TEST_F(WindowControlChannelTest, OnceTheMainWindowIsGoneEveryCallAnswersNull) {
  window.reset();
  // Even the unknown name gets null instead of the exception, so the missing window decides the
  // answer before the name does.
  for (const char* method : {"isCurrentWindowMaximized", "maximizeCurrentWindow", "bogus"}) {
    EXPECT_TRUE(call(method).isNull()) << method;
  }
}

}  // namespace
}  // namespace kw
