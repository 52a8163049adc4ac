#pragma once

#include "pages/window/backtest/view/strategy_run_chart_area.h"

namespace kw {

class BackTestController;

// The backtest window's chart area: while the replay runs without candles
// the loading view with the window's symbol; with chart data and candles
// the chart over the controller's chart, drawing and visual controllers;
// otherwise the no-data text. It rebuilds on every chart signal of the
// controller and on the replay's running flag.
class BackTestChartArea : public StrategyRunChartArea {
  Q_OBJECT
 public:
  explicit BackTestChartArea(BackTestController& controller, QWidget* parent = nullptr);
  ~BackTestChartArea() override;

 private:
  void rebuild();

  BackTestController& controller_;
};

}  // namespace kw
