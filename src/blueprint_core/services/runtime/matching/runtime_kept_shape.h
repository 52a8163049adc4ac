#pragma once
// Records made at every order with the same keys in the same order (an
// intent, its sizing entries, its JSON): each is a copy of a kept map of its
// keys, a shape, filled by place, so none of its keys is hashed again.
#include "foundation/value.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace kw::runtime {

// `keys` in this order, each under a null, with room for `room` entries
// more: a copy keeps its bucket count, so writes within the room never
// rehash it.
inline ValueMap keptShape(std::initializer_list<QString> keys, std::size_t room = 0) {
  ValueMap shape;
  shape.reserve(keys.size() + room);
  for (const QString& key : keys) shape.insert({key, Value()});
  return shape;
}

// A copy of `shape` with the values in its first places, in order.
template <typename... Values>
ValueMap filledShape(const ValueMap& shape, Values&&... values) {
  ValueMap filled(shape);
  std::size_t place = 0;
  ((filled.nth(place++).value() = std::forward<Values>(values)), ...);
  return filled;
}

}  // namespace kw::runtime
