#include "jov_view_chart/core/visuals/jov_visual_controller.h"

#include "foundation/diagnostics.h"
#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

namespace kw {
namespace detail {

JovVisualIndexCandleKey JovVisualIndexCandleKey::of(std::span<const KLineEntity> candles, bool usesTimestamps) {
  JovVisualIndexCandleKey key;
  key.candles = candles.data();
  key.length = qint64(candles.size());
  if (!candles.empty()) {
    key.firstTimestamp = candles.front().timestamp;
    key.lastTimestamp = candles.back().timestamp;
  }
  key.usesTimestamps = usesTimestamps;
  return key;
}

}  // namespace detail

namespace {

// A running minimum and maximum of the values that contributed.
class RangeAccumulator {
 public:
  void add(double v) {
    if (!min_ || v < *min_) min_ = v;
    if (!max_ || v > *max_) max_ = v;
  }
  std::optional<JovPriceBounds> bounds() const {
    if (!min_ || !max_) return std::nullopt;
    return JovPriceBounds{*max_, *min_};
  }

 private:
  std::optional<double> min_;
  std::optional<double> max_;
};

// The lists a scene's nodes hold, for membership tests: an open-addressed
// table of their identities in one vector (a scene holds hundreds of lists;
// a set would allocate for each, and sorting them costs more than placing
// them).
class ShownLists {
 public:
  explicit ShownLists(const std::vector<JovVisualNodePtr>& nodes) {
    size_t size = 16;
    while (size < 2 * nodes.size()) size *= 2;
    slots_.assign(size, nullptr);
    for (const JovVisualNodePtr& node : nodes) {
      const void* list = node->listIdentity();
      if (!list) continue;
      for (size_t at = placeOf(list);; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at] == list) break;
        if (!slots_[at]) {
          slots_[at] = list;
          break;
        }
      }
    }
  }
  bool contains(const void* list) const {
    if (!list) return false;
    for (size_t at = placeOf(list);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == list) return true;
      if (!slots_[at]) return false;
    }
  }

 private:
  // The address mixed once: storage addresses share their low bits.
  size_t placeOf(const void* list) const {
    const quint64 h = quint64(reinterpret_cast<quintptr>(list)) * 0x9e3779b97f4a7c15ull;
    return size_t(h >> 32) & (slots_.size() - 1);
  }

  std::vector<const void*> slots_;
};

}  // namespace

void JovVisualController::setScene(JovVisualScenePtr scene) {
  JovVisualSceneLimits::Result limited = JovVisualSceneLimits::apply(scene);
  // A strategy's scenes come frame after frame, each a little further on:
  // a limit is told the first time one of them reaches it, not each frame.
  if (limited.trim.reachesBeyond(reported_)) {
    debugPrint(limited.trim.describe());
    reported_ = reported_.merged(limited.trim);
  }
  scene_ = std::move(limited.scene);
  orderNodes();
  keepIndexesOfShownLists();
  ++revision_;
  changed_.emit();
}

void JovVisualController::clear() {
  // The strategy stopped or restarted: its next scenes tell their limits anew.
  reported_ = {};
  if (scene_->layers.empty()) return;
  setScene(JovVisualScene::empty());
}

namespace {

// Writes a node over a list in place: a node the last scene had at the
// same place (most of a step's) is not taken again. In line: it is called
// for every node of every scene, twice.
[[gnu::always_inline]] inline void putNode(std::vector<JovVisualNodePtr>& list, size_t& at,
                                           const JovVisualNodePtr& node) {
  if (at == list.size()) {
    list.push_back(node);
  } else if (list[at] != node) {
    list[at] = node;
  }
  ++at;
}

}  // namespace

void JovVisualController::orderNodes() {
  // Paint order is layer zIndex, then node zIndex, then scene order; it
  // follows from the z-indexes alone, so the order of the last scene serves
  // a scene whose nodes carry the same ones (a playback step mostly swaps
  // nodes for new ones in the same places).
  std::vector<std::pair<int, int>>& by = orderScratch_;
  by.clear();
  std::vector<const JovVisualNodePtr*> nodes;
  size_t count = 0;
  for (const JovVisualLayer& layer : scene_->layers) count += layer.visible ? layer.nodes.size() : 0;
  nodes.reserve(count);
  for (const JovVisualLayer& layer : scene_->layers) {
    if (!layer.visible) continue;
    for (const JovVisualNodePtr& node : layer.nodes) {
      nodes.push_back(&node);
      by.emplace_back(layer.zIndex, node->zIndex());
    }
  }
  if (by != orderedBy_) {
    order_.resize(by.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = quint32(i);
    const auto before = [&by](quint32 a, quint32 b) { return std::tie(by[a], a) < std::tie(by[b], b); };
    // A scene whose layers and nodes share their z-indexes is in order already.
    if (!std::is_sorted(order_.begin(), order_.end(), before)) std::sort(order_.begin(), order_.end(), before);
    std::swap(orderedBy_, by);
  }
  size_t sortedAt = 0;
  size_t canvasAt = 0;
  size_t tablesAt = 0;
  for (const quint32 at : order_) {
    const JovVisualNodePtr& node = *nodes[at];
    putNode(sorted_, sortedAt, node);
    if (!node->visible()) continue;
    if (node->isTable()) {
      putNode(tables_, tablesAt, node);
    } else {
      putNode(canvas_, canvasAt, node);
    }
  }
  sorted_.erase(sorted_.begin() + qsizetype(sortedAt), sorted_.end());
  canvas_.erase(canvas_.begin() + qsizetype(canvasAt), canvas_.end());
  tables_.erase(tables_.begin() + qsizetype(tablesAt), tables_.end());
}

// A list the new scene still holds is the same list (lists never change
// in place), so its sorted index and resolved spans stay; the others go.
void JovVisualController::keepIndexesOfShownLists() {
  inherited_.clear();
  if (indexes_.empty() && spans_.empty()) return;
  const ShownLists shown(sorted_);
  const auto isShown = [&shown](const void* list) { return shown.contains(list); };
  // The earlier list is alive while locked, so the index found under its
  // address is its own.
  for (const JovVisualListOrigin& origin : scene_->origins) {
    if (origin.count == 0 || indexes_.contains(origin.list) || !isShown(origin.list)) continue;
    const std::shared_ptr<const void> earlier = origin.earlier.lock();
    const auto found = earlier ? indexes_.find(earlier.get()) : indexes_.end();
    if (found == indexes_.end()) continue;
    inherited_[origin.list] = InheritedIndex{found->second, origin.at, origin.from, origin.count};
  }
  const auto hidden = [&isShown](const auto& entry) { return !isShown(entry.first); };
  std::erase_if(indexes_, hidden);
  std::erase_if(spans_, hidden);
}

const JovVisualController::CandleGeneration& JovVisualController::nextGeneration(
    std::span<const KLineEntity> candles) const {
  CandleGeneration& now = generation_;
  // How far the open times stay the previous ones (those need no write,
  // and grow when the previous ones all grew), then the new ones kept for
  // the next generation, each looked at once.
  const size_t count = candles.size();
  const size_t common = std::min(count, now.times.size());
  const bool grew = now.number > 0 && now.increasing;
  bool increasing = true;
  size_t shared = 0;
  for (; shared < common; ++shared) {
    const qint64 time = candles[shared].timestamp;
    if (now.times[shared] != time) break;
    if (!grew && shared > 0 && now.times[shared - 1] >= time) increasing = false;
  }
  now.times.resize(count);
  for (size_t i = shared; i < count; ++i) {
    const qint64 time = candles[i].timestamp;
    if (i > 0 && now.times[i - 1] >= time) increasing = false;
    now.times[i] = time;
  }
  now.key = detail::JovVisualIndexCandleKey::of(candles, true);
  ++now.number;
  now.sharedWithPrevious = shared;
  now.increasing = increasing;
  return now;
}

bool JovVisualController::hasCanvasContent() const { return !visibleCanvasNodes().empty(); }

int JovVisualController::requiredIndicatorPaneCount() const {
  int count = 0;
  for (const JovVisualNodePtr& node : visibleCanvasNodes()) {
    const JovVisualPaneTarget& pane = node->pane();
    if (pane.kind == JovVisualPaneKind::indicator && pane.index && *pane.index >= 0) {
      count = std::max(count, *pane.index + 1);
    }
  }
  return count;
}

bool JovVisualController::hasTables() const { return !tables().empty(); }

JovVisualSpanEnds JovVisualController::valuesAtVisibleEnds(qint64 i1, double v1, qint64 i2, double v2, qint64 start,
                                                           qint64 end) {
  const qint64 lo = std::min(i1, i2);
  const qint64 hi = std::max(i1, i2);
  const qint64 a = std::clamp(start, lo, hi);
  const qint64 b = std::clamp(end - 1, lo, hi);
  if (i1 == i2) return {a, v2, b, v2};
  const auto at = [&](qint64 x) { return v1 + (v2 - v1) * double(x - i1) / double(i2 - i1); };
  return {a, at(a), b, at(b)};
}

template <class Visit>
void JovVisualController::walkPane(const JovVisualPaneTarget& pane, Visit&& visit) const {
  for (const JovVisualNodePtr& node : visibleCanvasNodes()) {
    if (node->pane() == pane) std::visit(visit, node->body());
  }
}

namespace {

// The walk shared by the widening and the auxiliary ranges: `widening`
// picks which side of each node's bounds flag it adds.
struct RangeWalk {
  const JovVisualController& controller;
  std::span<const KLineEntity> candles;
  qint64 start;
  qint64 end;
  bool widening;
  RangeAccumulator& range;

  // Whether a two-anchor item's candles both resolve and meet the range.
  bool visible(const std::optional<std::pair<qint64, qint64>>& span) const {
    return span && JovVisualController::spanIntersects(span->first, span->second, start, end);
  }

  void operator()(const JovVisualPlotNode& node) const {
    if (!widening) return;
    for (const auto& it : controller.visibleIndexedItems(node.points, candles, start, end).window()) {
      range.add(it.item->value);
    }
  }
  void operator()(const JovVisualFillNode& node) const {
    if (node.affectsBounds != widening) return;
    for (const auto& it : controller.visibleIndexedItems(node.points, candles, start, end).window()) {
      range.add(it.item->upper);
      range.add(it.item->lower);
    }
  }
  void operator()(const JovVisualTextShapeNode& node) const {
    if (!widening || !node.affectsBounds) return;
    for (const auto& it : controller.visibleIndexedItems(node.items, candles, start, end).window()) {
      range.add(it.item->value);
    }
  }
  void operator()(const JovVisualBoxNode& node) const {
    if (node.affectsBounds != widening) return;
    const auto& spans = controller.resolvedSpans(node.boxes, candles, [](const JovVisualBoxItem& box) {
      return std::pair<const JovVisualAnchor&, const JovVisualAnchor&>(box.left, box.right);
    });
    for (size_t i = 0; i < spans.size(); ++i) {
      if (!visible(spans[i])) continue;
      range.add(node.boxes[i].top);
      range.add(node.boxes[i].bottom);
    }
  }
  void operator()(const JovVisualLineNode& node) const {
    if (node.affectsBounds != widening) return;
    const auto& spans = controller.resolvedSpans(node.lines, candles, [](const JovVisualLineSegment& segment) {
      return std::pair<const JovVisualAnchor&, const JovVisualAnchor&>(segment.start, segment.end);
    });
    for (size_t i = 0; i < spans.size(); ++i) {
      const JovVisualLineSegment& segment = node.lines[i];
      const auto& span = spans[i];
      if (!visible(span)) continue;
      const JovVisualSpanEnds ends = JovVisualController::valuesAtVisibleEnds(
          span->first, segment.startValue, span->second, segment.endValue, start, end);
      range.add(ends.startValue);
      range.add(ends.endValue);
    }
  }
  void operator()(const JovVisualLevelNode& node) const {
    for (const JovVisualLevelLine& level : node.levels) {
      if (level.affectsBounds != widening) continue;
      if (!level.fullWidth) {
        const std::optional<qint64> a = level.start ? level.start->resolveIndex(candles) : std::nullopt;
        const std::optional<qint64> b = level.end ? level.end->resolveIndex(candles) : std::nullopt;
        if (!JovVisualController::spanIntersects(a.value_or(start), b.value_or(end - 1), start, end)) continue;
      }
      range.add(level.value);
    }
  }
  void operator()(const JovVisualBarColorNode&) const {}
  void operator()(const JovVisualBackgroundNode&) const {}
  void operator()(const JovVisualTableNode&) const {}
};

}  // namespace

std::optional<JovPriceBounds> JovVisualController::boundsForVisibleRange(std::span<const KLineEntity> candles,
                                                                         qint64 start, qint64 end,
                                                                         const JovVisualPaneTarget& pane) const {
  RangeAccumulator range;
  walkPane(pane, RangeWalk{*this, candles, start, end, true, range});
  return range.bounds();
}

std::optional<JovPriceBounds> JovVisualController::priceBoundsForVisibleRange(std::span<const KLineEntity> candles,
                                                                              qint64 start, qint64 end) const {
  return boundsForVisibleRange(candles, start, end, JovVisualPaneTarget::main());
}

std::optional<JovPriceBounds> JovVisualController::auxiliaryBoundsForPane(std::span<const KLineEntity> candles,
                                                                          qint64 start, qint64 end,
                                                                          const JovVisualPaneTarget& pane) const {
  RangeAccumulator range;
  walkPane(pane, RangeWalk{*this, candles, start, end, false, range});
  const std::optional<JovPriceBounds> bounds = range.bounds();
  if (!bounds) return std::nullopt;
  const double height = bounds->max - bounds->min;
  const double pad = std::abs(height) >= 1e-9 ? 0.08 * std::abs(height) : std::max(0.08 * std::abs(bounds->max), 1.0);
  return JovPriceBounds{bounds->max + pad, bounds->min - pad};
}

std::map<qint64, JovVisualBarStyle> JovVisualController::buildMainBarStyleMap(std::span<const KLineEntity> candles,
                                                                              qint64 start, qint64 end) const {
  std::map<qint64, JovVisualBarStyle> styles;
  for (const JovVisualNodePtr& node : sortedNodes()) {
    const auto* bars = node->as<JovVisualBarColorNode>();
    if (!bars || !node->visible() || node->pane().kind != JovVisualPaneKind::main) continue;
    for (const auto& it : visibleIndexedItems(bars->points, candles, start, end).window()) {
      const auto [at, added] = styles.try_emplace(it.index, JovVisualBarStyle::empty());
      at->second = at->second.merge(it.item->style);
    }
  }
  return styles;
}

}  // namespace kw
