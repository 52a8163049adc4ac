#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "kit/widgets/kit_widget.h"

#include <array>
#include <functional>
#include <memory>

namespace kw {

class ButtonWidget;

// The candle-style buttons of a run window's toolbar: hollow candles,
// bars, line and step line. The button of the chart's current style is
// outlined and tinted in the accent; a tap hands its style to the window's
// controller, and the row follows the controller's chart style.
class StrategyRunChartStyleButtons : public KitWidget {
  Q_OBJECT
 public:
  static constexpr std::array<ChartStyle, 4> kStyles{ChartStyle::hollowCandles, ChartStyle::bars, ChartStyle::line,
                                                     ChartStyle::stepLine};
  static constexpr int kButtonWidth = 30;
  static constexpr int kButtonHeight = 28;
  static constexpr int kSpacing = 6;
  static constexpr double kIconSize = 15;

  StrategyRunChartStyleButtons(ObservableValue<std::shared_ptr<const JovChartStyle>>& chartStyle,
                               std::function<void(ChartStyle)> changeChartStyle, QWidget* parent = nullptr);
  ~StrategyRunChartStyleButtons() override;

  ButtonWidget* button(ChartStyle style) const;
  // The style highlighted now, if one of the four.
  std::optional<ChartStyle> highlighted() const;

  QSize sizeHint() const override;

 private:
  void rebuild();

  ObservableValue<std::shared_ptr<const JovChartStyle>>& chartStyle_;
  std::function<void(ChartStyle)> changeChartStyle_;
  std::array<ButtonWidget*, 4> buttons_{};
};

}  // namespace kw
