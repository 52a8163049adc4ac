#include "blueprint_core/services/runtime/runtime_output_map.h"

#include "foundation/kept_map.h"

namespace kw::runtime {

Value RuntimeOutputMap::make(std::span<const std::pair<QString, Value>> entries) { return refillMap(kept_, entries); }

Value outputMap(RuntimeOutputMap* output, std::initializer_list<std::pair<QString, Value>> entries) {
  return output ? output->make(entries) : Value::object(entries);
}

Value outputMap(RuntimeOutputMap* output, std::span<const std::pair<QString, Value>> entries) {
  if (output) return output->make(entries);
  Value fresh;
  return RuntimeOutputMap(fresh).make(entries);
}

void releaseOutputMap(Value& kept) {
  if (!kept.isMap()) return;
  ValueMap& map = kept.mutableMap();
  for (size_t i = 0; i < map.size(); ++i) emptyValue(map.nth(i).value());
}

}  // namespace kw::runtime
