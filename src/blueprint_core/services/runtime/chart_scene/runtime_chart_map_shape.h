#pragma once
// The fixed keys of a map the chart writers make at every bar (a point, an
// anchor, a level, a table cell), hashed once: a map of the shape is a copy
// of the empty one, filled by position. The map is its own (a plain copy of
// the shape's map, whatever the sharing rule), with the keys in the order
// given, exactly as inserting them one by one would leave it.
#include "foundation/value.h"

#include <initializer_list>
#include <utility>

namespace kw::runtime {

class ChartMapShape {
 public:
  explicit ChartMapShape(std::initializer_list<const char*> keys) {
    empty_.reserve(keys.size());
    for (const char* key : keys) empty_.insert({QString::fromUtf8(key), Value()});
  }
  // The values in the order of the keys, one for each.
  template <class... Values>
  Value make(Values&&... values) const {
    static_assert(sizeof...(Values) > 0);
    ValueMap map = empty_;
    size_t at = 0;
    ((map.nth(at++).value() = Value(std::forward<Values>(values))), ...);
    return Value(std::move(map));
  }
  size_t size() const { return empty_.size(); }

 private:
  ValueMap empty_;
};

}  // namespace kw::runtime
