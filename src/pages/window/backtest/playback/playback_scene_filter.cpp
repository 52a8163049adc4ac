#include "pages/window/backtest/playback/playback_scene_filter.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "common/utils/value_readers.h"
#include "foundation/errors.h"
#include "foundation/value_memo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace kw::playback_scene {
namespace {

const Key kLayers("layers");
const Key kNodes("nodes");
const Key kNodeKind("kind");
const Key kType("type");
const Key kValue("value");
const Key kFillPane("fillPane");
const Key kAnchor("anchor");
const Key kLeft("left");
const Key kRight("right");
const Key kStart("start");
const Key kEnd("end");
const Key kRows("rows");
const Key kVisible("visible");
const Key kScene("chart.visual.scene");

const QString kTable = QStringLiteral("table");

bool isItemListKey(const QString& key) {
  // Told apart by length and first letter: every member of every node is
  // asked.
  const std::u16string_view text(reinterpret_cast<const char16_t*>(key.utf16()), size_t(key.size()));
  if (text.size() < 4 || text.size() > 6) return false;
  switch (text.front()) {
    case u's':
      return text == u"spans";
    case u'p':
      return text == u"points";
    case u'l':
      return text == u"levels" || text == u"lines";
    case u'b':
      return text == u"boxes" || text == u"bars";
    case u'r':
      return text == u"rows";
    case u'i':
      return text == u"items";
    default:
      return false;
  }
}

// Which cap a list of a node takes (its kind and key joined by a dot).
enum class LimitFamily { textShapes, spans, levels, other };

LimitFamily limitFamily(const QString& kind, const QString& listKey) {
  // Kind and key joined by a dot; the kind may hold dots of its own.
  const auto is = [&](QLatin1String joined) {
    return listKey.size() < joined.size() && joined.endsWith(listKey) &&
           joined[joined.size() - listKey.size() - 1] == QLatin1Char('.') &&
           kind == joined.first(joined.size() - listKey.size() - 1);
  };
  if (is(QLatin1String("textShape.items"))) return LimitFamily::textShapes;
  if (is(QLatin1String("line.lines")) || is(QLatin1String("box.boxes")) || is(QLatin1String("background.spans"))) {
    return LimitFamily::spans;
  }
  if (is(QLatin1String("level.levels"))) return LimitFamily::levels;
  return LimitFamily::other;
}

int limitOf(const StrategyRunChartPolicy::ItemLimits& limits, int historyBars, LimitFamily family) {
  switch (family) {
    case LimitFamily::textShapes:
      return std::clamp(historyBars / limits.textShapeDivisor, limits.textShapeMin, limits.textShapeMax);
    case LimitFamily::spans:
      return std::clamp(historyBars / limits.spanDivisor, limits.spanMin, limits.spanMax);
    case LimitFamily::levels:
      return limits.levels;
    case LimitFamily::other:
      break;
  }
  return historyBars + 2;  // plots, fills, bar colours and anything else
}

// An anchor that limits the item: index or time, and its value. Anchors that
// are not maps, or whose value is negative or unreadable, limit nothing.
struct Limit {
  bool index = false;
  qint64 value = 0;
};

// The anchor type "index", in any case and with blanks around it; only a
// text can spell it (the text form of anything else is never that word).
bool isIndexType(const Value& type) {
  if (!type.isString()) return false;
  const QString& text = type.stringRef();
  if (text.size() == 5 && text == QLatin1String("index")) return true;  // as scenes spell it
  return QStringView(text).trimmed().compare(u"index", Qt::CaseInsensitive) == 0;
}

std::optional<Limit> anchorLimit(const Value& anchor) {
  if (!anchor.isMap()) return std::nullopt;
  const Value* type = nullptr;
  const Value* value = nullptr;
  for (const auto& [key, member] : anchor.asMap()) {
    if (key == kType.text()) type = &member;
    else if (key == kValue.text()) value = &member;
  }
  const qint64 at = value ? backtest_replay::toInt(*value, -1) : -1;
  if (at < 0) return std::nullopt;
  return Limit{type && isIndexType(*type), at};
}

// The keys both tests read, found in one walk over the item (items hold a
// handful of keys, so this beats a look-up per key).
struct ItemKeys {
  const Value* fillPane = nullptr;
  const Value* anchor = nullptr;
  const Value* left = nullptr;
  const Value* start = nullptr;
  const Value* end = nullptr;
  const Value* right = nullptr;

  explicit ItemKeys(const Value& item) {
    // Told apart by length first: most keys of an item are none of these.
    for (const auto& [key, value] : item.asMap()) {
      switch (key.size()) {
        case 3: if (key == kEnd.text()) end = &value; break;
        case 4: if (key == kLeft.text()) left = &value; break;
        case 5:
          if (key == kStart.text()) start = &value;
          else if (key == kRight.text()) right = &value;
          break;
        case 6: if (key == kAnchor.text()) anchor = &value; break;
        case 8: if (key == kFillPane.text()) fillPane = &value; break;
        default: break;
      }
    }
  }
  bool fillsPane() const { return fillPane && value_readers::toBool(*fillPane); }
};

// The anchor that decides whether the cursor reached the item: "anchor",
// else "left", else "start" (present, even when null).
const Value* reachAnchor(const ItemKeys& keys) {
  return keys.anchor ? keys.anchor : keys.left ? keys.left : keys.start;
}

// The item's latest anchor: the first of them that is not null.
const Value* latestAnchor(const ItemKeys& keys) {
  for (const Value* anchor : {keys.end, keys.right, keys.anchor, keys.start, keys.left}) {
    if (anchor && !anchor->isNull()) return anchor;
  }
  return nullptr;
}

std::optional<Limit> limitOf(const Value* anchor) { return anchor ? anchorLimit(*anchor) : std::nullopt; }

// No limit: the test passes.
bool reached(const std::optional<Limit>& limit, qint64 barIndex, qint64 displayTimeMs) {
  return !limit || limit->value <= (limit->index ? barIndex : displayTimeMs);
}

bool inWindow(const std::optional<Limit>& limit, const VisualWindow& window) {
  return !limit || limit->value >= (limit->index ? window.startIndex : window.startTimeMs);
}

Value copied(const Value& value, bool deep) { return deep ? value.deepCopy() : value; }

[[noreturn]] void notAList(const QString& key) {
  throw Error(QStringLiteral("strategy scene: \"%1\" is not a list").arg(key));
}

// The elements of a container value, or nothing for null; anything else
// that is not a list is an error.
const ValueList* listOrNull(const Value& value, const QString& key) {
  if (value.isNull()) return nullptr;
  if (!value.isList()) notAList(key);
  return &value.asList();
}

// A node whose "visible" reads false, as the chart's scene builder reads it
// (a truth value, a number that is 0, or the text "false" or "0" trimmed in
// any case): the chart paints none of its items and no range counts them.
bool isHiddenNode(const Value& node) {
  const Value* visible = node.find(kVisible);
  if (!visible) return false;
  if (visible->isBool()) return !visible->toBool();
  if (visible->isNumber()) return visible->toDouble() == 0.0;
  if (!visible->isString()) return false;
  const QString text = visible->stringRef().trimmed().toLower();
  return text == QLatin1String("false") || text == QLatin1String("0");
}

// ---- Signature ------------------------------------------------------------------

constexpr quint64 mix(quint64 h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

constexpr quint64 combine(quint64 h, quint64 v) { return mix(h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2))); }

quint64 textHash(const QString& text) { return quint64(QStringHasher{}(text)); }

// Tags keep values of different kinds apart.
constexpr quint64 kNull = 523058251, kTrue = 1540483477, kFalse = 668265261;
constexpr quint64 kNumber = 0x6e756d, kInteger = 0x696e74, kText = 0x737472, kList = 0x6c6973, kMap = 0x6d6170,
                  kOther = 0x6f7468;

// A list's signature: its size and a polynomial in its members' signatures
// (each earlier member one power of the base higher), so that the
// signature of any run of a list follows from the sums of its prefixes.
constexpr quint64 kListBase = 0x9e3779b97f4a7c15ull;

struct ListSignature {
  size_t size = 0;
  quint64 sum = 0;
  void add(quint64 member) {
    sum = sum * kListBase + member;
    ++size;
  }
  constexpr quint64 value() const { return combine(combine(kList, size), sum); }
};
constexpr quint64 kEmptyListSignature = ListSignature{}.value();

quint64 realHash(double d) {
  if (d == 0.0) d = 0.0;           // -0.0 and 0.0 alike
  if (std::isnan(d)) d = std::nan("");  // one NaN
  return combine(kNumber, std::bit_cast<quint64>(d));
}

// What the cut reads of one item map.
struct ItemFacts {
  bool fillsPane = false;
  std::optional<Limit> reach;
  std::optional<Limit> latest;
  std::optional<quint64> signature;

  explicit ItemFacts(const Value& item) {
    const ItemKeys keys(item);
    fillsPane = keys.fillsPane();
    reach = limitOf(reachAnchor(keys));
    latest = limitOf(latestAnchor(keys));
  }
  bool kept(const Cursor& cursor) const {
    return fillsPane ||
           (reached(reach, cursor.barIndex, cursor.displayTimeMs) && inWindow(latest, cursor.window));
  }
};

quint64 mapSignature(size_t size, quint64 sum) { return combine(combine(kMap, size), sum); }
quint64 mapEntryOfHash(quint64 keyHash, quint64 member) { return mix(combine(keyHash, member)); }
quint64 mapEntry(const QString& key, quint64 member) { return mapEntryOfHash(textHash(key), member); }

constexpr size_t kNoRun = std::numeric_limits<size_t>::max();

// A cut item list and where it starts in the node's item list, when it is
// one run of it (kNoRun otherwise).
struct RunList {
  Value list;
  size_t from = kNoRun;
};

// The cut of a part of the scene with its signature; for a parent also the
// signature of its list of children.
struct CutPart {
  Value value;
  quint64 signature = 0;
  quint64 childrenSignature = 0;
};

// The cursors for which a cut keeps what it kept: each of the four cursor
// figures the cut compares with anchors (bar, time, window start bar and
// time) in a closed range [lo, hi].
struct CursorRange {
  static constexpr qint64 kLeast = std::numeric_limits<qint64>::min();
  static constexpr qint64 kMost = std::numeric_limits<qint64>::max();
  std::array<qint64, 4> lo{kLeast, kLeast, kLeast, kLeast};
  std::array<qint64, 4> hi{kMost, kMost, kMost, kMost};

  static std::array<qint64, 4> figures(const Cursor& cursor) {
    return {cursor.barIndex, cursor.displayTimeMs, cursor.window.startIndex, cursor.window.startTimeMs};
  }
  bool contains(const Cursor& cursor) const {
    const std::array<qint64, 4> at = figures(cursor);
    for (size_t i = 0; i < at.size(); ++i) {
      if (at[i] < lo[i] || at[i] > hi[i]) return false;
    }
    return true;
  }
  void meet(const CursorRange& other) {
    for (size_t i = 0; i < lo.size(); ++i) {
      lo[i] = std::max(lo[i], other.lo[i]);
      hi[i] = std::min(hi[i], other.hi[i]);
    }
  }
};

// What the cut reads of a node map: its kind, whether it is hidden, the
// members it cuts as item lists (all but a table's rows) and the signature
// sum of the others; with a store also its last cut.
struct NodeFacts {
  QString kind;
  bool hidden = false;
  bool table = false;
  struct List {
    const QString* key;  // into the map, which the memo keeps
    const Value* value;
    LimitFamily family;
    quint64 keyHash;  // textHash(*key)
  };
  std::vector<List> lists;
  quint64 plainSum = 0;
  std::optional<CutPart> last;
  // The cut lists of `last`, by list, and those of the cut before it. A
  // chart's build memory lets go of a cut list a build after the next one,
  // so a list of the cut before is then held here alone: the next cut of
  // that list edits it into its new run (mostly the same items, moved on a
  // few places) instead of copying every item into a new list and letting
  // the old one go. The facts are those of one node map, which cannot
  // change while the memo holds it: every run here is of the same item
  // lists as the runs cut now.
  std::vector<RunList> lastRuns;
  std::vector<RunList> spares;
  // The cursors for which every list of the node keeps what it kept at the
  // cut `last` holds, with the cursor's history bars and the caps it was cut
  // under: the cut of such a cursor is `last` as it stands. None while a
  // list's anchors were not all known at that cut.
  struct Holds {
    CursorRange range;
    int historyBars = 0;
    StrategyRunChartPolicy::ItemLimits limits;
  };
  std::optional<Holds> holds;

  explicit NodeFacts(const Value& node) {
    const Value* kindValue = node.find(kNodeKind);
    kind = kindValue ? textForm(*kindValue).trimmed() : QString();
    table = kind == kTable;
    hidden = isHiddenNode(node);
  }
  bool cutsList(const QString& key) const { return isItemListKey(key) && !(table && key == kRows.text()); }
  // The list members and the plain signature sum, read once for a store.
  void readMembers(const Value& node) {
    for (const auto& [key, value] : node.asMap()) {
      if (cutsList(key)) {
        lists.push_back({&key, &value, limitFamily(kind, key), textHash(key)});
      } else {
        plainSum += mapEntry(key, signature(value));
      }
    }
  }
};

constexpr qint64 kNoBound = std::numeric_limits<qint64>::max();

// The places of a list a cut keeps, in order: those `at` names, else the
// run [from, to) (a list in anchor order keeps one, which needs no list of
// its places).
struct KeptPlaces {
  std::shared_ptr<const std::vector<size_t>> at;
  size_t from = 0;
  size_t to = 0;

  size_t size() const { return at ? at->size() : to - from; }
  bool empty() const { return size() == 0; }
  // The run the places make, when they make one.
  std::optional<std::pair<size_t, size_t>> run() const {
    if (!at) return std::pair(from, to);
    if (at->empty() || at->back() - at->front() + 1 != at->size()) return std::nullopt;
    return std::pair(at->front(), at->back() + 1);
  }
};

// The facts of each item of a list, filled as they are asked for; once a
// scan has met every item, also the largest latest anchor of the items up to
// each place, by anchor type (kNoBound where an item up to there has another
// type, no limit or fills its pane), so that a later scan stops where
// everything before is out of the window.
struct ListFacts {
  std::vector<std::optional<ItemFacts>> items;
  std::vector<std::pair<qint64, qint64>> latestUpTo;  // index anchors, time anchors

  // Once every item is known: the anchor values the two tests compare the
  // cursor with, sorted and distinct, by test and anchor type. Which items
  // pass is told by where the cursor falls among them, so a cut whose
  // places (and effective cap) equal the last one's keeps the same items.
  struct Thresholds {
    std::vector<qint64> reachIndex, reachTime, latestIndex, latestTime;
    size_t maps = 0;  // the items that are maps
  };
  std::optional<Thresholds> thresholds;
  using CutKey = std::array<size_t, 5>;
  struct LastCut {
    CutKey key{};
    KeptPlaces places;
    quint64 signature = 0;
  };
  std::optional<LastCut> lastCut;
  // A list of maps in anchor order (a plot's points): every item has both
  // anchors, of one type, and neither goes back along the list. The items
  // a cursor keeps are then one run, found by two searches.
  struct Ordered {
    bool index = false;
    std::vector<qint64> reach, latest;
    // The list signature sums of the first k items, and the base's powers.
    std::vector<quint64> prefixSums, powers;

    quint64 runSignature(size_t from, size_t to) const {
      return ListSignature{to - from, prefixSums[to] - prefixSums[from] * powers[to - from]}.value();
    }
  };
  std::optional<Ordered> ordered;
  // Cuts that met the list before every item was known.
  int partialCuts = 0;

  explicit ListFacts(size_t size) : items(size) {}

  // The items kept in one run [from, to) of an ordered list.
  std::pair<size_t, size_t> orderedRun(const Cursor& cursor, int limit) const {
    const Ordered& o = *ordered;
    const qint64 reachBound = o.index ? cursor.barIndex : cursor.displayTimeMs;
    const qint64 windowStart = o.index ? cursor.window.startIndex : cursor.window.startTimeMs;
    const auto to = size_t(std::upper_bound(o.reach.begin(), o.reach.end(), reachBound) - o.reach.begin());
    auto from = size_t(std::lower_bound(o.latest.begin(), o.latest.end(), windowStart) - o.latest.begin());
    if (from >= to) return {to, to};
    if (limit > 0 && to - from > size_t(limit)) from = to - size_t(limit);
    return {from, to};
  }

  CutKey keyOf(const Cursor& cursor, int limit) const {
    const auto atOrBelow = [](const std::vector<qint64>& values, qint64 bound) {
      return size_t(std::upper_bound(values.begin(), values.end(), bound) - values.begin());
    };
    const auto below = [](const std::vector<qint64>& values, qint64 bound) {
      return size_t(std::lower_bound(values.begin(), values.end(), bound) - values.begin());
    };
    const Thresholds& t = *thresholds;
    return {atOrBelow(t.reachIndex, cursor.barIndex), atOrBelow(t.reachTime, cursor.displayTimeMs),
            below(t.latestIndex, cursor.window.startIndex), below(t.latestTime, cursor.window.startTimeMs),
            limit > 0 ? std::min(size_t(limit), t.maps) : t.maps};
  }

  // The cursors whose key is `key` (a key's cap follows from the limit).
  CursorRange rangeOf(const CutKey& key) const {
    const Thresholds& t = *thresholds;
    CursorRange range;
    // key[d] values are at or below the figure: values[key - 1] <= figure < values[key].
    const auto atOrBelow = [&](size_t d, const std::vector<qint64>& values) {
      if (key[d] > 0) range.lo[d] = values[key[d] - 1];
      if (key[d] < values.size()) range.hi[d] = values[key[d]] - 1;
    };
    // key[d] values are below the figure: values[key - 1] < figure <= values[key].
    const auto below = [&](size_t d, const std::vector<qint64>& values) {
      if (key[d] > 0) range.lo[d] = values[key[d] - 1] + 1;
      if (key[d] < values.size()) range.hi[d] = values[key[d]];
    };
    atOrBelow(0, t.reachIndex);
    atOrBelow(1, t.reachTime);
    below(2, t.latestIndex);
    below(3, t.latestTime);
    return range;
  }

  void noteFullScan(const ValueList& list) {
    if (!latestUpTo.empty()) return;
    Thresholds t;
    for (size_t at = 0; at < items.size(); ++at) {
      if (!list[at].isMap()) continue;
      if (!items[at]) return;  // never the case after a full scan
      ++t.maps;
      const ItemFacts& facts = *items[at];
      if (facts.fillsPane) continue;
      if (facts.reach) (facts.reach->index ? t.reachIndex : t.reachTime).push_back(facts.reach->value);
      if (facts.latest) (facts.latest->index ? t.latestIndex : t.latestTime).push_back(facts.latest->value);
    }
    for (std::vector<qint64>* values : {&t.reachIndex, &t.reachTime, &t.latestIndex, &t.latestTime}) {
      std::sort(values->begin(), values->end());
      values->erase(std::unique(values->begin(), values->end()), values->end());
    }
    thresholds = std::move(t);
    noteOrder(list);
    latestUpTo.resize(items.size());
    qint64 index = std::numeric_limits<qint64>::min();
    qint64 time = index;
    for (size_t at = 0; at < items.size(); ++at) {
      const std::optional<ItemFacts>& facts = items[at];
      if (list[at].isMap()) {
        if (!facts) {
          latestUpTo.clear();  // never the case after a full scan
          return;
        }
        if (facts->fillsPane || !facts->latest) {
          index = time = kNoBound;
        } else if (facts->latest->index) {
          index = std::max(index, facts->latest->value);
          time = kNoBound;
        } else {
          time = std::max(time, facts->latest->value);
          index = kNoBound;
        }
      }
      latestUpTo[at] = {index, time};
    }
  }
  void noteOrder(const ValueList& list) {
    if (thresholds->maps != items.size() || items.empty()) return;
    Ordered o;
    o.index = items[0]->reach && items[0]->reach->index;
    for (const std::optional<ItemFacts>& facts : items) {
      if (facts->fillsPane || !facts->reach || !facts->latest || facts->reach->index != o.index ||
          facts->latest->index != o.index) {
        return;
      }
      if (!o.reach.empty() && (facts->reach->value < o.reach.back() || facts->latest->value < o.latest.back())) return;
      o.reach.push_back(facts->reach->value);
      o.latest.push_back(facts->latest->value);
    }
    o.prefixSums.reserve(items.size() + 1);
    o.powers.reserve(items.size() + 1);
    o.prefixSums.push_back(0);
    o.powers.push_back(1);
    for (size_t at = 0; at < items.size(); ++at) {
      std::optional<quint64>& known = items[at]->signature;
      if (!known) known = signature(list[at]);
      o.prefixSums.push_back(o.prefixSums.back() * kListBase + *known);
      o.powers.push_back(o.powers.back() * kListBase);
    }
    ordered = std::move(o);
  }

  // Every item up to `at` lies before the window.
  bool allBefore(size_t at, const VisualWindow& window) const {
    if (latestUpTo.empty()) return false;
    const auto [index, time] = latestUpTo[at];
    return index < window.startIndex || time < window.startTimeMs;
  }
};

// The cut of a layer's nodes, by run of kRunNodes places of its node list:
// for each run whose every node holds its last cut for a span of cursors,
// those cuts, the cursors all of them hold for, and the marks of the memo
// records its cut meets (the nodes' and their item lists'), so that a later
// cut of the same list whose cursor falls in that span hands the run on as
// it stands and keeps those records without looking each of them up.
struct NodeRuns {
  static constexpr size_t kRunNodes = 16;
  struct Run {
    quint64 round = 0;  // the round it was cut or handed on in; 0: none kept
    CursorRange range;
    int historyBars = 0;
    StrategyRunChartPolicy::ItemLimits limits;
    std::vector<Value> cuts;  // of the run's map nodes, in order
    std::vector<quint64> signatures;
    std::vector<ValueMemo<NodeFacts>::Mark> nodeMarks;
    std::vector<ValueMemo<ListFacts, ValueList>::Mark> listMarks;
  };
  std::vector<Run> runs;

  explicit NodeRuns(size_t nodes) : runs((nodes + kRunNodes - 1) / kRunNodes) {}
};

}  // namespace

struct SceneCutCache::Store {
  // By item list (a scene shown again), else by item map (a list that grew).
  ValueMemo<ListFacts, ValueList> lists;
  ValueMemo<ItemFacts> items;
  // Each node's facts and last cut.
  ValueMemo<NodeFacts> nodes;
  // By a layer's node list.
  ValueMemo<NodeRuns, ValueList> layers;
  quint64 round = 0;

  void beginRound() {
    ++round;
    layers.beginRound();
    lists.beginRound();
    items.beginRound();
    nodes.beginRound();
  }
  void sweep() {
    layers.sweep();
    lists.sweep();
    items.sweep();
    nodes.sweep();
  }
};

SceneCutCache::SceneCutCache() : store_(std::make_unique<Store>()) {}
SceneCutCache::~SceneCutCache() = default;
size_t SceneCutCache::size() const { return store_->lists.size() + store_->items.size() + store_->nodes.size(); }
void SceneCutCache::clear() {
  store_->layers.clear();
  store_->lists.clear();
  store_->items.clear();
  store_->nodes.clear();
}

// One cut of a scene: with a store, item facts are read through it; with
// `signed`, the signature of every part is made on the way.
struct CutWalk {
  const Cursor& cursor;
  const StrategyRunChartPolicy& policy;
  SceneCutCache::Store* store = nullptr;
  bool withSignature = false;

  using Cut = CutPart;

  // The facts of the list's item `at`, a map: the cached ones, or `scratch`
  // filled anew.
  ItemFacts& factsOf(const Value& item, size_t at, ListFacts* known, std::optional<ItemFacts>& scratch) {
    if (!store) return scratch.emplace(item);
    std::optional<ItemFacts>& slot = known->items[at];
    if (!slot) slot = store->items.of(item, [](const Value& map) { return ItemFacts(map); });
    return *slot;
  }

  // The items a list keeps: their places in the list, in order, and the
  // signature of the kept list. A hidden node's lists are checked but keep
  // nothing.
  struct Kept {
    const Value* source = nullptr;  // the list value
    const ValueList* list = nullptr;
    KeptPlaces places;  // none by default
    quint64 signature = 0;
    // The cursors that keep the same places; none when not known.
    std::optional<CursorRange> range;
  };
  // Whether a cut of the list reads the list's facts (and the cursor): a
  // series, an empty list or one of a hidden node keeps nothing.
  static bool readsFacts(const Value& items, bool hidden) {
    return !hidden && items.isList() && !items.asList().empty();
  }
  ListFacts& listFactsOf(const Value& items) {
    return store->lists.of(items, [](const Value& v) { return ListFacts(v.asList().size()); });
  }
  // The lists of the node cut now (its storage serves every node of the cut).
  std::vector<Kept> nodeLists{};

  Kept keptItems(const Value& items, const QString& key, int limit, bool hidden) {
    Kept kept;
    if (withSignature) kept.signature = kEmptyListSignature;
    kept.range.emplace();
    if (items.isRealSeries() || items.isIntSeries()) return kept;  // numbers are no items
    const ValueList* list = listOrNull(items, key);
    if (!list || list->empty() || hidden) return kept;
    kept.range.reset();
    kept.source = &items;
    kept.list = list;
    ListFacts* known = store ? &listFactsOf(items) : nullptr;
    // A list cut again is learnt whole: then it keeps what it kept last
    // while the cursor falls in the same places among its anchors, and a
    // list in anchor order keeps one run.
    if (known && withSignature && !known->thresholds && ++known->partialCuts > 1) {
      std::optional<ItemFacts> scratch;
      for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].isMap()) factsOf((*list)[i], i, known, scratch);
      }
      known->noteFullScan(*list);
    }
    std::optional<ListFacts::CutKey> place;
    if (known && known->thresholds && withSignature) {
      place = known->keyOf(cursor, limit);
      kept.range = known->rangeOf(*place);
      if (known->lastCut && known->lastCut->key == *place) {
        kept.places = known->lastCut->places;
        kept.signature = known->lastCut->signature;
        return kept;
      }
    }
    if (place && known->ordered) {
      const auto [from, to] = known->orderedRun(cursor, limit);
      kept.places = KeptPlaces{nullptr, from, to};
      kept.signature = known->ordered->runSignature(from, to);
      known->lastCut = ListFacts::LastCut{*place, kept.places, kept.signature};
      return kept;
    }
    // Scanned from the newest item, so a long list stops at the cap.
    auto at = std::make_shared<std::vector<size_t>>();
    std::vector<quint64> signatures;
    bool full = true;  // the scan meets every item
    for (size_t i = list->size(); i-- > 0;) {
      if ((limit > 0 && at->size() >= size_t(limit)) || (known && known->allBefore(i, cursor.window))) {
        full = false;
        break;
      }
      const Value& item = (*list)[i];
      if (!item.isMap()) continue;
      std::optional<ItemFacts> scratch;
      ItemFacts& facts = factsOf(item, i, known, scratch);
      if (!facts.kept(cursor)) continue;
      at->push_back(i);
      if (withSignature) {
        if (!facts.signature) facts.signature = signature(item);
        signatures.push_back(*facts.signature);
      }
    }
    std::reverse(at->begin(), at->end());
    if (withSignature) {
      ListSignature h;
      for (auto it = signatures.rbegin(); it != signatures.rend(); ++it) h.add(*it);
      kept.signature = h.value();
    }
    kept.places.at = std::move(at);
    if (known && full) {
      known->noteFullScan(*list);
      if (!place && known->thresholds && withSignature) {
        place = known->keyOf(cursor, limit);
        kept.range = known->rangeOf(*place);
      }
    }
    if (place) known->lastCut = ListFacts::LastCut{*place, kept.places, kept.signature};
    return kept;
  }

  Value keptList(const Kept& kept) const {
    ValueList out;
    const KeptPlaces& places = kept.places;
    if (places.empty()) return Value(std::move(out));
    // Under copy-on-write a plain copy is as independent as a deep one: a
    // run of the list is copied as a range, and the whole list is handed on
    // as itself (its items shared, not copied one by one).
    if (const auto run = places.run(); run && detail::copiesOnWrite()) {
      if (places.size() == kept.list->size()) return *kept.source;
      return Value(ValueList(kept.list->begin() + qsizetype(run->first), kept.list->begin() + qsizetype(run->second)));
    }
    out.reserve(places.size());
    const auto add = [&](size_t i) { out.push_back(copied((*kept.list)[i], policy.deepCopyScene)); };
    if (places.at) {
      for (const size_t i : *places.at) add(i);
    } else {
      for (size_t i = places.from; i < places.to; ++i) add(i);
    }
    return Value(std::move(out));
  }

  // A node: every member copied but its item lists, which are cut.
  Cut filterNode(const Value& node) {
    if (store && withSignature) return filterRememberedNode(node);
    const NodeFacts facts(node);
    ValueMap out;
    out.reserve(node.asMap().size());
    quint64 sum = 0;
    for (const auto& [key, value] : node.asMap()) {
      Cut member;
      if (facts.cutsList(key)) {
        const Kept kept = keptItems(value, key, itemLimit(policy.itemLimits, cursor.historyBars, facts.kind, key),
                                    facts.hidden);
        member = {keptList(kept), kept.signature};
      } else {
        member = plain(value);
      }
      if (withSignature) sum += mapEntry(key, member.signature);
      out.insert_or_assign(key, std::move(member.value));
    }
    const size_t size = out.size();
    return {Value(std::move(out)), withSignature ? mapSignature(size, sum) : 0};
  }

  // Through the store: the node's facts are read once, and a node whose cut
  // has the signature of its last cut is handed on as that same map, so that
  // what reads it next can tell it has not changed (and nothing is copied).
  Cut filterRememberedNode(const Value& node, NodeFacts** factsOut = nullptr) {
    NodeFacts& facts = store->nodes.of(node, [](const Value& map) {
      NodeFacts read(map);
      read.readMembers(map);
      return read;
    });
    if (factsOut) *factsOut = &facts;
    // A cursor every list keeps the same places for cuts the node as last
    // time; the lists' facts are met all the same, so that they stay.
    if (facts.last && facts.holds && facts.holds->historyBars == cursor.historyBars &&
        facts.holds->limits == policy.itemLimits && facts.holds->range.contains(cursor)) {
      for (const NodeFacts::List& list : facts.lists) {
        if (readsFacts(*list.value, facts.hidden)) listFactsOf(*list.value);
      }
      return *facts.last;
    }
    std::vector<Kept>& lists = nodeLists;
    lists.clear();
    quint64 sum = facts.plainSum;
    std::optional<CursorRange> range{std::in_place};
    for (const NodeFacts::List& list : facts.lists) {
      lists.push_back(keptItems(*list.value, *list.key, limitOf(policy.itemLimits, cursor.historyBars, list.family),
                                facts.hidden));
      sum += mapEntryOfHash(list.keyHash, lists.back().signature);
      if (!lists.back().range) {
        range.reset();
      } else if (range) {
        range->meet(*lists.back().range);
      }
    }
    std::optional<NodeFacts::Holds> holds;
    if (range) holds = NodeFacts::Holds{*range, cursor.historyBars, policy.itemLimits};
    const quint64 cutSignature = mapSignature(node.asMap().size(), sum);
    if (facts.last && facts.last->signature == cutSignature) {
      facts.holds = holds;
      return *facts.last;
    }
    // The last cut of this same node map holds its other members, copied
    // from it, at the places the node has them: that map is taken over and
    // only its item lists are replaced (under copy-on-write, the store's
    // condition, a shared member is as independent as a copied one).
    const bool overLast = facts.last.has_value();
    ValueMap out;
    if (overLast) {
      out = facts.last->value.asMap();
    } else {
      out.reserve(node.asMap().size());
    }
    std::vector<RunList> runs(lists.size());
    facts.spares.resize(lists.size());
    size_t list = 0;
    size_t place = 0;
    for (const auto& [key, value] : node.asMap()) {
      const size_t at = place++;
      if (!facts.cutsList(key)) {
        if (!overLast) out.insert_or_assign(key, copied(value, policy.deepCopyScene));
        continue;
      }
      runs[list] = keptRun(lists[list], facts.spares[list]);
      Value cutList = runs[list].from == kNoRun ? std::move(runs[list].list) : runs[list].list;
      if (overLast) {
        (out.begin() + qsizetype(at)).value() = std::move(cutList);
      } else {
        out.insert_or_assign(key, std::move(cutList));
      }
      ++list;
    }
    facts.spares = std::move(facts.lastRuns);
    facts.lastRuns = std::move(runs);
    facts.last = Cut{Value(std::move(out)), cutSignature};
    facts.holds = holds;
    return *facts.last;
  }

  // The kept items as a list (see keptList). A run of the list that is not
  // all of it is made from `spare`, an earlier run of the same list, when
  // the two overlap: the items outside the new run are dropped and the
  // missing ones copied in. Under copy-on-write (the store's condition) a
  // spare that another value still holds is copied by the write first, so
  // the holder keeps what it saw.
  RunList keptRun(const Kept& kept, RunList& spare) const {
    const auto run = kept.places.run();
    if (kept.places.empty() || !run || kept.places.size() == kept.list->size()) return {keptList(kept), kNoRun};
    const auto [from, to] = *run;
    const ValueList& items = *kept.list;
    if (spare.from != kNoRun && spare.list.isList()) {
      const ValueList& had = spare.list.asList();
      const size_t shareFrom = std::max(from, spare.from);
      const size_t shareTo = std::min(to, spare.from + had.size());
      if (shareFrom < shareTo) {
        ValueList& list = spare.list.mutableList();
        list.resize(shareTo - spare.from);
        list.dropHead(shareFrom - spare.from);
        list.insert(list.begin(), items.begin() + qsizetype(from), items.begin() + qsizetype(shareFrom));
        list.insert(list.end(), items.begin() + qsizetype(shareTo), items.begin() + qsizetype(to));
        spare.from = kNoRun;
        return {std::move(spare.list), from};
      }
    }
    return {keptList(kept), from};
  }

  Cut plain(const Value& value) const {
    return {copied(value, policy.deepCopyScene), withSignature ? signature(value) : 0};
  }

  // A scene or a layer: every key copied but the list of children (layers,
  // nodes), whose map elements are filtered; absent or null, an empty list.
  // A layer's nodes, each cut, appended to `children` with their signatures.
  // Through the store a run of nodes that each hold their last cut for the
  // cursor is handed on from the last cut of the same node list (see
  // NodeRuns); a run kept in the round before this one met every record its
  // marks name, so none of them has been swept.
  void cutNodes(const Value& nodes, ValueList& children, std::vector<quint64>& signatures) {
    const ValueList& list = nodes.asList();
    if (!store || !withSignature || list.empty()) {
      for (const Value& child : list) {
        if (!child.isMap()) continue;
        Cut cut = filterNode(child);
        children.push_back(std::move(cut.value));
        signatures.push_back(cut.signature);
      }
      return;
    }
    NodeRuns& record = store->layers.of(nodes, [](const Value& v) { return NodeRuns(v.asList().size()); });
    for (size_t r = 0; r < record.runs.size(); ++r) {
      NodeRuns::Run& run = record.runs[r];
      if (run.round != 0 && run.round + 1 == store->round && run.historyBars == cursor.historyBars &&
          run.limits == policy.itemLimits && run.range.contains(cursor)) {
        for (const auto mark : run.nodeMarks) store->nodes.meet(mark);
        for (const auto mark : run.listMarks) store->lists.meet(mark);
        children.insert(children.end(), run.cuts.begin(), run.cuts.end());
        signatures.insert(signatures.end(), run.signatures.begin(), run.signatures.end());
        run.round = store->round;
        continue;
      }
      run.round = 0;
      run.cuts.clear();
      run.signatures.clear();
      run.nodeMarks.clear();
      run.listMarks.clear();
      bool holds = true;
      CursorRange range;
      const size_t end = std::min(list.size(), (r + 1) * NodeRuns::kRunNodes);
      for (size_t at = r * NodeRuns::kRunNodes; at < end; ++at) {
        const Value& child = list[at];
        if (!child.isMap()) continue;
        NodeFacts* facts = nullptr;
        Cut cut = filterRememberedNode(child, &facts);
        holds = holds && facts->holds && facts->holds->historyBars == cursor.historyBars &&
                facts->holds->limits == policy.itemLimits && facts->holds->range.contains(cursor);
        if (holds) {
          range.meet(facts->holds->range);
          run.cuts.push_back(cut.value);
          run.signatures.push_back(cut.signature);
          run.nodeMarks.push_back(store->nodes.markOf(child));
          for (const NodeFacts::List& member : facts->lists) {
            if (readsFacts(*member.value, facts->hidden)) run.listMarks.push_back(store->lists.markOf(*member.value));
          }
        }
        children.push_back(std::move(cut.value));
        signatures.push_back(cut.signature);
      }
      if (!holds) {
        run.cuts.clear();
        run.signatures.clear();
        run.nodeMarks.clear();
        run.listMarks.clear();
        continue;
      }
      run.range = range;
      run.historyBars = cursor.historyBars;
      run.limits = policy.itemLimits;
      run.round = store->round;
    }
  }

  template <class FilterChild>
  Cut filterParent(const Value& parent, const Key& childrenKey, FilterChild&& filterChild) {
    ValueMap out;
    quint64 sum = 0;
    quint64 childrenSignature = 0;
    bool sawChildren = false;
    const auto add = [&](const QString& key, Cut member) {
      if (withSignature) sum += mapEntry(key, member.signature);
      out.insert_or_assign(key, std::move(member.value));
    };
    const auto childrenOf = [&](const Value* value) {
      ValueList children;
      quint64 h = 0;
      std::vector<quint64> signatures;
      if (value) {
        children.reserve(value->asList().size());
        filterChild(*value, children, signatures);
      }
      if (withSignature) {
        ListSignature folded;
        for (const quint64 s : signatures) folded.add(s);
        h = folded.value();
      }
      return Cut{Value(std::move(children)), h};
    };
    if (parent.isMap()) {
      out.reserve(parent.asMap().size());
      for (const auto& [key, value] : parent.asMap()) {
        if (key != childrenKey.text()) {
          add(key, plain(value));
          continue;
        }
        sawChildren = true;
        Cut children = childrenOf(listOrNull(value, key) ? &value : nullptr);
        childrenSignature = children.signature;
        add(key, std::move(children));
      }
    }
    if (!sawChildren) {
      Cut children = childrenOf(nullptr);
      childrenSignature = children.signature;
      add(childrenKey.text(), std::move(children));
    }
    const size_t size = out.size();
    return {Value(std::move(out)), withSignature ? mapSignature(size, sum) : 0, childrenSignature};
  }

  Cut filterScene(const Value& scene) {
    return filterParent(
        scene, kLayers, [&](const Value& layers, ValueList& children, std::vector<quint64>& signatures) {
          for (const Value& layer : layers.asList()) {
            if (!layer.isMap()) continue;
            Cut cut = filterParent(layer, kNodes,
                                   [&](const Value& nodes, ValueList& nodeCuts, std::vector<quint64>& nodeSignatures) {
                                     cutNodes(nodes, nodeCuts, nodeSignatures);
                                   });
            children.push_back(std::move(cut.value));
            signatures.push_back(cut.signature);
          }
        });
  }
};


int historyBars(const StrategyRunChartPolicy& policy, bool closed, std::optional<double> viewportWidth,
                double candleWidth) {
  if (closed) return policy.closedHistoryBars;
  if (!viewportWidth || !(*viewportWidth > 0)) return policy.unlaidHistoryBars;
  const double width = candleWidth > 0 ? candleWidth : 1.0;
  const double candles = std::ceil(*viewportWidth / width);
  if (!std::isfinite(candles)) return policy.maxHistoryBars;
  const double bars = std::max(24.0, candles) * policy.historyBarsPerViewport;
  return int(std::clamp(bars, double(policy.minHistoryBars), double(policy.maxHistoryBars)));
}

VisualWindow visualWindow(qint64 barIndex, int historyBars, const std::vector<KLineEntity>& candles,
                          qint64 candleStartIndex) {
  if (candles.empty() || barIndex < candleStartIndex) {
    return {barIndex < 0 ? 0 : std::max<qint64>(0, barIndex - historyBars), 0};
  }
  qint64 local = std::clamp<qint64>(barIndex - candleStartIndex, 0, qint64(candles.size()) - 1);
  local = std::max<qint64>(0, local - historyBars);
  return {candleStartIndex + local, candles[size_t(local)].timestamp};
}

int itemLimit(const StrategyRunChartPolicy::ItemLimits& limits, int historyBars, const QString& kind,
              const QString& listKey) {
  return limitOf(limits, historyBars, limitFamily(kind, listKey));
}

bool isItemVisibleAt(const Value& item, qint64 barIndex, qint64 displayTimeMs) {
  if (!item.isMap()) return true;
  const ItemKeys keys(item);
  return keys.fillsPane() || reached(limitOf(reachAnchor(keys)), barIndex, displayTimeMs);
}

bool doesItemOverlapWindow(const Value& item, const VisualWindow& window) {
  if (!item.isMap()) return true;
  const ItemKeys keys(item);
  return keys.fillsPane() || inWindow(limitOf(latestAnchor(keys)), window);
}

Value filterScene(const Value& scene, const Cursor& cursor, const StrategyRunChartPolicy& policy) {
  return CutWalk{cursor, policy}.filterScene(scene).value;
}

CutScene cutScene(const Value& scene, const Cursor& cursor, const StrategyRunChartPolicy& policy,
                  SceneCutCache& cache) {
  SceneCutCache::Store* store = ValueMemo<ItemFacts>::enabled() ? cache.store_.get() : nullptr;
  if (store) store->beginRound();
  CutWalk::Cut cut = CutWalk{cursor, policy, store, true}.filterScene(scene);
  if (store) store->sweep();
  return {std::move(cut.value), cut.childrenSignature};
}

quint64 signature(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::null:
      return kNull;
    case Value::Kind::boolean:
      return value.toBool() ? kTrue : kFalse;
    case Value::Kind::integer:
      return combine(kInteger, quint64(value.toInt()));
    case Value::Kind::real:
    case Value::Kind::bigInteger:
      return realHash(value.toDouble());
    case Value::Kind::string:
      return combine(kText, textHash(value.stringRef()));
    case Value::Kind::list: {
      ListSignature h;
      for (const Value& item : value.asList()) h.add(signature(item));
      return h.value();
    }
    case Value::Kind::realSeries: {
      ListSignature h;
      for (const double d : value.asRealSeries()) h.add(realHash(d));
      return h.value();
    }
    case Value::Kind::intSeries: {
      ListSignature h;
      for (const qint64 n : value.asIntSeries()) h.add(combine(kInteger, quint64(n)));
      return h.value();
    }
    case Value::Kind::map: {
      // Entries are mixed one by one and added up, so the key order does
      // not matter and nothing has to be sorted.
      const ValueMap& map = value.asMap();
      quint64 sum = 0;
      for (const auto& [key, member] : map) sum += mapEntry(key, signature(member));
      return mapSignature(map.size(), sum);
    }
    default:
      return combine(combine(kOther, quint64(value.kind())), textHash(textForm(value)));
  }
}

Value extractScene(const Value& state) {
  const Value& scene = state.get(kScene);
  return scene.isMap() ? scene : Value::map();
}

Value freezeScene(const Value& scene) { return scene.isMap() ? scene.deepCopy() : Value::map(); }

}  // namespace kw::playback_scene
