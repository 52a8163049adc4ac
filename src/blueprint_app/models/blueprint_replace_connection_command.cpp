/*
 * Points existing connections at new ends by editing a copy of the document's connection list, and
 * makes a new document only when an end or the flow kind really differs.
 */
#include "blueprint_app/models/blueprint_replace_connection_command.h"

#include "foundation/scheduler.h"

namespace kw {

BlueprintReplaceConnectionCommand::BlueprintReplaceConnectionCommand(QString connectionId,
                                                                     BlueprintConnection connection, QString label)
    : BlueprintGraphEditCommand(std::move(label)),
      connectionId_(std::move(connectionId)),
      connection_(std::move(connection)) {}

BlueprintDocumentPtr BlueprintReplaceConnectionCommand::apply(const BlueprintDocumentPtr& document) const {
  bool changed = false;
  // A copy, because the loop writes into its elements while the given document must stay as it is.
  BlueprintConnectionList next = document->connections();
  for (BlueprintConnection& c : next) {
    if (c.id != connectionId_) continue;
    const bool same = c.fromNodeId == connection_.fromNodeId && c.fromPortKey == connection_.fromPortKey &&
                      c.toNodeId == connection_.toNodeId && c.toPortKey == connection_.toPortKey &&
                      c.flowKind == connection_.flowKind;
    if (same) continue;
    // Built with connectionId_ rather than connection_.id, so anything that refers to the
    // connection by id still finds it.
    c = BlueprintConnection{connectionId_,        connection_.fromNodeId, connection_.fromPortKey,
                            connection_.toNodeId, connection_.toPortKey,  connection_.flowKind};
    changed = true;
  }
  if (!changed) return document;
  return document->copyWith({.updatedAtMs = clock().nowMs(), .connections = std::move(next)});
}

}  // namespace kw
