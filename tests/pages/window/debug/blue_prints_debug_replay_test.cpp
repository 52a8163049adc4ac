// A debug window over the real editor: a built-in template replayed with
// node tracing in the worker on candles from the loopback Binance. The
// editor records the traced steps as frames; a pause holds the worker, a
// resume lets it finish, a stop ends it.
#include "pages/window/backtest/back_test_replay_fixture.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "support/event_turns.h"

#include <QEventLoop>

#include <algorithm>

namespace kw {
namespace {

class BluePrintsDebugReplayTest : public test::BackTestReplayFixture {
 protected:
  void SetUp() override {
    BackTestReplayFixture::SetUp();
    // The workspace file writes run inline, so none is left in flight when
    // a short test removes the data folder.
    BlueprintControllerOptions o = options();
    o.fileOffload = heldOffload();
    make(std::move(o));
  }
  void TearDown() override {
    if (debugWindow) debugWindow->onClose();
    market.time->advance(1000);
    debugWindow.reset();
    BackTestReplayFixture::TearDown();
  }

  BluePrintsDebugController& openDebugWindow(const BlueprintDocumentPtr& document, qint64 days) {
    debugWindow = std::make_unique<BluePrintsDebugController>(windowArgs(document, days), *controller);
    debugWindow->onInit();
    return *debugWindow;
  }
  const BlueprintBacktestDebugFrames& editorFrames(const BlueprintDocumentPtr& document) const {
    return controller->backtestDebugFramesViewFor(document->id());
  }
  // Runs the event loop until the worker has its inputs: the replay's
  // first state is stored.
  void awaitWorkerStarted(const BlueprintDocumentPtr& document) {
    QEventLoop loop;
    Lifetime lifetime;
    controller->runtimeStateRevision().changes(
        [&](const int&) {
          if (controller->runtimeStateViewForBlueprint(document->id()).size() > 0) loop.quit();
        },
        lifetime);
    if (controller->runtimeStateViewForBlueprint(document->id()).size() == 0) loop.exec();
  }

  std::unique_ptr<BluePrintsDebugController> debugWindow;
};

TEST_F(BluePrintsDebugReplayTest, ATracedReplayRecordsFramesWithTheirNodeTraces) {
  const BlueprintDocumentPtr document = openGrid();
  BluePrintsDebugController& w = openDebugWindow(document, 60);
  test::awaitSync(w.startDebugReplay());

  EXPECT_FALSE(w.isStartingReplay().current());
  EXPECT_FALSE(controller->isDebugReplayRunning().current());
  const auto& frames = editorFrames(document);
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const auto& f) { return !f.nodeTraces.empty(); }));
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end(),
                             [](const auto& a, const auto& b) { return a.barIndex < b.barIndex; }));
  EXPECT_TRUE(w.canStartReplay());

  // The window's copy, its cursor on the last frame, the chart up to its bar.
  ASSERT_EQ(w.debugFrames().size(), frames.size());
  ASSERT_NE(w.currentFrame(), nullptr);
  EXPECT_EQ(w.currentFrame()->barIndex, frames.back().barIndex);
  EXPECT_FALSE(w.chartCandles().empty());
  EXPECT_EQ(w.chart().candleEndIndex(), frames.back().barIndex);
}

TEST_F(BluePrintsDebugReplayTest, APauseHoldsTheWorkerUntilTheResume) {
  const BlueprintDocumentPtr document = openGrid();
  BluePrintsDebugController& w = openDebugWindow(document, 60);
  auto run = w.startDebugReplay();
  ASSERT_TRUE(controller->isDebugReplayRunning().current());
  w.pauseDebugReplay();  // sent to the worker as it starts
  ASSERT_TRUE(w.isPaused().current());

  awaitWorkerStarted(document);
  const int revision = controller->runtimeStateRevision().current();
  testing::pumpEvents(100);
  EXPECT_TRUE(controller->isDebugReplayRunning().current()) << "held by the pause";
  EXPECT_EQ(controller->runtimeStateRevision().current(), revision) << "no progress while paused";
  EXPECT_TRUE(editorFrames(document).empty());

  w.resumeDebugReplay();
  EXPECT_FALSE(w.isPaused().current());
  EXPECT_TRUE(w.followRuntimeBar().current());
  test::awaitSync(std::move(run));
  EXPECT_FALSE(controller->isDebugReplayRunning().current());
  EXPECT_FALSE(editorFrames(document).empty()) << "the replay went on to its end";
  EXPECT_EQ(w.debugFrames().size(), editorFrames(document).size());
  EXPECT_FALSE(w.isStartingReplay().current());
}

TEST_F(BluePrintsDebugReplayTest, AStopEndsAPausedReplay) {
  const BlueprintDocumentPtr document = openGrid();
  BluePrintsDebugController& w = openDebugWindow(document, 60);
  auto run = w.startDebugReplay();
  w.pauseDebugReplay();
  awaitWorkerStarted(document);

  test::awaitSync(w.stopDebugReplay());
  test::awaitSync(std::move(run));
  EXPECT_FALSE(controller->isDebugReplayRunning().current());
  EXPECT_FALSE(w.isStartingReplay().current());
  EXPECT_TRUE(editorFrames(document).empty()) << "stopped before its first bar";
  EXPECT_TRUE(w.isPaused().current()) << "until the next launch";
  EXPECT_TRUE(w.canStartReplay());
}

}  // namespace
}  // namespace kw
