#pragma once

#include "jov_view_chart/renderer/k_line_renderer.h"

namespace kw {

// The close as steps: across at the previous close, then up or down, in
// the style's base colour. A flat or single-point line draws nothing.
class StepLineRenderer final : public KLineRenderer {
 public:
  using KLineRenderer::KLineRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
