#include "pages/main/home/resources/resource_blueprint_nodes.h"

namespace kw {

std::vector<CollapsibleTreeNode> buildBlueprintFolderNodes(ResourceTreeHost&, const std::vector<BlueprintDocument>&,
                                                           const std::vector<BlueprintDocument>&) {
  return {};
}

}  // namespace kw
