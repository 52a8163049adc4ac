#pragma once
// A map entry looked for first at the place it stood the last time: a node
// reads the same state keys at every step, and the state keeps its entries
// in their order from step to step, so most reads end at one key compared
// (mostly by its text's block) instead of a hashed look-up. `place` is the
// reader's own, updated whenever the key stood elsewhere.
#include "foundation/kept_map.h"
#include "foundation/value.h"

#include <cstdint>
#include <iterator>

namespace kw::runtime {

namespace detail {
// What a missing entry reads as.
inline const Value& missing() {
  static const Value null;
  return null;
}
}  // namespace detail

namespace detail {
// placedGet past its first test: a hashed look-up (or Value::get for
// anything but a map), `place` updated where the key stands.
const Value& placedGetElsewhere(const Value& map, const Key& key, std::uint32_t& place);
}  // namespace detail

// map.get(key), looked for at `place` first. The key standing at its place
// is read in line (the nodes read a score of state keys at every step, most
// where they stood); the rest goes out of line.
[[gnu::always_inline]] inline const Value& placedGet(const Value& map, const Key& key, std::uint32_t& place) {
  if (map.isMap()) {
    const ValueMap& entries = map.asMap();
    if (place < entries.size()) {
      const auto at = entries.nth(place);
      if (sameKeyText(at->first, key.text())) return at->second;
    }
  }
  return detail::placedGetElsewhere(map, key, place);
}

namespace detail {
// placedMember past its first test: a hashed look-up in `entries`, the key
// inserted (as null) where it is missing, `place` updated where it stands.
Value& placedMemberElsewhere(ValueMap& entries, const Key& key, std::uint32_t& place);
}  // namespace detail

// map.member(key), looked for at `place` first: the key standing at its
// place is found in line, the rest goes out of line.
[[gnu::always_inline]] inline Value& placedMember(Value& map, const Key& key, std::uint32_t& place,
                                                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  ValueMap& entries = map.mutableMap(file, line);
  if (place < entries.size()) {
    auto at = entries.nth(place);
    if (sameKeyText(at->first, key.text())) return at.value();
  }
  return detail::placedMemberElsewhere(entries, key, place);
}

}  // namespace kw::runtime
