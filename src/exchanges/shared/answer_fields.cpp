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

QStringList splitIdList(const QString& text) {
  const auto separates = [](QChar c) {
    return c == u',' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
  };
  QStringList ids;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size() || separates(text.at(i));
    if (!end && start < 0) start = i;
    if (end && start >= 0) {
      ids.append(text.mid(start, i - start));
      start = -1;
    }
  }
  return ids;
}

}  // namespace kw::exchange_shared
