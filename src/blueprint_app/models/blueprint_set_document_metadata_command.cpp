/*
 * Swaps in a whole new metadata map, with no merging of old keys, and hands back the same document
 * when both maps write out as the same JSON text.
 */
#include "blueprint_app/models/blueprint_set_document_metadata_command.h"

#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

namespace kw {

// Anything but a map becomes an empty map, so a null value here clears the metadata.
BlueprintSetDocumentMetadataCommand::BlueprintSetDocumentMetadataCommand(const Value& metadata, QString label)
    : BlueprintGraphEditCommand(std::move(label)),
      metadata_(metadata.isMap() ? metadata.deepCopy() : Value::map()) {}

BlueprintDocumentPtr BlueprintSetDocumentMetadataCommand::apply(const BlueprintDocumentPtr& document) const {
  if (json::write(document->metadata()) == json::write(metadata_)) return document;
  return document->copyWith({.updatedAtMs = clock().nowMs(), .metadata = metadata_});
}

}  // namespace kw
