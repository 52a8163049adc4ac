#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/chart_pointer_mode.h"
#include "kit/components/chart/chart_panel.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_core.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kw {

struct ChartToolsBarOptions {
  // The board's pointer mode.
  ObservableValue<ChartPointerMode>* pointerMode = nullptr;
  // The board's active panel (the panel of the active key, else the last
  // one) with the board's refresh and interval actions; none while the
  // board is empty.
  std::function<std::optional<ChartPanel>()> resolveActiveWindow{};
  // Arrange the board's panels in a grid, or in one row of columns.
  std::function<void()> onGridArrange{};
  std::function<void()> onColumnArrange{};
  // Fired by the board when its active panel or its panel list changes.
  Signal<>* activeWindowChanged = nullptr;
  ChartIndicatorsOpener openIndicators{};
};

// The home board's toolbar: the strip over whichever chart panel is active.
// It keeps nothing of a panel; every rebuild of a slot asks the board again.
class ChartToolsBar {
 public:
  explicit ChartToolsBar(ChartToolsBarOptions options);

  ChartToolsBarCore* build(QWidget* parent = nullptr) const;
  // The active panel's context; none while the board has no panel.
  std::optional<ChartToolsBarContext> resolveHomeContext() const;

 private:
  ChartToolsBarOptions options_;
};

}  // namespace kw
