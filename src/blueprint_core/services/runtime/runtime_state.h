#pragma once

// The working state of one step. The host owns its map between steps; a
// step changes a copy of the top level only, so its cost grows with the
// number of keys, never with the bars: nested series, queues and the chart
// scene are shared with the host's map and some change in place.

#include "foundation/value.h"

#include <cstdint>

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
// The same, the entry looked for first at `place` (see placedGet).
void writeStateText(Value& state, const Key& key, const QString& text, std::uint32_t& place);

}  // namespace kw::runtime
