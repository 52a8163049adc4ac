#include "pages/window/backtest/view/back_test_figures.h"

#include "common/utils/number_format_utils.h"
#include "kit/style/kit_font.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace kw {

QRgb BackTestFigures::signColor(double value) {
  if (value > 0) return back_test_colors::kGreen;
  if (value < 0) return back_test_colors::kRed;
  return back_test_colors::kWhite;
}

QRgb BackTestFigures::sideColor(const QString& side) {
  const QString normalized = side.trimmed().toUpper();
  if (normalized == QLatin1String("BUY")) return back_test_colors::kGreen;
  if (normalized == QLatin1String("SELL")) return back_test_colors::kRed;
  return back_test_colors::kGrey;
}

QString BackTestFigures::formatNumber(double value, const QString& suffix) {
  return NumberFormatUtils::formatThousands(value, 2) + suffix;
}

QString BackTestFigures::formatPrice(double value) { return NumberFormatUtils::formatThousands(value, 4); }

QString BackTestFigures::formatPercent(double value) {
  return NumberFormatUtils::formatThousands(value, 2, QStringLiteral("%"));
}

double BackTestFigures::clampLeverage(double leverage) {
  if (std::isnan(leverage)) return 1;
  return std::clamp(leverage, 1.0, 125.0);
}

double BackTestFigures::settingsEquityBase(bool futures, double initialCapital, double margin, double leverage) {
  return futures ? margin / clampLeverage(leverage) : initialCapital;
}

double BackTestFigures::resolveEquityBase(std::optional<double> frameBase, bool futures, double initialCapital,
                                          double margin, double leverage) {
  return frameBase ? *frameBase : settingsEquityBase(futures, initialCapital, margin, leverage);
}

double BackTestFigures::resolveRoi(double netPnl, double equityBase) {
  if (!(std::abs(equityBase) > kEpsilon)) return 0;
  return netPnl / equityBase * 100;
}

std::vector<BackTestMetric> BackTestFigures::toolbarMetrics(const BlueprintBacktestSummary& summary,
                                                            double equityBase) {
  const double roi = resolveRoi(summary.netPnl, equityBase);
  return {
      {QStringLiteral("cumulative_return"),
       formatNumber(summary.netPnl) + QStringLiteral(" (") + formatPercent(roi) + QStringLiteral(")"),
       signColor(summary.netPnl), std::nullopt},
      {QStringLiteral("max_drawdown"), formatPercent(summary.maxDrawdownPct), back_test_colors::kWhite, 112.0},
      {QStringLiteral("win_rate"), formatPercent(summary.winRatePct), back_test_colors::kWhite, 70.0},
      {QStringLiteral("trade_count"),
       NumberFormatUtils::formatThousands(static_cast<double>(summary.closedTradeCount), 0), back_test_colors::kWhite,
       70.0},
      {QStringLiteral("fee_label"), formatNumber(summary.totalFees), back_test_colors::kWhite, 70.0},
  };
}

double BackTestFigures::measureMetricWidth(const QString& translatedLabel, const QString& value) {
  const double label = QFontMetricsF(kitFont(10, 400)).horizontalAdvance(translatedLabel);
  const double shown = QFontMetricsF(kitFont(11, 400)).horizontalAdvance(value);
  return std::clamp(std::max(label, shown) + 6, 138.0, 260.0);
}

}  // namespace kw
