#pragma once

#include "jov_view_chart/core/drawing/base_tool.h"
#include "jov_view_chart/core/drawing/measure_tool.h"

// The chart's drawing tools: stateless kinds that only answer how their
// drawing is placed. One header for all of them: each is a line or two.

namespace kw {

class LineTool final : public BaseTool {};
class HorizontalLineTool final : public BaseTool {
 public:
  HorizontalLineTool() : BaseTool(kOneClick) {}
};
class HorizontalRayTool final : public BaseTool {
 public:
  HorizontalRayTool() : BaseTool(kOneClick) {}
};
class VerticalLineTool final : public BaseTool {
 public:
  VerticalLineTool() : BaseTool(kOneClick) {}
};
class CrossLineTool final : public BaseTool {
 public:
  CrossLineTool() : BaseTool(kOneClick) {}
};
class RayLineTool final : public BaseTool {};
class ExtendedLineTool final : public BaseTool {};
class TrendAngleTool final : public BaseTool {};
class FibRetracementTool final : public BaseTool {};
class FibChannelTool final : public BaseTool {
 public:
  FibChannelTool() : BaseTool(kThreeClicks) {}
};
class TrendBasedFibExtensionTool final : public BaseTool {
 public:
  TrendBasedFibExtensionTool() : BaseTool(kThreeClicks) {}
};
class FibTimeZoneTool final : public BaseTool {};
class ParallelChannelTool final : public BaseTool {
 public:
  ParallelChannelTool() : BaseTool(kThreeClicks) {}
};
class PitchforkTool final : public BaseTool {
 public:
  PitchforkTool() : BaseTool(kThreeClicks) {}
};
// Press and drag; stays armed after each stroke.
class BrushTool final : public BaseTool {
 public:
  BrushTool() : BaseTool({.requiredClicks = 1, .defaultStrokeWidth = 2.0}) {}
};
class HighlighterTool final : public BaseTool {
 public:
  HighlighterTool() : BaseTool({.requiredClicks = 1}) {}
};
class ArrowMarkerTool final : public BaseTool {};
class ArrowMarkUpTool final : public BaseTool {
 public:
  ArrowMarkUpTool()
      : BaseTool({.requiredClicks = 1, .minIndexDelta = 0, .defaultStrokeWidth = 2.0, .completesOnFirstClick = true}) {}
  std::optional<QColor> resolveDefaultColor(const JovChartStyle& style) const override { return style.upColor; }
};
class ArrowMarkDownTool final : public BaseTool {
 public:
  ArrowMarkDownTool()
      : BaseTool({.requiredClicks = 1, .minIndexDelta = 0, .defaultStrokeWidth = 2.0, .completesOnFirstClick = true}) {}
  std::optional<QColor> resolveDefaultColor(const JovChartStyle& style) const override { return style.downColor; }
};
class RectangleTool final : public BaseTool {};
class TriangleTool final : public BaseTool {
 public:
  TriangleTool() : BaseTool(kThreeClicks) {}
};
class CircleTool final : public BaseTool {};
class TextTool final : public BaseTool {
 public:
  TextTool() : BaseTool(kOneClick) {}
};
class PriceNoteTool final : public BaseTool {
 public:
  PriceNoteTool() : BaseTool({.minIndexDelta = 0}) {}
};
class NoteTool final : public BaseTool {
 public:
  NoteTool() : BaseTool({.minIndexDelta = 0}) {}
};
class RegressionTrendTool final : public BaseTool {
 public:
  RegressionTrendTool() : BaseTool({.minIndexDelta = 0}) {}
};
// Makes no drawing: applying it clears the chart's drawings.
class RemoveObjectsTool final : public BaseTool {
 public:
  RemoveObjectsTool() : BaseTool(kOneClick) {}
};

}  // namespace kw
