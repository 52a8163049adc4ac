#pragma once

#include "jov_view_chart/core/drawing/drawing_object.h"

#include <QRegion>

#include <memory>

class QPainter;

namespace kw {

class ChartCoordinateMapper;
class DrawingController;

// The hovered drawing's handles, painted by the chart view over its cached
// main layer, so that the pointer resting on another drawing repaints only
// the two drawings' handles and renders nothing else. The main layer paints
// every drawing as not hovered; a selected drawing has its handles there.
class ChartHoverHighlight {
 public:
  // Called on every change of the drawings. True when it was the hover
  // alone (the controller tells of it on its own); `dirty` then holds the
  // old and the new handles. False: the main layer must be rendered again.
  bool takeHoverChange(const DrawingController& drawings, const ChartCoordinateMapper* mapper, QRegion& dirty);
  // After a main render: a hovered drawing that was removed shows no handles.
  void mainRendered(const DrawingController& drawings);
  // The handles shown, over the main layer.
  void paint(QPainter& canvas, const ChartCoordinateMapper& mapper) const;
  // Where the handles shown are painted; empty when none are.
  QRegion region(const ChartCoordinateMapper& mapper) const;

  // The margin around the handles' painted bounds, for antialiasing.
  static constexpr int kMargin = 2;

 private:
  DrawingObject::Ptr shownDrawing() const;
  static QRegion regionOf(const DrawingObject::Ptr& drawing, const ChartCoordinateMapper& mapper);
  static bool listed(const DrawingController& drawings, const DrawingObject::Ptr& drawing);

  // The controller's hovered drawing as last seen, to tell its changes apart.
  std::weak_ptr<DrawingObject> known_;
  // The one whose handles are painted: hovered, not selected, still listed.
  std::weak_ptr<DrawingObject> shown_;
};

}  // namespace kw
