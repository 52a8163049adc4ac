#pragma once
// A node's inputs read one key at a time: what its input map would hold
// under that key, with no map made. The nodes that read their inputs by key
// (the logic family but the formulas, which read variables, the flow nodes
// that read a condition or nothing, the market nodes, the trading nodes
// until they act, the risk nodes, which go by the keys, the indicators that
// read only their "series", and the chart nodes but the order plot
// templates) take them so in a step whose sources all answer; the rest of
// the time they read their input map. A port of several values is read from
// the input map, made when first asked.
#include "foundation/value.h"

#include <cstdint>
#include <vector>

namespace kw::runtime {

class RuntimeNodeInputs {
 public:
  virtual ~RuntimeNodeInputs() = default;
  // The value under `key`, null when the map would have no such key.
  virtual const Value& get(const Key& key) const = 0;
  // Where a key stood among a node's inputs: its place and the very text
  // of the key there (compared, never read), kept by a caller that asks
  // for the same key of the same node at every step.
  struct Place {
    std::uint32_t index = 0;
    const void* text = nullptr;
  };
  // get() read first at `place`, which is left where the key was found: a
  // view laid out as the node's input map answers a key still at its place
  // without hashing or comparing its text.
  virtual const Value& getPlaced(const Key& key, Place& place) const {
    (void)place;
    return get(key);
  }
  // The value wired to the key that stood at `place` (as getPlaced() left
  // it), read in line: a kernel's "series" at every step, with no call. Null
  // where the view has no wiring to read so (see setWiring), the key is no
  // longer there, its place is unwired or its wire did not answer in this
  // step; getPlaced() answers those. Only for a key the view answers from
  // its wires ("eventIn" given by the walk is not).
  const Value* placedWire(const Place& place) const {
    if (!wiring_.layout || !place.text || place.index >= wiring_.layout->size()) return nullptr;
    if (wiring_.layout->nth(place.index)->first.constData() != place.text) return nullptr;
    const int wire = wiring_.wires[place.index];
    return wire >= 0 ? (*wiring_.values)[static_cast<size_t>(wire)] : nullptr;
  }
  // get() for the one key a node reads at every step (an edge trigger's or
  // a branch's "condition"), read at the place the run keeps for the node,
  // when the view has one.
  virtual const Value& getKept(const Key& key) const { return get(key); }
  // The whole input map, made when first asked: for a node that reads it
  // as a map (a trading node about to act).
  virtual const Value& map() const = 0;
  // Whether `port` is among the map's "__connectedPorts" (the ports a data
  // wire reaches).
  virtual bool connected(const QString& port) const {
    static const Key kConnectedPorts{QStringLiteral("__connectedPorts")};
    const Value& ports = get(kConnectedPorts);
    if (!ports.isList()) return false;
    for (const Value& wired : ports.asList())
      if (wired.isString() && wired.stringRef() == port) return true;
    return false;
  }
  // A map with the input map's keys in its order (its values aside), when
  // the view knows them without making the map; else null.
  virtual const ValueMap* layout() const { return nullptr; }

 protected:
  // For a view that answers a wired key at place i of `layout` (a plan
  // entry's input template) with values[wires[i]] when that is not null, as
  // its getPlaced() does: placedWire() then reads it so. The three outlive
  // the view.
  void setWiring(const ValueMap* layout, const int* wires, const std::vector<const Value*>* values) {
    wiring_ = {layout, wires, values};
  }

 private:
  struct Wiring {
    const ValueMap* layout = nullptr;
    const int* wires = nullptr;
    const std::vector<const Value*>* values = nullptr;
  };
  Wiring wiring_;
};

// The input map's value under `key`, or the view's when there is one.
inline const Value& nodeInput(const Value& inputs, const RuntimeNodeInputs* view, const Key& key) {
  return view ? view->get(key) : inputs.get(key);
}

// nodeInput() for the one key the node reads at every step (see getKept).
inline const Value& keptNodeInput(const Value& inputs, const RuntimeNodeInputs* view, const Key& key) {
  return view ? view->getKept(key) : inputs.get(key);
}

}  // namespace kw::runtime
