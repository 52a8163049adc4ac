#pragma once

#include "jov_view_chart/indicators/overlays/moving_average_renderer.h"

namespace kw {

// Linearly weighted moving averages, newest price weighted heaviest.
class WMARenderer final : public MovingAverageRenderer {
 public:
  static constexpr QLatin1String kKind{"WMARenderer"};

  WMARenderer();

  // Fresh list each call: 7, 25, 99, 0, 0, 0, 0, 0, 0, 0.
  static std::vector<int> defaultPeriods();
};

}  // namespace kw
