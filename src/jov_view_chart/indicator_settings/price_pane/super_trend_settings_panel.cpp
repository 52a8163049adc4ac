/*
 * Edits a SuperTrend renderer through a working copy in which the colours and tint flags are
 * arrays indexed by side. The constructor fills the copy with defaults, overwrites it from the
 * renderer if there is one, and then builds the rows from it. A control's callback changes one
 * value and calls apply, which writes the whole copy back and notifies the owner. Reset sets the
 * copy and the controls side by side and applies once at the end.
 */
#include "jov_view_chart/indicator_settings/price_pane/super_trend_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_number_text.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {
namespace {

// A tint's check box sits this close to its label.
constexpr int kCheckLabelGap = 6;

// Both tables are indexed by Side, so the up entry must come before the down entry.
const QRgb kDefaultLineColors[] = {SuperTrendRenderer::kDefaultUpColor, SuperTrendRenderer::kDefaultDownColor};
const QRgb kDefaultFillColors[] = {SuperTrendRenderer::kDefaultUpFillColor,
                                   SuperTrendRenderer::kDefaultDownFillColor};

}  // namespace

SuperTrendSettingsPanel::SuperTrendSettingsPanel(IndicatorInstancePtr instance,
                                                 std::shared_ptr<const JovChartStyle> style,
                                                 std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                                 QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<SuperTrendRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  // The colour arrays have no initial values in the class, and a default QColor is invalid, so
  // they are filled here. This has to come before the renderer's values are read, or it would
  // overwrite them.
  for (int side = 0; side < sideCount; ++side) {
    lineColors_[side] = QColor::fromRgba(kDefaultLineColors[side]);
    fillColors_[side] = QColor::fromRgba(kDefaultFillColors[side]);
  }
  if (renderer_) {
    period_ = renderer_->period();
    multiplier_ = renderer_->multiplier();
    // The renderer names each side's property separately, so the mapping to array slots is spelled
    // out here and again in apply; a new setting needs both.
    lineColors_[up] = renderer_->upColor();
    lineColors_[down] = renderer_->downColor();
    showFill_[up] = renderer_->showUpFill();
    showFill_[down] = renderer_->showDownFill();
    fillColors_[up] = renderer_->upFillColor();
    fillColors_[down] = renderer_->downFillColor();
  }
  const JovChartLocalizations& texts = style->texts();
  QVBoxLayout* column = settings_rows::column(this);
  // The controller is still an empty unique_ptr at this point and is passed by reference for the
  // row to fill; resetDefaults later relies on it being set.
  periodInput_ = settings_rows::addPeriodRow(column, texts.period, periodController_, period_, [this](int period) {
    period_ = period;
    apply();
  });
  multiplierInput_ = settings_rows::addPositiveRealRow(column, texts.multiplier, multiplierController_, multiplier_,
                                                       [this](double multiplier) {
                                                         multiplier_ = multiplier;
                                                         apply();
                                                       });
  // In Side order, as the loop below pairs each label with the colour of the same index.
  const QString lineLabels[sideCount] = {texts.upColor, texts.downColor};
  for (int side = 0; side < sideCount; ++side) {
    // The callback copies side, because the loop variable has changed and gone by the time a
    // colour is picked. With side 1 it writes lineColors_[down].
    lineSwatches_[side] =
        settings_rows::addColorRow(column, lineLabels[side], lineColors_[side], style, [this, side](QColor color) {
          lineColors_[side] = color;
          apply();
        });
  }
  // A tint's row: its check box and label on the left, its swatch on the right.
  const QString fillLabels[sideCount] = {texts.upBackground, texts.downBackground};
  for (int side = 0; side < sideCount; ++side) {
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    fillChecks_[side] = settings_rows::lineCheck(showFill_[side], [this, side](bool on) {
      showFill_[side] = on;
      apply();
    });
    line->addWidget(fillChecks_[side]);
    line->addSpacing(kCheckLabelGap);
    line->addWidget(settings_rows::label(fillLabels[side]));
    // The stretch takes up the spare width and so pushes the swatch to the right edge.
    line->addStretch(1);
    fillSwatches_[side] = settings_rows::colorSwatch(fillColors_[side], style, [this, side](QColor color) {
      fillColors_[side] = color;
      apply();
    });
    line->addWidget(fillSwatches_[side]);
    column->addLayout(line);
  }
}

SuperTrendSettingsPanel::~SuperTrendSettingsPanel() {
  // The hook holds this, so it is cleared while the panel still exists.
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  delete std::exchange(periodInput_, nullptr);
  // QWidget would delete the inputs only after the unique_ptr members are gone. Deleting them here
  // also takes them off the panel's child list, so they are not deleted twice.
  delete std::exchange(multiplierInput_, nullptr);
}

void SuperTrendSettingsPanel::apply() {
  // With no renderer the controls still work on the copy, but nothing is written and the owner is
  // not told.
  if (!renderer_) return;
  renderer_->setPeriod(period_);
  renderer_->setMultiplier(multiplier_);
  renderer_->setUpColor(lineColors_[up]);
  renderer_->setDownColor(lineColors_[down]);
  renderer_->setShowUpFill(showFill_[up]);
  renderer_->setShowDownFill(showFill_[down]);
  renderer_->setUpFillColor(fillColors_[up]);
  renderer_->setDownFillColor(fillColors_[down]);
  // The owner is called last, once the renderer holds the complete new set and is marked dirty.
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

// Needs no renderer, since the defaults are constants of its class; the panel then shows them even
// if apply returns early.
void SuperTrendSettingsPanel::resetDefaults() {
  period_ = SuperTrendRenderer::kDefaultPeriod;
  multiplier_ = SuperTrendRenderer::kDefaultMultiplier;
  periodController_->setText(QString::number(period_));
  multiplierController_->setText(IndicatorNumberText::formatReal(multiplier_));
  for (int side = 0; side < sideCount; ++side) {
    lineColors_[side] = QColor::fromRgba(kDefaultLineColors[side]);
    // Both tints are on by default, the same as the initial value of showFill_ in the class.
    showFill_[side] = true;
    fillColors_[side] = QColor::fromRgba(kDefaultFillColors[side]);
    settings_rows::showColor(lineSwatches_[side], lineColors_[side]);
    fillChecks_[side]->setValue(true);
    settings_rows::showColor(fillSwatches_[side], fillColors_[side]);
  }
  apply();
}

}  // namespace kw
