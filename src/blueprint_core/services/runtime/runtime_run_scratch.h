#pragma once
// What the engine keeps beside the state between the steps of a run, so a
// step does not work out again what the last one left: the event queues'
// numbers, the prepared nodes' input maps and the candle midpoints. Each part checks itself
// before use (the queues against the state, the maps against the plan), so
// a state from elsewhere (restored, edited, another run's) is read afresh.
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"
#include "blueprint_core/services/runtime/nodes/runtime_node_inputs.h"
#include "blueprint_core/services/runtime/runtime_output_map.h"
#include "foundation/value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kw::runtime {

struct RuntimeNodeEntry;
struct RuntimePreparedContext;

struct RuntimeRunScratch {
  EventQueueIndex queues;
  // Per prepared node, its input map, refilled in place every step instead
  // of copied from the node's template; for the plan they were made for.
  std::weak_ptr<const RuntimePreparedContext> inputsPlan;
  std::vector<Value> inputs;  // by RuntimeNodeEntry::entrySlot
  // How each kept map is laid out: as the node's template (every source
  // answered), or, for a node whose sources do not all answer or that takes
  // several values on a port, as input collection laid it out for the
  // sources that answered, with where each of its slots comes from.
  struct InputFill {
    enum class From { wire, wires, fallback, symbol, connectedPorts } from = From::fallback;
    std::vector<size_t> wires;  // one for a single value, in wire order for several
    int type = 0;               // the BlueprintValueType of a fallback
  };
  struct InputLayout {
    enum class Kind { none, fromTemplate, answered } kind = Kind::none;
    std::uint64_t answered = 0;  // which wires' sources answered, bit by wire
    std::vector<InputFill> fills;
  };
  std::vector<InputLayout> layouts;  // by RuntimeNodeEntry::entrySlot
  // The entries whose kept input map a step used since the kept maps last
  // let go of their values: only those can hold any.
  std::vector<const RuntimeNodeEntry*> refilled;
  // The node outputs of the step being evaluated, by output slot.
  std::vector<Value> outputs;
  // Where each slot's output is read, by output slot: the slot itself, or
  // the output map a kernel node refilled where it is kept (outputMaps),
  // which its slot then does not hold a share of. Each points at its own
  // slot again after every step that pointed any elsewhere
  // (outputsReadKept: the plan's keptReadSlots are pointed back), and
  // whenever `outputs` is made anew.
  std::vector<const Value*> outputReads;
  bool outputsReadKept = false;
  // Per prepared node, the output map it refills in place (see
  // RuntimeOutputMap), holding no text or container between steps
  // (releaseHeldValues).
  std::vector<Value> outputMaps;  // by RuntimeNodeEntry::entrySlot
  // Per prepared node and data wire, where the port was found in its
  // source's outputs last: the key (held) and its place.
  struct PortSeen {
    QString key;
    // The entry's place as its offset in bytes from the first entry: read at
    // every wire of every step, where an index would be scaled first. None
    // (the most) until a look-up finds the port.
    std::size_t offset = std::numeric_limits<std::size_t>::max();
    // The wire's source output slot (RuntimeNodeEntry::WireInput::sourceSlot)
    // as the plan's wires were laid out with the plan (usePrepared), so the
    // wire loop reads one table; -1 (none, or not laid out) sends the wire
    // to the look-up by its entry's own wire facts.
    int slot = -1;
    // The value under `port` (`hash` its map hash) in `ports`, or null;
    // seen there for the next look-up. A map whose key at the place seen
    // last is still that very text (held, so its block cannot be another
    // text's) answers without a compare: the texts' own pointers are
    // compared.
    [[gnu::always_inline]] const Value* find(const ValueMap& ports, const QString& port, std::size_t hash) {
      if (const Value* value = standing(ports)) return value;
      const auto it = ports.find(port, hash);
      if (it == ports.end()) return nullptr;
      key = it->first;
      offset = static_cast<std::size_t>(it - ports.begin()) * sizeof(*ports.values_container().data());
      return &it->second;
    }
    // The value at the place seen last while its key still stands there,
    // or null; nothing is looked up.
    [[gnu::always_inline]] const Value* standing(const ValueMap& ports) const {
      // The place checked against the entries' extent in bytes: their
      // count would divide by an entry's size, at every wire of every step.
      // A place is only ever set together with its key, so the key needs no
      // check of its own: a key of no text found there (an empty key, the
      // port asked for) stands for any key of no text.
      const auto& entries = ports.values_container();
      const char* first = reinterpret_cast<const char*>(entries.data());
      const auto extent =
          static_cast<std::size_t>(reinterpret_cast<const char*>(entries.data() + entries.size()) - first);
      if (offset >= extent) return nullptr;
      using Entry = std::remove_cvref_t<decltype(*entries.data())>;
      const auto* at = reinterpret_cast<const Entry*>(first + offset);
      return at->first.data_ptr().data() == key.data_ptr().data() && at->first.size() == key.size() ? &at->second
                                                                                                    : nullptr;
    }
  };
  struct NodeSeen {
    // By data wire; sized for the entry's wires with the plan (usePrepared).
    std::vector<PortSeen> wires;
    // Where the one key the node reads at every step stood in its input
    // template last (RuntimeNodeInputs::getKept).
    RuntimeNodeInputs::Place key;
    // Where an order or strategy node's intent stood in its kept output
    // map last (placedGet).
    std::uint32_t intentPlace = 0;
  };
  std::vector<NodeSeen> ports;  // by RuntimeNodeEntry::entrySlot
  // Room for the wired values of any node of the plan, one per data wire
  // (sized with the plan): the node evaluated from its sources reads them
  // through its view while its evaluator runs.
  std::vector<const Value*> wireValues;
  // Per prepared node, which of the engine's evaluators computes it.
  std::vector<std::uint8_t> families;  // by RuntimeNodeEntry::entrySlot
  // The hlc3 and ohlc4 series of the candle windows last published, by the
  // windows they were computed from: a market node evaluated again in its
  // bar, or another one reading the same windows, computes them once. The
  // stamps and sizes the windows had tell whether later windows are the
  // same or moved on from them (a write into a stamped series ends its
  // lineage). Windows without a stamp are told only by being the very same:
  // those are held while the step runs (so none is freed and its block
  // reused by another window) and let go of after it; stamped ones are not
  // held, so that the window cache moves them on by the next bar in place.
  struct Midpoints {
    Value open, high, low, close;       // unstamped windows only; null between steps
    std::array<SeriesStamp, 4> stamps;  // of open, high, low and close
    std::array<std::size_t, 4> sizes{};
    Value hlc3, ohlc4;
  };
  std::vector<Midpoints> midpoints;  // the newest last, at most a few
  // Per event source of the plan's main graph, in the order a step asks
  // them (RuntimeGraphContext::eventSourceIds), laid out with the plan
  // (usePrepared): its entry's place among the graph's entries (-1: none),
  // and, for a bar source whose timeframe its node alone gives (an input
  // read from its template, else its parameter), that timeframe worked out
  // at the first step, with the state keys the source reads and writes and
  // where they stood last; or found there to give none, the run's interval
  // in the state then read at every step (as a timeframe from wired inputs
  // is worked out at every step).
  struct BarSource {
    QString timeframe;
    qint64 intervalMs = 0;
    Key bucket;
    Key timeframeKey;
    std::uint32_t bucketPlace = 0;
    std::uint32_t timeframePlace = 0;
  };
  struct EventSource {
    qsizetype entry = -1;
    std::optional<BarSource> bar;
    bool timeframeFromState = false;
  };
  std::vector<EventSource> eventSources;
  // After a step: the midpoints let go of their windows.
  void releaseMidpointWindows() {
    // In line: an assignment goes out of line for each.
    for (Midpoints& m : midpoints)
      for (Value* window : {&m.open, &m.high, &m.low, &m.close}) emptyValue(*window);
  }
};

}  // namespace kw::runtime
