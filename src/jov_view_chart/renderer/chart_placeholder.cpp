#include "jov_view_chart/renderer/chart_placeholder.h"

#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QColor>

namespace kw {

void ChartPlaceholder::paint(QPainter& painter, ChartTextPainter& text, const QRectF& rect,
                             const JovChartLocalizations& localizations, const QString& message) {
  const ChartTextLayout laid =
      text.layout(localizations.chartPlaceholder(message), kFontSize, QColor::fromRgba(kTextColor));
  const QPointF centre = rect.center();
  ChartTextPainter::paint(painter, laid, QPointF(centre.x() - laid.width() / 2, centre.y() - laid.height() / 2));
}

}  // namespace kw
