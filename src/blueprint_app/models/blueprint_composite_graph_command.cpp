#include "blueprint_app/models/blueprint_composite_graph_command.h"

namespace kw {

BlueprintCompositeGraphCommand::BlueprintCompositeGraphCommand(std::vector<BlueprintGraphEditCommandPtr> commands,
                                                               QString label)
    : BlueprintGraphEditCommand(std::move(label)), commands_(std::move(commands)) {}

BlueprintDocumentPtr BlueprintCompositeGraphCommand::apply(const BlueprintDocumentPtr& document) const {
  // Each changing part stamps the time itself; when none changes anything
  // the very same document comes back.
  BlueprintDocumentPtr current = document;
  for (const BlueprintGraphEditCommandPtr& command : commands_) current = command->apply(current);
  return current;
}

}  // namespace kw
