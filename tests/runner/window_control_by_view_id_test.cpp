/*
 * Sends the window-control methods that name their window by view id through the channel, then
 * checks on the widgets themselves what each one did. Every test starts with the main window and a
 * second engine window, both hosting views of one engine, so that a command can be seen to reach
 * the right one. Retries run on the manual clock and move only with time->advance, while
 * activation comes from the window system and has to be pumped for.
 */
#include "runner/window_control_channel.h"

#include "window_control_fixture.h"

#include <QScreen>

namespace kw {
namespace {

using test::pumpTurns;
using test::pumpUntil;

// Adds a visible secondary window to the fixture. Members of this class are destroyed before those
// of the base, so the window and its view go while the engine that created the view is still
// alive.
class WindowControlByViewIdTest : public test::WindowControlTest {
 protected:
  void SetUp() override {
    WindowControlTest::SetUp();
    second = makeEngineWindow(QSize(400, 300));
    second->show();
    secondId = viewIdOf(second.get());
  }
  Qt::WindowStates states() const { return second->windowState(); }

  std::unique_ptr<QWidget> second;
  qint64 secondId = 0;
};

// Every method the application sends, and the two resize drags of the
// frameless windows, is answered (nothing or a boolean), never "not
// implemented", even without arguments.
TEST_F(WindowControlByViewIdTest, AnswersEveryMethodWithoutArguments) {
  // The order matters for the queries below: unmaximizeCurrentWindow follows
  // maximizeCurrentWindow, so the main window is not left maximised, and closeCurrentWindow stands
  // last because it hides the window that others act on.
  const QStringList commands{
      "focusCurrentWindow", "minimizeCurrentWindow", "maximizeCurrentWindow", "unmaximizeCurrentWindow",
      "setCurrentWindowFullscreen", "startCurrentWindowDrag", "startCurrentWindowResize", "closeWindowByViewId",
      "minimizeWindowByViewId", "maximizeWindowByViewId", "unmaximizeWindowByViewId",
      "setWindowFullscreenByViewId", "startWindowDragByViewId", "startWindowResizeByViewId",
      "centerWindowOnCurrentScreen", "centerWindowOnParentByViewId", "prepareNextWindowSpawnOnCurrentScreen",
      "prepareNextWindowSpawnOnParentByViewId", "prepareNextWindowChrome", "activateWindowByViewId",
      "bindChildWindowToParentByViewId", "configureWindowChromeByViewId", "closeCurrentWindow"};
  const QStringList queries{"isCurrentWindowMaximized", "isCurrentWindowFullscreen", "isWindowMaximizedByViewId",
                            "isWindowFullscreenByViewId"};
  for (const QString& method : commands) {
    EXPECT_TRUE(call(method).isNull()) << method.toStdString();
  }
  window->show();
  for (const QString& method : queries) {
    EXPECT_EQ(call(method), Value(false)) << method.toStdString();
  }
}

// A command naming no window (missing, unreadable or unknown view id) is
// skipped: the secondary window and the main window stay as they were.
TEST_F(WindowControlByViewIdTest, CommandsWithoutTheirWindowChangeNothing) {
  // Five ways to name no window: no arguments, digits held in a string, an id no view has, a
  // boolean, and the right id passed bare instead of under targetViewId.
  const QList<Value> noWindow{Value(), Value::object({{"targetViewId", "1"}}), Value::object({{"targetViewId", 99}}),
                              Value::object({{"targetViewId", true}}), Value(secondId)};
  const QRect before = second->geometry();
  const Qt::WindowFlags flagsBefore = second->windowFlags();
  for (const Value& arguments : noWindow) {
    for (const char* method : {"closeWindowByViewId", "minimizeWindowByViewId", "maximizeWindowByViewId",
                               "centerWindowOnCurrentScreen", "startWindowDragByViewId",
                               "configureWindowChromeByViewId"}) {
      EXPECT_TRUE(call(QString::fromLatin1(method), arguments).isNull()) << method;
    }
    // Asks for full screen with no target at all. It must not fall back to the main window, whose
    // state is checked after the loop.
    EXPECT_TRUE(call("setWindowFullscreenByViewId", Value::object({{"fullscreen", true}})).isNull());
    EXPECT_FALSE(query("isWindowMaximizedByViewId", arguments));
    EXPECT_FALSE(query("isWindowFullscreenByViewId", arguments));
  }
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(states(), Qt::WindowNoState);
  EXPECT_EQ(second->geometry(), before);
  EXPECT_EQ(second->windowFlags(), flagsBefore);
  EXPECT_EQ(window->windowState(), Qt::WindowNoState);
}

TEST_F(WindowControlByViewIdTest, MaximiseAndFullscreenActOnTheNamedWindowOnly) {
  EXPECT_FALSE(query("isWindowMaximizedByViewId", target(secondId)));
  call("maximizeWindowByViewId", target(secondId));
  EXPECT_TRUE(states().testFlag(Qt::WindowMaximized));
  EXPECT_TRUE(query("isWindowMaximizedByViewId", target(secondId)));
  EXPECT_EQ(window->windowState(), Qt::WindowNoState);

  // The wanted state equal to the current one changes nothing.
  call("setWindowFullscreenByViewId", target(secondId));
  // The comparison is exact, so it also shows that no full-screen bit was added. target() carries
  // no fullscreen entry, which reads as false.
  EXPECT_EQ(states(), Qt::WindowMaximized);
  call("setWindowFullscreenByViewId", Value::object({{"targetViewId", secondId}, {"fullscreen", true}}));
  EXPECT_TRUE(query("isWindowFullscreenByViewId", target(secondId)));
  call("setWindowFullscreenByViewId", Value::object({{"targetViewId", secondId}, {"fullscreen", true}}));
  EXPECT_TRUE(states().testFlag(Qt::WindowFullScreen));
  call("setWindowFullscreenByViewId", target(secondId));  // no flag: out of full screen
  EXPECT_EQ(states(), Qt::WindowMaximized);
  EXPECT_FALSE(query("isWindowFullscreenByViewId", target(secondId)));

  call("unmaximizeWindowByViewId", target(secondId));
  EXPECT_EQ(states(), Qt::WindowNoState);
  EXPECT_FALSE(window->isFullScreen());
}

TEST_F(WindowControlByViewIdTest, ViewIdsAsRealsReadTheirIntegerPartAndStringsReadNothing) {
  call("maximizeWindowByViewId", target(secondId));
  // With a secondId of 1 the value is 1.7, which is cut to 1. Rounding would give 2, an id that
  // names no window here, and the answer would be false.
  EXPECT_TRUE(query("isWindowMaximizedByViewId", Value::object({{"targetViewId", double(secondId) + 0.7}})));
  // The window is maximised at this point, so false means that the string was not read as its id.
  EXPECT_FALSE(query("isWindowMaximizedByViewId", Value::object({{"targetViewId", QString::number(secondId)}})));
}

TEST_F(WindowControlByViewIdTest, MinimiseAndCloseTheNamedWindow) {
  call("minimizeWindowByViewId", target(secondId));
  EXPECT_TRUE(states().testFlag(Qt::WindowMinimized));
  EXPECT_FALSE(window->isMinimized());
  call("closeWindowByViewId", target(secondId));
  // Closing only hides the widget: the fixture still owns it, so it can be asked for its
  // visibility afterwards.
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowControlByViewIdTest, DragAndResizeWithoutAPressedButtonDoNothing) {
  const QRect before = second->geometry();
  // The targets and edges are given this time, so the missing mouse button is what stops the drag
  // and the resizes.
  call("startWindowDragByViewId", Value::object({{"targetViewId", secondId}, {"globalX", 5.0}, {"globalY", 5.0}}));
  call("startWindowResizeByViewId", Value::object({{"targetViewId", secondId}, {"edges", int(Qt::RightEdge)}}));
  call("startCurrentWindowResize", Value::object({{"edges", int(Qt::LeftEdge | Qt::TopEdge)}}));
  EXPECT_EQ(second->geometry(), before);
}

TEST_F(WindowControlByViewIdTest, ActivationRetriesUntilTheEngineHasCreatedTheWindow) {
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(pumpUntil([&] { return other.isActiveWindow(); }));

  // The next view id: its window is made 50 ms after the request.
  const qint64 laterId = secondId + 1;
  EXPECT_TRUE(call("activateWindowByViewId", target(laterId)).isNull());  // answered at once
  // At one look every 16 ms, these 50 ms use up the looks at 16, 32 and 48, before the window
  // exists. The next is due at 64, and the 16 ms advanced further down bring the clock to 66.
  time->advance(50);
  auto later = makeEngineWindow();
  ASSERT_EQ(viewIdOf(later.get()), laterId);
  later->show();
  // Showing the new window may already have made it active. The focus goes back to the other
  // window so that the retry has to bring it forward.
  other.activateWindow();
  ASSERT_TRUE(pumpUntil([&] { return other.isActiveWindow(); }));
  time->advance(16);  // the fourth look finds it
  EXPECT_TRUE(pumpUntil([&] { return later->isActiveWindow(); }));
  EXPECT_EQ(time->pendingCount(), 0u);
}

TEST_F(WindowControlByViewIdTest, ActivationGivesUpAfterEightRetries) {
  call("activateWindowByViewId", target(77));
  time->advance(8 * 16);
  EXPECT_EQ(time->pendingCount(), 0u);
}

TEST_F(WindowControlByViewIdTest, ActivationRetriesStopOnceTheMainWindowIsGone) {
  call("activateWindowByViewId", target(77));
  // The request still has its retries ahead of it when the main window goes. One 16 ms step later
  // nothing may be queued, where a live window would leave seven more.
  window.reset();
  time->advance(16);
  EXPECT_EQ(time->pendingCount(), 0u);
}

TEST_F(WindowControlByViewIdTest, ActivationBringsAnExistingWindowForward) {
  window->activateWindow();
  ASSERT_TRUE(pumpUntil([&] { return window->isActiveWindow(); }));
  call("activateWindowByViewId", target(secondId));
  EXPECT_TRUE(pumpUntil([&] { return second->isActiveWindow(); }));
  EXPECT_EQ(time->pendingCount(), 0u);
}

TEST_F(WindowControlByViewIdTest, CentresOnTheReferenceWindowsScreenShrinkingToFit) {
  const QRect area = window->screen()->availableGeometry();
  second->resize(area.width() + 100, 200);
  second->move(area.topLeft());
  call("centerWindowOnCurrentScreen", target(secondId));
  EXPECT_EQ(second->frameGeometry().width(), area.width());
  EXPECT_EQ(second->frameGeometry().center().y(), area.center().y());
  EXPECT_EQ(second->frameGeometry().left(), area.left());
}

TEST_F(WindowControlByViewIdTest, CentresOnTheParentKeptInsideItsScreen) {
  const QRect area = window->screen()->availableGeometry();
  auto parent = makeEngineWindow(QSize(200, 100));
  parent->move(area.left() + 100, area.top() + 100);
  parent->show();
  const qint64 parentId = viewIdOf(parent.get());
  second->resize(100, 50);
  call("centerWindowOnParentByViewId", Value::object({{"targetViewId", secondId}, {"parentViewId", parentId}}));
  EXPECT_EQ(second->frameGeometry().center(), parent->frameGeometry().center());

  // A parent in the screen's corner: the child is pushed back inside.
  parent->move(area.topLeft());
  second->resize(300, 300);
  call("centerWindowOnParentByViewId", Value::object({{"targetViewId", secondId}, {"parentViewId", parentId}}));
  // The parent's centre is now 100, 50 from the corner, so a child of 300 x 300 would start at
  // -50, -100. It is moved to the corner instead of being shrunk.
  EXPECT_EQ(second->frameGeometry().topLeft(), area.topLeft());
  EXPECT_EQ(second->size(), QSize(300, 300));

  // The window on itself does nothing.
  second->move(area.left() + 40, area.top() + 30);
  call("centerWindowOnParentByViewId", Value::object({{"targetViewId", secondId}, {"parentViewId", secondId}}));
  EXPECT_EQ(second->pos(), area.topLeft() + QPoint(40, 30));
}

TEST_F(WindowControlByViewIdTest, ConfiguresTheChromeAtOnce) {
  call("configureWindowChromeByViewId",
       Value::object({{"targetViewId", secondId}, {"fixedSize", false}, {"disableMaximizeButton", true},
                      {"showSystemTitleBar", true}, {"darkWindowTitleBar", false},
                      {"linuxUseDialogTypeHint", true}, {"preferredWidth", 400}, {"preferredHeight", 300},
                      {"minWidth", 320}, {"minHeight", 240}}));
  const Qt::WindowFlags flags = second->windowFlags();
  // Qt hides a widget when its window flags change, so the window has to be shown again once the
  // new flags are set.
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(second->windowType(), Qt::Dialog);
  EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(second->minimumSize(), QSize(320, 240));
  EXPECT_EQ(second->size(), QSize(400, 300));
}

}  // namespace
}  // namespace kw
