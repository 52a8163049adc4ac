/*
 * Declares a panel that keeps its own copy of a MACD renderer's settings next to the controls that
 * edit them. Controls write to the copy, and the private apply() carries it to the renderer.
 */
#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"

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
template <typename T>
class ChartSelectWidget;

// MACD's settings: price source, the three periods, and DIF and DEA each
// shown or hidden with its colour. The bar colours follow the chart.
class MACDSettingsPanel : public QWidget {
 public:
  MACDSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                    std::function<void()> onChanged, IndicatorSettingsActions* actions, QWidget* parent = nullptr);
  ~MACDSettingsPanel() override;

  // Set in the constructor and not replaced afterwards, as reset changes the select's value and
  // keeps the widget.
  ChartSelectWidget<MACDInputSource>* sourceSelect() const { return source_; }
  // 0 fast, 1 slow, 2 signal.
  ChartInputWidget* periodInput(int which) const { return inputs_[which]; }
  ChartCheckWidget* showDifCheck() const { return showDif_; }
  ChartCheckWidget* showDeaCheck() const { return showDea_; }

 private:
  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  // Not owned and may be null; otherwise it is still used in the destructor, so it has to live
  // longer than the panel.
  IndicatorSettingsActions* actions_;
  // Shared, so the renderer stays alive while the panel does. Null when the instance has no MACD
  // renderer.
  std::shared_ptr<MACDRenderer> renderer_;
  int periods_[3] = {MACDRenderer::kDefaultShortPeriod, MACDRenderer::kDefaultLongPeriod,
                     MACDRenderer::kDefaultSignalPeriod};
  MACDInputSource inputSource_ = MACDInputSource::close;
  bool showDIF_ = true;
  bool showDEA_ = true;
  QColor difColor_ = QColor::fromRgba(MACDRenderer::kDefaultDifColor);
  QColor deaColor_ = QColor::fromRgba(MACDRenderer::kDefaultDeaColor);
  // Owned here, while the inputs that edit them are plain pointers deleted first by the
  // destructor.
  std::unique_ptr<ChartTextController> controllers_[3];
  ChartInputWidget* inputs_[3] = {};
  ChartSelectWidget<MACDInputSource>* source_ = nullptr;
  ChartCheckWidget* showDif_ = nullptr;
  ChartCheckWidget* showDea_ = nullptr;
  ChartColorPickerDropdown* difSwatch_ = nullptr;
  ChartColorPickerDropdown* deaSwatch_ = nullptr;
};

}  // namespace kw
