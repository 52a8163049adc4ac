/*
 * Finishes the look-ups whose key did not stand at its remembered place: a hashed search finds the
 * entry and its distance from the first becomes the new `place`. A read that finds nothing leaves
 * `place` as it was.
 */
#include "blueprint_core/services/runtime/runtime_placed_entry.h"

#include <iterator>

namespace kw::runtime::detail {

const Value& placedGetElsewhere(const Value& map, const Key& key, std::uint32_t& place) {
  if (!map.isMap()) return map.get(key);
  const ValueMap& entries = map.asMap();
  const auto it = entries.find(key.text(), key.hash());
  if (it == entries.end()) return missing();
  place = static_cast<std::uint32_t>(std::distance(entries.begin(), it));
  return it->second;
}

Value& placedMemberElsewhere(ValueMap& entries, const Key& key, std::uint32_t& place) {
  auto it = entries.find(key.text(), key.hash());
  if (it == entries.end()) it = entries.insert(std::make_pair(key.text(), Value())).first;
  place = static_cast<std::uint32_t>(std::distance(entries.begin(), it));
  return it.value();
}

}  // namespace kw::runtime::detail
