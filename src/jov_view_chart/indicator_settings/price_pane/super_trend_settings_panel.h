/*
 * Declares a settings widget whose paired values and controls sit in arrays with one slot per
 * trend direction. The private fields are a working copy that apply pushes to the renderer as a
 * whole, so the renderer is not written field by field from the controls.
 */
#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/overlays/super_trend_renderer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

class ChartCheckWidget;
class ChartColorPickerDropdown;
class ChartInputWidget;
class ChartTextController;
class IndicatorSettingsActions;
struct JovChartStyle;

// SuperTrend's settings: the ATR length, the band width in ATRs, the line
// colour of each trend, and each trend's tint on or off with its colour.
class SuperTrendSettingsPanel : public QWidget {
 public:
  // Values index the arrays below: up is 0, down is 1, and sideCount is their size, not a side to
  // pass to the accessors.
  enum Side { up, down, sideCount };

  SuperTrendSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                          std::function<void()> onChanged, IndicatorSettingsActions* actions,
                          QWidget* parent = nullptr);
  ~SuperTrendSettingsPanel() override;

  ChartInputWidget* periodInput() const { return periodInput_; }
  ChartInputWidget* multiplierInput() const { return multiplierInput_; }
  ChartColorPickerDropdown* lineSwatch(Side side) const { return lineSwatches_[side]; }
  ChartCheckWidget* fillCheck(Side side) const { return fillChecks_[side]; }
  ChartColorPickerDropdown* fillSwatch(Side side) const { return fillSwatches_[side]; }

 private:
  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  // Shared with the indicator instance; null if its renderer is missing or of another type.
  std::shared_ptr<SuperTrendRenderer> renderer_;
  int period_ = SuperTrendRenderer::kDefaultPeriod;
  double multiplier_ = SuperTrendRenderer::kDefaultMultiplier;
  // Invalid colours until the constructor body fills them, unlike the fields that are initialised
  // here.
  QColor lineColors_[sideCount];
  bool showFill_[sideCount] = {true, true};
  QColor fillColors_[sideCount];
  std::unique_ptr<ChartTextController> periodController_;
  std::unique_ptr<ChartTextController> multiplierController_;
  // The destructor deletes both inputs before the controllers above are released; the swatches and
  // check boxes are left to Qt's parent ownership.
  ChartInputWidget* periodInput_ = nullptr;
  ChartInputWidget* multiplierInput_ = nullptr;
  ChartColorPickerDropdown* lineSwatches_[sideCount] = {};
  ChartCheckWidget* fillChecks_[sideCount] = {};
  ChartColorPickerDropdown* fillSwatches_[sideCount] = {};
};

}  // namespace kw
