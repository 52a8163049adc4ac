#pragma once

#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_scene.h"

#include <QString>

#include <exception>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// Builds the visual scene a chart shows from a strategy's
// "chart.visual.scene" map and the chart's candles. Start-up installs the
// builder; without one every scene is empty.
class BackTestChartVisualSceneBuilder {
 public:
  using Builder = std::function<JovVisualScenePtr(const Value& scene, const std::vector<KLineEntity>& candles)>;

  static void install(Builder builder);
  // A malformed scene (a container of the wrong kind) throws kw::Error;
  // callers go through tryBuildChartVisualScene.
  static JovVisualScenePtr build(const Value& scene, const std::vector<KLineEntity>& candles);
};

// The last scene one chart failed to build, so that a repaint of the same
// bad scene prints nothing more.
class ChartVisualSceneFailures {
 public:
  // Whether this failure is news: a scene other than the last failed one.
  bool noteFailure(const Value& scene);
  void noteSuccess() { lastFailed_.reset(); }

 private:
  std::optional<Value> lastFailed_;
};

// The built scene, or none when the scene is malformed: then one line
// starting with the `owner` tags (e.g. "[Chart][BTCUSDT]") is printed, once
// per failing scene, and the caller keeps the scene it shows.
// Prints the one line of a failing scene unless it is the same failing
// scene as last time.
void reportChartVisualSceneFailure(const Value& scene, const std::exception& error,
                                   ChartVisualSceneFailures& failures, const QString& owner);
std::optional<JovVisualScenePtr> tryBuildChartVisualScene(const Value& scene, const std::vector<KLineEntity>& candles,
                                                          ChartVisualSceneFailures& failures, const QString& owner);

}  // namespace kw
