#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/renderer/chart_axis_format.h"
#include "jov_view_chart/renderer/chart_label_pill.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace kw {

class ChartCoordinateMapper;
class ChartTextPainter;

// What the crosshair pass reads besides the frame's mapper: the crosshair
// as the controller holds it and the measurements of the main frame (live,
// or from the crosshair snapshot).
struct CrosshairFrame {
  qint64 index = 0;
  QPointF position{};  // view coordinates, a left axis column included
  JovPriceBounds mainBounds{};
  int mainAxisDecimals = 2;
  // The price-label column width of the main frame.
  double columnWidth = 0;
  // One entry per mapper pane; none for a pane without bounds.
  std::vector<std::optional<JovPriceBounds>> paneBounds{};
  // The volume pane and its scale (its pane bounds: largest visible volume
  // / 0.85), when the frame has both.
  std::optional<QRectF> volumePane{};
  std::optional<JovPriceBounds> volumeScale{};
  double currentPrice = 0;
  // The dashed lines; the mouse pointer mode shows only the read-outs.
  bool drawLines = true;
};

enum class CrosshairValueKind { price, volume, indicator };

// The crosshair's lines and boxes for one position.
struct CrosshairLayout {
  std::optional<QLineF> vertical{};
  std::vector<QLineF> horizontal{};
  QString timeText{};
  ChartLabelPill timePill{};
  // The value box: the price over the main pane, the volume over the volume
  // pane, an indicator's value over its pane; none elsewhere.
  std::optional<CrosshairValueKind> valueKind{};
  QString valueText{};
  ChartLabelPill valuePill{};
};

// The crosshair: white dashed lines through the pointer and black boxes
// with the time under the panes and the value beside the pane it is over.
class CrosshairPainter {
 public:
  static constexpr double kLineWidth = 0.5;
  static constexpr double kDash = 5;
  static constexpr double kGap = 3;
  static constexpr double kTimeFontSize = 11;
  static constexpr double kValueFontSize = 10;
  // A pane's slot for the pointer starts 2 px below its header's top and
  // ends 2 px above the next header.
  static constexpr double kSlotInset = 2;

  // The slot of pane i (top, bottom) for telling which pane y is over.
  static std::pair<double, double> paneSlot(const ChartCoordinateMapper& mapper, size_t i);
  // The time under the crosshair: the candle's, or beyond the data the
  // last candle's plus whole intervals (the interval in minutes from the
  // first two candles).
  static qint64 crosshairTime(const ChartCoordinateMapper& mapper, qint64 index, qint64* intervalMs = nullptr);

  static CrosshairLayout layout(const ChartTextPainter& text, const ChartCoordinateMapper& mapper,
                                const CrosshairFrame& frame, const StableAxisDecimals& stable);
  static void paint(QPainter& painter, const ChartTextPainter& text, const ChartCoordinateMapper& mapper,
                    const CrosshairFrame& frame, const StableAxisDecimals& stable);
};

}  // namespace kw
