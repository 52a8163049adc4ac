#include "blueprint_app/services/blueprint_backtest_scene_compaction.h"

#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/json_writer.h"

#include <algorithm>

namespace kw::backtest_scene {

const std::array<ListRule, 8> kListRules = {{{u"spans", 320},
                                             {u"points", 960},
                                             {u"levels", 0},
                                             {u"lines", 0},
                                             {u"boxes", 0},
                                             {u"bars", 320},
                                             {u"rows", 0},
                                             {u"items", 360}}};

namespace {

const QString kLayers = QStringLiteral("layers");
const QString kNodes = QStringLiteral("nodes");
const QString kId = QStringLiteral("id");
const QString kReplace = QStringLiteral("replace");
const QString kReplaceLists = QStringLiteral("__replaceLists");
const QString kListLimits = QStringLiteral("__listLimits");
const QString kSceneKey = QStringLiteral("chart.visual.scene");
const QString kScenePatchKey = QStringLiteral("chart.visual.scene.patch");

bool isListKey(const QString& key) {
  return std::any_of(kListRules.begin(), kListRules.end(), [&](const ListRule& r) { return key == r.key; });
}

QString idOf(const Value& map) { return runtime::valueText(map.value(kId)); }

// Deep copies of a map's entries except the list keys (and "nodes" when asked).
Value metaEntries(const Value& map, bool withoutNodes) {
  Value out = Value::map();
  for (const auto& [key, item] : map.asMap()) {
    if (isListKey(key) || (withoutNodes && key == kNodes)) continue;
    out.insert(key, deepCloneJsonValue(item));
  }
  return out;
}

Value lastItems(const ValueList& list, qsizetype limit) {
  const size_t from = limit > 0 && list.size() > static_cast<size_t>(limit) ? list.size() - static_cast<size_t>(limit) : 0;
  ValueList out;
  out.reserve(list.size() - from);
  for (size_t i = from; i < list.size(); ++i) out.push_back(deepCloneJsonValue(list[i]));
  return Value(std::move(out));
}

QByteArray listSignature(const ValueList& list, bool append) {
  if (!append) return json::write(Value(list));
  if (list.empty()) return QByteArrayLiteral("0");
  return QByteArray::number(static_cast<qlonglong>(list.size())) + ':' + json::write(list.back());
}

ValueList mapItems(const Value& owner, const QString& key) {
  const Value items = owner.value(key);
  ValueList out;
  if (!items.isList()) return out;
  for (const Value& item : items.asList())
    if (item.isMap()) out.push_back(item);
  return out;
}

bool isPrefix(const QStringList& tracked, const QStringList& now) {
  if (tracked.size() > now.size()) return false;
  for (qsizetype i = 0; i < tracked.size(); ++i)
    if (tracked[i] != now[i]) return false;
  return true;
}

qint64 limitFrom(const Value& limit) {
  if (limit.isNumber()) return runtime::toInt(limit);
  if (limit.isString()) {
    bool ok = false;
    const qint64 n = limit.stringRef().trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

}  // namespace

qsizetype listLimit(const QString& key) {
  for (const ListRule& r : kListRules)
    if (key == r.key) return r.limit;
  return 0;
}

Value deepCloneJsonValue(const Value& value) {
  if (value.isMap()) {
    ValueMap out;
    out.reserve(value.asMap().size());
    for (const auto& [key, item] : value.asMap()) out.insert({key, deepCloneJsonValue(item)});
    return Value(std::move(out));
  }
  if (value.isList()) {
    ValueList out;
    out.reserve(value.asList().size());
    for (const Value& item : value.asList()) out.push_back(deepCloneJsonValue(item));
    return Value(std::move(out));
  }
  // Series are shared containers too: a copy keeps the worker's out of reach.
  if (value.isRealSeries() || value.isIntSeries()) return value.deepCopy();
  return value;
}

QByteArray hashSceneMeta(const Value& map) {
  if (!map.isMap()) return {};
  return json::write(metaEntries(map, true));
}

Value compactChartSceneNodeForProgress(const Value& node) {
  Value out = metaEntries(node, false);
  for (const ListRule& rule : kListRules) {
    const Value list = node.value(QString::fromUtf16(rule.key));
    if (list.isList()) out.insert(QString::fromUtf16(rule.key), lastItems(list.asList(), rule.limit));
  }
  return out;
}

Value compactChartSceneLayerForProgress(const Value& layer) {
  Value out = Value::map();
  for (const auto& [key, item] : layer.asMap())
    if (key != kNodes) out.insert(key, deepCloneJsonValue(item));
  ValueList nodes;
  for (const Value& node : mapItems(layer, kNodes)) nodes.push_back(compactChartSceneNodeForProgress(node));
  out.insert(kNodes, Value(std::move(nodes)));
  return out;
}

Value compactChartSceneForProgress(const Value& scene) {
  Value out = Value::map();
  for (const auto& [key, item] : scene.asMap())
    if (key != kLayers) out.insert(key, deepCloneJsonValue(item));
  ValueList layers;
  for (const Value& layer : mapItems(scene, kLayers)) layers.push_back(compactChartSceneLayerForProgress(layer));
  out.insert(kLayers, Value(std::move(layers)));
  return out;
}

void ChartSceneProgressTracker::recordFullScene(const Value& scene) {
  hasFullScene_ = true;
  layerSignatures_.clear();
  nodeSignatures_.clear();
  listLengths_.clear();
  listSignatures_.clear();
  layerOrder_.clear();
  nodeOrder_.clear();
  for (const Value& layer : mapItems(scene, kLayers)) {
    const QString layerId = idOf(layer);
    if (layerId.isEmpty()) continue;
    layerSignatures_.insert(layerId, hashSceneMeta(layer));
    layerOrder_.push_back(layerId);
    QStringList& order = nodeOrder_[layerId];
    for (const Value& node : mapItems(layer, kNodes)) {
      const QString nodeId = idOf(node);
      if (nodeId.isEmpty()) continue;
      const QString key = layerId + QStringLiteral("::") + nodeId;
      nodeSignatures_.insert(key, hashSceneMeta(node));
      order.push_back(nodeId);
      for (const ListRule& rule : kListRules) {
        const QString k = QString::fromUtf16(rule.key);
        const Value list = node.value(k);
        if (!list.isList()) continue;
        const QString listKey = key + QStringLiteral("::") + k;
        listLengths_.insert(listKey, static_cast<qsizetype>(list.asList().size()));
        listSignatures_.insert(listKey, listSignature(list.asList(), rule.limit > 0));
      }
    }
  }
}

std::optional<Value> buildChartSceneProgressPayload(const Value& state, ChartSceneProgressTracker& tracker) {
  const Value scene = state.value(kSceneKey);
  if (!scene.isMap()) return std::nullopt;
  const auto full = [&] {
    tracker.recordFullScene(scene);
    return Value::object({{QStringLiteral("mode"), QStringLiteral("full")},
                          {QStringLiteral("scene"), compactChartSceneForProgress(scene)}});
  };
  if (!tracker.hasFullScene_) return full();

  const ValueList layers = mapItems(scene, kLayers);
  QStringList layerOrder;
  for (const Value& layer : layers)
    if (const QString id = idOf(layer); !id.isEmpty()) layerOrder.push_back(id);
  if (!isPrefix(tracker.layerOrder_, layerOrder)) return full();

  ValueList layerPatches;
  for (const Value& layer : layers) {
    const QString layerId = idOf(layer);
    if (layerId.isEmpty()) continue;
    const QByteArray layerSignature = hashSceneMeta(layer);
    const auto knownLayer = tracker.layerSignatures_.constFind(layerId);
    const bool layerChanged = knownLayer == tracker.layerSignatures_.constEnd() || *knownLayer != layerSignature;
    tracker.layerSignatures_.insert(layerId, layerSignature);

    const ValueList nodes = mapItems(layer, kNodes);
    QStringList nodeOrder;
    for (const Value& node : nodes)
      if (const QString id = idOf(node); !id.isEmpty()) nodeOrder.push_back(id);
    if (!isPrefix(tracker.nodeOrder_.value(layerId), nodeOrder)) return full();
    tracker.nodeOrder_.insert(layerId, nodeOrder);

    ValueList nodePatches;
    for (const Value& node : nodes) {
      const QString nodeId = idOf(node);
      if (nodeId.isEmpty()) continue;
      const QString key = layerId + QStringLiteral("::") + nodeId;
      const QByteArray nodeSignature = hashSceneMeta(node);
      const auto knownNode = tracker.nodeSignatures_.constFind(key);
      bool nodeChanged =
          layerChanged || knownNode == tracker.nodeSignatures_.constEnd() || *knownNode != nodeSignature;
      tracker.nodeSignatures_.insert(key, nodeSignature);

      struct ListState {
        Value list;
        qsizetype oldLength = 0;
        bool grownOrSame = false;  // unchanged, or grown with the old items kept
      };
      std::array<ListState, 8> lists;
      for (size_t r = 0; r < kListRules.size(); ++r) {
        const ListRule& rule = kListRules[r];
        const QString k = QString::fromUtf16(rule.key);
        const QString listKey = key + QStringLiteral("::") + k;
        const qsizetype oldLength = tracker.listLengths_.value(listKey, 0);
        const bool tracked = tracker.listLengths_.contains(listKey);
        const QByteArray oldSignature = tracker.listSignatures_.value(listKey);
        const Value list = node.value(k);
        if (!list.isList()) {
          // The receiver still holds the list: only a whole node drops it.
          if (tracked) nodeChanged = true;
          tracker.listLengths_.remove(listKey);
          tracker.listSignatures_.remove(listKey);
          continue;
        }
        const auto length = static_cast<qsizetype>(list.asList().size());
        const QByteArray signature = listSignature(list.asList(), rule.limit > 0);
        tracker.listLengths_.insert(listKey, length);
        tracker.listSignatures_.insert(listKey, signature);
        if (rule.limit == 0 && (length < oldLength || signature != oldSignature)) nodeChanged = true;
        lists[r] = {list, oldLength, length == oldLength && signature == oldSignature};
      }

      Value patch = metaEntries(node, false);
      for (const ListRule& rule : kListRules)
        if (rule.limit > 0 && node.value(QString::fromUtf16(rule.key)).isList())
          setChartSceneListLimit(patch, QString::fromUtf16(rule.key), rule.limit);
      bool sent = false;
      for (size_t r = 0; r < kListRules.size(); ++r) {
        const ListRule& rule = kListRules[r];
        const ListState& s = lists[r];
        if (!s.list.isList()) continue;
        const QString k = QString::fromUtf16(rule.key);
        const ValueList& items = s.list.asList();
        if (nodeChanged) {
          patch.insert(k, lastItems(items, rule.limit));
          continue;
        }
        if (rule.limit == 0) continue;
        if (s.oldLength < 1) {
          if (items.empty() && s.grownOrSame) continue;
          patch.insert(k, lastItems(items, rule.limit));
        } else if (static_cast<qsizetype>(items.size()) > s.oldLength) {
          // The tail the receiver lacks, uncut: it caps after appending.
          ValueList tail;
          tail.reserve(items.size() - static_cast<size_t>(s.oldLength));
          for (size_t i = static_cast<size_t>(s.oldLength); i < items.size(); ++i)
            tail.push_back(deepCloneJsonValue(items[i]));
          patch.insert(k, Value(std::move(tail)));
        } else if (s.grownOrSame) {
          continue;
        } else {
          markChartSceneListReplacement(patch, k);
          patch.insert(k, lastItems(items, rule.limit));
        }
        sent = true;
      }
      if (nodeChanged) {
        patch.insert(kReplace, true);
        nodePatches.push_back(std::move(patch));
      } else if (sent) {
        nodePatches.push_back(std::move(patch));
      }
    }
    if (layerChanged) {
      layerPatches.push_back(Value::object(
          {{kId, layerId}, {kReplace, true}, {QStringLiteral("layer"), compactChartSceneLayerForProgress(layer)}}));
    } else if (!nodePatches.empty()) {
      layerPatches.push_back(Value::object({{kId, layerId}, {kNodes, Value(std::move(nodePatches))}}));
    }
  }
  tracker.layerOrder_ = layerOrder;
  if (layerPatches.empty()) return std::nullopt;
  return Value::object({{QStringLiteral("mode"), QStringLiteral("patch")}, {kLayers, Value(std::move(layerPatches))}});
}

void markChartSceneListReplacement(Value& nodePatch, const QString& key) {
  ValueList keys;
  const Value current = nodePatch.value(kReplaceLists);
  if (current.isList())
    for (const Value& item : current.asList())
      if (const QString text = runtime::valueText(item); !text.isEmpty()) keys.emplace_back(text);
  if (std::none_of(keys.begin(), keys.end(), [&](const Value& v) { return v.stringRef() == key; }))
    keys.emplace_back(key);
  nodePatch.insert(kReplaceLists, Value(std::move(keys)));
}

void setChartSceneListLimit(Value& nodePatch, const QString& key, qint64 limit) {
  if (limit <= 0) return;
  Value limits = nodePatch.value(kListLimits);
  if (!limits.isMap()) {
    limits = Value::map();
    nodePatch.insert(kListLimits, limits);
  }
  limits.insert(key, limit);
}

namespace {

Value withoutPatchKeys(const Value& nodePatch) {
  Value out = Value::map();
  for (const auto& [key, item] : nodePatch.asMap())
    if (key != kReplace && key != kReplaceLists && key != kListLimits) out.insert(key, deepCloneJsonValue(item));
  return out;
}

void applyNodePatch(Value& node, const Value& patch) {
  QStringList replaceLists;
  if (const Value r = patch.value(kReplaceLists); r.isList())
    for (const Value& item : r.asList()) replaceLists.push_back(runtime::valueText(item));
  const Value limits = patch.value(kListLimits);
  for (const auto& [key, item] : patch.asMap()) {
    if (key == kReplace || key == kReplaceLists || key == kListLimits) continue;
    if (!isListKey(key)) {
      node.insert(key, deepCloneJsonValue(item));
      continue;
    }
    Value current = node.value(key);
    ValueList list = current.isList() && !replaceLists.contains(key) ? current.asList() : ValueList{};
    if (item.isList())
      for (const Value& entry : item.asList())
        if (entry.isMap()) list.push_back(deepCloneJsonValue(entry));
    const qint64 limit = limits.isMap() ? limitFrom(limits.value(key)) : 0;
    if (limit > 0 && static_cast<qint64>(list.size()) > limit)
      list.erase(list.begin(), list.begin() + static_cast<qsizetype>(list.size()) - static_cast<qsizetype>(limit));
    node.insert(key, Value(std::move(list)));
  }
}

qsizetype indexOfId(const ValueList& items, const QString& id) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].isMap() && idOf(items[i]) == id) return static_cast<qsizetype>(i);
  return -1;
}

}  // namespace

Value applyChartScenePatch(const Value& heldScene, const Value& patch) {
  Value scene = heldScene.isMap() ? deepCloneJsonValue(heldScene) : Value::map();
  ValueList layers = scene.value(kLayers).isList() ? scene.value(kLayers).asList() : ValueList{};
  for (const Value& layerPatch : mapItems(patch, kLayers)) {
    const QString layerId = idOf(layerPatch);
    if (layerId.isEmpty()) continue;
    qsizetype at = indexOfId(layers, layerId);
    if (layerPatch.value(kReplace) == Value(true)) {
      const Value layer = layerPatch.value(QStringLiteral("layer"));
      if (!layer.isMap()) continue;
      if (at >= 0) layers[static_cast<size_t>(at)] = deepCloneJsonValue(layer);
      else layers.push_back(deepCloneJsonValue(layer));
      continue;
    }
    if (at < 0) {
      layers.push_back(Value::object({{kId, layerId}, {kNodes, Value::list()}}));
      at = static_cast<qsizetype>(layers.size()) - 1;
    }
    Value& layer = layers[static_cast<size_t>(at)];
    for (const auto& [key, item] : layerPatch.asMap())
      if (key != kId && key != kNodes && key != kReplace) layer.insert(key, deepCloneJsonValue(item));
    ValueList nodes = layer.value(kNodes).isList() ? layer.value(kNodes).asList() : ValueList{};
    for (const Value& nodePatch : mapItems(layerPatch, kNodes)) {
      const QString nodeId = idOf(nodePatch);
      if (nodeId.isEmpty()) continue;
      const qsizetype nodeAt = indexOfId(nodes, nodeId);
      if (nodePatch.value(kReplace) == Value(true) || nodeAt < 0) {
        if (nodeAt >= 0) nodes[static_cast<size_t>(nodeAt)] = withoutPatchKeys(nodePatch);
        else nodes.push_back(withoutPatchKeys(nodePatch));
        continue;
      }
      applyNodePatch(nodes[static_cast<size_t>(nodeAt)], nodePatch);
    }
    layer.insert(kNodes, Value(std::move(nodes)));
  }
  scene.insert(kLayers, Value(std::move(layers)));
  return scene;
}

void mergeReplayRuntimeStateDelta(Value& state, const Value& delta) {
  if (!delta.isMap()) return;
  for (const auto& [key, item] : delta.asMap()) {
    if (key == kSceneKey) {
      if (item.isMap()) state.insert(kSceneKey, deepCloneJsonValue(item));
    } else if (key == kScenePatchKey) {
      if (!item.isMap()) continue;
      const QString mode = runtime::valueText(item.value(QStringLiteral("mode"))).trimmed().toLower();
      if (mode == QStringLiteral("full")) {
        const Value scene = item.value(QStringLiteral("scene"));
        state.insert(kSceneKey, scene.isMap() ? deepCloneJsonValue(scene) : Value::map());
      } else {
        state.insert(kSceneKey, applyChartScenePatch(state.value(kSceneKey), item));
      }
    } else {
      state.insert(key, item);
    }
  }
}

// --- step results ---

Value compactDebugTraceValue(const Value& value, int depth) {
  if (value.isNull() || value.isBool() || value.isNumber()) return value;
  if (value.isString()) {
    const QString& text = value.stringRef();
    if (text.size() <= 180) return value;
    return text.left(180) + QStringLiteral("...[len:") + QString::number(text.size()) + u']';
  }
  constexpr size_t kMax = 12;
  if (value.isMap()) {
    const auto& map = value.asMap();
    if (depth >= 2) return QStringLiteral("[map:%1]").arg(map.size());
    Value out = Value::map();
    size_t n = 0;
    for (const auto& [key, item] : map) {
      if (n++ == kMax) break;
      out.insert(key, compactDebugTraceValue(item, depth + 1));
    }
    if (map.size() > kMax) out.insert(QStringLiteral("__truncated__"), QStringLiteral("[map:%1]").arg(map.size()));
    return out;
  }
  if (value.isList()) {
    const auto& list = value.asList();
    if (depth >= 2) return QStringLiteral("[list:%1]").arg(list.size());
    ValueList out;
    for (size_t i = 0; i < std::min(list.size(), kMax); ++i) out.push_back(compactDebugTraceValue(list[i], depth + 1));
    if (list.size() > kMax) out.emplace_back(QStringLiteral("[more:%1]").arg(list.size() - kMax));
    return Value(std::move(out));
  }
  if (value.isRealSeries() || value.isIntSeries()) {
    if (depth >= 2) return QStringLiteral("[iterable]");
    ValueList out;
    const size_t n = std::min(static_cast<size_t>(value.size()), kMax);
    for (size_t i = 0; i < n; ++i) out.push_back(compactDebugTraceValue(runtime::listElement(value, i), depth + 1));
    return Value(std::move(out));
  }
  return runtime::valueText(value);
}

Value compactDebugTraceMap(const Value& map) {
  Value out = compactDebugTraceValue(map);
  return out.isMap() ? out : Value::map();
}

runtime::BlueprintRuntimeOrderIntent compactReplayOrderIntent(const runtime::BlueprintRuntimeOrderIntent& intent) {
  static const QStringList kept = {
      QStringLiteral("openPrice"),  QStringLiteral("openAmount"), QStringLiteral("openTimeMs"),
      QStringLiteral("positionOpenTimeMs"), QStringLiteral("closePrice"), QStringLiteral("closeAmount"),
      QStringLiteral("closeTimeMs"), QStringLiteral("fee"),       QStringLiteral("balance"),
      QStringLiteral("equity"),     QStringLiteral("label"),      QStringLiteral("orderType")};
  runtime::BlueprintRuntimeOrderIntent out = intent;
  out.extra = Value::map();
  if (intent.extra.isMap())
    for (const QString& key : kept)
      if (intent.extra.contains(key)) out.extra.insert(key, compactDebugTraceValue(intent.extra.value(key)));
  return out;
}

runtime::BlueprintRuntimeNodeTrace compactReplayNodeTrace(const runtime::BlueprintRuntimeNodeTrace& trace) {
  runtime::BlueprintRuntimeNodeTrace out = trace;
  out.inputs = compactDebugTraceMap(trace.inputs);
  out.outputs = compactDebugTraceMap(trace.outputs);
  return out;
}

runtime::BlueprintRuntimeExecuteResult compactReplayDebugResult(
    const runtime::BlueprintRuntimeExecuteResult& result, std::vector<runtime::BlueprintRuntimeDiagnostic> diagnostics,
    bool debugTrace) {
  runtime::BlueprintRuntimeExecuteResult out;
  out.timeMs = result.timeMs;
  out.barIndex = result.barIndex;
  out.trigger = result.trigger;
  out.estimatedPnlDelta = result.estimatedPnlDelta;
  out.estimatedDrawdown = result.estimatedDrawdown;
  out.estimatedWinRate = result.estimatedWinRate;
  out.orderIntents.reserve(result.orderIntents.size());
  for (const auto& intent : result.orderIntents) out.orderIntents.push_back(compactReplayOrderIntent(intent));
  out.diagnostics = std::move(diagnostics);
  if (debugTrace)
    for (const auto& trace : result.nodeTraces) out.nodeTraces.push_back(compactReplayNodeTrace(trace));
  return out;
}

}  // namespace kw::backtest_scene
