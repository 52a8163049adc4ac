#include "blueprint_core/services/runtime/runtime_node_keys.h"

#include "blueprint_core/services/runtime/runtime_text_block_memo.h"
#include "foundation/thread_owned.h"

#include <cstdint>

namespace kw::runtime {

Key nodeKey(QString (*form)(const QString&), const QString& nodeId) {
  // A long-lived thread stepping plan after plan reuses the slots and never
  // grows.
  thread_local ThreadOwned<TextBlockMemo<Key, 1024>> kept;
  return kept->of(nodeId, reinterpret_cast<std::uintptr_t>(form), [&](const QString& id) { return Key(form(id)); });
}

}  // namespace kw::runtime
