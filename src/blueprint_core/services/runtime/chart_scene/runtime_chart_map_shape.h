#pragma once
// The fixed keys of a map the chart writers make at every bar (a point, an
// anchor, a level, a table cell), hashed once: a map of the shape is a copy
// of the empty one, filled by position. The map is its own (a plain copy of
// the shape's map, whatever the sharing rule), with the keys in the order
// given, exactly as inserting them one by one would leave it.
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "foundation/value.h"

#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>

namespace kw::runtime {

// The chart writers' plain path, kept to compare scenes with: while one of
// these lives on a thread, its writers make every item anew instead of
// rewriting the item of an earlier bar in place.
class ChartItemsMadeAnew {
 public:
  ChartItemsMadeAnew() : previous_(active_) { active_ = true; }
  ~ChartItemsMadeAnew() { active_ = previous_; }
  ChartItemsMadeAnew(const ChartItemsMadeAnew&) = delete;
  ChartItemsMadeAnew& operator=(const ChartItemsMadeAnew&) = delete;
  static bool active() { return active_; }

 private:
  inline static thread_local bool active_ = false;
  bool previous_;
};

// Whether a writer may rewrite an item of an earlier bar in place: only
// with copy-on-write, where a container another holder shares is copied
// before the write (a build of shared references would show the write to
// every holder), and off the plain path.
inline bool chartItemsRewrittenInPlace() { return kw::detail::copiesOnWrite() && !ChartItemsMadeAnew::active(); }

// One field of a map being refilled, written as `field = Value(value)`
// would leave it: a real in place, and a flag or the very text the field
// already holds not written at all (most fields of a rewritten item keep
// their colour and style from bar to bar).
template <class V>
void refillChartField(Value& field, V&& value) {
  using T = std::remove_cvref_t<V>;
  if constexpr (std::is_same_v<T, double>) {
    field.assignReal(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!field.isBool() || field.toBool() != value) field = Value(value);
  } else if constexpr (std::is_same_v<T, QString>) {
    if (field.isString()) {
      const QString& held = field.stringRef();
      if (held.constData() == value.constData() && held.size() == value.size() && held.isNull() == value.isNull())
        return;
    }
    field = Value(std::forward<V>(value));
  } else {
    field = Value(std::forward<V>(value));
  }
}

// Whether `field` already reads as refillChartField(field, value) would
// leave it, to the bit (see sameValueBits; a text by its content). A kind
// of value not told here reads as a change.
template <class V>
bool chartFieldHolds(const Value& field, const V& value) {
  using T = std::remove_cvref_t<V>;
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>) {
    return sameValueBits(field, Value(value));
  } else if constexpr (std::is_same_v<T, QString>) {
    if (!field.isString()) return false;
    const QString& held = field.stringRef();
    return held.size() == value.size() && held.isNull() == value.isNull() &&
           (held.constData() == value.constData() || held == value);
  } else if constexpr (std::is_same_v<T, Value>) {
    return sameValueBits(field, value);
  } else {
    return false;
  }
}

class ChartMapShape {
 public:
  explicit ChartMapShape(std::initializer_list<const char*> keys) {
    empty_.reserve(keys.size());
    for (const char* key : keys) empty_.insert({QString::fromUtf8(key), Value()});
  }
  explicit ChartMapShape(std::span<const QString> keys) {
    empty_.reserve(keys.size());
    for (const QString& key : keys) empty_.insert({key, Value()});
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
  // The same map written into `slot`: in place when the slot already holds
  // a map of exactly these keys in this order (an item the shape made at an
  // earlier bar, which nobody else holds unless it was copied), else made
  // anew. An item rewritten at every bar, or a capped list's oldest point
  // taken for its newest, then costs no new map. Made anew too where
  // chartItemsRewrittenInPlace() says no.
  // A slot that already holds these very values is left as it is, so
  // that an item another holder still shares (a report on its way to the
  // editor) is not copied only to be written back unchanged.
  template <class... Values>
  void refill(Value& slot, Values&&... values) const {
    static_assert(sizeof...(Values) > 0);
    if (!chartItemsRewrittenInPlace() || !holdsShape(slot)) {
      slot = make(std::forward<Values>(values)...);
      return;
    }
    if (holdsValues(slot, values...)) return;
    ValueMap& map = slot.mutableMap();
    size_t at = 0;
    (refillChartField(map.nth(at++).value(), std::forward<Values>(values)), ...);
  }
  // refill() for values known only at run time, one for each key, moved
  // out of `values`.
  void refillFrom(Value& slot, std::span<Value> values) const {
    if (!chartItemsRewrittenInPlace() || !holdsShape(slot)) {
      ValueMap map = empty_;
      for (size_t at = 0; at < values.size(); ++at) map.nth(at).value() = std::move(values[at]);
      slot = Value(std::move(map));
      return;
    }
    ValueMap& map = slot.mutableMap();
    for (size_t at = 0; at < values.size(); ++at) map.nth(at).value() = std::move(values[at]);
  }
  size_t size() const { return empty_.size(); }
  // Whether `slot` holds a map of the shape whose fields already read as
  // refill() would leave them: a caller that finds so need not take the
  // item, or the list it stands in, for writing.
  template <class... Values>
  bool holds(const Value& slot, const Values&... values) const {
    return holdsShape(slot) && holdsValues(slot, values...);
  }

 private:
  template <class... Values>
  static bool holdsValues(const Value& slot, const Values&... values) {
    const auto& fields = slot.asMap().values_container();
    size_t at = 0;
    return (chartFieldHolds(fields[at++].second, values) && ...);
  }
  bool holdsShape(const Value& slot) const {
    if (!slot.isMap()) return false;
    const auto& keys = empty_.values_container();
    const auto& held = slot.asMap().values_container();
    if (held.size() != keys.size()) return false;
    for (size_t i = 0; i < keys.size(); ++i)
      if (!sameChartText(held[i].first, keys[i].first)) return false;
    return true;
  }

  ValueMap empty_;
};

}  // namespace kw::runtime
