/*
 * Edits an OBV renderer: one swatch for the OBV line, then an MA and an EMA row, each with a
 * check, a period field and a swatch. The state and controls of an average sit together in one
 * averages_ entry, filled from the renderer by the constructor. Callbacks change that entry and
 * call apply(), which copies everything to the renderer and reports the change. A reset from the
 * actions object restores entries and controls before the same apply().
 */
#include "jov_view_chart/indicator_settings/sub_pane/obv_settings_panel.h"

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
namespace {

// Indexed like the Average enum: 0 for the simple average, 1 for the exponential one.
const QRgb kDefaultAverageColors[2] = {OBVRenderer::kDefaultMaColor, OBVRenderer::kDefaultEmaColor};

}  // namespace

// Without an OBV renderer the cast gives null, and the panel shows defaults that apply() does not
// pass on.
OBVSettingsPanel::OBVSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                   std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                   QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<OBVRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  // An AverageRow's colour starts as an invalid QColor, so both get their default here. It has to
  // come before the renderer is read, or it would overwrite the renderer's colours.
  for (int i = 0; i < 2; ++i) averages_[i].color = QColor::fromRgba(kDefaultAverageColors[i]);
  if (renderer_) {
    obvColor_ = renderer_->obvColor();
    averages_[simple].shown = renderer_->showMA();
    averages_[simple].period = renderer_->maPeriod();
    averages_[simple].color = renderer_->maColor();
    averages_[exponential].shown = renderer_->showEMA();
    averages_[exponential].period = renderer_->emaPeriod();
    averages_[exponential].color = renderer_->emaColor();
  }
  const JovChartLocalizations& texts = style->texts();
  QVBoxLayout* column = settings_rows::column(this);
  obvSwatch_ = settings_rows::addColorRow(column, QStringLiteral("OBV"), obvColor_, style, [this](QColor color) {
    obvColor_ = color;
    apply();
  });

  const QString names[2] = {QStringLiteral("MA"), QStringLiteral("EMA")};
  for (int i = 0; i < 2; ++i) {
    AverageRow& average = averages_[i];
    QHBoxLayout* line = settings_rows::row(settings_rows::label(names[i]));
    // Hiding an average changes just its flag; period and colour are kept and still sent by
    // apply().
    average.check = settings_rows::lineCheck(average.shown, [this, i](bool on) {
      averages_[i].shown = on;
      apply();
    });
    line->insertWidget(0, average.check);
    // The period text is made from the stored number, and the entry keeps ownership of the
    // controller the input points to.
    average.controller = std::make_unique<ChartTextController>(QString::number(average.period));
    average.input = settings_rows::periodInput(average.controller.get(), texts.period, [this, i](int period) {
      averages_[i].period = period;
      apply();
    });
    line->addWidget(average.input);
    average.swatch = settings_rows::colorSwatch(average.color, style, [this, i](QColor color) {
      averages_[i].color = color;
      apply();
    });
    line->addWidget(average.swatch);
    column->addLayout(line);
  }
}

// Each input is deleted by hand because averages_, with its controllers, is destroyed before the
// QWidget base gets to delete child widgets.
OBVSettingsPanel::~OBVSettingsPanel() {
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  for (AverageRow& average : averages_) delete std::exchange(average.input, nullptr);
}

// Sends both averages even when one is hidden, so the renderer has the current period and colour
// once it is shown again.
void OBVSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setObvColor(obvColor_);
  renderer_->setShowMA(averages_[simple].shown);
  renderer_->setMaPeriod(averages_[simple].period);
  renderer_->setMaColor(averages_[simple].color);
  renderer_->setShowEMA(averages_[exponential].shown);
  renderer_->setEmaPeriod(averages_[exponential].period);
  renderer_->setEmaColor(averages_[exponential].color);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

// Both averages go back to hidden and to one shared default period, and differ just in colour.
// Fields and controls are set in pairs, then apply() sends the result.
void OBVSettingsPanel::resetDefaults() {
  obvColor_ = QColor::fromRgba(OBVRenderer::kDefaultObvColor);
  settings_rows::showColor(obvSwatch_, obvColor_);
  for (int i = 0; i < 2; ++i) {
    AverageRow& average = averages_[i];
    average.shown = false;
    average.period = OBVRenderer::kDefaultPeriod;
    average.color = QColor::fromRgba(kDefaultAverageColors[i]);
    average.controller->setText(QString::number(average.period));
    average.check->setValue(false);
    settings_rows::showColor(average.swatch, average.color);
  }
  apply();
}

}  // namespace kw
