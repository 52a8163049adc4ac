#include "pages/window/backtest/controller/strategy_run_settings.h"

#include <algorithm>

namespace kw {

void StrategyRunSettings::seedRunSettings(const BackTestControllerArgs& args) {
  selectedSymbol_.set(args.symbol.trimmed().toUpper());
  selectedMarketType_.set(normalizeMarketType(args.marketType));
  selectedContractMode_.set(args.contractMode.trimmed());
  const QString interval = args.interval.trimmed();
  selectedInterval_.set(interval.isEmpty() ? QStringLiteral("15m") : interval);
  selectedStartTimeMs_.set(args.startTimeMs);
  selectedEndTimeMs_.set(args.endTimeMs);
  selectedInitialCapital_.set(args.initialCapital);
  selectedMargin_.set(args.margin > 0 ? args.margin : args.initialCapital);
  selectedLeverage_.set(args.leverage > 0 ? args.leverage : 10);
}

void StrategyRunSettings::setSymbol(const QString& text) {
  const QString symbol = text.trimmed().toUpper();
  if (!symbol.isEmpty()) selectedSymbol_.set(symbol);
}

void StrategyRunSettings::setMarketType(const QString& text) {
  const QString next = normalizeMarketType(text);
  if (next == selectedMarketType_.current()) return;
  selectedMarketType_.set(next);
  if (next == QLatin1String("futures")) {
    if (selectedContractMode_.current().trimmed().isEmpty()) selectedContractMode_.set(QStringLiteral("USDT"));
  } else {
    selectedContractMode_.set(QString());
  }
}

void StrategyRunSettings::setInterval(const QString& text) {
  const QString interval = text.trimmed();
  if (!interval.isEmpty()) selectedInterval_.set(interval);
}

void StrategyRunSettings::setDateRange(std::optional<qint64> startTimeMs, std::optional<qint64> endTimeMs) {
  qint64 start = startTimeMs.value_or(selectedStartTimeMs_.current());
  qint64 end = endTimeMs.value_or(selectedEndTimeMs_.current());
  if (rangeOrder_ == RangeOrder::orderBounds) {
    if (start > end) std::swap(start, end);
  } else if (startTimeMs && start > end) {
    end = start;
  } else if (endTimeMs && end < start) {
    start = end;
  } else if (start > end) {
    end = start;
  }
  selectedStartTimeMs_.set(start);
  selectedEndTimeMs_.set(end);
}

void StrategyRunSettings::setInitialCapital(double value) {
  if (value > 0) selectedInitialCapital_.set(value);
}
void StrategyRunSettings::setMargin(double value) {
  if (value > 0) selectedMargin_.set(value);
}
void StrategyRunSettings::setLeverage(double value) {
  if (value > 0) selectedLeverage_.set(value);
}
void StrategyRunSettings::setFeePercent(double value) {
  if (value >= 0) selectedFeePercent_.set(value);
}

QString StrategyRunSettings::effectiveSymbol() const { return selectedSymbol_.current().trimmed().toUpper(); }
QString StrategyRunSettings::effectiveMarketType() const { return normalizeMarketType(selectedMarketType_.current()); }
bool StrategyRunSettings::isFuturesMarket() const { return effectiveMarketType() == QLatin1String("futures"); }
QString StrategyRunSettings::effectiveContractMode() const { return selectedContractMode_.current().trimmed(); }
QString StrategyRunSettings::effectiveInterval() const { return selectedInterval_.current().trimmed(); }

QString StrategyRunSettings::normalizeMarketType(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty() || t == QLatin1String("futures") || t == QLatin1String("future") ||
      t == QLatin1String("contract")) {
    return QStringLiteral("futures");
  }
  return QStringLiteral("spot");
}

}  // namespace kw
