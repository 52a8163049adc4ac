#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QString>

#include <vector>

class QPainter;

namespace kw {

class ChartTextPainter;
struct JovChartStyle;

// One tick of the time axis.
struct TimeAxisLabel {
  qint64 timestamp = 0;
  double x = 0;  // the text is centred on it
  QString text{};
  double left = 0;
  double width = 0;
  bool major = false;
  // Inside the plot and clear of the text before it (a major text is drawn
  // even over its neighbour).
  bool drawn = false;
};

// What the time axis reads: the whole candle list, the first visible index,
// the plot's horizontal extent and the viewport.
struct TimeAxisFrame {
  const std::vector<KLineEntity>* candles = nullptr;
  qint64 start = 0;
  double plotLeft = 0;
  double plotWidth = 0;
  double height = 0;  // the band is the bottom 20 px of it
  double scrollOffset = 0;
  double candleWidth = 0;
};

// The time labels in the 20 px band under the panes, ticked in the style's
// zone, with the style's label formatter.
class TimeAxis {
 public:
  static constexpr double kBandHeight = 20;
  static constexpr double kFontSize = 11;
  static constexpr double kMinGap = 6;
  // Ticks this far beyond the plot are still laid out, so their texts can
  // reach into it.
  static constexpr double kReach = 80;
  static constexpr quint32 kTickMarkColor = 0xFF797979;
  static constexpr double kTickMarkLength = 6;

  // Nothing without candles, plot width or a positive finite candle width.
  static std::vector<TimeAxisLabel> layout(const ChartTextPainter& text, const TimeAxisFrame& frame,
                                           const JovChartStyle& style);
  static void paint(QPainter& painter, const ChartTextPainter& text, const TimeAxisFrame& frame,
                    const JovChartStyle& style);
};

}  // namespace kw
