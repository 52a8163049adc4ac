#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

namespace kw {

// Appends nodes; ids are not compared.
class BlueprintAddNodesCommand final : public BlueprintGraphEditCommand {
 public:
  explicit BlueprintAddNodesCommand(BlueprintNodeList nodes, QString label = {});

  const BlueprintNodeList& nodes() const { return nodes_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  BlueprintNodeList nodes_;
};

}  // namespace kw
