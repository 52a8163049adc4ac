#include "blueprint_core/services/runtime/runtime_state.h"

#include <utility>

namespace kw::runtime {

Value stepState(const Value& hostState) { return hostState.isMap() ? hostState.shallowCopy() : Value::map(); }

Value stepState(Value&& hostState) { return hostState.isMap() ? std::move(hostState) : Value::map(); }

void writeStateText(Value& state, const Key& key, const QString& text) {
  const Value& held = std::as_const(state).get(key);
  if (!held.isString() || held.stringRef() != text) state.insert(key, text);
}

}  // namespace kw::runtime
