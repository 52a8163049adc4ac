#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_list_memo.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace kw::runtime {

namespace {

const QString kId = QStringLiteral("id");
const QString kKind = QStringLiteral("kind");
const QString kLayers = QStringLiteral("layers");
const QString kNodes = QStringLiteral("nodes");

// How many leading elements of a long list were last seen to be maps, so a
// list made writable at every bar is checked only where it grew. The
// writers change such lists only at their ends.
class CheckedMapList {
 public:
  explicit CheckedMapList(const Value& list) : list_(list), address_(&list.asList()) {}
  const ValueList* address() const { return address_; }
  // 0 once the first element or the last one checked is another.
  size_t knownMaps() const {
    const ValueList& items = list_.asList();
    if (count_ == 0 || items.size() < count_ || &items.front().asMap() != first_ || &items[count_ - 1].asMap() != last_)
      return 0;
    return count_;
  }
  // The first `count` elements are maps.
  void remember(size_t count) {
    const ValueList& items = list_.asList();
    count_ = count;
    first_ = count ? &items.front().asMap() : nullptr;
    last_ = count ? &items[count - 1].asMap() : nullptr;
  }

 private:
  Value list_;  // keeps the list alive, so its address names only it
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
  const size_t known = checked ? checked->knownMaps() : 0;
  if (!std::all_of(list.begin() + static_cast<std::ptrdiff_t>(known), list.end(), isMap)) return false;
  if (!checked) checked = &checkedLists().add(value);
  checked->remember(list.size());
  return true;
}

// The first map of the list whose "id" reads as `id`, or null.
Value findById(const Value& list, const QString& id, qsizetype* index = nullptr) {
  const ValueList& items = list.asList();
  for (size_t i = 0; i < items.size(); ++i) {
    const Value& item = items[i];
    if (item.isMap() && valueText(item.value(kId)) == id) {
      if (index) *index = static_cast<qsizetype>(i);
      return item;
    }
  }
  return {};
}

// Where each id first stands in a layer's node list, so finding a node
// does not read every node of a layer that gains one per fill. The writer
// keeps it in step on its own appends and replacements; a list changed
// behind it (another length or other nodes at its ends) is read again, a
// position that no longer holds its id sends it to a fresh read, and before
// an id is taken as absent (the writer then appends a node) every position
// must still hold the node it was read with.
class NodeIdIndex {
 public:
  explicit NodeIdIndex(const Value& list) : list_(list), address_(&list.asList()) { rebuild(); }
  const ValueList* address() const { return address_; }

  // The first position of a map whose "id" reads as `id`, or -1.
  qsizetype find(const QString& id) {
    if (!current()) rebuild();
    qsizetype at = lookup(id);
    if (at >= 0 ? !holds(static_cast<size_t>(at), id) : !unchanged()) {
      rebuild();
      at = lookup(id);
    }
    return at;
  }
  void appended() {
    const ValueList& nodes = list_.asList();
    const Value& node = nodes.back();
    if (node.isMap()) positions_.try_emplace(valueText(node.value(kId)), nodes.size() - 1);
    identities_.push_back(identity(node));
  }
  // The node at `at` replaced by one of the same id.
  void replaced(size_t at) { identities_[at] = identity(list_.asList()[at]); }

 private:
  static const void* identity(const Value& node) { return node.isMap() ? &node.asMap() : nullptr; }
  // The same length and the same nodes at both ends as when last read.
  bool current() const {
    const ValueList& nodes = list_.asList();
    return nodes.size() == identities_.size() &&
           (nodes.empty() ||
            (identity(nodes.front()) == identities_.front() && identity(nodes.back()) == identities_.back()));
  }
  bool holds(size_t at, const QString& id) const {
    const ValueList& nodes = list_.asList();
    return at < nodes.size() && nodes[at].isMap() && valueText(nodes[at].value(kId)) == id;
  }
  // Every position holds the node it held when it was read.
  bool unchanged() const {
    const ValueList& nodes = list_.asList();
    if (nodes.size() != identities_.size()) return false;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (identity(nodes[i]) != identities_[i]) return false;
    return true;
  }
  qsizetype lookup(const QString& id) const {
    const auto it = positions_.find(id);
    return it == positions_.end() ? -1 : static_cast<qsizetype>(it->second);
  }
  void rebuild() {
    positions_.clear();
    identities_.clear();
    const ValueList& nodes = list_.asList();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].isMap()) positions_.try_emplace(valueText(nodes[i].value(kId)), i);
      identities_.push_back(identity(nodes[i]));
    }
  }

  Value list_;  // keeps the list alive, so its address names only it
  const ValueList* address_;
  std::unordered_map<QString, size_t, QStringHasher> positions_;
  std::vector<const void*> identities_;  // each position's node as read
};

NodeIdIndex& nodeIdIndex(const Value& nodes) {
  thread_local ChartListMemo<NodeIdIndex> memo;
  if (NodeIdIndex* known = memo.find(&nodes.asList())) return *known;
  return memo.add(nodes);
}

Value freshNode(const ChartSceneNodeHeader& header) {
  return Value::object({{kId, header.id},
                        {kKind, header.kind},
                        {QStringLiteral("pane"), header.pane},
                        {QStringLiteral("visible"), header.visible},
                        {QStringLiteral("zIndex"), header.zIndex},
                        {QStringLiteral("layer"), header.renderLayer}});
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

Value ensureChartScene(Value& state) {
  Value scene = state.value(keys::chartVisualScene);
  if (!scene.isMap()) {
    scene = Value::object({{kLayers, Value::list()}});
    state.insert(keys::chartVisualScene, scene);
    return scene;
  }
  mutableMapList(scene, kLayers);
  return scene;
}

Value upsertChartLayer(const Value& scene, const ChartSceneLayer& layer) {
  Value holder = scene;
  Value layers = mutableMapList(holder, kLayers);
  Value found = findById(layers, layer.id);
  if (found.isNull()) {
    found = Value::object({{kId, layer.id},
                           {QStringLiteral("label"), layer.label},
                           {QStringLiteral("visible"), true},
                           {QStringLiteral("zIndex"), layer.zIndex},
                           {kNodes, Value::list()}});
    layers.append(found);
    return found;
  }
  found.insert(QStringLiteral("label"), layer.label);
  found.insert(QStringLiteral("visible"), true);
  found.insert(QStringLiteral("zIndex"), layer.zIndex);
  return found;
}

Value upsertChartNode(Value& state, const ChartSceneLayer& layer, const ChartSceneNodeHeader& header) {
  Value layerMap = upsertChartLayer(ensureChartScene(state), layer);
  Value nodes = mutableMapList(layerMap, kNodes);
  qsizetype index = -1;
  NodeIdIndex* ids = nodes.size() >= kIndexedNodeListMinLength ? &nodeIdIndex(nodes) : nullptr;
  Value existing;
  if (ids) {
    index = ids->find(header.id);
    if (index >= 0) existing = nodes.asList()[static_cast<size_t>(index)];
  } else {
    existing = findById(nodes, header.id, &index);
  }
  if (existing.isNull()) {
    Value fresh = freshNode(header);
    nodes.append(fresh);
    if (ids) ids->appended();
    return fresh;
  }
  if (valueText(existing.value(kKind)) == header.kind) {
    existing.insert(QStringLiteral("pane"), header.pane);
    existing.insert(QStringLiteral("visible"), header.visible);
    existing.insert(QStringLiteral("zIndex"), header.zIndex);
    existing.insert(QStringLiteral("layer"), header.renderLayer);
    return existing;
  }
  Value fresh = freshNode(header);
  nodes.asList()[static_cast<size_t>(index)] = fresh;
  if (ids) ids->replaced(static_cast<size_t>(index));
  return fresh;
}

void removeChartNode(Value& state, const QString& layerId, const QString& nodeId) {
  const Value scene = state.value(keys::chartVisualScene);
  if (!scene.isMap()) return;
  Value layers = scene.value(kLayers);
  if (!layers.isList() || layers.size() == 0) return;
  qsizetype layerIndex = -1;
  const Value layer = findById(layers, layerId, &layerIndex);
  if (layer.isNull()) return;
  Value nodes = layer.value(kNodes);
  if (!nodes.isList() || nodes.size() == 0) return;
  ValueList& list = nodes.asList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Value& n) { return n.isMap() && valueText(n.value(kId)) == nodeId; }),
             list.end());
  if (list.empty()) layers.asList().erase(layers.asList().begin() + layerIndex);
}

void trimListHead(Value& list, qsizetype maxLength) {
  const qsizetype size = list.size();
  const qsizetype keep = std::max<qsizetype>(maxLength, 0);
  if (size <= keep) return;
  const auto drop = static_cast<std::ptrdiff_t>(size - keep);
  switch (list.kind()) {
    case Value::Kind::list: {
      ValueList& items = list.asList();
      CheckedMapList* checked = size >= kCheckedListMinLength ? checkedLists().find(&items) : nullptr;
      const size_t known = checked ? checked->knownMaps() : 0;
      eraseListHead(items, static_cast<size_t>(drop));
      if (checked) checked->remember(known > static_cast<size_t>(drop) ? known - static_cast<size_t>(drop) : 0);
      break;
    }
    case Value::Kind::realSeries:
      list.asRealSeries().erase(list.asRealSeries().begin(), list.asRealSeries().begin() + drop);
      break;
    case Value::Kind::intSeries:
      list.asIntSeries().erase(list.asIntSeries().begin(), list.asIntSeries().begin() + drop);
      break;
    default:
      break;
  }
}

Value mutableMapList(Value& map, const QString& key) {
  Value current = map.value(key);
  if (isListOfMaps(current)) return current;
  ValueList kept;
  if (current.isList()) {
    for (const Value& item : current.asList())
      if (item.isMap()) kept.push_back(item.shallowCopy());
  }
  Value list(std::move(kept));
  map.insert(key, list);
  return list;
}

Value chartEventPassthrough(const QString& message, bool visualUpdated) {
  Value out = Value::map();
  if (!message.trimmed().isEmpty()) out.insert(QStringLiteral("_message"), message);
  if (visualUpdated) out.insert(QStringLiteral("_visualUpdated"), true);
  return out;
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

QString evaluateChartNodeColor(const QString& fallback, const Value& paramValue, const Value& inputs,
                               const QString& portKey) {
  Value chosen = isInputPortConnected(inputs, portKey) ? inputs.value(portKey) : paramValue;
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

bool isInputPortConnected(const Value& inputs, const QString& portKey) {
  const Value ports = inputs.value(QStringLiteral("__connectedPorts"));
  if (!ports.isList()) return false;
  const ValueList& list = ports.asList();
  return std::any_of(list.begin(), list.end(),
                     [&](const Value& port) { return port.isString() && port.stringRef() == portKey; });
}

QString resolveChartPrimarySymbol(const Value& state) {
  const QString primary = normalizeSymbol(valueText(state.value(keys::backtestPrimarySymbol)));
  if (!primary.isEmpty()) return primary;
  return normalizeSymbol(valueText(state.value(keys::contextSymbol)));
}

}  // namespace kw::runtime
