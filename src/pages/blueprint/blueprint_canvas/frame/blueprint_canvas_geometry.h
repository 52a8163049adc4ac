#pragma once
// What every canvas layer shares: the node box metrics, the mapping between
// view pixels and canvas (world) units, and the per-document body cache of
// node boxes, port indexes and wires by port.

#include "blueprint_core/models/blueprint_canvas_group.h"
#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/models/blueprint_node_schema.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

// Node box metrics, in canvas units.
inline constexpr double kCanvasNodeWidth = 228;
inline constexpr double kCanvasNodeTitleHeight = 36;
inline constexpr double kCanvasNodeTitleHeightWithNote = 51;
inline constexpr double kCanvasPortRowHeight = 22;
inline constexpr double kCanvasNodeBottomSpace = 10;
inline constexpr double kCanvasPortInset = 13;
inline constexpr double kCanvasWorldMargin = 120;

struct CanvasNodeRectMeta {
  QString nodeId;
  QRectF rect;
};

struct CanvasConnectionMeta {
  QString connectionId;
  QString fromNodeId;
  QString toNodeId;
  int fromPortIndex = 0;
  int toPortIndex = 0;
  BlueprintFlowKind flowKind = BlueprintFlowKind::data;
};

// A group as drawn this frame: its frame (or a 200 x 60 block when collapsed).
struct CanvasGroupVisual {
  BlueprintCanvasGroup group;
  QRectF rect;
};

// Everything the canvas needs about one version of one document. Built once
// per version and shared by painting, hit tests and the minimap.
struct BlueprintCanvasBodyCache {
  QString documentId;
  qint64 updatedAtMs = 0;
  QHash<QString, BlueprintNodePtr> nodesById;
  QHash<QString, BlueprintNodeSchemaPtr> schemasByNodeId;
  std::vector<CanvasNodeRectMeta> nodeRects;  // document order, nodes with a schema
  QHash<QString, QRectF> nodeRectById;
  QHash<QString, QSet<QString>> connectedInputKeysByNode;
  std::vector<CanvasConnectionMeta> connectionMetas;  // document order, drawable wires
  QHash<QString, QHash<QString, std::vector<BlueprintConnection>>> incomingByNodePort;
  QHash<QString, QHash<QString, std::vector<BlueprintConnection>>> outgoingByNodePort;
  QHash<QString, QHash<QString, int>> inputIndexByNode;
  QHash<QString, QHash<QString, int>> outputIndexByNode;

  bool isValidFor(const BlueprintDocument& document) const;
};
using BlueprintCanvasBodyCachePtr = std::shared_ptr<const BlueprintCanvasBodyCache>;

// How the cache finds a node's schema (the editor controller's look-up).
using CanvasSchemaLookup = std::function<BlueprintNodeSchemaPtr(const BlueprintNodeInstance&)>;

BlueprintCanvasBodyCachePtr buildCanvasBodyCache(const BlueprintDocument& document, const CanvasSchemaLookup& schemaFor);
// The one shared slot: the last cache built, reused while valid for the document.
BlueprintCanvasBodyCachePtr resolveCanvasBodyCache(const BlueprintDocument& document,
                                                   const CanvasSchemaLookup& schemaFor);

// ---- Metrics ----------------------------------------------------------------
double resolveNodeTitleHeight(const BlueprintNodeInstance& node);
// Zero port rows without a schema.
double resolveNodeHeight(const BlueprintNodeSchema* schema, const BlueprintNodeInstance& node);
QRectF resolveNodeBox(const BlueprintNodeSchema* schema, const BlueprintNodeInstance& node);
// The anchor of port `index` at the node's stored position.
QPointF resolvePortAnchor(const BlueprintNodeInstance& node, int portIndex, bool output);

// ---- Mapping ----------------------------------------------------------------
// view = offset + world * zoom.
QPointF screenToCanvas(QPointF offset, QPointF viewPoint, double zoom);
QPointF canvasToScreen(QPointF offset, QPointF worldPoint, double zoom);
QRectF resolveVisibleCanvasRect(QPointF offset, QSizeF size, double zoom);

// ---- Bounds and culling -------------------------------------------------------
QRectF resolveNodeBounds(const BlueprintCanvasBodyCache& cache);
QRectF resolveWorldBounds(const BlueprintCanvasBodyCache& cache, const QRectF& visibleRect);
QRectF resolveMiniMapBounds(const BlueprintCanvasBodyCache& cache, const QRectF& visibleRect);
QPointF resolveOriginShift(const QRectF& nodeBounds);
double resolveNodeCullMargin(QSizeF size, double zoom);
double resolveConnectionCullMargin(QSizeF size, double zoom);
// Positive overlap on both axes.
bool rectsOverlapStrictly(const QRectF& a, const QRectF& b);
// Left and top inclusive, right and bottom exclusive.
bool rectContainsHalfOpen(const QRectF& rect, QPointF point);

// The groups to draw this frame, in document order, culled against the
// visible rectangle grown by 140. A resized group takes the live edges.
std::vector<CanvasGroupVisual> buildGroupVisuals(const BlueprintCanvasBodyCache& cache,
                                                 const std::vector<BlueprintCanvasGroup>& groups,
                                                 const std::optional<QString>& resizingGroupId,
                                                 const QHash<QString, double>& resizeEdges, const QRectF& visibleRect);

}  // namespace kw
