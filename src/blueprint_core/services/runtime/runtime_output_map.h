#pragma once
// A node's output map kept by the run between its evaluations: a node that
// gives the same keys in the same order again refills it in place, so a
// step builds and frees no map for it. The engine empties the values after
// each step, so a kept map holds nothing between steps.
#include "foundation/value.h"

#include <initializer_list>
#include <memory>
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

// Empties the values of a kept map and keeps its keys.
void releaseOutputMap(Value& kept);

}  // namespace kw::runtime
