/*
 * Puts a period field and a colour swatch on one row and keeps their values in a working copy
 * taken from the renderer. Either control's callback stores its value and calls apply, which
 * writes both back and then notifies the owner. Reset changes the copy and the controls first and
 * goes through apply too.
 */
#include "jov_view_chart/indicator_settings/price_pane/vwap_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {
namespace {

// The field and the swatch share the row's right side, this far apart.
constexpr int kFieldSwatchGap = 12;

}  // namespace

VWAPSettingsPanel::VWAPSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                     std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                     QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<VWAPRenderer>(instance ? instance->renderer() : nullptr)) {
  // The panel keeps no style of its own; a null one is replaced here because the texts are read
  // from it below.
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  if (renderer_) {
    period_ = renderer_->period();
    color_ = renderer_->color();
  }
  const JovChartLocalizations& texts = style->texts();
  QVBoxLayout* column = settings_rows::column(this);
  // Created before the input, which gets a raw pointer to it, and after the renderer's period was
  // read, so the field opens with the current value.
  periodController_ = std::make_unique<ChartTextController>(QString::number(period_));
  QHBoxLayout* line = settings_rows::row(settings_rows::label(texts.period));
  // A nested layout lets the gap apply between the field and the swatch alone, without changing
  // the spacing of the outer row.
  auto* controls = new QHBoxLayout;
  controls->setSpacing(kFieldSwatchGap);
  periodInput_ = settings_rows::periodInput(periodController_.get(), texts.period, [this](int period) {
    period_ = period;
    apply();
  });
  controls->addWidget(periodInput_);
  swatch_ = settings_rows::colorSwatch(color_, style, [this](QColor color) {
    color_ = color;
    apply();
  });
  controls->addWidget(swatch_);
  line->addLayout(controls);
  column->addLayout(line);
}

VWAPSettingsPanel::~VWAPSettingsPanel() {
  // The hook captured this and must not stay callable once the panel is gone.
  if (actions_) actions_->setOnResetDefaults({});
  // The input goes before the controller it edits.
  delete std::exchange(periodInput_, nullptr);
}

void VWAPSettingsPanel::apply() {
  // An edit without a VWAPRenderer stays in the working copy and does not reach onChanged_.
  if (!renderer_) return;
  renderer_->setPeriod(period_);
  renderer_->setColor(color_);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

void VWAPSettingsPanel::resetDefaults() {
  period_ = VWAPRenderer::kDefaultPeriod;
  color_ = QColor::fromRgba(VWAPRenderer::kDefaultColor);
  // The text is set from period_ after it took the default, so the field and the copy agree when
  // apply runs.
  periodController_->setText(QString::number(period_));
  settings_rows::showColor(swatch_, color_);
  apply();
}

}  // namespace kw
