/*
 * Edits the period and line colour of an ATR or CCI renderer. The constructor reads both from the
 * renderer into fields and builds one row for each. Either control updates its field and calls
 * apply(), which sends the pair on and reports the change; reset follows the same way out with
 * default values.
 */
#include "jov_view_chart/indicator_settings/sub_pane/single_line_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/indicators/sub_panes/atr_renderer.h"
#include "jov_view_chart/indicators/sub_panes/cci_renderer.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QVBoxLayout>

namespace kw {

SingleLineSettingsPanel::SingleLineSettingsPanel(IndicatorInstancePtr instance,
                                                 std::shared_ptr<const JovChartStyle> style,
                                                 std::function<void()> onChanged,
                                                 IndicatorSettingsActions* actions, QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<SingleLineRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  // Gives the period a usable value when there is no renderer to read it from. defaultPeriod()
  // looks at renderer_, which the initialiser list has already set.
  period_ = defaultPeriod();
  if (renderer_) {
    period_ = renderer_->period();
    lineColor_ = renderer_->lineColor();
  }
  const JovChartLocalizations& texts = style->texts();
  QVBoxLayout* column = settings_rows::column(this);
  // periodController_ is passed in empty and filled by the call; resetDefaults() depends on it.
  periodInput_ = settings_rows::addPeriodRow(column, texts.period, periodController_, period_, [this](int period) {
    period_ = period;
    apply();
  });
  swatch_ = settings_rows::addColorRow(column, texts.color, lineColor_, style, [this](QColor color) {
    lineColor_ = color;
    apply();
  });
}

// Withdraws the handler that captured this, then deletes the input while periodController_ still
// exists.
SingleLineSettingsPanel::~SingleLineSettingsPanel() {
  if (actions_) actions_->setOnResetDefaults({});
  // The input goes before the controller it edits.
  delete std::exchange(periodInput_, nullptr);
}

// CCI has its own default; every other case, a null renderer included, takes ATR's.
int SingleLineSettingsPanel::defaultPeriod() const {
  return renderer_ && renderer_->isKind(indicator_kind::cci) ? CCIRenderer::kDefaultPeriod
                                                              : ATRRenderer::kDefaultPeriod;
}

// Without a renderer, nothing is sent and onChanged_ is not called either.
void SingleLineSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setPeriod(period_);
  renderer_->setLineColor(lineColor_);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

// The period depends on the kind, while the default colour is shared by both.
void SingleLineSettingsPanel::resetDefaults() {
  period_ = defaultPeriod();
  lineColor_ = QColor::fromRgba(SingleLineRenderer::kDefaultLineColor);
  periodController_->setText(QString::number(period_));
  settings_rows::showColor(swatch_, lineColor_);
  apply();
}

}  // namespace kw
