#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_node_instance.h"

namespace kw {

// Rewrites chart nodes of older documents into the current node types:
// combined "chart.text_shapes" nodes are split into "chart.shapes" and
// "chart.text" (their wires follow), and "chart.shapes" nodes that name their
// bar by "barsAgo" get an "offset". Applied to the document-level lists
// whenever a document is read; running it on its own output changes nothing.
class BlueprintLegacyChartMigration {
 public:
  struct Result {
    BlueprintNodeList nodes;
    BlueprintConnectionList connections;
  };

  static Result migrate(const BlueprintNodeList& nodes, const BlueprintConnectionList& connections);
};

}  // namespace kw
