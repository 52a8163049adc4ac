#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_list_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kw::runtime {

namespace {

const Key kId{"id"};
const Key kKind{"kind"};
const Key kLayers{"layers"};
const Key kNodes{"nodes"};
const Key kLabel{"label"};
const Key kPane{"pane"};
const Key kVisible{"visible"};
const Key kZIndex{"zIndex"};
const Key kLayer{"layer"};

// How many leading elements of a long list were last seen to be maps, so a
// list made writable at every bar is checked only where it grew. The
// writers change such lists only at their ends.
class CheckedMapList {
 public:
  explicit CheckedMapList(const ValueList& list) : address_(&list) {}
  const ValueList* address() const { return address_; }
  // 0 once the first element or the last one checked is another.
  size_t knownMaps(const ValueList& items) const {
    if (count_ == 0 || items.size() < count_ || &items.front().asMap() != first_ || &items[count_ - 1].asMap() != last_)
      return 0;
    return count_;
  }
  // The first `count` elements are maps.
  void remember(const ValueList& items, size_t count) {
    count_ = count;
    first_ = count ? &items.front().asMap() : nullptr;
    last_ = count ? &items[count - 1].asMap() : nullptr;
  }

 private:
  const ValueList* address_;
  size_t count_ = 0;
  const ValueMap* first_ = nullptr;
  const ValueMap* last_ = nullptr;
};

// Shorter lists are checked whole faster than they are looked up.
constexpr qsizetype kCheckedListMinLength = 128;

ChartListMemo<CheckedMapList>& checkedLists() {
  thread_local ChartListMemo<CheckedMapList> memo;
  return memo;
}

bool isListOfMaps(const Value& value) {
  if (!value.isList()) return false;
  const ValueList& list = value.asList();
  const auto isMap = [](const Value& v) { return v.isMap(); };
  if (value.size() < kCheckedListMinLength) return std::all_of(list.begin(), list.end(), isMap);
  CheckedMapList* checked = checkedLists().find(&list);
  const size_t known = checked ? checked->knownMaps(list) : 0;
  if (!std::all_of(list.begin() + static_cast<std::ptrdiff_t>(known), list.end(), isMap)) return false;
  if (!checked) checked = &checkedLists().add(list);
  checked->remember(list, list.size());
  return true;
}

bool hasId(const Value& item, const QString& id) {
  if (!item.isMap()) return false;
  // The writers put "id" first in every layer and node.
  const Value* found = chartFieldAt(item, kId, 0);
  const Value& own = found ? *found : item.get(kId);
  return own.isString() ? sameChartText(own.stringRef(), id) : valueText(own) == id;
}

// The position of the first map of the list whose "id" reads as `id`, or -1.
qsizetype findById(const ValueList& items, const QString& id) {
  for (size_t i = 0; i < items.size(); ++i)
    if (hasId(items[i], id)) return static_cast<qsizetype>(i);
  return -1;
}

// The calling thread's count of the node writes the indices below record.
quint64& sceneWriteTick() {
  thread_local quint64 tick = 0;
  return tick;
}

// Where each id first stands in a layer's node list, so finding a node
// does not read every node of a layer that gains one per fill. The writer
// keeps it in step on its own appends and replacements; a list changed
// behind it (another length or other nodes at its ends) is read again, a
// position that no longer holds its id sends it to a fresh read, and before
// an id is taken as absent (the writer then appends a node) every position
// must still hold the node it was read with. With copy-on-write the index
// also holds the list between the writer's calls: a write by anyone else
// would have copied it, so the same container proves that no node came or
// went, and an absent id needs no reading of the whole list. The hold is
// let go before the writer's own write, which then finds the list unshared.
//
// It also keeps the positions the writer wrote, for a reader that passes
// over the nodes it found unchanged (chartNodesUnwrittenSince): while the
// list is held, no one else wrote it, and each hold since `knownSince_`
// followed a check that the list was still the one held before (or a
// write it recorded), so every write since then is in `writes_`.
class NodeIdIndex {
 public:
  explicit NodeIdIndex(const ValueList& list)
      : address_(&list), knownSince_(++sceneWriteTick()), addressSince_(knownSince_) {
    rebuild(list);
  }
  const ValueList* address() const { return address_; }

  // The first position of a map whose "id" reads as `id`, or -1; lets go of
  // the list.
  qsizetype find(const Value& list, const QString& id) {
    const ValueList& nodes = list.asList();
    const bool untouched = held_.sameRef(list);
    if (!untouched) forgetWrites();
    held_ = Value();
    if (!untouched && !current(nodes)) rebuild(nodes);
    qsizetype at = lookup(id);
    if (at >= 0 ? !holds(nodes, static_cast<size_t>(at), id) : !untouched && !unchanged(nodes)) {
      rebuild(nodes);
      at = lookup(id);
    }
    return at;
  }
  // Lets go of the list, for a write that moves no node.
  void letGo(const Value& list) {
    if (!held_.sameRef(list)) forgetWrites();
    held_ = Value();
  }
  // The writer's list, after it was made writable (possibly a copy of the
  // one found, with the same nodes) and its node at `at` written; the
  // caller may write that node on through its slot.
  void written(const Value& list, size_t at) {
    if (&list.asList() != address_) {
      address_ = &list.asList();
      addressSince_ = ++sceneWriteTick();
    }
    const quint64 tick = ++sceneWriteTick();
    while (!writes_.empty() && writes_.back().at >= at) writes_.pop_back();
    writes_.push_back({tick, at});
    if (detail::copiesOnWrite()) held_ = list;
  }
  // How many leading nodes of `nodes` are the very values they were at the
  // look `last`: none unless the list is the one held, known whole since
  // then and at the address looked at. The latest write counts as made
  // now, as its slot may still be written through.
  size_t unwrittenSince(const Value& nodes, const ChartNodesLook& last) const {
    if (!held_.sameRef(nodes) || last.list != address_ || last.tick < knownSince_ || last.tick < addressSince_)
      return 0;
    const auto after = std::upper_bound(writes_.begin(), writes_.end(), last.tick,
                                        [](quint64 tick, const Write& write) { return tick < write.tick; });
    const size_t lowest =
        writes_.empty() ? static_cast<size_t>(nodes.size()) : (after == writes_.end() ? writes_.back() : *after).at;
    return std::min(lowest, static_cast<size_t>(nodes.size()));
  }
  void appended(const ValueList& nodes) {
    const Value& node = nodes.back();
    if (node.isMap()) positions_.try_emplace(valueText(node.get(kId)), nodes.size() - 1);
    identities_.push_back(identity(node));
  }
  // The node at `at` replaced by one of the same id.
  void replaced(const ValueList& nodes, size_t at) { identities_[at] = identity(nodes[at]); }

 private:
  static const void* identity(const Value& node) { return node.isMap() ? &node.asMap() : nullptr; }
  // The same length and the same nodes at both ends as when last read.
  bool current(const ValueList& nodes) const {
    return nodes.size() == identities_.size() &&
           (nodes.empty() ||
            (identity(nodes.front()) == identities_.front() && identity(nodes.back()) == identities_.back()));
  }
  static bool holds(const ValueList& nodes, size_t at, const QString& id) {
    return at < nodes.size() && hasId(nodes[at], id);
  }
  // Every position holds the node it held when it was read.
  bool unchanged(const ValueList& nodes) const {
    if (nodes.size() != identities_.size()) return false;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (identity(nodes[i]) != identities_[i]) return false;
    return true;
  }
  qsizetype lookup(const QString& id) const {
    const auto it = positions_.find(id);
    return it == positions_.end() ? -1 : static_cast<qsizetype>(it->second);
  }
  void rebuild(const ValueList& nodes) {
    positions_.clear();
    identities_.clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].isMap()) positions_.try_emplace(valueText(nodes[i].get(kId)), i);
      identities_.push_back(identity(nodes[i]));
    }
  }

  // The list may have been written by another since it was last held.
  void forgetWrites() {
    knownSince_ = ++sceneWriteTick();
    writes_.clear();
  }
  struct Write {
    quint64 tick;
    size_t at;
  };

  const ValueList* address_;
  std::unordered_map<QString, size_t, QStringHasher> positions_;
  std::vector<const void*> identities_;  // each position's node as read
  Value held_;                           // the list as last written, with copy-on-write
  quint64 knownSince_;                   // every write after this tick is in writes_
  quint64 addressSince_;                 // address_ has named the list since this tick
  // Positions and ticks both rising: a write drops those at or above its
  // position, which no later look can see below it.
  std::vector<Write> writes_;
};

ChartListMemo<NodeIdIndex>& nodeIdIndices() {
  thread_local ChartListMemo<NodeIdIndex> memo;
  return memo;
}

NodeIdIndex& nodeIdIndex(const ValueList& nodes) {
  if (NodeIdIndex* known = nodeIdIndices().find(&nodes)) return *known;
  return nodeIdIndices().add(nodes);
}

// map.member(key), looked for first at position `at`, which then holds
// the key's position: the scene writer reaches the same few keys of the
// same maps (the state's scene, the scene's layers, a layer's nodes) at
// every call, where they keep their places. The map is made writable
// first either way, as member() does.
Value& memberAt(Value& map, const Key& key, size_t& at) {
  if (map.isMap()) {
    ValueMap& entries = map.mutableMap();
    if (at < entries.size()) {
      auto it = entries.nth(at);
      if (sameChartText(it->first, key.text())) return it.value();
    }
  }
  Value& slot = map.member(key);
  const ValueMap& entries = std::as_const(map).asMap();
  if (const auto it = entries.find(key.text(), key.hash()); it != entries.end())
    at = static_cast<size_t>(it - entries.begin());
  return slot;
}

Value freshNode(const ChartSceneNodeHeader& header) {
  static const ChartMapShape shape{"id", "kind", "pane", "visible", "zIndex", "layer"};
  return shape.make(header.id, header.kind, header.pane, header.visible, header.zIndex, header.renderLayer);
}

bool sameHeader(const ChartSceneNodeHeader& a, const ChartSceneNodeHeader& b) {
  return a.visible == b.visible && a.zIndex == b.zIndex && sameChartText(a.kind, b.kind) && sameChartText(a.id, b.id) &&
         sameChartText(a.pane, b.pane) && sameChartText(a.renderLayer, b.renderLayer);
}

// Where upsertChartNode left the layers and nodes of one scene it wrote,
// and the header fields it gave them, proven still so by holding the
// scene's layer list between its calls (with copy-on-write, off the plain
// path): any other write into that list, a layer's fields, its node list
// or a node's header goes down from the state through the list and so
// copies it first, while what a writer puts into a node through the slot
// handed to it moves no node and leaves the header alone. While a state
// holds the very list held here, its nodes are found where they were left,
// and fields that would be written again as they are need not be read.
// The hold is let go before the writer's own writes, which then find the
// list unshared.
class SceneWriteMemo {
 public:
  bool holds(const Value& layers) const { return held_.sameRef(layers); }
  // The slot of the node of that layer with the header's id and kind, when
  // both are known (the list being held); the layer's fields and the
  // node's header are written as upsertChartNode writes them.
  Value* knownNode(Value& scene, const ChartSceneLayer& layer, const ChartSceneNodeHeader& header, size_t& layerAt) {
    const auto [known, entry] = lookUp(layer, header);
    if (!entry || !sameChartText(entry->header.kind, header.kind)) return nullptr;
    held_ = Value();
    size_t layersAt = 0;  // the writer makes "layers" first
    Value& layers = memberAt(scene, kLayers, layersAt);
    Value& layerMap = layers.element(static_cast<qsizetype>(known->at));
    if (!sameChartText(known->label, layer.label) || known->zIndex != layer.zIndex) {
      ChartFieldWriter(layerMap, 1).set(kLabel, layer.label).set(kVisible, true).set(kZIndex, layer.zIndex);
      known->label = layer.label;
      known->zIndex = layer.zIndex;
    }
    size_t nodesAt = 4;  // after "id", "label", "visible", "zIndex"
    Value& nodes = memberAt(layerMap, kNodes, nodesAt);
    NodeIdIndex* ids = nodeIdIndices().find(&std::as_const(nodes).asList());
    if (ids) ids->letGo(nodes);
    Value& node = nodes.element(static_cast<qsizetype>(entry->at));
    // Held again, as after a write the long way: what the caller writes
    // goes into the node through its slot and moves none, so a node id
    // new to a long layer (an order plot per order) is found absent at the
    // next call without reading the whole list.
    if (ids) ids->written(nodes, entry->at);
    if (!sameHeader(entry->header, header)) {
      ChartFieldWriter(node, 2)
          .set(kPane, header.pane)
          .set(kVisible, header.visible)
          .set(kZIndex, header.zIndex)
          .set(kLayer, header.renderLayer);
      entry->header = header;
    }
    held_ = layers;
    layerAt = known->at;
    return &node;
  }
  // Before a write that moves no node and changes no layer's fields or
  // node's header; `resume` holds the scene's list again.
  void letGo() { held_ = Value(); }
  void resume(const Value& scene) { held_ = scene.get(kLayers); }
  // After upsertChartNode wrote the node at `nodeAt` of the layer at
  // `layerAt` the long way.
  void written(const Value& scene, const ChartSceneLayer& layer, size_t layerAt, const ChartSceneNodeHeader& header,
               size_t nodeAt) {
    Layer* known = find(layer.id);
    if (!known || known->at != layerAt) {
      calls_.clear();  // its places name layers and nodes about to move or go
      layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                   [&](const Layer& l) { return sameChartText(l.id, layer.id) || l.at == layerAt; }),
                    layers_.end());
      layers_.push_back({layer.id, {}, 0, layerAt, {}});
      known = &layers_.back();
    }
    known->label = layer.label;
    known->zIndex = layer.zIndex;
    // A position holds one id until a node goes, which drops the memo.
    known->nodes.insert_or_assign(header.id, Node{nodeAt, header});
    resume(scene);
  }
  void forget() {
    held_ = Value();
    calls_.clear();
    next_ = 0;
    layers_.clear();
  }
  quint64 used = 0;

 private:
  struct Node {
    size_t at = 0;
    ChartSceneNodeHeader header;
  };
  struct Layer {
    QString id;
    QString label;
    qint64 zIndex = 0;
    size_t at = 0;
    std::unordered_map<QString, Node, QStringHasher> nodes;
  };
  Layer* find(const QString& id) {
    for (Layer& l : layers_)
      if (sameChartText(l.id, id)) return &l;
    return nullptr;
  }
  // A call the writer had: its layer and node as found, and the very texts
  // of their ids it was made with (held, so that their data name only them).
  struct Call {
    QString layerId;
    QString nodeId;
    size_t layer = 0;
    Node* node = nullptr;
  };
  static bool sameData(const QString& a, const QString& b) {
    return a.constData() == b.constData() && a.size() == b.size() && !a.isNull();
  }
  // The layer and node entry for the call, or a null entry. The chart nodes
  // of a run call in the same order at every bar with the same id texts,
  // so the call after the last one found is tried first, then those held,
  // before the layer and the id are looked up; entries stay where they are
  // until a layer moves or goes, which forgets the calls.
  std::pair<Layer*, Node*> lookUp(const ChartSceneLayer& layer, const ChartSceneNodeHeader& header) {
    const auto matches = [&](const Call& c) { return sameData(c.nodeId, header.id) && sameData(c.layerId, layer.id); };
    if (next_ < calls_.size() && matches(calls_[next_])) {
      const Call& c = calls_[next_++];
      return {&layers_[c.layer], c.node};
    }
    const auto seen = std::find_if(calls_.begin(), calls_.end(), matches);
    if (seen != calls_.end()) {
      next_ = static_cast<size_t>(seen - calls_.begin()) + 1;
      return {&layers_[seen->layer], seen->node};
    }
    Layer* known = find(layer.id);
    if (!known) return {nullptr, nullptr};
    const auto it = known->nodes.find(header.id);
    if (it == known->nodes.end()) return {known, nullptr};
    if (calls_.size() < kCallsKept) {
      calls_.push_back({layer.id, header.id, static_cast<size_t>(known - layers_.data()), &it->second});
      next_ = calls_.size();
    }
    return {known, &it->second};
  }

  static constexpr size_t kCallsKept = 64;
  Value held_;
  std::vector<Layer> layers_;
  std::vector<Call> calls_;
  size_t next_ = 0;
};

// The scenes the calling thread wrote lately (a backtest's, or the live
// runs that take turns on one thread), each found by its held list; past
// four the least recently written is let go.
class SceneWriteMemos {
 public:
  SceneWriteMemo* find(const Value& scene) {
    const Value* layers = chartFieldAt(scene, kLayers, 0);  // the writer makes "layers" first
    if (!layers) return nullptr;
    for (SceneWriteMemo& memo : memos_) {
      if (!memo.holds(*layers)) continue;
      memo.used = ++clock_;
      return &memo;
    }
    return nullptr;
  }
  SceneWriteMemo& fresh() {
    SceneWriteMemo& memo =
        *std::min_element(memos_.begin(), memos_.end(), [](const auto& a, const auto& b) { return a.used < b.used; });
    memo.forget();
    memo.used = ++clock_;
    return memo;
  }

 private:
  std::array<SceneWriteMemo, 4> memos_;
  quint64 clock_ = 0;
};

SceneWriteMemos& sceneWriteMemos() {
  thread_local SceneWriteMemos memos;
  return memos;
}

// A list of maps made writable in place in the map's slot; see mutableMapList.
// The slot is taken first: member() makes the map writable and finds or
// appends the key either way, and reading the list through it shares it
// with nobody new.
template <class K>
Value& mapListSlot(Value& map, const K& key) {
  Value& slot = map.member(key);
  if (isListOfMaps(slot)) return slot;
  ValueList kept;
  if (slot.isList()) {
    for (const Value& item : std::as_const(slot).asList())
      if (item.isMap()) kept.push_back(item.shallowCopy());
  }
  slot = Value(std::move(kept));
  return slot;
}

}  // namespace

ChartSceneNodeHeader chartSceneNodeHeader(const QString& kind, const BlueprintNodeInstance& node,
                                          const QString& paneFallback, const QString& renderLayerFallback,
                                          qint64 zIndexFallback) {
  const Value& params = node.params();
  return {kind,
          node.id(),
          resolveChartPane(params.value(QStringLiteral("pane")), paneFallback),
          resolveChartVisible(params.value(QStringLiteral("visible"))),
          toInt(params.value(QStringLiteral("zIndex")), zIndexFallback),
          resolveChartRenderLayer(params.value(QStringLiteral("layer")), renderLayerFallback)};
}

namespace {

// The scene map of the state, created when absent or not a map; its layers
// are left as they are.
Value& sceneSlot(Value& state) {
  thread_local size_t at = 0;  // where a state held its scene at the last call
  Value& scene = memberAt(state, keys::chartVisualScene, at);
  if (!scene.isMap()) scene = Value::object({{kLayers, Value::list()}});
  return scene;
}

}  // namespace

Value& ensureChartScene(Value& state) {
  Value& scene = sceneSlot(state);
  mapListSlot(scene, kLayers);
  return scene;
}

namespace {

// upsertChartLayer, with the layer's position.
Value& layerSlot(Value& scene, const ChartSceneLayer& layer, size_t& at) {
  Value& layers = mapListSlot(scene, kLayers);
  const qsizetype found = findById(std::as_const(layers).asList(), layer.id);
  if (found < 0) {
    ValueList& list = layers.mutableList();
    list.push_back(Value::object({{kId, layer.id},
                                  {kLabel, layer.label},
                                  {kVisible, true},
                                  {kZIndex, layer.zIndex},
                                  {kNodes, Value::list()}}));
    at = list.size() - 1;
    return list.back();
  }
  at = static_cast<size_t>(found);
  Value& slot = layers.element(found);
  ChartFieldWriter(slot, 1).set(kLabel, layer.label).set(kVisible, true).set(kZIndex, layer.zIndex);
  return slot;
}

}  // namespace

Value& upsertChartLayer(Value& scene, const ChartSceneLayer& layer) {
  size_t at = 0;
  return layerSlot(scene, layer, at);
}

Value& upsertChartNode(Value& state, const ChartSceneLayer& layer, const ChartSceneNodeHeader& header,
                       size_t* layerPosition, ChartSceneFreshNode fresh) {
  size_t unasked = 0;
  size_t& layerAt = layerPosition ? *layerPosition : unasked;
  const bool kept = chartItemsRewrittenInPlace();
  Value& scene = sceneSlot(state);
  SceneWriteMemo* memo = kept ? sceneWriteMemos().find(scene) : nullptr;
  if (memo) {
    if (Value* node = memo->knownNode(scene, layer, header, layerAt)) return *node;
    memo->letGo();
  }
  // The layer writer makes the layers a writable list of maps itself.
  Value& layerMap = layerSlot(scene, layer, layerAt);
  Value& nodesSlot = mapListSlot(layerMap, kNodes);
  NodeIdIndex* ids =
      nodesSlot.size() >= kIndexedNodeListMinLength ? &nodeIdIndex(std::as_const(nodesSlot).asList()) : nullptr;
  const qsizetype index =
      ids ? ids->find(nodesSlot, header.id) : findById(std::as_const(nodesSlot).asList(), header.id);
  ValueList& nodes = nodesSlot.mutableList();
  const auto done = [&](Value& node, size_t at) -> Value& {
    if (ids) ids->written(nodesSlot, at);
    if (kept) (memo ? *memo : sceneWriteMemos().fresh()).written(scene, layer, layerAt, header, at);
    return node;
  };
  if (index < 0) {
    nodes.push_back(fresh ? fresh(header) : freshNode(header));
    if (ids) ids->appended(nodes);
    return done(nodes.back(), nodes.size() - 1);
  }
  const auto at = static_cast<size_t>(index);
  Value& existing = nodes[at];
  const Value* kind = chartFieldAt(existing, kKind, 1);
  if (kind && kind->isString() ? sameChartText(kind->stringRef(), header.kind)
                               : valueText(kind ? *kind : Value()) == header.kind) {
    ChartFieldWriter(existing, 2)
        .set(kPane, header.pane)
        .set(kVisible, header.visible)
        .set(kZIndex, header.zIndex)
        .set(kLayer, header.renderLayer);
    return done(existing, at);
  }
  existing = fresh ? fresh(header) : freshNode(header);
  if (ids) ids->replaced(nodes, at);
  return done(existing, at);
}

Value& chartSceneNodeAt(Value& state, qsizetype layerAt, qsizetype nodeAt) {
  Value& scene = state.member(keys::chartVisualScene);
  SceneWriteMemo* memo = sceneWriteMemos().find(scene);
  if (memo) memo->letGo();
  Value& nodes = scene.member(kLayers).element(layerAt).member(kNodes);
  if (NodeIdIndex* ids = nodeIdIndices().find(&std::as_const(nodes).asList())) ids->letGo(nodes);
  Value& node = nodes.element(nodeAt);
  if (memo) memo->resume(scene);
  return node;
}

ChartNodesLook lookAtChartNodes(const Value& nodes) {
  return {nodes.isList() ? &nodes.asList() : nullptr, sceneWriteTick()};
}

size_t chartNodesUnwrittenSince(const Value& nodes, const ChartNodesLook& last) {
  if (!nodes.isList()) return 0;
  const NodeIdIndex* ids = nodeIdIndices().peek(&nodes.asList());
  return ids ? ids->unwrittenSince(nodes, last) : 0;
}

void removeChartNode(Value& state, const QString& layerId, const QString& nodeId) {
  const Value* scene = state.find(keys::chartVisualScene);
  if (!scene || !scene->isMap()) return;
  const Value& layers = scene->get(kLayers);
  if (!layers.isList() || layers.size() == 0) return;
  const qsizetype layerIndex = findById(layers.asList(), layerId);
  if (layerIndex < 0) return;
  const Value& nodes = layers.asList()[static_cast<size_t>(layerIndex)].get(kNodes);
  if (!nodes.isList() || nodes.size() == 0) return;
  const ValueList& current = nodes.asList();
  const auto named = [&](const Value& n) { return hasId(n, nodeId); };
  if (std::none_of(current.begin(), current.end(), named)) return;
  // Written only when a node goes: a scene read by others stays untouched.
  if (SceneWriteMemo* memo = sceneWriteMemos().find(*scene)) memo->forget();
  Value& layersSlot = state.member(keys::chartVisualScene).member(kLayers);
  ValueList& list = layersSlot.element(layerIndex).member(kNodes).mutableList();
  list.erase(std::remove_if(list.begin(), list.end(), named), list.end());
  if (list.empty()) {
    ValueList& layerList = layersSlot.mutableList();
    layerList.erase(layerList.begin() + layerIndex);
  }
}

void setChartField(Value& map, const Key& key, const Value& value) {
  if (const Value* held = map.find(key); held && sameValueBits(*held, value)) return;
  map.insert(key, value);
}

ChartFieldWriter& ChartFieldWriter::write(const Key& key, const Value& value) {
  if (map_.isMap()) {
    const auto& ordered = std::as_const(map_).asMap().values_container();
    if (next_ < ordered.size() && sameChartText(ordered[next_].first, key.text())) {
      const size_t at = next_++;
      if (!sameValueBits(ordered[at].second, value)) map_.insert(key, value);
      return *this;
    }
  }
  setChartField(map_, key, value);
  if (map_.isMap()) {
    const ValueMap& map = std::as_const(map_).asMap();
    const auto it = map.find(key.text(), key.hash());
    next_ = it == map.end() ? map.size() : static_cast<size_t>(it - map.begin()) + 1;
  }
  return *this;
}

void trimListHead(ValueList& items, qsizetype maxLength, Value* oldest) {
  const auto size = static_cast<qsizetype>(items.size());
  const qsizetype keep = std::max<qsizetype>(maxLength, 0);
  if (size <= keep) return;
  const auto drop = static_cast<size_t>(size - keep);
  CheckedMapList* checked = size >= kCheckedListMinLength ? checkedLists().find(&items) : nullptr;
  const size_t known = checked ? checked->knownMaps(items) : 0;
  // Moved out only now: the check above reads the first entry's map.
  if (oldest) *oldest = std::move(items.front());
  eraseListHead(items, drop);
  if (checked) checked->remember(items, known > drop ? known - drop : 0);
}

namespace {

// The map a list entry holds, without reading it; null for another kind.
const ValueMap* heldMap(const Value& entry) { return entry.isMap() ? &entry.asMap() : nullptr; }

}  // namespace

void prefetchChartListHead(const ValueList& items) {
  if (items.size() < 4) return;
  if (const ValueMap* map = heldMap(items[2])) {
    // Both lines the map may stand on: its fields' vector is at its end.
    __builtin_prefetch(map);
    __builtin_prefetch(reinterpret_cast<const char*>(map) + sizeof(ValueMap) - 1);
  }
  if (const ValueMap* map = heldMap(items[1]); map && !map->empty()) {
    // Every line its fields stand on, which the refill reads and writes
    // whole: a point's three fields may straddle four lines, a text-shape
    // item's dozen and more take fourteen.
    const auto& fields = map->values_container();
    constexpr std::uintptr_t kLine = 64;
    constexpr std::uintptr_t kMostLines = 16;
    const auto first = reinterpret_cast<std::uintptr_t>(fields.data()) & ~(kLine - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(fields.data() + fields.size());
    for (std::uintptr_t line = first; line < end && line < first + kMostLines * kLine; line += kLine)
      __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
  if (const ValueMap* map = heldMap(items[0]); map && !map->empty())
    if (const ValueMap* anchor = heldMap(map->values_container().front().second)) __builtin_prefetch(anchor);
}

Value& appendCappedSlot(ValueList& items, qsizetype maxLength) {
  const qsizetype keep = std::max<qsizetype>(maxLength, 0);
  Value slot;
  const bool refilled = keep > 0 && chartItemsRewrittenInPlace();
  if (keep > 0) trimListHead(items, keep - 1, refilled ? &slot : nullptr);
  if (refilled && !slot.isNull()) prefetchChartListHead(items);
  items.push_back(std::move(slot));
  return items.back();
}

void trimListHead(Value& list, qsizetype maxLength) {
  const qsizetype size = list.size();
  const qsizetype keep = std::max<qsizetype>(maxLength, 0);
  if (size <= keep) return;
  const auto drop = static_cast<std::ptrdiff_t>(size - keep);
  switch (list.kind()) {
    case Value::Kind::list:
      trimListHead(list.mutableList(), maxLength);
      break;
    case Value::Kind::realSeries: {
      RealSeries& series = list.mutableRealSeries();
      series.erase(series.begin(), series.begin() + drop);
      break;
    }
    case Value::Kind::intSeries: {
      IntSeries& series = list.mutableIntSeries();
      series.erase(series.begin(), series.begin() + drop);
      break;
    }
    default:
      break;
  }
}

Value& mutableMapList(Value& map, const QString& key) { return mapListSlot(map, key); }

Value& mutableMapList(Value& map, const Key& key) { return mapListSlot(map, key); }

const Value* ChartStateKey::look(const ValueMap& map) {
  const auto& ordered = map.values_container();
  const QString& wanted = key_.text();
  if (at_ < ordered.size() && sameChartText(ordered[at_].first, wanted)) {
    seen_ = ordered[at_].first;
    seenFor_ = wanted;
    return &ordered[at_].second;
  }
  const auto it = map.find(wanted, key_.hash());
  if (it == map.end()) return nullptr;
  at_ = static_cast<size_t>(it - map.begin());
  seen_ = it->first;
  seenFor_ = wanted;
  return &it->second;
}

const Value& ChartStateKey::nullValue() {
  static const Value kNull;
  return kNull;
}

Value chartEventPassthrough(const QString& message, bool visualUpdated) {
  // Every chart node answers one of the two messageless maps at nearly every
  // bar. With copy-on-write they are shared: a caller that adds an output
  // copies its own. Without, a caller's write would reach every holder.
  if (message.isEmpty() && detail::copiesOnWrite()) {
    static const Value kQuiet = Value::map();
    static const Value kUpdated = Value::object({{QStringLiteral("_visualUpdated"), true}});
    return visualUpdated ? kUpdated : kQuiet;
  }
  const auto made = [&] {
    Value out = Value::map();
    if (!message.trimmed().isEmpty()) out.insert(QStringLiteral("_message"), message);
    if (visualUpdated) out.insert(QStringLiteral("_visualUpdated"), true);
    return out;
  };
  if (!detail::copiesOnWrite()) return made();
  // A node whose condition is false answers the same message at every bar:
  // the maps of the last few messages are shared as the two above are.
  struct Answer {
    QString message;
    bool visualUpdated = false;
    Value out;
  };
  constexpr size_t kKept = 8;
  thread_local std::array<Answer, kKept> answers;
  thread_local size_t next = 0;
  for (const Answer& answer : answers)
    if (!answer.out.isNull() && answer.visualUpdated == visualUpdated && sameChartText(answer.message, message))
      return answer.out;
  Answer& slot = answers[next];
  next = (next + 1) % kKept;
  slot = {message, visualUpdated, made()};
  return slot.out;
}

bool resolveChartVisible(const Value& value) { return toBool(value, true); }

QString resolveChartPane(const Value& value, const QString& fallback) { return resolveChartEnumText(value, fallback); }

QString resolveChartRenderLayer(const Value& value, const QString& fallback) {
  const QString text = (value.isNull() ? fallback : valueText(value)).trimmed().toLower();
  return text.isEmpty() ? fallback : text;
}

QString resolveChartEnumText(const Value& value, const QString& fallback) {
  const QString text = (value.isNull() ? fallback : valueText(value)).trimmed();
  return text.isEmpty() ? fallback : text;
}

QString resolveChartColorText(const Value& value, const QString& fallback) {
  const QString text = valueText(value).trimmed();
  return text.isEmpty() ? fallback : text;
}

QString resolveOptionalChartColorText(const Value& value) { return valueText(value).trimmed(); }

namespace {

// The colour of a port's value (`chosen`, the parameter's when unwired).
QString chartNodeColorOf(const QString& fallback, const Value& paramValue, Value chosen) {
  if (isListLike(chosen)) {
    Value newest;
    for (size_t i = static_cast<size_t>(chosen.size()); i-- > 0;) {
      const Value item = listElement(chosen, i);
      if (!valueText(item).trimmed().isEmpty()) {
        newest = item;
        break;
      }
    }
    chosen = newest.isNull() ? paramValue : newest;
  }
  return resolveChartColorText(chosen, fallback);
}

}  // namespace

QString evaluateChartNodeColor(const QString& fallback, const Value& paramValue, const Value& inputs,
                               const QString& portKey) {
  return chartNodeColorOf(fallback, paramValue,
                          isInputPortConnected(inputs, portKey) ? inputs.value(portKey) : paramValue);
}

ChartNodeColor::ChartNodeColor(QString fallback, Value param, QString portKey)
    : fallback_(std::move(fallback)), param_(std::move(param)), portKey_(std::move(portKey)) {
  unconnected_ = evaluateChartNodeColor(fallback_, param_, Value::map(), portKey_.text());
}

QString ChartNodeColor::evaluate(const Value& inputs) const {
  return isInputPortConnected(inputs, portKey_.text())
             ? evaluateChartNodeColor(fallback_, param_, inputs, portKey_.text())
             : unconnected_;
}

QString ChartNodeColor::evaluate(const ChartNodeCall& call) const {
  return call.connected(portKey_.text()) ? chartNodeColorOf(fallback_, param_, call.input(portKey_)) : unconnected_;
}

Value resolveOptionalText(const Value& value) {
  QString text = valueText(value).trimmed();
  if (text.isEmpty()) return {};
  return Value(std::move(text));
}

QString chartVisualString(const Value& value) { return valueText(value); }

QString chartVisualAnchorKey(const Value& value) {
  if (!value.isMap()) return valueText(value);
  return valueText(value.value(QStringLiteral("type"))) + u'|' + valueText(value.value(QStringLiteral("value"))) +
         u'|' + valueText(value.value(QStringLiteral("snap")));
}

bool ChartNodeCall::connected(const QString& port) const {
  return read ? read->connected(port) : isInputPortConnected(inputs, port);
}

bool isInputPortConnected(const Value& inputs, const QString& portKey) {
  static const Key kConnectedPorts{"__connectedPorts"};
  if (!inputs.isMap()) return false;
  // The engine lays out a node's inputs with the connected ports last, and
  // chart nodes ask for them several times a bar.
  const auto& ordered = inputs.asMap().values_container();
  const Value* found = !ordered.empty() && sameChartText(ordered.back().first, kConnectedPorts.text())
                           ? &ordered.back().second
                           : inputs.find(kConnectedPorts);
  if (!found || !found->isList()) return false;
  const Value& ports = *found;
  for (const Value& port : ports.asList())
    if (port.isString() && sameChartText(port.stringRef(), portKey)) return true;
  return false;
}

QString resolveChartPrimarySymbol(const Value& state) {
  const QString primary = normalizeSymbol(valueText(state.get(keys::backtestPrimarySymbol)));
  if (!primary.isEmpty()) return primary;
  return normalizeSymbol(valueText(state.get(keys::contextSymbol)));
}

ChartPrimarySymbol chartPrimarySymbol(const Value& state) {
  // The two texts as last read; a value of another kind is read afresh.
  // One thread-local block, so a call passes one guard of its first use.
  struct Cache {
    ChartStateKey primaryKey{keys::backtestPrimarySymbol};
    ChartStateKey contextKey{keys::contextSymbol};
    bool valid = false;
    Value primary;
    Value context;
    QString symbol;
    std::optional<Key> barTimesKey;
  };
  thread_local Cache cache;
  const Value& primary = cache.primaryKey.get(state);
  const Value& context = cache.contextKey.get(state);
  const auto same = [](const Value& now, const Value& then) {
    return (now.isNull() && then.isNull()) ||
           (now.isString() && then.isString() && sameChartText(now.stringRef(), then.stringRef()));
  };
  if (!cache.valid || !same(primary, cache.primary) || !same(context, cache.context)) {
    const bool texts = (primary.isNull() || primary.isString()) && (context.isNull() || context.isString());
    cache.valid = texts;
    cache.primary = texts ? primary : Value();
    cache.context = texts ? context : Value();
    QString symbol = resolveChartPrimarySymbol(state);
    if (symbol != cache.symbol || !cache.barTimesKey) {
      cache.barTimesKey.reset();
      if (!symbol.isEmpty()) cache.barTimesKey.emplace(keys::backtestTime(symbol));
      cache.symbol = std::move(symbol);
    }
  }
  return {cache.symbol, cache.barTimesKey ? &*cache.barTimesKey : nullptr};
}

}  // namespace kw::runtime
