#include "trading/back_test_chart_visual_scene_builder.h"

#include "foundation/installed_hook.h"

namespace kw {
namespace {

using Hook = InstalledHook<BackTestChartVisualSceneBuilder, BackTestChartVisualSceneBuilder::Builder>;

}  // namespace

void BackTestChartVisualSceneBuilder::install(Builder builder) { Hook::install(std::move(builder)); }

JovVisualScenePtr BackTestChartVisualSceneBuilder::build(const Value& scene, const std::vector<KLineEntity>& candles) {
  const Builder builder = Hook::current();
  JovVisualScenePtr built = builder ? builder(scene, candles) : nullptr;
  return built ? built : JovVisualScene::empty();
}

}  // namespace kw
