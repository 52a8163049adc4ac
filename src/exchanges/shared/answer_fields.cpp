#include "exchanges/shared/answer_fields.h"

namespace kw::exchange_shared {

Value firstPresent(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return {};
  for (const char* key : keys) {
    Value v = map.value(QString::fromLatin1(key));
    if (!v.isNull()) return v;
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
