#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace kw {

class ChartColorPickerDropdown;
class ChartInputWidget;
class ChartTextController;
class IndicatorSettingsActions;
struct JovChartStyle;
template <typename T>
class ChartSelectWidget;

// The volume pane's settings: solid or hollow bars for rising and falling
// candles, then one row per average of volume (period and colour). Rows
// are neither added nor removed, except that reset brings back the two
// default averages.
class VolumeSettingsPanel : public QWidget {
 public:
  VolumeSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                      std::function<void()> onChanged, IndicatorSettingsActions* actions, QWidget* parent = nullptr);
  ~VolumeSettingsPanel() override;

  ChartSelectWidget<bool>* longSelect() const { return longSelect_; }
  ChartSelectWidget<bool>* shortSelect() const { return shortSelect_; }
  size_t averageCount() const { return rows_.size(); }
  ChartInputWidget* periodInput(size_t row) const { return rows_.at(row).input; }
  ChartColorPickerDropdown* colorSwatch(size_t row) const { return rows_.at(row).swatch; }

 private:
  struct AverageRow {
    ChartInputWidget* input = nullptr;
    ChartColorPickerDropdown* swatch = nullptr;
  };

  void buildAverageRows();
  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  std::shared_ptr<const JovChartStyle> style_;
  std::shared_ptr<VolumeRenderer> renderer_;
  bool longFilled_ = true;
  bool shortFilled_ = true;
  std::vector<int> maPeriods_ = VolumeRenderer::defaultMAPeriods();
  std::vector<QColor> maColors_ = VolumeRenderer::defaultMAColors();
  std::vector<std::unique_ptr<ChartTextController>> controllers_;
  ChartSelectWidget<bool>* longSelect_ = nullptr;
  ChartSelectWidget<bool>* shortSelect_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  // Holds the average rows, so a reset can replace them all.
  QWidget* averagesHost_ = nullptr;
  std::vector<AverageRow> rows_;
};

}  // namespace kw
