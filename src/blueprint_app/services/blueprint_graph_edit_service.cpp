#include "blueprint_app/services/blueprint_graph_edit_service.h"

namespace kw {

BlueprintDocumentPtr BlueprintGraphEditService::execute(const BlueprintGraphEditCommand& command,
                                                        const BlueprintDocumentPtr& document, const Settle& settle) {
  BlueprintDocumentPtr next = command.apply(document);
  if (next == document) return document;
  if (settle) next = settle(next);
  history_.record(document, next);
  return next;
}

}  // namespace kw
