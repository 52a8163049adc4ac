#pragma once

#include "blueprint_core/models/blueprint_canvas_group.h"
#include "pages/blueprint/index/controller/blueprint_state.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace kw {

// Smallest rectangle a drag creates a group from, and the smallest frame
// and paddings a resize leaves.
inline constexpr double kBlueprintCanvasGroupMinCreateSize = 24;
inline constexpr double kBlueprintCanvasGroupMinFrameSize = 80;
inline constexpr double kBlueprintCanvasGroupMinPadding = 8;
inline constexpr double kBlueprintCanvasGroupMinTopPadding = 28;

// The keys of the resize preview's map.
inline const QString kBlueprintCanvasGroupEdgeLeft = QStringLiteral("left");
inline const QString kBlueprintCanvasGroupEdgeTop = QStringLiteral("top");
inline const QString kBlueprintCanvasGroupEdgeRight = QStringLiteral("right");
inline const QString kBlueprintCanvasGroupEdgeBottom = QStringLiteral("bottom");

// The colour of the group that joins `existingCount` others ("#RRGGBB").
QString blueprintCanvasGroupPaletteColor(qsizetype existingCount);

// "BlueprintCanvasGroupResizeHandle.<member>".
QString blueprintCanvasGroupResizeHandleName(BlueprintCanvasGroupResizeHandle handle);

// The resize preview after moving `handle` by `delta`. With a frame the map
// holds the frame's edges ("left", "top", "right", "bottom"; the frame's
// edge for a missing key) and the frame never gets smaller than the
// minimum; without one it holds paddings (defaults for missing keys), kept
// at their minimums.
QHash<QString, double> resizedBlueprintCanvasGroupEdges(const QHash<QString, double>& edges,
                                                        BlueprintCanvasGroupResizeHandle handle, QPointF delta,
                                                        const std::optional<QRectF>& frame);

// The preview a resize starts from: the frame's edges, or the paddings of a
// group without a valid frame.
QHash<QString, double> blueprintCanvasGroupResizeStartEdges(const BlueprintCanvasGroup& group);

}  // namespace kw
