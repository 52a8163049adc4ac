/*
 * Edits a KDJ renderer through three period rows and one check-and-swatch row each for K, D and J.
 * The constructor copies the renderer's values into the panel's arrays and builds the controls
 * from them. A control's callback writes its own array slot and calls apply(), which sends the
 * arrays to the renderer and reports the change. A reset coming through the actions object refills
 * arrays and controls with the defaults and ends in the same apply().
 */
#include "jov_view_chart/indicator_settings/sub_pane/kdj_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

// If instance is null or its renderer is of another type, the cast leaves renderer_ null: the rows
// then show the arrays' initial defaults, and edits stay inside the panel.
KDJSettingsPanel::KDJSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                   std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                   QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<KDJRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  // The handler captures this, so the destructor takes it back. It also uses controls built
  // further down, so it must not run before the constructor ends.
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  if (renderer_) {
    periods_[calculationPeriod] = renderer_->period();
    periods_[averagePeriod1] = renderer_->ma1();
    periods_[averagePeriod2] = renderer_->ma2();
    shown_[lineK] = renderer_->showK();
    shown_[lineD] = renderer_->showD();
    shown_[lineJ] = renderer_->showJ();
    colors_[lineK] = renderer_->kColor();
    colors_[lineD] = renderer_->dColor();
    colors_[lineJ] = renderer_->jColor();
  }
  const JovChartLocalizations& texts = style->texts();
  QVBoxLayout* column = settings_rows::column(this);
  const QString labels[3] = {texts.calculationPeriod, texts.movingAveragePeriod1, texts.movingAveragePeriod2};
  for (int i = 0; i < 3; ++i) {
    // controllers_[i] is still empty here and resetDefaults() dereferences it later, so this call
    // has to fill it.
    inputs_[i] = settings_rows::addPeriodRow(
        column, labels[i], controllers_[i], periods_[i],
        [this, i](int period) {
          periods_[i] = period;
          apply();
        },
        texts.period);
  }

  // Same order as the Line enum, because i picks the name, the flag and the colour alike.
  const QString names[3] = {QStringLiteral("K"), QStringLiteral("D"), QStringLiteral("J")};
  for (int i = 0; i < 3; ++i) {
    QHBoxLayout* line = settings_rows::row(settings_rows::label(names[i]));
    checks_[i] = settings_rows::lineCheck(shown_[i], [this, i](bool on) {
      shown_[i] = on;
      apply();
    });
    line->insertWidget(0, checks_[i]);
    swatches_[i] = settings_rows::colorSwatch(colors_[i], style, [this, i](QColor chosen) {
      colors_[i] = chosen;
      apply();
    });
    line->addWidget(swatches_[i]);
    column->addLayout(line);
  }
}

// Members are destroyed before the QWidget base deletes its children, so inputs left to the base
// would outlive their controllers.
KDJSettingsPanel::~KDJSettingsPanel() {
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  for (ChartInputWidget*& input : inputs_) delete std::exchange(input, nullptr);
}

// Sends the full set whichever value changed. The dirty mark precedes onChanged_, so the callback
// finds the renderer already updated.
void KDJSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setPeriod(periods_[calculationPeriod]);
  renderer_->setMa1(periods_[averagePeriod1]);
  renderer_->setMa2(periods_[averagePeriod2]);
  renderer_->setShowK(shown_[lineK]);
  renderer_->setShowD(shown_[lineD]);
  renderer_->setShowJ(shown_[lineJ]);
  renderer_->setKColor(colors_[lineK]);
  renderer_->setDColor(colors_[lineD]);
  renderer_->setJColor(colors_[lineJ]);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

void KDJSettingsPanel::resetDefaults() {
  periods_[calculationPeriod] = KDJRenderer::kDefaultPeriod;
  periods_[averagePeriod1] = KDJRenderer::kDefaultMa1;
  periods_[averagePeriod2] = KDJRenderer::kDefaultMa2;
  colors_[lineK] = QColor::fromRgba(KDJRenderer::kDefaultKColor);
  colors_[lineD] = QColor::fromRgba(KDJRenderer::kDefaultDColor);
  colors_[lineJ] = QColor::fromRgba(KDJRenderer::kDefaultJColor);
  for (int i = 0; i < 3; ++i) {
    shown_[i] = true;
    controllers_[i]->setText(QString::number(periods_[i]));
    checks_[i]->setValue(true);
    settings_rows::showColor(swatches_[i], colors_[i]);
  }
  apply();
}

}  // namespace kw
