#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/sub_panes/kdj_renderer.h"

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

// KDJ's settings: the window and the two smoothing periods, then K, D and J
// each shown or hidden with its colour.
class KDJSettingsPanel : public QWidget {
 public:
  // The period fields, top to bottom.
  enum Field { calculationPeriod = 0, averagePeriod1 = 1, averagePeriod2 = 2 };
  // The line rows, top to bottom.
  enum Line { lineK = 0, lineD = 1, lineJ = 2 };

  KDJSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                   std::function<void()> onChanged, IndicatorSettingsActions* actions, QWidget* parent = nullptr);
  ~KDJSettingsPanel() override;

  ChartInputWidget* periodInput(Field field) const { return inputs_[field]; }
  ChartCheckWidget* lineCheck(Line line) const { return checks_[line]; }
  ChartColorPickerDropdown* lineSwatch(Line line) const { return swatches_[line]; }

 private:
  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  IndicatorSettingsActions* actions_;
  std::shared_ptr<KDJRenderer> renderer_;
  int periods_[3] = {KDJRenderer::kDefaultPeriod, KDJRenderer::kDefaultMa1, KDJRenderer::kDefaultMa2};
  bool shown_[3] = {true, true, true};
  QColor colors_[3] = {QColor::fromRgba(KDJRenderer::kDefaultKColor), QColor::fromRgba(KDJRenderer::kDefaultDColor),
                       QColor::fromRgba(KDJRenderer::kDefaultJColor)};
  std::unique_ptr<ChartTextController> controllers_[3];
  ChartInputWidget* inputs_[3] = {};
  ChartCheckWidget* checks_[3] = {};
  ChartColorPickerDropdown* swatches_[3] = {};
};

}  // namespace kw
