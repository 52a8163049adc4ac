#pragma once
// A node's inputs read one key at a time: what its input map would hold
// under that key, with no map made. The nodes that read their inputs only
// by key (the logic family but the formulas, which read variables, and the
// flow nodes that read a condition or nothing) take them so in a step whose
// sources all answer; the rest of the time they read their input map.
#include "foundation/value.h"

namespace kw::runtime {

class RuntimeNodeInputs {
 public:
  virtual ~RuntimeNodeInputs() = default;
  // The value under `key`, null when the map would have no such key.
  virtual const Value& get(const Key& key) const = 0;
};

// The input map's value under `key`, or the view's when there is one.
inline const Value& nodeInput(const Value& inputs, const RuntimeNodeInputs* view, const Key& key) {
  return view ? view->get(key) : inputs.get(key);
}

}  // namespace kw::runtime
