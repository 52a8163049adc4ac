#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_toolbar_items.h"

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/shortcut_hint_service.h"

#include <cmath>

namespace kw {

BlueprintToolbarRunState blueprintToolbarRunState(BlueprintCanvasController& canvas) {
  BlueprintController& editor = canvas.editor();
  return {.backtestRunning = editor.isBacktestRunning().current(),
          .backtestPaused = editor.isBacktestPaused().current(),
          .debugReplayRunning = editor.isDebugReplayRunning().current(),
          .quickBacktestLaunching = canvas.quickBacktestLaunching().current(),
          .quickDebugLaunching = canvas.quickDebugLaunching().current()};
}

BlueprintToolbarBacktestButton resolveBlueprintToolbarBacktestButton(const BlueprintToolbarRunState& run) {
  if (run.backtestPaused) {
    return {QStringLiteral("assets/svg/play.svg"), QStringLiteral("replay_paused_label"), QStringLiteral("play_label"),
            BlueprintToolbarBacktestAction::resume};
  }
  if (run.quickBacktestLaunching || run.replayRuns()) {
    return {QStringLiteral("assets/svg/stop.svg"), QStringLiteral("backtest_running_action"),
            QStringLiteral("stop_backtest_action"), BlueprintToolbarBacktestAction::stop};
  }
  return {QStringLiteral("assets/svg/play.svg"), QStringLiteral("start_backtest_action"),
          QStringLiteral("start_backtest_action"), BlueprintToolbarBacktestAction::start};
}

BlueprintToolbarDebugButton resolveBlueprintToolbarDebugButton(const BlueprintToolbarRunState& run) {
  return {run.quickDebugLaunching ? QStringLiteral("opening_label") : QStringLiteral("debug_window_label"),
          !run.quickDebugLaunching && !run.replayRuns()};
}

BlueprintToolbarScopeIndicator resolveBlueprintToolbarScopeIndicator(bool insideCompositeGroup) {
  if (insideCompositeGroup) {
    return {QStringLiteral("assets/svg/sub_node.svg"), QStringLiteral("composite_node_label"), true};
  }
  return {QStringLiteral("assets/svg/home.svg"), QStringLiteral("main_execution_graph"), false};
}

QString blueprintToolbarZoomText(double zoom) { return QString::number(std::lround(zoom * 100)) + QLatin1Char('%'); }

const std::array<BlueprintConnectionDisplayChoice, 4>& blueprintConnectionDisplayChoices() {
  static const std::array<BlueprintConnectionDisplayChoice, 4> choices{{
      {BlueprintConnectionDisplayMode::smart, QStringLiteral("connection_display_smart")},
      {BlueprintConnectionDisplayMode::all, QStringLiteral("connection_display_all")},
      {BlueprintConnectionDisplayMode::eventOnly, QStringLiteral("connection_display_event_only")},
      {BlueprintConnectionDisplayMode::hidden, QStringLiteral("connection_display_hidden")},
  }};
  return choices;
}

QString blueprintToolbarTooltip(const QString& labelKey, const QString& commandId) {
  return ShortcutHintService::commandTooltip(labelKey, commandId,
                                             std::vector<ShortcutScope>{WindowShortcutScopes::blueprintToolbar()});
}

}  // namespace kw
