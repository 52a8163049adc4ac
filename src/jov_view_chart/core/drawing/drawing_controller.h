#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/drawing/drawing_object.h"
#include "jov_view_chart/core/drawing/drawing_tool_style.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kw {

// What lies under the pointer: a drawing and its handle, or its body.
struct DrawingHit {
  DrawingObject::Ptr drawing;
  // None: the body.
  std::optional<int> handle;
};

// The drawings of one chart, in memory only, in z order: the first is
// painted first, the last is topmost. It also holds the one selected
// drawing, the one whose handle is under the pointer, and the last style
// per kind of drawing (which outlives clear). Listeners are told after each
// change; the chart view repaints on them.
class DrawingController {
 public:
  using DrawingPtr = DrawingObject::Ptr;

  // The handle search: 3 candles and 5 % of the visible price span.
  static constexpr double kHandleIndexTolerance = 3.0;
  static constexpr double kHandlePriceShare = 0.05;
  static constexpr double kFlatPriceTolerance = 0.1;

  DrawingController() = default;
  DrawingController(const DrawingController&) = delete;
  DrawingController& operator=(const DrawingController&) = delete;

  // A copy in z order: later changes do not show in it, so a caller may
  // add or remove drawings while walking it.
  std::vector<DrawingPtr> objects() const { return objects_; }
  const DrawingPtr& selectedObject() const { return selected_; }
  const DrawingPtr& hoveredObject() const { return hovered_; }

  // On top of the others.
  void addObject(DrawingPtr drawing);
  // The first entry that is this very drawing; nothing when absent. A
  // removed selection is cleared. Tells the listeners in every case.
  void removeObject(const DrawingPtr& drawing);
  // Keeps the hovered drawing and the remembered styles.
  void clear();
  // Whether a drawing was deleted; with nothing selected nothing happens
  // and no one is told, so the key that asked can go on to others.
  bool deleteSelected();
  // Exactly this drawing (or none) carries isSelected afterwards; tells
  // the listeners even when nothing changed.
  void setSelectedObject(DrawingPtr drawing);
  // Tells only on a change.
  void setHoveredObject(DrawingPtr drawing);

  // Selection by a click: the topmost drawing whose body is hit becomes
  // the selection (none clears it). Tells only when the selection changed.
  DrawingPtr hitTestData(double index, double price);
  // The handle-and-body search under the pointer: topmost first, drawings
  // that are not hit-searchable skipped, a drawing's handle before its
  // body. `visiblePriceSpan` sets the handles' price tolerance.
  std::optional<DrawingHit> findHit(double index, double price, double visiblePriceSpan) const;
  static double handlePriceTolerance(double visiblePriceSpan);

  void startMoving(const DrawingPtr& drawing, double index, double price);
  void updateMoving(const DrawingPtr& drawing, double index, double price);
  void finishMoving(const DrawingPtr& drawing);

  // A new drawing's style: the one remembered for its exact kind, else the
  // defaults, which the first drawing of a kind then fixes as remembered.
  // Tells no one (adding the drawing does).
  void applyStyleToObject(DrawingObject& drawing, const QColor& defaultColor, double defaultStrokeWidth);
  // After the user restyled a drawing: the next of its kind starts so.
  void rememberStyleFromObject(const DrawingObject& drawing);
  std::optional<DrawingToolStyle> rememberedStyle(const DrawingObject& drawing) const;

  void addListener(std::function<void()> listener, Lifetime& lifetime) {
    changed_.subscribe(std::move(listener), lifetime);
  }
  // Tells the listeners once.
  void notifyListeners() { notify(); }
  // Afterwards no listener is told again.
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  void notify();
  void markSelected(const DrawingPtr& drawing);

  std::vector<DrawingPtr> objects_;
  DrawingPtr selected_;
  DrawingPtr hovered_;
  std::unordered_map<std::type_index, DrawingToolStyle> toolStyles_;
  Signal<> changed_;
  bool disposed_ = false;
};

}  // namespace kw
