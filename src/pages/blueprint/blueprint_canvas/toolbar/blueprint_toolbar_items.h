#pragma once
// What the canvas toolbar's buttons show and do for a given editor state:
// plain values, so the states are checked without a widget.

#include "kit/style/kit_palette.h"
#include "pages/blueprint/index/controller/blueprint_state.h"

#include <QRgb>
#include <QString>

#include <array>

namespace kw {

class BlueprintCanvasController;

inline constexpr QRgb kBlueprintToolbarActiveColor = kitDarkRgb(KitColorRole::accent);
inline constexpr QRgb kBlueprintToolbarIdleColor = kitDarkRgb(KitColorRole::bodyText);
inline constexpr QRgb kBlueprintToolbarDebugColor = kitDarkRgb(KitColorRole::signalBad);

// The run flags the backtest and debug buttons read.
struct BlueprintToolbarRunState {
  bool backtestRunning = false;
  bool backtestPaused = false;
  bool debugReplayRunning = false;
  bool quickBacktestLaunching = false;
  bool quickDebugLaunching = false;

  // A backtest or a debug replay holds the runtime.
  bool replayRuns() const { return backtestRunning || debugReplayRunning; }
  bool operator==(const BlueprintToolbarRunState&) const = default;
};

BlueprintToolbarRunState blueprintToolbarRunState(BlueprintCanvasController& canvas);

enum class BlueprintToolbarBacktestAction { resume, stop, start };

struct BlueprintToolbarBacktestButton {
  QString iconPath;
  QString label;       // translation key
  QString tooltipKey;  // translation key
  BlueprintToolbarBacktestAction action = BlueprintToolbarBacktestAction::start;
  bool operator==(const BlueprintToolbarBacktestButton&) const = default;
};

// A paused replay is resumed first; a launch or a running replay is stopped.
BlueprintToolbarBacktestButton resolveBlueprintToolbarBacktestButton(const BlueprintToolbarRunState& run);

struct BlueprintToolbarDebugButton {
  QString label;  // translation key
  bool enabled = true;
  bool operator==(const BlueprintToolbarDebugButton&) const = default;
};

// Off while a debug launch is under way or any replay runs.
BlueprintToolbarDebugButton resolveBlueprintToolbarDebugButton(const BlueprintToolbarRunState& run);

struct BlueprintToolbarScopeIndicator {
  QString iconPath;
  QString label;       // translation key
  bool exits = false;  // the icon leaves the entered composite group
  bool operator==(const BlueprintToolbarScopeIndicator&) const = default;
};

BlueprintToolbarScopeIndicator resolveBlueprintToolbarScopeIndicator(bool insideCompositeGroup);

// The zoom in whole percents, rounded: steps of 0.1 drift just below them.
QString blueprintToolbarZoomText(double zoom);

struct BlueprintConnectionDisplayChoice {
  BlueprintConnectionDisplayMode mode;
  QString labelKey;
};

// The display-mode choices, left to right.
const std::array<BlueprintConnectionDisplayChoice, 4>& blueprintConnectionDisplayChoices();

// The tooltip of a toolbar command: its label key with the command's
// shortcut in the toolbar's scope, when it has one.
QString blueprintToolbarTooltip(const QString& labelKey, const QString& commandId);

}  // namespace kw
