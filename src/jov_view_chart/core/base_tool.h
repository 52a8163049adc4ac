#pragma once

#include "jov_view_chart/core/jov_chart_style.h"

#include <QColor>

#include <optional>

namespace kw {

// A drawing tool the user arms on a chart (JovChartController::setTool).
// Tools hold no state; they only answer how the drawing they make is placed
// and styled. The drawing layer turns a tool into its drawing.
class BaseTool {
 public:
  virtual ~BaseTool() = default;

  // Presses that place the drawing.
  virtual int requiredClicks() const { return 2; }
  // The least index distance, in candles, between the first and the last
  // press; closer, no drawing is made.
  virtual double minIndexDelta() const { return 0.1; }
  virtual double defaultStrokeWidth() const { return 1.0; }
  // None: the chart style's base colour.
  virtual std::optional<QColor> resolveDefaultColor(const JovChartStyle&) const { return std::nullopt; }
  virtual bool completesOnFirstClick() const { return false; }

 protected:
  BaseTool() = default;
};

}  // namespace kw
