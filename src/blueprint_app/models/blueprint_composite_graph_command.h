#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

#include <vector>

namespace kw {

// Several commands as one undo step, applied in order.
class BlueprintCompositeGraphCommand final : public BlueprintGraphEditCommand {
 public:
  explicit BlueprintCompositeGraphCommand(std::vector<BlueprintGraphEditCommandPtr> commands, QString label = {});

  const std::vector<BlueprintGraphEditCommandPtr>& commands() const { return commands_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  std::vector<BlueprintGraphEditCommandPtr> commands_;
};

}  // namespace kw
