#include "trading/chart_window/back_test_chart_visual_scene_builder.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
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

bool ChartVisualSceneFailures::noteFailure(const Value& scene) {
  const bool repeated = lastFailed_ && (lastFailed_->sameRef(scene) || *lastFailed_ == scene);
  lastFailed_ = scene;
  return !repeated;
}

void reportChartVisualSceneFailure(const Value& scene, const std::exception& error,
                                   ChartVisualSceneFailures& failures, const QString& owner) {
  // Scenes come from strategies: a malformed one must not end the program.
  if (failures.noteFailure(scene)) {
    debugPrint(owner + QStringLiteral("[scene] malformed chart scene, the shown one stays: ") +
               QString::fromUtf8(error.what()));
  }
}

std::optional<JovVisualScenePtr> tryBuildChartVisualScene(const Value& scene, const std::vector<KLineEntity>& candles,
                                                          ChartVisualSceneFailures& failures, const QString& owner) {
  try {
    JovVisualScenePtr built = BackTestChartVisualSceneBuilder::build(scene, candles);
    failures.noteSuccess();
    return built;
  } catch (const std::exception& error) {
    reportChartVisualSceneFailure(scene, error, failures, owner);
    return std::nullopt;
  }
}

}  // namespace kw
