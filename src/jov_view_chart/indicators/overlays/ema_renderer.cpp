/*
 * Sets up the shared moving-average renderer with the exponential formula; a period of 0 draws no
 * line.
 */
#include "jov_view_chart/indicators/overlays/ema_renderer.h"

namespace kw {

EMARenderer::EMARenderer()
    : MovingAverageRenderer(kKind, QStringLiteral("Exponential Moving Average"), Formula::exponential, defaultPeriods()) {}

std::vector<int> EMARenderer::defaultPeriods() { return {7, 25, 99, 0, 0, 0, 0, 0, 0, 0}; }

}  // namespace kw
