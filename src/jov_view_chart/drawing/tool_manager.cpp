#include "jov_view_chart/drawing/tool_manager.h"

#include "jov_view_chart/core/drawing_tools.h"
#include "jov_view_chart/drawing/anchored_line_object.h"
#include "jov_view_chart/drawing/arrow_mark_object.h"
#include "jov_view_chart/drawing/circle_object.h"
#include "jov_view_chart/drawing/line_object.h"
#include "jov_view_chart/drawing/ray_line_object.h"
#include "jov_view_chart/drawing/trend_angle_object.h"
#include "jov_view_chart/drawing/triangle_object.h"

#include <functional>
#include <typeindex>
#include <unordered_map>

namespace kw {

namespace {

using Factory = std::function<DrawingObject::Ptr(const DrawingObject::MapperPtr&, ChartDataPoint)>;

template <class Tool, class Drawing>
std::pair<const std::type_index, Factory> entry() {
  return {std::type_index(typeid(Tool)),
          [](const DrawingObject::MapperPtr& mapper, ChartDataPoint at) { return std::make_shared<Drawing>(mapper, at); }};
}

const std::unordered_map<std::type_index, Factory>& table() {
  static const std::unordered_map<std::type_index, Factory> kTable{
      entry<LineTool, LineObject>(),
      entry<HorizontalLineTool, HorizontalLineObject>(),
      entry<HorizontalRayTool, HorizontalRayObject>(),
      entry<VerticalLineTool, VerticalLineObject>(),
      entry<CrossLineTool, CrossLineObject>(),
      entry<RayLineTool, RayLineObject>(),
      entry<ExtendedLineTool, ExtendedLineObject>(),
      entry<TrendAngleTool, TrendAngleObject>(),
      entry<ArrowMarkUpTool, ArrowMarkUpObject>(),
      entry<ArrowMarkDownTool, ArrowMarkDownObject>(),
      entry<TriangleTool, TriangleObject>(),
      entry<CircleTool, CircleObject>(),
  };
  return kTable;
}

}  // namespace

DrawingObject::Ptr ToolManager::createObject(const DrawingObject::MapperPtr& mapper, const BaseTool& tool,
                                             double index, double price) {
  const auto& factories = table();
  if (const auto found = factories.find(std::type_index(typeid(tool))); found != factories.end()) {
    return found->second(mapper, {index, price});
  }
  return std::make_shared<LineObject>(mapper, ChartDataPoint{index, price});
}

bool ToolManager::isStrokeTool(const BaseTool& tool) {
  return dynamic_cast<const BrushTool*>(&tool) || dynamic_cast<const HighlighterTool*>(&tool);
}

}  // namespace kw
