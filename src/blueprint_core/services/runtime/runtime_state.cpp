/*
 * Makes a step's working map from the host's state, by copy or by move, and holds the out-of-line
 * writes of its texts.
 */
#include "blueprint_core/services/runtime/runtime_state.h"

#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "foundation/kept_map.h"

#include <utility>

namespace kw::runtime {

Value stepState(const Value& hostState) { return hostState.isMap() ? hostState.shallowCopy() : Value::map(); }

// Only a map is moved from; a value of another kind is left as it was.
Value stepState(Value&& hostState) { return hostState.isMap() ? std::move(hostState) : Value::map(); }

void detail::writeStateTextAt(Value& state, const Key& key, const QString& text, std::uint32_t& place) {
  // Written where the entry stands, or added last, as insert does.
  placedMember(state, key, place) = Value(text);
}

void writeStateText(Value& state, const Key& key, const QString& text) {
  // No place is kept between calls here, so the search starts from 0 each time.
  std::uint32_t place = 0;
  writeStateText(state, key, text, place);
}

}  // namespace kw::runtime
