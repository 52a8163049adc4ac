#pragma once

#include "foundation/value.h"

#include <vector>

namespace kw::blueprint_scene_patch {

// Merges a replay's chart-scene patch into the stored scene ("full" mode
// replaces it); gives the merged scene.
Value mergeChartVisualScenePatch(const Value& current, const Value& patch);
// The list of maps under key, made a mutable list of string-keyed maps.
Value mutableSceneMapList(Value& map, const QString& key);
Value deepCloneJsonLike(const Value& value);
std::vector<double> toDoubleList(const Value& value);
std::vector<qint64> toIntList(const Value& value);

}  // namespace kw::blueprint_scene_patch
