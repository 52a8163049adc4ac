#pragma once
// A node's output map kept by the run between its evaluations: a node that
// gives the same keys in the same order again refills it in place, so a
// step builds and frees no map for it. The engine lets go of what the
// values hold after each step (releaseHeldValues), so between steps a kept
// map holds no text or container, only its keys, flags and numbers.
#include "foundation/kept_map.h"
#include "foundation/value.h"

#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace kw::runtime {

class RuntimeOutputMap {
 public:
  explicit RuntimeOutputMap(Value& kept) : kept_(kept) {}
  // Equal to Value::object(entries).
  Value make(std::initializer_list<std::pair<QString, Value>> entries) {
    return make(std::span<const std::pair<QString, Value>>(entries.begin(), entries.size()));
  }
  Value make(std::span<const std::pair<QString, Value>> entries);
  // The kept map itself, for a producer that refills it through refillMap().
  Value& kept() const { return kept_; }

 private:
  Value& kept_;
};

// Value::object(entries), through the node's kept map when there is one.
Value outputMap(RuntimeOutputMap* output, std::initializer_list<std::pair<QString, Value>> entries);
Value outputMap(RuntimeOutputMap* output, std::span<const std::pair<QString, Value>> entries);
// The same over keys that are constants and values that stand elsewhere
// (`values` points at them): a node evaluated at every step makes no pair
// of copies per entry for it.
Value outputMap(RuntimeOutputMap* output, std::span<const QString> keys, std::span<const Value* const> values);

// Value::object({{key, value}}) for a node whose one output is a flag. With
// a kept map (a step that keeps its outputs) under copy-on-write, one map
// per key text and flag on the thread serves every such node, where each
// refilled its own: the two maps a key can give are read, never written.
Value boolOutputMap(RuntimeOutputMap* output, const QString& key, bool value);

// Makes `value` null. A number or flag holds nothing, and its life ends in
// line: an assignment would go out of line to destroy it.
inline void emptyValue(Value& value) noexcept {
  std::destroy_at(&value);
  std::construct_at(&value);
}

// Makes the null `slot` what `make` returns, built in the slot itself: the
// value comes from the maker's return (an evaluator's output map) with no
// moved-from holder left to destroy out of line. Should `make` throw, the
// slot is null again.
template <typename Make>
[[gnu::always_inline]] inline Value& constructInSlot(Value& slot, Make&& make) {
  try {
    ::new (static_cast<void*>(&slot)) Value(std::forward<Make>(make)());
  } catch (...) {
    ::new (static_cast<void*>(&slot)) Value();
    throw;
  }
  return slot;
}

// refillMap(kept, keys, values) for a kept map the engine let go of after
// the last step (releaseHeldValues): an entry left null takes its value by
// a copy alone, with nothing of the value it replaces to go through, where
// refillMap's general write reads both kinds for it.
inline Value refillReleasedMap(Value& kept, std::span<const QString> keys, std::span<const Value* const> values) {
  if (kept.isMap() && std::as_const(kept).asMap().size() == keys.size()) {
    const ValueMap& map = std::as_const(kept).asMap();
    size_t i = 0;
    while (i < keys.size() && sameKeyText(map.nth(i)->first, keys[i])) ++i;
    if (i == keys.size()) {
      // A null holds nothing to let go of. Without throwing, as the value's
      // own replacements in place: a copy that cannot be made (no memory
      // left) ends the program instead of leaving the entry unmade.
      const auto copyOverNull = [](Value& entry, const Value& value) noexcept {
        std::destroy_at(&entry);
        std::construct_at(&entry, value);
      };
      ValueMap& out = kept.mutableMap();
      for (i = 0; i < keys.size(); ++i) {
        Value& entry = out.nth(i).value();
        if (entry.isNull() && &entry != values[i]) {
          copyOverNull(entry, *values[i]);
        } else {
          refillEntry(entry, *values[i]);
        }
      }
      return kept;
    }
  }
  return refillMap(kept, keys, values);
}

// Empties the values of a kept map and keeps its keys.
void releaseOutputMap(Value& kept);

// Whether `value` holds anything beside itself (a container, a text, a
// secret or a big integer): null, a flag and a number hold nothing.
inline bool holdsAnything(const Value& value) {
  const Value::Kind kind = value.kind();
  return kind != Value::Kind::null && kind != Value::Kind::boolean && kind != Value::Kind::integer &&
         kind != Value::Kind::real;
}

// What the engine does to a node's kept map after a step: the values that
// hold anything are emptied, the keys stay, and so do the flags and numbers,
// which hold nothing and which the next refill writes in place (every refill
// writes every value: RuntimeOutputMap::make, the indicators' kernels). A
// map of numbers alone is only read.
inline void releaseHeldValues(Value& kept) {
  if (!kept.isMap()) return;
  const ValueMap& map = std::as_const(kept).asMap();
  size_t i = 0;
  while (i < map.size() && !holdsAnything(map.nth(i)->second)) ++i;
  if (i == map.size()) return;
  ValueMap& writable = kept.mutableMap();
  for (; i < writable.size(); ++i)
    if (Value& value = writable.nth(i).value(); holdsAnything(value)) emptyValue(value);
}

}  // namespace kw::runtime
