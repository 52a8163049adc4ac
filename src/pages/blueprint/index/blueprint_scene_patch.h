#pragma once

#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw::blueprint_scene_patch {

// Merges a replay's chart-scene patch into the stored scene ("full" mode
// replaces it) and gives the merged scene. The scene is taken by value so
// that a caller who moves its only copy in has it changed in place; a patch
// key of the wrong kind is ignored and the rest merges.
Value mergeChartVisualScenePatch(Value current, const Value& patch);
// The list of maps under `key` of `map`, made a list of maps stored there
// (other elements dropped; anything else becomes an empty list). The slot
// stays valid until `map` gains a key.
Value& mutableSceneMapList(Value& map, const QString& key);
// Maps and lists copied at every depth; other values as they are.
Value deepCloneJsonLike(const Value& value);
// A list or series as reals (texts trimmed and read, anything else 0); a
// value that is no list gives none.
std::vector<double> toDoubleList(const Value& value);
// A list or series as integers (reals truncated, texts trimmed and read,
// anything else 0); a value that is no list gives none.
std::vector<qint64> toIntList(const Value& value);

}  // namespace kw::blueprint_scene_patch
