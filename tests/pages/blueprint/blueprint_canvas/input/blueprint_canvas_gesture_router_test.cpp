/*
 * Plays presses, moves and releases into CanvasGestureRouter and compares what the elements were
 * told, in order, with an expected transcript. A press hands over the element list, innermost
 * first; later moves, the release or a cancel then decide between tap, pan and nothing. The
 * handlers built by element write to one shared log, so the order between different elements is
 * checked too. Manual time makes the double-tap limit exact.
 */
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gesture_router.h"

#include "foundation/scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kw::test {
namespace {

using Transcript = std::vector<std::string>;

// Bit flags, so that one element can take several gestures.
enum Takes : unsigned { kTap = 1, kDoubleTap = 2, kSecondary = 4, kPan = 8, kRaw = 16 };

std::string at(QPointF p) { return std::to_string(int(p.x())) + "," + std::to_string(int(p.y())); }

// An element that writes down each gesture it is told, with the view point
// (and for a pan update the movement in view and canvas units).
CanvasGestureHandlers element(const std::string& name, unsigned takes, std::shared_ptr<Transcript> log) {
  // Handlers for gestures not taken stay unset, which is how an element lets the router pass it
  // over.
  CanvasGestureHandlers h;
  // Captures the name and the shared log by value, because the handlers run long after this
  // function has returned.
  auto note = [name, log](const std::string& what) { log->push_back(name + ":" + what); };
  if (takes & kTap) {
    h.tapDown = [note](const CanvasPointer& p) { note("tapDown@" + at(p.view)); };
    h.tapUp = [note](const CanvasPointer& p) { note("tapUp@" + at(p.view)); };
    h.tap = [note](const CanvasPointer&) { note("tap"); };
  }
  if (takes & kDoubleTap) h.doubleTap = [note](const CanvasPointer&) { note("doubleTap"); };
  if (takes & kSecondary) h.secondaryTapDown = [note](const CanvasPointer&) { note("secondary"); };
  if (takes & kPan) {
    h.panStart = [note](const CanvasPointer& p) { note("panStart@" + at(p.view)); };
    h.panUpdate = [note](const CanvasPointer&, const CanvasMovement& m) {
      note("panUpdate " + at(m.view) + " " + at(m.canvas));
    };
    h.panEnd = [note](const CanvasPointer&) { note("panEnd"); };
    h.panCancel = [note] { note("panCancel"); };
  }
  if (takes & kRaw) {
    h.rawMove = [note](const CanvasPointer&) { note("rawMove"); };
    h.rawUp = [note](const CanvasPointer&) { note("rawUp"); };
    h.rawCancel = [note] { note("rawCancel"); };
  }
  return h;
}

// The one point fills all three fields, so the canvas units in the log come from the scale given
// to move and not from the pointer.
CanvasPointer pointer(QPointF view) { return {view, view, view}; }

class BlueprintCanvasGestureRouterTest : public ::testing::Test {
 protected:
  // Innermost first: a port-like element that pans and sees raw events, a
  // card that taps, and the background that takes everything.
  CanvasGestureTargets targets() {
    // "card" and "background" both take taps and "port" and "background" both take pans, so the
    // order decides who gets them.
    return {element("port", kPan | kRaw, log), element("card", kTap | kDoubleTap, log),
            element("background", kTap | kSecondary | kPan, log)};
  }
  void click(QPointF p) {
    router.press(Qt::LeftButton, pointer(p), targets());
    router.release(pointer(p));
  }

  // Declared before the router, so the manual time is in place when the router is made and is
  // still there when it is destroyed.
  ScopedManualTime time;
  std::shared_ptr<Transcript> log = std::make_shared<Transcript>();
  CanvasGestureRouter router;
};

TEST_F(BlueprintCanvasGestureRouterTest, ATapGoesWholeOnReleaseToTheFirstElementThatTakesTaps) {
  router.press(Qt::LeftButton, pointer({10, 10}), targets());
  // Nothing is told yet, since the press could still become a pan.
  EXPECT_TRUE(log->empty());
  router.move(pointer({12, 12}), 1);  // within the slop
  router.release(pointer({12, 12}));
  // The card hears tapDown late but with the press point, 10,10, while tapUp has the release
  // point. "port" takes no taps, yet still gets its raw events.
  EXPECT_EQ(*log, (Transcript{"port:rawMove", "port:rawUp", "card:tapDown@10,10", "card:tapUp@12,12", "card:tap"}));
  EXPECT_FALSE(router.active());
}

TEST_F(BlueprintCanvasGestureRouterTest, PastThreePixelsThePanStartsAtThePressAndMovesInBothUnits) {
  router.press(Qt::LeftButton, pointer({10, 10}), targets());
  // Exactly 3 away is still within the slop; the next move, at 4, starts the pan.
  router.move(pointer({13, 10}), 2);
  router.move(pointer({14, 10}), 2);
  router.move(pointer({20, 14}), 2);
  router.release(pointer({20, 14}));
  // The first update covers the whole way from the press, so the slop is not lost. At scale 2 a
  // view movement of 4,0 is 2,0 on the canvas. Raw events come before the pan events of the same
  // step.
  EXPECT_EQ(*log, (Transcript{"port:rawMove", "port:rawMove", "port:panStart@10,10", "port:panUpdate 4,0 2,0",
                              "port:rawMove", "port:panUpdate 6,4 3,2", "port:rawUp", "port:panEnd"}));
}

TEST_F(BlueprintCanvasGestureRouterTest, ASecondaryPressIsToldAtOnceAndStartsNoGesture) {
  router.press(Qt::RightButton, pointer({5, 5}), targets());
  EXPECT_EQ(*log, Transcript{"background:secondary"});
  EXPECT_FALSE(router.active());
  router.press(Qt::MiddleButton, pointer({5, 5}), targets());
  EXPECT_FALSE(router.active());
}

TEST_F(BlueprintCanvasGestureRouterTest, ACancelTellsTheRawCancelAndThePanCancelOnlyOnceAPanRuns) {
  router.press(Qt::LeftButton, pointer({10, 10}), targets());
  router.cancel();
  router.press(Qt::LeftButton, pointer({10, 10}), targets());
  router.move(pointer({30, 10}), 1);
  // Drops the notes of the first cancel and of the pan's start, which leaves those of the second
  // cancel to compare.
  log->clear();
  router.cancel();
  router.release(pointer({30, 10}));  // the late release is no gesture any more
  EXPECT_EQ(*log, (Transcript{"port:rawCancel", "port:panCancel"}));
}

TEST_F(BlueprintCanvasGestureRouterTest, ASecondTapOfTheSameElementWithin300MsIsADoubleTap) {
  struct Case {
    const char* name;
    qint64 pauseMs;
    QPointF second;
    const char* last;
  };
  // The 300 ms limit is inclusive. The last case is well within the time but 50 pixels off, and so
  // counts as a new first tap.
  const Case cases[] = {
      {"quick", 300, {10, 10}, "card:doubleTap"},
      {"too slow", 301, {10, 10}, "card:tap"},
      {"too far", 100, {60, 10}, "card:tap"},
  };
  for (const Case& c : cases) {
    time->advance(1000);  // apart from the case before
    click({10, 10});
    time->advance(c.pauseMs);
    log->clear();
    click(c.second);
    EXPECT_EQ(log->back(), c.last) << c.name;
  }
  time->advance(1000);
  click({10, 10});
  // The second click completes a pair and uses it up, so the third is a plain tap even though no
  // time has passed since.
  time->advance(100);
  click({10, 10});
  log->clear();
  click({10, 10});  // a third tap starts a new pair
  EXPECT_EQ(log->back(), "card:tap");
}

}  // namespace
}  // namespace kw::test
