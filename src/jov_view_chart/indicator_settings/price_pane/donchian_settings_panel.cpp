/*
 * Edits a Donchian renderer live: one period and three line colours. The panel works on its own
 * copy of the values, taken from the renderer at construction, and apply() writes them all back on
 * each edit or reset. Defaults, labels and swatches are matched by the same line index, upper,
 * middle, lower, so a change of order must be made in all of them.
 */
#include "jov_view_chart/indicator_settings/price_pane/donchian_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QVBoxLayout>

namespace kw {
namespace {

// upper, middle, lower
const QRgb kDefaultColors[] = {DonChianRenderer::kDefaultUpperColor, DonChianRenderer::kDefaultMiddleColor,
                               DonChianRenderer::kDefaultLowerColor};

}  // namespace

DonchianSettingsPanel::DonchianSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                             std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                             QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<DonChianRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  // The defaults go in first, so the swatches have colours even when the renderer is missing or of
  // another class.
  for (int i = 0; i < lineCount; ++i) colors_[i] = QColor::fromRgba(kDefaultColors[i]);
  if (renderer_) {
    period_ = renderer_->period();
    colors_[upper] = renderer_->upperColor();
    colors_[middle] = renderer_->middleColor();
    colors_[lower] = renderer_->lowerColor();
  }
  const JovChartLocalizations& texts = style->texts();
  QVBoxLayout* column = settings_rows::column(this);
  // periodController_ is handed to the helper along with the start value; resetDefaults() later
  // writes the field's text through it.
  periodInput_ = settings_rows::addPeriodRow(column, texts.period, periodController_, period_, [this](int period) {
    period_ = period;
    apply();
  });
  // The badges' own labels, not translated.
  const QString labels[lineCount] = {QStringLiteral("UP"), QStringLiteral("MB"), QStringLiteral("DN")};
  for (int i = 0; i < lineCount; ++i) {
    swatches_[i] = settings_rows::addColorRow(column, labels[i], colors_[i], style, [this, i](QColor color) {
      colors_[i] = color;
      apply();
    });
  }
}

DonchianSettingsPanel::~DonchianSettingsPanel() {
  // The hook captures this and must be gone before the panel is.
  if (actions_) actions_->setOnResetDefaults({});
  // The input goes before the controller it edits.
  delete std::exchange(periodInput_, nullptr);
}

void DonchianSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setPeriod(period_);
  renderer_->setUpperColor(colors_[upper]);
  renderer_->setMiddleColor(colors_[middle]);
  renderer_->setLowerColor(colors_[lower]);
  // Comes after the setters and before onChanged_, so whoever reacts to the change finds the
  // renderer already marked.
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

void DonchianSettingsPanel::resetDefaults() {
  period_ = DonChianRenderer::kDefaultPeriod;
  // Setting period_ alone would leave the old number in the field, so its text is rewritten too.
  periodController_->setText(QString::number(period_));
  for (int i = 0; i < lineCount; ++i) {
    colors_[i] = QColor::fromRgba(kDefaultColors[i]);
    settings_rows::showColor(swatches_[i], colors_[i]);
  }
  // One call at the end hands the period and all three colours to the renderer together.
  apply();
}

}  // namespace kw
