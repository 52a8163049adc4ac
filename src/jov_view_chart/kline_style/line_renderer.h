#pragma once

#include "jov_view_chart/renderer/k_line_renderer.h"

namespace kw {

// The close line of the `line` and `lineWithMarkers` styles (no markers), in
// the fixed orange 0xFFFF5714, whatever the style's base colour. A flat or
// single-point line draws nothing.
class LineRenderer final : public KLineRenderer {
 public:
  using KLineRenderer::KLineRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
