// The toolbar's button states and the save notice's place, as plain values.
#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_toolbar_items.h"

#include "pages/blueprint/blueprint_canvas/toolbar/canvas_save_toast.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(BlueprintToolbarItemsTest, TheZoomShowsInWholeRoundedPercents) {
  // Steps of 0.1 land just below whole percents; rounding shows the step.
  const double drifted = 0.57;  // 56.99999… percent
  const struct {
    double zoom;
    const char* text;
  } cases[] = {
      {1.0, "100%"},    {0.9, "90%"},  {1.0 - 0.1, "90%"}, {kBlueprintMinZoom, "40%"}, {kBlueprintMaxZoom, "200%"},
      {drifted, "57%"}, {0.29, "29%"}, {1.234, "123%"}};
  for (const auto& c : cases) EXPECT_EQ(blueprintToolbarZoomText(c.zoom), QString::fromUtf8(c.text)) << c.zoom;
}

TEST(BlueprintToolbarItemsTest, TheBacktestButtonTakesTheFirstMatchingRow) {
  using A = BlueprintToolbarBacktestAction;
  const BlueprintToolbarBacktestButton resume{"assets/svg/play.svg", "replay_paused_label", "play_label", A::resume};
  const BlueprintToolbarBacktestButton stop{"assets/svg/stop.svg", "backtest_running_action", "stop_backtest_action",
                                            A::stop};
  const BlueprintToolbarBacktestButton start{"assets/svg/play.svg", "start_backtest_action", "start_backtest_action",
                                             A::start};
  const struct {
    const char* name;
    BlueprintToolbarRunState run;
    BlueprintToolbarBacktestButton expected;
  } cases[] = {
      {"idle", {}, start},
      {"paused replay", {.backtestRunning = true, .backtestPaused = true}, resume},
      {"paused while launching", {.backtestPaused = true, .quickBacktestLaunching = true}, resume},
      {"launching", {.quickBacktestLaunching = true}, stop},
      {"backtest replay", {.backtestRunning = true}, stop},
      {"debug replay", {.debugReplayRunning = true}, stop},
      {"debug launching only", {.quickDebugLaunching = true}, start},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveBlueprintToolbarBacktestButton(c.run), c.expected) << c.name;
}

TEST(BlueprintToolbarItemsTest, TheDebugButtonIsOffWhileItLaunchesOrAnyReplayRuns) {
  const struct {
    const char* name;
    BlueprintToolbarRunState run;
    BlueprintToolbarDebugButton expected;
  } cases[] = {
      {"idle", {}, {"debug_window_label", true}},
      {"backtest launching", {.quickBacktestLaunching = true}, {"debug_window_label", true}},
      {"debug launching", {.quickDebugLaunching = true}, {"opening_label", false}},
      {"paused replay", {.backtestRunning = true, .backtestPaused = true}, {"debug_window_label", false}},
      {"debug replay", {.debugReplayRunning = true}, {"debug_window_label", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveBlueprintToolbarDebugButton(c.run), c.expected) << c.name;
}

TEST(BlueprintToolbarItemsTest, TheScopeIndicatorExitsOnlyFromACompositeGroup) {
  EXPECT_EQ(resolveBlueprintToolbarScopeIndicator(false),
            (BlueprintToolbarScopeIndicator{"assets/svg/home.svg", "main_execution_graph", false}));
  EXPECT_EQ(resolveBlueprintToolbarScopeIndicator(true),
            (BlueprintToolbarScopeIndicator{"assets/svg/sub_node.svg", "composite_node_label", true}));
}

TEST(BlueprintToolbarItemsTest, TheSaveNoticeStandsNearTheViewportCornerWithinTheOverlay) {
  const struct {
    const char* name;
    QPoint corner;
    QSize viewport;
    QSize overlay;
    CanvasSaveToastPlace expected;
  } cases[] = {
      {"usual", {300, 80}, {500, 600}, {1200, 800}, {312, 88, 225}},
      {"wide viewport", {0, 0}, {1600, 900}, {1920, 1080}, {12, 8, 320}},
      {"narrow viewport", {10, 10}, {200, 300}, {1000, 700}, {22, 18, 180}},
      {"corner past the right edge", {990, 40}, {100, 100}, {1000, 700}, {988, 48, 180}},
      {"corner below the bottom", {0, 690}, {100, 100}, {1000, 700}, {12, 636, 180}},
      {"tiny overlay", {0, 20}, {100, 100}, {30, 40}, {12, 8, 180}},
  };
  for (const auto& c : cases) {
    const CanvasSaveToastPlace got = canvasSaveToastPlace(c.corner, c.viewport, c.overlay);
    EXPECT_EQ(got, c.expected) << c.name << ": " << got.left << "," << got.top << "," << got.width;
  }
}

}  // namespace
}  // namespace kw
