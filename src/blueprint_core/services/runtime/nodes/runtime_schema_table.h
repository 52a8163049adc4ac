#pragma once
// A node family's table by schema id, asked on every evaluation of a node.
// A plan's node asks with the same id text each time, so the answer is kept
// by the text's block (the text is held, so no other text can take the
// block) and an id is hashed once per thread, not at every evaluation.
#include "foundation/value.h"

#include <QString>

#include <cstddef>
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
    struct Asked {
      const SchemaTable* table;
      const QChar* block;
      bool operator==(const Asked&) const = default;
    };
    struct AskedHash {
      size_t operator()(const Asked& a) const noexcept {
        return std::hash<const void*>{}(a.table) * 31 ^ std::hash<const void*>{}(a.block);
      }
    };
    struct Answer {
      QString id;  // held: see above
      const T* entry;
    };
    // Bounded: past this many ids the memo starts again.
    constexpr size_t kKept = 4096;
    thread_local std::unordered_map<Asked, Answer, AskedHash> answers;
    const Asked asked{this, schemaId.constData()};
    if (const auto it = answers.find(asked); it != answers.end() && it->second.id.size() == schemaId.size())
      return it->second.entry;
    const auto it = table_.find(schemaId);
    const T* entry = it == table_.end() ? nullptr : &it->second;
    if (answers.size() >= kKept) answers.clear();
    answers.insert_or_assign(asked, Answer{schemaId, entry});
    return entry;
  }

 private:
  std::unordered_map<QString, T, QStringHasher> table_;
};

}  // namespace kw::runtime
