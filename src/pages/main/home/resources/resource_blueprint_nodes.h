#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "kit/widgets/tables/collapsible_tree_node.h"

#include <vector>

namespace kw {

class ResourceTreeHost;

// The blueprint root's children: the editable local folder and the
// read-only market folder, each with its documents or its placeholder.
std::vector<CollapsibleTreeNode> buildBlueprintFolderNodes(ResourceTreeHost& host,
                                                           const std::vector<BlueprintDocument>& local,
                                                           const std::vector<BlueprintDocument>& market);

}  // namespace kw
