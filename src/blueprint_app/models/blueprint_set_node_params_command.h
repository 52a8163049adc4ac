#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

namespace kw {

// Replaces a node's whole parameter map. A matching node always counts as a
// change, even when the map is equal.
class BlueprintSetNodeParamsCommand final : public BlueprintGraphEditCommand {
 public:
  // `params` is copied.
  BlueprintSetNodeParamsCommand(QString nodeId, const Value& params, QString label = {});

  const QString& nodeId() const { return nodeId_; }
  const Value& params() const { return params_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  QString nodeId_;
  Value params_;
};

}  // namespace kw
