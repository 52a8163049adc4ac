#pragma once

#include "jov_view_chart/indicators/overlays/moving_average_renderer.h"

namespace kw {

// Simple moving averages: the mean of the last period prices.
class MARenderer final : public MovingAverageRenderer {
 public:
  static constexpr QLatin1String kKind{"MARenderer"};

  MARenderer();

  // Fresh list each call: 7, 14, 20, 30, 60, 90, 120, 150, 200, 250.
  static std::vector<int> defaultPeriods();
};

}  // namespace kw
