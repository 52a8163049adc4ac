#include "jov_view_chart/core/drawing_controller.h"

#include <algorithm>

namespace kw {

void DrawingController::addObject(DrawingPtr drawing) {
  objects_.push_back(std::move(drawing));
  notify();
}

void DrawingController::removeObject(const DrawingPtr& drawing) {
  const auto found = std::find(objects_.begin(), objects_.end(), drawing);
  if (found != objects_.end()) objects_.erase(found);
  notify();
}

void DrawingController::clear() {
  objects_.clear();
  notify();
}

void DrawingController::notify() {
  if (!disposed_) changed_.emit();
}

}  // namespace kw
