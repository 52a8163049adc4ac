/*
 * Declares the panel that edits one volume profile renderer, extending the shared profile panel
 * with its own number, colour and two choices. The enums continue the base class's numbering, so
 * the shared load and apply code and this class address the same slots. The base class drives
 * edits and resets through the private overrides, and the public getters expose the controls.
 */
#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicator_settings/profiles/price_profile_settings_panel.h"
#include "jov_view_chart/indicators/profiles/volume_profile_renderer.h"

#include <functional>
#include <memory>

namespace kw {

// The visible-range volume profile's settings. Reset gives fixed up and
// down colours, not the chart style's.
class VolumeProfileSettingsPanel : public PriceProfileSettingsPanel {
 public:
  // The first four values must equal the base constants, as loadCommon and applyCommon use those
  // slots. barHeight follows as 4, which makes fieldCount 5; a field added before fieldCount also
  // needs its entry in kRanges.
  enum Field { rows = kRows, valueArea = kValueArea, maxWidth = kMaxWidth, opacity = kOpacity, barHeight, fieldCount };
  // areaSwatch follows the three shared colours as 3, so swatchCount is 4 and sizes the base
  // class's colour vectors.
  enum Swatch {
    upSwatch = kUpColor,
    downSwatch = kDownColor,
    valueAreaSwatch = kValueAreaColor,
    areaSwatch,
    swatchCount
  };

  VolumeProfileSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                             std::function<void()> onChanged, IndicatorSettingsActions* actions);

  // The controls, for the dialog's tests.
  ChartInputWidget* input(Field field) const { return numberInput(field); }
  ChartColorPickerDropdown* swatch(Swatch which) const { return colorSwatch(which); }
  ChartCheckWidget* valueAreaCheck() const { return check(); }
  ChartSelectWidget<VolumeProfileGraphStyle>* graphStyleSelect() const { return graphStyle_; }
  ChartSelectWidget<VolumeProfileHeightMode>* heightModeSelect() const { return heightMode_; }
  ChartSelectWidget<bool>* positionSelect() const { return position_; }
  ChartSelectWidget<bool>* displayModeSelect() const { return displayMode_; }

 private:
  void apply() override;
  void loadDefaults() override;
  void load(const VolumeProfileRenderer& renderer);

  // Shared ownership keeps the renderer alive while the panel is open; null turns apply() into a
  // no-op.
  std::shared_ptr<VolumeProfileRenderer> renderer_;
  // The working copy's choices and flags.
  VolumeProfileGraphStyle graphStyleValue_ = VolumeProfileGraphStyle::bars;
  VolumeProfileHeightMode heightModeValue_ = VolumeProfileHeightMode::fullChart;
  // Not owned through these pointers: the row each select sits in is its parent and deletes it.
  ChartSelectWidget<VolumeProfileGraphStyle>* graphStyle_ = nullptr;
  ChartSelectWidget<VolumeProfileHeightMode>* heightMode_ = nullptr;
  ChartSelectWidget<bool>* position_ = nullptr;
  ChartSelectWidget<bool>* displayMode_ = nullptr;
};

}  // namespace kw
