// Whichever run window (backtest or debug) closes last resets the editor's
// replay session, once no replay runs; with another run window open it
// leaves the session alone.
#include "pages/window/backtest/controller/back_test_controller.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "windowing/windowing_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

template <class Controller>
class RunWindowCleanUpTest : public windowing_test::WindowingTest {
 protected:
  // Both scenes get a bare widget as their page, so a window opened through the manager brings no
  // controller of its own that could add host calls.
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    for (const AppWindowSceneType scene : {AppWindowSceneType::backtest, AppWindowSceneType::debug}) {
      find<AppWindowSceneFactory>().registerSceneBuilder(
          scene, [](QWidget* parent, const AppWindowEntry&) -> QWidget* { return new QWidget(parent); });
    }
  }
  void TearDown() override {
    // Outlasts the eight checks, which end 480 after a close, so none is left pending when the
    // base fixture and the host go away.
    advance(1000);
    WindowingTest::TearDown();
  }
  // The controller is destroyed on return, so the delayed checks run after it is gone and rely on
  // the host, which the fixture keeps alive.
  void closeController() {
    Controller controller(BackTestControllerArgs{.blueprintId = QStringLiteral("bp")}, host);
    controller.onInit();
    controller.onClose();
  }
  // A running total: the calls are never cleared, so later expectations include earlier resets.
  int resets() const { return static_cast<int>(host.calls.count(QStringLiteral("resetBacktestSession"))); }

  test::FakeStrategyRunHost host;
};

using Controllers = ::testing::Types<BackTestController, BluePrintsDebugController>;
TYPED_TEST_SUITE(RunWindowCleanUpTest, Controllers);

// Members are reached through this-> because the fixture base depends on the type parameter.
TYPED_TEST(RunWindowCleanUpTest, ResetsTheSessionOnlyWhenNoRunWindowIsLeftAndNoReplayRuns) {
  this->closeController();
  this->advance(59);
  EXPECT_EQ(this->resets(), 0);
  this->advance(1);
  EXPECT_EQ(this->resets(), 1) << "the last run window";

  // A replay still running at the close: the eight checks wait for it.
  const struct {
    // Picks which replay flag is set, whatever the controller type, so each controller must heed
    // both.
    bool debug;
    qint64 endsAfterChecks;
    // Checks come every 60. Ending after 7 lets the eighth, at 480, reset (1 to 2); after 8 none
    // is left, so it stays 2; after 3 the fourth, at 240, makes it 3.
    int wantResets;
  } replays[] = {{true, 7, 2}, {false, 8, 2}, {false, 3, 3}};
  for (const auto& r : replays) {
    ObservableValue<bool>& running = r.debug ? this->host.isDebugReplayRunning() : this->host.isBacktestReplayRunning();
    running.set(true);
    this->closeController();
    this->advance(60 * r.endsAfterChecks);
    running.set(false);
    this->advance(600);
    EXPECT_EQ(this->resets(), r.wantResets) << r.debug << " " << r.endsAfterChecks;
  }

  for (const AppWindowSceneType scene : {AppWindowSceneType::backtest, AppWindowSceneType::debug}) {
    auto opening = this->manager->openWindow(AppWindowOpenRequest(scene, QStringLiteral("Run")));
    this->drive(opening);
    ASSERT_TRUE(opening.isReady());
    this->closeController();
    this->advance(600);
    EXPECT_EQ(this->resets(), 3) << "a run window is still open";
    // Closed before the next pass, so the debug window is then the only one holding back the
    // reset.
    auto closing = this->manager->closeAllSecondaryWindows();
    this->drive(closing);
  }
}

}  // namespace
}  // namespace kw
