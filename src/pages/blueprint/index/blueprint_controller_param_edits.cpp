// Node parameters from typed text, with their dynamic ports kept consistent.
#include "pages/blueprint/index/blueprint_controller.h"

#include "blueprint_app/models/blueprint_set_node_params_command.h"

namespace kw {

BlueprintGraphEditCommandPtr BlueprintController::buildNodeParamsChangeCommand(const BlueprintDocumentPtr&,
                                                                              const QString& nodeId,
                                                                              const Value& newParams,
                                                                              const QString& label) const {
  return std::make_shared<BlueprintSetNodeParamsCommand>(nodeId, newParams, label);
}

}  // namespace kw
