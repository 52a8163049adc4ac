#pragma once

#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_enums.h"

#include <QtGlobal>

#include <optional>
#include <span>

namespace kw {

// A time position of a scene item: a candle index, or a candle open time
// searched in the candle list. The producer sets exactly one of the two.
struct JovVisualAnchor {
  std::optional<qint64> index{};
  std::optional<qint64> timestamp{};  // epoch milliseconds
  JovVisualAnchorSnap snap = JovVisualAnchorSnap::nearest;

  static JovVisualAnchor atIndex(qint64 index) { return {.index = index}; }
  static JovVisualAnchor atTime(qint64 ms, JovVisualAnchorSnap snap = JovVisualAnchorSnap::nearest) {
    return {.timestamp = ms, .snap = snap};
  }

  // The candle the anchor denotes in a list sorted by time (oldest first).
  // An index is returned as it stands, even outside the list: callers filter
  // by range. A time between candles follows `snap`; one before the first or
  // after the last candle takes the edge candle (except `exact`). Nothing for
  // an anchor with neither field, or a time over an empty list.
  std::optional<qint64> resolveIndex(std::span<const KLineEntity> candles) const;

  bool operator==(const JovVisualAnchor&) const = default;
};

// Resolves the anchors of one item list over one candle list, answering as
// resolveIndex does. Lists hold their items in time order, so while the
// candles' open times strictly increase, an anchor at the open time of the
// candle last found or of the one after it takes that candle without a
// search (no other candle can hold that time), and a later time is searched
// from the candle last found onwards, in steps that double.
class JovVisualAnchorResolver {
 public:
  explicit JovVisualAnchorResolver(std::span<const KLineEntity> candles) : candles_(candles) {}

  std::optional<qint64> operator()(const JovVisualAnchor& anchor);

 private:
  static constexpr int kSearchesBeforeOrder = 16;

  std::span<const KLineEntity> candles_;
  std::optional<bool> increasing_;  // read once kSearchesBeforeOrder time anchors were searched
  int searched_ = 0;
  size_t last_ = 0;
};

}  // namespace kw
