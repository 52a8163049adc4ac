#pragma once

#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_scene.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kw::test {

// Candles whose open times are the given milliseconds.
inline std::vector<KLineEntity> candlesAt(const std::vector<qint64>& times) {
  std::vector<KLineEntity> candles;
  for (const qint64 t : times) candles.push_back(KLineEntity{1.0, 2.0, 0.5, 1.5, 10.0, t});
  return candles;
}

// `count` candles a second apart, the first at 1000 ms.
inline std::vector<KLineEntity> candleRun(int count) {
  std::vector<qint64> times;
  for (int i = 0; i < count; ++i) times.push_back(1000 + qint64(i) * 1000);
  return candlesAt(times);
}

inline JovVisualNodePtr node(const QString& id, JovVisualNodeBody body, JovVisualNodeCommon common = {}) {
  common.id = id;
  return makeJovVisualNode(std::move(common), std::move(body));
}

inline JovVisualLayer layer(const QString& id, std::vector<JovVisualNodePtr> nodes, int zIndex = 0,
                            bool visible = true) {
  return JovVisualLayer{
      .id = id, .label = std::nullopt, .visible = visible, .zIndex = zIndex, .nodes = std::move(nodes)};
}

inline JovVisualScenePtr scene(std::vector<JovVisualLayer> layers) {
  return std::make_shared<const JovVisualScene>(JovVisualScene{std::move(layers)});
}

inline JovVisualScenePtr sceneOf(std::vector<JovVisualNodePtr> nodes) {
  return scene({layer("main", std::move(nodes))});
}

// A plot with one point per (candle index, value).
inline JovVisualPlotNode plotAt(const std::vector<std::pair<qint64, double>>& points) {
  std::vector<JovVisualValuePoint> out;
  for (const auto& [index, value] : points) out.push_back({JovVisualAnchor::atIndex(index), value});
  return JovVisualPlotNode{.points = std::move(out)};
}

// Any range of nodes: a list, or a view of one.
template <class Nodes>
QStringList idsOf(const Nodes& nodes) {
  QStringList ids;
  for (const JovVisualNodePtr& n : nodes) ids << n->id();
  return ids;
}

}  // namespace kw::test
