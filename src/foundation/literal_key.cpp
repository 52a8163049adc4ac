#include "foundation/literal_key.h"

#include "foundation/thread_owned.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kw {

namespace {

// An open-addressed table by the literal's address: a look-up is a multiply
// and, almost always, one compare. The few literals past its load limit go
// to a node map.
struct LiteralKeys {
  static constexpr int kBits = 10;
  static constexpr size_t kSlots = size_t{1} << kBits;
  static constexpr size_t kLimit = kSlots / 2;

  struct Slot {
    const char* literal = nullptr;
    const Key* key = nullptr;
  };

  const Key& find(const char* literal) {
    const auto address = reinterpret_cast<std::uintptr_t>(literal);
    size_t i = static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    for (;;) {
      Slot& slot = slots[i];
      if (slot.literal == literal) return *slot.key;
      if (slot.literal == nullptr) break;
      i = (i + 1) & (kSlots - 1);
    }
    if (used >= kLimit) {
      std::unique_ptr<Key>& key = overflow[literal];
      if (!key) key = std::make_unique<Key>(literal);
      return *key;
    }
    owned.push_back(std::make_unique<Key>(literal));
    slots[i] = {literal, owned.back().get()};
    ++used;
    return *owned.back();
  }

  std::array<Slot, kSlots> slots{};
  size_t used = 0;
  std::vector<std::unique_ptr<Key>> owned;
  std::unordered_map<const char*, std::unique_ptr<Key>> overflow;
};

}  // namespace

const Key& literalKey(const char* literal) {
  thread_local ThreadOwned<LiteralKeys> keys;
  return keys->find(literal);
}

}  // namespace kw
