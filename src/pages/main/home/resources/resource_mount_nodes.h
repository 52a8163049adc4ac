#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "foundation/value.h"
#include "kit/widgets/tables/collapsible_tree_node.h"

#include <QHash>
#include <QString>

#include <vector>

namespace kw {

class ResourceTreeHost;

// The mounts of one mount list by the accounts they hang under: built once
// per tree rebuild, so that each account looks up its candidates instead of
// comparing itself with every mount. The list must outlive the index.
class AccountMountIndex {
 public:
  explicit AccountMountIndex(const std::vector<BlueprintTradeMount>& mounts);
  // The account's mounts in display order; currentAccountKey as below.
  std::vector<BlueprintTradeMount> forAccount(const Value& account, const QString& currentAccountKey) const;

 private:
  const std::vector<BlueprintTradeMount>* mounts_;
  QHash<QString, std::vector<int>> byBucket_;  // mounts with an account key, by its match bucket
  std::vector<int> keyless_;                   // mounts without one
};

// The mounts that hang under an account (a map of the account list), in
// display order; currentAccountKey is the logged-in account's key, empty
// when there is none.
std::vector<BlueprintTradeMount> mountedBlueprintsForAccount(const Value& account,
                                                             const std::vector<BlueprintTradeMount>& mounts,
                                                             const QString& currentAccountKey);

// The node of one mounted strategy under its account.
CollapsibleTreeNode buildAccountMountedBlueprintNode(ResourceTreeHost& host, const BlueprintTradeMount& mount);

// The node's title: name, two spaces, symbol, " / ", market label.
QString mountedBlueprintTitle(const BlueprintTradeMount& mount);

}  // namespace kw
