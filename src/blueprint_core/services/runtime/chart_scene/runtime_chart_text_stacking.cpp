#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_stacking.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_anchors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_list_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_map_shape.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_node_memo.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kw::runtime {

namespace {

const Key kAnchor{"anchor"};
const Key kValue{"value"};
const Key kType{"type"};
const Key kSnap{"snap"};
const QString kTime = QStringLiteral("time");
const Key kShape{"shape"};
const Key kColor{"color"};
const Key kYOffsetPx{"yOffsetPx"};
const Key kText{"text"};
const Key kTextColor{"textColor"};
const Key kSize{"size"};
const Key kBorderColor{"borderColor"};
const Key kBorderWidth{"borderWidth"};
const Key kScaleWithBar{"scaleWithBar"};
const Key kBarBodyPlacement{"barBodyPlacement"};
const Key kBarBodyHorizontalPlacement{"barBodyHorizontalPlacement"};
const Key kBarBodyOutsideFraction{"barBodyOutsideFraction"};
const Key kBarExtremaPlacement{"barExtremaPlacement"};
const Key kRotationRadians{"rotationRadians"};
const Key kReplaceSlot{"replaceSlot"};
const Key kLayers{"layers"};
const Key kNodes{"nodes"};
const Key kItems{"items"};
const Key kKind{"kind"};
const Key kPane{"pane"};
const Key kId{"id"};
const QString kTextShapeKind = QStringLiteral("textShape");

constexpr double kStackGapPx = 7.0;
constexpr int kMaxStackPasses = 200;
constexpr double kVisualTolerance = 0.0001;
constexpr qint64 kLayerZIndex = 50;

// The entry under `key` of a map, without copying it; null otherwise.
const Value* field(const Value& map, const Key& key) {
  if (!map.isMap()) return nullptr;
  const ValueMap& entries = map.asMap();
  const auto it = entries.find(key.text(), key.hash());
  return it == entries.end() ? nullptr : &it->second;
}

Value fieldValue(const Value& map, const Key& key) {
  const Value* v = field(map, key);
  return v ? *v : Value();
}

double fieldDouble(const Value& map, const Key& key, double fallback) {
  const Value* v = field(map, key);
  return v ? toDouble(*v, fallback) : fallback;
}

QString fieldText(const Value& map, const Key& key) {
  const Value* v = field(map, key);
  return v ? chartVisualString(*v) : QString();
}

// The entry under `key`, looked for first at `hint`: the writer creates
// every item's keys in one order, so a stacking scan of thousands of items
// rarely needs a hash lookup.
const Value* fieldAt(const Value& map, const Key& key, size_t hint) { return chartFieldAt(map, key, hint); }

// Positions of the keys in maps this writer and the scene writer create.
constexpr size_t kAnchorAt = 0, kValueAt = 1, kShapeAt = 2, kYOffsetAt = 4, kSizeAt = 7;
constexpr size_t kAnchorTypeAt = 0, kAnchorValueAt = 1;
constexpr size_t kNodeIdAt = 0, kNodeKindAt = 1, kNodePaneAt = 2, kNodeItemsAt = 7;
constexpr size_t kLayerNodesAt = 4;  // after "id", "label", "visible", "zIndex"

QString anchorType(const Value& anchor) {
  const Value* v = fieldAt(anchor, kType, kAnchorTypeAt);
  return v && !v->isNull() ? chartVisualString(*v) : kTime;
}

bool hasAnchorType(const Value& anchor, const QString& type) {
  const Value* v = fieldAt(anchor, kType, kAnchorTypeAt);
  if (!v || v->isNull()) return type == kTime;
  return v->isString() ? sameChartText(v->stringRef(), type) : chartVisualString(*v) == type;
}

qint64 anchorValue(const Value& anchor) {
  const Value* v = fieldAt(anchor, kValue, kAnchorValueAt);
  if (v && v->isInt()) return v->toInt();
  return v ? toInt(*v, -1) : -1;
}

double numberAt(const Value& map, const Key& key, size_t hint, double fallback) {
  const Value* v = fieldAt(map, key, hint);
  if (!v) return fallback;
  return v->isReal() && !v->isBigInteger() ? v->toDouble() : toDouble(*v, fallback);
}

// The key's own place is read in line: a stacking scan asks it of every
// node it passes, whose kind, pane and id stand where the writer put them.
bool textAtEquals(const Value& map, const Key& key, size_t hint, const QString& text) {
  if (map.isMap()) {
    const auto& ordered = map.asMap().values_container();
    if (hint < ordered.size() && sameChartText(ordered[hint].first, key.text())) {
      const Value& v = ordered[hint].second;
      return v.isString() ? sameChartText(v.stringRef(), text) : chartVisualString(v) == text;
    }
  }
  const Value* v = fieldAt(map, key, hint);
  if (!v) return text.isEmpty();
  return v->isString() ? sameChartText(v->stringRef(), text) : chartVisualString(*v) == text;
}

bool samePlacementKey(const Value& item, const QString& key) {
  const Value* v = field(item, kBarExtremaPlacement);
  if (v && v->isString() && sameChartText(v->stringRef(), key)) return true;
  return (v ? chartVisualString(*v) : QString()).trimmed().toLower() == key;
}

// An anchor with its key (chartVisualAnchorKey), the key made only when a
// comparison needs the text: a write compares its anchor with the few items
// at its bar, nearly always the very same anchor or one of the same parts.
class AnchorKey {
 public:
  explicit AnchorKey(const Value& anchor) : anchor_(anchor) {}
  const Value& anchor() const { return anchor_; }
  const QString& text() const {
    if (!text_) text_ = chartVisualAnchorKey(anchor_);
    return *text_;
  }

 private:
  const Value& anchor_;
  mutable std::optional<QString> text_;
};

// Whether the two entries read as the same text for certain: the same
// string, or the same integer. False says nothing.
bool surelySameText(const Value* a, const Value* b) {
  if (!a || !b) return false;
  if (a->isString() && b->isString()) return sameChartText(a->stringRef(), b->stringRef());
  return a->isInt() && b->isInt() && a->toInt() == b->toInt();
}

// The anchor-key comparison without building a key for every item: two
// integer "value"s that differ can never share a key, and two anchor maps
// whose "type", "value" and "snap" read alike share it.
bool sameAnchorKey(const Value* existing, const AnchorKey& key) {
  if (!existing) return chartVisualAnchorKey(Value()) == key.text();
  const Value& anchor = key.anchor();
  if (existing->isMap() && anchor.isMap()) {
    if (existing->sameRef(anchor)) return true;
    const Value* a = field(*existing, kValue);
    const Value* b = field(anchor, kValue);
    if (a && b && a->isInt() && b->isInt() && a->toInt() != b->toInt()) return false;
    if (surelySameText(a, b) && surelySameText(field(*existing, kType), field(anchor, kType)) &&
        surelySameText(field(*existing, kSnap), field(anchor, kSnap)))
      return true;
  }
  return chartVisualAnchorKey(*existing) == key.text();
}

bool near(double a, double b) {
  const double difference = std::abs(a - b);
  return difference < kVisualTolerance;  // NaN is never near
}

// The visual comparison after the anchors matched.
bool sameVisualBesidesAnchor(const Value& existing, const Value& item) {
  static const Key* const texts[] = {
      &kShape, &kColor, &kText, &kTextColor, &kBarExtremaPlacement, &kBarBodyPlacement, &kBarBodyHorizontalPlacement};
  struct Number {
    const Key& key;
    double missing;
  };
  static const Number numbers[] = {
      {kSize, 0.0}, {kYOffsetPx, 0.0}, {kBarBodyOutsideFraction, -1.0}, {kRotationRadians, 0.0}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (chartTextShapeValueSlot(fieldDouble(existing, kValue, nan)) !=
      chartTextShapeValueSlot(fieldDouble(item, kValue, nan)))
    return false;
  for (const Key* key : texts)
    if (fieldText(existing, *key) != fieldText(item, *key)) return false;
  for (const Number& number : numbers)
    if (!near(fieldDouble(existing, number.key, number.missing), fieldDouble(item, number.key, number.missing)))
      return false;
  return true;
}

bool isNegativeSide(double offset) { return std::signbit(offset); }

// The oldest item a text-shape list let go at its cap, kept for the next
// item any node of the thread makes to be refilled into: a node that marks
// every bar then frees and makes no map, as a capped plot reuses its oldest
// point. Only where chartItemsRewrittenInPlace(); a reader still holding
// the item keeps it, since the refill copies a shared map first.
Value& spareItem() {
  thread_local Value spare;
  return spare;
}

// What an item at the new item's bar must share to push it.
struct StackProbe {
  QString anchorType;
  qint64 anchorValue = -1;
  QString placementKey;
  qint64 valueSlot = 0;
  const QString* pane = nullptr;
  const QString* skipNodeId = nullptr;
};

// Where an item is filed: stacking reads the items of one bar and side;
// the anchor-key comparison also reads those whose anchor is not a map
// with an integer "value" ("odd"), since their key may still match.
struct ItemPlace {
  bool stacks = false;
  qint64 anchorValue = -1;
  bool negative = false;
  bool odd = false;
};

ItemPlace placeOf(const Value& item) {
  ItemPlace place;
  const Value* anchor = fieldAt(item, kAnchor, kAnchorAt);
  if (!anchor) return place;
  if (!anchor->isMap()) {
    place.odd = true;
    return place;
  }
  const Value* value = fieldAt(*anchor, kValue, kAnchorValueAt);
  place.odd = !value || !value->isInt();
  place.stacks = true;
  place.anchorValue = anchorValue(*anchor);
  place.negative = isNegativeSide(numberAt(item, kYOffsetPx, kYOffsetAt, 0.0));
  return place;
}

// Ascending sequence numbers of items; the oldest leave from the front.
// A bar and side mostly hold one or two items, kept in place: a node
// marking every bar would otherwise allocate a block for each bar it files
// and free one, written a cap's worth of bars before, for each it lets go.
class ItemRun {
 public:
  bool empty() const { return head_ == static_cast<size_t>(seqs_.size()); }
  const qint64* begin() const { return seqs_.data() + head_; }
  const qint64* end() const { return seqs_.data() + seqs_.size(); }
  void pushBack(qint64 seq) { seqs_.push_back(seq); }
  void insert(qint64 seq) { seqs_.insert(std::lower_bound(seqs_.begin() + offset(), seqs_.end(), seq), seq); }
  void erase(qint64 seq) {
    const auto it = std::lower_bound(seqs_.begin() + offset(), seqs_.end(), seq);
    if (it != seqs_.end() && *it == seq) seqs_.erase(it);
  }
  void popFront(qint64 seq) {
    if (empty() || *begin() != seq) return erase(seq);
    if (++head_ * 2 > static_cast<size_t>(seqs_.size())) {
      seqs_.erase(seqs_.begin(), seqs_.begin() + offset());
      head_ = 0;
    }
  }

 private:
  std::ptrdiff_t offset() const { return static_cast<std::ptrdiff_t>(head_); }
  QVarLengthArray<qint64, 2> seqs_;
  size_t head_ = 0;
};

// The items of one text-shape node's list by bar and side, so a write reads
// only the items at its bar. The writer changes the list only through it;
// a list changed otherwise (another length or other items at its ends) is
// filed again by one scan. Every call is handed the live list.
class ItemIndex {
 public:
  explicit ItemIndex(const ValueList& list) : address_(&list) { rebuild(list); }

  const ValueList* address() const { return address_; }
  bool current(const ValueList& items) const {
    return items.size() == size_ &&
           (items.empty() || (identity(items.front()) == first_ && identity(items.back()) == last_));
  }
  void rebuild(const ValueList& items) {
    sides_.clear();
    odd_ = ItemRun();
    base_ = 0;
    newest_ = kNoBar;
    for (size_t i = 0; i < items.size(); ++i) file(items[i], static_cast<qint64>(i), false);
    remember(items);
  }

  // Positions of the items at the bar and side, oldest first.
  template <class Visit>
  void forEachAt(qint64 anchorValue, bool negative, Visit&& visit) const {
    if (!mayHold(anchorValue)) return;
    const auto it = sides_.find(anchorValue);
    if (it == sides_.end()) return;
    for (const qint64 seq : it->second[negative]) visit(position(seq));
  }
  // Positions, oldest first, of the items whose anchor key can equal that
  // of an anchor whose "value" is the integer.
  std::vector<size_t> keyCandidates(qint64 anchorValue) const {
    std::vector<qint64> seqs;
    if (const auto it = mayHold(anchorValue) ? sides_.find(anchorValue) : sides_.end(); it != sides_.end()) {
      std::merge(it->second[0].begin(), it->second[0].end(), it->second[1].begin(), it->second[1].end(),
                 std::back_inserter(seqs));
    }
    std::vector<qint64> merged;
    std::set_union(seqs.begin(), seqs.end(), odd_.begin(), odd_.end(), std::back_inserter(merged));
    std::vector<size_t> out;
    out.reserve(merged.size());
    for (const qint64 seq : merged) out.push_back(position(seq));
    return out;
  }

  void append(ValueList& items, Value item) {
    file(item, base_ + static_cast<qint64>(items.size()), false);
    items.push_back(std::move(item));
    remember(items);
  }
  void replace(ValueList& items, size_t at, Value item) {
    const qint64 seq = base_ + static_cast<qint64>(at);
    unfile(items[at], seq);
    file(item, seq, true);
    items[at] = std::move(item);
    remember(items);
  }
  void trimHead(ValueList& items, qsizetype maxLength) {
    const size_t keep = static_cast<size_t>(std::max<qsizetype>(maxLength, 0));
    if (items.size() <= keep) return;
    const size_t drop = items.size() - keep;
    for (size_t i = 0; i < drop; ++i) unfile(items[i], base_ + static_cast<qint64>(i));
    base_ += static_cast<qint64>(drop);
    Value oldest;
    trimListHead(items, maxLength, chartItemsRewrittenInPlace() ? &oldest : nullptr);
    if (oldest.isMap()) spareItem() = std::move(oldest);
    // The next trim reads the new oldest item's anchor and offset to unfile it.
    prefetchChartListHead(items);
    remember(items);
  }

 private:
  using Sides = std::array<ItemRun, 2>;  // [0] offsets >= 0, [1] negative

  static const void* identity(const Value& item) { return item.isMap() ? &item.asMap() : nullptr; }
  size_t position(qint64 seq) const { return static_cast<size_t>(seq - base_); }
  // Whether items may stand at the bar: none stands past the latest bar
  // ever filed, and the bar a writer probes is nearly always the newest of
  // the run, which a node marking now and then has not reached, so its
  // table (one entry a marked bar, thousands of them) is not looked into.
  bool mayHold(qint64 anchorValue) const { return anchorValue <= newest_; }
  void remember(const ValueList& items) {
    size_ = items.size();
    first_ = items.empty() ? nullptr : identity(items.front());
    last_ = items.empty() ? nullptr : identity(items.back());
  }
  // `inside`: the sequence number may fall before newer ones.
  void file(const Value& item, qint64 seq, bool inside) {
    const ItemPlace place = placeOf(item);
    if (place.stacks) {
      ItemRun& run = sides_[place.anchorValue][place.negative];
      inside ? run.insert(seq) : run.pushBack(seq);
      newest_ = std::max(newest_, place.anchorValue);
    }
    if (place.odd) inside ? odd_.insert(seq) : odd_.pushBack(seq);
  }
  void unfile(const Value& item, qint64 seq) {
    const ItemPlace place = placeOf(item);
    if (place.stacks) {
      const auto it = sides_.find(place.anchorValue);
      if (it != sides_.end()) {
        it->second[place.negative].popFront(seq);
        if (it->second[0].empty() && it->second[1].empty()) sides_.erase(it);
      }
    }
    if (place.odd) odd_.popFront(seq);
  }

  const ValueList* address_;
  std::unordered_map<qint64, Sides> sides_;
  static constexpr qint64 kNoBar = std::numeric_limits<qint64>::min();
  ItemRun odd_;
  qint64 base_ = 0;         // sequence number of the first item
  qint64 newest_ = kNoBar;  // the latest bar filed since the last scan
  size_t size_ = 0;
  const void* first_ = nullptr;
  const void* last_ = nullptr;
};

// Short lists (an order plot's node holds three items) are read whole:
// filing them would cost more than it saves.
constexpr size_t kIndexedListMinLength = 32;
bool isIndexedList(const ValueList& list) { return list.size() >= kIndexedListMinLength; }

ItemIndex& itemIndex(const ValueList& items) {
  thread_local ChartListMemo<ItemIndex> memo;
  if (ItemIndex* known = memo.find(&items)) {
    if (!known->current(items)) known->rebuild(items);
    return *known;
  }
  return memo.add(items);
}

// The text-shape nodes of one layer's node list by pane and the bars their
// items stand at, so a write reads only the nodes with items at its bar
// rather than every order plot of the year. Nodes of 32 items or more are
// read through their own item index at every write. The writer re-files a
// node after each of its writes; nodes appended at the end are filed on
// the next read, and a list changed otherwise, or a node found changed
// where it is filed, makes it file the whole list again.
// What it cannot see without reading every node is a node in the middle
// of the list swapped for another, or given items at a new bar, by code
// other than the scene writer: the writer is the only code that changes
// a scene in place (restored, copied and shown scenes are new lists, which
// start a fresh index), and it tells the index of every write.
class NodeIndex {
 public:
  explicit NodeIndex(const ValueList& list) : address_(&list) { rebuild(list); }
  const ValueList* address() const { return address_; }

  // Positions, in scene order, of the nodes of the pane that may hold
  // items at the bar.
  std::vector<size_t> candidates(const ValueList& nodes, const QString& pane, qint64 anchorValue) {
    catchUp(nodes);
    std::vector<size_t> out = gather(pane, anchorValue);
    if (!std::all_of(out.begin(), out.end(), [&](size_t at) { return filedAsIs(nodes, at); })) {
      rebuild(nodes);
      out = gather(pane, anchorValue);
    }
    return out;
  }
  // After the writer changed the node's header or items.
  void written(const ValueList& nodes, const Value& node) {
    catchUp(nodes);
    const auto it = positions_.find(&node.asMap());
    if (it == positions_.end() || !sameNode(nodes, it->second)) return rebuild(nodes);
    unfile(it->second);
    file(nodes, it->second);
  }

 private:
  struct Entry {
    const void* node = nullptr;  // the node's map as filed
    const ValueList* items = nullptr;
    size_t itemCount = 0;
    const void* lastItem = nullptr;
    QString pane;
    bool big = false;
    std::vector<qint64> bars;  // where a short node's stacking items stand
  };
  struct PaneFiles {
    std::unordered_map<qint64, std::vector<size_t>> bars;
    std::vector<size_t> big;
    // The latest bar filed: a probe past it (the run's newest bar, which
    // an order's plot reaches only at its fill) needs no look into `bars`.
    qint64 newestBar = std::numeric_limits<qint64>::min();
  };

  static const void* identity(const Value& v) { return v.isMap() ? static_cast<const void*>(&v.asMap()) : nullptr; }
  bool sameNode(const ValueList& nodes, size_t at) const {
    return at < nodes.size() && at < entries_.size() && identity(nodes[at]) == entries_[at].node;
  }
  // The node and its item list are the ones filed, with the same length
  // and newest item.
  bool filedAsIs(const ValueList& nodes, size_t at) const {
    if (!sameNode(nodes, at)) return false;
    const Entry& entry = entries_[at];
    const Value* items = fieldAt(nodes[at], kItems, kNodeItemsAt);
    const ValueList* list = items && items->isList() ? &items->asList() : nullptr;
    if (list != entry.items) return false;
    return !list || (list->size() == entry.itemCount && (list->empty() || identity(list->back()) == entry.lastItem));
  }
  std::vector<size_t> gather(const QString& pane, qint64 anchorValue) const {
    std::vector<size_t> out;
    const auto files = panes_.find(pane);
    if (files == panes_.end()) return out;
    const PaneFiles& f = files->second;
    if (anchorValue > f.newestBar) return f.big;
    const auto bar = f.bars.find(anchorValue);
    if (bar == f.bars.end()) return f.big;
    std::merge(bar->second.begin(), bar->second.end(), f.big.begin(), f.big.end(), std::back_inserter(out));
    return out;
  }
  void forget() {
    entries_.clear();
    panes_.clear();
    positions_.clear();
  }
  void rebuild(const ValueList& nodes) {
    forget();
    catchUp(nodes);
  }
  // Files the nodes appended since the last read; the whole list again
  // when its filed part is no longer what was filed.
  void catchUp(const ValueList& nodes) {
    if (nodes.size() < entries_.size() ||
        (!entries_.empty() && (!sameNode(nodes, 0) || !sameNode(nodes, entries_.size() - 1))))
      forget();
    for (size_t at = entries_.size(); at < nodes.size(); ++at) {
      entries_.push_back({identity(nodes[at]), nullptr, 0, nullptr, {}, false, {}});
      positions_.try_emplace(identity(nodes[at]), at);
      file(nodes, at);
    }
  }
  void file(const ValueList& nodes, size_t at) {
    Entry& entry = entries_[at];
    const Value& node = nodes[at];
    entry.node = identity(node);
    entry.items = nullptr;
    entry.itemCount = 0;
    entry.lastItem = nullptr;
    entry.bars.clear();
    const Value* items = fieldAt(node, kItems, kNodeItemsAt);
    if (items && items->isList()) {
      const ValueList& list = items->asList();
      entry.items = &list;
      entry.itemCount = list.size();
      entry.lastItem = list.empty() ? nullptr : identity(list.back());
    }
    if (!textAtEquals(node, kKind, kNodeKindAt, kTextShapeKind) || !entry.items) return;
    entry.pane = fieldText(node, kPane);
    PaneFiles& files = panes_[entry.pane];
    entry.big = isIndexedList(*entry.items);
    if (entry.big) {
      files.big.insert(std::lower_bound(files.big.begin(), files.big.end(), at), at);
      return;
    }
    for (const Value& item : *entry.items) {
      const ItemPlace place = placeOf(item);
      if (place.stacks && std::find(entry.bars.begin(), entry.bars.end(), place.anchorValue) == entry.bars.end())
        entry.bars.push_back(place.anchorValue);
    }
    for (const qint64 bar : entry.bars) {
      std::vector<size_t>& run = files.bars[bar];
      run.insert(std::lower_bound(run.begin(), run.end(), at), at);
      files.newestBar = std::max(files.newestBar, bar);
    }
  }
  void unfile(size_t at) {
    Entry& entry = entries_[at];
    const auto files = panes_.find(entry.pane);
    if (files == panes_.end()) return;
    const auto drop = [at](std::vector<size_t>& run) {
      const auto it = std::lower_bound(run.begin(), run.end(), at);
      if (it != run.end() && *it == at) run.erase(it);
    };
    if (entry.big) drop(files->second.big);
    for (const qint64 bar : entry.bars) {
      const auto run = files->second.bars.find(bar);
      if (run == files->second.bars.end()) continue;
      drop(run->second);
      if (run->second.empty()) files->second.bars.erase(run);
    }
    entry.big = false;
    entry.bars.clear();
  }

  const ValueList* address_;
  std::vector<Entry> entries_;
  std::unordered_map<QString, PaneFiles, QStringHasher> panes_;
  std::unordered_map<const void*, size_t> positions_;
};

// The scene's "layers" entry, or null: the scene is found where the state
// held it at the last read, and "layers" is its first key.
const Value* sceneLayers(const Value& state) {
  thread_local ChartStateKey sceneKey(keys::chartVisualScene);
  const Value* scene = sceneKey.find(state);
  return scene ? fieldAt(*scene, kLayers, 0) : nullptr;
}

NodeIndex& nodeIndex(const ValueList& nodes) {
  thread_local ChartListMemo<NodeIndex> memo;
  if (NodeIndex* known = memo.find(&nodes)) return *known;
  return memo.add(nodes);
}

// Calls `visit(item, offset)` for every item of the pane's text-shape nodes
// that shares the probe's bar and placement, on the side `negative` says,
// in scene order.
template <class Visit>
void forEachStackNeighbour(const Value& state, const StackProbe& probe, bool negative, Visit&& visit) {
  const Value* layers = sceneLayers(state);
  if (!layers || !layers->isList()) return;
  for (const Value& layer : layers->asList()) {
    const Value* nodes = fieldAt(layer, kNodes, kLayerNodesAt);
    if (!nodes || !nodes->isList()) continue;
    const ValueList& nodeList = nodes->asList();
    const auto visitNode = [&](const Value& node) {
      if (!textAtEquals(node, kKind, kNodeKindAt, kTextShapeKind) ||
          !textAtEquals(node, kPane, kNodePaneAt, *probe.pane))
        return;
      if (probe.skipNodeId && textAtEquals(node, kId, kNodeIdAt, *probe.skipNodeId)) return;
      const Value* items = fieldAt(node, kItems, kNodeItemsAt);
      if (!items || !items->isList()) return;
      const ValueList& list = items->asList();
      const auto neighbour = [&](const Value& item) {
        const Value* anchor = fieldAt(item, kAnchor, kAnchorAt);
        if (!hasAnchorType(*anchor, probe.anchorType)) return;
        if (!probe.placementKey.isEmpty()) {
          if (!samePlacementKey(item, probe.placementKey)) return;
        } else if (chartTextShapeValueSlot(numberAt(item, kValue, kValueAt, 0.0)) != probe.valueSlot) {
          return;
        }
        visit(item, numberAt(item, kYOffsetPx, kYOffsetAt, 0.0));
      };
      if (!isIndexedList(list)) {
        for (const Value& item : list) {
          const ItemPlace place = placeOf(item);
          if (place.stacks && place.anchorValue == probe.anchorValue && place.negative == negative) neighbour(item);
        }
        return;
      }
      itemIndex(list).forEachAt(probe.anchorValue, negative, [&](size_t at) { neighbour(list[at]); });
    };
    if (nodes->size() < kIndexedNodeListMinLength) {
      for (const Value& node : nodeList) visitNode(node);
      continue;
    }
    for (const size_t at : nodeIndex(nodeList).candidates(nodeList, *probe.pane, probe.anchorValue))
      visitNode(nodeList[at]);
  }
}

// After the writer's write into the node of the layer at `layerAt`, as
// upsertChartNode placed it (the scene's layers have not moved since).
void noteNodeWritten(const Value& state, size_t layerAt, const Value& node) {
  const Value* layers = sceneLayers(state);
  if (!layers || !layers->isList() || layerAt >= layers->asList().size()) return;
  const Value* nodes = fieldAt(layers->asList()[layerAt], kNodes, kLayerNodesAt);
  if (nodes && nodes->isList() && nodes->size() >= kIndexedNodeListMinLength)
    nodeIndex(nodes->asList()).written(nodes->asList(), node);
}

// The half extents of the neighbours, remembered for the last shape and
// size seen: a crowded bar mostly repeats one marker.
class HalfExtents {
 public:
  double of(const Value& item) {
    const Value* shape = fieldAt(item, kShape, kShapeAt);
    const double size = numberAt(item, kSize, kSizeAt, 12.0);
    const QString& name = shape && shape->isString() ? shape->stringRef() : fallbackName(shape);
    if (!known_ || name != lastShape_ || !(size == lastSize_)) {
      lastShape_ = name;
      lastSize_ = size;
      last_ = estimateChartShapeHalfExtentPx(name, size);
      known_ = true;
    }
    return last_;
  }

 private:
  const QString& fallbackName(const Value* shape) {
    scratch_ = shape ? chartVisualString(*shape) : QString();
    return scratch_;
  }
  bool known_ = false;
  QString lastShape_;
  double lastSize_ = 0.0;
  double last_ = 0.0;
  QString scratch_;
};

StackProbe stackProbe(const Value& anchor, const QString& barExtremaPlacement, const QString& pane, double value) {
  StackProbe probe;
  probe.anchorType = anchorType(anchor);
  probe.anchorValue = anchorValue(anchor);
  probe.placementKey = barExtremaPlacement.trimmed().toLower();
  probe.valueSlot = chartTextShapeValueSlot(value);
  probe.pane = &pane;
  return probe;
}

// An item's keys: the eight every item has, then those of the optional
// fields it carries, in this order.
constexpr size_t kItemKeysAlways = 8;
constexpr size_t kItemKeysOptional = 9;

// The shape of an item carrying the optional fields of `mask` (bit i for
// the i-th optional key), made when first asked for: an item is filled by
// position like the items of one node before it, instead of growing its
// map key by key.
const ChartMapShape& itemShape(unsigned mask) {
  static const QString keys[kItemKeysAlways + kItemKeysOptional] = {kAnchor.text(),
                                                                    kValue.text(),
                                                                    kShape.text(),
                                                                    kColor.text(),
                                                                    kYOffsetPx.text(),
                                                                    kText.text(),
                                                                    kTextColor.text(),
                                                                    kSize.text(),
                                                                    kBorderColor.text(),
                                                                    kBorderWidth.text(),
                                                                    kScaleWithBar.text(),
                                                                    kBarBodyPlacement.text(),
                                                                    kBarBodyHorizontalPlacement.text(),
                                                                    kBarBodyOutsideFraction.text(),
                                                                    kBarExtremaPlacement.text(),
                                                                    kRotationRadians.text(),
                                                                    kReplaceSlot.text()};
  thread_local std::array<std::unique_ptr<ChartMapShape>, size_t{1} << kItemKeysOptional> shapes;
  std::unique_ptr<ChartMapShape>& known = shapes[mask];
  if (!known) {
    std::vector<QString> chosen(keys, keys + kItemKeysAlways);
    for (size_t i = 0; i < kItemKeysOptional; ++i)
      if (mask & (1u << i)) chosen.push_back(keys[kItemKeysAlways + i]);
    known = std::make_unique<ChartMapShape>(std::span<const QString>(chosen));
  }
  return *known;
}

Value buildItem(const ChartTextShapeItemSpec& spec, const Value& anchor, const Value& offset) {
  std::array<Value, kItemKeysAlways + kItemKeysOptional> values{
      anchor, Value(spec.value), Value(spec.shape),     Value(spec.color),
      offset, Value(spec.text),  Value(spec.textColor), Value(spec.size)};
  size_t count = kItemKeysAlways;
  unsigned mask = 0;
  const auto optional = [&](size_t bit, bool present, auto&& value) {
    if (!present) return;
    mask |= 1u << bit;
    values[count++] = Value(std::forward<decltype(value)>(value));
  };
  optional(0, !spec.borderColor.trimmed().isEmpty(), spec.borderColor);
  optional(1, spec.borderWidth.has_value(), spec.borderWidth.value_or(0.0));
  optional(2, spec.scaleWithBar, true);
  optional(3, !spec.barBodyPlacement.trimmed().isEmpty(), spec.barBodyPlacement);
  optional(4, !spec.barBodyHorizontalPlacement.trimmed().isEmpty(), spec.barBodyHorizontalPlacement);
  optional(5, spec.barBodyOutsideFraction.has_value(), spec.barBodyOutsideFraction.value_or(0.0));
  QString extrema = spec.barExtremaPlacement.trimmed();
  optional(6, !extrema.isEmpty(), std::move(extrema));
  optional(7, spec.rotationRadians && *spec.rotationRadians != 0.0, spec.rotationRadians.value_or(0.0));
  QString slot = spec.replaceSlot.trimmed();
  optional(8, !slot.isEmpty(), std::move(slot));
  Value item = std::exchange(spareItem(), Value());
  itemShape(mask).refillFrom(item, std::span<Value>(values.data(), count));
  return item;
}

// What the item writer reads from a node's parameters alone.
struct PreparedTextShapeNode {
  ChartSceneNodeHeader header;
  qint64 barsAgo = 0;
};

PreparedTextShapeNode prepareTextShapeNode(const BlueprintNodeInstance& node) {
  return {chartSceneNodeHeader(kTextShapeKind, node, QStringLiteral("main"), QStringLiteral("annotation"), 0),
          std::abs(toInt(node.params().value(QStringLiteral("barsAgo")), 0))};
}

}  // namespace

namespace {

Value appendItem(const ChartSceneLayer& layer, const ChartSceneNodeHeader& header, qint64 barsAgo, qint64 stepTimeMs,
                 Value& state, const ChartTextShapeItemSpec& spec);

}  // namespace

Value appendChartTextShapeItem(const ChartSceneLayer& layer, const BlueprintNodeInstance& node, qint64 stepTimeMs,
                               Value& state, const ChartTextShapeItemSpec& spec) {
  if (toBool(state.value(keys::chartSuppressSideEffects), false)) return chartEventPassthrough();
  const auto prepared = preparedChartNode(node, &prepareTextShapeNode);
  return appendItem(layer, prepared->header, prepared->barsAgo, stepTimeMs, state, spec);
}

Value appendChartTextShapeItem(const ChartSceneLayer& layer, const ChartSceneNodeHeader& header, qint64 stepTimeMs,
                               Value& state, const ChartTextShapeItemSpec& spec) {
  if (toBool(state.value(keys::chartSuppressSideEffects), false)) return chartEventPassthrough();
  ChartSceneNodeHeader own = header;
  own.kind = kTextShapeKind;
  return appendItem(layer, own, 0, stepTimeMs, state, spec);
}

namespace {

const Key kAffectsBounds{"affectsBounds"};

// A new text-shape node as the writer leaves it before its first item: the
// header, "affectsBounds" false and an empty "items" list (at kNodeItemsAt).
Value freshTextShapeNode(const ChartSceneNodeHeader& header) {
  static const ChartMapShape shape{"id", "kind", "pane", "visible", "zIndex", "layer", "affectsBounds", "items"};
  return shape.make(header.id, header.kind, header.pane, header.visible, header.zIndex, header.renderLayer, false,
                    Value::list());
}

Value appendItem(const ChartSceneLayer& layer, const ChartSceneNodeHeader& header, qint64 barsAgo, qint64 stepTimeMs,
                 Value& state, const ChartTextShapeItemSpec& spec) {
  const Value anchor =
      spec.anchorOverride.isMap() ? spec.anchorOverride : chartAnchorForBarsAgo(barsAgo, stepTimeMs, state);
  Value offset = spec.yOffsetPx ? Value(*spec.yOffsetPx) : Value();
  if (!spec.disableStackYOffset) {
    offset =
        resolveTextShapeStackYOffset(anchor, spec.barExtremaPlacement, header.pane, state, spec.yOffsetPx.value_or(0.0),
                                     estimateChartShapeHalfExtentPx(spec.shape, spec.size), spec.value);
  }
  size_t layerAt = 0;
  Value& sceneNode = upsertChartNode(state, ChartSceneLayer{layer.id, layer.label, kLayerZIndex}, header, &layerAt,
                                     &freshTextShapeNode);
  ChartFieldWriter(sceneNode, kChartNodeFieldsAt).set(kAffectsBounds, false);
  Value item = buildItem(spec, anchor, offset);
  ValueList& list = mutableMapList(sceneNode, kItems).mutableList();
  ItemIndex* index = isIndexedList(list) ? &itemIndex(list) : nullptr;
  const AnchorKey key(anchor);
  const QString slot = spec.replaceSlot.trimmed();
  // Only items the index offers can share an integer anchor's key.
  const Value* anchorTime = field(anchor, kValue);
  std::vector<size_t> candidates;
  if (index && anchorTime && anchorTime->isInt()) {
    candidates = index->keyCandidates(anchorTime->toInt());
  } else {
    candidates.resize(list.size());
    for (size_t i = 0; i < candidates.size(); ++i) candidates[i] = i;
  }
  auto replaced = candidates.end();
  if (!slot.isEmpty()) {
    replaced = std::find_if(candidates.begin(), candidates.end(), [&](size_t at) {
      const Value& existing = list[at];
      return fieldText(existing, kReplaceSlot) == slot && sameAnchorKey(field(existing, kAnchor), key);
    });
  }
  if (replaced == candidates.end()) {
    replaced = std::find_if(candidates.begin(), candidates.end(), [&](size_t at) {
      const Value& existing = list[at];
      return sameAnchorKey(field(existing, kAnchor), key) && sameVisualBesidesAnchor(existing, item);
    });
  }
  if (index) {
    if (replaced != candidates.end()) {
      index->replace(list, *replaced, std::move(item));
    } else {
      index->append(list, std::move(item));
    }
    index->trimHead(list, kChartSceneMaxTextItems);
  } else if (replaced != candidates.end()) {
    list[*replaced] = std::move(item);
  } else {
    list.push_back(std::move(item));
  }
  noteNodeWritten(state, layerAt, sceneNode);
  return chartEventPassthrough({}, true);
}

}  // namespace

bool isSameChartTextShapeReplaceSlot(const Value& existing, const Value& item) {
  const QString slot = fieldText(existing, kReplaceSlot);
  if (slot.isEmpty() || slot != fieldText(item, kReplaceSlot)) return false;
  const Value anchor = fieldValue(item, kAnchor);
  return sameAnchorKey(field(existing, kAnchor), AnchorKey(anchor));
}

bool isSameChartTextShapeVisualItem(const Value& existing, const Value& item) {
  return chartVisualAnchorKey(fieldValue(existing, kAnchor)) == chartVisualAnchorKey(fieldValue(item, kAnchor)) &&
         sameVisualBesidesAnchor(existing, item);
}

qint64 chartTextShapeValueSlot(double value) {
  if (!std::isfinite(value)) return 2147483647;
  const double scaled = std::round(value * 1'000'000.0);
  // Beyond 64 bits every price shares the outermost slot of its sign.
  if (scaled >= 9.2e18) return std::numeric_limits<qint64>::max();
  if (scaled <= -9.2e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(scaled);
}

double estimateChartShapeHalfExtentPx(const QString& shape, double size) {
  const QString name = shape.trimmed();
  const double s = std::max(size, 4.0);
  if (name == QStringLiteral("circle") || name == QStringLiteral("square")) return 0.6 * s;
  if (name == QStringLiteral("diamond")) return 0.8 * s;
  static const QString full[] = {QStringLiteral("triangleUp"), QStringLiteral("triangleDown"),
                                 QStringLiteral("arrowUp"),    QStringLiteral("arrowDown"),
                                 QStringLiteral("labelUp"),    QStringLiteral("labelDown"),
                                 QStringLiteral("flag")};
  for (const QString& candidate : full)
    if (name == candidate) return s;
  if (name == kText) return std::max(size * 0.5, 4.0);
  return std::max(size * 1.8, 8.0) * 0.5;
}

double resolveTextShapeStackYOffset(const Value& anchor, const QString& barExtremaPlacement, const QString& pane,
                                    const Value& state, double startOffsetPx, double halfExtentPx, double value) {
  if (anchorValue(anchor) < 0) return startOffsetPx;
  const double d = std::signbit(startOffsetPx) ? -1.0 : 1.0;
  const StackProbe probe = stackProbe(anchor, barExtremaPlacement, pane, value);
  std::vector<ChartTextShapeStackRow> pairs;
  HalfExtents halves;
  forEachStackNeighbour(state, probe, d < 0, [&](const Value& item, double offset) {
    pairs.push_back({halves.of(item), offset});
  });
  double o = startOffsetPx;
  for (int pass = 0; pass < kMaxStackPasses; ++pass) {
    bool moved = false;
    for (const ChartTextShapeStackRow& pair : pairs) {
      const double clearance = halfExtentPx + pair.halfExtentPx + kStackGapPx;
      const double distance = std::abs(o - pair.offsetPx);
      if (std::isnan(distance) || distance < clearance) {
        o = pair.offsetPx + clearance * d;
        moved = true;
      }
    }
    if (!moved) break;
  }
  return o;
}

double resolveTextShapeStackGroupDelta(const Value& anchor, const QString& barExtremaPlacement, int direction,
                                       const std::vector<ChartTextShapeStackRow>& rows, const QString& nodeId,
                                       const QString& pane, double value, const Value& state) {
  if (rows.empty() || anchorValue(anchor) < 0) return 0.0;
  const double d = direction < 0 ? -1.0 : 1.0;
  StackProbe probe = stackProbe(anchor, barExtremaPlacement, pane, value);
  probe.skipNodeId = &nodeId;
  struct Stretch {
    double startPx;
    double endPx;
  };
  std::vector<Stretch> stretches;
  HalfExtents halves;
  forEachStackNeighbour(state, probe, d < 0, [&](const Value& item, double offset) {
    const double half = halves.of(item);
    stretches.push_back({offset * d - half, offset * d + half});
  });
  if (stretches.empty()) return 0.0;
  std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
    return a.startPx != b.startPx ? a.startPx < b.startPx : a.endPx < b.endPx;
  });
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const ChartTextShapeStackRow& row : rows) {
    low = std::min(low, row.offsetPx * d - row.halfExtentPx);
    high = std::max(high, row.offsetPx * d + row.halfExtentPx);
  }
  double shift = 0.0;
  for (int round = 0; round < kMaxStackPasses; ++round) {
    const auto blocking = std::find_if(stretches.begin(), stretches.end(), [&](const Stretch& s) {
      return high + shift + kStackGapPx > s.startPx && s.endPx + kStackGapPx > low + shift;
    });
    if (blocking == stretches.end()) break;
    shift = blocking->endPx + kStackGapPx - low;
  }
  return shift * d;
}

}  // namespace kw::runtime
