#include "common/services/settings/app_chart_settings.h"

#include <array>

namespace kw {
namespace {

template <class E, size_t N>
std::optional<E> parseMember(const std::array<const char16_t*, N>& names, const QString& text) {
  for (size_t i = 0; i < N; ++i) {
    if (text == QStringView(names[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

constexpr std::array<const char16_t*, 16> kChartStyleNames{
    u"bars",     u"candles", u"hollowCandles", u"volumeCandles", u"line",    u"lineWithMarkers",
    u"stepLine", u"area",    u"hlcArea",       u"baseline",      u"columns", u"highLow",
    u"heikinAshi", u"renko", u"lineBreak",     u"kagi"};
constexpr std::array<const char16_t*, 2> kPointerModeNames{u"crosshair", u"mouse"};
constexpr std::array<const char16_t*, 3> kAlignmentNames{u"left", u"right", u"none"};

}  // namespace

QString enumName(ChartStyle value) { return QString::fromUtf16(kChartStyleNames.at(static_cast<size_t>(value))); }
QString enumName(ChartPointerMode value) {
  return QString::fromUtf16(kPointerModeNames.at(static_cast<size_t>(value)));
}
QString enumName(PriceAxisAlignment value) {
  return QString::fromUtf16(kAlignmentNames.at(static_cast<size_t>(value)));
}

std::optional<ChartStyle> parseChartStyle(const QString& name) {
  return parseMember<ChartStyle>(kChartStyleNames, name);
}
std::optional<ChartPointerMode> parseChartPointerMode(const QString& name) {
  return parseMember<ChartPointerMode>(kPointerModeNames, name);
}
std::optional<PriceAxisAlignment> parsePriceAxisAlignment(const QString& name) {
  return parseMember<PriceAxisAlignment>(kAlignmentNames, name);
}

QString colorText(quint32 argb) {
  return u'#' + QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

Value AppChartSettings::toTomlMap() const {
  ValueMap m;
  m.insert({QStringLiteral("chart_style"), enumName(chartStyle)});
  m.insert({QStringLiteral("pointer_mode"), enumName(pointerMode)});
  m.insert({QStringLiteral("show_grid"), showGrid});
  m.insert({QStringLiteral("show_current_price"), showCurrentPrice});
  m.insert({QStringLiteral("show_trade_lines"), showTradeLines});
  m.insert({QStringLiteral("show_ohlc"), showOhlc});
  m.insert({QStringLiteral("show_price_axis"), showPriceAxis});
  m.insert({QStringLiteral("price_axis_alignment"), enumName(priceAxisAlignment)});
  m.insert({QStringLiteral("price_precision"), pricePrecision});
  m.insert({QStringLiteral("show_time_axis"), showTimeAxis});
  m.insert({QStringLiteral("base_color"), colorText(baseColor)});
  m.insert({QStringLiteral("background_color"), colorText(backgroundColor)});
  m.insert({QStringLiteral("up_color"), colorText(upColor)});
  m.insert({QStringLiteral("down_color"), colorText(downColor)});
  m.insert({QStringLiteral("grid_color"), colorText(gridColor)});
  m.insert({QStringLiteral("axis_text_color"), colorText(axisTextColor)});
  m.insert({QStringLiteral("entry_trade_line_color"), colorText(entryTradeLineColor)});
  m.insert({QStringLiteral("take_profit_trade_line_color"), colorText(takeProfitTradeLineColor)});
  m.insert({QStringLiteral("stop_loss_trade_line_color"), colorText(stopLossTradeLineColor)});
  m.insert({QStringLiteral("limit_order_trade_line_color"), colorText(limitOrderTradeLineColor)});
  return Value(std::move(m));
}

}  // namespace kw
