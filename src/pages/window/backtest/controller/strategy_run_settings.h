#pragma once

#include "foundation/observable.h"

#include <QString>

#include <optional>

namespace kw {

// What a backtest or debug window is made with; kept unchanged for its life.
struct BackTestControllerArgs {
  QString blueprintId{};
  QString blueprintName{};
  QString symbol{};
  QString marketType{};
  QString contractMode{};
  QString interval{};
  qint64 startTimeMs = 0;
  qint64 endTimeMs = 0;
  double initialCapital = 0;
  double margin = 0;
  double leverage = 0;
};

// The run settings of a run window (backtest or debug replay): what the
// next replay runs on, as observables the settings panel shows, with the
// setters every control calls and the values a launch hands the editor. A
// running replay is not affected; the values reach the editor at the next
// launch. Both window controllers are one.
class StrategyRunSettings {
 public:
  // How a new range bound that passes the other one is taken.
  enum class RangeOrder {
    // The other bound moves to it (the backtest window).
    moveOtherBound,
    // The two are ordered: the earlier becomes the start (the debug window).
    orderBounds,
  };

  explicit StrategyRunSettings(RangeOrder rangeOrder) : rangeOrder_(rangeOrder) {}

  ObservableValue<QString>& selectedSymbol() { return selectedSymbol_; }
  ObservableValue<QString>& selectedMarketType() { return selectedMarketType_; }
  ObservableValue<QString>& selectedContractMode() { return selectedContractMode_; }
  ObservableValue<QString>& selectedInterval() { return selectedInterval_; }
  ObservableValue<qint64>& selectedStartTimeMs() { return selectedStartTimeMs_; }
  ObservableValue<qint64>& selectedEndTimeMs() { return selectedEndTimeMs_; }
  ObservableValue<double>& selectedInitialCapital() { return selectedInitialCapital_; }
  ObservableValue<double>& selectedMargin() { return selectedMargin_; }
  ObservableValue<double>& selectedLeverage() { return selectedLeverage_; }
  ObservableValue<double>& selectedFeePercent() { return selectedFeePercent_; }

  // The symbol trimmed and upper-cased; ignored when that is empty.
  void setSymbol(const QString& text);
  // Normalised; ignored when unchanged. Futures fill an empty contract mode
  // with "USDT"; spot clears it.
  void setMarketType(const QString& text);
  // Trimmed; ignored when empty.
  void setInterval(const QString& text);
  // A missing bound keeps its value.
  void setDateRange(std::optional<qint64> startTimeMs, std::optional<qint64> endTimeMs);
  // Ignored when zero or negative.
  void setInitialCapital(double value);
  void setMargin(double value);
  void setLeverage(double value);
  // Ignored when negative; zero is taken.
  void setFeePercent(double value);

  QString effectiveSymbol() const;
  QString effectiveMarketType() const;
  bool isFuturesMarket() const;
  QString effectiveContractMode() const;
  QString effectiveInterval() const;
  qint64 effectiveStartTimeMs() const { return selectedStartTimeMs_.current(); }
  qint64 effectiveEndTimeMs() const { return selectedEndTimeMs_.current(); }
  double effectiveInitialCapital() const { return selectedInitialCapital_.current(); }
  double effectiveMargin() const { return selectedMargin_.current(); }
  double effectiveLeverage() const { return selectedLeverage_.current(); }
  double effectiveFeePercent() const { return selectedFeePercent_.current(); }

  // "futures" for an empty text, "futures", "future" and "contract"
  // (trimmed, any case); "spot" otherwise.
  static QString normalizeMarketType(const QString& text);

 protected:
  // The settings the window was opened with: texts trimmed (the symbol
  // upper-cased, the interval "15m" when empty), the margin the capital
  // when not positive, the leverage 10 when not positive. The fee is the
  // window's own business.
  void seedRunSettings(const BackTestControllerArgs& args);

  ObservableValue<QString> selectedSymbol_;
  ObservableValue<QString> selectedMarketType_{QStringLiteral("futures")};
  ObservableValue<QString> selectedContractMode_;
  ObservableValue<QString> selectedInterval_{QStringLiteral("15m")};
  ObservableValue<qint64> selectedStartTimeMs_{0};
  ObservableValue<qint64> selectedEndTimeMs_{0};
  ObservableValue<double> selectedInitialCapital_{1000};
  ObservableValue<double> selectedMargin_{1000};
  ObservableValue<double> selectedLeverage_{10};
  ObservableValue<double> selectedFeePercent_{0.02};

 private:
  RangeOrder rangeOrder_;
};

}  // namespace kw
