#include "pages/main/home/home_chart_panel.h"

#include "foundation/async.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/window/chart/chart_window_panel.h"
#include "trading/chart_window/chart_window_model.h"

namespace kw {

ChartPanel homeChartPanel(HomeController& controller, ChartWindowModel& chart) {
  ChartPanel panel = chartWindowPanel(chart);
  ChartWindowModel* model = &chart;
  HomeController* home = &controller;
  panel.actions.refresh = [home, model] { spawn(home->refreshChartData(*model)); };
  panel.actions.changeInterval = [home, model](const QString& interval) {
    home->changeChartInterval(interval, *model);
  };
  return panel;
}

}  // namespace kw
