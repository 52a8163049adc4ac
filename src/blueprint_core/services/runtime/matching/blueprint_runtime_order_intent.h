#pragma once
// An order an order node asked for, and after matching its outcome.
#include "foundation/value.h"
#include <QString>

namespace kw::runtime {

struct BlueprintRuntimeOrderIntent {
  QString intentId;
  QString sourceNodeId;
  QString symbol;
  QString side;  // "BUY" or "SELL"
  double qty = 0.0;
  double requestedPrice = 0.0;
  double fillPrice = 0.0;
  QString orderType;
  QString status;  // "INTENT" when collected, the outcome after matching
  QString reason;
  double realizedPnl = 0.0;
  double fee = 0.0;
  Value extra = Value::map();

  // The thirteen keys in member order, "extra" as the map itself.
  Value toJson() const;
  // The payload of its order update event: the same keys with "timeMs"
  // (the step's time) in place of "extra".
  Value updateJson(qint64 timeMs) const;
  // updateJson with "_seq" after "timeMs", null: the event as the order
  // update queue takes it, which numbers it in place instead of growing it.
  Value updateEvent(qint64 timeMs) const;
  // Throws kw::Error when a number or "extra" has the wrong kind.
  static BlueprintRuntimeOrderIntent fromJson(const Value& object);
};

}  // namespace kw::runtime
