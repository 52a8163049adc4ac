#pragma once

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;

namespace kw {

class JovChartWidget;
class StrategyRunChart;
struct JovChartWidgetOptions;

// What the run windows' chart areas share: the loading view (the window's
// symbol over the loading text and a loading bar), the chart between two
// 1-pixel lines, and the centred no-data text, stacked inside the chart's
// space-key guard. Each window's area decides which one shows.
class StrategyRunChartArea : public KitWidget {
  Q_OBJECT
 public:
  enum class Shown { loading, chart, empty };

  ~StrategyRunChartArea() override;

  Shown shown() const { return shown_; }
  JovChartWidget* chart() const { return chart_; }
  QWidget* loadingView() const { return loading_; }
  QWidget* emptyView() const { return empty_; }

 protected:
  // loadingKey and emptyKey are translation keys; the symbol is shown as given.
  StrategyRunChartArea(const QString& symbol, const QString& loadingKey, const QString& emptyKey, QWidget* parent);

  void showLoading();
  void showEmpty();
  void showChart(JovChartWidgetOptions options);

  // The chart's options over a run chart: its chart, drawing and visual
  // controllers, the candles, the price, the style and the configured OHLC
  // line; no load-more, depth or trade buttons.
  JovChartWidgetOptions chartOptions(StrategyRunChart& chart, std::vector<KLineEntity> candles, double currentPrice,
                                     std::shared_ptr<const JovChartStyle> style,
                                     std::function<void()> onViewportInteraction);

 private:
  void show(Shown shown);

  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* chartFrame_ = nullptr;
  JovChartWidget* chart_ = nullptr;
  QWidget* empty_ = nullptr;
  Shown shown_ = Shown::empty;
};

}  // namespace kw
