#include "blueprint_app/models/blueprint_remove_connections_command.h"

#include "foundation/scheduler.h"

namespace kw {

BlueprintRemoveConnectionsCommand::BlueprintRemoveConnectionsCommand(QSet<QString> connectionIds, QString label)
    : BlueprintGraphEditCommand(std::move(label)), connectionIds_(std::move(connectionIds)) {}

BlueprintDocumentPtr BlueprintRemoveConnectionsCommand::apply(const BlueprintDocumentPtr& document) const {
  if (connectionIds_.isEmpty()) return document;
  BlueprintConnectionList next;
  for (const BlueprintConnection& c : document->connections()) {
    if (!connectionIds_.contains(c.id)) next.push_back(c);
  }
  if (next.size() == document->connections().size()) return document;
  return document->copyWith({.updatedAtMs = clock().nowMs(), .connections = std::move(next)});
}

}  // namespace kw
