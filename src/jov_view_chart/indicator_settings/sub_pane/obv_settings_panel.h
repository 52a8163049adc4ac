#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/sub_panes/obv_renderer.h"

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

// OBV's settings: the line colour, then its simple and exponential
// averages, each shown or hidden with its period and colour. A period
// stays editable while its average is hidden.
class OBVSettingsPanel : public QWidget {
 public:
  // The average rows, top to bottom.
  enum Average { simple = 0, exponential = 1 };

  OBVSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                   std::function<void()> onChanged, IndicatorSettingsActions* actions, QWidget* parent = nullptr);
  ~OBVSettingsPanel() override;

  ChartColorPickerDropdown* obvSwatch() const { return obvSwatch_; }
  ChartCheckWidget* averageCheck(Average average) const { return averages_[average].check; }
  ChartInputWidget* periodInput(Average average) const { return averages_[average].input; }
  ChartColorPickerDropdown* averageSwatch(Average average) const { return averages_[average].swatch; }

 private:
  struct AverageRow {
    bool shown = false;
    int period = OBVRenderer::kDefaultPeriod;
    QColor color;
    std::unique_ptr<ChartTextController> controller;
    ChartCheckWidget* check = nullptr;
    ChartInputWidget* input = nullptr;
    ChartColorPickerDropdown* swatch = nullptr;
  };

  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  std::shared_ptr<OBVRenderer> renderer_;
  QColor obvColor_ = QColor::fromRgba(OBVRenderer::kDefaultObvColor);
  AverageRow averages_[2];
  ChartColorPickerDropdown* obvSwatch_ = nullptr;
};

}  // namespace kw
