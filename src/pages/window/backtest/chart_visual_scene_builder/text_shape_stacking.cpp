// Text-shape markers of different nodes on the same candle, price and side
// are pushed apart so they do not cover each other.
#include "pages/window/backtest/chart_visual_scene_builder/chart_visual_scene_builder.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace kw {
namespace detail {
namespace {

// Reals in a total order: -0.0 before 0.0, NaN after every number.
inline int compareReals(double a, double b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? 1 : -1);
  if (a < b) return -1;
  if (b < a) return 1;
  const bool aNegative = std::signbit(a);
  if (aNegative != std::signbit(b)) return aNegative ? -1 : 1;
  return 0;
}

// Where a marker stands: its candle, pane, price (or bar extreme) and side.
struct TextShapeGroupKey {
  JovVisualPaneKind paneKind = JovVisualPaneKind::main;
  int paneIndex = 0;
  bool byTime = false;  // the slot is a candle time, not a candle index
  qint64 slot = 0;
  QString extrema;  // empty: the marker stacks by its value key
  bool finiteValue = true;  // every non-finite price shares one key
  qint64 valueKey = 0;
  int direction = 1;

  bool operator==(const TextShapeGroupKey&) const = default;
};

struct TextShapeGroupKeyHash {
  size_t operator()(const TextShapeGroupKey& key) const noexcept {
    return qHashMulti(0, static_cast<int>(key.paneKind), key.paneIndex, key.byTime, key.slot, key.extrema,
                      key.finiteValue, key.valueKey, key.direction);
  }
};

struct TextShapeLayoutItem {
  const QString* nodeId = nullptr;
  qsizetype itemIndex = 0;
  int direction = 1;
  double offset = 0.0;
  double halfExtent = 0.0;
  bool isText = false;

  double startDistanceFromBar() const { return offset * direction - halfExtent; }
  double endDistanceFromBar() const { return offset * direction + halfExtent; }
};

struct TextShapeLayoutBlock {
  const QString* key = nullptr;
  std::vector<TextShapeLayoutItem> items;

  double minVisibleDistanceFromBar() const {
    if (items.empty()) return 0.0;
    double smallest = items.front().startDistanceFromBar();
    for (const TextShapeLayoutItem& item : items) {
      const double distance = item.startDistanceFromBar();
      if (compareReals(distance, smallest) < 0) smallest = distance;
    }
    return smallest;
  }
  double maxVisibleDistanceFromBar() const {
    if (items.empty()) return 0.0;
    double largest = items.front().endDistanceFromBar();
    for (const TextShapeLayoutItem& item : items) {
      const double distance = item.endDistanceFromBar();
      if (compareReals(distance, largest) > 0) largest = distance;
    }
    return largest;
  }
  double representativeVisibleDistanceFromBar() const { return minVisibleDistanceFromBar(); }
};

}  // namespace
}  // namespace detail

namespace {

using detail::compareReals;
using detail::TextShapeGroupKey;
using detail::TextShapeLayoutBlock;
using detail::TextShapeLayoutItem;

constexpr double kBlockGapPx = 5.0;

struct AnchorSlot {
  bool byTime = false;
  qint64 value = 0;
};

std::optional<AnchorSlot> textShapeRenderedAnchorSlot(const JovVisualAnchor& anchor,
                                                      std::span<const KLineEntity> candles) {
  if (anchor.index) return AnchorSlot{false, *anchor.index};
  if (!anchor.timestamp) return std::nullopt;
  if (candles.empty()) return AnchorSlot{true, *anchor.timestamp};
  const std::optional<qint64> index = anchor.resolveIndex(candles);
  if (!index) return std::nullopt;
  if (*index >= 0 && *index < static_cast<qint64>(candles.size())) {
    return AnchorSlot{true, candles[static_cast<size_t>(*index)].timestamp};
  }
  return AnchorSlot{true, *anchor.timestamp};
}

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

bool compareTextShapeLayoutBlock(const TextShapeLayoutBlock& a, const TextShapeLayoutBlock& b) {
  if (const int order =
          compareReals(a.representativeVisibleDistanceFromBar(), b.representativeVisibleDistanceFromBar())) {
    return order < 0;
  }
  return *a.key < *b.key;
}

struct NodeItemKey {
  QString nodeId;
  qsizetype itemIndex = 0;
  bool operator==(const NodeItemKey&) const = default;
};

struct NodeItemKeyHash {
  size_t operator()(const NodeItemKey& key) const noexcept { return qHashMulti(0, key.nodeId, key.itemIndex); }
};

}  // namespace

std::vector<JovVisualLayer> ChartVisualSceneBuilder::normalizeTextShapeScene(std::vector<JovVisualLayer> layers,
                                                                             std::span<const KLineEntity> candles) {
  std::vector<std::vector<TextShapeLayoutItem>> groups;
  std::unordered_map<TextShapeGroupKey, size_t, detail::TextShapeGroupKeyHash> groupOf;
  TextShapeGroupKey key;
  for (const JovVisualLayer& layer : layers) {
    for (const JovVisualNodePtr& node : layer.nodes) {
      const auto* shapes = node->as<JovVisualTextShapeNode>();
      if (!shapes) continue;
      const JovVisualPaneTarget& pane = node->pane();
      key.paneKind = pane.kind;
      key.paneIndex = pane.kind == JovVisualPaneKind::indicator ? pane.index.value_or(0) : 0;
      for (size_t i = 0; i < shapes->items.size(); ++i) {
        const JovVisualTextShapeItem& item = shapes->items[i];
        const std::optional<AnchorSlot> slot = textShapeRenderedAnchorSlot(item.anchor, candles);
        if (!slot) continue;
        const double offset = item.yOffsetPx;
        const int direction = !std::isnan(offset) && std::signbit(offset) ? -1 : 1;
        key.byTime = slot->byTime;
        key.slot = slot->value;
        key.extrema = item.barExtremaPlacement ? item.barExtremaPlacement->trimmed().toLower() : QString();
        const auto [finite, scaled] = key.extrema.isEmpty() ? valueKey(item.value) : std::pair<bool, qint64>{true, 0};
        key.finiteValue = finite;
        key.valueKey = scaled;
        key.direction = direction;
        auto [found, added] = groupOf.try_emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[found->second].push_back({.nodeId = &node->id(),
                                         .itemIndex = static_cast<qsizetype>(i),
                                         .direction = direction,
                                         .offset = offset,
                                         .halfExtent = estimateTextShapeHalfExtentPx(item.shape, item.size),
                                         .isText = item.shape == JovVisualTextShape::text});
      }
    }
  }

  std::unordered_map<NodeItemKey, double, NodeItemKeyHash> offsets;
  std::vector<TextShapeLayoutBlock> blocks;
  for (std::vector<TextShapeLayoutItem>& group : groups) {
    blocks.clear();
    for (const TextShapeLayoutItem& item : group) {
      auto block = std::find_if(blocks.begin(), blocks.end(),
                                [&](const TextShapeLayoutBlock& b) { return b.key == item.nodeId || *b.key == *item.nodeId; });
      if (block == blocks.end()) block = blocks.insert(blocks.end(), TextShapeLayoutBlock{item.nodeId, {}});
      block->items.push_back(item);
    }
    for (TextShapeLayoutBlock& block : blocks) {
      std::stable_sort(block.items.begin(), block.items.end(), compareTextShapeLayoutItem);
    }
    std::stable_sort(blocks.begin(), blocks.end(), compareTextShapeLayoutBlock);
    std::optional<double> previousEnd;
    for (const TextShapeLayoutBlock& block : blocks) {
      const double shift =
          previousEnd ? std::max(0.0, *previousEnd + kBlockGapPx - block.minVisibleDistanceFromBar()) : 0.0;
      const int blockDirection = block.items.empty() ? 1 : block.items.front().direction;
      for (const TextShapeLayoutItem& item : block.items) {
        offsets[NodeItemKey{*item.nodeId, item.itemIndex}] = (item.offset * item.direction + shift) * blockDirection;
      }
      previousEnd = block.maxVisibleDistanceFromBar() + shift;
    }
  }
  if (offsets.empty()) return layers;

  for (JovVisualLayer& layer : layers) {
    for (JovVisualNodePtr& node : layer.nodes) {
      const auto* shapes = node->as<JovVisualTextShapeNode>();
      if (!shapes) continue;
      std::optional<std::vector<JovVisualTextShapeItem>> moved;
      for (size_t i = 0; i < shapes->items.size(); ++i) {
        const auto found = offsets.find(NodeItemKey{node->id(), static_cast<qsizetype>(i)});
        if (found == offsets.end()) continue;
        const double current = shapes->items[i].yOffsetPx;
        const double next = found->second;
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
  return layers;
}

}  // namespace kw
