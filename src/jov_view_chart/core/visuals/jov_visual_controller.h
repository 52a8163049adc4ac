#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_anchor.h"
#include "jov_view_chart/core/visuals/jov_visual_bar_style.h"
#include "jov_view_chart/core/visuals/jov_visual_enums.h"
#include "jov_view_chart/core/visuals/jov_visual_indexed_slice.h"
#include "jov_view_chart/core/visuals/jov_visual_node.h"
#include "jov_view_chart/core/visuals/jov_visual_pane_target.h"
#include "jov_view_chart/core/visuals/jov_visual_scene.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kw {
namespace detail {

// When a sorted index built against one candle list still holds: always
// for index anchors; for timestamp anchors while the list is the same
// storage with the same length and the same first and last open times.
struct JovVisualIndexCandleKey {
  const KLineEntity* candles = nullptr;
  qint64 length = 0;
  std::optional<qint64> firstTimestamp;
  std::optional<qint64> lastTimestamp;
  bool usesTimestamps = false;

  static JovVisualIndexCandleKey of(std::span<const KLineEntity> candles, bool usesTimestamps);
  bool matches(std::span<const KLineEntity> candles) const {
    if (!usesTimestamps) return true;
    if (candles.data() != this->candles || qint64(candles.size()) != length) return false;
    if (candles.empty()) return true;
    return candles.front().timestamp == firstTimestamp && candles.back().timestamp == lastTimestamp;
  }
};

// Whether `index` is the candle the anchor names itself: an index anchor's
// own index, or the candle whose open time a time anchor holds. Such an
// anchor resolves to that candle in any candle list in time order that has
// its time there, whatever its snap; the others depend on their neighbours.
// Inline: a kept index checks it for every item it keeps.
inline bool namesCandle(const JovVisualAnchor& anchor, std::optional<qint64> index,
                        std::span<const KLineEntity> candles) {
  if (!index) return false;
  if (anchor.index) return true;
  return anchor.timestamp && *index >= 0 && *index < qint64(candles.size()) &&
         candles[size_t(*index)].timestamp == *anchor.timestamp;
}

// Fills a sorted index: items resolved in list order, then sorted by candle.
template <class T, class AnchorOf>
struct JovVisualIndexBuild {
  JovVisualIndexedList<T>& list;
  std::span<const KLineEntity> candles;
  AnchorOf& anchorOf;
  bool usesTimestamps = false;
  bool exact = true;
  JovVisualAnchorResolver resolver{candles};

  // Adds the items [begin, end) of the source list whose anchors resolve.
  void resolve(size_t begin, size_t end) {
    const std::vector<T>& all = list.source.items();
    for (size_t i = begin; i < end; ++i) {
      const JovVisualAnchor& anchor = anchorOf(all[i]);
      if (anchor.timestamp) usesTimestamps = true;
      const std::optional<qint64> index = resolver(anchor);
      if (exact) exact = namesCandle(anchor, index, candles);
      if (index) list.places.push_back({*index, qint64(i) + list.base});
    }
  }
  // Items were added in list order, so a stable sort by candle keeps it; a
  // list in time order is sorted already. The first `sorted` items are known
  // to be in candle order; `keysGrow` tells whether the keys grow along the
  // places as added. Gives the index's candle key.
  JovVisualIndexCandleKey finish(size_t sorted = 0, bool keysGrow = true) {
    const auto byCandle = [](const JovVisualIndexPlace& a, const JovVisualIndexPlace& b) { return a.index < b.index; };
    auto& places = list.places;
    const auto checkFrom = places.begin() + qsizetype(sorted > 0 ? sorted - 1 : 0);
    list.inListOrder = keysGrow;
    if (!std::is_sorted(checkFrom, places.end(), byCandle)) {
      std::stable_sort(places.begin(), places.end(), byCandle);
      list.inListOrder = false;
    }
    return JovVisualIndexCandleKey::of(candles, usesTimestamps);
  }
};

}  // namespace detail

// The visible nodes of one render layer among nodes in paint order, read in
// place (nothing is copied) while the nodes stay.
class JovVisualLayerNodes {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = JovVisualNodePtr;
    using difference_type = std::ptrdiff_t;
    using pointer = const JovVisualNodePtr*;
    using reference = const JovVisualNodePtr&;

    iterator() = default;
    iterator(const JovVisualNodePtr* at, const JovVisualNodePtr* end, JovVisualRenderLayer layer)
        : at_(at), end_(end), layer_(layer) {
      skip();
    }
    const JovVisualNodePtr& operator*() const { return *at_; }
    const JovVisualNodePtr* operator->() const { return at_; }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    void skip() {
      while (at_ != end_ && !((*at_)->visible() && (*at_)->layer() == layer_)) ++at_;
    }

    const JovVisualNodePtr* at_ = nullptr;
    const JovVisualNodePtr* end_ = nullptr;
    JovVisualRenderLayer layer_ = JovVisualRenderLayer::overlay;
  };

  JovVisualLayerNodes(const std::vector<JovVisualNodePtr>& nodes, JovVisualRenderLayer layer)
      : nodes_(&nodes), layer_(layer) {}
  iterator begin() const { return {nodes_->data(), nodes_->data() + nodes_->size(), layer_}; }
  iterator end() const {
    const JovVisualNodePtr* last = nodes_->data() + nodes_->size();
    return {last, last, layer_};
  }
  bool empty() const { return begin() == end(); }

 private:
  const std::vector<JovVisualNodePtr>* nodes_;
  JovVisualRenderLayer layer_;
};

// The candles and values of a two-anchor item at the visible range's ends.
struct JovVisualSpanEnds {
  qint64 startIndex = 0;
  double startValue = 0.0;
  qint64 endIndex = 0;
  double endValue = 0.0;
};

// The strategy scene one chart shows, and every question layout and
// painting ask of it. Visible ranges are [start, end) candle indices into
// the chart's candles (oldest first). Queries never change the scene; they
// fill and read the sorted indexes of its item lists, which live until the
// next scene.
class JovVisualController {
 public:
  JovVisualController() = default;
  JovVisualController(const JovVisualController&) = delete;
  JovVisualController& operator=(const JovVisualController&) = delete;

  // Initially the shared empty scene.
  const JovVisualScenePtr& scene() const { return scene_; }
  // Grows by one on every setScene; layout caches key on it.
  qint64 revision() const { return revision_; }

  // Installs the scene as JovVisualSceneLimits lets it through (printing
  // one warning line when the scene reaches a limit no scene reached since
  // the last clear), drops the sorted indexes of lists it no longer holds,
  // bumps the revision and notifies, even for the scene already shown.
  void setScene(JovVisualScenePtr scene);
  // The empty scene, unless the current one has no layers: then nothing
  // happens and nobody is notified. Either way the limits already told are
  // forgotten (the strategy stopped or restarted).
  void clear();

  // Called after each change of scene, synchronously.
  void listen(std::function<void()> listener, Lifetime& lifetime) { changed_.subscribe(std::move(listener), lifetime); }

  // Visible nodes of the render layer in paint order: layer zIndex, then
  // node zIndex, then producer order. Table nodes included. A view over the
  // scene's ordered nodes (nothing is copied), valid until the next scene.
  JovVisualLayerNodes sortedVisibleNodes(JovVisualRenderLayer layer) const { return {sorted_, layer}; }
  // A visible node that is not a table exists.
  bool hasCanvasContent() const;
  // The largest indicator pane index among visible non-table nodes, plus
  // one; 0 when none targets an indicator pane with an index of 0 or more.
  int requiredIndicatorPaneCount() const;
  // Visible table nodes in paint order.
  const std::vector<JovVisualNodePtr>& tables() const { return tables_; }
  bool hasTables() const;

  // The items of one node list whose candle lies in [max(start, 0), end), in
  // candle order, items on one candle in list order. Items whose anchor
  // resolves to nothing never appear. The list's sorted index is built once
  // per list and candle-list generation, and kept while later scenes hold
  // the list; each window costs two binary searches.
  template <class T, class AnchorOf>
  JovVisualIndexedSlice<T> visibleIndexedItems(const JovVisualList<T>& items, std::span<const KLineEntity> candles,
                                               AnchorOf&& anchorOf, qint64 start, qint64 end) const;
  // The same with each item's `anchor` field.
  template <class T>
  JovVisualIndexedSlice<T> visibleIndexedItems(const JovVisualList<T>& items, std::span<const KLineEntity> candles,
                                               qint64 start, qint64 end) const {
    return visibleIndexedItems(
        items, candles, [](const T& item) -> const JovVisualAnchor& { return item.anchor; }, start, end);
  }

  // The value range of the visible nodes on the pane that widen it (plots;
  // fills, text shapes, boxes and lines with affectsBounds; level lines with
  // their own flag), unpadded; none when nothing contributed.
  std::optional<JovPriceBounds> boundsForVisibleRange(std::span<const KLineEntity> candles, qint64 start, qint64 end,
                                                      const JovVisualPaneTarget& pane) const;
  // The same for the main pane.
  std::optional<JovPriceBounds> priceBoundsForVisibleRange(std::span<const KLineEntity> candles, qint64 start,
                                                           qint64 end) const;
  // The range of what boundsForVisibleRange leaves out (fills, levels, lines
  // and boxes that do not widen the pane), padded by 8 % of its height, or
  // for a flat range by 8 % of its value but at least 1.
  std::optional<JovPriceBounds> auxiliaryBoundsForPane(std::span<const KLineEntity> candles, qint64 start, qint64 end,
                                                       const JovVisualPaneTarget& pane) const;
  // Candle index to the merged bar style of the visible bar colour nodes on
  // the main pane; later nodes and later points lay over earlier ones.
  std::map<qint64, JovVisualBarStyle> buildMainBarStyleMap(std::span<const KLineEntity> candles, qint64 start,
                                                           qint64 end) const;

  // Whether an item spanning candles a and b (either order) meets [start, end).
  static bool spanIntersects(qint64 a, qint64 b, qint64 start, qint64 end) {
    return std::max(a, b) >= start && std::min(a, b) < end;
  }
  // A segment from (i1, v1) to (i2, v2) cut to the candles start and end - 1
  // (clamped into the segment); on one candle both ends take v2. Painting
  // and bounds use it, so far anchors are never walked candle by candle.
  static JovVisualSpanEnds valuesAtVisibleEnds(qint64 i1, double v1, qint64 i2, double v2, qint64 start, qint64 end);

  // The candles both anchors of each item of a two-anchor list (boxes,
  // lines) resolve to, in list order; none where either resolves to
  // nothing. `anchorsOf` gives an item's two anchors as a pair. Built once
  // per list and candle-list generation and kept as the sorted indexes are.
  using ResolvedSpans = std::vector<std::optional<std::pair<qint64, qint64>>>;
  template <class T, class AnchorsOf>
  const ResolvedSpans& resolvedSpans(const JovVisualList<T>& items, std::span<const KLineEntity> candles,
                                     AnchorsOf&& anchorsOf) const;

  // How many item lists hold a sorted index now.
  size_t indexedListCount() const { return indexes_.size(); }

 private:
  // An index or spans built against one candle list hold for another one
  // whose candles in time order have the open times of every anchor at the
  // places it resolved to (`exact`: each anchor named its candle): a replay
  // that adds or takes back bars at the end keeps them.
  struct IndexEntry {
    detail::JovVisualIndexCandleKey key;
    std::shared_ptr<const void> list;  // a JovVisualIndexedList<T>
    bool exact = false;
    const void* type = nullptr;  // typeTag<T>()
    // The candle generation the places were last found to hold in, and the
    // last candle they name (-1 for none).
    qint64 generation = -1;
    qint64 lastIndex = -1;
  };
  // The candle lists the queries were asked with, one generation each
  // (told apart as JovVisualIndexCandleKey tells them), with the open times
  // of the last one. An exact index that held for the generation before
  // holds for this one when these candles increase and have the same open
  // times as those up to past the last candle it names: one comparison of
  // the candles per generation instead of one check of every item of every
  // list.
  struct CandleGeneration {
    detail::JovVisualIndexCandleKey key;
    qint64 number = 0;  // counts from 1
    std::vector<qint64> times;
    size_t sharedWithPrevious = 0;  // leading candles with the previous generation's open times
    bool increasing = false;
  };
  template <class T>
  static const void* typeTag() {
    static const char tag = 0;
    return &tag;
  }

  template <class T, class AnchorOf>
  std::shared_ptr<const JovVisualIndexedList<T>> indexedItemsFor(const JovVisualList<T>& items,
                                                                 std::span<const KLineEntity> candles,
                                                                 AnchorOf&& anchorOf) const;
  // The index of a list whose origin names a run of an earlier list's
  // index: that run's places where they still hold for these candles, the
  // other items resolved; null when it has none or they do not hold.
  template <class T, class AnchorOf>
  std::shared_ptr<const JovVisualIndexedList<T>> inheritedIndexFor(const JovVisualList<T>& items,
                                                                   std::span<const KLineEntity> candles,
                                                                   AnchorOf& anchorOf) const;

  // Every node of the visible layers, hidden nodes included, in paint order.
  const std::vector<JovVisualNodePtr>& sortedNodes() const { return sorted_; }
  // The visible nodes drawn on the panes (every one but the tables).
  const std::vector<JovVisualNodePtr>& visibleCanvasNodes() const { return canvas_; }
  // Orders the scene's nodes once per scene: every paint and bounds query
  // reads them.
  void orderNodes();
  // Drops the sorted indexes of lists the scene no longer holds; a shown
  // list without one whose origin names an earlier list with one inherits it.
  void keepIndexesOfShownLists();
  // The generation of these candles, a new one when they are not the last
  // generation's. In line: every query of every list asks.
  const CandleGeneration& generationOf(std::span<const KLineEntity> candles) const {
    if (generation_.number > 0 && generation_.key.matches(candles)) return generation_;
    return nextGeneration(candles);
  }
  const CandleGeneration& nextGeneration(std::span<const KLineEntity> candles) const;
  // Open times only grow along the candles (told once per generation).
  bool candlesIncrease(std::span<const KLineEntity> candles) const { return generationOf(candles).increasing; }
  // Whether the places of an exact index last found to hold in generation
  // `checkedIn`, naming candles up to `lastIndex`, hold for these candles,
  // without a look at its items. The candles of one generation are taken to
  // stay as they were, as JovVisualIndexCandleKey takes them.
  bool heldSince(qint64 checkedIn, qint64 lastIndex, std::span<const KLineEntity> candles) const {
    return heldIn(generationOf(candles), checkedIn, lastIndex);
  }
  // The same in the generation `now` of the candles asked with.
  static bool heldIn(const CandleGeneration& now, qint64 checkedIn, qint64 lastIndex) {
    if (!now.increasing || checkedIn < 0) return false;
    return checkedIn == now.number || (checkedIn == now.number - 1 && lastIndex < qint64(now.sharedWithPrevious));
  }
  // The entry for a list's index just made against these candles.
  template <class T>
  IndexEntry entryOf(std::shared_ptr<const JovVisualIndexedList<T>> list, detail::JovVisualIndexCandleKey key,
                     bool exact, std::span<const KLineEntity> candles) const {
    const qint64 last = list->places.empty() ? -1 : list->places.back().index;
    return IndexEntry{key, std::move(list), exact, typeTag<T>(), generationOf(candles).number, last};
  }
  template <class Visit>
  void walkPane(const JovVisualPaneTarget& pane, Visit&& visit) const;

  JovVisualScenePtr scene_ = JovVisualScene::empty();
  std::vector<JovVisualNodePtr> sorted_;
  std::vector<JovVisualNodePtr> canvas_;
  std::vector<JovVisualNodePtr> tables_;
  // The layer and node z-indexes of the last ordered scene's nodes (those of
  // its visible layers, in scene order) and the order they sorted into: a
  // scene whose nodes carry the same ones takes that order without a sort.
  std::vector<std::pair<int, int>> orderedBy_;
  std::vector<quint32> order_;
  std::vector<std::pair<int, int>> orderScratch_;
  qint64 revision_ = 0;
  // The limits told since the last clear.
  JovVisualSceneTrim reported_{};
  // Keyed by the item list's storage, which the entry keeps alive.
  mutable std::unordered_map<const void*, IndexEntry> indexes_;
  // By the shown list: an earlier list's index and the run of it the list
  // holds, used at the list's first query.
  struct InheritedIndex {
    IndexEntry earlier;
    size_t at = 0;
    size_t from = 0;
    size_t count = 0;
  };
  mutable std::unordered_map<const void*, InheritedIndex> inherited_;
  struct SpanEntry {
    detail::JovVisualIndexCandleKey key;
    std::shared_ptr<const void> list;  // the list's storage
    ResolvedSpans spans;
    bool exact = false;  // as IndexEntry's
  };
  mutable std::unordered_map<const void*, SpanEntry> spans_;
  mutable CandleGeneration generation_;  // number 0 before the first query
  Signal<> changed_;
};

template <class T, class AnchorOf>
std::shared_ptr<const JovVisualIndexedList<T>> JovVisualController::indexedItemsFor(
    const JovVisualList<T>& items, std::span<const KLineEntity> candles, AnchorOf&& anchorOf) const {
  const auto found = indexes_.find(items.identity());
  if (found != indexes_.end()) {
    auto kept = std::static_pointer_cast<const JovVisualIndexedList<T>>(found->second.list);
    IndexEntry& entry = found->second;
    if (entry.key.matches(candles)) return kept;
    if (entry.exact) {
      // The generation's key is these candles' own.
      const CandleGeneration& now = generationOf(candles);
      if (heldIn(now, entry.generation, entry.lastIndex) ||
          (now.increasing &&
           std::all_of(kept->places.begin(), kept->places.end(), [&](const JovVisualIndexPlace& place) {
             return detail::namesCandle(anchorOf(kept->itemOf(place)), place.index, candles);
           }))) {
        entry.key = now.key;
        entry.generation = now.number;
        return kept;
      }
    }
  }
  if (auto inherited = inheritedIndexFor(items, candles, anchorOf)) return inherited;
  auto built = std::make_shared<JovVisualIndexedList<T>>();
  built->source = items;
  const std::vector<T>& all = items.items();
  built->places.reserve(all.size());
  detail::JovVisualIndexBuild<T, AnchorOf> build{*built, candles, anchorOf};
  build.resolve(0, all.size());
  const detail::JovVisualIndexCandleKey key = build.finish();
  indexes_[items.identity()] = entryOf<T>(built, key, build.exact, candles);
  return built;
}

template <class T, class AnchorOf>
std::shared_ptr<const JovVisualIndexedList<T>> JovVisualController::inheritedIndexFor(
    const JovVisualList<T>& items, std::span<const KLineEntity> candles, AnchorOf& anchorOf) const {
  const auto found = inherited_.find(items.identity());
  if (found == inherited_.end()) return nullptr;
  const InheritedIndex inherited = std::move(found->second);
  inherited_.erase(found);
  if (inherited.earlier.type != typeTag<T>()) return nullptr;
  const auto earlier = std::static_pointer_cast<const JovVisualIndexedList<T>>(inherited.earlier.list);
  const std::vector<T>& all = items.items();
  if (inherited.at + inherited.count > all.size() || inherited.from + inherited.count > earlier->source.size()) {
    return nullptr;
  }
  // The earlier places hold for the candles they were resolved against, or,
  // where each anchor named its candle, while these candles still have its
  // time there.
  const IndexEntry& earlierEntry = inherited.earlier;
  const bool sameCandles = earlierEntry.key.matches(candles);
  if (!sameCandles && !(earlierEntry.exact && candlesIncrease(candles))) return nullptr;
  auto built = std::make_shared<JovVisualIndexedList<T>>();
  built->source = items;
  // The run keeps the earlier keys: item `from + k` of the earlier list is
  // item `at + k` of this one.
  built->base = earlier->base + qint64(inherited.from) - qint64(inherited.at);
  std::vector<JovVisualIndexPlace>& placed = built->places;
  placed.reserve(all.size());
  detail::JovVisualIndexBuild<T, AnchorOf> build{*built, candles, anchorOf};
  build.usesTimestamps = inherited.earlier.key.usesTimestamps;
  build.exact = inherited.earlier.exact;
  build.resolve(0, inherited.at);
  const size_t before = placed.size();
  // The run's places in candle order, then list order: with the items
  // before and after it added in list order, a stable sort by candle gives
  // the order a fresh index has. An earlier index in list order holds the
  // run's places together, taken as one block (the run is most of a list a
  // playback step hands on); another is walked.
  const qint64 keyFrom = qint64(inherited.from) + earlier->base;
  const qint64 keyTo = keyFrom + qint64(inherited.count);
  const std::vector<JovVisualIndexPlace>& earlierPlaces = earlier->places;
  if (earlier->inListOrder) {
    const auto below = [](qint64 key) { return [key](const JovVisualIndexPlace& place) { return place.key < key; }; };
    const auto first = std::partition_point(earlierPlaces.begin(), earlierPlaces.end(), below(keyFrom));
    const auto last = std::partition_point(first, earlierPlaces.end(), below(keyTo));
    placed.insert(placed.end(), first, last);
  } else {
    for (const JovVisualIndexPlace& place : earlierPlaces) {
      if (place.key >= keyFrom && place.key < keyTo) placed.push_back(place);
    }
  }
  const auto run = std::span(placed).subspan(before);
  // The run alone counts: a step back takes the earlier list's last items
  // off with the candles they stood on.
  if (!sameCandles && !run.empty() && !heldSince(earlierEntry.generation, run.back().index, candles) &&
      !std::all_of(run.begin(), run.end(), [&](const JovVisualIndexPlace& place) {
        return detail::namesCandle(anchorOf(built->itemOf(place)), place.index, candles);
      })) {
    return nullptr;
  }
  // Without items before it the run leads the index in candle order.
  const size_t sorted = before == 0 ? placed.size() : 0;
  build.resolve(inherited.at + inherited.count, all.size());
  const detail::JovVisualIndexCandleKey key = build.finish(sorted, earlier->inListOrder);
  indexes_[items.identity()] = entryOf<T>(built, key, build.exact, candles);
  return built;
}

template <class T, class AnchorsOf>
const JovVisualController::ResolvedSpans& JovVisualController::resolvedSpans(const JovVisualList<T>& items,
                                                                             std::span<const KLineEntity> candles,
                                                                             AnchorsOf&& anchorsOf) const {
  static const ResolvedSpans none;
  if (items.empty()) return none;
  const auto found = spans_.find(items.identity());
  if (found != spans_.end()) {
    SpanEntry& kept = found->second;
    if (kept.key.matches(candles)) return kept.spans;
    // Exact spans all resolved, one per item.
    const auto stillNamed = [&] {
      for (size_t i = 0; i < kept.spans.size(); ++i) {
        const auto [from, to] = anchorsOf(items[i]);
        if (!detail::namesCandle(from, kept.spans[i]->first, candles) ||
            !detail::namesCandle(to, kept.spans[i]->second, candles)) {
          return false;
        }
      }
      return true;
    };
    if (kept.exact && candlesIncrease(candles) && stillNamed()) {
      kept.key = detail::JovVisualIndexCandleKey::of(candles, true);
      return kept.spans;
    }
  }
  SpanEntry entry{{}, items.storage(), {}};
  entry.spans.reserve(items.size());
  bool usesTimestamps = false;
  entry.exact = true;
  // Each side apart: a list's starts go in time order, and so do its ends.
  JovVisualAnchorResolver resolveFrom(candles);
  JovVisualAnchorResolver resolveTo(candles);
  for (const T& item : items) {
    const auto [from, to] = anchorsOf(item);
    if (from.timestamp || to.timestamp) usesTimestamps = true;
    const std::optional<qint64> a = resolveFrom(from);
    const std::optional<qint64> b = resolveTo(to);
    if (entry.exact) entry.exact = detail::namesCandle(from, a, candles) && detail::namesCandle(to, b, candles);
    entry.spans.push_back(a && b ? std::optional(std::pair{*a, *b}) : std::nullopt);
  }
  entry.key = detail::JovVisualIndexCandleKey::of(candles, usesTimestamps);
  return (spans_[items.identity()] = std::move(entry)).spans;
}

template <class T, class AnchorOf>
JovVisualIndexedSlice<T> JovVisualController::visibleIndexedItems(const JovVisualList<T>& items,
                                                                  std::span<const KLineEntity> candles,
                                                                  AnchorOf&& anchorOf, qint64 start, qint64 end) const {
  if (items.empty() || start >= end) return JovVisualIndexedSlice<T>::empty();
  std::shared_ptr<const JovVisualIndexedList<T>> list = indexedItemsFor(items, candles, anchorOf);
  const auto& sorted = list->places;
  const qint64 from = std::max<qint64>(start, 0);
  const auto lowerBound = [&sorted](qint64 target, qint64 lo) {
    const auto at = std::partition_point(sorted.begin() + lo, sorted.end(),
                                         [target](const auto& item) { return item.index < target; });
    return qint64(at - sorted.begin());
  };
  const qint64 lo = lowerBound(from, 0);
  const qint64 hi = lowerBound(std::max(from, end), lo);
  if (lo >= hi) return JovVisualIndexedSlice<T>::empty();
  return JovVisualIndexedSlice<T>{std::move(list), lo, hi};
}

}  // namespace kw
