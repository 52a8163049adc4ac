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
  // Identities: the first non-blank of the alias keys, trimmed, as the
  // snapshot's records read them.
  QString accountKey() const;
  QString platform() const;  // upper-cased
  QString symbol() const;    // normalised pair
  QString orderId() const;
  QString clientOrderId() const;
  QString algoId() const;
  QString clientAlgoId() const;
  QString groupKey() const;
  QString positionSide() const;  // in the row's own case
  QString orderPriceText() const;
  // The take-profit's order price before its trigger; the stop-loss's
  // trigger before its order price.
  QString takeProfitPriceText() const;
  QString stopLossPriceText() const;
};

}  // namespace kw
