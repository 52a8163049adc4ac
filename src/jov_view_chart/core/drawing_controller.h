#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/drawing_object.h"

#include <functional>
#include <memory>
#include <vector>

namespace kw {

// The drawings of one chart, in memory only, in z order: the first is
// painted first, the last is topmost. Listeners are told after each change;
// the chart view repaints on them.
class DrawingController {
 public:
  using DrawingPtr = std::shared_ptr<DrawingObject>;

  DrawingController() = default;
  DrawingController(const DrawingController&) = delete;
  DrawingController& operator=(const DrawingController&) = delete;

  // A copy in z order: later changes do not show in it, so a caller may
  // add or remove drawings while walking it.
  std::vector<DrawingPtr> objects() const { return objects_; }

  // On top of the others.
  void addObject(DrawingPtr drawing);
  // The first entry that is this very drawing; nothing when absent. Tells
  // the listeners in every case.
  void removeObject(const DrawingPtr& drawing);
  void clear();

  void addListener(std::function<void()> listener, Lifetime& lifetime) {
    changed_.subscribe(std::move(listener), lifetime);
  }
  // Afterwards no listener is told again.
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  void notify();

  std::vector<DrawingPtr> objects_;
  Signal<> changed_;
  bool disposed_ = false;
};

}  // namespace kw
