#include "foundation/literal_key.h"

#include <memory>
#include <unordered_map>

namespace kw {

const Key& literalKey(const char* literal) {
  thread_local std::unordered_map<const char*, std::unique_ptr<Key>> keys;
  std::unique_ptr<Key>& key = keys[literal];
  if (!key) key = std::make_unique<Key>(literal);
  return *key;
}

}  // namespace kw
