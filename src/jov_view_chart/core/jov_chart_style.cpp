#include "jov_view_chart/core/jov_chart_style.h"

#include "jov_view_chart/core/enum_names.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/core/time/time_utils.h"

namespace kw {
namespace {

constexpr std::array<const char16_t*, 16> kChartStyleNames{
    u"bars",       u"candles", u"hollowCandles", u"volumeCandles", u"line",    u"lineWithMarkers",
    u"stepLine",   u"area",    u"hlcArea",       u"baseline",      u"columns", u"highLow",
    u"heikinAshi", u"renko",   u"lineBreak",     u"kagi"};
constexpr std::array<const char16_t*, 3> kAlignmentNames{u"left", u"right", u"none"};

}  // namespace

QString enumName(ChartStyle value) { return detail::enumNameAt(kChartStyleNames, value); }
QString enumName(PriceAxisAlignment value) { return detail::enumNameAt(kAlignmentNames, value); }

std::optional<ChartStyle> parseChartStyle(const QString& name) {
  return detail::parseEnumName<ChartStyle>(kChartStyleNames, name);
}
std::optional<PriceAxisAlignment> parsePriceAxisAlignment(const QString& name) {
  return detail::parseEnumName<PriceAxisAlignment>(kAlignmentNames, name);
}

QString defaultTimeFormatter(qint64 ms, const JovChartTimeZone& zone) {
  const QTime time = detail::JovChartTimeZoneSupport::resolveDateTime(ms, zone).time();
  return TimeUtils::twoDigits(time.hour()) + u':' + TimeUtils::twoDigits(time.minute());
}

std::shared_ptr<const JovChartStyle> JovChartStyle::copyWith(std::optional<ChartStyle> chartStyle,
                                                             std::optional<bool> showGrid) const {
  auto copy = std::make_shared<JovChartStyle>(*this);
  if (chartStyle) copy->chartStyle = *chartStyle;
  if (showGrid) copy->showGrid = *showGrid;
  return copy;
}

const JovChartLocalizations& JovChartStyle::texts() const {
  return localizations ? *localizations : JovChartLocalizations::english();
}

QString JovChartStyle::formatPrice(double value, std::optional<int> precision, bool fixedPrecision) const {
  const int decimals = precision.value_or(pricePrecision);
  return fixedPrecision ? MathUtils::groupedDecimal(decimals, value) : MathUtils::formatPrice(decimals, value);
}

QString JovChartStyle::formatTimeAxisLabel(const JovTimeLabelContext& context) const {
  if (timeAxisLabelFormatter) return timeAxisLabelFormatter(context);
  if (timeFormatter) return timeFormatter(context.timestamp);
  return TimeUtils::defaultAxisLabel(context, texts());
}

QString JovChartStyle::formatCrosshairTimeLabel(const JovTimeLabelContext& context) const {
  if (crosshairTimeFormatter) return crosshairTimeFormatter(context);
  return TimeUtils::defaultCrosshairLabel(context.timestamp, context.intervalMs, context.timeZone);
}

QString JovChartStyle::translatedLabel(const QString& key) const {
  const JovChartLocalizations& t = texts();
  if (key == u"volume") return t.volume;
  if (key == u"open") return t.open;
  if (key == u"high") return t.high;
  if (key == u"low") return t.low;
  if (key == u"close") return t.close;
  return key;
}

QString JovChartStyle::priceSourceLabel(const QString& source) const {
  const JovChartLocalizations& t = texts();
  if (source == u"open") return t.priceSourceOpen;
  if (source == u"high") return t.priceSourceHigh;
  if (source == u"low") return t.priceSourceLow;
  return t.priceSourceClose;
}

}  // namespace kw
