#pragma once

#include "pages/window/backtest/view/strategy_run_settings_panel.h"

namespace kw {

class BluePrintsDebugController;

// The debug window's run settings binding: market types "futures" and
// "spot" shown by their labels, the editor's intervals without blanks, the
// "margin" and "fee" labels, and the controller's own setters (its date
// range orders the two bounds).
StrategyRunSettingsBinding debugRunSettings(BluePrintsDebugController& controller);

// "futures" and "spot" (trimmed, any case) as their translated labels;
// anything else unchanged.
QString resolveDebugMarketTypeLabel(const QString& value);

}  // namespace kw
