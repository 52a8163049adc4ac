/*
 * Edits a MACD renderer: a price source select, three period rows, and a check with a swatch for
 * DIF and DEA. Values are read from the renderer once, in the constructor, and from then on the
 * panel's fields are the working copy. Each control changes one field and calls apply(), which
 * writes all the fields back, marks the renderer dirty and runs the change callback. Reset,
 * requested through the actions object, sets fields first, then controls, then calls apply().
 */
#include "jov_view_chart/indicator_settings/sub_pane/macd_settings_panel.h"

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

// A null instance or a renderer of another type gives a null renderer_. The controls are still
// built, from the defaults the fields start with, but apply() then does nothing.
MACDSettingsPanel::MACDSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                     std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                     QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<MACDRenderer>(instance ? instance->renderer() : nullptr)) {
  // The texts and the swatches below need a style, so a default one stands in for null.
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  if (renderer_) {
    periods_[0] = renderer_->shortPeriod();
    periods_[1] = renderer_->longPeriod();
    periods_[2] = renderer_->signalPeriod();
    inputSource_ = renderer_->inputSource();
    showDIF_ = renderer_->showDIF();
    showDEA_ = renderer_->showDEA();
    difColor_ = renderer_->difColor();
    deaColor_ = renderer_->deaColor();
  }
  const JovChartLocalizations& texts = style->texts();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(settings_rows::kRowSpacing);

  QHBoxLayout* sourceRow = settings_rows::row(settings_rows::label(texts.dataType));
  source_ = settings_rows::sourceSelect<MACDInputSource>(style, inputSource_, [this](MACDInputSource source) {
    inputSource_ = source;
    apply();
  });
  sourceRow->addWidget(source_);
  column->addLayout(sourceRow);

  const QString labels[3] = {texts.fastPeriod, texts.slowPeriod, texts.signalPeriod};
  for (int i = 0; i < 3; ++i) {
    // The array owns the controller and the input gets a plain pointer to it, which is why the
    // destructor has to delete the inputs first.
    controllers_[i] = std::make_unique<ChartTextController>(QString::number(periods_[i]));
    QHBoxLayout* line = settings_rows::row(settings_rows::label(labels[i]));
    // Capturing i by value ties each callback to its row: entering 30 in the second row runs with
    // i = 1, sets periods_[1] to 30 and reaches the renderer through setLongPeriod(30).
    inputs_[i] = settings_rows::periodInput(controllers_[i].get(), labels[i], [this, i](int period) {
      periods_[i] = period;
      apply();
    });
    line->addWidget(inputs_[i]);
    column->addLayout(line);
  }

  // The inner callbacks keep references to shown and color after this lambda has returned. That
  // holds because the arguments are members of the panel; a local variable passed here would
  // dangle. check and swatch are references to pointers so that the members themselves get filled
  // for resetDefaults().
  const auto lineRow = [&](const QString& name, bool& shown, QColor& color, ChartCheckWidget*& check,
                           ChartColorPickerDropdown*& swatch) {
    QHBoxLayout* line = settings_rows::row(settings_rows::label(name));
    check = settings_rows::lineCheck(shown, [this, &shown](bool on) {
      shown = on;
      apply();
    });
    line->insertWidget(0, check);
    swatch = settings_rows::colorSwatch(color, style, [this, &color](QColor chosen) {
      color = chosen;
      apply();
    });
    line->addWidget(swatch);
    column->addLayout(line);
  };
  lineRow(QStringLiteral("DIF"), showDIF_, difColor_, showDif_, difSwatch_);
  lineRow(QStringLiteral("DEA"), showDEA_, deaColor_, showDea_, deaSwatch_);
}

// The reset handler captures this, so it is withdrawn here; actions_ must therefore outlive the
// panel.
MACDSettingsPanel::~MACDSettingsPanel() {
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  for (ChartInputWidget*& input : inputs_) delete std::exchange(input, nullptr);
}

// Slots 0, 1 and 2 are short, long and signal, the same order the constructor reads them in. The
// setters come before markDirty(), and onChanged_ runs last.
void MACDSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setShortPeriod(periods_[0]);
  renderer_->setLongPeriod(periods_[1]);
  renderer_->setSignalPeriod(periods_[2]);
  renderer_->setInputSource(inputSource_);
  renderer_->setShowDIF(showDIF_);
  renderer_->setShowDEA(showDEA_);
  renderer_->setDifColor(difColor_);
  renderer_->setDeaColor(deaColor_);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

// Restores the same values the fields are initialised with in the class, so the two places have to
// change together.
void MACDSettingsPanel::resetDefaults() {
  periods_[0] = MACDRenderer::kDefaultShortPeriod;
  periods_[1] = MACDRenderer::kDefaultLongPeriod;
  periods_[2] = MACDRenderer::kDefaultSignalPeriod;
  inputSource_ = MACDInputSource::close;
  showDIF_ = true;
  showDEA_ = true;
  difColor_ = QColor::fromRgba(MACDRenderer::kDefaultDifColor);
  deaColor_ = QColor::fromRgba(MACDRenderer::kDefaultDeaColor);
  // Controls are refreshed from the fields, so the fields must already hold the defaults.
  for (int i = 0; i < 3; ++i) controllers_[i]->setText(QString::number(periods_[i]));
  source_->setValue(inputSource_);
  showDif_->setValue(showDIF_);
  showDea_->setValue(showDEA_);
  settings_rows::showColor(difSwatch_, difColor_);
  settings_rows::showColor(deaSwatch_, deaColor_);
  apply();
}

}  // namespace kw
