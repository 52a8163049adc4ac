/*
 * Sets up the shared moving-average renderer with the weighted formula and ten default periods,
 * three of them non-zero.
 */
#include "jov_view_chart/indicators/overlays/wma_renderer.h"

namespace kw {

WMARenderer::WMARenderer()
    : MovingAverageRenderer(kKind, QStringLiteral("Weighted Moving Average"), Formula::weighted, defaultPeriods()) {}

std::vector<int> WMARenderer::defaultPeriods() { return {7, 25, 99, 0, 0, 0, 0, 0, 0, 0}; }

}  // namespace kw
