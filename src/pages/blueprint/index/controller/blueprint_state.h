#pragma once

#include "blueprint_core/models/blueprint_enums.h"
#include "blueprint_core/services/blueprint_compile_result.h"
#include "foundation/observable.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// How the canvas draws its wires.
enum class BlueprintConnectionDisplayMode { smart, all, eventOnly, hidden };

// The end of an existing wire that is being moved.
enum class BlueprintConnectionEndpoint { from, to };

enum class BlueprintCanvasGroupResizeHandle { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

// A wire being drawn from a port. Started at an output, the source is set
// and the target empty; started at a free input, the other way round.
struct BlueprintPendingConnection {
  QString sourceNodeId;
  QString sourcePortKey;
  QString targetNodeId;
  QString targetPortKey;
  BlueprintFlowKind flowKind = BlueprintFlowKind::data;
  BlueprintValueType valueType = BlueprintValueType::any;
  friend bool operator==(const BlueprintPendingConnection&, const BlueprintPendingConnection&) = default;
};

// An existing wire with one end being moved; the other end stays anchored.
struct BlueprintPendingConnectionRewire {
  QString connectionId;
  BlueprintConnectionEndpoint endpoint = BlueprintConnectionEndpoint::to;
  QString anchoredNodeId;
  QString anchoredPortKey;
  BlueprintFlowKind flowKind = BlueprintFlowKind::data;
  // The anchored port's value type.
  BlueprintValueType valueType = BlueprintValueType::any;
  friend bool operator==(const BlueprintPendingConnectionRewire&, const BlueprintPendingConnectionRewire&) = default;
};

// One line of the editor log.
struct BlueprintLogRecord {
  qint64 timeMs = 0;
  QString level;  // "INFO", "WARN" or "ERROR"
  QString message;
  friend bool operator==(const BlueprintLogRecord&, const BlueprintLogRecord&) = default;
};

// The canvas zoom stays within these bounds, whichever gesture sets it.
inline constexpr double kBlueprintMinZoom = 0.4;
inline constexpr double kBlueprintMaxZoom = 2.0;

// The editor's observable state: tabs, selection, gestures, viewport and
// the last compile check. Owned by the controller.
struct BlueprintState {
  ObservableValue<QStringList> openedBlueprintIds;
  ObservableValue<std::optional<QString>> activeBlueprintId;
  ObservableValue<std::optional<QString>> selectedNodeId;
  ObservableValue<QSet<QString>> selectedNodeIds;
  ObservableValue<std::optional<QString>> selectedCanvasGroupId;
  ObservableValue<QStringList> canvasGroupScopeStack;  // innermost last
  ObservableValue<std::optional<QString>> selectedConnectionId;
  ObservableValue<BlueprintConnectionDisplayMode> connectionDisplayMode{BlueprintConnectionDisplayMode::all};
  ObservableValue<std::optional<QRectF>> selectionRect;
  ObservableValue<std::optional<QPointF>> selectionStart;
  ObservableValue<bool> isCanvasGroupCreateMode{false};
  ObservableValue<std::optional<QPointF>> canvasGroupCreateStart;
  ObservableValue<std::optional<QRectF>> canvasGroupCreateRect;
  ObservableValue<std::optional<BlueprintPendingConnection>> pendingConnection;
  ObservableValue<std::optional<QPointF>> pendingConnectionPointer;
  ObservableValue<std::optional<BlueprintPendingConnectionRewire>> rewiringConnection;
  ObservableValue<std::optional<QPointF>> rewirePointer;
  ObservableValue<QString> nodeSearchKeyword;
  ObservableValue<std::optional<BlueprintNodeCategory>> nodeCategoryFilter;
  ObservableValue<double> zoom{1.0};
  ObservableValue<QPointF> canvasOffset;
  ObservableValue<QSet<QString>> draggingNodeIds;
  ObservableValue<QPointF> nodeDragOffset;
  ObservableValue<std::optional<QString>> resizingCanvasGroupId;
  ObservableValue<std::optional<BlueprintCanvasGroupResizeHandle>> canvasGroupResizeHandle;
  ObservableValue<QHash<QString, double>> canvasGroupResizeEdges;
  ObservableValue<QSizeF> canvasViewportSize;
  // Set only by the compile gate; results are not comparable, so every
  // set notifies.
  ObservableValue<std::shared_ptr<const BlueprintCompileResult>> lastCompileResult;
  ObservableValue<QSet<QString>> compileErrorConnectionIds;
  ObservableValue<QSet<QString>> compileErrorNodeIds;
  ObservableValue<bool> compileErrorPulseOn{false};
};

}  // namespace kw
