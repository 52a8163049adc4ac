#include "jov_view_chart/kline_style/candle_colors.h"

#include "jov_view_chart/core/jov_chart_style.h"

namespace kw {
namespace {

QColor colorOr(const std::optional<quint32>& argb, const QColor& fallback) {
  return argb ? QColor::fromRgba(*argb) : fallback;
}

}  // namespace

CandleColors CandleColors::resolve(const JovChartStyle& style, const std::optional<JovVisualBarStyle>& barStyle,
                                   bool rising) {
  const QColor theme = rising ? style.upColor : style.downColor;
  CandleColors colors;
  colors.hasBorder = barStyle && barStyle->borderColor.has_value();
  const JovVisualBarColorMode mode = barStyle ? barStyle->colorMode : JovVisualBarColorMode::single;
  switch (mode) {
    case JovVisualBarColorMode::trend:
      colors.body = rising ? colorOr(barStyle->upColor, style.upColor) : colorOr(barStyle->downColor, style.downColor);
      colors.wick = colors.body;
      colors.border = colors.body;
      return colors;
    case JovVisualBarColorMode::theme:
      colors.body = theme;
      colors.wick = theme;
      colors.border = theme;
      return colors;
    case JovVisualBarColorMode::single:
      break;
  }
  colors.body = barStyle ? colorOr(barStyle->bodyColor, theme) : theme;
  colors.wick = barStyle ? colorOr(barStyle->wickColor, colors.body) : colors.body;
  colors.border = barStyle ? colorOr(barStyle->borderColor, colors.body) : colors.body;
  return colors;
}

}  // namespace kw
