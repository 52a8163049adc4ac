#pragma once

#include "jov_view_chart/renderer/k_line_renderer.h"

namespace kw {

// High, close and low lines (red, green, blue) with the band between the
// close and the high shaded orange; no theme or strategy colours.
class HlcAreaRenderer final : public KLineRenderer {
 public:
  using KLineRenderer::KLineRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
