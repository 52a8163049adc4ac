/*
 * Binds rows of number, colour and check controls to a working copy and keeps the two in step. An
 * accepted edit stores its value and calls the subclass's apply(), which reads the numbers back
 * through number(), where they are clamped. A reset runs the other way: the subclass refills the
 * working copy, the controls are updated from it, and apply() runs last. A subclass must load the
 * working copy before it adds rows, because each row takes its starting value from there.
 */
#include "jov_view_chart/indicator_settings/profiles/price_profile_settings_panel.h"

#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QVBoxLayout>

namespace kw {

// The counts fix the vector sizes, so a field or swatch number must lie between 0 and its count
// less one. A null style is replaced by a default one because texts() dereferences style_. Ranges
// start as 0 to 0, so number() gives 0 for a field until addNumber has set its range.
PriceProfileSettingsPanel::PriceProfileSettingsPanel(std::shared_ptr<const JovChartStyle> style,
                                                     std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                                     int numberCount, int colorCount)
    : style_(style ? std::move(style) : std::make_shared<const JovChartStyle>()),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      numbers_(size_t(numberCount), 0),
      kinds_(size_t(numberCount), NumberKind::integer),
      ranges_(size_t(numberCount)),
      colors_(size_t(colorCount)),
      controllers_(size_t(numberCount)),
      inputs_(size_t(numberCount), nullptr),
      swatches_(size_t(colorCount), nullptr) {
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  column_ = settings_rows::column(this);
}

// QWidget deletes its remaining children only after this class's members are gone, so inputs left
// to it would outlive controllers_. The reset callback captures this and is withdrawn first.
PriceProfileSettingsPanel::~PriceProfileSettingsPanel() {
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  for (ChartInputWidget*& input : inputs_) delete std::exchange(input, nullptr);
}

void PriceProfileSettingsPanel::changed() const {
  if (onChanged_) onChanged_();
}

double PriceProfileSettingsPanel::number(int field) const {
  // Clamping on reading leaves the stored number as entered: with a range of 8 to 120, a stored 5
  // stays 5 but is read as 8.
  return ranges_[size_t(field)].clamp(numbers_[size_t(field)]);
}

void PriceProfileSettingsPanel::addSection(const QString& title) {
  column_->addWidget(profile_rows::sectionTitle(title));
}

QWidget* PriceProfileSettingsPanel::addRow(const QString& label, QWidget* control, const QString& suffix) {
  QWidget* row = profile_rows::row(label, control, suffix);
  column_->addWidget(row);
  return row;
}

QWidget* PriceProfileSettingsPanel::addNumber(int field, const QString& label, NumberKind kind,
                                              profile_rows::Range range, const QString& suffix) {
  const size_t at = size_t(field);
  // The kind must be stored before numberText runs below, since it selects the format of the
  // controller's first text.
  kinds_[at] = kind;
  ranges_[at] = range;
  controllers_[at] = std::make_unique<ChartTextController>(numberText(field));
  const auto store = [this, field](double value) {
    setNumber(field, value);
    apply();
  };
  switch (kind) {
    case NumberKind::integer:
      inputs_[at] = profile_rows::integerInput(controllers_[at].get(), range, store);
      break;
    case NumberKind::percent:
      inputs_[at] = profile_rows::percentInput(controllers_[at].get(), range, store);
      break;
    case NumberKind::decimal:
      inputs_[at] = profile_rows::decimalInput(controllers_[at].get(), range, store);
      break;
  }
  return addRow(label, inputs_[at], suffix);
}

QWidget* PriceProfileSettingsPanel::addSwatch(int which, const QString& label) {
  swatches_[size_t(which)] = settings_rows::colorSwatch(color(which), style_, [this, which](QColor chosen) {
    setColor(which, chosen);
    apply();
  });
  return addRow(label, swatches_[size_t(which)]);
}

QWidget* PriceProfileSettingsPanel::addCheck(const QString& label, bool& value) {
  // The flag is captured by reference here and in the refresher, so it must live as long as the
  // row; a member of the panel does.
  check_ = settings_rows::lineCheck(value, [this, &value](bool on) {
    value = on;
    apply();
  });
  refreshers_.push_back([this, &value] { check_->setValue(value); });
  return addRow(label, check_);
}

QString PriceProfileSettingsPanel::numberText(int field) const {
  // Takes the unclamped number, so the text can show a value outside the range that apply() will
  // not pass on. The integer case drops any fraction: 12.9 reads "12".
  const double value = numbers_[size_t(field)];
  switch (kinds_[size_t(field)]) {
    case NumberKind::integer:
      return QString::number(qint64(value));
    case NumberKind::percent:
      return profile_rows::formatPercent(value);
    case NumberKind::decimal:
      return profile_rows::formatNumber(value);
  }
  return {};
}

void PriceProfileSettingsPanel::resetDefaults() {
  loadDefaults();
  // A field that never got a row has no controller and is skipped; showColor likewise ignores a
  // null swatch.
  for (size_t i = 0; i < controllers_.size(); ++i)
    if (controllers_[i]) controllers_[i]->setText(numberText(int(i)));
  for (size_t i = 0; i < swatches_.size(); ++i) settings_rows::showColor(swatches_[i], colors_[i]);
  for (const std::function<void()>& refresh : refreshers_) refresh();
  showShape();
  apply();
}

}  // namespace kw
