#pragma once
// A node family's table by schema id, asked on every evaluation of a node.
// A plan's node asks with the same id text each time, so the answer is kept
// by the text's block (the text is held, so no other text can take the
// block) and an id is hashed once per thread, not at every evaluation.
#include "blueprint_core/services/runtime/runtime_text_block_memo.h"
#include "foundation/thread_owned.h"
#include "foundation/value.h"

#include <QString>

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
    thread_local ThreadOwned<TextBlockMemo<const T*, 512>> answers;
    return answers->of(schemaId, reinterpret_cast<std::uintptr_t>(this), [&](const QString& id) -> const T* {
      const auto it = table_.find(id);
      return it == table_.end() ? nullptr : &it->second;
    });
  }
  // The entry of `schemaId`, or a value-initialised T (a null evaluator)
  // when the table has none.
  T valueOf(const QString& schemaId) const {
    const T* found = find(schemaId);
    return found ? *found : T{};
  }

 private:
  std::unordered_map<QString, T, QStringHasher> table_;
};

// The place of `schemaId` in a family's list of (schema id, evaluator)
// pairs, or -1 when it has none: asked once per node of a plan, so a scan
// of the ids does.
template <typename List>
int schemaPlace(const List& list, const QString& schemaId) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].first == schemaId) return static_cast<int>(i);
  return -1;
}

}  // namespace kw::runtime
