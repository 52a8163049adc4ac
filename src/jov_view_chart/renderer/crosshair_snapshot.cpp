#include "jov_view_chart/renderer/crosshair_snapshot.h"

#include <cmath>

namespace kw::detail {
namespace {

// Only the vertical placement matters: the read-outs sit beside a pane by its top and height.
bool sameBand(const QRectF& a, const QRectF& b) {
  return std::abs(a.top() - b.top()) <= CrosshairSnapshot::kPaneTolerance &&
         std::abs(a.height() - b.height()) <= CrosshairSnapshot::kPaneTolerance;
}

}  // namespace

bool CrosshairSnapshot::matches(size_t data, size_t tradeLines, const QRectF& main, const std::vector<QRectF>& panes,
                                double width, double offset) const {
  if (dataSignature != data || tradeLineSignature != tradeLines) return false;
  // Written as "within" so that a NaN never matches.
  if (!(std::abs(scrollOffset - offset) <= kViewportTolerance)) return false;
  if (!(std::abs(candleWidth - width) <= kViewportTolerance)) return false;
  if (!sameBand(mainRect, main) || paneRects.size() != panes.size()) return false;
  for (size_t i = 0; i < paneRects.size(); ++i) {
    if (!sameBand(paneRects[i], panes[i])) return false;
  }
  return true;
}

}  // namespace kw::detail
