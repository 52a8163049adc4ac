/*
 * Turns a drawing tool into a new drawing of the matching kind. The tool's runtime type is the key
 * into a table of factories, which is built on first use and not changed afterwards. A tool
 * without an entry yields a plain line. Supporting another tool takes an entry in the table and a
 * drawing that can be constructed from a mapper and one chart point.
 */
#include "jov_view_chart/drawing/tool_manager.h"

#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/drawing/fibonacci/fib_channel_object.h"
#include "jov_view_chart/drawing/fibonacci/fib_retracement_object.h"
#include "jov_view_chart/drawing/fibonacci/fib_time_zone_object.h"
#include "jov_view_chart/drawing/lines/anchored_line_object.h"
#include "jov_view_chart/drawing/lines/line_object.h"
#include "jov_view_chart/drawing/lines/parallel_channel_object.h"
#include "jov_view_chart/drawing/lines/pitchfork_object.h"
#include "jov_view_chart/drawing/lines/ray_line_object.h"
#include "jov_view_chart/drawing/lines/regression_trend_object.h"
#include "jov_view_chart/drawing/lines/trend_angle_object.h"
#include "jov_view_chart/drawing/measure_object.h"
#include "jov_view_chart/drawing/shapes/arrow_mark_object.h"
#include "jov_view_chart/drawing/shapes/arrow_marker_object.h"
#include "jov_view_chart/drawing/shapes/circle_object.h"
#include "jov_view_chart/drawing/shapes/rectangle_object.h"
#include "jov_view_chart/drawing/shapes/stroke_object.h"
#include "jov_view_chart/drawing/shapes/triangle_object.h"
#include "jov_view_chart/drawing/text/note_object.h"
#include "jov_view_chart/drawing/text/price_note_object.h"
#include "jov_view_chart/drawing/text/text_object.h"

#include <functional>
#include <typeindex>
#include <unordered_map>

namespace kw {

namespace {

using Factory = std::function<DrawingObject::Ptr(const DrawingObject::MapperPtr&, ChartDataPoint)>;

// Pairs a tool type with a factory for its drawing. Further constructor parameters take their
// defaults, so a note starts at font size 12 and a free text at 14. The const key matches the
// map's own element type.
template <class Tool, class Drawing>
std::pair<const std::type_index, Factory> entry() {
  return {std::type_index(typeid(Tool)), [](const DrawingObject::MapperPtr& mapper, ChartDataPoint at) {
            return std::make_shared<Drawing>(mapper, at);
          }};
}

const std::unordered_map<std::type_index, Factory>& table() {
  // A function-local static is initialised once, even when several threads make the first call,
  // and the returned reference stays valid until program exit. Keys are unique, so listing a tool
  // twice would not give it two factories.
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
  // typeid on the reference gives the object's dynamic type, and the match is exact: a class
  // derived from RectangleTool would not find the rectangle's entry and would fall through to the
  // line.
  if (const auto found = factories.find(std::type_index(typeid(tool))); found != factories.end()) {
    return found->second(mapper, {index, price});
  }
  return std::make_shared<LineObject>(mapper, ChartDataPoint{index, price});
}

bool ToolManager::isStrokeTool(const BaseTool& tool) {
  // Unlike the table lookup, dynamic_cast also accepts classes derived from these two. Another
  // kind of stroke tool has to be named here as well as in the table.
  return dynamic_cast<const BrushTool*>(&tool) || dynamic_cast<const HighlighterTool*>(&tool);
}

}  // namespace kw
