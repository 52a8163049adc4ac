/*
 * Edits a moving average renderer through a working copy held in parallel vectors, where one index
 * means the same line in each vector and in the rows. The constructor reads the copy from the
 * renderer, creates the text controllers and then builds the rows over them. A change in a row's
 * control updates one element and calls apply, which writes the whole copy back. Reset refills the
 * copy, shows it in the controls and ends in the same apply.
 */
#include "jov_view_chart/indicator_settings/price_pane/moving_average_settings_panel.h"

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

MovingAverageSettingsPanel::MovingAverageSettingsPanel(IndicatorInstancePtr instance,
                                                       std::shared_ptr<const JovChartStyle> style,
                                                       std::function<void()> onChanged,
                                                       IndicatorSettingsActions* actions, QWidget* parent)
    : QWidget(parent),
      instance_(std::move(instance)),
      style_(style ? std::move(style) : std::make_shared<const JovChartStyle>()),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      renderer_(std::dynamic_pointer_cast<MovingAverageRenderer>(instance_->renderer())) {
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  if (renderer_) {
    periods_ = renderer_->periods();
    colors_ = renderer_->colors();
    enabled_ = renderer_->enabled();
    sources_ = renderer_->sources();
  }
  // Each controller sits behind a unique_ptr, so the raw pointers handed to the inputs stay valid
  // when the vector grows.
  for (int period : periods_) controllers_.push_back(std::make_unique<ChartTextController>(QString::number(period)));
  buildRows();
}

MovingAverageSettingsPanel::~MovingAverageSettingsPanel() {
  // The reset hook captured this, so it is emptied before the panel goes. A non-null actions_ must
  // therefore outlive the panel.
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go first: they must not outlive the controllers they edit.
  for (Row& row : rows_) delete row.period;
}

void MovingAverageSettingsPanel::buildRows() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(settings_rows::kRowSpacing);
  const JovChartLocalizations& texts = style_->texts();
  // A type named MARenderer would give the labels MA1, MA2 and so on. Without a renderer periods_
  // is empty and no row is built.
  const QString prefix = QString(renderer_ ? renderer_->rendererType() : QString()).remove(QStringLiteral("Renderer"));
  for (size_t i = 0; i < periods_.size(); ++i) {
    Row row;
    // The row callbacks capture the index and not an element, because resetDefaults reassigns and
    // resizes the vectors, which would leave element references dangling.
    row.check = settings_rows::lineCheck(enabled_[i], [this, i](bool on) {
      enabled_[i] = on;
      apply();
    });
    QHBoxLayout* line = settings_rows::row(settings_rows::label(prefix + QString::number(i + 1)));
    // Index 0 puts the check box ahead of the label the row already holds.
    line->insertWidget(0, row.check);
    row.period = settings_rows::periodInput(controllers_[i].get(), texts.period, [this, i](int period) {
      periods_[i] = period;
      apply();
    });
    line->addWidget(row.period);
    row.source = settings_rows::sourceSelect<MAInputSource>(style_, sources_[i], [this, i](MAInputSource source) {
      sources_[i] = source;
      apply();
    });
    line->addWidget(row.source);
    row.color = settings_rows::colorSwatch(colors_[i], style_, [this, i](QColor color) {
      colors_[i] = color;
      apply();
    });
    line->addWidget(row.color);
    column->addLayout(line);
    rows_.push_back(row);
  }
}

void MovingAverageSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setPeriods(periods_);
  renderer_->setColors(colors_);
  renderer_->setEnabled(enabled_);
  renderer_->setSources(sources_);
  // Marked dirty after the last setter and before the callback, so a listener finds the new values
  // in place.
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

void MovingAverageSettingsPanel::resetDefaults() {
  // The default periods depend on the renderer's kind, so without a renderer there is nothing to
  // reset to.
  if (!renderer_) return;
  periods_ = renderer_->kindDefaultPeriods();
  colors_ = MovingAverageRenderer::defaultColors();
  enabled_ = MovingAverageRenderer::defaultEnabled();
  sources_ = MovingAverageRenderer::defaultSources();
  // The row count stays what the panel opened with.
  periods_.resize(rows_.size(), 0);
  // Extra rows repeat the last default colour: with five rows and three defaults, rows four and
  // five take the third colour. They also get period 0 and stay switched off.
  colors_.resize(rows_.size(), colors_.empty() ? QColor() : colors_.back());
  enabled_.resize(rows_.size(), false);
  sources_.resize(rows_.size(), MAInputSource::close);
  showWorkingValues();
  apply();
}

// Indexes the working vectors by row, so they must hold at least as many elements as rows_; the
// resizes in resetDefaults see to that.
void MovingAverageSettingsPanel::showWorkingValues() {
  for (size_t i = 0; i < rows_.size(); ++i) {
    controllers_[i]->setText(QString::number(periods_[i]));
    rows_[i].check->setValue(enabled_[i]);
    rows_[i].source->setValue(sources_[i]);
    settings_rows::showColor(rows_[i].color, colors_[i]);
  }
}

}  // namespace kw
