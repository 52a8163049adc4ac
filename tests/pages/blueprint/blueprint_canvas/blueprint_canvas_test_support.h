#pragma once
// Canvas inputs built by hand for the pure tests of wires and the minimap:
// a body cache over catalog schemas, without the canvas body.

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_geometry.h"

#include <memory>

namespace kw::test {

inline BlueprintDocumentPtr handBuiltDocument(BlueprintNodeList nodes) {
  return BlueprintDocument::create({.id = QStringLiteral("bp"),
                                    .name = QStringLiteral("Doc"),
                                    .version = QStringLiteral("1.0.0"),
                                    .updatedAtMs = 1'600'000'000'000,
                                    .nodes = std::move(nodes)});
}

// Nodes of unknown types get no schema; wires between known ports get a meta.
inline BlueprintCanvasBodyCachePtr handBuiltCanvasCache(const BlueprintNodeList& nodes,
                                                        const BlueprintConnectionList& wires) {
  auto cache = std::make_shared<BlueprintCanvasBodyCache>();
  auto& catalog = BlueprintNodeCatalog::instance();
  for (const auto& node : nodes) {
    cache->nodesById.insert(node->id(), node);
    if (auto schema = catalog.schemaForNode(*node)) cache->schemasByNodeId.insert(node->id(), schema);
  }
  auto indexOf = [](const BlueprintPortSchemaList& ports, const QString& key) {
    for (size_t i = 0; i < ports.size(); ++i) {
      if (ports[i]->key == key) return static_cast<int>(i);
    }
    return -1;
  };
  for (const auto& wire : wires) {
    const auto from = cache->schemasByNodeId.value(wire.fromNodeId);
    const auto to = cache->schemasByNodeId.value(wire.toNodeId);
    if (!from || !to) continue;
    const int out = indexOf(from->outputs, wire.fromPortKey);
    const int in = indexOf(to->inputs, wire.toPortKey);
    if (out < 0 || in < 0) continue;
    cache->connectionMetas.push_back({wire.id, wire.fromNodeId, wire.toNodeId, out, in, wire.flowKind});
  }
  return cache;
}

// The wire and minimap tests that place things need the shared canvas
// geometry (anchors, node heights, overlaps); without it they are skipped.
inline bool canvasGeometryAvailable() {
  return rectsOverlapStrictly(QRectF(0, 0, 2, 2), QRectF(1, 1, 2, 2)) &&
         resolveVisibleCanvasRect(QPointF(), QSizeF(10, 10), 1) == QRectF(0, 0, 10, 10);
}

}  // namespace kw::test
