#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicator_settings/profiles/price_profile_settings_panel.h"
#include "jov_view_chart/indicators/profiles/market_profile_renderer.h"

#include <functional>
#include <memory>

namespace kw {

// The market profile's (TPO) settings. The block rows (colour mode, up and
// down or the single block colour) show only while blocks are drawn, so
// the panel changes shape with the style and the colour mode. Reset gives
// fixed up and down colours, not the chart style's.
class MarketProfileSettingsPanel : public PriceProfileSettingsPanel {
 public:
  enum Field {
    rows = kRows,
    valueArea = kValueArea,
    maxWidth = kMaxWidth,
    opacity = kOpacity,
    periodSize,
    cellSize,
    fieldCount
  };
  enum Swatch {
    upSwatch = kUpColor,
    downSwatch = kDownColor,
    valueAreaSwatch = kValueAreaColor,
    cellSwatch,
    swatchCount
  };

  MarketProfileSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                             std::function<void()> onChanged, IndicatorSettingsActions* actions);

  // The controls, for the dialog's tests.
  ChartInputWidget* input(Field field) const { return numberInput(field); }
  ChartColorPickerDropdown* swatch(Swatch which) const { return colorSwatch(which); }
  ChartCheckWidget* valueAreaCheck() const { return check(); }
  ChartSelectWidget<MarketProfileTpoStyle>* tpoStyleSelect() const { return tpoStyle_; }
  ChartSelectWidget<MarketProfileHeightMode>* heightModeSelect() const { return heightMode_; }
  ChartSelectWidget<bool>* positionSelect() const { return position_; }
  ChartSelectWidget<bool>* colorModeSelect() const { return colorMode_; }
  // Whether the row of the colour mode or of a swatch is part of the panel now.
  bool showsColorMode() const;
  bool showsSwatch(Swatch which) const;

 private:
  void apply() override;
  void loadDefaults() override;
  void showShape() override;
  void load(const MarketProfileRenderer& renderer);

  std::shared_ptr<MarketProfileRenderer> renderer_;
  // The working copy's choices and flags.
  MarketProfileTpoStyle tpoStyleValue_ = MarketProfileTpoStyle::letters;
  MarketProfileHeightMode heightModeValue_ = MarketProfileHeightMode::fullChart;
  ChartSelectWidget<MarketProfileTpoStyle>* tpoStyle_ = nullptr;
  ChartSelectWidget<MarketProfileHeightMode>* heightMode_ = nullptr;
  ChartSelectWidget<bool>* position_ = nullptr;
  ChartSelectWidget<bool>* colorMode_ = nullptr;
  // The whole rows the shape shows or hides.
  QWidget* colorModeRow_ = nullptr;
  QWidget* swatchRows_[swatchCount] = {};
};

}  // namespace kw
