#pragma once
// One build of the canvas body: a fixed snapshot of the editor state and
// what is derived from it (visible groups and nodes, wires, previews, cards).
// Painters and hit tests read only this; a pan repaints it without a rebuild.

#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_geometry.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_connection_lines.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_model.h"
#include "pages/blueprint/index/controller/blueprint_state.h"

#include <QSet>
#include <QSizeF>

#include <optional>
#include <vector>

namespace kw {

class BlueprintCanvasController;

struct CanvasPortHit {
  QString nodeId;
  QString portKey;
  friend bool operator==(const CanvasPortHit&, const CanvasPortHit&) = default;
};

struct BlueprintCanvasFrame {
  // ---- Read from the editor -------------------------------------------------
  BlueprintDocumentPtr document;  // null: no active blueprint
  BlueprintCanvasBodyCachePtr cache;
  bool isProtected = false;
  QString protectedMessage;
  QSet<QString> selectedNodeIds;
  std::optional<QString> selectedConnectionId;
  // Only when one of the visible groups has that id.
  std::optional<QString> displayedGroupSelection;
  BlueprintConnectionDisplayMode displayMode = BlueprintConnectionDisplayMode::all;
  QSet<QString> compileErrorConnectionIds;
  QSet<QString> compileErrorNodeIds;
  bool compileErrorPulseOn = false;
  std::optional<BlueprintPendingConnection> pendingConnection;
  std::optional<QPointF> pendingConnectionPointer;
  std::optional<BlueprintPendingConnectionRewire> rewiringConnection;
  std::optional<QPointF> rewirePointer;
  double zoom = 1;
  QPointF offset;  // the live pan offset at build time
  QSizeF size;     // the body's size
  std::optional<QRectF> selectionRect;
  bool groupCreateMode = false;
  std::optional<QRectF> groupCreateRect;
  QSet<QString> draggingNodeIds;
  std::optional<QString> resizingGroupId;
  QHash<QString, double> resizeEdges;
  std::optional<BlueprintCanvasGroup> activeCompositeGroup;
  QSet<QString> compositeScopeNodeIds;

  // ---- Derived ------------------------------------------------------------------
  std::vector<BlueprintCanvasGroup> visibleGroups;  // in scope, not the entered one
  QSet<QString> hiddenNodeIds;                      // inside collapsed groups
  QSet<QString> highlightedNodeIds;                 // selected nodes, else the selected group's
  QSet<QString> focusNodeIds;                       // cards outside a non-empty set fade
  std::optional<CanvasConnectionLine> pendingLine;
  std::optional<CanvasConnectionLine> rewireLine;
  std::optional<CanvasPortHit> hoveredOutput;

  // ---- Layout pass ----------------------------------------------------------------
  QRectF visibleRect;
  QRectF nodeBounds;
  QRectF worldBounds;
  QRectF miniMapBounds;
  QPointF originShift;
  QRectF nodeCullRect;
  QRectF connectionCullRect;
  QSet<QString> scopeVisibleNodeIds;
  QStringList renderedNodeIds;  // document order: later cards lie above
  QSet<QString> renderedNodeSet;
  std::vector<CanvasGroupVisual> groupVisuals;
  std::vector<CanvasConnectionLine> lines;
  CanvasConnectionLineSets lineSets;
  std::optional<CanvasConnectionLine> previewLine;  // the rewire line, else the pending line
  std::vector<BlueprintNodeCardModel> cards;        // in renderedNodeIds order
};

// Reads the editor through the canvas controller and derives the frame for
// a body of `size` at the live pan offset.
BlueprintCanvasFrame buildCanvasFrame(BlueprintCanvasController& canvas, QSizeF size, QPointF liveOffset);
// Follows the free end of a wire being drawn or rewired: the preview lines
// and the hovered output, without building the frame anew.
void refreshCanvasFramePointers(BlueprintCanvasController& canvas, BlueprintCanvasFrame& frame);

// The smart display mode's focus: the flagged nodes, the focus nodes and
// both ends of every wire touching them or selected.
QSet<QString> resolveFocusedNodeIdsForSmartMode(QSet<QString> compileErrorNodeIds, const BlueprintDocument& document,
                                                const std::optional<QString>& selectedConnectionId,
                                                const QSet<QString>& focusNodeIds);

}  // namespace kw
