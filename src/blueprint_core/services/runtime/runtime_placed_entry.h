#pragma once
// A map entry looked for first at the place it stood the last time: a node
// reads the same state keys at every step, and the state keeps its entries
// in their order from step to step, so most reads end at one key compared
// (mostly by its text's block) instead of a hashed look-up. `place` is the
// reader's own, updated whenever the key stood elsewhere.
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

// map.get(key), looked for at `place` first.
inline const Value& placedGet(const Value& map, const Key& key, std::uint32_t& place) {
  if (map.isMap()) {
    const ValueMap& entries = map.asMap();
    if (place < entries.size()) {
      const auto at = entries.nth(place);
      if (QStringEqual{}(at->first, key.text())) return at->second;
    }
    const auto it = entries.find(key.text(), key.hash());
    if (it == entries.end()) return detail::missing();
    place = static_cast<std::uint32_t>(std::distance(entries.begin(), it));
    return it->second;
  }
  return map.get(key);
}

// map.member(key), looked for at `place` first.
inline Value& placedMember(Value& map, const Key& key, std::uint32_t& place, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE()) {
  ValueMap& entries = map.mutableMap(file, line);
  if (place < entries.size()) {
    auto at = entries.nth(place);
    if (QStringEqual{}(at->first, key.text())) return at.value();
  }
  auto it = entries.find(key.text(), key.hash());
  if (it == entries.end()) it = entries.insert(std::make_pair(key.text(), Value())).first;
  place = static_cast<std::uint32_t>(std::distance(entries.begin(), it));
  return it.value();
}

}  // namespace kw::runtime
