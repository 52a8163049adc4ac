#include "exchanges/shared/answer_fields.h"

#include <unordered_map>

namespace kw::exchange_shared {

const Key& fieldKey(const char* name) {
  // By address, the text checked: a name that is no literal may share an
  // address with an earlier one.
  thread_local std::unordered_map<const char*, Key> keys;
  auto it = keys.find(name);
  if (it == keys.end()) {
    it = keys.emplace(name, Key(QString::fromLatin1(name))).first;
  } else if (it->second.text() != QLatin1StringView(name)) {
    it->second = Key(QString::fromLatin1(name));
  }
  return it->second;
}

Value fieldOf(const Value& map, const char* key) {
  const Value* found = map.isMap() ? map.find(fieldKey(key)) : nullptr;
  return found ? *found : Value();
}

Value firstPresent(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return {};
  for (const char* key : keys) {
    const Value* found = map.find(fieldKey(key));
    if (found && !found->isNull()) return *found;
  }
  return {};
}

const Value& firstPresentRef(const Value& map, std::initializer_list<const Key*> keys) {
  static const Value none;
  for (const Key* key : keys) {
    const Value* found = map.find(*key);
    if (found && !found->isNull()) return *found;
  }
  return none;
}

}  // namespace kw::exchange_shared
