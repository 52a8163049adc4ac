#include "blueprint_core/services/runtime/runtime_output_map.h"

namespace kw::runtime {

Value RuntimeOutputMap::make(std::span<const std::pair<QString, Value>> entries) {
  if (kept_.isMap() && kept_.size() == static_cast<qsizetype>(entries.size())) {
    const ValueMap& map = std::as_const(kept_).asMap();
    size_t i = 0;
    bool same = true;
    for (const auto& entry : entries) {
      // Keys spelled by the same constant share their text: most checks end
      // at the pointers.
      if (!QStringEqual{}(map.nth(i)->first, entry.first)) {
        same = false;
        break;
      }
      ++i;
    }
    if (same) {
      ValueMap& out = kept_.mutableMap();
      i = 0;
      for (const auto& entry : entries) out.nth(i++).value() = entry.second;
      return kept_;
    }
  }
  ValueMap map;
  map.reserve(entries.size());
  for (const auto& [key, value] : entries) map.insert_or_assign(key, value);
  kept_ = Value(std::move(map));
  return kept_;
}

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
  for (size_t i = 0; i < map.size(); ++i) map.nth(i).value() = Value();
}

}  // namespace kw::runtime
