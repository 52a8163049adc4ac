#include "blueprint_app/services/blueprint_graph_edit_service.h"

namespace kw {

BlueprintDocumentPtr BlueprintGraphEditService::execute(const BlueprintGraphEditCommand& command,
                                                        const BlueprintDocumentPtr& document) {
  BlueprintDocumentPtr next = command.apply(document);
  if (next == document) return document;
  history_.record(document, next);
  return next;
}

}  // namespace kw
