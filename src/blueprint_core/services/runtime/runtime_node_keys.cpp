#include "blueprint_core/services/runtime/runtime_node_keys.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kw::runtime {

Key nodeKey(QString (*form)(const QString&), const QString& nodeId) {
  // A direct-mapped memo by the form and the id text's block: a plan's
  // nodes each find their keys in one slot, with no hash of the text. Two
  // keys on one slot take turns. The held id keeps its block from meaning
  // another id, so a long-lived thread stepping plan after plan reuses the
  // slots and never grows.
  struct Formed {
    QString (*form)(const QString&) = nullptr;
    QString id;  // held: see above
    Key key{QString()};
  };
  constexpr size_t kSlots = 1024;
  thread_local std::array<Formed, kSlots> kept;
  const auto block = reinterpret_cast<std::uintptr_t>(nodeId.constData());
  const auto formBits = reinterpret_cast<std::uintptr_t>(form);
  Formed& slot =
      kept[((block >> 4) ^ (block >> 14) ^ (formBits >> 4) ^ static_cast<std::uintptr_t>(nodeId.size())) % kSlots];
  if (slot.form == form && slot.id.constData() == nodeId.constData() && slot.id.size() == nodeId.size() &&
      !slot.id.isNull())
    return slot.key;
  slot = Formed{form, nodeId, Key(form(nodeId))};
  return slot.key;
}

}  // namespace kw::runtime
