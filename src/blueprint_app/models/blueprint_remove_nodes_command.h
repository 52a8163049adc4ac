#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

#include <QSet>

namespace kw {

// Removes nodes and every connection that starts or ends at one of them.
class BlueprintRemoveNodesCommand final : public BlueprintGraphEditCommand {
 public:
  explicit BlueprintRemoveNodesCommand(QSet<QString> nodeIds, QString label = {});

  const QSet<QString>& nodeIds() const { return nodeIds_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  QSet<QString> nodeIds_;
};

}  // namespace kw
