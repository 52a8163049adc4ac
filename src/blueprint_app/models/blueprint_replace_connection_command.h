#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

namespace kw {

// Rewires the connections with the given id; the id itself stays (the given
// connection's own id is ignored).
class BlueprintReplaceConnectionCommand final : public BlueprintGraphEditCommand {
 public:
  BlueprintReplaceConnectionCommand(QString connectionId, BlueprintConnection connection, QString label = {});

  const QString& connectionId() const { return connectionId_; }
  const BlueprintConnection& connection() const { return connection_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  QString connectionId_;
  BlueprintConnection connection_;
};

}  // namespace kw
