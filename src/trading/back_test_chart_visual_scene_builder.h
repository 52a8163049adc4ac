#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_scene.h"

#include <functional>
#include <vector>

namespace kw {

// Builds the visual scene a chart shows from a strategy's
// "chart.visual.scene" map and the chart's candles. The strategy run
// windows install the builder; without one every scene is empty.
class BackTestChartVisualSceneBuilder {
 public:
  using Builder = std::function<JovVisualScenePtr(const Value& scene, const std::vector<KLineEntity>& candles)>;

  static void install(Builder builder);
  static JovVisualScenePtr build(const Value& scene, const std::vector<KLineEntity>& candles);
};

}  // namespace kw
