/*
 * Declares a panel whose row count is set by the renderer's period list at construction. The
 * private vectors hold the edited values, and rows_ points to the controls showing them.
 */
#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/sub_panes/period_lines_renderer.h"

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

// The settings of the RSI and MFI oscillators, one row per line: on/off,
// period and colour. Rows are neither added nor removed.
class PeriodLinesSettingsPanel : public QWidget {
 public:
  PeriodLinesSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                           std::function<void()> onChanged, IndicatorSettingsActions* actions,
                           QWidget* parent = nullptr);
  ~PeriodLinesSettingsPanel() override;

  // Uses at(), so a line not below rowCount() throws std::out_of_range.
  ChartInputWidget* periodInput(size_t line) const { return rows_.at(line).period; }
  ChartCheckWidget* enabledCheck(size_t line) const { return rows_.at(line).check; }
  size_t rowCount() const { return rows_.size(); }

 private:
  // Plain pointers to one line's controls, so copying a Row copies no widget.
  struct Row {
    ChartCheckWidget* check = nullptr;
    ChartInputWidget* period = nullptr;
    ChartColorPickerDropdown* color = nullptr;
  };

  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  std::shared_ptr<PeriodLinesRenderer> renderer_;
  // These three and rows_ run in parallel: entry i of each belongs to the same line, and their
  // lengths must stay equal.
  std::vector<int> periods_;
  std::vector<QColor> colors_;
  std::vector<bool> enabled_;
  // One per row, in row order, and owned here; an input must be deleted before its controller.
  std::vector<std::unique_ptr<ChartTextController>> controllers_;
  std::vector<Row> rows_;
};

}  // namespace kw
