#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace kw {

class ChartTextPainter;
class JovChartLocalizations;

// The main pane's message where no candles can be drawn: a chart style
// without painting (styleNotImplemented) or a renderer that failed
// (renderError). "Chart style: <message>" and a second line, in the chart's
// language, 12 px white at 70 %, centred on the rectangle.
class ChartPlaceholder {
 public:
  static constexpr quint32 kTextColor = 0xB3FFFFFF;
  static constexpr double kFontSize = 12;

  static void paint(QPainter& painter, ChartTextPainter& text, const QRectF& rect,
                    const JovChartLocalizations& localizations, const QString& message);
};

}  // namespace kw
