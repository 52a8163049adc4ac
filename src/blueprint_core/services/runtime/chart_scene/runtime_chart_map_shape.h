#pragma once
// The fixed keys of a map the chart writers make at every bar (a point, an
// anchor, a level, a table cell), hashed once: a map of the shape is a copy
// of the empty one, filled by position. The map is its own (a plain copy of
// the shape's map, whatever the sharing rule), with the keys in the order
// given, exactly as inserting them one by one would leave it.
#include "foundation/value.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace kw::runtime {

// The same kind and the same value, so that both print the same text:
// reals bit for bit (0.0 and -0.0 print apart), maps with the same keys in
// the same order, lists item by item.
inline bool sameChartValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::real: {
      const double x = a.toDouble();
      const double y = b.toDouble();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Value::Kind::map: {
      if (a.sameRef(b)) return true;
      const ValueMap& x = a.asMap();
      const ValueMap& y = b.asMap();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (i->first != j->first || !sameChartValue(i->second, j->second)) return false;
      return true;
    }
    case Value::Kind::list: {
      if (a.sameRef(b)) return true;
      const ValueList& x = a.asList();
      const ValueList& y = b.asList();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!sameChartValue(x[i], y[i])) return false;
      return true;
    }
    default: return a == b;
  }
}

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
  // Whether `map` is what make(values...) would build, by sameChartValue:
  // a writer that finds it there need not build and write it again.
  template <class... Values>
  bool holds(const Value& map, const Values&... values) const {
    static_assert(sizeof...(Values) > 0);
    if (!map.isMap() || map.asMap().size() != empty_.size()) return false;
    auto at = map.asMap().begin();
    auto key = empty_.begin();
    const auto same = [&](const Value& value) {
      const bool equal = at->first == key->first && sameChartValue(at->second, value);
      ++at;
      ++key;
      return equal;
    };
    return (same(Value(values)) && ...);
  }
  size_t size() const { return empty_.size(); }

 private:
  ValueMap empty_;
};

}  // namespace kw::runtime
