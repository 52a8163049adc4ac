#pragma once

#include "foundation/value.h"

#include <QHash>
#include <QString>

#include <vector>

namespace kw::blueprint_scene_patch {

// Where the nodes of each layer sit, kept from one merge into a scene to
// the next, so that a report's few patches find their nodes in a layer of
// thousands without a pass over it. Checked against the layer's list at
// every merge: a list it was not made for (another scene, a list copied or
// rebuilt) is indexed afresh, and a position is used only when the node
// there has the id.
class SceneNodePositions {
 public:
  struct Layer {
    const void* list = nullptr;
    size_t size = 0;
    QHash<QString, qsizetype> positions;  // the first node of each id
  };
  Layer& layer(const QString& id) { return layers_[id]; }
  void clear() { layers_.clear(); }

 private:
  QHash<QString, Layer> layers_;
};

// Merges a replay's chart-scene patch into the stored scene ("full" mode
// replaces it) and gives the merged scene. The scene is taken by value so
// that a caller who moves its only copy in has it changed in place; a patch
// key of the wrong kind is ignored and the rest merges. `positions`, when
// given, is the one kept for this scene.
Value mergeChartVisualScenePatch(Value current, const Value& patch, SceneNodePositions* positions = nullptr);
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
