#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

namespace kw {

// Appends connections whose ids are new; the others are skipped silently.
// End points are not validated.
class BlueprintAddConnectionsCommand final : public BlueprintGraphEditCommand {
 public:
  explicit BlueprintAddConnectionsCommand(BlueprintConnectionList connections, QString label = {});

  const BlueprintConnectionList& connections() const { return connections_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  BlueprintConnectionList connections_;
};

}  // namespace kw
