/*
 * Edits a volume profile renderer through a working copy: load() reads the renderer into it, the
 * rows change it, and apply() writes it all back and reports the change. The base class handles
 * the settings common to both profiles, and this class adds the bar height, area colour, graph
 * style and height mode. Without a matching renderer the panel shows the reset values and its
 * edits go no further than the working copy.
 */
#include "jov_view_chart/indicator_settings/profiles/volume_profile_settings_panel.h"

namespace kw {
namespace {

using profile_rows::Range;
using Panel = VolumeProfileSettingsPanel;

// rows, value area, max width, opacity, bar height
constexpr Range kRanges[Panel::fieldCount] = {{8, 120}, {0.1, 1.0}, {0.05, 0.45}, {0.05, 1.0}, {0.2, 1.0}};

}  // namespace

// The cast gives null when there is no instance or its renderer is of another type, and the panel
// then starts from the defaults. The virtual loadDefaults() may be called here because the base
// part is complete and the call resolves to this class's version.
VolumeProfileSettingsPanel::VolumeProfileSettingsPanel(IndicatorInstancePtr instance,
                                                       std::shared_ptr<const JovChartStyle> style,
                                                       std::function<void()> onChanged,
                                                       IndicatorSettingsActions* actions)
    : PriceProfileSettingsPanel(std::move(style), std::move(onChanged), actions, fieldCount, swatchCount),
      renderer_(std::dynamic_pointer_cast<VolumeProfileRenderer>(instance ? instance->renderer() : nullptr)) {
  // Must come before the rows: selects, number fields, swatches and the check box all take their
  // first value from the working copy.
  renderer_ ? load(*renderer_) : loadDefaults();
  const JovChartLocalizations& t = texts();
  const QString percent = QStringLiteral("%");
  addSection(t.volumeProfileGraph);
  graphStyle_ =
      addSelect<VolumeProfileGraphStyle>(t.volumeProfileGraphStyle,
                                         {{VolumeProfileGraphStyle::bars, t.volumeProfileGraphBars},
                                          {VolumeProfileGraphStyle::area, t.volumeProfileGraphArea},
                                          {VolumeProfileGraphStyle::barsAndArea, t.volumeProfileGraphBarsArea}},
                                         graphStyleValue_);
  // The price-scale option reads as the market profile's.
  heightMode_ =
      addSelect<VolumeProfileHeightMode>(t.volumeProfileHeightMode,
                                         {{VolumeProfileHeightMode::fullChart, t.volumeProfileHeightFull},
                                          {VolumeProfileHeightMode::priceScale, t.marketProfileHeightPriceScale}},
                                         heightModeValue_);
  // kRanges is indexed by Field, so its entries follow the enum and not the order of the rows; bar
  // height is shown before opacity but is the last entry.
  addNumber(rows, t.volumeProfileRows, NumberKind::integer, kRanges[rows]);
  addNumber(valueArea, t.volumeProfileValueAreaPercent, NumberKind::percent, kRanges[valueArea], percent);
  addNumber(maxWidth, t.volumeProfileMaxWidth, NumberKind::percent, kRanges[maxWidth], percent);
  addNumber(barHeight, t.volumeProfileRowHeight, NumberKind::percent, kRanges[barHeight], percent);
  addNumber(opacity, t.volumeProfileOpacity, NumberKind::percent, kRanges[opacity], percent);
  // The right option reads as the market profile's.
  position_ =
      addSelect<bool>(t.volumeProfilePosition,
                      {{true, t.marketProfilePositionRight}, {false, t.volumeProfilePositionLeft}}, alignRight_);
  displayMode_ =
      addSelect<bool>(t.volumeProfileDisplayMode,
                      {{true, t.volumeProfileDisplaySplit}, {false, t.volumeProfileDisplayDominant}}, splitBullBear_);
  addCheck(t.volumeProfileShowValueArea, showValueArea_);
  addSection(t.color);
  addSwatch(upSwatch, t.upColor);
  addSwatch(downSwatch, t.downColor);
  addSwatch(areaSwatch, t.volumeProfileAreaColor);
  addSwatch(valueAreaSwatch, t.volumeProfileValueAreaColor);
}

void VolumeProfileSettingsPanel::load(const VolumeProfileRenderer& renderer) {
  // Numbers go in unclamped, so a field first shows the renderer's own value even when it lies
  // outside the range.
  loadCommon(renderer);
  setNumber(barHeight, renderer.barHeightRatio);
  setColor(areaSwatch, renderer.areaColor);
  graphStyleValue_ = renderer.graphStyle;
  heightModeValue_ = renderer.heightMode;
}

void VolumeProfileSettingsPanel::loadDefaults() {
  // The temporary renderer lasts until load() returns, which is enough because load() copies its
  // values into the working copy.
  load(resetRenderer<VolumeProfileRenderer>());
}

void VolumeProfileSettingsPanel::apply() {
  if (!renderer_) return;
  // Every setting is written on each edit, not just the one that changed. A renderer loaded with
  // an opacity of 0.01 therefore moves to 0.05, the lower limit, as soon as any other control is
  // edited.
  applyCommon(*renderer_);
  renderer_->barHeightRatio = number(barHeight);
  renderer_->areaColor = color(areaSwatch);
  renderer_->graphStyle = graphStyleValue_;
  renderer_->heightMode = heightModeValue_;
  changed();
}

}  // namespace kw
