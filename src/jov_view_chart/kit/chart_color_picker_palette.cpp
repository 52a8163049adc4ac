#include "jov_view_chart/kit/chart_color_picker_palette.h"

#include "foundation/swatch_palette.h"
#include "jov_view_chart/core/jov_chart_localizations.h"

namespace kw {

const std::vector<QRgb>& ChartColorPickerPalette::colors() { return SwatchPalette::argb(); }

std::vector<std::pair<QRgb, QString>> ChartColorPickerPalette::swatchesAndNames(const JovChartLocalizations& texts) {
  const std::vector<QRgb>& list = colors();
  std::vector<std::pair<QRgb, QString>> out;
  out.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const int band = int(i) / kSteps + 1;
    const int step = int(i) % kSteps + 1;
    out.emplace_back(list[i], QStringLiteral("%1 %2-%3").arg(texts.color).arg(band).arg(step, 2, 10, QLatin1Char('0')));
  }
  return out;
}

QString ChartColorPickerPalette::formatColor(const QColor& color) {
  return QStringLiteral("#%1").arg(quint32(color.rgba()), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace kw
