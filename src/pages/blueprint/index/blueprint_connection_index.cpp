#include "pages/blueprint/index/blueprint_connection_index.h"

namespace kw {

void BlueprintConnectionIndex::refresh(const BlueprintDocumentPtr& document) {
  if (document == document_) return;
  document_ = document;
  byInput_.clear();
  if (!document) return;
  for (const BlueprintConnection& c : document->connections()) byInput_[{c.toNodeId, c.toPortKey}].push_back(&c);
}

const std::vector<const BlueprintConnection*>& BlueprintConnectionIndex::into(const QString& nodeId,
                                                                             const QString& portKey) const {
  static const std::vector<const BlueprintConnection*> none;
  const auto found = byInput_.constFind({nodeId, portKey});
  return found == byInput_.cend() ? none : *found;
}

}  // namespace kw
