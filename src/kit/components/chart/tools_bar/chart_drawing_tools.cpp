#include "kit/components/chart/tools_bar/chart_drawing_tools.h"

#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/core/jov_chart_controller.h"

namespace kw {
namespace {

template <class Tool>
ChartDrawingToolMeta meta(const char* labelKey, const char* icon) {
  return {QString::fromLatin1(labelKey), QStringLiteral("assets/svg/%1.svg").arg(QLatin1String(icon)),
          [](DrawingController&) -> std::shared_ptr<BaseTool> { return std::make_shared<Tool>(); }};
}

}  // namespace

ChartDrawingToolMetas buildChartDrawingToolMetas() {
  ChartDrawingToolMetas m;
  m.insert({QStringLiteral("Trend Line"), meta<LineTool>("drawing_trend_line", "trend_line")});
  m.insert({QStringLiteral("Ray Line"), meta<RayLineTool>("drawing_ray_line", "ray")});
  m.insert({QStringLiteral("Horizontal Line"), meta<HorizontalLineTool>("drawing_horizontal_line", "horizontal_line")});
  m.insert({QStringLiteral("Horizontal Ray"), meta<HorizontalRayTool>("drawing_horizontal_ray", "horizontal_ray")});
  m.insert({QStringLiteral("Vertical Line"), meta<VerticalLineTool>("drawing_vertical_line", "vertical_line")});
  m.insert({QStringLiteral("Cross Line"), meta<CrossLineTool>("drawing_cross_line", "cross_line")});
  m.insert({QStringLiteral("Trend Angle"), meta<TrendAngleTool>("drawing_trend_angle", "trend_angle")});
  // The asset's name is spelt so.
  m.insert({QStringLiteral("Fib Retracement"), meta<FibRetracementTool>("drawing_fib_retracement", "fib_retacement")});
  m.insert({QStringLiteral("Fib Channel"), meta<FibChannelTool>("drawing_fib_channel", "fib_channel")});
  m.insert({QStringLiteral("Trend-Based Fib"),
            meta<TrendBasedFibExtensionTool>("drawing_trend_based_fib", "trend_based_fib_extension")});
  m.insert({QStringLiteral("Fib Time Zone"), meta<FibTimeZoneTool>("drawing_fib_time_zone", "fib_time_zone")});
  m.insert({QStringLiteral("Extended Line"), meta<ExtendedLineTool>("drawing_extended_line", "extended_line")});
  m.insert({QStringLiteral("Parallel Channel"),
            meta<ParallelChannelTool>("drawing_parallel_channel", "parallel_channel")});
  m.insert({QStringLiteral("Pitchfork"), meta<PitchforkTool>("drawing_pitchfork", "pitchfork")});
  m.insert({QStringLiteral("Brush"), meta<BrushTool>("drawing_brush", "brush")});
  m.insert({QStringLiteral("Highlighter"), meta<HighlighterTool>("drawing_highlighter", "highlighter")});
  m.insert({QStringLiteral("Arrow Marker"), meta<ArrowMarkerTool>("drawing_arrow_marker", "arrow_marker")});
  m.insert({QStringLiteral("Arrow Mark Up"), meta<ArrowMarkUpTool>("drawing_arrow_mark_up", "arrow_mark_up")});
  m.insert({QStringLiteral("Arrow Mark Down"), meta<ArrowMarkDownTool>("drawing_arrow_mark_down", "arrow_mark_down")});
  m.insert({QStringLiteral("Rectangle"), meta<RectangleTool>("drawing_rectangle", "rectangle")});
  m.insert({QStringLiteral("Triangle"), meta<TriangleTool>("drawing_triangle", "triangle")});
  m.insert({QStringLiteral("Circle"), meta<CircleTool>("drawing_circle", "circle")});
  m.insert({kMeasureToolKey, meta<MeasureTool>("drawing_measure", "measure")});
  m.insert({QStringLiteral("Text"), meta<TextTool>("drawing_text", "text")});
  m.insert({QStringLiteral("Price Note"), meta<PriceNoteTool>("drawing_price_note", "price_note")});
  m.insert({QStringLiteral("Note"), meta<NoteTool>("drawing_note", "note")});
  m.insert({QStringLiteral("Regression Trend"),
            meta<RegressionTrendTool>("drawing_regression_trend", "regression_trend")});
  m.insert({kRemoveObjectsToolKey, meta<RemoveObjectsTool>("drawing_remove_objects", "remove")});
  return m;
}

const std::vector<ChartDrawingToolGroup>& chartDrawingToolGroups() {
  static const std::vector<ChartDrawingToolGroup> groups{
      {QStringLiteral("line"),
       {"Trend Line", "Ray Line", "Horizontal Line", "Horizontal Ray", "Vertical Line", "Cross Line", "Extended Line",
        "Trend Angle", "Parallel Channel", "Regression Trend", "Pitchfork"}},
      {QStringLiteral("fib"), {"Fib Retracement", "Trend-Based Fib", "Fib Channel", "Fib Time Zone"}},
      {QStringLiteral("shape"),
       {"Brush", "Highlighter", "Arrow Marker", "Arrow Mark Up", "Arrow Mark Down", "Rectangle", "Circle", "Triangle"}},
      {QStringLiteral("text"), {"Text", "Note", "Price Note"}},
  };
  return groups;
}

QString shownGroupTool(const std::optional<ChartToolsBarContext>& context, const QString& groupKey,
                       const QStringList& tools) {
  if (tools.isEmpty()) return {};
  if (context && context->activeToolName && tools.contains(context->activeToolName->current())) {
    return context->activeToolName->current();
  }
  if (context && context->lastToolByGroup) {
    const ChartToolGroupMap& last = context->lastToolByGroup->current();
    const auto it = last.find(groupKey);
    if (it != last.end() && tools.contains(it->second)) return it->second;
  }
  return tools.front();
}

namespace chart_drawing_tool_actions {
namespace {

QString armed(const ChartToolsBarContext& context) {
  return context.activeToolName ? context.activeToolName->current() : QString();
}

// A fresh tool of the key on the chart, and its name.
bool arm(const ChartToolsBarContext& context, const ChartDrawingToolMetas& metas, const QString& toolKey) {
  const auto it = metas.find(toolKey);
  if (it == metas.end() || !context.chartController || !context.drawingController) return false;
  context.chartController->setTool(it->second.createTool(*context.drawingController));
  if (context.activeToolName) context.activeToolName->set(toolKey);
  return true;
}

}  // namespace

void disarm(const ChartToolsBarContext& context) {
  if (context.chartController) context.chartController->setTool(nullptr);
  if (context.activeToolName) context.activeToolName->set(QString());
}

void armFromGroup(const ChartToolsBarContext& context, const ChartDrawingToolMetas& metas, const QString& groupKey,
                  const QString& toolKey) {
  if (!metas.contains(toolKey)) return;
  if (context.lastToolByGroup) {
    context.lastToolByGroup->update([&](ChartToolGroupMap& last) { last[groupKey] = toolKey; });
  }
  arm(context, metas, toolKey);
}

void tapGroup(const ChartToolsBarContext& context, const ChartDrawingToolMetas& metas, const QString& groupKey,
              const QString& shownTool) {
  if (shownTool.isEmpty()) return;
  if (armed(context) == shownTool) {
    disarm(context);
    return;
  }
  armFromGroup(context, metas, groupKey, shownTool);
}

void tapMeasure(const ChartToolsBarContext& context, const ChartDrawingToolMetas& metas) {
  if (armed(context) == kMeasureToolKey) {
    disarm(context);
    return;
  }
  arm(context, metas, kMeasureToolKey);
}

void clearDrawings(const ChartToolsBarContext& context) {
  if (context.drawingController) context.drawingController->clear();
  disarm(context);
}

}  // namespace chart_drawing_tool_actions

}  // namespace kw
