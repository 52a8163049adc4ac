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

// The quick backtest of a blueprint opened in the editor: the active
// blueprint's execution settings, its last replay symbol (else BTCUSDT) and
// the look-back range of its interval up to today.
BackTestLaunch quickBacktestLaunch(BlueprintController& editor, const BlueprintDocument& document, qint64 nowMs);

}  // namespace kw
