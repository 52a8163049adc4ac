/*
 * Declares a panel holding one period and one colour for a single-line renderer, along with the
 * controls that edit them. Both values are kept here and copied to the renderer by the private
 * apply().
 */
#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/sub_panes/single_line_renderer.h"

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

// The settings of the one-line oscillators ATR and CCI: a period and the
// line colour; reset takes the kind's own default period.
class SingleLineSettingsPanel : public QWidget {
 public:
  SingleLineSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                          std::function<void()> onChanged, IndicatorSettingsActions* actions,
                          QWidget* parent = nullptr);
  ~SingleLineSettingsPanel() override;

  ChartInputWidget* periodInput() const { return periodInput_; }
  ChartColorPickerDropdown* colorSwatch() const { return swatch_; }

 private:
  void apply();
  void resetDefaults();
  // Reads renderer_, so it can be called once that member is initialised.
  int defaultPeriod() const;

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  // Null when the instance's renderer is not a single-line one; edits then stay in the panel.
  std::shared_ptr<SingleLineRenderer> renderer_;
  // A placeholder, replaced in the constructor before the period row is built.
  int period_ = 0;
  QColor lineColor_ = QColor::fromRgba(SingleLineRenderer::kDefaultLineColor);
  // Has to outlive periodInput_, which edits its text.
  std::unique_ptr<ChartTextController> periodController_;
  ChartInputWidget* periodInput_ = nullptr;
  ChartColorPickerDropdown* swatch_ = nullptr;
};

}  // namespace kw
