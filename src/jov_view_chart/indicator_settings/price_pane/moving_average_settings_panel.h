#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/overlays/moving_average_renderer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kw {

class ChartCheckWidget;
class ChartColorPickerDropdown;
class ChartInputWidget;
class ChartTextController;
class IndicatorSettingsActions;
struct JovChartStyle;
template <typename T>
class ChartSelectWidget;

// The settings of the MA, EMA and WMA overlays, one row per line: on/off,
// period, price source and colour. Every accepted change goes into the
// renderer at once; the footer's reset brings back the kind's defaults.
class MovingAverageSettingsPanel : public QWidget {
 public:
  MovingAverageSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                             std::function<void()> onChanged, IndicatorSettingsActions* actions,
                             QWidget* parent = nullptr);
  ~MovingAverageSettingsPanel() override;

  // The row controls, for the dialog's tests.
  ChartInputWidget* periodInput(size_t line) const { return rows_.at(line).period; }
  ChartCheckWidget* enabledCheck(size_t line) const { return rows_.at(line).check; }
  ChartSelectWidget<MAInputSource>* sourceSelect(size_t line) const { return rows_.at(line).source; }
  ChartColorPickerDropdown* colorPicker(size_t line) const { return rows_.at(line).color; }
  size_t rowCount() const { return rows_.size(); }

 private:
  struct Row {
    ChartCheckWidget* check = nullptr;
    ChartInputWidget* period = nullptr;
    ChartSelectWidget<MAInputSource>* source = nullptr;
    ChartColorPickerDropdown* color = nullptr;
  };

  void buildRows();
  void apply();
  void resetDefaults();
  void showWorkingValues();

  IndicatorInstancePtr instance_;
  std::shared_ptr<const JovChartStyle> style_;
  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  std::shared_ptr<MovingAverageRenderer> renderer_;
  std::vector<int> periods_;
  std::vector<QColor> colors_;
  std::vector<bool> enabled_;
  std::vector<MAInputSource> sources_;
  std::vector<std::unique_ptr<ChartTextController>> controllers_;
  std::vector<Row> rows_;
};

}  // namespace kw
