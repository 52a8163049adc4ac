/*
 * Sets up the shared moving-average renderer with the simple formula; the first three periods
 * start enabled.
 */
#include "jov_view_chart/indicators/overlays/ma_renderer.h"

namespace kw {

MARenderer::MARenderer()
    : MovingAverageRenderer(kKind, QStringLiteral("Moving Average"), Formula::simple, defaultPeriods()) {}

std::vector<int> MARenderer::defaultPeriods() { return {7, 14, 20, 30, 60, 90, 120, 150, 200, 250}; }

}  // namespace kw
