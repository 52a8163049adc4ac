#pragma once

#include "jov_view_chart/core/k_line_entity.h"
#include "kit/widgets/kit_widget.h"

#include <vector>

class QStackedLayout;

namespace kw {

class BackTestController;
class JovChartWidget;
struct JovChartWidgetOptions;

// The backtest window's chart area: while the replay runs without candles
// the loading view with the window's symbol; with chart data and candles
// the chart over the controller's chart, drawing and visual controllers;
// otherwise the no-data text. It rebuilds on every chart signal of the
// controller and on the replay's running flag.
class BackTestChartArea : public KitWidget {
  Q_OBJECT
 public:
  enum class Shown { loading, chart, empty };

  explicit BackTestChartArea(BackTestController& controller, QWidget* parent = nullptr);
  ~BackTestChartArea() override;

  Shown shown() const { return shown_; }
  JovChartWidget* chart() const { return chart_; }
  QWidget* loadingView() const { return loading_; }
  QWidget* emptyView() const { return empty_; }

 private:
  void rebuild();
  JovChartWidgetOptions chartOptions(std::vector<KLineEntity> candles);

  BackTestController& controller_;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* chartFrame_ = nullptr;
  JovChartWidget* chart_ = nullptr;
  QWidget* empty_ = nullptr;
  Shown shown_ = Shown::empty;
};

}  // namespace kw
