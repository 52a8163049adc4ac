#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/core/visuals/jov_visual_bar_style.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class QPainter;

namespace kw {

struct JovChartStyle;
enum class ChartStyle;

// A strategy's colours for one candle, by absolute index; none keeps the
// style's colours.
using JovBarStyleResolver = std::function<std::optional<JovVisualBarStyle>(qint64 index, const KLineEntity& candle)>;

// What a candle-style renderer draws from, prepared by the frame painter.
// The candle centre is rect.left + (startIndex + i - scrollOffset + 0.5) *
// candleWidth: the mapper's candleCenterX when rect is its main rectangle.
struct KLineFrame {
  QRectF rect{};                           // the main chart rectangle
  std::span<const KLineEntity> candles{};  // the visible slice, oldest first
  JovPriceBounds priceRange{};
  qint64 startIndex = 0;  // absolute index of candles[0]
  double scrollOffset = 0;
  double candleWidth = 0;

  double centerX(qint64 sliceIndex) const {
    return rect.left() + (static_cast<double>(startIndex + sliceIndex) - scrollOffset + 0.5) * candleWidth;
  }
  double range() const { return priceRange.max - priceRange.min; }
  // A rectangle with area, a positive finite candle width, a finite scroll
  // offset and a finite range other than 0; otherwise nothing is drawn.
  bool drawable() const;
  // The direct mapping of the candle styles and the HLC area: not clamped.
  double directY(double price) const;
  // The line styles' mapping: a non-finite result becomes the rectangle's
  // vertical centre, then it is clamped into the rectangle.
  double clampedY(double price) const;

  // Calls visit(i, point) for each candle of the slice whose close is
  // finite and whose centre lies within `margin` of the plot, the point
  // being (centre, clampedY(close)): the walk of the line styles.
  template <class Visit>
  void forEachClosePoint(double margin, Visit&& visit) const {
    for (qint64 i = 0; i < static_cast<qint64>(candles.size()); ++i) {
      const double x = centerX(i);
      const double close = candles[static_cast<size_t>(i)].close;
      if (!(x >= rect.left() - margin && x <= rect.right() + margin) || !std::isfinite(close)) continue;
      visit(i, QPointF(x, clampedY(close)));
    }
  }
  // The close point of slice candle i, when its close is finite.
  std::optional<QPointF> closePoint(qint64 i) const;
};

// Draws the candles of the main pane in one chart style. Made by the frame
// painter for one frame; keeps nothing between frames and changes nothing
// but the painter, whose state it leaves as it found it.
class KLineRenderer {
 public:
  explicit KLineRenderer(const JovChartStyle& style) : style_(style) {}
  virtual ~KLineRenderer() = default;
  KLineRenderer(const KLineRenderer&) = delete;
  KLineRenderer& operator=(const KLineRenderer&) = delete;

  // The painter is expected clipped to frame.rect. Candles with a price
  // that is not finite are skipped.
  virtual void drawKLine(QPainter& painter, const KLineFrame& frame) const = 0;

  // The renderer of the style, or nullptr for the six styles without
  // painting (the painter shows its placeholder). The resolver reaches the
  // four candle styles only.
  static std::unique_ptr<KLineRenderer> forStyle(ChartStyle chartStyle, const JovChartStyle& style,
                                                 JovBarStyleResolver resolver = {});

  // Line and area styles finish with a dot of this radius at the last point.
  static constexpr double kEndDotRadius = 3;
  // Line, step line and baseline also take candles up to this many candle
  // widths beyond the plot, so lines enter from off-screen.
  static constexpr double kLineMarginCandles = 1.1;

  // A filled dot of kEndDotRadius; nothing at a point that is not finite.
  static void drawEndDot(QPainter& painter, QPointF centre, QColor color);

 protected:
  const JovChartStyle& style() const { return style_; }
  static bool finiteCandle(const KLineEntity& candle);

 private:
  const JovChartStyle& style_;
};

}  // namespace kw
