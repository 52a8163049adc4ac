#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace kw {

class AppDatePickerChip;
class BackTestController;
class InputFocusNode;
class InputTextController;
class InputWidget;
class SelectWidget;

// What a run settings panel reads and writes of its window's controller:
// the run-setting observables, the getters it shows and the setters every
// control calls at once, plus what differs between the run windows (the
// market choices and texts, two label keys). Each run window's controller
// gives one (backTestRunSettings for the backtest window).
struct StrategyRunSettingsBinding {
  ObservableValue<QString>* selectedSymbol = nullptr;
  ObservableValue<QString>* selectedMarketType = nullptr;
  ObservableValue<QString>* selectedInterval = nullptr;
  ObservableValue<qint64>* selectedStartTimeMs = nullptr;
  ObservableValue<qint64>* selectedEndTimeMs = nullptr;
  ObservableValue<double>* selectedInitialCapital = nullptr;
  ObservableValue<double>* selectedMargin = nullptr;
  ObservableValue<double>* selectedLeverage = nullptr;
  ObservableValue<double>* selectedFeePercent = nullptr;

  std::function<QString()> effectiveSymbol{};
  std::function<bool()> isFuturesMarket{};
  // The stored market type as "futures" or "spot".
  std::function<QString(const QString&)> normalizeMarketType{};
  // The intervals offered, read at every build.
  std::function<QStringList()> intervalOptions{};

  std::function<void(const QString&)> setSymbol{};
  std::function<void(const QString&)> setMarketType{};
  std::function<void(const QString&)> setInterval{};
  std::function<void(double)> setMargin{};
  std::function<void(double)> setLeverage{};
  std::function<void(double)> setInitialCapital{};
  std::function<void(double)> setFeePercent{};
  std::function<void(std::optional<qint64>, std::optional<qint64>)> setDateRange{};

  QStringList marketTypeOptions{};
  // The text shown for a market type; none shows the value itself.
  std::function<QString(const QString&)> marketTypeText{};
  QString marginLabel = QStringLiteral("margin_label");
  QString feeLabel = QStringLiteral("fee_label");
};

// What the run controllers' bindings share: their same-named observables,
// getters and setters (the leverage setter and the differences are the
// caller's).
template <class Controller>
StrategyRunSettingsBinding strategyRunSettingsOf(Controller& c) {
  StrategyRunSettingsBinding b;
  b.selectedSymbol = &c.selectedSymbol();
  b.selectedMarketType = &c.selectedMarketType();
  b.selectedInterval = &c.selectedInterval();
  b.selectedStartTimeMs = &c.selectedStartTimeMs();
  b.selectedEndTimeMs = &c.selectedEndTimeMs();
  b.selectedInitialCapital = &c.selectedInitialCapital();
  b.selectedMargin = &c.selectedMargin();
  b.selectedLeverage = &c.selectedLeverage();
  b.selectedFeePercent = &c.selectedFeePercent();
  b.effectiveSymbol = [&c] { return c.effectiveSymbol(); };
  b.isFuturesMarket = [&c] { return c.isFuturesMarket(); };
  b.setSymbol = [&c](const QString& text) { c.setSymbol(text); };
  b.setMarketType = [&c](const QString& text) { c.setMarketType(text); };
  b.setInterval = [&c](const QString& text) { c.setInterval(text); };
  b.setMargin = [&c](double value) { c.setMargin(value); };
  b.setInitialCapital = [&c](double value) { c.setInitialCapital(value); };
  b.setFeePercent = [&c](double value) { c.setFeePercent(value); };
  b.setDateRange = [&c](std::optional<qint64> start, std::optional<qint64> end) { c.setDateRange(start, end); };
  return b;
}

// The backtest window's binding over its controller.
StrategyRunSettingsBinding backTestRunSettings(BackTestController& controller);

// The bounds of a date's day in the computer's local time: 00:00:00.000
// and 23:59:59.999.
QDateTime runSettingsStartOfDay(const QDateTime& date);
QDateTime runSettingsEndOfDay(const QDateTime& date);
// The earliest day a range may start on: 2017-01-01 00:00 local time.
QDateTime runSettingsFirstDate();

// The symbols offered: the catalogue of the market shown (futures or spot)
// as trimmed, upper-cased, unique symbols, with the current symbol, sorted.
QStringList resolveRunSettingsSymbolOptions(bool futures, const QString& effectiveSymbol);

// A number text to the value a row's setter gets: a plain finite decimal
// number, else nothing.
std::optional<double> parseRunSettingsNumber(const QString& text);

struct InlineSettingInputChipOptions {
  QString label{};      // a translation key
  QString valueText{};  // the value as shown while the field is not edited
  double width = 0;
  QString hint{};                 // a translation key
  QString suffix{};               // a translation key or a unit
  KitAction<QString> onCommit{};  // the trimmed text

  bool operator==(const InlineSettingInputChipOptions&) const = default;
};

// A titled one-line number field of the run settings. Enter commits the
// trimmed text; leaving the field commits it only when it differs from
// what the field showed or last committed, so passing through a field
// changes nothing. While the field has focus a new value text never
// replaces what is being typed.
class InlineSettingInputChip : public KitWidget {
  Q_OBJECT
 public:
  explicit InlineSettingInputChip(InlineSettingInputChipOptions options, QWidget* parent = nullptr);
  ~InlineSettingInputChip() override;

  void setOptions(InlineSettingInputChipOptions options);
  const InlineSettingInputChipOptions& options() const { return options_; }

  InputWidget* input() const { return input_; }
  QString text() const;

  QSize sizeHint() const override;
  int resizeGetHeight(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void commit(const QString& text);
  void syncText();

  InlineSettingInputChipOptions options_;
  std::unique_ptr<InputTextController> textController_;
  std::unique_ptr<InputFocusNode> focusNode_;
  InputWidget* input_ = nullptr;
  QString committedText_;  // the text last shown from the value or committed
};

// The run settings panel of a run window: symbol, market type, interval,
// margin and leverage (futures only), initial capital, fee and the date
// range, each writing at once through the binding. It keeps nothing of its
// own: every change of an observable it reads rebuilds it.
class StrategyRunSettingsPanel : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 10;
  static constexpr int kRowSpacing = 8;
  static constexpr double kSymbolMenuWidth = 220;

  explicit StrategyRunSettingsPanel(StrategyRunSettingsBinding binding, QWidget* parent = nullptr);
  ~StrategyRunSettingsPanel() override;

  // The row width for the panel's width.
  static double rowWidth(double panelWidth) { return std::max(panelWidth - 2 * kPadding, 0.0); }

  SelectWidget* symbolSelect() const { return symbol_; }
  SelectWidget* marketTypeSelect() const { return marketType_; }
  SelectWidget* intervalSelect() const { return interval_; }
  InlineSettingInputChip* marginChip() const { return margin_; }
  InlineSettingInputChip* leverageChip() const { return leverage_; }
  InlineSettingInputChip* capitalChip() const { return capital_; }
  InlineSettingInputChip* feeChip() const { return fee_; }
  AppDatePickerChip* startChip() const { return start_; }
  AppDatePickerChip* endChip() const { return end_; }
  // The rows shown now, top to bottom.
  QList<QWidget*> shownRows() const;

  void rebuild();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void commitNumber(const QString& text, const std::function<void(double)>& setter);

  StrategyRunSettingsBinding binding_;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  SelectWidget* symbol_ = nullptr;
  SelectWidget* marketType_ = nullptr;
  SelectWidget* interval_ = nullptr;
  InlineSettingInputChip* margin_ = nullptr;
  InlineSettingInputChip* leverage_ = nullptr;
  InlineSettingInputChip* capital_ = nullptr;
  InlineSettingInputChip* fee_ = nullptr;
  AppDatePickerChip* start_ = nullptr;
  AppDatePickerChip* end_ = nullptr;
  bool rebuilding_ = false;
};

}  // namespace kw
