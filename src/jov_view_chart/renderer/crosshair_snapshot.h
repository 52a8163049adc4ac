#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace kw::detail {

// What the last main frame of a chart measured, kept on its controller so
// the crosshair overlay, which repaints on every pointer move, draws its
// read-outs without computing bounds again. Rectangles are in view
// coordinates, as the mapper gives them.
struct CrosshairSnapshot {
  // Scrolls and zooms this small, and panes moved this little, keep it usable.
  static constexpr double kViewportTolerance = 1e-6;
  static constexpr double kPaneTolerance = 0.5;

  size_t dataSignature = 0;
  size_t tradeLineSignature = 0;
  double scrollOffset = 0;
  double candleWidth = 0;
  QRectF mainRect{};
  std::vector<QRectF> paneRects{};
  // One entry per pane; none for a hidden or flat pane.
  std::vector<std::optional<JovPriceBounds>> paneBounds{};
  JovPriceBounds mainBounds{};
  int mainAxisDecimals = 0;
  double priceLabelColumnWidth = 0;
  std::optional<QRectF> volumePaneRect{};
  // None when not above 0.
  std::optional<double> largestVisibleVolume{};

  // Whether a frame with these signatures, rectangles and viewport can use it.
  bool matches(size_t dataSignature, size_t tradeLineSignature, const QRectF& mainRect,
               const std::vector<QRectF>& paneRects, double candleWidth, double scrollOffset) const;
};

}  // namespace kw::detail
