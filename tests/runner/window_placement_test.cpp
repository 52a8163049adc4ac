/*
 * Checks how a placement or chrome announced over the channel waits in a pending slot until the
 * next new engine window is shown, which uses it up. Each kind has one slot, held outside the
 * fixture, so the fixture clears both before and after every test. A window counts as new only if
 * its view was created after the announcement, which is why the tests announce first and build the
 * window second. The last two tests check the placement arithmetic directly, without the channel.
 */
#include "runner/window_placement.h"

#include "window_control_fixture.h"

#include <QScreen>

namespace kw {
namespace {

using test::pumpTurns;

// The pending placement and chrome, announced over the channel and applied
// when the next new engine window is shown.
class WindowPlacementTest : public test::WindowControlTest {
 protected:
  QRect area() const { return window->screen()->availableGeometry(); }
};

TEST_F(WindowPlacementTest, ANewWindowGoesToTheMiddleOfTheCurrentScreenShrunkToFit) {
  call("prepareNextWindowSpawnOnCurrentScreen");
  auto next = makeEngineWindow(QSize(area().width() + 200, 300));
  // An offset from the corner, so that a window left where it was fails the check of its left edge
  // as well as the vertical one.
  next->move(area().topLeft() + QPoint(5, 7));
  next->show();
  EXPECT_EQ(next->frameGeometry().width(), area().width());
  EXPECT_EQ(next->frameGeometry().left(), area().left());
  EXPECT_EQ(next->frameGeometry().center().y(), area().center().y());
  EXPECT_FALSE(pendingSpawnContext().has_value());
}

TEST_F(WindowPlacementTest, ANewWindowIsCentredOnItsParentAndKeptInsideTheScreen) {
  auto parent = makeEngineWindow(QSize(300, 200));
  parent->move(area().left() + 200, area().top() + 150);
  parent->show();
  call("prepareNextWindowSpawnOnParentByViewId", Value::object({{"parentViewId", viewIdOf(parent.get())}}));
  auto child = makeEngineWindow(QSize(100, 80));
  child->show();
  EXPECT_EQ(child->frameGeometry().center(), parent->frameGeometry().center());

  parent->move(area().topLeft());
  // The child used up the first context, so the parent is announced again, after its move. Its
  // centre is now 150, 100 from the corner, and a window of 500 x 400 around it would start at
  // -100, -100, hence the push back to the corner.
  call("prepareNextWindowSpawnOnParentByViewId", Value::object({{"parentViewId", viewIdOf(parent.get())}}));
  auto large = makeEngineWindow(QSize(500, 400));
  large->show();
  EXPECT_EQ(large->frameGeometry().topLeft(), area().topLeft());
}

TEST_F(WindowPlacementTest, AParentWithoutAWindowFallsBackToTheCurrentScreen) {
  call("prepareNextWindowSpawnOnParentByViewId", Value::object({{"parentViewId", 99}}));
  ASSERT_TRUE(pendingSpawnContext().has_value());
  EXPECT_FALSE(pendingSpawnContext()->preferredCenter.has_value());
  EXPECT_EQ(pendingSpawnContext()->visibleFrame, area());

  // The next call queues nothing and would leave the earlier context in its slot, so the slot is
  // emptied first.
  clearPendingWindowContexts();
  call("prepareNextWindowSpawnOnParentByViewId");  // no parent at all: nothing is queued
  EXPECT_FALSE(pendingSpawnContext().has_value());
}

TEST_F(WindowPlacementTest, OlderWindowsAndWindowsOfOtherKindsLeaveTheContextWaiting) {
  // Made before the announcements, so its view is among the existing ones and showing it must not
  // use up either context. It has a normal frame, so a chrome applied by mistake would show as the
  // frameless flag.
  auto older = makeEngineWindow(QSize(200, 100), Qt::Window);
  older->move(area().topLeft());
  call("prepareNextWindowSpawnOnCurrentScreen");
  call("prepareNextWindowChrome", Value::object({{"showSystemTitleBar", false}}));
  older->show();
  QWidget plain;  // a dialog of Qt's own, not an engine window
  plain.resize(50, 50);
  plain.show();
  EXPECT_EQ(older->pos(), area().topLeft());
  EXPECT_FALSE(older->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(pendingSpawnContext().has_value());
  EXPECT_TRUE(pendingChromeContext().has_value());

  auto next = makeEngineWindow(QSize(200, 100), Qt::Window);
  next->show();
  EXPECT_TRUE(next->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(next->frameGeometry().center(), area().center());
  EXPECT_FALSE(pendingSpawnContext().has_value());
  EXPECT_FALSE(pendingChromeContext().has_value());
}

TEST_F(WindowPlacementTest, ContextsExpireAfterTwoSeconds) {
  call("prepareNextWindowSpawnOnCurrentScreen");
  call("prepareNextWindowChrome", Value::object({{"showSystemTitleBar", false}}));
  time->advance(2000);  // exactly two seconds still counts
  auto atTheLimit = makeEngineWindow(QSize(200, 100), Qt::Window);
  atTheLimit->move(area().topLeft());
  atTheLimit->show();
  EXPECT_TRUE(atTheLimit->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(atTheLimit->frameGeometry().center(), area().center());

  call("prepareNextWindowSpawnOnCurrentScreen");
  call("prepareNextWindowChrome", Value::object({{"showSystemTitleBar", false}}));
  // Past the limit the contexts are not applied to the window, and they do not stay behind for a
  // later one either: both slots are empty after the show.
  time->advance(2500);
  auto late = makeEngineWindow(QSize(200, 100), Qt::Window);
  late->move(area().topLeft());
  late->show();
  EXPECT_FALSE(late->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(late->pos(), area().topLeft());
  EXPECT_FALSE(pendingSpawnContext().has_value());
  EXPECT_FALSE(pendingChromeContext().has_value());
}

TEST_F(WindowPlacementTest, ChromeComesFirstSoThePlacementUsesTheFinalFrame) {
  call("prepareNextWindowSpawnOnCurrentScreen");
  call("prepareNextWindowChrome",
       Value::object({{"showSystemTitleBar", true}, {"fixedSize", true}, {"linuxUseDialogTypeHint", true},
                      {"preferredWidth", 240}, {"preferredHeight", 160}}));
  auto next = makeEngineWindow(QSize(240, 160));
  next->show();
  // The new flags and title bar change the frame, so pending events are handled before it is read.
  // A placement made with the old frame would be off by half the decoration, for example 15 pixels
  // under a title bar 30 high.
  pumpTurns();
  EXPECT_TRUE(next->isVisible());
  EXPECT_EQ(next->windowType(), Qt::Dialog);
  EXPECT_FALSE(next->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(next->minimumSize(), QSize(240, 160));
  EXPECT_EQ(next->maximumSize(), QSize(240, 160));
  EXPECT_EQ(next->frameGeometry().center(), area().center());
}

TEST_F(WindowPlacementTest, OnlyTheLastAnnouncementOfAKindCounts) {
  auto parent = makeEngineWindow(QSize(100, 100));
  parent->move(area().topLeft() + QPoint(10, 10));
  parent->show();
  call("prepareNextWindowSpawnOnParentByViewId", Value::object({{"parentViewId", viewIdOf(parent.get())}}));
  // Replaces the parent's context, whose centre lies near the corner and so cannot be mistaken for
  // the middle of the screen.
  call("prepareNextWindowSpawnOnCurrentScreen");
  call("prepareNextWindowChrome", Value::object({{"showSystemTitleBar", false}}));
  call("prepareNextWindowChrome", Value::object({{"showSystemTitleBar", true}, {"minWidth", 150}, {"minHeight", 90}}));
  auto next = makeEngineWindow(QSize(200, 100));
  next->show();
  EXPECT_EQ(next->frameGeometry().center(), area().center());
  EXPECT_FALSE(next->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(next->minimumSize(), QSize(150, 90));
}

TEST_F(WindowPlacementTest, ChromeWithoutArgumentsQueuesTheDefaults) {
  call("prepareNextWindowChrome");
  ASSERT_TRUE(pendingChromeContext().has_value());
  EXPECT_EQ(pendingChromeContext()->chrome, WindowChrome{});
  EXPECT_EQ(pendingChromeContext()->chrome.flags, (ChromeFlags{false, false, true, false}));
  // Only the main window's view exists here. Its id is recorded so that showing that window again
  // does not count as a new one.
  EXPECT_EQ(pendingChromeContext()->existingViewIds, QSet<qint64>({0}));
  EXPECT_EQ(pendingChromeContext()->createdAtMs, time->nowMs());
}

TEST(PlaceWindowInArea, FitsCentresAndClamps) {
  struct Case {
    QSize size;
    QPointF center;
    QRect expected;
  };
  const QRect area(100, 50, 600, 400);
  // The area ends at 700 across and 450 down. Around 400, 250 a 200 x 100 window starts at 300,
  // 200. Around 120, 60 it would start at 20, 10 and is raised to 100, 50. Around 690, 440 it
  // would start at 590, 390 and is lowered to 500, 350.
  const Case cases[] = {
      {QSize(200, 100), QPointF(400, 250), QRect(300, 200, 200, 100)},  // centred
      {QSize(800, 100), QPointF(400, 250), QRect(100, 200, 600, 100)},  // wider than the area
      {QSize(200, 500), QPointF(400, 250), QRect(300, 50, 200, 400)},   // taller than the area
      {QSize(200, 100), QPointF(120, 60), QRect(100, 50, 200, 100)},    // pushed right and down
      {QSize(200, 100), QPointF(690, 440), QRect(500, 350, 200, 100)},  // pushed left and up
  };
  for (const Case& c : cases) {
    // Frameless and not shown, so the frame equals the content and the expected rectangles need no
    // allowance for decoration.
    QWidget w(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w.resize(c.size);
    placeWindowInArea(&w, area, c.center);
    EXPECT_EQ(w.frameGeometry(), c.expected) << c.size.width() << "x" << c.size.height();
  }
}

// Just after openbox takes a window its frame is still 1 x 1; a placement
// that counted the difference as decoration would centre a window of no
// size and leave its corner on the point, partly off the screen.
TEST(PlaceWindowInArea, AFrameTheWindowManagerHasNotSizedYetCountsAsNoDecoration) {
  struct Case {
    const char* name;
    QSize content;
    QSize reportedFrame;
    QSize decoration;
    QPoint topLeft;  // of the frame, centred on the screen's middle
  };
  const QRect screen(0, 0, 1920, 1080);
  const QPointF middle(960, 540);
  const Case cases[] = {
      {"placeholder frame", QSize(1180, 760), QSize(1, 1), QSize(0, 0), QPoint(370, 160)},
      {"frame not yet known", QSize(490, 570), QSize(0, 0), QSize(0, 0), QPoint(715, 255)},
      {"only the width unsized", QSize(490, 570), QSize(1, 600), QSize(0, 30), QPoint(715, 240)},
      {"frameless", QSize(490, 570), QSize(490, 570), QSize(0, 0), QPoint(715, 255)},
      {"title bar and borders", QSize(400, 300), QSize(404, 330), QSize(4, 30), QPoint(758, 375)},
  };
  for (const Case& c : cases) {
    // Each dimension is the frame minus the content, but not below zero. For the placeholder, 1 -
    // 1180 counts as 0, so the window starts at 960 - 590 = 370. With only the width unsized, the
    // height still yields 600 - 570 = 30, and the top is 540 - 300 = 240.
    const QSize decoration = decorationAround(c.content, c.reportedFrame);
    EXPECT_EQ(decoration, c.decoration) << c.name;
    const QPoint topLeft = frameTopLeftInArea(c.content + decoration, screen, middle);
    EXPECT_EQ(topLeft, c.topLeft) << c.name;
    EXPECT_TRUE(screen.contains(QRect(topLeft, c.content + decoration))) << c.name;
  }
}

}  // namespace
}  // namespace kw
