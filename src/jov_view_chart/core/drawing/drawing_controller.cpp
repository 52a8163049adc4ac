#include "jov_view_chart/core/drawing/drawing_controller.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace kw {

void DrawingController::addObject(DrawingPtr drawing) {
  objects_.push_back(std::move(drawing));
  notify();
}

void DrawingController::removeObject(const DrawingPtr& drawing) {
  const auto found = std::find(objects_.begin(), objects_.end(), drawing);
  if (found != objects_.end()) objects_.erase(found);
  if (drawing && drawing == selected_) selected_ = nullptr;
  notify();
}

void DrawingController::clear() {
  objects_.clear();
  selected_ = nullptr;
  notify();
}

bool DrawingController::deleteSelected() {
  if (!selected_) return false;
  const auto found = std::find(objects_.begin(), objects_.end(), selected_);
  if (found != objects_.end()) objects_.erase(found);
  selected_ = nullptr;
  notify();
  return true;
}

void DrawingController::markSelected(const DrawingPtr& drawing) {
  for (const DrawingPtr& each : objects_) {
    if (each) each->isSelected = each == drawing;
  }
  selected_ = drawing;
}

void DrawingController::setSelectedObject(DrawingPtr drawing) {
  markSelected(drawing);
  notify();
}

void DrawingController::setHoveredObject(DrawingPtr drawing) {
  if (drawing == hovered_) return;
  hovered_ = std::move(drawing);
  notify();
}

DrawingController::DrawingPtr DrawingController::hitTestData(double index, double price) {
  DrawingPtr hit;
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    if (*it && (*it)->hitTest(index, price)) {
      hit = *it;
      break;
    }
  }
  const bool changed = hit ? !(hit == selected_ && hit->isSelected) : selected_ != nullptr;
  markSelected(hit);
  if (changed) notify();
  return hit;
}

double DrawingController::handlePriceTolerance(double visiblePriceSpan) {
  const double span = std::fabs(visiblePriceSpan);
  return span == 0 || !std::isfinite(span) ? kFlatPriceTolerance : span * kHandlePriceShare;
}

std::optional<DrawingHit> DrawingController::findHit(double index, double price, double visiblePriceSpan) const {
  const double priceTolerance = handlePriceTolerance(visiblePriceSpan);
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    const DrawingPtr& drawing = *it;
    if (!drawing || !drawing->isHitSearchable()) continue;
    if (const std::optional<int> handle =
            drawing->hitTestHandles(index, price, kHandleIndexTolerance, priceTolerance, kHandlePriceShare)) {
      return DrawingHit{drawing, handle};
    }
    if (drawing->hitTest(index, price)) return DrawingHit{drawing, std::nullopt};
  }
  return std::nullopt;
}

void DrawingController::startMoving(const DrawingPtr& drawing, double index, double price) {
  drawing->startMoving(index, price);
  setSelectedObject(drawing);
}

void DrawingController::updateMoving(const DrawingPtr& drawing, double index, double price) {
  drawing->updateMoving(index, price);
  notify();
}

void DrawingController::finishMoving(const DrawingPtr& drawing) {
  drawing->finishMoving();
  notify();
}

void DrawingController::applyStyleToObject(DrawingObject& drawing, const QColor& defaultColor,
                                           double defaultStrokeWidth) {
  const std::type_index kind(typeid(drawing));
  if (const auto found = toolStyles_.find(kind); found != toolStyles_.end()) {
    drawing.color = found->second.color;
    drawing.setStrokeWidth(found->second.strokeWidth);
    drawing.lineStyle = found->second.lineStyle;
    return;
  }
  drawing.color = defaultColor;
  drawing.setStrokeWidth(defaultStrokeWidth);
  toolStyles_.insert_or_assign(kind, DrawingToolStyle::fromObject(drawing));
}

void DrawingController::rememberStyleFromObject(const DrawingObject& drawing) {
  toolStyles_.insert_or_assign(std::type_index(typeid(drawing)), DrawingToolStyle::fromObject(drawing));
}

std::optional<DrawingToolStyle> DrawingController::rememberedStyle(const DrawingObject& drawing) const {
  const auto found = toolStyles_.find(std::type_index(typeid(drawing)));
  if (found == toolStyles_.end()) return std::nullopt;
  return found->second;
}

void DrawingController::notify() {
  if (!disposed_) changed_.emit();
}

}  // namespace kw
