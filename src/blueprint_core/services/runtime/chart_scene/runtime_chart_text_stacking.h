#pragma once
// The one writer of text-shape items (markers and labels of the plotchar,
// shapes, text and order plot nodes): an item written again for the same
// bar replaces the earlier one (by its replace slot, else by looking the
// same), and markers that would cover each other at one bar are pushed
// apart vertically, 7 px between them, one item at a time or as a group
// of rows. Works only on the state handed in; nothing here throws.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "foundation/value.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw::runtime {

// One item as its caller describes it. Unset optionals and blank texts
// leave their keys out of the item.
struct ChartTextShapeItemSpec {
  QString color;
  double size = 12.0;
  double value = 0.0;
  QString shape;
  QString text;
  QString textColor;
  Value anchorOverride;  // null: the bar "barsAgo" bars ago
  QString barBodyHorizontalPlacement;
  std::optional<double> barBodyOutsideFraction;
  QString barBodyPlacement;
  QString barExtremaPlacement;
  QString borderColor;
  std::optional<double> borderWidth;
  bool disableStackYOffset = false;
  QString replaceSlot;
  std::optional<double> rotationRadians;
  bool scaleWithBar = false;
  std::optional<double> yOffsetPx;
};

// Writes the item into the node's text-shape scene node of the layer
// (layer z-index 50) and answers the passthrough with "_visualUpdated";
// writes nothing and answers the empty map while the state's
// "_chart.visual.suppressSideEffects" reads true.
Value appendChartTextShapeItem(const ChartSceneLayer& layer, const BlueprintNodeInstance& node, qint64 stepTimeMs,
                               Value& state, const ChartTextShapeItemSpec& spec);
// The same for a scene node no blueprint node stands for (an order's plot):
// its header as given (kind "textShape"), its bar the step's own when the
// spec brings no anchor.
Value appendChartTextShapeItem(const ChartSceneLayer& layer, const ChartSceneNodeHeader& header, qint64 stepTimeMs,
                               Value& state, const ChartTextShapeItemSpec& spec);

// Both carry the same non-empty replace slot at the same anchor key.
bool isSameChartTextShapeReplaceSlot(const Value& existing, const Value& item);
// Same anchor key, value slot, texts and (within 0.0001) size, offset,
// outside fraction and rotation. Borders, scaling and slots are not compared.
bool isSameChartTextShapeVisualItem(const Value& existing, const Value& item);
// A price at six decimals, rounded half away from zero; 2147483647 for
// NaN and infinities.
qint64 chartTextShapeValueSlot(double value);
// The half height in pixels a shape takes at a size (icons 0.9 x size,
// at least 4).
double estimateChartShapeHalfExtentPx(const QString& shape, double size);

// The offset at which one item of the half extent sits clear of the items
// already at its bar, pane and side: moved away from the bar, at most 200
// passes. An empty placement compares prices by value slot instead.
double resolveTextShapeStackYOffset(const Value& anchor, const QString& barExtremaPlacement, const QString& pane,
                                    const Value& state, double startOffsetPx, double halfExtentPx, double value);

// A row of a group that moves as a whole.
struct ChartTextShapeStackRow {
  double halfExtentPx = 0.0;
  double offsetPx = 0.0;
};
// The shift (away from the bar only) that clears a group of rows from the
// other nodes' items at its bar; the group's own node is skipped.
double resolveTextShapeStackGroupDelta(const Value& anchor, const QString& barExtremaPlacement, int direction,
                                       const std::vector<ChartTextShapeStackRow>& rows, const QString& nodeId,
                                       const QString& pane, double value, const Value& state);

}  // namespace kw::runtime
