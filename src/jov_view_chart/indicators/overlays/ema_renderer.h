#pragma once

#include "jov_view_chart/indicators/overlays/moving_average_renderer.h"

namespace kw {

// Exponential moving averages seeded with the first price, no warm-up window.
class EMARenderer final : public MovingAverageRenderer {
 public:
  static constexpr QLatin1String kKind{"EMARenderer"};

  EMARenderer();

  // Fresh list each call: 7, 25, 99, 0, 0, 0, 0, 0, 0, 0.
  static std::vector<int> defaultPeriods();
};

}  // namespace kw
