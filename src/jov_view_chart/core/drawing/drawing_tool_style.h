#pragma once

#include "jov_view_chart/core/drawing/drawing_object.h"

#include <QColor>

namespace kw {

// The style a chart remembers per kind of drawing, so the next drawing of
// that kind starts as the user last left one.
struct DrawingToolStyle {
  QColor color;
  double strokeWidth = 1.0;
  LineStyle lineStyle = LineStyle::solid;

  // The width through the drawing's getter: a kind that keeps its width
  // elsewhere reports that one.
  static DrawingToolStyle fromObject(const DrawingObject& drawing) {
    return {drawing.color, drawing.strokeWidth(), drawing.lineStyle};
  }
  bool operator==(const DrawingToolStyle&) const = default;
};

}  // namespace kw
