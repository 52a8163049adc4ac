#pragma once
// A map its maker keeps between the times it makes it, refilled in place
// instead of built anew.
#include "foundation/value.h"

#include <span>
#include <utility>

namespace kw {

// Value::object(entries), made through `kept`: a map there with the same
// keys in the same order is refilled in place (under copy-on-write a map
// someone else still holds is copied first), so a maker that gives the same
// keys again builds and frees no map. `kept` then holds the result. With
// shared references a holder of the kept map sees the refill: there only a
// maker that knows nobody holds it may pass one.
inline Value refillMap(Value& kept, std::span<const std::pair<QString, Value>> entries) {
  if (kept.isMap() && kept.size() == static_cast<qsizetype>(entries.size())) {
    const ValueMap& map = std::as_const(kept).asMap();
    size_t i = 0;
    // Keys spelled by the same constant share their text: most checks end
    // at the pointers.
    while (i < entries.size() && QStringEqual{}(map.nth(i)->first, entries[i].first)) ++i;
    if (i == entries.size()) {
      ValueMap& out = kept.mutableMap();
      for (i = 0; i < entries.size(); ++i) out.nth(i).value() = entries[i].second;
      return kept;
    }
  }
  ValueMap map;
  map.reserve(entries.size());
  for (const auto& [key, value] : entries) map.insert_or_assign(key, value);
  kept = Value(std::move(map));
  return kept;
}

}  // namespace kw
