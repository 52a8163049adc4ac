// Text-shape markers of different nodes on the same candle, price and side
// are pushed apart so they do not cover each other.
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

namespace kw {
namespace detail {
namespace {

// Reals in a total order: -0.0 before 0.0, NaN after every number.
int compareReals(double a, double b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? 1 : -1);
  if (a < b) return -1;
  if (b < a) return 1;
  const bool aNegative = std::signbit(a);
  if (aNegative != std::signbit(b)) return aNegative ? -1 : 1;
  return 0;
}

// Where a marker stands: its pane, candle, price (or bar extreme) and side.
// Node ids and extreme placements are interned to small numbers first, so
// the key hashes no text.
struct TextShapeGroupKey {
  int pane = 0;  // the pane kind, and the indicator index above it
  bool byTime = false;  // the slot is a candle time, not a candle index
  qint64 slot = 0;
  int extrema = 0;  // an interned placement; 0: the marker stacks by its value key
  bool finiteValue = true;  // every non-finite price shares one key
  qint64 valueKey = 0;
  int direction = 1;

  auto operator<=>(const TextShapeGroupKey&) const = default;
};

struct TextShapeLayoutItem {
  int node = 0;  // the interned node id
  qsizetype itemIndex = 0;
  int direction = 1;
  double offset = 0.0;
  double halfExtent = 0.0;
  bool isText = false;

  double startDistanceFromBar() const { return offset * direction - halfExtent; }
  double endDistanceFromBar() const { return offset * direction + halfExtent; }
};

// One node's items in one group, as a range of the group's sorted items.
struct TextShapeLayoutBlock {
  int node = 0;
  size_t begin = 0;
  size_t end = 0;
  double minVisibleDistanceFromBar = 0.0;  // also the sort key of blocks
  double maxVisibleDistanceFromBar = 0.0;
};

// A marker with its group's key and the key's place in a table (its hash,
// read with the key, so that a kept key is not hashed again).
struct TextShapePlaced {
  TextShapeGroupKey key;
  TextShapeLayoutItem item;
  size_t keyHash = 0;
  size_t candleRead = 0;  // one past the candle its time anchor fell on (0: none)
};

}  // namespace
}  // namespace detail

// Each marker node's keys as the last call read them, by the node (which an
// entry keeps, so that no other node takes its address), and the candle
// times they were read against. Placement texts are numbered for as long as
// the memo lasts, so that a kept key and a key read now compare alike.
class TextShapeStackingMemo {
 public:
  struct Node {
    JovVisualNodePtr node;
    std::vector<detail::TextShapePlaced> placed;  // the item's node number left unset
    bool anyNanOffset = false;
    // The candles the keys were read from: one past the last candle a time
    // anchor fell on (each on a candle's open time; a node with any other
    // time anchor is not kept).
    size_t candlesRead = 0;
    size_t idHash = 0;  // QStringHasher's of the node's id
    quint64 round = 0;
    int occurrences = 0;  // in the scene the census counts
  };
  std::unordered_map<const JovVisualNode*, Node> nodes;
  std::unordered_map<QString, int, QStringHasher, QStringEqual> extremaOf;
  std::unordered_map<QString, int, QStringHasher, QStringEqual> extremaOfText;
  std::vector<qint64> times;  // the open times of the last call's candles
  bool timesIncrease = false;  // known to increase strictly (false: not known)
  quint64 round = 0;

  // What answers "nothing moves" for a whole scene: the last call's marker
  // nodes in scene order, each an entry of `nodes`, and counts over them of
  // what moves a marker (an id two nodes share, a NaN offset, a group key
  // two nodes share). A call whose scene differs in a few nodes counts
  // only those out and in; the answer is the same for any order of nodes,
  // so each node need only be met. Held only while every node is kept.
  // A key's nodes and their markers at it: two in place (a node and the
  // node cut anew in its stead), any more beside.
  struct Owners {
    std::array<std::pair<const JovVisualNode*, int>, 2> first{};
    std::vector<std::pair<const JovVisualNode*, int>> more;
    size_t size() const { return (first[0].first ? 1 : 0) + (first[1].first ? 1 : 0) + more.size(); }
    void add(const JovVisualNode* node);
    void remove(const JovVisualNode* node);
  };
  struct KeyHash {
    size_t operator()(const detail::TextShapeGroupKey& key) const;
  };
  struct Census {
    bool held = false;
    std::vector<const JovVisualNode*> sequence;
    std::unordered_map<detail::TextShapeGroupKey, Owners, KeyHash> owners;
    std::unordered_map<QString, int, QStringHasher, QStringEqual> ids;
    size_t sharedIds = 0;   // ids of two or more nodes
    size_t sharedKeys = 0;  // keys of two or more nodes
    size_t nanNodes = 0;
    std::map<size_t, int> candlesRead;  // of the nodes that read any
  };
  Census census;

  // Texts written anew each call would grow the numbering without end.
  static constexpr size_t kMostPlacementTexts = 256;

  // A node counted in (by 1) or out (by -1): its id, offsets and candles,
  // then its markers' keys. A node cut anew is counted in before the node
  // it replaces is counted out of the keys they share, so that those stay.
  void count(Node& node, int by) {
    countNode(node, by);
    countKeys(node, by);
  }
  void countNode(Node& node, int by);
  void countKeys(const Node& node, int by);
  bool nothingMoves() const { return census.sharedIds == 0 && census.sharedKeys == 0 && census.nanNodes == 0; }
};

namespace {

using detail::compareReals;
using detail::TextShapeGroupKey;
using detail::TextShapeLayoutBlock;
using detail::TextShapeLayoutItem;
using detail::TextShapePlaced;

constexpr double kBlockGapPx = 5.0;

struct AnchorSlot {
  bool byTime = false;
  qint64 value = 0;
  size_t candleRead = 0;  // one past the candle a time anchor fell on exactly
};

// What a node's slots read of the candles: one past the last candle a time
// anchor fell on exactly, and whether any slot read them otherwise.
struct CandlesRead {
  size_t exactUpTo = 0;
  bool otherwise = false;
};

std::optional<AnchorSlot> textShapeRenderedAnchorSlot(const JovVisualAnchor& anchor,
                                                      std::span<const KLineEntity> candles,
                                                      JovVisualAnchorResolver& resolve, CandlesRead& read) {
  if (anchor.index) return AnchorSlot{false, *anchor.index};
  if (!anchor.timestamp) return std::nullopt;
  read.otherwise = read.otherwise || candles.empty();
  if (candles.empty()) return AnchorSlot{true, *anchor.timestamp};
  const std::optional<qint64> index = resolve(anchor);
  if (index && *index >= 0 && *index < static_cast<qint64>(candles.size())) {
    const qint64 time = candles[static_cast<size_t>(*index)].timestamp;
    if (time != *anchor.timestamp) {
      read.otherwise = true;
      return AnchorSlot{true, time};
    }
    read.exactUpTo = std::max(read.exactUpTo, static_cast<size_t>(*index) + 1);
    return AnchorSlot{true, time, static_cast<size_t>(*index) + 1};
  }
  read.otherwise = true;
  if (!index) return std::nullopt;
  return AnchorSlot{true, *anchor.timestamp};
}

// Whether a kept node's keys hold over `candles`: a time anchor on a
// candle's open time among the candles both calls share is found there
// again while the open times strictly increase (a search finds that candle
// and no other), and its slot is that time.
class KeptKeysCheck {
 public:
  // `increase`: the open times `times` are known to increase strictly.
  KeptKeysCheck(const std::vector<qint64>& times, bool increase, std::span<const KLineEntity> candles)
      : times_(times), timesIncrease_(increase), candles_(candles) {}
  bool holds(const TextShapeStackingMemo::Node& node) { return node.candlesRead == 0 || holdsUpTo(node.candlesRead); }
  // Whether keys that read at most `candlesRead` candles hold (the candles
  // are read even for none).
  bool holdsUpTo(size_t candlesRead) {
    if (!read_) {
      const size_t most = std::min(times_.size(), candles_.size());
      while (shared_ < most && times_[shared_] == candles_[shared_].timestamp) ++shared_;
      // The shared candles increase when the times did: only from the last
      // of them on is there anything to check.
      const size_t from = timesIncrease_ && shared_ > 0 ? shared_ - 1 : 0;
      const auto notAfter = [](const KLineEntity& a, const KLineEntity& b) { return a.timestamp >= b.timestamp; };
      increasing_ = std::adjacent_find(candles_.begin() + qsizetype(from), candles_.end(), notAfter) == candles_.end();
      read_ = true;
    }
    return increasing_ && candlesRead <= shared_;
  }
  // The leading candles whose open times the last call's times hold (0
  // until read), and whether the candles are known to increase strictly.
  size_t shared() const { return shared_; }
  bool known() const { return read_ && increasing_; }

 private:
  const std::vector<qint64>& times_;
  bool timesIncrease_ = false;
  std::span<const KLineEntity> candles_;
  bool read_ = false;  // the candles are read at the first need
  size_t shared_ = 0;  // the leading candles both calls share
  bool increasing_ = false;
};

double estimateTextShapeHalfExtentPx(JovVisualTextShape shape, double size) {
  const double s = std::isnan(size) || size > 0 ? size : 10.0;
  switch (shape) {
    case JovVisualTextShape::circle:
    case JovVisualTextShape::square:
      return std::max(0.6 * s, 4.0);
    case JovVisualTextShape::diamond:
      return std::max(0.8 * s, 4.0);
    case JovVisualTextShape::text:
      return std::max(0.5 * s, 4.0);
    case JovVisualTextShape::icon:
      return std::max(1.8 * s, 8.0) / 2.0;
    case JovVisualTextShape::triangleUp:
    case JovVisualTextShape::triangleDown:
    case JovVisualTextShape::arrowUp:
    case JovVisualTextShape::arrowDown:
    case JovVisualTextShape::labelUp:
    case JovVisualTextShape::labelDown:
    case JovVisualTextShape::flag:
      break;
  }
  return std::max(s, 4.0);
}

// Chart, main and volume panes, then indicator pane i as 3 + i; an
// indicator pane without an index is pane 0.
int textShapePaneKey(const JovVisualPaneTarget& pane) {
  if (pane.kind != JovVisualPaneKind::indicator) return static_cast<int>(pane.kind);
  const int index = pane.index.value_or(0);
  return index < 0 ? index : 3 + index;
}

// The price scaled by 10^6, halves away from zero, and whether it is finite.
std::pair<bool, qint64> valueKey(double value) {
  if (!std::isfinite(value)) return {false, 0};
  const double scaled = std::round(value * 1e6);
  if (scaled >= 9.2e18) return {true, std::numeric_limits<qint64>::max()};
  if (scaled <= -9.2e18) return {true, std::numeric_limits<qint64>::min()};
  return {true, static_cast<qint64>(scaled)};
}

bool compareTextShapeLayoutItem(const TextShapeLayoutItem& a, const TextShapeLayoutItem& b) {
  if (const int order = compareReals(a.startDistanceFromBar(), b.startDistanceFromBar())) return order < 0;
  if (a.isText != b.isText) return !a.isText;
  return a.itemIndex < b.itemIndex;
}

// Ties of distance go by node id, compared by code units.
bool compareTextShapeLayoutBlock(const TextShapeLayoutBlock& a, const TextShapeLayoutBlock& b,
                                 const std::vector<const QString*>& ids) {
  if (const int order = compareReals(a.minVisibleDistanceFromBar, b.minVisibleDistanceFromBar)) return order < 0;
  return *ids[static_cast<size_t>(a.node)] < *ids[static_cast<size_t>(b.node)];
}

// Node ids numbered in order of first appearance, told apart by their text:
// an open-addressed table of places in the ids, so that numbering a node's
// id neither copies the text nor allocates.
class NodeIdNumbers {
 public:
  explicit NodeIdNumbers(size_t most) {
    size_t size = 16;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, -1);
    ids_.reserve(most);
  }
  // The id's number, and whether it is new. `id` outlives the table;
  // `hash` is QStringHasher's of it.
  std::pair<int, bool> number(const QString& id, size_t hash) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      int& slot = slots_[at];
      if (slot < 0) {
        slot = static_cast<int>(ids_.size());
        ids_.push_back(&id);
        return {slot, true};
      }
      if (*ids_[static_cast<size_t>(slot)] == id) return {slot, false};
    }
  }
  const std::vector<const QString*>& ids() const { return ids_; }

 private:
  std::vector<int> slots_;
  std::vector<const QString*> ids_;
};

// A group key's place in an open-addressed table: its fields folded by
// multiplication and mixed once. A collision costs one more comparison of
// keys, never a wrong answer, so this needs no more than spread.
size_t groupKeyHash(const TextShapeGroupKey& key) {
  const quint64 small = quint64(quint32(key.pane)) | quint64(key.byTime) << 32 | quint64(key.finiteValue) << 33 |
                        quint64(key.direction < 0) << 34 | quint64(quint32(key.extrema)) << 35;
  quint64 h = quint64(key.slot) * 0x9e3779b97f4a7c15ull;
  h = (h ^ quint64(key.valueKey)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ small) * 0x94d049bb133111ebull;
  return size_t(h ^ (h >> 29));
}

// Whether markers of two nodes share a group key, told by an open-addressed
// table of places in `placed`: no sort is needed to learn that none do.
template <class Placed>
bool groupsMixNodes(const std::vector<Placed>& placed) {
  size_t size = 16;
  while (size < 2 * placed.size()) size *= 2;
  std::vector<int> slots(size, -1);
  const size_t mask = size - 1;
  for (size_t i = 0; i < placed.size(); ++i) {
    const TextShapeGroupKey& key = placed[i].key;
    const size_t hash = placed[i].keyHash;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      int& slot = slots[at];
      if (slot < 0) {
        slot = static_cast<int>(i);
        break;
      }
      const Placed& known = placed[static_cast<size_t>(slot)];
      if (known.key == key) {
        if (known.item.node != placed[i].item.node) return true;
        break;
      }
    }
  }
  return false;
}

// The node's keys as `placed` entries of node number `nodeKey`, read over
// the candles. Markers of one node mostly share one placement text, so the
// text of the marker before is compared first.
class TextShapeKeyReader {
 public:
  using TextNumbers = std::unordered_map<QString, int, QStringHasher, QStringEqual>;
  TextShapeKeyReader(std::span<const KLineEntity> candles, TextNumbers& extremaOf, TextNumbers& extremaOfText)
      : candles_(candles), resolve_(candles), extremaOf_(extremaOf), extremaOfText_(extremaOfText) {}

  struct Read {
    bool anyNanOffset = false;
    CandlesRead candles;
  };
  // From item `from` on.
  Read read(const JovVisualNode& node, const JovVisualTextShapeNode& shapes, int nodeKey,
            std::vector<TextShapePlaced>& placed, size_t from = 0) {
    Read out;
    TextShapeGroupKey key;
    key.pane = textShapePaneKey(node.pane());
    for (size_t i = from; i < shapes.items.size(); ++i) {
      const JovVisualTextShapeItem& item = shapes.items[i];
      const std::optional<AnchorSlot> slot = textShapeRenderedAnchorSlot(item.anchor, candles_, resolve_, out.candles);
      if (!slot) continue;
      const double offset = item.yOffsetPx;
      out.anyNanOffset = out.anyNanOffset || std::isnan(offset);
      const int direction = !std::isnan(offset) && std::signbit(offset) ? -1 : 1;
      key.byTime = slot->byTime;
      key.slot = slot->value;
      key.extrema = 0;
      if (item.barExtremaPlacement && lastExtrema_ && *lastExtrema_ == *item.barExtremaPlacement) {
        key.extrema = lastExtremaKey_;
      } else if (item.barExtremaPlacement) {
        // Markers repeat a handful of placements: each text is read once.
        auto known = extremaOfText_.find(*item.barExtremaPlacement);
        if (known == extremaOfText_.end()) {
          const QString placement = item.barExtremaPlacement->trimmed().toLower();
          const int interned =
              placement.isEmpty()
                  ? 0
                  : extremaOf_.try_emplace(placement, static_cast<int>(extremaOf_.size()) + 1).first->second;
          known = extremaOfText_.emplace(*item.barExtremaPlacement, interned).first;
        }
        key.extrema = known->second;
        lastExtrema_ = &known->first;
        lastExtremaKey_ = known->second;
      }
      const auto [finite, scaled] = key.extrema == 0 ? valueKey(item.value) : std::pair<bool, qint64>{true, 0};
      key.finiteValue = finite;
      key.valueKey = scaled;
      key.direction = direction;
      placed.push_back({key,
                        {.node = nodeKey,
                         .itemIndex = static_cast<qsizetype>(i),
                         .direction = direction,
                         .offset = offset,
                         .halfExtent = estimateTextShapeHalfExtentPx(item.shape, item.size),
                         .isText = item.shape == JovVisualTextShape::text},
                        groupKeyHash(key),
                        slot->candleRead});
    }
    return out;
  }

 private:
  std::span<const KLineEntity> candles_;
  JovVisualAnchorResolver resolve_;
  TextNumbers& extremaOf_;
  TextNumbers& extremaOfText_;
  const QString* lastExtrema_ = nullptr;
  int lastExtremaKey_ = 0;
};

// The open times the check found shared stay as they are.
void keepTimes(TextShapeStackingMemo& memo, const KeptKeysCheck& check, std::span<const KLineEntity> candles) {
  memo.times.resize(candles.size());
  for (size_t i = check.shared(); i < candles.size(); ++i) memo.times[i] = candles[i].timestamp;
  memo.timesIncrease = check.known();
}

// The last scene's marker nodes against this one's, as the nodes met in
// neither in turn: `gone` of the last, `come` of this. Runs the same in both
// are passed by comparing addresses; past a difference, a node found again
// a few places on ends it, else the two nodes there count as replaced.
void sceneDifference(const std::vector<const JovVisualNode*>& last, const std::vector<const JovVisualNodePtr*>& now,
                     std::vector<const JovVisualNode*>& gone, std::vector<const JovVisualNodePtr*>& come) {
  constexpr size_t kLookAhead = 8;
  size_t i = 0;
  size_t j = 0;
  while (i < now.size() && j < last.size()) {
    if (now[i]->get() == last[j]) {
      ++i;
      ++j;
      continue;
    }
    bool found = false;
    for (size_t k = 1; k <= kLookAhead && !found; ++k) {
      if (j + k < last.size() && now[i]->get() == last[j + k]) {
        gone.insert(gone.end(), last.begin() + qsizetype(j), last.begin() + qsizetype(j + k));
        j += k;
        found = true;
      } else if (i + k < now.size() && now[i + k]->get() == last[j]) {
        come.insert(come.end(), now.begin() + qsizetype(i), now.begin() + qsizetype(i + k));
        i += k;
        found = true;
      }
    }
    if (!found) {
      gone.push_back(last[j++]);
      come.push_back(now[i++]);
    }
  }
  gone.insert(gone.end(), last.begin() + qsizetype(j), last.end());
  come.insert(come.end(), now.begin() + qsizetype(i), now.end());
}

// How many leading items of `node` a node gone from the last scene holds
// alike (the same id, pane and items, offsets of one sign, the candles its
// keys read still the same), with their keys appended to `placed`.
size_t keptLeadingKeys(const TextShapeStackingMemo& memo, const JovVisualNode& node,
                       const JovVisualTextShapeNode& shapes, const std::vector<const JovVisualNode*>& gone,
                       KeptKeysCheck& check, std::vector<TextShapePlaced>& placed) {
  constexpr size_t kMostLooked = 32;
  const JovVisualNode* before = nullptr;
  for (size_t i = 0; i < std::min(gone.size(), kMostLooked) && !before; ++i) {
    if (gone[i]->id() == node.id()) before = gone[i];
  }
  if (!before || textShapePaneKey(before->pane()) != textShapePaneKey(node.pane())) return 0;
  const auto* beforeShapes = before->as<JovVisualTextShapeNode>();
  const auto kept = memo.nodes.find(before);
  if (!beforeShapes || kept == memo.nodes.end()) return 0;
  const std::vector<JovVisualTextShapeItem>& items = shapes.items.items();
  const std::vector<JovVisualTextShapeItem>& last = beforeShapes->items.items();
  size_t alike = 0;
  const size_t most = std::min(items.size(), last.size());
  if (&items == &last) {
    alike = most;
  } else {
    while (alike < most && items[alike] == last[alike] &&
           std::signbit(items[alike].yOffsetPx) == std::signbit(last[alike].yOffsetPx)) {
      ++alike;
    }
  }
  for (const TextShapePlaced& marker : kept->second.placed) {
    if (static_cast<size_t>(marker.item.itemIndex) >= alike) break;
    if (marker.candleRead != 0 && !check.holdsUpTo(marker.candleRead)) {
      alike = static_cast<size_t>(marker.item.itemIndex);
      break;
    }
    placed.push_back(marker);
  }
  return alike;
}

}  // namespace

size_t TextShapeStackingMemo::KeyHash::operator()(const detail::TextShapeGroupKey& key) const {
  return groupKeyHash(key);
}

void TextShapeStackingMemo::Owners::add(const JovVisualNode* node) {
  for (auto& owner : first) {
    if (owner.first == node) {
      ++owner.second;
      return;
    }
  }
  for (auto& owner : more) {
    if (owner.first == node) {
      ++owner.second;
      return;
    }
  }
  for (auto& owner : first) {
    if (!owner.first) {
      owner = {node, 1};
      return;
    }
  }
  more.emplace_back(node, 1);
}

void TextShapeStackingMemo::Owners::remove(const JovVisualNode* node) {
  for (auto& owner : first) {
    if (owner.first == node) {
      if (--owner.second == 0) {
        owner = {};
        if (!more.empty()) {
          owner = more.back();
          more.pop_back();
        }
      }
      return;
    }
  }
  const auto owner = std::find_if(more.begin(), more.end(), [node](const auto& at) { return at.first == node; });
  if (--owner->second == 0) more.erase(owner);
}

void TextShapeStackingMemo::countNode(Node& entry, int by) {
  const JovVisualNode* node = entry.node.get();
  entry.occurrences += by;
  if (by > 0) {
    if (++census.ids[node->id()] == 2) ++census.sharedIds;
    census.nanNodes += entry.anyNanOffset ? 1 : 0;
    if (entry.candlesRead > 0) ++census.candlesRead[entry.candlesRead];
  } else {
    const auto id = census.ids.find(node->id());
    if (id->second-- == 2) --census.sharedIds;
    if (id->second == 0) census.ids.erase(id);
    census.nanNodes -= entry.anyNanOffset ? 1 : 0;
    if (entry.candlesRead > 0) {
      const auto read = census.candlesRead.find(entry.candlesRead);
      if (--read->second == 0) census.candlesRead.erase(read);
    }
  }
}

void TextShapeStackingMemo::countKeys(const Node& entry, int by) {
  const JovVisualNode* node = entry.node.get();
  for (const detail::TextShapePlaced& marker : entry.placed) {
    const auto at = by > 0 ? census.owners.try_emplace(marker.key).first : census.owners.find(marker.key);
    Owners& owners = at->second;
    const size_t before = owners.size();
    if (by > 0) {
      owners.add(node);
    } else {
      owners.remove(node);
    }
    const size_t after = owners.size();
    if (before < 2 && after >= 2) ++census.sharedKeys;
    if (before >= 2 && after < 2) --census.sharedKeys;
    if (after == 0) census.owners.erase(at);
  }
}

std::shared_ptr<TextShapeStackingMemo> ChartVisualSceneBuilder::makeTextShapeStackingMemo() {
  return std::make_shared<TextShapeStackingMemo>();
}

std::vector<JovVisualLayer> ChartVisualSceneBuilder::normalizeTextShapeScene(std::vector<JovVisualLayer> layers,
                                                                             std::span<const KLineEntity> candles,
                                                                             TextShapeStackingMemo* memo) {
  std::optional<std::vector<JovVisualLayer>> stacked = stackTextShapes(layers, candles, memo);
  return stacked ? std::move(*stacked) : std::move(layers);
}

std::optional<std::vector<JovVisualLayer>> ChartVisualSceneBuilder::stackTextShapes(
    const std::vector<JovVisualLayer>& layers, std::span<const KLineEntity> candles, TextShapeStackingMemo* memo) {
  // Over no candles a time anchor's slot is its own time: nothing is kept.
  if (memo && (candles.empty() || memo->extremaOfText.size() > TextShapeStackingMemo::kMostPlacementTexts)) {
    *memo = TextShapeStackingMemo{};
  }
  if (candles.empty()) memo = nullptr;
  if (memo) ++memo->round;
  std::unordered_map<QString, int, QStringHasher, QStringEqual> localExtremaOf;
  std::unordered_map<QString, int, QStringHasher, QStringEqual> localExtremaOfText;  // as written
  TextShapeKeyReader keys(candles, memo ? memo->extremaOf : localExtremaOf,
                          memo ? memo->extremaOfText : localExtremaOfText);
  using Placed = TextShapePlaced;
  if (memo && memo->census.held) {
    // The last scene's census, counted over to this one.
    TextShapeStackingMemo::Census& census = memo->census;
    std::vector<const JovVisualNodePtr*> sequence;
    sequence.reserve(census.sequence.size() + 16);
    for (const JovVisualLayer& layer : layers) {
      for (const JovVisualNodePtr& node : layer.nodes) {
        if (const auto* shapes = node->as<JovVisualTextShapeNode>(); shapes && !shapes->items.empty()) {
          sequence.push_back(&node);
        }
      }
    }
    // The nodes gone are counted out by the keys they were counted in by;
    // the keys of those that stay must hold over these candles.
    std::vector<const JovVisualNode*> gone;
    std::vector<const JovVisualNodePtr*> come;
    sceneDifference(census.sequence, sequence, gone, come);
    for (const JovVisualNode* node : gone) memo->countNode(memo->nodes.find(node)->second, -1);
    KeptKeysCheck check(memo->times, memo->timesIncrease, candles);
    const size_t mostRead = census.candlesRead.empty() ? 0 : census.candlesRead.rbegin()->first;
    bool counted = check.holdsUpTo(mostRead) || mostRead == 0;
    if (counted) {
      std::vector<Placed> read;
      for (const JovVisualNodePtr* node : come) {
        auto kept = memo->nodes.find(node->get());
        if (kept != memo->nodes.end() && kept->second.occurrences == 0 && !check.holds(kept->second)) {
          counted = false;  // a node moved, its keys read against other candles: the census ends
          break;
        }
        if (kept == memo->nodes.end()) {
          read.clear();
          const auto& shapes = *(*node)->as<JovVisualTextShapeNode>();
          // A node cut anew mostly keeps the leading markers of the node of
          // its id it replaces: their keys are that node's.
          const size_t from = keptLeadingKeys(*memo, **node, shapes, gone, check, read);
          size_t candlesRead = 0;
          bool anyNanOffset = false;
          for (const Placed& marker : read) {
            candlesRead = std::max(candlesRead, marker.candleRead);
            anyNanOffset = anyNanOffset || std::isnan(marker.item.offset);
          }
          const TextShapeKeyReader::Read facts = keys.read(**node, shapes, 0, read, from);
          if (facts.candles.otherwise) {
            counted = false;  // a node kept nowhere: the census ends
            break;
          }
          kept = memo->nodes
                     .emplace(node->get(),
                              TextShapeStackingMemo::Node{.node = *node,
                                                          .placed = read,
                                                          .anyNanOffset = anyNanOffset || facts.anyNanOffset,
                                                          .candlesRead = std::max(candlesRead, facts.candles.exactUpTo),
                                                          .idHash = QStringHasher{}((*node)->id()),
                                                          .round = memo->round})
                     .first;
        }
        memo->count(kept->second, 1);
      }
      for (const JovVisualNode* node : gone) {
        const auto kept = memo->nodes.find(node);
        memo->countKeys(kept->second, -1);
        if (kept->second.occurrences == 0) memo->nodes.erase(kept);
      }
    }
    if (counted) {
      census.sequence.resize(sequence.size());
      for (size_t i = 0; i < sequence.size(); ++i) census.sequence[i] = sequence[i]->get();
      keepTimes(*memo, check, candles);
      if (memo->nothingMoves()) return std::nullopt;
    }
    memo->census = {};
  }
  // Nodes of one id, in any layer, are one block and share offset entries.
  std::vector<qsizetype> itemsPerId;
  // Every marker with its group's key, in scene order; sorted by key
  // (stably, so a group keeps its markers in scene order), each run of one
  // key is a group. Groups go in order of their first marker, as a later
  // store of a shared id's offset replaces an earlier one.
  std::vector<Placed> placed;
  size_t markers = 0;
  size_t shapeNodes = 0;
  for (const JovVisualLayer& layer : layers) {
    for (const JovVisualNodePtr& node : layer.nodes) {
      if (const auto* shapes = node->as<JovVisualTextShapeNode>(); shapes && !shapes->items.empty()) {
        markers += shapes->items.size();
        ++shapeNodes;
      }
    }
  }
  placed.reserve(markers);
  NodeIdNumbers idOf(shapeNodes);
  const std::vector<const QString*>& ids = idOf.ids();
  std::vector<int> nodeKeys;  // the interned id of each marker node, in scene order
  nodeKeys.reserve(shapeNodes);
  bool anyNanOffset = false;
  bool everyNodeKept = memo != nullptr;
  static const std::vector<qint64> noTimes;
  KeptKeysCheck keptKeysHold(memo ? memo->times : noTimes, memo && memo->timesIncrease, candles);
  for (const JovVisualLayer& layer : layers) {
    for (const JovVisualNodePtr& node : layer.nodes) {
      const auto* shapes = node->as<JovVisualTextShapeNode>();
      if (!shapes || shapes->items.empty()) continue;
      const auto kept = memo ? memo->nodes.find(node.get()) : decltype(memo->nodes)::iterator{};
      const bool known = memo && kept != memo->nodes.end();
      const size_t idHash = known ? kept->second.idHash : QStringHasher{}(node->id());
      const auto [nodeKey, addedId] = idOf.number(node->id(), idHash);
      if (addedId) itemsPerId.push_back(0);
      nodeKeys.push_back(nodeKey);
      qsizetype& idItems = itemsPerId[static_cast<size_t>(nodeKey)];
      idItems = std::max(idItems, static_cast<qsizetype>(shapes->items.size()));
      if (known) {
        if (keptKeysHold.holds(kept->second)) {
          for (const Placed& marker : kept->second.placed) {
            placed.push_back(marker);
            placed.back().item.node = nodeKey;
          }
          anyNanOffset = anyNanOffset || kept->second.anyNanOffset;
          kept->second.round = memo->round;
          continue;
        }
      }
      const size_t firstPlaced = placed.size();
      const TextShapeKeyReader::Read read = keys.read(*node, *shapes, nodeKey, placed);
      anyNanOffset = anyNanOffset || read.anyNanOffset;
      if (memo && !read.candles.otherwise) {
        memo->nodes.insert_or_assign(
            node.get(),
            TextShapeStackingMemo::Node{.node = node,
                                        .placed = std::vector<Placed>(placed.begin() + firstPlaced, placed.end()),
                                        .anyNanOffset = read.anyNanOffset,
                                        .candlesRead = read.candles.exactUpTo,
                                        .idHash = idHash,
                                        .round = memo->round});
      } else if (memo) {
        memo->nodes.erase(node.get());
        everyNodeKept = false;
      }
    }
  }
  if (memo) {
    std::erase_if(memo->nodes, [memo](const auto& entry) { return entry.second.round != memo->round; });
    keepTimes(*memo, keptKeysHold, candles);
  }
  // A group of one node's markers stores back each marker's own offset,
  // while no other node shares the id (whose offsets it would take) and no
  // offset is NaN (which never equals itself, so its node would be made
  // anew): only groups of two nodes or more can move a marker.
  const bool oneNodeGroupsStay = ids.size() == nodeKeys.size() && !anyNanOffset;
  if (oneNodeGroupsStay && !groupsMixNodes(placed)) {
    if (everyNodeKept) {
      // Nothing moves, and every node is kept: the next call counts over
      // this scene's census.
      TextShapeStackingMemo::Census& census = memo->census;
      census.held = true;
      census.sequence.reserve(shapeNodes);
      for (auto& [address, entry] : memo->nodes) entry.occurrences = 0;
      for (const JovVisualLayer& layer : layers) {
        for (const JovVisualNodePtr& node : layer.nodes) {
          if (const auto* shapes = node->as<JovVisualTextShapeNode>(); shapes && !shapes->items.empty()) {
            census.sequence.push_back(node.get());
            memo->count(memo->nodes.find(node.get())->second, 1);
          }
        }
      }
    }
    return std::nullopt;
  }
  std::vector<size_t> order(placed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return placed[a].key < placed[b].key; });
  struct Run {
    size_t first = 0;  // the first marker's place in scene order
    size_t begin = 0;  // the run in `order`
    size_t end = 0;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < order.size();) {
    size_t end = i + 1;
    while (end < order.size() && placed[order[end]].key == placed[order[i]].key) ++end;
    runs.push_back({order[i], i, end});
    i = end;
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });

  // New offsets by interned id and item index, each id's in one range of
  // one list; a later store replaces an earlier one.
  std::vector<size_t> offsetsStart(ids.size() + 1, 0);
  for (size_t id = 0; id < ids.size(); ++id) {
    offsetsStart[id + 1] = offsetsStart[id] + static_cast<size_t>(itemsPerId[id]);
  }
  std::vector<std::optional<double>> offsets(offsetsStart.back());
  std::vector<bool> storedFor(ids.size(), false);
  const auto offsetsOf = [&](int id) { return offsets.data() + offsetsStart[static_cast<size_t>(id)]; };
  bool anyStored = false;
  std::vector<TextShapeLayoutItem> sorted;
  std::vector<TextShapeLayoutBlock> blocks;
  std::vector<int> blockOf(ids.size(), -1);
  std::vector<TextShapeLayoutItem> group;
  for (const Run& run : runs) {
    if (oneNodeGroupsStay && std::all_of(order.begin() + static_cast<std::ptrdiff_t>(run.begin),
                                         order.begin() + static_cast<std::ptrdiff_t>(run.end), [&](size_t at) {
                                           return placed[at].item.node == placed[order[run.begin]].item.node;
                                         })) {
      continue;
    }
    group.clear();
    for (size_t i = run.begin; i < run.end; ++i) group.push_back(placed[order[i]].item);
    // Blocks by node id in order of first appearance, each a range of
    // `sorted` sorted by distance.
    blocks.clear();
    for (const TextShapeLayoutItem& item : group) {
      int& block = blockOf[static_cast<size_t>(item.node)];
      if (block < 0) {
        block = static_cast<int>(blocks.size());
        blocks.push_back({.node = item.node});
      }
      ++blocks[static_cast<size_t>(block)].end;
    }
    size_t start = 0;
    for (TextShapeLayoutBlock& block : blocks) {
      const size_t count = block.end;
      block.begin = start;
      block.end = start;
      start += count;
    }
    sorted.resize(group.size());
    for (const TextShapeLayoutItem& item : group) {
      sorted[blocks[static_cast<size_t>(blockOf[static_cast<size_t>(item.node)])].end++] = item;
    }
    for (TextShapeLayoutBlock& block : blocks) {
      blockOf[static_cast<size_t>(block.node)] = -1;
      const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(block.begin);
      const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(block.end);
      std::stable_sort(first, last, compareTextShapeLayoutItem);
      block.minVisibleDistanceFromBar = first->startDistanceFromBar();
      block.maxVisibleDistanceFromBar = first->endDistanceFromBar();
      for (auto it = first; it != last; ++it) {
        if (compareReals(it->endDistanceFromBar(), block.maxVisibleDistanceFromBar) > 0) {
          block.maxVisibleDistanceFromBar = it->endDistanceFromBar();
        }
      }
    }
    std::stable_sort(blocks.begin(), blocks.end(), [&](const TextShapeLayoutBlock& a, const TextShapeLayoutBlock& b) {
      return compareTextShapeLayoutBlock(a, b, ids);
    });
    std::optional<double> previousEnd;
    for (const TextShapeLayoutBlock& block : blocks) {
      const double shift =
          previousEnd ? std::max(0.0, *previousEnd + kBlockGapPx - block.minVisibleDistanceFromBar) : 0.0;
      const int blockDirection = sorted[block.begin].direction;
      std::optional<double>* const stored = offsetsOf(block.node);
      storedFor[static_cast<size_t>(block.node)] = true;
      for (size_t i = block.begin; i < block.end; ++i) {
        const TextShapeLayoutItem& item = sorted[i];
        stored[static_cast<size_t>(item.itemIndex)] = (item.offset * item.direction + shift) * blockDirection;
      }
      anyStored = true;
      previousEnd = block.maxVisibleDistanceFromBar + shift;
    }
  }
  if (!anyStored) return std::nullopt;

  std::vector<JovVisualLayer> out = layers;
  auto nodeKey = nodeKeys.begin();
  for (JovVisualLayer& layer : out) {
    for (JovVisualNodePtr& node : layer.nodes) {
      const auto* shapes = node->as<JovVisualTextShapeNode>();
      if (!shapes || shapes->items.empty()) continue;
      const int id = *nodeKey++;
      if (!storedFor[static_cast<size_t>(id)]) continue;
      const std::optional<double>* const stored = offsetsOf(id);
      std::optional<std::vector<JovVisualTextShapeItem>> moved;
      for (size_t i = 0; i < shapes->items.size(); ++i) {
        if (!stored[i]) continue;
        const double current = shapes->items[i].yOffsetPx;
        const double next = *stored[i];
        if (current == next && !std::isnan(current) && !std::isnan(next)) continue;
        if (!moved) moved = shapes->items.items();
        (*moved)[i].yOffsetPx = next;
      }
      if (!moved) continue;
      node = makeJovVisualNode(node->common(), JovVisualTextShapeNode{.items = JovVisualList<JovVisualTextShapeItem>(
                                                                          std::move(*moved)),
                                                                      .affectsBounds = shapes->affectsBounds});
    }
  }
  return out;
}

}  // namespace kw
