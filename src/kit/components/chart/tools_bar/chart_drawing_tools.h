#pragma once

#include "kit/components/chart/tools_bar/chart_tools_bar_context.h"

#include <QString>
#include <QStringList>

#include <tsl/ordered_map.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class BaseTool;
class DrawingController;

// One drawing tool of the toolbar: its name, its icon and a factory of a
// fresh tool object (a new one each time the tool is armed).
struct ChartDrawingToolMeta {
  QString labelKey;
  QString iconAsset;
  std::function<std::shared_ptr<BaseTool>(DrawingController&)> createTool;
};

// Tool key ("Trend Line") to its meta, in toolbar order.
using ChartDrawingToolMetas = tsl::ordered_map<QString, ChartDrawingToolMeta>;

// The 27 drawing tools and "Remove Objects", which only lends the clear
// button its icon.
ChartDrawingToolMetas buildChartDrawingToolMetas();

struct ChartDrawingToolGroup {
  QString key;  // "line", "fib", "shape", "text"; never shown
  QStringList tools;
};

// The four groups in toolbar order, each with its tools in flyout order.
const std::vector<ChartDrawingToolGroup>& chartDrawingToolGroups();

inline const QString kMeasureToolKey = QStringLiteral("Measure");
inline const QString kRemoveObjectsToolKey = QStringLiteral("Remove Objects");

// What a group shows: the armed tool when it is one of the group's, else
// the one last chosen there, else the group's first. Empty for no tools.
QString shownGroupTool(const std::optional<ChartToolsBarContext>& context, const QString& groupKey,
                       const QStringList& tools);

// The toolbar's changes of the armed tool. Each keeps the chart controller
// and activeToolName together; without a context, or for a key missing
// from the table, nothing happens.
namespace chart_drawing_tool_actions {

// Arms a fresh tool of the key and remembers it for the group.
void armFromGroup(const ChartToolsBarContext& context, const ChartDrawingToolMetas& metas, const QString& groupKey,
                  const QString& toolKey);
// The group's main button: disarms when its shown tool is armed, else arms it.
void tapGroup(const ChartToolsBarContext& context, const ChartDrawingToolMetas& metas, const QString& groupKey,
              const QString& shownTool);
void tapMeasure(const ChartToolsBarContext& context, const ChartDrawingToolMetas& metas);
// Clears every drawing of this chart and disarms; asks nothing.
void clearDrawings(const ChartToolsBarContext& context);
void disarm(const ChartToolsBarContext& context);

}  // namespace chart_drawing_tool_actions

}  // namespace kw
