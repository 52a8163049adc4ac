#include "jov_view_chart/drawing/tool_manager.h"

#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/drawing/anchored_line_object.h"
#include "jov_view_chart/drawing/arrow_mark_object.h"
#include "jov_view_chart/drawing/arrow_marker_object.h"
#include "jov_view_chart/drawing/circle_object.h"
#include "jov_view_chart/drawing/fib_channel_object.h"
#include "jov_view_chart/drawing/fib_retracement_object.h"
#include "jov_view_chart/drawing/fib_time_zone_object.h"
#include "jov_view_chart/drawing/line_object.h"
#include "jov_view_chart/drawing/measure_object.h"
#include "jov_view_chart/drawing/note_object.h"
#include "jov_view_chart/drawing/parallel_channel_object.h"
#include "jov_view_chart/drawing/pitchfork_object.h"
#include "jov_view_chart/drawing/price_note_object.h"
#include "jov_view_chart/drawing/ray_line_object.h"
#include "jov_view_chart/drawing/rectangle_object.h"
#include "jov_view_chart/drawing/regression_trend_object.h"
#include "jov_view_chart/drawing/stroke_object.h"
#include "jov_view_chart/drawing/text_object.h"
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
  return {std::type_index(typeid(Tool)), [](const DrawingObject::MapperPtr& mapper, ChartDataPoint at) {
            return std::make_shared<Drawing>(mapper, at);
          }};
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
      entry<FibRetracementTool, FibRetracementObject>(),
      entry<FibChannelTool, FibChannelObject>(),
      entry<TrendBasedFibExtensionTool, TrendBasedFibExtensionObject>(),
      entry<FibTimeZoneTool, FibTimeZoneObject>(),
      entry<ParallelChannelTool, ParallelChannelObject>(),
      entry<PitchforkTool, PitchforkObject>(),
      entry<BrushTool, BrushObject>(),
      entry<HighlighterTool, HighlighterObject>(),
      entry<ArrowMarkerTool, ArrowMarkerObject>(),
      entry<ArrowMarkUpTool, ArrowMarkUpObject>(),
      entry<ArrowMarkDownTool, ArrowMarkDownObject>(),
      entry<RectangleTool, RectangleObject>(),
      entry<TriangleTool, TriangleObject>(),
      entry<CircleTool, CircleObject>(),
      entry<MeasureTool, MeasureObject>(),
      entry<TextTool, TextObject>(),
      entry<PriceNoteTool, PriceNoteObject>(),
      entry<NoteTool, NoteObject>(),
      entry<RegressionTrendTool, RegressionTrendObject>(),
  };
  return kTable;
}

}  // namespace

DrawingObject::Ptr ToolManager::createObject(const DrawingObject::MapperPtr& mapper, const BaseTool& tool, double index,
                                             double price) {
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
