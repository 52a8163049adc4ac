#pragma once
// A node family's table by schema id, asked on every evaluation of a node.
// A plan's node asks with the same id text each time, so the answer is kept
// by the text's block (the text is held, so no other text can take the
// block) and an id is hashed once per thread, not at every evaluation.
#include "foundation/value.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <utility>

namespace kw::runtime {

template <typename T>
class SchemaTable {
 public:
  SchemaTable(std::initializer_list<std::pair<const QString, T>> entries) : table_(entries) {}

  // The entry of `schemaId`, or null when the table has none.
  const T* find(const QString& schemaId) const {
    // A direct-mapped memo by the text's block: a plan's few dozen ids each
    // find their answer in one slot, with no hash of the text and no
    // bucket chain. Two ids on one slot take turns; the held text keeps the
    // block from meaning another id.
    struct Answer {
      const SchemaTable* table = nullptr;
      QString id;  // held: see above
      const T* entry = nullptr;
    };
    constexpr size_t kSlots = 512;
    thread_local std::array<Answer, kSlots> answers;
    const auto block = reinterpret_cast<std::uintptr_t>(schemaId.constData());
    Answer& slot = answers[((block >> 4) ^ (block >> 13) ^ reinterpret_cast<std::uintptr_t>(this)) % kSlots];
    if (slot.table == this && slot.id.constData() == schemaId.constData() && slot.id.size() == schemaId.size() &&
        !slot.id.isNull())
      return slot.entry;
    const auto it = table_.find(schemaId);
    const T* entry = it == table_.end() ? nullptr : &it->second;
    slot = Answer{this, schemaId, entry};
    return entry;
  }

 private:
  std::unordered_map<QString, T, QStringHasher> table_;
};

}  // namespace kw::runtime
