#include "blueprint_app/models/blueprint_add_connections_command.h"

#include "foundation/scheduler.h"

#include <QSet>

namespace kw {

BlueprintAddConnectionsCommand::BlueprintAddConnectionsCommand(BlueprintConnectionList connections, QString label)
    : BlueprintGraphEditCommand(std::move(label)), connections_(std::move(connections)) {}

BlueprintDocumentPtr BlueprintAddConnectionsCommand::apply(const BlueprintDocumentPtr& document) const {
  if (connections_.empty()) return document;
  BlueprintConnectionList next = document->connections();
  QSet<QString> used;
  for (const BlueprintConnection& c : next) used.insert(c.id);
  bool added = false;
  for (const BlueprintConnection& c : connections_) {
    if (used.contains(c.id)) continue;
    used.insert(c.id);
    next.push_back(c);
    added = true;
  }
  if (!added) return document;
  return document->copyWith({.updatedAtMs = clock().nowMs(), .connections = std::move(next)});
}

}  // namespace kw
