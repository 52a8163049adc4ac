#pragma once

#include "jov_view_chart/renderer/k_line_renderer.h"

namespace kw {

// The close line in the fixed orange 0xFFFF5714 over a fill that fades from
// 40 % at the top of the pane to nothing at nine tenths of its height.
class AreaRenderer final : public KLineRenderer {
 public:
  using KLineRenderer::KLineRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
