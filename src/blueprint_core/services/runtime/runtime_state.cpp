#include "blueprint_core/services/runtime/runtime_state.h"

namespace kw::runtime {

Value stepState(const Value& hostState) { return hostState.isMap() ? hostState.shallowCopy() : Value::map(); }

Value stepState(Value&& hostState) { return hostState.isMap() ? std::move(hostState) : Value::map(); }

}  // namespace kw::runtime
