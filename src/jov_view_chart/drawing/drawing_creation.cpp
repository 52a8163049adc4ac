/*
 * Takes a drawing from the first press to its finished form, with drawing_ as the half-made object
 * and tool_ as the tool it came from. press() puts the object in the controller's list at once,
 * move() updates it, and a later press completes it or advances its step. The chart's listener
 * runs toolChanged(), which drops a drawing_ whose tool is no longer current, so the paths that
 * keep a drawing clear drawing_ before they call endTool().
 */
#include "jov_view_chart/drawing/drawing_creation.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/drawing/tool_manager.h"

#include <cmath>
#include <utility>

namespace kw {

DrawingCreation::DrawingCreation(JovChartController& chart, DrawingController& drawings)
    : chart_(chart), drawings_(drawings) {
  chart_.addListener([this] { toolChanged(); }, lifetime_);
}

void DrawingCreation::layOut(const DrawingObject::MapperPtr& mapper) {
  mapper_ = mapper;
  for (const DrawingObject::Ptr& drawing : drawings_.objects()) {
    if (drawing) drawing->setMapper(mapper);
  }
  if (drawing_) drawing_->setMapper(mapper);
}

void DrawingCreation::applyToolStyle(DrawingObject& drawing, const BaseTool& tool) {
  // Without a mapper from layOut() there is no chart style, so a default one supplies the base
  // colour.
  const JovChartStyle style = mapper_ ? mapper_->style() : JovChartStyle{};
  drawings_.applyStyleToObject(drawing, tool.resolveDefaultColor(style).value_or(style.baseColor),
                               tool.defaultStrokeWidth());
  drawing.isSelected = true;
}

bool DrawingCreation::press(ChartDataPoint at) {
  const std::shared_ptr<BaseTool> tool = chart_.currentTool();
  if (!tool || !DrawingGeometry::usable(at)) return false;
  // A stroke whose release went missing ends as drawn; the press starts the next.
  if (drawing_ && ToolManager::isStrokeTool(*tool)) release();
  if (dynamic_cast<const RemoveObjectsTool*>(tool.get())) {
    drawings_.clear();
    endTool();
    return true;
  }
  if (!drawing_) {
    drawing_ = ToolManager::createObject(mapper_, *tool, at.index, at.price);
    applyToolStyle(*drawing_, *tool);
    tool_ = tool;
    drawings_.addObject(drawing_);
    if (tool->requiredClicks() == 1) drawings_.setSelectedObject(drawing_);
    // Forced, because the press is also the start: the index distance is 0 and would fail a
    // positive minimum.
    if (tool->completesOnFirstClick()) complete(at, true);
    return true;
  }
  if (tool->requiredClicks() <= 2) {
    complete(at, false);
    return true;
  }
  // Tools with more than two clicks keep one object throughout. It is already in the list, so
  // clearing drawing_ after the last click ends its creation without removing it.
  drawing_->update(at.index, at.price);
  drawing_->nextStep();
  if (drawing_->step() >= tool->requiredClicks()) {
    drawing_ = nullptr;
    drawings_.setSelectedObject(nullptr);
    endTool();
  } else {
    drawings_.notifyListeners();
  }
  return true;
}

bool DrawingCreation::move(ChartDataPoint at) {
  if (!drawing_ || !DrawingGeometry::usable(at)) return false;
  drawing_->update(at.index, at.price);
  drawings_.notifyListeners();
  return true;
}

void DrawingCreation::release() {
  if (drawing_ && tool_ && ToolManager::isStrokeTool(*tool_)) {
    drawing_ = nullptr;
    tool_ = nullptr;
  }
}

bool DrawingCreation::secondaryPress() {
  const std::shared_ptr<BaseTool> tool = chart_.currentTool();
  if (!tool || !ToolManager::isStrokeTool(*tool)) return false;
  if (drawing_) {
    drawings_.removeObject(drawing_);
    drawing_ = nullptr;
    drawings_.setSelectedObject(nullptr);
  }
  endTool();
  return true;
}

bool DrawingCreation::cancel() {
  const bool armed = chart_.currentTool() || drawing_;
  if (drawing_) {
    drawings_.removeObject(std::exchange(drawing_, nullptr));
    drawings_.setSelectedObject(nullptr);
  }
  endTool();
  return armed;
}

void DrawingCreation::complete(ChartDataPoint at, bool forced) {
  const DrawingObject::Ptr temporary = std::exchange(drawing_, nullptr);
  drawings_.removeObject(temporary);
  const std::shared_ptr<BaseTool> tool = std::exchange(tool_, nullptr);
  // Only the index distance counts, not the price. With a minimum of 2, a start at 10 and a press
  // at 11 give 1: the temporary is already out of the list and no copy replaces it.
  if (forced || std::fabs(at.index - temporary->startIndex()) >= tool->minIndexDelta()) {
    // copyWith() takes the end first and the start second; a null copy adds nothing.
    if (DrawingObject::Ptr done = temporary->copyWith(at, {temporary->startIndex(), temporary->startPrice()})) {
      applyToolStyle(*done, *tool);
      drawings_.addObject(done);
      drawings_.setSelectedObject(done);
    }
  }
  if (!ToolManager::isStrokeTool(*tool)) endTool();
}

void DrawingCreation::endTool() {
  tool_ = nullptr;
  // cancel() can get here with no tool armed; the check then spares the chart a needless change.
  if (chart_.currentTool()) chart_.setTool(nullptr);
}

void DrawingCreation::drop() {
  drawings_.removeObject(std::exchange(drawing_, nullptr));
  tool_ = nullptr;
}

void DrawingCreation::toolChanged() {
  // Tools are compared by pointer, so another instance of the same kind also drops the drawing.
  if (drawing_ && chart_.currentTool() != tool_) drop();
}

}  // namespace kw
