#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "kit/widgets/tables/collapsible_tree_node.h"
#include "pages/window/backtest/back_test_page.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

class BlueprintController;
class ResourceTreeHost;

// The blueprint root's children: the editable local folder and the
// read-only market folder, each with its documents or its placeholder.
std::vector<CollapsibleTreeNode> buildBlueprintFolderNodes(ResourceTreeHost& host,
                                                           const std::vector<BlueprintDocument>& local,
                                                           const std::vector<BlueprintDocument>& market);

// The home chart a double-clicked blueprint is mounted on: its window key,
// interval, market type ("spot" or "futures") and symbol (upper case,
// without "-", "/" and "_").
struct BlueprintMountTarget {
  QString chartWindowKey;
  QString interval;
  QString marketType;
  QString symbol;

  bool operator==(const BlueprintMountTarget&) const = default;
};

// The active home chart as a mount target of the document; none without a
// board, an active chart, a symbol, or when the blueprint does not trade
// that chart's market.
std::optional<BlueprintMountTarget> focusedChartMountTarget(const BlueprintDocument& document);
// "spot" when the text reads spot in any case, else "futures".
QString normalizeMountMarketType(const QString& marketType);
// Whether the blueprint's market scope allows the market.
bool blueprintSupportsMountMarket(const BlueprintDocument& document, const QString& marketType);

// The quick backtest of a blueprint opened in the editor: the active
// blueprint's execution settings, its last replay symbol (else BTCUSDT) and
// the look-back range of its interval up to today.
BackTestLaunch quickBacktestLaunch(BlueprintController& editor, const BlueprintDocument& document, qint64 nowMs);

}  // namespace kw
