/*
 * Declares a settings widget that holds a period and a colour as a working copy between its two
 * controls and the shared renderer.
 */
#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/overlays/vwap_renderer.h"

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

// VWAP's settings: one row holding the window length and the line colour.
class VWAPSettingsPanel : public QWidget {
 public:
  VWAPSettingsPanel(IndicatorInstancePtr instance, std::shared_ptr<const JovChartStyle> style,
                    std::function<void()> onChanged, IndicatorSettingsActions* actions, QWidget* parent = nullptr);
  ~VWAPSettingsPanel() override;

  ChartInputWidget* periodInput() const { return periodInput_; }
  ChartColorPickerDropdown* colorSwatch() const { return swatch_; }

 private:
  void apply();
  void resetDefaults();

  std::function<void()> onChanged_;
  // Borrowed and possibly null; if set, it must live until the destructor has cleared the reset
  // hook.
  IndicatorSettingsActions* actions_;
  std::shared_ptr<VWAPRenderer> renderer_;
  // The defaults stand when the instance gives no VWAPRenderer; otherwise the constructor replaces
  // them.
  int period_ = VWAPRenderer::kDefaultPeriod;
  QColor color_ = QColor::fromRgba(VWAPRenderer::kDefaultColor);
  // Must outlive periodInput_, which edits through it, hence the explicit delete in the
  // destructor.
  std::unique_ptr<ChartTextController> periodController_;
  ChartInputWidget* periodInput_ = nullptr;
  ChartColorPickerDropdown* swatch_ = nullptr;
};

}  // namespace kw
