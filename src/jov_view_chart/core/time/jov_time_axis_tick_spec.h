#pragma once

#include "jov_view_chart/core/time/jov_time_label_context.h"

namespace kw {

// Ticks every `step` units of the calendar.
struct JovTimeAxisTickSpec {
  JovTimeAxisUnit unit = JovTimeAxisUnit::minute;
  int step = 1;

  bool operator==(const JovTimeAxisTickSpec&) const = default;
};

}  // namespace kw
