/*
 * Builds two number fields and a colour swatch over working values that start from the renderer's
 * settings. An edit stores one value and calls apply, which sends all three to the renderer and
 * then notifies the owner. Reset sets the values and the controls together before it applies them.
 */
#include "jov_view_chart/indicator_settings/price_pane/sar_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_number_text.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QVBoxLayout>

namespace kw {

SARSettingsPanel::SARSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                   std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                   QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<SARRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  // If the cast gave null, the fields keep the defaults from their declarations and the panel
  // still opens.
  if (renderer_) {
    step_ = renderer_->step();
    maxStep_ = renderer_->maxStep();
    color_ = renderer_->color();
  }
  const JovChartLocalizations& texts = style->texts();
  QVBoxLayout* column = settings_rows::column(this);
  // Shared by both number rows. The edit callback keeps a reference to field after this lambda
  // returns, so field must be a member such as step_, never a local. The controller arrives as an
  // empty unique_ptr for the row to fill.
  const auto realRow = [&](const QString& label, std::unique_ptr<ChartTextController>& controller, double& field) {
    ChartInputWidget* input =
        settings_rows::addPositiveRealRow(column, label, controller, field, [this, &field](double real) {
          field = real;
          apply();
        });
    input->setFixedWidth(kInputWidth);
    return input;
  };
  stepInput_ = realRow(texts.start, stepController_, step_);
  maxStepInput_ = realRow(texts.maximum, maxController_, maxStep_);
  swatch_ = settings_rows::addColorRow(column, texts.color, color_, style, [this](QColor color) {
    color_ = color;
    apply();
  });
}

SARSettingsPanel::~SARSettingsPanel() {
  // Drops the hook that captured this, so a later reset cannot call into a destroyed panel.
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  delete std::exchange(stepInput_, nullptr);
  // Members are destroyed before QWidget deletes its children, so left alone the input would
  // outlive its controller.
  delete std::exchange(maxStepInput_, nullptr);
}

void SARSettingsPanel::apply() {
  // Without a renderer an edit changes just the working value, and onChanged_ is not called.
  if (!renderer_) return;
  renderer_->setStep(step_);
  renderer_->setMaxStep(maxStep_);
  renderer_->setColor(color_);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

void SARSettingsPanel::resetDefaults() {
  step_ = SARRenderer::kDefaultStep;
  maxStep_ = SARRenderer::kDefaultMaxStep;
  color_ = QColor::fromRgba(SARRenderer::kDefaultColor);
  // Setting the fields above does not touch the controls, so each one is updated by hand, the
  // numbers as formatted text.
  stepController_->setText(IndicatorNumberText::formatReal(step_));
  maxController_->setText(IndicatorNumberText::formatReal(maxStep_));
  settings_rows::showColor(swatch_, color_);
  apply();
}

}  // namespace kw
