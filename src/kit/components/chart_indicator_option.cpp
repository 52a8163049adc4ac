#include "kit/components/chart_indicator_option.h"

#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"

#include <QPointer>

#include <algorithm>

namespace kw {

const std::vector<ChartIndicatorOption>& chartIndicatorOptions() {
  static const std::vector<ChartIndicatorOption> options{
      {QStringLiteral("Volume"), QStringLiteral("VolumeRenderer"), QStringLiteral("Volume")},
      {QStringLiteral("Volume Profile"), QStringLiteral("VolumeProfileRenderer"),
       QStringLiteral("Visible Range Volume Profile")},
      {QStringLiteral("Market Profile"), QStringLiteral("MarketProfileRenderer"),
       QStringLiteral("Time Price Opportunity Profile")},
      {QStringLiteral("MACD"), QStringLiteral("MACDRenderer"), QStringLiteral("Moving Average Convergence Divergence")},
      {QStringLiteral("MA"), QStringLiteral("MARenderer"), QStringLiteral("Moving Average")},
      {QStringLiteral("RSI"), QStringLiteral("RSIRenderer"), QStringLiteral("Relative Strength Index")},
      {QStringLiteral("BOLL"), QStringLiteral("BollRenderer"), QStringLiteral("Bollinger Bands")},
      {QStringLiteral("EMA"), QStringLiteral("EMARenderer"), QStringLiteral("Exponential Moving Average")},
      {QStringLiteral("SuperTrend"), QStringLiteral("SuperTrendRenderer"), QStringLiteral("Super Trend")},
      {QStringLiteral("SAR"), QStringLiteral("SARRenderer"), QStringLiteral("Parabolic SAR")},
      {QStringLiteral("ATR"), QStringLiteral("ATRRenderer"), QStringLiteral("Average True Range")},
      {QStringLiteral("CCI"), QStringLiteral("CCIRenderer"), QStringLiteral("Commodity Channel Index")},
      {QStringLiteral("DonChian"), QStringLiteral("DonChianRenderer"), QStringLiteral("Donchian Channel")},
      {QStringLiteral("KDJ"), QStringLiteral("KDJRenderer"), QStringLiteral("Stochastic KDJ")},
      {QStringLiteral("MFI"), QStringLiteral("MFIRenderer"), QStringLiteral("Money Flow Index")},
      {QStringLiteral("OBV"), QStringLiteral("OBVRenderer"), QStringLiteral("On Balance Volume")},
      {QStringLiteral("VWAP"), QStringLiteral("VWAPRenderer"), QStringLiteral("Volume Weighted Average Price")},
      {QStringLiteral("WMA"), QStringLiteral("WMARenderer"), QStringLiteral("Weighted Moving Average")},
  };
  return options;
}

std::optional<ChartIndicatorOption> chartIndicatorOptionFor(const QString& rendererType) {
  for (const ChartIndicatorOption& option : chartIndicatorOptions()) {
    if (option.rendererType == rendererType) return option;
  }
  return std::nullopt;
}

void toggleChartIndicatorByList(ObservableList<ChartIndicator>& indicators, const std::function<void()>& onLimit,
                                const ChartIndicatorOption& option) {
  const auto ofOption = [&option](const ChartIndicator& i) { return i.rendererType == option.rendererType; };
  const std::vector<ChartIndicator>& shown = indicators.items();
  if (std::any_of(shown.begin(), shown.end(), ofOption)) {
    indicators.update([&](std::vector<ChartIndicator>& items) { std::erase_if(items, ofOption); });
    return;
  }
  if (shown.size() >= 4) {
    if (onLimit) onLimit();
    return;
  }
  indicators.append(ChartIndicator{option.rendererType, option.name});
}

std::function<void()> chartIndicatorLimitAlert(QObject* context) {
  return [where = QPointer<QObject>(context)] {
    spawn(AppAlertDialog::show(where.data(), QStringLiteral("max_four_indicators"), AppAlertType::warning));
  };
}

}  // namespace kw
