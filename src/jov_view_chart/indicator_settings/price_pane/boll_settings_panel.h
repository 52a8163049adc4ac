#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/overlays/boll_renderer.h"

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

// Bollinger bands' settings: period, band width in deviations, the fill
// and the three line colours. The renderer's cache key covers them all, so
// an edit needs no markDirty.
class BollSettingsPanel : public QWidget {
 public:
  BollSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                    std::function<void()> onChanged, IndicatorSettingsActions* actions, QWidget* parent = nullptr);
  ~BollSettingsPanel() override;

  ChartInputWidget* periodInput() const { return periodInput_; }
  ChartInputWidget* multiplierInput() const { return multiplierInput_; }

 private:
  enum ColorRow { fill, upper, middle, lower, colorRows };

  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  std::shared_ptr<BollRenderer> renderer_;
  int period_ = BollRenderer::kDefaultPeriod;
  double multiplier_ = BollRenderer::kDefaultMultiplier;
  QColor colors_[colorRows];
  std::unique_ptr<ChartTextController> periodController_;
  std::unique_ptr<ChartTextController> multiplierController_;
  ChartInputWidget* periodInput_ = nullptr;
  ChartInputWidget* multiplierInput_ = nullptr;
  ChartColorPickerDropdown* swatches_[colorRows] = {};
};

}  // namespace kw
