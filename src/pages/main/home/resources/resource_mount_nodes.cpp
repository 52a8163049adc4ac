#include "pages/main/home/resources/resource_mount_nodes.h"

namespace kw {

std::vector<BlueprintTradeMount> mountedBlueprintsForAccount(const Value&, const std::vector<BlueprintTradeMount>&,
                                                             const QString&) {
  return {};
}

CollapsibleTreeNode buildAccountMountedBlueprintNode(ResourceTreeHost&, const BlueprintTradeMount& mount) {
  return {.id = QStringLiteral("resource_account_mount_") + mount.id};
}

}  // namespace kw
