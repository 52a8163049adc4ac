#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <span>
#include <utility>
#include <vector>

class QPainter;

namespace kw {

// The frame both price profiles (volume and TPO) share: the price rows of
// the visible candles, the value area grown from the busiest row, the
// price-to-y mapping, the row's pixel span, the room for the longest row
// and the value-area band.
struct PriceProfileFrame {
  double min = 0;
  double step = 0;
  int rows = 0;

  // Rows over [lowest low, highest high], padded around the last close when
  // flat; none for no candles, a non-finite extreme or an unusable step.
  static std::optional<PriceProfileFrame> of(std::span<const KLineEntity> candles, int rows);

  // The row holding a price, clamped into the rows (NaN gives row 0).
  int rowOf(double price) const;
  double rowLow(int row) const { return min + row * step; }
  double rowHigh(int row) const { return min + (row + 1) * step; }

  // The first row with the strictly largest volume; 0 when none is above 0.
  static int pointOfControl(const std::vector<double>& volumes);
  // Grows (high, low) from the point of control until it holds the target;
  // equal neighbours extend it downwards first.
  static std::pair<int, int> valueAreaRange(const std::vector<double>& volumes, int poc, double target);

  // Room for the longest row: pane width times the ratio, within
  // [min(lowerCap, upper), upper] where upper = max(1, min(share * w, upperCap)).
  static double maxRowLength(double paneWidth, double ratio, double share, double upperCap, double lowerCap);
  static double anchorX(const QRectF& pane, bool alignRight) { return alignRight ? pane.right() - 4 : pane.left() + 4; }
};

// Prices to y over a price range (top, bottom); a flat range counts as 1.
class PriceProfileYMap {
 public:
  PriceProfileYMap(const QRectF& pane, double topPrice, double bottomPrice);
  double operator()(double price) const;
  // The row's y span clamped into the pane; none when it lies wholly outside.
  std::optional<std::pair<double, double>> rowSpan(double low, double high) const;
  // The value-area band from the anchor, maxWidth long, in its own colour.
  void drawBand(QPainter& painter, double highPrice, double lowPrice, double anchorX, double maxWidth, bool alignRight,
                QColor color) const;

 private:
  QRectF pane_;
  double top_;
  double span_;
};

// What one paint of a profile works from: the build of the visible candles,
// its price-to-y map (the profile's own range in full-chart mode, else the
// pane's bounds), the anchor and the room for the longest row. None when
// there is nothing to draw: no candles, a pane without area, no profile.
template <class Snapshot>
struct PriceProfilePaint {
  Snapshot snapshot;
  PriceProfileYMap yForPrice;
  double anchorX = 0;
  double maxWidth = 0;

  template <class Build>
  static std::optional<PriceProfilePaint> plan(const QRectF& pane, std::span<const KLineEntity> candles,
                                               const JovPriceBounds& bounds, bool fullChart, bool alignRight,
                                               double maxWidth, Build build) {
    if (candles.empty() || !(pane.height() > 0) || !(pane.width() > 0)) return std::nullopt;
    std::optional<Snapshot> snapshot = build(candles);
    if (!snapshot) return std::nullopt;
    const PriceProfileYMap yMap = fullChart
                                      ? PriceProfileYMap(pane, snapshot->bins.back().high, snapshot->bins.front().low)
                                      : PriceProfileYMap(pane, bounds.max, bounds.min);
    return PriceProfilePaint{std::move(*snapshot), yMap, PriceProfileFrame::anchorX(pane, alignRight), maxWidth};
  }

  // The value-area band in the colour given, when asked for.
  void drawBand(QPainter& painter, bool show, bool alignRight, QColor color) const {
    if (!show) return;
    yForPrice.drawBand(painter, snapshot.bins[size_t(snapshot.valueAreaHighIndex)].high,
                       snapshot.bins[size_t(snapshot.valueAreaLowIndex)].low, anchorX, maxWidth, alignRight, color);
  }
};

}  // namespace kw
