#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/overlays/don_chian_renderer.h"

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

// The Donchian channel's settings: the window length, then the colours of
// the upper, middle and lower lines under their fixed labels UP, MB and DN.
class DonchianSettingsPanel : public QWidget {
 public:
  enum Line { upper, middle, lower, lineCount };

  DonchianSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                        std::function<void()> onChanged, IndicatorSettingsActions* actions,
                        QWidget* parent = nullptr);
  ~DonchianSettingsPanel() override;

  ChartInputWidget* periodInput() const { return periodInput_; }
  ChartColorPickerDropdown* colorSwatch(Line line) const { return swatches_[line]; }

 private:
  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  std::shared_ptr<DonChianRenderer> renderer_;
  int period_ = DonChianRenderer::kDefaultPeriod;
  QColor colors_[lineCount];
  std::unique_ptr<ChartTextController> periodController_;
  ChartInputWidget* periodInput_ = nullptr;
  ChartColorPickerDropdown* swatches_[lineCount] = {};
};

}  // namespace kw
