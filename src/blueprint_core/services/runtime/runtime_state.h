#pragma once

// The working state of one step. The host owns its map between steps; a
// step changes a copy of the top level only, so its cost grows with the
// number of keys, never with the bars: nested series, queues and the chart
// scene are shared with the host's map and some change in place.

#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "foundation/kept_map.h"
#include "foundation/value.h"

#include <cstdint>
#include <utility>

namespace kw::runtime {

// A new map holding the host's entries (the nested values shared); a value
// that is not a map gives an empty map.
Value stepState(const Value& hostState);
// The host gives its map up: reused as it is, without a copy.
Value stepState(Value&& hostState);

// Writes `text` under `key` unless the state holds that text already: the
// step's context entries stay the same from step to step, and writing one
// again would only replace it with its equal.
void writeStateText(Value& state, const Key& key, const QString& text);
// The same, the entry looked for first at `place` (see placedGet). Asked
// for a few context entries at every step, most of which hold the text:
// that test is in line at the caller (a call would cost as much as the
// test), the write out of line.
namespace detail {
void writeStateTextAt(Value& state, const Key& key, const QString& text, std::uint32_t& place);
}  // namespace detail
[[gnu::always_inline]] inline void writeStateText(Value& state, const Key& key, const QString& text,
                                                  std::uint32_t& place) {
  // Texts handed on from step to step share their block: most compares end
  // at the pointers.
  if (const Value& held = placedGet(std::as_const(state), key, place);
      held.isString() && sameKeyText(held.stringRef(), text))
    return;
  detail::writeStateTextAt(state, key, text, place);
}

}  // namespace kw::runtime
