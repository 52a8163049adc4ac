/*
 * Adds the market profile's own settings to a base panel that holds the shared numbers, colours
 * and flags. Values are loaded into a working copy first, the controls are built from it, and then
 * the rows that do not fit the current style are hidden. Apply writes the shared part and the own
 * part back to the renderer and reports the change. Resetting loads through the same code as
 * opening, with a default renderer as the source.
 */
#include "jov_view_chart/indicator_settings/profiles/market_profile_settings_panel.h"

namespace kw {
namespace {

using profile_rows::Range;
using Panel = MarketProfileSettingsPanel;

// rows, value area, max width, opacity, period size, cell size
constexpr Range kRanges[Panel::fieldCount] = {{8, 80}, {0.1, 1.0}, {0.05, 0.55}, {0.05, 1.0}, {1, 96}, {6, 24}};

}  // namespace

MarketProfileSettingsPanel::MarketProfileSettingsPanel(IndicatorInstancePtr instance,
                                                       std::shared_ptr<const JovChartStyle> style,
                                                       std::function<void()> onChanged,
                                                       IndicatorSettingsActions* actions)
    : PriceProfileSettingsPanel(std::move(style), std::move(onChanged), actions, fieldCount, swatchCount),
      renderer_(std::dynamic_pointer_cast<MarketProfileRenderer>(instance ? instance->renderer() : nullptr)) {
  // Has to run before the rows are added, since they are built from the loaded values. The virtual
  // loadDefaults resolves to this class's version even inside the constructor.
  renderer_ ? load(*renderer_) : loadDefaults();
  const JovChartLocalizations& t = texts();
  const QString percent = QStringLiteral("%");
  addSection(t.marketProfileSettings);
  tpoStyle_ = addSelect<MarketProfileTpoStyle>(t.marketProfileTpoStyle,
                                               {{MarketProfileTpoStyle::letters, t.marketProfileTpoLetters},
                                                {MarketProfileTpoStyle::blocks, t.marketProfileTpoBlocks}},
                                               tpoStyleValue_, true);
  heightMode_ =
      addSelect<MarketProfileHeightMode>(t.marketProfileHeightMode,
                                         {{MarketProfileHeightMode::fullChart, t.marketProfileHeightFull},
                                          {MarketProfileHeightMode::priceScale, t.marketProfileHeightPriceScale}},
                                         heightModeValue_);
  // The order of these calls sets the order on screen. It differs from the enum, which is fine
  // because each call names its own field and range.
  addNumber(rows, t.marketProfileRows, NumberKind::integer, kRanges[rows]);
  addNumber(periodSize, t.marketProfilePeriodSize, NumberKind::integer, kRanges[periodSize]);
  addNumber(valueArea, t.marketProfileValueAreaPercent, NumberKind::percent, kRanges[valueArea], percent);
  addNumber(maxWidth, t.marketProfileMaxWidth, NumberKind::percent, kRanges[maxWidth], percent);
  addNumber(cellSize, t.marketProfileCellSize, NumberKind::decimal, kRanges[cellSize], QStringLiteral("px"));
  addNumber(opacity, t.marketProfileOpacity, NumberKind::percent, kRanges[opacity], percent);
  // The left option reads as the volume profile's.
  position_ =
      addSelect<bool>(t.marketProfilePosition,
                      {{true, t.marketProfilePositionRight}, {false, t.volumeProfilePositionLeft}}, alignRight_);
  colorMode_ = addSelect<bool>(t.marketProfileColorMode,
                               {{true, t.marketProfileColorByDirection}, {false, t.marketProfileColorSingle}},
                               splitBullBear_, true);
  // The select's parent is its whole row; hiding the select alone would leave the rest of the row
  // standing.
  colorModeRow_ = colorMode_->parentWidget();
  addCheck(t.marketProfileShowValueArea, showValueArea_);
  addSection(t.color);
  swatchRows_[upSwatch] = addSwatch(upSwatch, t.marketProfileUpColor);
  swatchRows_[downSwatch] = addSwatch(downSwatch, t.marketProfileDownColor);
  swatchRows_[cellSwatch] = addSwatch(cellSwatch, t.marketProfileBlockColor);
  swatchRows_[valueAreaSwatch] = addSwatch(valueAreaSwatch, t.marketProfileValueAreaColor);
  // Comes last because it works on the row pointers set above.
  showShape();
}

// The counterpart of apply: a setting added to one needs adding to the other, or it is lost on
// opening or on writing back.
void MarketProfileSettingsPanel::load(const MarketProfileRenderer& renderer) {
  loadCommon(renderer);
  setNumber(periodSize, renderer.periodSize);
  setNumber(cellSize, renderer.cellSize);
  setColor(cellSwatch, renderer.cellColor);
  tpoStyleValue_ = renderer.tpoStyle;
  heightModeValue_ = renderer.heightMode;
}

// Only refills the working copy; it does not write to renderer_.
void MarketProfileSettingsPanel::loadDefaults() {
  load(resetRenderer<MarketProfileRenderer>());
}

bool MarketProfileSettingsPanel::showsColorMode() const { return tpoStyleValue_ == MarketProfileTpoStyle::blocks; }

// With letters only the value area swatch shows. With blocks, the up and down swatches join it if
// splitBullBear_ is true, and the single cell swatch if it is false.
bool MarketProfileSettingsPanel::showsSwatch(Swatch which) const {
  switch (which) {
    case upSwatch:
    case downSwatch:
      return showsColorMode() && splitBullBear_;
    case cellSwatch:
      return showsColorMode() && !splitBullBear_;
    case valueAreaSwatch:
      return true;
    // The count is not a swatch; it falls through to false.
    case swatchCount:
      break;
  }
  return false;
}

// Rows that are still null are skipped, so a call before the rows exist does no harm.
void MarketProfileSettingsPanel::showShape() {
  // Hidden, not removed: a hidden row takes no room and keeps its control.
  if (colorModeRow_) colorModeRow_->setVisible(showsColorMode());
  for (int i = 0; i < swatchCount; ++i)
    if (swatchRows_[i]) swatchRows_[i]->setVisible(showsSwatch(Swatch(i)));
}

void MarketProfileSettingsPanel::apply() {
  if (!renderer_) return;
  applyCommon(*renderer_);
  // The cast drops any fraction, so 4.9 would become 4; the field itself is added as an integer.
  renderer_->periodSize = int(number(periodSize));
  renderer_->cellSize = number(cellSize);
  renderer_->cellColor = color(cellSwatch);
  renderer_->tpoStyle = tpoStyleValue_;
  renderer_->heightMode = heightModeValue_;
  // Reported after the last assignment, so whoever reacts reads a renderer that is fully updated.
  changed();
}

}  // namespace kw
