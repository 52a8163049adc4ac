#pragma once
// Canvas inputs for the pure tests of wires and the minimap: a body cache
// over catalog schemas, without the canvas body.

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_geometry.h"

#include <memory>

namespace kw::test {

inline BlueprintDocumentPtr handBuiltDocument(BlueprintNodeList nodes) {
  return BlueprintDocument::create({.id = QStringLiteral("bp"),
                                    .name = QStringLiteral("Doc"),
                                    .version = QStringLiteral("1.0.0"),
                                    .updatedAtMs = 1'600'000'000'000,
                                    .nodes = std::move(nodes)});
}

// The real body cache of a document holding these nodes and wires, over
// the catalog's schemas (unknown types get none).
inline BlueprintCanvasBodyCachePtr handBuiltCanvasCache(const BlueprintNodeList& nodes,
                                                        const BlueprintConnectionList& wires) {
  const auto document = BlueprintDocument::create({.id = QStringLiteral("bp"),
                                                   .name = QStringLiteral("Doc"),
                                                   .version = QStringLiteral("1.0.0"),
                                                   .updatedAtMs = 1'600'000'000'000,
                                                   .nodes = nodes,
                                                   .connections = wires});
  return buildCanvasBodyCache(*document, [](const BlueprintNodeInstance& node) {
    return BlueprintNodeCatalog::instance().schemaForNode(node);
  });
}

}  // namespace kw::test
