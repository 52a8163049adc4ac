#include "pages/main/home/data_list/widgets/inline_tp_sl_cell_store.h"

namespace kw {

std::shared_ptr<InlineTpSlCellSession> InlineTpSlCellStore::session(const QString& identity) {
  auto it = sessions_.find(identity);
  if (it == sessions_.end()) it = sessions_.insert(identity, std::make_shared<InlineTpSlCellSession>());
  return it.value();
}

void InlineTpSlCellStore::releaseIdle(const QString& identity) {
  const auto it = sessions_.find(identity);
  if (it != sessions_.end() && !it.value()->busy()) sessions_.erase(it);
}

}  // namespace kw
