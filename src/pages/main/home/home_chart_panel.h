#pragma once

#include "kit/components/chart/chart_panel.h"

namespace kw {

class ChartWindowModel;
class HomeController;

// A panel of the home board as the chart menu and the toolbar see it, with
// the board's refresh and interval change of that panel.
ChartPanel homeChartPanel(HomeController& controller, ChartWindowModel& chart);

}  // namespace kw
