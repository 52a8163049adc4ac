#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// One row of the order service's lists (an open order or a position) as
// the trade-line rules read it: the neutral string-keyed row, unchanged.
struct TradeLineEntity {
  Value row;

  // Over a shallow copy taken now, so later list changes never reach it.
  static TradeLineEntity fromRaw(const Value& raw) { return {raw.isMap() ? raw.shallowCopy() : Value::map()}; }
  // A new copy the caller may change; the entity stays as it was.
  Value toMutableMap() const { return row.isMap() ? row.shallowCopy() : Value::map(); }
  QString accountKey() const;
  QString platform() const;  // upper-cased
  // The first non-blank of each one's keys, trimmed; "" when none.
  QString positionSide() const;
  QString takeProfitPriceText() const;
  QString stopLossPriceText() const;
  QString orderPriceText() const;
};

}  // namespace kw
