#pragma once

#include "jov_view_chart/core/jov_chart_style.h"

#include <QColor>

#include <optional>

namespace kw {

// How a tool's drawing is placed, constant per tool kind.
struct BaseToolTraits {
  // Presses that place the drawing.
  int requiredClicks = 2;
  // The least index distance, in candles, between the first and the last
  // press of a two-click drawing; closer, no drawing is made.
  double minIndexDelta = 0.1;
  double defaultStrokeWidth = 1.0;
  // The creating press also finishes the drawing.
  bool completesOnFirstClick = false;
};

// A drawing tool the user arms on a chart (JovChartController::setTool).
// Tools hold no state; they only answer how the drawing they make is placed
// and styled. The drawing layer turns a tool into its drawing by its exact
// class.
class BaseTool {
 public:
  virtual ~BaseTool() = default;

  virtual int requiredClicks() const { return traits_.requiredClicks; }
  virtual double minIndexDelta() const { return traits_.minIndexDelta; }
  virtual double defaultStrokeWidth() const { return traits_.defaultStrokeWidth; }
  // None: the chart style's base colour.
  virtual std::optional<QColor> resolveDefaultColor(const JovChartStyle&) const { return std::nullopt; }
  virtual bool completesOnFirstClick() const { return traits_.completesOnFirstClick; }

 protected:
  BaseTool() = default;
  explicit BaseTool(BaseToolTraits traits) : traits_(traits) {}

  // The one-click tools: placed and finished by the press.
  static constexpr BaseToolTraits kOneClick{.requiredClicks = 1, .minIndexDelta = 0, .completesOnFirstClick = true};
  static constexpr BaseToolTraits kThreeClicks{.requiredClicks = 3};

 private:
  BaseToolTraits traits_;
};

}  // namespace kw
