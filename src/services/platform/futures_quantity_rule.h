#pragma once

#include "common/models/futures_quantity_check.h"
#include "foundation/value.h"

#include <functional>
#include <optional>

namespace kw {

// What an exchange's own futures quantity rule reads.
struct FuturesQuantityRuleInput {
  const FuturesQuantityCheck& check;
  // The record's parsed extra map (ConfigService::parseSymbolExtra).
  const Value& extra;
  // The quantity in base units, above 0.
  double base = 0;
  // The record's lot step in the unit the exchange's orders take, and the
  // base units in one contract where its orders count contracts.
  std::optional<double> orderStep;
  std::optional<double> contractValue;
};

// A filter map of the record's extra map ("LOT_SIZE"); anything but a map
// reads as empty.
inline Value extraFilter(const Value& extra, const char* key) {
  const Value value = extra.value(QString::fromLatin1(key));
  return value.isMap() ? value.shallowCopy() : Value::map();
}

// An exchange's own check of a futures quantity, for contracts the common
// step-and-minimum check does not fit; none where that check holds.
using FuturesQuantityRule =
    std::function<std::optional<FuturesQuantityValidationResult>(const FuturesQuantityRuleInput&)>;

}  // namespace kw
