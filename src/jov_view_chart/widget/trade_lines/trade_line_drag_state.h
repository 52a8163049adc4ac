#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "jov_view_chart/renderer/painter.h"

#include <optional>

namespace kw {

// A trade-line drag as the chart's painters and mapper see it: the dragged
// line's index, the line as the drag found it, the constrained price of the
// latest step, and the wider price range that keeps the line in view. All
// empty while no line is dragged.
struct TradeLineDragState {
  std::optional<int> index{};
  std::optional<JovTradeLine> origin{};
  std::optional<double> previewPrice{};
  std::optional<JovPriceBounds> priceBoundsOverride{};

  bool active() const { return index && origin && previewPrice; }
  // Both painters draw the dragged line twice: as it was and at the preview.
  void applyTo(Painter::Inputs& inputs) const {
    inputs.draggingTradeLineIndex = index;
    inputs.draggingTradeLineOrigin = origin;
    inputs.draggingTradeLinePreviewPrice = previewPrice;
  }

  bool operator==(const TradeLineDragState&) const = default;
};

}  // namespace kw
