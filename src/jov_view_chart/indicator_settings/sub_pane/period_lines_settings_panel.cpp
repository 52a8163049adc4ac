/*
 * Edits the lines of an RSI or MFI renderer, one row for each period the renderer holds when the
 * panel opens. Periods, colours and on/off flags live in three parallel vectors, and row i edits
 * entry i of each. Callbacks write their entry and call apply(), which hands the whole vectors to
 * the renderer. Reset picks the defaults by the renderer's kind and fits them to the existing
 * rows.
 */
#include "jov_view_chart/indicator_settings/sub_pane/period_lines_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/indicators/sub_panes/mfi_renderer.h"
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"
#include "jov_view_chart/kit/chart_check_widget.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

// With no matching renderer the vectors stay empty, so the panel opens without rows.
PeriodLinesSettingsPanel::PeriodLinesSettingsPanel(IndicatorInstancePtr instance,
                                                   std::shared_ptr<const JovChartStyle> style,
                                                   std::function<void()> onChanged,
                                                   IndicatorSettingsActions* actions, QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<PeriodLinesRenderer>(instance ? instance->renderer() : nullptr)) {
  if (!style) style = std::make_shared<const JovChartStyle>();
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  if (renderer_) {
    periods_ = renderer_->periods();
    colors_ = renderer_->colors();
    enabled_ = renderer_->enabled();
  }
  // The renderer's lists may be short where it was handed them so.
  colors_.resize(periods_.size(), colors_.empty() ? QColor(Qt::yellow) : colors_.back());
  // Colours and flags are fitted to the number of periods, so the loop can index all three by i.
  // With three periods, colours {red, blue} and flags {true}, the rows get red, blue, blue and
  // true, false, false; surplus entries are dropped.
  enabled_.resize(periods_.size(), false);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(settings_rows::kRowSpacing);
  const QString prefix = renderer_ && renderer_->isKind(indicator_kind::mfi) ? QStringLiteral("MFI") : QStringLiteral("RSI");
  for (size_t i = 0; i < periods_.size(); ++i) {
    // Growing this vector moves the owning pointers and not the controllers, so the plain pointers
    // held by earlier inputs stay valid.
    controllers_.push_back(std::make_unique<ChartTextController>(QString::number(periods_[i])));
    Row row;
    QHBoxLayout* line = settings_rows::row(settings_rows::label(prefix + QString::number(i + 1)));
    // The callbacks index the vectors at call time, since apply and reset work on the same
    // vectors. They rely on the vectors not becoming shorter than rows_.
    row.check = settings_rows::lineCheck(enabled_[i], [this, i](bool on) {
      enabled_[i] = on;
      apply();
    });
    line->insertWidget(0, row.check);
    row.period = settings_rows::periodInput(controllers_[i].get(), style->texts().period, [this, i](int period) {
      periods_[i] = period;
      apply();
    });
    line->addWidget(row.period);
    row.color = settings_rows::colorSwatch(colors_[i], style, [this, i](QColor color) {
      colors_[i] = color;
      apply();
    });
    line->addWidget(row.color);
    column->addLayout(line);
    rows_.push_back(row);
  }
}

// rows_ holds plain pointers, so clearing it would free no widget; the inputs are deleted here,
// ahead of controllers_.
PeriodLinesSettingsPanel::~PeriodLinesSettingsPanel() {
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  for (Row& row : rows_) delete std::exchange(row.period, nullptr);
}

// Passes all three vectors together, so the renderer gets lists of equal length.
void PeriodLinesSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setPeriods(periods_);
  renderer_->setColors(colors_);
  renderer_->setEnabled(enabled_);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

// Does nothing without a renderer, as its kind decides which defaults apply.
void PeriodLinesSettingsPanel::resetDefaults() {
  if (!renderer_) return;
  const bool mfi = renderer_->isKind(indicator_kind::mfi);
  periods_ = mfi ? MFIRenderer::defaultPeriods() : RSIRenderer::defaultPeriods();
  colors_ = mfi ? MFIRenderer::defaultColors() : RSIRenderer::defaultColors();
  enabled_ = mfi ? MFIRenderer::defaultEnabled() : RSIRenderer::defaultEnabled();
  // The row count stays what the panel opened with.
  periods_.resize(rows_.size(), 0);
  // Fits the default colours to the rows as the constructor does: with three rows and two colours,
  // the third row repeats the second. The conditional yields a copy of the last colour, so growing
  // the vector does not disturb it.
  colors_.resize(rows_.size(), colors_.empty() ? QColor(Qt::yellow) : colors_.back());
  enabled_.resize(rows_.size(), false);
  for (size_t i = 0; i < rows_.size(); ++i) {
    controllers_[i]->setText(QString::number(periods_[i]));
    rows_[i].check->setValue(enabled_[i]);
    settings_rows::showColor(rows_[i].color, colors_[i]);
  }
  apply();
}

}  // namespace kw
