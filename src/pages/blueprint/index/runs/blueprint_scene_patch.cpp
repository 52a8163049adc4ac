#include "pages/blueprint/index/runs/blueprint_scene_patch.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

namespace kw::blueprint_scene_patch {

namespace {

const QString kMode = QStringLiteral("mode");
const QString kFull = QStringLiteral("full");
const QString kScene = QStringLiteral("scene");
const QString kLayers = QStringLiteral("layers");
const QString kLayer = QStringLiteral("layer");
const QString kNodes = QStringLiteral("nodes");
const QString kId = QStringLiteral("id");
const QString kReplace = QStringLiteral("replace");
const QString kReplaceLists = QStringLiteral("__replaceLists");
const QString kListLimits = QStringLiteral("__listLimits");

// The node keys whose lists a patch appends to instead of overwriting.
const std::array<QString, 8> kListKeys{QStringLiteral("spans"), QStringLiteral("points"), QStringLiteral("levels"),
                                       QStringLiteral("lines"), QStringLiteral("boxes"),  QStringLiteral("bars"),
                                       QStringLiteral("rows"),  QStringLiteral("items")};

bool isListKey(const QString& key) { return std::find(kListKeys.begin(), kListKeys.end(), key) != kListKeys.end(); }

bool isControlKey(const QString& key) { return key == kReplace || key == kReplaceLists || key == kListLimits; }

QString idOf(const Value& map) { return runtime::valueText(map.get(kId)); }

bool replaces(const Value& patch) {
  const Value& replace = patch.get(kReplace);
  return replace.isBool() && replace.toBool();
}

std::optional<qsizetype> indexOfId(const Value& list, const QString& id) {
  const ValueList& items = list.asList();
  for (size_t i = 0; i < items.size(); ++i) {
    if (idOf(items[i]) == id) return static_cast<qsizetype>(i);
  }
  return std::nullopt;
}

// Puts `item` at `index`, or at the end when there is none.
void replaceOrAppend(Value& list, std::optional<qsizetype> index, Value item) {
  if (index) {
    list.element(*index) = std::move(item);
  } else {
    list.append(std::move(item));
  }
}

void appendListEntries(Value& node, const QString& key, const Value& entries, bool replaceFirst, const Value& limit) {
  Value& list = mutableSceneMapList(node, key);
  ValueList& items = list.mutableList();
  if (replaceFirst) items.clear();
  for (const Value& entry : entries.asList()) {
    if (entry.isMap()) items.push_back(deepCloneJsonLike(entry));
  }
  const qint64 keep = backtest_replay::toInt(limit, 0);
  if (keep > 0 && items.size() > static_cast<size_t>(keep))
    eraseListHead(items, items.size() - static_cast<size_t>(keep));
}

void mergeNode(Value& node, const Value& patch) {
  QSet<QString> replaceSet;
  if (const Value& lists = patch.get(kReplaceLists); lists.isList()) {
    for (const Value& key : lists.asList()) {
      const QString text = runtime::valueText(key);
      if (!text.isEmpty()) replaceSet.insert(text);
    }
  }
  const Value& limitsValue = patch.get(kListLimits);
  const Value limits = limitsValue.isMap() ? limitsValue : Value::map();
  for (const auto& [key, value] : patch.asMap()) {
    if (isControlKey(key)) continue;
    if (!isListKey(key)) {
      node.insert(key, deepCloneJsonLike(value));
    } else if (value.isList()) {
      appendListEntries(node, key, value, replaceSet.contains(key), limits.get(key));
    }
  }
}

Value nodeWithoutControlKeys(const Value& patch) {
  Value node = Value::map();
  for (const auto& [key, value] : patch.asMap()) {
    if (!isControlKey(key)) node.insert(key, deepCloneJsonLike(value));
  }
  return node;
}

// Indexes the nodes unless the kept index was made for this very list as
// it stands.
void indexNodes(SceneNodePositions::Layer& kept, const ValueList& nodes) {
  if (kept.list == &nodes && kept.size == nodes.size()) return;
  kept.list = &nodes;
  kept.size = nodes.size();
  kept.positions.clear();
  kept.positions.reserve(static_cast<qsizetype>(nodes.size()));
  for (size_t i = 0; i < nodes.size(); ++i) {
    const QString id = idOf(nodes[i]);
    if (!kept.positions.contains(id)) kept.positions.insert(id, static_cast<qsizetype>(i));
  }
}

std::optional<qsizetype> positionOf(SceneNodePositions::Layer& kept, const ValueList& nodes, const QString& id) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    indexNodes(kept, nodes);
    const auto found = kept.positions.constFind(id);
    if (found == kept.positions.cend()) return std::nullopt;
    if (static_cast<size_t>(*found) < nodes.size() && idOf(nodes[static_cast<size_t>(*found)]) == id) return *found;
    kept.list = nullptr;  // changed behind the index: made afresh
  }
  return std::nullopt;
}

void mergeLayer(Value& layers, const QString& id, const Value& patch, SceneNodePositions::Layer& kept) {
  const std::optional<qsizetype> existing = indexOfId(layers, id);
  if (replaces(patch)) {
    const Value& layer = patch.get(kLayer);
    if (layer.isMap()) replaceOrAppend(layers, existing, deepCloneJsonLike(layer));
    kept.list = nullptr;
    return;
  }
  qsizetype index = 0;
  if (existing) {
    index = *existing;
  } else {
    layers.append(Value::object({{kId, id}, {kNodes, Value::list()}}));
    index = layers.size() - 1;
  }
  Value& target = layers.element(index);
  for (const auto& [key, value] : patch.asMap()) {
    if (key != kId && key != kNodes && key != kReplace) target.insert(key, deepCloneJsonLike(value));
  }
  Value& nodes = mutableSceneMapList(target, kNodes);
  const Value& nodePatches = patch.get(kNodes);
  if (!nodePatches.isList()) return;
  for (const Value& nodePatch : nodePatches.asList()) {
    if (!nodePatch.isMap()) continue;
    const QString nodeId = idOf(nodePatch);
    if (nodeId.isEmpty()) continue;
    const std::optional<qsizetype> node = positionOf(kept, nodes.asList(), nodeId);
    if (replaces(nodePatch) || !node) {
      replaceOrAppend(nodes, node, nodeWithoutControlKeys(nodePatch));
      if (!node) kept.positions.insert(nodeId, static_cast<qsizetype>(nodes.asList().size()) - 1);
    } else {
      mergeNode(nodes.element(*node), nodePatch);
    }
    // A write may have given the layer a list of its own; the positions hold.
    kept.list = &nodes.asList();
    kept.size = nodes.asList().size();
  }
}

}  // namespace

Value mergeChartVisualScenePatch(Value current, const Value& patch, SceneNodePositions* positions) {
  const QString mode = runtime::valueText(patch.get(kMode)).trimmed().toLower();
  if (mode == kFull) {
    if (positions) positions->clear();
    const Value& scene = patch.get(kScene);
    return scene.isMap() ? deepCloneJsonLike(scene) : Value::map();
  }
  // Without a kept index, one for this merge alone.
  SceneNodePositions local;
  SceneNodePositions& kept = positions ? *positions : local;
  Value base = current.isMap() ? std::move(current) : Value::object({{kLayers, Value::list()}});
  Value& layers = mutableSceneMapList(base, kLayers);
  const Value& layerPatches = patch.get(kLayers);
  if (!layerPatches.isList()) return base;
  for (const Value& layerPatch : layerPatches.asList()) {
    if (!layerPatch.isMap()) continue;
    const QString id = idOf(layerPatch);
    if (!id.isEmpty()) mergeLayer(layers, id, layerPatch, kept.layer(id));
  }
  return base;
}

Value& mutableSceneMapList(Value& map, const QString& key) {
  Value& slot = map.member(key);
  if (slot.isList()) {
    const ValueList& items = slot.asList();
    if (std::all_of(items.begin(), items.end(), [](const Value& item) { return item.isMap(); })) return slot;
    ValueList maps;
    for (const Value& item : items) {
      if (item.isMap()) maps.push_back(item.shallowCopy());
    }
    slot = Value(std::move(maps));
    return slot;
  }
  slot = Value::list();
  return slot;
}

Value deepCloneJsonLike(const Value& value) { return value.isMap() || value.isList() ? value.deepCopy() : value; }

std::vector<double> toDoubleList(const Value& value) {
  if (value.isRealSeries()) return std::vector<double>(value.asRealSeries().begin(), value.asRealSeries().end());
  std::vector<double> out;
  if (value.isIntSeries()) {
    for (const qint64 n : value.asIntSeries()) out.push_back(static_cast<double>(n));
  } else if (value.isList()) {
    out.reserve(value.asList().size());
    for (const Value& item : value.asList()) out.push_back(backtest_replay::toDouble(item, 0.0));
  }
  return out;
}

std::vector<qint64> toIntList(const Value& value) {
  if (value.isIntSeries()) return std::vector<qint64>(value.asIntSeries().begin(), value.asIntSeries().end());
  std::vector<qint64> out;
  if (value.isRealSeries()) {
    for (const double d : value.asRealSeries()) out.push_back(backtest_replay::toInt(Value(d), 0));
  } else if (value.isList()) {
    out.reserve(value.asList().size());
    for (const Value& item : value.asList()) out.push_back(backtest_replay::toInt(item, 0));
  }
  return out;
}

}  // namespace kw::blueprint_scene_patch
