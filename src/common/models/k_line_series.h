#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <memory>
#include <vector>

namespace kw {

// A chart's candles, oldest first. Every change publishes a new list and a
// published list is never altered, so a reader may keep the one it got.
using KLineSeries = std::shared_ptr<const std::vector<KLineEntity>>;

}  // namespace kw
