#pragma once

#include "foundation/value.h"

namespace kw {

// One row of the order service's lists (an open order or a position) as
// the trade-line rules read it: the neutral string-keyed row, unchanged.
struct TradeLineEntity {
  Value row;
};

}  // namespace kw
