#pragma once

#include "common/models/depth_payload.h"
#include "foundation/value.h"

namespace kw {

// One price level of an order book.
struct DepthLevelModel {
  double price = 0.0;
  double qty = 0.0;

  // Reads an exchange's ["price", "qty"] pair (numbers or texts) or a map
  // with "price"/"p" and "qty"/"q". Throws kw::Error("Invalid depth level: ...")
  // for anything else.
  static DepthLevelModel fromAny(const Value& value);
  static DepthLevelModel fromAny(const DepthLevel& level) { return {level.price, level.qty}; }
  static DepthLevelModel fromAny(const DepthLevelModel& level) { return level; }

  Value toJson() const;

  bool operator==(const DepthLevelModel&) const = default;
};

}  // namespace kw
