#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

namespace kw {

// Pastes nodes and connections: each whose id is new is appended, the others
// are skipped. Nothing is renamed; a caller that pastes copies gives them
// fresh ids (and rewires their connections) first.
class BlueprintAddSubgraphCommand final : public BlueprintGraphEditCommand {
 public:
  BlueprintAddSubgraphCommand(BlueprintNodeList nodes, BlueprintConnectionList connections, QString label = {});

  const BlueprintNodeList& nodes() const { return nodes_; }
  const BlueprintConnectionList& connections() const { return connections_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  BlueprintNodeList nodes_;
  BlueprintConnectionList connections_;
};

}  // namespace kw
