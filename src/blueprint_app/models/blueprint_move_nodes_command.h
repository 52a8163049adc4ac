#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

#include <QPointF>
#include <QSet>

namespace kw {

// Moves nodes by one offset.
class BlueprintMoveNodesCommand final : public BlueprintGraphEditCommand {
 public:
  BlueprintMoveNodesCommand(QSet<QString> nodeIds, QPointF delta, QString label = {});

  const QSet<QString>& nodeIds() const { return nodeIds_; }
  QPointF delta() const { return delta_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  QSet<QString> nodeIds_;
  QPointF delta_;
};

}  // namespace kw
