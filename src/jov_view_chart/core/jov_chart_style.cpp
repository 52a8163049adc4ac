#include "jov_view_chart/core/jov_chart_style.h"

#include "jov_view_chart/core/enum_names.h"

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

}  // namespace kw
