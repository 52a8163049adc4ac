#include "blueprint_core/services/runtime/runtime_output_map.h"

#include "foundation/kept_map.h"

#include <array>
#include <vector>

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

Value outputMap(RuntimeOutputMap* output, std::span<const QString> keys, std::span<const Value* const> values) {
  if (output) return refillReleasedMap(output->kept(), keys, values);
  Value fresh;
  return refillMap(fresh, keys, values);
}

Value boolOutputMap(RuntimeOutputMap* output, const QString& key, bool value) {
  if (!output || !kw::detail::copiesOnWrite()) return outputMap(output, {{key, value}});
  struct Shared {
    QString key;
    std::array<Value, 2> maps;  // false, true
  };
  // The nodes give a handful of key texts, each spelled by one constant:
  // most look-ups end at the text's block, looked for first among all of
  // them (each text stands once), so that the other keys' texts are not
  // compared on the way.
  thread_local std::vector<Shared> shared;
  for (const Shared& s : shared)
    if (s.key.constData() == key.constData() && s.key.size() == key.size()) return s.maps[value];
  for (const Shared& s : shared)
    if (s.key == key) return s.maps[value];
  const Shared& made = shared.emplace_back(Shared{key, {Value::object({{key, false}}), Value::object({{key, true}})}});
  return made.maps[value];
}

void releaseOutputMap(Value& kept) {
  if (!kept.isMap()) return;
  ValueMap& map = kept.mutableMap();
  for (size_t i = 0; i < map.size(); ++i) emptyValue(map.nth(i).value());
}

}  // namespace kw::runtime
