#pragma once

#include "jov_view_chart/renderer/k_line_renderer.h"

namespace kw {

// The close against the first visible close: above it in the up colour,
// below in the down colour, each side filled towards a dashed base line.
class BaselineRenderer final : public KLineRenderer {
 public:
  using KLineRenderer::KLineRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
