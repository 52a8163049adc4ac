#pragma once

#include "pages/window/backtest/view/strategy_run_chart_area.h"

namespace kw {

class BluePrintsDebugController;

// The debug window's chart area. Each build first lets the controller
// apply a chart frame when the running replay's candles are missing or
// behind; then it shows the chart whenever there are candles, the loading
// view while the debug replay runs without any, and the no-data text
// otherwise. It rebuilds on the controller's chart signal and style and on
// the debug replay's running flag.
class BluePrintsDebugChartArea : public StrategyRunChartArea {
  Q_OBJECT
 public:
  explicit BluePrintsDebugChartArea(BluePrintsDebugController& controller, QWidget* parent = nullptr);
  ~BluePrintsDebugChartArea() override;

 private:
  void rebuild();

  BluePrintsDebugController& controller_;
};

}  // namespace kw
