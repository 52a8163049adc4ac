/*
 * Turns one candle into the finished strings of the top bar. A null or empty list returns the
 * struct's defaults, so callers need no check of their own.
 */
#include "jov_view_chart/widget/chart_top_bar_readout.h"

#include "jov_view_chart/core/math_utils.h"

#include <algorithm>

namespace kw {

ChartTopBarReadout ChartTopBarReadout::of(const std::vector<KLineEntity>* candles,
                                          std::optional<qint64> crosshairIndex, const JovChartStyle& style) {
  ChartTopBarReadout readout;
  if (!candles || candles->empty()) return readout;
  const qint64 last = qint64(candles->size()) - 1;
  // With five candles, index 9 reads candle 4, and index -3 reads candle 0.
  const KLineEntity& candle = (*candles)[size_t(std::clamp<qint64>(crosshairIndex.value_or(last), 0, last))];
  readout.open = style.formatPrice(candle.open);
  readout.high = style.formatPrice(candle.high);
  readout.low = style.formatPrice(candle.low);
  readout.close = style.formatPrice(candle.close);
  const double change = candle.close - candle.open;
  // A zero open would divide by zero, so the percent is 0 then. Open 100 and close 101.25 give
  // 1.25.
  const double percent = candle.open == 0 ? 0 : change / candle.open * 100;
  const QString plus = QStringLiteral("+");
  readout.change = (change >= 0 ? plus : QString()) + MathUtils::formatPrice(style.pricePrecision, change);
  readout.percent = (percent >= 0 ? plus : QString()) + MathUtils::formatPercent(percent) + QLatin1Char('%');
  readout.rising = candle.close >= candle.open;
  return readout;
}

QString ChartTopBarReadout::closeWithChange() const {
  return close + QStringLiteral(" (") + change + QStringLiteral(", ") + percent + QLatin1Char(')');
}

}  // namespace kw
