/*
 * Writes the chart settings as a keyed table, taking the fields as they stand without checking
 * their ranges.
 */
#include "services/settings/app_chart_settings.h"

namespace kw {

QString colorText(quint32 argb) {
  // The number is padded with zeros to eight digits, so a low alpha keeps its place: 0x0012AB34
  // becomes "0012ab34", then "#0012AB34". Without the padding the text would have six digits and
  // lose its alpha part.
  return u'#' + QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

// Each key is written even when its field still holds the default, so the table has the same keys
// every time.
Value AppChartSettings::toTomlMap() const {
  ValueMap m;
  // The text is the enumerator's name, so renaming an enumerator changes what is written.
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
