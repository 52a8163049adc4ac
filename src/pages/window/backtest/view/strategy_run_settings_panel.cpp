#include "pages/window/backtest/view/strategy_run_settings_panel.h"

#include "common/utils/general_utils.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/pickers/app_date_picker_chip.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/backtest/controller/back_test_controller.h"
#include "services/settings/config_service.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kMenuTextSize = 11;
constexpr double kChipTextSize = 12;
constexpr double kSuffixSize = 10;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// The entries of a dropdown chip: the current value first, then the
// options, without blanks and repeats.
QStringList dropdownEntries(const QString& current, const QStringList& options) {
  QStringList entries;
  const auto add = [&entries](const QString& entry) {
    if (entry.trimmed().isEmpty() || entries.contains(entry)) return;
    entries.append(entry);
  };
  add(current);
  for (const QString& option : options) add(option);
  return entries;
}

// A labelled select of texts; the picked text goes to onChanged.
SelectWidgetOptions dropdownSettingChip(const QString& label, std::function<void(const QString&)> onChanged,
                                        const QStringList& options, const QString& value, double width,
                                        bool searchable = false, std::optional<QString> searchHintText = {},
                                        std::optional<double> menuWidth = {},
                                        std::function<QString(const QString&)> displayBuilder = {}) {
  const auto shown = [displayBuilder](const QString& entry) {
    if (!displayBuilder) return entry;
    const QString text = displayBuilder(entry);
    return text.isEmpty() ? entry : text;
  };
  SelectWidgetOptions o;
  o.label = label;
  o.value = Value(value);
  for (const QString& entry : dropdownEntries(value, options)) {
    const QString text = shown(entry);
    o.items.push_back({.value = Value(entry), .text = text, .view = [text]() -> QWidget* {
                         return new TextWidget(
                             {.text = text, .color = KitColorRole::strongText, .size = kMenuTextSize, .maxLines = 1});
                       }});
  }
  o.onChanged = [onChanged = std::move(onChanged)](const Value& picked) {
    if (!picked.isNull()) onChanged(picked.stringRef());
  };
  o.width = width;
  o.menuWidth = menuWidth;
  o.fontSize = kMenuTextSize;
  o.textColor = KitColorRole::strongText;
  o.showBorder = true;
  o.borderRadius = 6;
  o.searchable = searchable;
  o.searchHintText = std::move(searchHintText);
  o.emptyText = QStringLiteral("no_data");
  o.searchTextBuilder = [](const AppDropdownItem& item) { return item.value.stringRef(); };
  if (displayBuilder) o.displayBuilder = [shown](const Value& v) { return shown(v.stringRef()); };
  return o;
}

QDateTime localDateTime(qint64 ms) { return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime(); }

AppDatePickerChipOptions dateChip(const QString& label, qint64 valueMs, QDateTime first, QDateTime last,
                                  std::function<void(const QDateTime&)> onChanged) {
  AppDatePickerChipOptions o;
  o.label = label;
  o.value = localDateTime(valueMs);
  o.firstDate = std::move(first);
  o.lastDate = std::move(last);
  o.onChanged = [onChanged = std::move(onChanged)](QDateTime picked) { onChanged(picked); };
  o.valueFormatter = [](const QDateTime& value) {
    if (!value.isValid() || value.toMSecsSinceEpoch() <= 0) return QString();
    return GeneralUtils::formatTimestamp(Value(static_cast<long long>(value.toMSecsSinceEpoch())), kDateFormat);
  };
  return o;
}

}  // namespace

// ---- Binding ----------------------------------------------------------------------

StrategyRunSettingsBinding backTestRunSettings(BackTestController& c) {
  StrategyRunSettingsBinding b = strategyRunSettingsOf(c);
  b.normalizeMarketType = [](const QString& text) { return StrategyRunSettings::normalizeMarketType(text); };
  b.intervalOptions = [&c] { return c.root().executionIntervals(); };
  b.setLeverage = [&c](double value) { c.updateLeverage(value); };
  b.marketTypeOptions = BlueprintController::executionMarketTypes();
  b.marginLabel = QStringLiteral("margin_label");
  b.feeLabel = QStringLiteral("fee_label");
  return b;
}

// ---- Helpers --------------------------------------------------------------------------

QDateTime runSettingsStartOfDay(const QDateTime& date) {
  return QDateTime(date.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

QDateTime runSettingsEndOfDay(const QDateTime& date) {
  return QDateTime(date.toLocalTime().date(), QTime(23, 59, 59, 999), Qt::LocalTime);
}

QDateTime runSettingsFirstDate() { return QDateTime(QDate(2017, 1, 1), QTime(0, 0), Qt::LocalTime); }

QStringList resolveRunSettingsSymbolOptions(bool futures, const QString& effectiveSymbol) {
  QStringList symbols;
  if (auto* config = tryFind<ConfigService>()) {
    const auto& catalog = futures ? config->futuresSymbolCatalog() : config->spotSymbolCatalog();
    for (const Value& entry : catalog.items()) {
      const QString symbol =
          entry.isMap() ? entry.value(QStringLiteral("symbol")).stringRef().trimmed().toUpper() : QString();
      if (!symbol.isEmpty() && !symbols.contains(symbol)) symbols.append(symbol);
    }
  }
  if (!effectiveSymbol.isEmpty() && !symbols.contains(effectiveSymbol)) symbols.append(effectiveSymbol);
  std::sort(symbols.begin(), symbols.end());
  return symbols;
}

std::optional<double> parseRunSettingsNumber(const QString& text) {
  // NaN and the infinities are no amounts: they would pass the setters'
  // sign checks.
  const std::optional<double> value = num::tryParseDouble(text.trimmed());
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// ---- InlineSettingInputChip ----------------------------------------------------------------

InlineSettingInputChip::InlineSettingInputChip(InlineSettingInputChipOptions options, QWidget* parent)
    : KitWidget(parent),
      options_(std::move(options)),
      textController_(std::make_unique<InputTextController>(options_.valueText)),
      focusNode_(std::make_unique<InputFocusNode>()),
      committedText_(options_.valueText.trimmed()) {
  InputWidgetOptions o;
  o.type = InputWidgetType::textBorder;
  o.controller = textController_.get();
  o.focusNode = focusNode_.get();
  o.title = options_.label;
  o.hintText = options_.hint;
  o.keyboardType = InputKeyboardType::number(false, true);
  o.maxLines = 1;
  o.fontSize = kChipTextSize;
  o.suffixText = options_.suffix;
  o.suffixTextSize = kSuffixSize;
  o.suffixTextColor = KitColorRole::secondaryText;
  o.enableHoverHighlight = true;
  o.onSubmitted = [this](const QString& text) { commit(text.trimmed()); };
  input_ = new InputWidget(std::move(o), this);
  connect(focusNode_.get(), &InputFocusNode::focusChanged, this, [this](bool focused) {
    if (focused) return;
    const QString text = textController_->text().trimmed();
    if (text != committedText_) commit(text);
  });
  setFixedWidth(kitPixels(options_.width));
}

InlineSettingInputChip::~InlineSettingInputChip() {
  // The field goes first, while the controller and node it uses still live.
  delete input_;
  input_ = nullptr;
}

QString InlineSettingInputChip::text() const { return textController_->text(); }

void InlineSettingInputChip::setOptions(InlineSettingInputChipOptions options) {
  if (!assign(options_, std::move(options))) {
    syncText();
    return;
  }
  InputWidgetOptions o = input_->options();
  o.title = options_.label;
  o.hintText = options_.hint;
  o.suffixText = options_.suffix;
  input_->setOptions(std::move(o));
  setFixedWidth(kitPixels(options_.width));
  syncText();
  relayout();
}

void InlineSettingInputChip::syncText() {
  // Never while the user types; otherwise the field follows the value.
  if (focusNode_->hasFocus() || textController_->text() == options_.valueText) return;
  textController_->setText(options_.valueText);
  committedText_ = options_.valueText.trimmed();
}

void InlineSettingInputChip::commit(const QString& text) {
  committedText_ = text;
  const KitAction<QString> onCommit = options_.onCommit;  // the owner may hand new options from inside it
  onCommit(text);
}

QSize InlineSettingInputChip::sizeHint() const {
  return {kitPixels(options_.width), input_->resizeGetHeight(kitPixels(options_.width))};
}

int InlineSettingInputChip::resizeGetHeight(int width) const { return input_->resizeGetHeight(width); }

void InlineSettingInputChip::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  input_->setGeometry(rect());
}

// ---- StrategyRunSettingsPanel ------------------------------------------------------------------

StrategyRunSettingsPanel::StrategyRunSettingsPanel(StrategyRunSettingsBinding binding, QWidget* parent)
    : KitWidget(parent), binding_(std::move(binding)) {
  scroll_ = newKitVerticalScrollArea(this);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* content = new QWidget(scroll_);
  content->setAttribute(Qt::WA_TranslucentBackground);
  rows_ = new QVBoxLayout(content);
  rows_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  rows_->setSpacing(kRowSpacing);
  rows_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_->setWidget(content);
  scroll_->setWidgetResizable(true);

  symbol_ = new SelectWidget({}, content);
  marketType_ = new SelectWidget({}, content);
  interval_ = new SelectWidget({}, content);
  margin_ = new InlineSettingInputChip({}, content);
  leverage_ = new InlineSettingInputChip({}, content);
  capital_ = new InlineSettingInputChip({}, content);
  fee_ = new InlineSettingInputChip({}, content);
  start_ = new AppDatePickerChip({}, content);
  end_ = new AppDatePickerChip({}, content);
  for (QWidget* row : std::initializer_list<QWidget*>{symbol_, marketType_, interval_, margin_, leverage_, capital_,
                                                      fee_, start_, end_}) {
    rows_->addWidget(row, 0, Qt::AlignLeft);
  }

  Lifetime& life = lifetime();
  const auto again = [this](auto&&...) { rebuild(); };
  binding_.selectedSymbol->changes(again, life);
  binding_.selectedMarketType->changes(again, life);
  binding_.selectedInterval->changes(again, life);
  binding_.selectedStartTimeMs->changes(again, life);
  binding_.selectedEndTimeMs->changes(again, life);
  binding_.selectedInitialCapital->changes(again, life);
  binding_.selectedMargin->changes(again, life);
  binding_.selectedLeverage->changes(again, life);
  binding_.selectedFeePercent->changes(again, life);
  if (auto* config = tryFind<ConfigService>()) {
    config->futuresSymbolCatalog().changes(again, life);
    config->spotSymbolCatalog().changes(again, life);
    config->defaultInterval().changes(again, life);
  }
  rebuild();
}

StrategyRunSettingsPanel::~StrategyRunSettingsPanel() = default;

QList<QWidget*> StrategyRunSettingsPanel::shownRows() const {
  QList<QWidget*> shown;
  for (int i = 0; i < rows_->count(); ++i) {
    QWidget* row = rows_->itemAt(i)->widget();
    if (row && !row->isHidden()) shown.append(row);
  }
  return shown;
}

void StrategyRunSettingsPanel::commitNumber(const QString& text, const std::function<void(double)>& setter) {
  if (const std::optional<double> value = parseRunSettingsNumber(text)) setter(*value);
}

void StrategyRunSettingsPanel::rebuild() {
  // A setter called from inside a build (a control reporting its new
  // options) must not start a second one.
  if (rebuilding_) return;
  rebuilding_ = true;
  const double w = rowWidth(width());
  const bool futures = binding_.isFuturesMarket();
  const QString symbol = binding_.effectiveSymbol();
  const auto& b = binding_;

  symbol_->setOptions(dropdownSettingChip(
      QStringLiteral("trading_pair"), [this](const QString& v) { binding_.setSymbol(v); },
      resolveRunSettingsSymbolOptions(futures, symbol), symbol, w, true, QStringLiteral("search_asset"),
      kSymbolMenuWidth));
  marketType_->setOptions(dropdownSettingChip(
      QStringLiteral("market_mode"), [this](const QString& v) { binding_.setMarketType(v); }, b.marketTypeOptions,
      b.normalizeMarketType(b.selectedMarketType->current()), w, false, std::nullopt, std::nullopt, b.marketTypeText));
  interval_->setOptions(dropdownSettingChip(
      QStringLiteral("timeframe"), [this](const QString& v) { binding_.setInterval(v); }, b.intervalOptions(),
      b.selectedInterval->current().trimmed(), w));

  const auto numberChip = [this, w](const QString& label, double value, int decimals, const QString& hint,
                                    const QString& suffix,
                                    std::function<void(double)> StrategyRunSettingsBinding::*setter) {
    return InlineSettingInputChipOptions{
        .label = label,
        .valueText = num::toStringAsFixed(value, decimals),
        .width = w,
        .hint = hint,
        .suffix = suffix,
        .onCommit = [this, setter](const QString& text) { commitNumber(text, binding_.*setter); }};
  };
  margin_->setVisible(futures);
  leverage_->setVisible(futures);
  if (futures) {
    margin_->setOptions(numberChip(b.marginLabel, b.selectedMargin->current(), 2, QStringLiteral("enter_margin"),
                                   QStringLiteral("USDT"), &StrategyRunSettingsBinding::setMargin));
    leverage_->setOptions(numberChip(QStringLiteral("leverage_label"), b.selectedLeverage->current(), 0,
                                     QStringLiteral("leverage_label"), QStringLiteral("x"),
                                     &StrategyRunSettingsBinding::setLeverage));
  }
  capital_->setOptions(numberChip(QStringLiteral("capital"), b.selectedInitialCapital->current(), 2,
                                  QStringLiteral("enter_capital"), QStringLiteral("USDT"),
                                  &StrategyRunSettingsBinding::setInitialCapital));
  fee_->setOptions(numberChip(b.feeLabel, b.selectedFeePercent->current(), 2, QStringLiteral("enter_fee"),
                              QStringLiteral("%"), &StrategyRunSettingsBinding::setFeePercent));

  const qint64 startMs = b.selectedStartTimeMs->current();
  const qint64 endMs = b.selectedEndTimeMs->current();
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock().nowMs());
  start_->setOptions(dateChip(QStringLiteral("start_time"), startMs, runSettingsFirstDate(),
                              endMs > 0 ? localDateTime(endMs) : now, [this](const QDateTime& picked) {
                                binding_.setDateRange(runSettingsStartOfDay(picked).toMSecsSinceEpoch(), std::nullopt);
                              }));
  end_->setOptions(dateChip(QStringLiteral("end_time"), endMs,
                            startMs > 0 ? localDateTime(startMs) : runSettingsFirstDate(), now,
                            [this](const QDateTime& picked) {
                              binding_.setDateRange(std::nullopt, runSettingsEndOfDay(picked).toMSecsSinceEpoch());
                            }));
  for (QWidget* row : std::initializer_list<QWidget*>{symbol_, marketType_, interval_, start_, end_}) {
    row->setFixedWidth(kitPixels(w));
  }
  rows_->parentWidget()->setMinimumWidth(kitPixels(w) + 2 * kPadding);
  rebuilding_ = false;
}

void StrategyRunSettingsPanel::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  scroll_->setGeometry(rect());
  if (event->oldSize().width() != event->size().width()) rebuild();
}

}  // namespace kw
