#pragma once
// A node's inputs read one key at a time: what its input map would hold
// under that key, with no map made. The nodes that read their inputs by key
// (the logic family but the formulas, which read variables, the flow nodes
// that read a condition or nothing, the market nodes, the trading nodes
// until they act, and the risk nodes, which go by the keys) take them so in a step whose sources all answer; the rest
// of the time they read their input map.
#include "foundation/value.h"

namespace kw::runtime {

class RuntimeNodeInputs {
 public:
  virtual ~RuntimeNodeInputs() = default;
  // The value under `key`, null when the map would have no such key.
  virtual const Value& get(const Key& key) const = 0;
  // The whole input map, made when first asked: for a node that reads it
  // as a map (a trading node about to act).
  virtual const Value& map() const = 0;
  // A map with the input map's keys in its order (its values aside), when
  // the view knows them without making the map; else null.
  virtual const ValueMap* layout() const { return nullptr; }
};

// The input map's value under `key`, or the view's when there is one.
inline const Value& nodeInput(const Value& inputs, const RuntimeNodeInputs* view, const Key& key) {
  return view ? view->get(key) : inputs.get(key);
}

}  // namespace kw::runtime
