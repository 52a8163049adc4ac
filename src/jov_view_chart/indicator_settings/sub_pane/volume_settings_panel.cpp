/*
 * Edits a volume renderer: solid or hollow bars for the long and short side, then one MAVOL row
 * for each moving average. The constructor copies the renderer's settings, evens out the colour
 * list and builds the rows. Callbacks change the panel's copy and call apply(), which sends all of
 * it to the renderer. Reset differs from a plain refresh of controls: it replaces the average rows
 * altogether, as the number of averages may change.
 */
#include "jov_view_chart/indicator_settings/sub_pane/volume_settings_panel.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/indicator_settings/indicator_settings_actions.h"
#include "jov_view_chart/indicator_settings/settings_row_controls.h"
#include "jov_view_chart/kit/chart_color_picker_dropdown.h"
#include "jov_view_chart/kit/chart_input_widget.h"
#include "jov_view_chart/kit/chart_select_widget.h"
#include "jov_view_chart/kit/chart_text_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {
namespace {

// Solid (true) or hollow (false) bars, showing the chosen one's text.
ChartSelectWidget<bool>* fillSelect(const JovChartLocalizations& texts, bool value, std::function<void(bool)> onChosen) {
  // The two texts are copied into the callback, which is used after this function's texts argument
  // may be gone. With no value set, the text for solid is shown.
  auto* select = new ChartSelectWidget<bool>([solid = texts.solid, hollow = texts.hollow](const std::optional<bool>& v) {
    return v.value_or(true) ? solid : hollow;
  });
  select->setItems({{true, texts.solid}, {false, texts.hollow}});
  select->setValue(value);
  select->setMinimumSize(settings_rows::kSelectWidth, settings_rows::kControlHeight);
  // Sets the select's own value first, so the shown choice is up to date by the time onChosen
  // applies it.
  select->setOnChanged([select, onChosen = std::move(onChosen)](const bool& filled) {
    select->setValue(filled);
    onChosen(filled);
  });
  return select;
}

}  // namespace

// The style is kept as a member because a later reset builds rows again and needs its texts and
// colours.
VolumeSettingsPanel::VolumeSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                                         std::function<void()> onChanged, IndicatorSettingsActions* actions,
                                         QWidget* parent)
    : QWidget(parent),
      onChanged_(std::move(onChanged)),
      actions_(actions),
      style_(style ? std::move(style) : std::make_shared<const JovChartStyle>()),
      renderer_(std::dynamic_pointer_cast<VolumeRenderer>(instance ? instance->renderer() : nullptr)) {
  if (actions_) actions_->setOnResetDefaults([this] { resetDefaults(); });
  if (renderer_) {
    longFilled_ = renderer_->longFilled();
    shortFilled_ = renderer_->shortFilled();
    maPeriods_ = renderer_->maPeriods();
    maColors_ = renderer_->maColors();
  }
  // Each row shows the colour its average is drawn in: the renderer takes
  // colour i modulo the count, and the first default for none.
  if (maColors_.empty()) maColors_ = {VolumeRenderer::defaultMAColors().front()};
  // Taken before the loop, because the list grows inside it. With five periods and two colours A
  // and B, entries 2, 3 and 4 take indices 0, 1 and 0, giving A, B, A, B, A.
  const size_t given = maColors_.size();
  for (size_t i = given; i < maPeriods_.size(); ++i) maColors_.push_back(maColors_[i % given]);

  const JovChartLocalizations& texts = style_->texts();
  column_ = settings_rows::column(this);

  // The callback keeps the reference to filled beyond this lambda, so the argument must be a
  // member of the panel, as both calls below pass.
  const auto fillRow = [&](const QString& name, bool& filled) {
    QHBoxLayout* line = settings_rows::row(settings_rows::label(name));
    ChartSelectWidget<bool>* select = fillSelect(texts, filled, [this, &filled](bool chosen) {
      filled = chosen;
      apply();
    });
    line->addWidget(select);
    column_->addLayout(line);
    return select;
  };
  longSelect_ = fillRow(texts.longLabel, longFilled_);
  shortSelect_ = fillRow(texts.shortLabel, shortFilled_);

  buildAverageRows();
}

// Deleting the host deletes the inputs inside it, while the controllers they point to still exist.
VolumeSettingsPanel::~VolumeSettingsPanel() {
  if (actions_) actions_->setOnResetDefaults({});
  // The inputs go before the controllers they edit.
  delete std::exchange(averagesHost_, nullptr);
}

// Builds the average rows from maPeriods_ and maColors_, replacing any from an earlier call. There
// must be at least one colour per period, as maColors_[i] is read unchecked. Since old inputs are
// destroyed, it must not be called from one of their callbacks.
void VolumeSettingsPanel::buildAverageRows() {
  // The old inputs have to go before controllers_.clear() frees what they edit; rows_ is cleared
  // too, as its pointers are then stale.
  delete std::exchange(averagesHost_, nullptr);
  rows_.clear();
  controllers_.clear();
  // Created without a parent; adding it to column_ at the end hands it to the panel.
  averagesHost_ = new QWidget;
  QVBoxLayout* rows = settings_rows::column(averagesHost_);
  const QString& hint = style_->texts().period;
  for (size_t i = 0; i < maPeriods_.size(); ++i) {
    controllers_.push_back(std::make_unique<ChartTextController>(QString::number(maPeriods_[i])));
    AverageRow row;
    QHBoxLayout* line = settings_rows::row(settings_rows::label(QStringLiteral("MAVOL") + QString::number(i + 1)));
    row.input = settings_rows::periodInput(controllers_[i].get(), hint, [this, i](int period) {
      maPeriods_[i] = period;
      apply();
    });
    line->addWidget(row.input);
    row.swatch = settings_rows::colorSwatch(maColors_[i], style_, [this, i](QColor color) {
      maColors_[i] = color;
      apply();
    });
    line->addWidget(row.swatch);
    rows->addLayout(line);
    rows_.push_back(row);
  }
  column_->addWidget(averagesHost_);
}

// The lists go over whole, so a reset that changes the number of averages reaches the renderer in
// the same way as a single edit.
void VolumeSettingsPanel::apply() {
  if (!renderer_) return;
  renderer_->setLongFilled(longFilled_);
  renderer_->setShortFilled(shortFilled_);
  renderer_->setMaPeriods(maPeriods_);
  renderer_->setMaColors(maColors_);
  renderer_->markDirty();
  if (onChanged_) onChanged_();
}

void VolumeSettingsPanel::resetDefaults() {
  longFilled_ = true;
  shortFilled_ = true;
  longSelect_->setValue(true);
  shortSelect_->setValue(true);
  // Both lists are replaced before the rebuild, which takes its row count from the periods and its
  // swatches from the colours. The constructor's filling-up of colours is not repeated here, so
  // the defaults need a colour for each period.
  maPeriods_ = VolumeRenderer::defaultMAPeriods();
  maColors_ = VolumeRenderer::defaultMAColors();
  // As many rows as default averages, whatever the panel showed before.
  buildAverageRows();
  apply();
}

}  // namespace kw
