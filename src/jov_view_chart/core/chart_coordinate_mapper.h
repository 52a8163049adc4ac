#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kw {

class JovChartController;
class JovVisualController;
struct JovChartStyle;

// Candle indices [start, end) into the chart's candles.
struct ChartVisibleRange {
  qint64 end = 0;
  qint64 start = 0;

  qint64 count() const { return std::max<qint64>(end - start, 0); }
  bool empty() const { return end <= start; }
  bool operator==(const ChartVisibleRange&) const = default;
};

// The candle under a pointer and where the crosshair is drawn.
struct ChartCrosshairTarget {
  qint64 index = -1;
  QPointF position;
  bool snapped = false;

  bool operator==(const ChartCrosshairTarget&) const = default;
};

// A point in data space: a fractional candle index and a price.
struct ChartDataPoint {
  double index = 0.0;
  double price = 0.0;

  bool operator==(const ChartDataPoint&) const = default;
};

// One sub pane below the main pane, in view coordinates.
struct ChartPaneLayout {
  // The sub-pane instance; null for a pane only strategy visuals use.
  IndicatorInstancePtr instance;
  // Header plus body; separators are drawn at its top.
  QRectF slot;
  // The first 4 px of the slot, or less when the slot is smaller.
  QRectF header;
  // The drawing area and clip: the body, inset by 10 % at top and bottom
  // except for the volume pane.
  QRectF rect;
  bool volume = false;
};

// The layout of one frame of a chart view and every conversion between
// (candle index, price) and pixels. Built anew on every layout; painters,
// drawings, trade-line labels and the interaction handler all go through
// it, so one frame has one layout and one price range.
//
// Everything is in view coordinates: with the price axis on the left every
// rectangle and x starts after the axis column (plotLeft()); an axis that is
// hidden or aligned `none` reserves no strip. The scroll offset and candle
// width are read from the controller at each call, so a mapper kept between
// frames follows a pan. Inputs that are not finite never reach an integer:
// candles whose low or high is not finite are left out of the price range
// (one warning per data signature), and a candle width that is not above
// 1e-6 (NaN included) counts as 1 in every conversion.
class ChartCoordinateMapper {
 public:
  static constexpr double kTimeAxisHeight = 20;
  static constexpr double kPaneHeaderHeight = 4;
  static constexpr double kMinMainHeight = 80;
  // Body height of a pane beyond the last sub-pane indicator.
  static constexpr double kVisualPaneHeight = 140;
  static constexpr double kPaneInset = 0.1;
  static constexpr double kRangeMargin = 0.08;
  static constexpr double kFlatRangeMargin = 0.02;
  // Candle indices the mapper answers stay below this (2^53), where doubles
  // still hold every integer.
  static constexpr double kMaxIndex = 9007199254740992.0;

  struct Inputs {
    // The whole chart view; the mapper takes the price axis strip off.
    QSizeF viewSize{};
    KLineList candles{};
    // In display order.
    std::vector<IndicatorInstancePtr> instances{};
    // Used only when `instances` is empty: each gets an instance.
    std::vector<IndicatorRendererPtr> renderers{};
    // Set while a trade line is dragged; it only widens the main range.
    std::optional<JovPriceBounds> priceBoundsOverride{};
    // Null: the default style.
    std::shared_ptr<const JovChartStyle> style{};
    // Null: no strategy scene.
    const JovVisualController* visuals = nullptr;
  };

  // The controller (and the visual controller) must outlive the mapper.
  ChartCoordinateMapper(const JovChartController& controller, Inputs inputs);
  ChartCoordinateMapper(const ChartCoordinateMapper&) = delete;
  ChartCoordinateMapper& operator=(const ChartCoordinateMapper&) = delete;

  // The candle width conversions use: c when it is above 1e-6, else 1.
  static double effectiveCandleWidth(double candleWidth);
  // The visible-range rule shared with the painter, for `count` candles on
  // a plot `plotWidth` wide (not finite or negative counts as 0).
  static ChartVisibleRange visibleRange(qint64 count, double plotWidth, double scrollOffset, double candleWidth);

  // Inputs.
  const JovChartController& controller() const { return *controller_; }
  std::span<const KLineEntity> candles() const { return candles_; }
  const KLineList& candleList() const { return candleList_; }
  // The instances laid out: the given ones, or those made from the renderers.
  const std::vector<IndicatorInstancePtr>& instances() const { return instances_; }
  const JovChartStyle& style() const { return *style_; }
  const std::shared_ptr<const JovChartStyle>& stylePtr() const { return style_; }
  const JovVisualController* visuals() const { return visuals_; }
  const std::optional<JovPriceBounds>& priceBoundsOverride() const { return priceBoundsOverride_; }
  size_t dataSignature() const { return dataSignature_; }

  // Layout.
  QSizeF viewSize() const { return viewSize_; }
  // Where the plot starts: the axis width with the axis on the left, else 0.
  double plotLeft() const { return plotLeft_; }
  // The price axis column over the view's height; empty when no strip is reserved.
  QRectF priceAxisRect() const { return priceAxisRect_; }
  // The time axis band under the panes; empty when it is not shown.
  QRectF timeAxisRect() const { return timeAxisRect_; }
  double chartContentWidth() const { return chartContentWidth_; }
  // The view's height less the time axis band (may be negative on a tiny view).
  double chartContentHeight() const { return chartContentHeight_; }
  double mainRectHeight() const { return mainRectHeight_; }
  double mainRectTop() const { return 0; }
  QRectF mainRect() const { return mainRect_; }
  // Always 0 tall: volume is an indicator pane.
  double volRectHeight() const { return 0; }
  QRectF volRect() const { return volRect_; }
  const std::vector<ChartPaneLayout>& panes() const { return panes_; }
  std::vector<QRectF> paneRects() const;
  std::vector<QRectF> paneHeaderRects() const;
  // The main pane and the sub panes; ends with the main pane when there is
  // no sub-pane instance, even when strategy panes were laid out.
  QRectF chartRect() const { return chartRect_; }
  // The first maximised sub pane.
  std::optional<int> maximizedPane() const { return maximizedPane_; }
  // The first pane whose renderer is the volume kind.
  std::optional<int> volumePaneIndex() const;

  // Visible candles.
  ChartVisibleRange calculateVisibleRange(double width) const;
  // For the content width.
  ChartVisibleRange visibleRange() const { return calculateVisibleRange(chartContentWidth_); }
  std::span<const KLineEntity> visibleCandles() const;

  // The main pane's range from the visible candles and strategy visuals,
  // padded by 8 % (a flat range by 2 % of max(|high|, 1)); (1, 0) without
  // candles or visible candles.
  JovPriceBounds getBaseVisiblePriceBounds() const;
  // The base range widened by the override.
  JovPriceBounds getVisiblePriceBounds() const;

  // Conversions in view coordinates.
  double indexToScreenX(double index) const;
  double candleCenterX(double index) const;
  double screenXToIndex(double x) const;
  double priceToScreenY(double price) const;
  // y clamped into the main pane first; a pane with no height gives the range's max.
  double screenYToPrice(double y) const;
  double screenYToPriceUnclamped(double y) const;
  // The data space of drawings and the pointer: a whole index is a candle's
  // centre, as the candles are painted, so an anchor at candle i sits on it
  // and a press on its centre anchors at i. localToData inverts dataToScreen.
  QPointF dataToScreen(double index, double price) const;
  ChartDataPoint localToData(QPointF point) const;
  // Milliseconds that n candles span (from the first two candles' times),
  // saturating; 0 with fewer than two candles.
  qint64 getDurationForIndexCount(qint64 n) const;
  ChartCrosshairTarget resolveCrosshairTarget(QPointF pointer, bool snap) const;

 private:
  struct PriceCache {
    // Not a number at first, so the first request computes.
    double scrollOffset = std::numeric_limits<double>::quiet_NaN();
    double candleWidth = std::numeric_limits<double>::quiet_NaN();
    size_t signature = 0;
    qint64 revision = -1;
    std::optional<JovPriceBounds> bounds;
  };

  void layOut();
  JovPriceBounds boundsOf(ChartVisibleRange range) const;
  qint64 crosshairIndexForPointer(double x) const;
  double scrollOffsetNow() const;
  double candleWidthNow() const;
  double priceSpan(const JovPriceBounds& bounds) const;

  const JovChartController* controller_;
  KLineList candleList_;
  std::span<const KLineEntity> candles_;
  std::vector<IndicatorInstancePtr> instances_;
  std::optional<JovPriceBounds> priceBoundsOverride_;
  std::shared_ptr<const JovChartStyle> style_;
  const JovVisualController* visuals_;
  size_t dataSignature_;

  QSizeF viewSize_;
  double plotLeft_ = 0;
  QRectF priceAxisRect_;
  QRectF timeAxisRect_;
  double chartContentWidth_ = 0;
  double chartContentHeight_ = 0;
  double mainRectHeight_ = 0;
  QRectF mainRect_;
  QRectF volRect_;
  std::vector<ChartPaneLayout> panes_;
  QRectF chartRect_;
  std::optional<int> maximizedPane_;

  mutable PriceCache priceCache_;
};

}  // namespace kw
