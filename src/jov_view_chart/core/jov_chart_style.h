#pragma once

#include <QString>

#include <optional>

namespace kw {

// The chart type, in the order of the chart-type menus. The member names
// are what the settings file stores, so they must stay as they are. The
// first ten are drawn; the last six show a placeholder.
enum class ChartStyle {
  bars,
  candles,
  hollowCandles,
  volumeCandles,
  line,
  lineWithMarkers,
  stepLine,
  area,
  hlcArea,
  baseline,
  columns,
  highLow,
  heikinAshi,
  renko,
  lineBreak,
  kagi,
};
// With `left` every candle moves right by the axis width; `none` shows no axis.
enum class PriceAxisAlignment { left, right, none };

QString enumName(ChartStyle value);
QString enumName(PriceAxisAlignment value);
// Exact match of the member name, letter case included.
std::optional<ChartStyle> parseChartStyle(const QString& name);
std::optional<PriceAxisAlignment> parsePriceAxisAlignment(const QString& name);

}  // namespace kw
