#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "kit/widgets/tables/collapsible_tree_node.h"
#include "pages/window/backtest/back_test_page.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

class BlueprintController;
class ResourceTreeHost;

// The blueprint root's children: the editable local folder and the
// read-only market folder, each with its documents or its placeholder.
std::vector<CollapsibleTreeNode> buildBlueprintFolderNodes(ResourceTreeHost& host,
                                                           const std::vector<BlueprintDocumentPtr>& local,
                                                           const std::vector<BlueprintDocumentPtr>& market);

// The active home chart as a mount target of the document; none without a
// board, an active chart, a symbol, or when the blueprint does not trade
// that chart's market.
std::optional<BlueprintMountTarget> focusedChartMountTarget(const BlueprintDocument& document);

}  // namespace kw
