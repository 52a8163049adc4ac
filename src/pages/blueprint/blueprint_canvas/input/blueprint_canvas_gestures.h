#pragma once
// The gestures one element of the canvas takes. A press is offered to the
// elements under the pointer, innermost first; each gesture goes to the
// first element that has a handler for it, the background last. A missing
// handler means the element does not take that gesture.

#include <QPointF>
#include <Qt>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// What a node type dragged from the node panel carries: its schema id as UTF-8.
inline constexpr char kBlueprintNodeSchemaMimeType[] = "application/x-kwelt-blueprint-node-schema";

struct CanvasPointer {
  QPointF view;    // body pixels
  QPointF canvas;  // canvas units at the live offset and the frame's zoom
  QPointF global;  // screen position, where menus open
};

// A pointer movement, as both spaces see it: a pan of the view takes
// pixels, a drag of canvas things takes units.
struct CanvasMovement {
  QPointF view;
  QPointF canvas;
};

struct CanvasGestureHandlers {
  std::function<void(const CanvasPointer&)> tapDown;
  std::function<void(const CanvasPointer&)> tapUp;
  std::function<void(const CanvasPointer&)> tap;
  std::function<void(const CanvasPointer&)> doubleTap;
  std::function<void(const CanvasPointer&)> secondaryTapDown;
  std::function<void(const CanvasPointer&)> panStart;
  std::function<void(const CanvasPointer&, const CanvasMovement&)> panUpdate;
  std::function<void(const CanvasPointer&)> panEnd;
  std::function<void()> panCancel;
  // Raw pointer events reach every element under the press, whoever takes
  // the gestures.
  std::function<void(const CanvasPointer&)> rawMove;
  std::function<void(const CanvasPointer&)> rawUp;
  std::function<void()> rawCancel;
  std::optional<Qt::CursorShape> cursor;

  bool takesTap() const { return tap || tapDown || tapUp || doubleTap; }
};

// Innermost first.
using CanvasGestureTargets = std::vector<CanvasGestureHandlers>;

}  // namespace kw
