/*
 * Keeps the edits of price cells in a hash of shared sessions: asking for one makes it when
 * needed, and dropping one gives up the store's reference alone, so another holder of the pointer
 * keeps its session alive.
 */
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell_store.h"

#include <algorithm>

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

void InlineTpSlCellStore::retainOnly(const QSet<QString>& identities) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    const InlineTpSlCellSession& session = *it.value();
    // An unknown identity is not enough: with bound 1 the session stays, with bound 0 and only
    // editing set it goes.
    if (!identities.contains(it.key()) && session.bound <= 0 && !session.submitting) {
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

bool InlineTpSlCellStore::holdsUnshownEdits() const {
  return std::any_of(sessions_.cbegin(), sessions_.cend(),
                     [](const std::shared_ptr<InlineTpSlCellSession>& s) { return s->bound <= 0; });
}

}  // namespace kw
