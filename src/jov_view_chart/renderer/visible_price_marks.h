#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <span>
#include <vector>

class QPainter;

namespace kw {

class ChartTextPainter;

// One mark of the visible high or low: a short white line to the right of
// its candle and the price beside it.
struct VisiblePriceMark {
  qint64 index = 0;  // absolute candle index
  double price = 0;
  QPointF lineStart{};
  QString text{};
  QPointF textTopLeft{};
};

// What the chart's top bar covers of the main pane.
struct VisiblePriceMarkCover {
  // The height of the bar's row: a text keeps below it.
  double topInset = 0;
  // The open quick-trade panel under the row: a text it would hide moves
  // to its right (the line stays at its candle, under the panel).
  QRectF panel{};
};

// The highest high and the lowest low in view (earlier candles win ties);
// one mark when both lie on the same candle at the same price.
class VisiblePriceMarks {
 public:
  static constexpr double kLineLength = 20;
  static constexpr double kTextGap = 4;
  static constexpr double kFontSize = 10;
  static constexpr double kSamePrice = 1e-12;

  // rect is the main rectangle; x of candle i is rect.left + (i - scroll
  // offset + 0.5) * candle width. Candles without a finite high or low are
  // passed over; a mark outside the pane vertically is left out.
  static std::vector<VisiblePriceMark> layout(const ChartTextPainter& text, const QRectF& rect,
                                              std::span<const KLineEntity> visible, qint64 start,
                                              const JovPriceBounds& bounds, int decimals, double scrollOffset,
                                              double candleWidth, const VisiblePriceMarkCover& cover = {});
  // Clipped to rect.
  static void paint(QPainter& painter, const ChartTextPainter& text, const QRectF& rect,
                    std::span<const KLineEntity> visible, qint64 start, const JovPriceBounds& bounds, int decimals,
                    double scrollOffset, double candleWidth, const VisiblePriceMarkCover& cover = {});
};

}  // namespace kw
