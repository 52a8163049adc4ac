#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/jov_trade_line.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The arithmetic of a trade-line drag over the chart's list of lines: where
// a dragged price may go, how far the visible range widens to keep it in
// view, and how the label pills and the drag guide write prices.
class TradeLinePriceRules {
 public:
  // Prices closer than this count as the same (no step, no end report).
  static constexpr double kPriceEpsilon = 1e-9;
  static constexpr double kOverridePadShare = 0.08;
  static constexpr double kFlatOverridePadShare = 0.02;
  static constexpr int kMaxAxisDecimals = 12;

  // Stop losses stay on their side of the related entry, trigger orders
  // between their group's take profit and stop loss; entry and take-profit
  // lines move freely. An index outside the list leaves the price as it is.
  static double constrainDraggedPrice(const std::vector<JovTradeLine>& lines, int index, double price);
  static double constrainStopLossPrice(const std::vector<JovTradeLine>& lines, int index, double price);
  static double constrainLimitOrderPrice(const std::vector<JovTradeLine>& lines, int index, double price);
  // The other visible entry lines with a finite price that belong to the
  // stop loss at index: the same trimmed group key when it has one, else the
  // same side when it has one, else all.
  static std::vector<JovTradeLine> relatedEntryLines(const std::vector<JovTradeLine>& lines, int index);
  // The line's own side when set; else short when the reference (its
  // entry's price) lies at or below the line's price.
  static bool isShortSide(const JovTradeLine& line, double reference);

  // The range a frame must show so that price is in view, padded by 8 % of
  // the widened span; none when base already holds it.
  static std::optional<JovPriceBounds> dragPriceBoundsOverride(const JovPriceBounds& base, double price);

  // Decimals of the pills' prices: the style's precision (at least 2), more
  // when a quarter of the visible range needs them, at most 12.
  static int axisDecimals(int pricePrecision, std::optional<JovPriceBounds> visible);
  // Grouped, with exactly `decimals` digits; what would read "-0.00" reads "0.00".
  static QString formatAxisPrice(int decimals, double price);
  // The signed change: "+12.50", "-12.50", and no sign when it rounds to 0.
  static QString formatPriceDelta(int decimals, double change);
};

}  // namespace kw
