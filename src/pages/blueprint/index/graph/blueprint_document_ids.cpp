#include "pages/blueprint/index/graph/blueprint_document_ids.h"

namespace kw {

const BlueprintDocumentIds::IdSet& BlueprintDocumentIds::Kept::of(
    const BlueprintDocumentPtr& other, const std::function<void(const BlueprintDocument&, IdSet&)>& fill) {
  if (other && document.lock() == other) return ids;
  document = other;
  ids.clear();
  if (other) fill(*other, ids);
  return ids;
}

const BlueprintDocumentIds::IdSet& BlueprintDocumentIds::nodeIds(const BlueprintDocumentPtr& document) {
  return nodes_.of(document, [](const BlueprintDocument& of, IdSet& ids) {
    ids.reserve(of.nodes().size());
    for (const BlueprintNodePtr& node : of.nodes()) ids.insert(node->id());
  });
}

const BlueprintDocumentIds::IdSet& BlueprintDocumentIds::connectionIds(const BlueprintDocumentPtr& document) {
  return connections_.of(document, [](const BlueprintDocument& of, IdSet& ids) {
    ids.reserve(of.connections().size());
    for (const BlueprintConnection& connection : of.connections()) ids.insert(connection.id);
  });
}

}  // namespace kw
