#include "jov_view_chart/core/visuals/jov_visual_anchor.h"

#include <algorithm>

namespace kw {

std::optional<qint64> JovVisualAnchor::resolveIndex(std::span<const KLineEntity> candles) const {
  if (index) return index;
  if (!timestamp || candles.empty()) return std::nullopt;
  const qint64 target = *timestamp;
  const qint64 length = static_cast<qint64>(candles.size());
  qint64 low = 0;
  qint64 high = length - 1;
  while (low <= high) {
    const qint64 middle = low + (high - low) / 2;
    const qint64 at = candles[static_cast<size_t>(middle)].timestamp;
    if (at == target) return middle;
    if (at < target) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // high is now the last candle before the target (-1 if none), low the
  // first one after it (length if none).
  switch (snap) {
    case JovVisualAnchorSnap::left:
      return std::max<qint64>(high, 0);
    case JovVisualAnchorSnap::right:
      return std::min(low, length - 1);
    case JovVisualAnchorSnap::nearest: {
      const qint64 before = std::max<qint64>(high, 0);
      const qint64 after = std::min(low, length - 1);
      // Unsigned, so a target near the ends of the range cannot overflow.
      const auto distance = [&](qint64 i) {
        const qint64 at = candles[static_cast<size_t>(i)].timestamp;
        return at >= target ? quint64(at) - quint64(target) : quint64(target) - quint64(at);
      };
      // A tie goes to the earlier candle.
      return distance(after) < distance(before) ? after : before;
    }
    case JovVisualAnchorSnap::exact:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<qint64> JovVisualAnchorResolver::operator()(const JovVisualAnchor& anchor) {
  if (anchor.index || !anchor.timestamp || candles_.empty()) return anchor.resolveIndex(candles_);
  // Reading the candles' order walks them all, so short lists only search.
  if (!increasing_ && ++searched_ > kSearchesBeforeOrder) {
    const auto notAfter = [](const KLineEntity& a, const KLineEntity& b) { return a.timestamp >= b.timestamp; };
    increasing_ = std::adjacent_find(candles_.begin(), candles_.end(), notAfter) == candles_.end();
  }
  if (increasing_.value_or(false)) {
    for (const size_t at : {last_, last_ + 1}) {
      if (at < candles_.size() && candles_[at].timestamp == *anchor.timestamp) {
        last_ = at;
        return qint64(at);
      }
    }
    // A sparse list's next anchor lies a few candles on: galloping from the
    // last one finds the first candle not before it in a few steps. Times
    // that fall between candles are left to resolveIndex, for their snap.
    const qint64 target = *anchor.timestamp;
    if (last_ + 1 < candles_.size() && candles_[last_ + 1].timestamp < target) {
      size_t before = last_ + 1;  // the candle before the target
      size_t step = 1;
      size_t after = before + step;
      while (after < candles_.size() && candles_[after].timestamp < target) {
        before = after;
        step *= 2;
        after = before + step;
      }
      // The first candle not before the target is past `before` and at
      // `after` at the latest.
      const auto end = candles_.begin() + qsizetype(std::min(after + 1, candles_.size()));
      const auto first = std::lower_bound(candles_.begin() + qsizetype(before) + 1, end, target,
                                          [](const KLineEntity& c, qint64 t) { return c.timestamp < t; });
      if (first != end && first->timestamp == target) {
        last_ = size_t(first - candles_.begin());
        return qint64(last_);
      }
    }
  }
  const std::optional<qint64> found = anchor.resolveIndex(candles_);
  if (found && *found >= 0 && size_t(*found) < candles_.size()) last_ = size_t(*found);
  return found;
}

}  // namespace kw
