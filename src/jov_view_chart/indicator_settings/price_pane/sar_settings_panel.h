/*
 * Declares a settings widget that keeps its own copy of the indicator's values beside the controls
 * that edit them. Changes flow from a control to the copy, then through apply to the shared
 * renderer and on to the callback.
 */
#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/overlays/sar_renderer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

namespace kw {

class ChartColorPickerDropdown;
class ChartInputWidget;
class ChartTextController;
class IndicatorSettingsActions;
struct JovChartStyle;

// Parabolic SAR's settings: the starting acceleration (also its step), its
// ceiling and the dot colour. The start may exceed the ceiling.
class SARSettingsPanel : public QWidget {
 public:
  static constexpr int kInputWidth = 100;

  SARSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                   std::function<void()> onChanged, IndicatorSettingsActions* actions, QWidget* parent = nullptr);
  ~SARSettingsPanel() override;

  ChartInputWidget* stepInput() const { return stepInput_; }
  ChartInputWidget* maxStepInput() const { return maxStepInput_; }
  ChartColorPickerDropdown* colorSwatch() const { return swatch_; }

 private:
  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  // Not owned. It may be null; otherwise it has to outlive the panel, whose destructor clears the
  // reset hook through it.
  IndicatorSettingsActions* actions_;
  // Null when the instance has no renderer or one of another type; apply then does nothing.
  std::shared_ptr<SARRenderer> renderer_;
  double step_ = SARRenderer::kDefaultStep;
  double maxStep_ = SARRenderer::kDefaultMaxStep;
  QColor color_ = QColor::fromRgba(SARRenderer::kDefaultColor);
  std::unique_ptr<ChartTextController> stepController_;
  std::unique_ptr<ChartTextController> maxController_;
  // Child widgets, but deleted by the destructor itself, since each edits through a controller
  // that dies with the members.
  ChartInputWidget* stepInput_ = nullptr;
  ChartInputWidget* maxStepInput_ = nullptr;
  ChartColorPickerDropdown* swatch_ = nullptr;
};

}  // namespace kw
