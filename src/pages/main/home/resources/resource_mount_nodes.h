#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "foundation/value.h"
#include "kit/widgets/tables/collapsible_tree_node.h"

#include <QString>

#include <vector>

namespace kw {

class ResourceTreeHost;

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
