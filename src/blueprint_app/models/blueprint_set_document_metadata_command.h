#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"

namespace kw {

// Replaces the document's metadata. Compared as compact JSON text, so the
// same keys in another order count as a change.
class BlueprintSetDocumentMetadataCommand final : public BlueprintGraphEditCommand {
 public:
  // `metadata` is copied.
  explicit BlueprintSetDocumentMetadataCommand(const Value& metadata, QString label = {});

  const Value& metadata() const { return metadata_; }
  BlueprintDocumentPtr apply(const BlueprintDocumentPtr& document) const override;

 private:
  Value metadata_;
};

}  // namespace kw
