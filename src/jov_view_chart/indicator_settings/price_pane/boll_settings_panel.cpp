/*
 * Edits a Bollinger renderer live through a column of rows. The panel keeps its own copy of the
 * values, read from the renderer once at construction; each row's callback changes one value and
 * calls apply(), which writes the whole set to the renderer and then reports the change. The reset
 * hook installed in the actions takes the same way out through apply(). Colours, labels and
 * swatches share the ColorRow index, so their orders must agree.
 */
#include "jov_view_chart/indicator_settings/price_pane/boll_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_number_text.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {
namespace {

// fill, upper, middle, lower
const QRgb kDefaultColors[] = {BollRenderer::kDefaultFillColor, BollRenderer::kDefaultBandColor,
                               BollRenderer::kDefaultMiddleColor, BollRenderer::kDefaultBandColor};

}  // namespace

BollSettingsPanel::BollSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                     std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                     QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<BollRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  // The hook captures this, so the destructor has to take it back. It also uses the controllers
  // and swatches made further down, so it must not run before the constructor is done.
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  for (int i = 0; i < colorRows; ++i) colors_[i] = QColor::fromRgba(kDefaultColors[i]);
  if (renderer_) {
    period_ = renderer_->period();
    multiplier_ = renderer_->multiplier();
    colors_[fill] = renderer_->bandFillColor();
    colors_[upper] = renderer_->upperColor();
    colors_[middle] = renderer_->middleColor();
    colors_[lower] = renderer_->lowerColor();
  }
  const JovChartLocalizations& texts = style->texts();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(settings_rows::kRowSpacing);

  // The controller comes before its input, which is given a plain pointer to it; the panel keeps
  // the ownership.
  periodController_ = std::make_unique<ChartTextController>(QString::number(period_));
  QHBoxLayout* periodRow = settings_rows::row(settings_rows::label(texts.period));
  periodInput_ = settings_rows::periodInput(periodController_.get(), texts.period, [this](int period) {
    period_ = period;
    apply();
  });
  periodRow->addWidget(periodInput_);
  column->addLayout(periodRow);

  multiplierController_ = std::make_unique<ChartTextController>(IndicatorNumberText::formatReal(multiplier_));
  QHBoxLayout* widthRow = settings_rows::row(settings_rows::label(texts.bandWidth));
  multiplierInput_ =
      settings_rows::positiveRealInput(multiplierController_.get(), texts.bandWidth, [this](double multiplier) {
        multiplier_ = multiplier;
        apply();
      });
  widthRow->addWidget(multiplierInput_);
  column->addLayout(widthRow);

  // In ColorRow order: fill, upper, middle, lower.
  const QString labels[colorRows] = {texts.background, QStringLiteral("UP"), QStringLiteral("MB"),
                                     QStringLiteral("DN")};
  for (int i = 0; i < colorRows; ++i) {
    QHBoxLayout* line = settings_rows::row(settings_rows::label(labels[i]));
    // The row index is captured by value, as the loop variable is gone by the time a colour is
    // picked.
    swatches_[i] = settings_rows::colorSwatch(colors_[i], style, [this, i](QColor color) {
      colors_[i] = color;
      apply();
    });
    line->addWidget(swatches_[i]);
    column->addLayout(line);
  }
}

BollSettingsPanel::~BollSettingsPanel() {
  // Done first, so that no reset can reach a panel that is being torn down.
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  delete std::exchange(periodInput_, nullptr);
  delete std::exchange(multiplierInput_, nullptr);
}

// Writes all six values even when one was edited, so the renderer matches the panel after each
// call. onChanged_ runs last and finds the renderer complete.
void BollSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setPeriod(period_);
  renderer_->setMultiplier(multiplier_);
  renderer_->setBandFillColor(colors_[fill]);
  renderer_->setUpperColor(colors_[upper]);
  renderer_->setMiddleColor(colors_[middle]);
  renderer_->setLowerColor(colors_[lower]);
  if (onChanged_) onChanged_();
}

void BollSettingsPanel::resetDefaults() {
  period_ = BollRenderer::kDefaultPeriod;
  multiplier_ = BollRenderer::kDefaultMultiplier;
  // The fields and swatches do not follow the members by themselves, so each is given its new
  // value here.
  periodController_->setText(QString::number(period_));
  multiplierController_->setText(IndicatorNumberText::formatReal(multiplier_));
  for (int i = 0; i < colorRows; ++i) {
    colors_[i] = QColor::fromRgba(kDefaultColors[i]);
    settings_rows::showColor(swatches_[i], colors_[i]);
  }
  // Comes after the last colour is set, so the renderer gets the full set of defaults.
  apply();
}

}  // namespace kw
