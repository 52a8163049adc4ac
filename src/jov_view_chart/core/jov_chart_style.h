#pragma once

#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/core/time/jov_chart_time_zone.h"
#include "jov_view_chart/core/time/jov_time_label_context.h"

#include <QColor>
#include <QString>

#include <functional>
#include <memory>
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

// Hour and minute of the instant in the zone, "09:05".
QString defaultTimeFormatter(qint64 ms, const JovChartTimeZone& zone = JovChartTimeZone::local());

// The look and text formats of one chart. Charts hold it as
// std::shared_ptr<const JovChartStyle> and compare it by identity: a changed
// setting means a new style object. Build one with designated initializers:
//   auto style = std::make_shared<const JovChartStyle>(JovChartStyle{.pricePrecision = 4});
struct JovChartStyle {
  QColor baseColor = QColor::fromRgba(0xFFFF5714);
  QColor backgroundColor = QColor::fromRgba(0x00000000);
  QColor upColor = QColor::fromRgba(0xFF34CE81);
  QColor downColor = QColor::fromRgba(0xFFE02D2D);
  QColor gridColor = QColor::fromRgba(0xFF5F5C5C);
  QColor axisTextColor = QColor::fromRgba(0x6AFFFFFF);
  // Held for the application; the chart draws each trade line in its own colour.
  QColor entryTradeLineColor = QColor::fromRgba(0xFF38BDF8);
  QColor takeProfitTradeLineColor = QColor::fromRgba(0xFF22C55E);
  QColor stopLossTradeLineColor = QColor::fromRgba(0xFFEF4444);
  QColor limitOrderTradeLineColor = QColor::fromRgba(0xFFF59E0B);
  bool showPriceAxis = true;
  PriceAxisAlignment priceAxisAlignment = PriceAxisAlignment::right;
  // The price axis's width. A shared style is never written: the chart view
  // paints with its own copy carrying the measured label width.
  double priceAxisWidth = 60;
  // Least decimals of price texts.
  int pricePrecision = 2;
  bool showTimeAxis = true;
  ChartStyle chartStyle = ChartStyle::candles;
  // The zone in which ticks are aligned, stepped and marked.
  JovChartTimeZone timeZone = JovChartTimeZone::local();
  // Empty: axis labels use the default axis label, not this.
  std::function<QString(qint64)> timeFormatter{};
  // When set, the whole text of time-axis labels and of the crosshair's time.
  std::function<QString(const JovTimeLabelContext&)> timeAxisLabelFormatter{};
  std::function<QString(const JovTimeLabelContext&)> crosshairTimeFormatter{};
  bool showGrid = true;
  bool showCurrentPrice = true;
  // Null: the English texts.
  std::shared_ptr<const JovChartLocalizations> localizations{};

  // A new style with the given fields replaced and every other field
  // copied, priceAxisWidth with its current value.
  std::shared_ptr<const JovChartStyle> copyWith(std::optional<ChartStyle> chartStyle = std::nullopt,
                                                std::optional<bool> showGrid = std::nullopt) const;

  // The texts the chart shows: the style's set, else the English one.
  const JovChartLocalizations& texts() const;

  // At least `precision` (default: pricePrecision) decimals, more when the
  // value has more significant ones (up to ten); exactly `precision` when
  // fixedPrecision.
  QString formatPrice(double value, std::optional<int> precision = std::nullopt, bool fixedPrecision = false) const;
  QString formatTimeAxisLabel(const JovTimeLabelContext& context) const;
  QString formatCrosshairTimeLabel(const JovTimeLabelContext& context) const;
  // "volume", "open", "high", "low", "close" give their texts; any other
  // key comes back unchanged (exact, case-sensitive).
  QString translatedLabel(const QString& key) const;
  // "open", "high", "low" give their price-source texts, anything else the
  // close's.
  QString priceSourceLabel(const QString& source) const;
};

}  // namespace kw
