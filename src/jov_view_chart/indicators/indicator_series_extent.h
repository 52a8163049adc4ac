#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace kw {

// The lowest and highest of the values taken; absent and NaN values are left out.
struct IndicatorSeriesExtent {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();

  void take(const std::optional<double>& value) {
    if (!value || std::isnan(*value)) return;
    low = std::min(low, *value);
    high = std::max(high, *value);
  }
  bool empty() const {
    return low == std::numeric_limits<double>::infinity() || high == -std::numeric_limits<double>::infinity();
  }
  // (high, low); none when nothing was taken.
  std::optional<JovPriceBounds> bounds() const {
    if (empty()) return std::nullopt;
    return JovPriceBounds{high, low};
  }

  // [start, start + count) clamped to a series of `length`; none when empty.
  static std::optional<std::pair<size_t, size_t>> range(qint64 start, qint64 count, size_t length) {
    const qint64 end = std::clamp(start + count, qint64(0), qint64(length));
    const qint64 begin = std::clamp(start, qint64(0), qint64(length));
    if (begin >= end) return std::nullopt;
    return std::pair{size_t(begin), size_t(end)};
  }
};

}  // namespace kw
