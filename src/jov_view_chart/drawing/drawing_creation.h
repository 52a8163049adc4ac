#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/drawing/base_tool.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"

#include <memory>

namespace kw {

// The making of one drawing with the chart's current tool: the press that
// creates it, the pointer it follows, the clicks that fix its points and
// the completion that replaces a one- or two-click drawing by its copy.
// The pointer handler feeds it data points; it keeps the drawing
// controller's list and selection and resets the tool when one is done.
// A tool changed from outside while a drawing is half made drops it.
class DrawingCreation {
 public:
  DrawingCreation(JovChartController& chart, DrawingController& drawings);
  DrawingCreation(const DrawingCreation&) = delete;
  DrawingCreation& operator=(const DrawingCreation&) = delete;

  // The frame's mapper into every drawing and the one under creation.
  void layOut(const DrawingObject::MapperPtr& mapper);

  // A primary press inside the chart with a tool armed; false when no tool
  // is armed or the point is not finite.
  bool press(ChartDataPoint at);
  // The pointer moved (a hover, or a stroke's drag); false when nothing is
  // under creation.
  bool move(ChartDataPoint at);
  // The end of a stroke's drag: the stroke stays as drawn and the tool
  // stays armed for the next one.
  void release();
  // The secondary button: with the brush or highlighter it drops the
  // stroke under way and ends the tool (true); other tools ignore it.
  bool secondaryPress();
  // Escape: the drawing under way, if any, is taken away and the tool ends;
  // false when no tool was armed and nothing was under way.
  bool cancel();

  bool creating() const { return drawing_ != nullptr; }
  const DrawingObject::Ptr& drawing() const { return drawing_; }

 private:
  // The tool's colour and width, or the kind's remembered style; selected.
  void applyToolStyle(DrawingObject& drawing, const BaseTool& tool);
  void complete(ChartDataPoint at, bool forced);
  void drop();
  void endTool();
  void toolChanged();

  JovChartController& chart_;
  DrawingController& drawings_;
  DrawingObject::MapperPtr mapper_;
  DrawingObject::Ptr drawing_;
  // The tool the drawing under creation came from.
  std::shared_ptr<BaseTool> tool_;
  Lifetime lifetime_;
};

}  // namespace kw
