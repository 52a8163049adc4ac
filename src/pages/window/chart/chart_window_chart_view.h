#pragma once

#include "foundation/observable.h"
#include "pages/window/chart/chart_indicator_renderers.h"
#include "jov_view_chart/widget/jov_chart_widget_options.h"

#include <QImage>
#include <functional>
#include <QWidget>

namespace kw {

class ChartWindowModel;
class JovChartWidget;
class TradeLineLayer;

// The chart of a chart window or board panel: a JovChartWidget over the
// model's controllers, rebuilt from the model's candles, price, style,
// pointer mode and trade lines whenever they change. Taps, drags and close
// marks of the trade lines go to the model, which hands them to the order
// layer. The widget is the model's chart boundary while the view lives, so
// the chart commands and the image export reach it. The model must outlive
// the view.
class ChartWindowChartView : public QWidget {
 public:
  explicit ChartWindowChartView(ChartWindowModel& model, QWidget* parent = nullptr);
  ~ChartWindowChartView() override;

  JovChartWidget* chart() const { return chart_; }
  TradeLineLayer* tradeLineLayer() const { return tradeLineLayer_; }
  // Lets the host add its own options (callbacks, titles) over the model's
  // at every rebuild; the chart is rebuilt at once.
  void setOptionsHook(std::function<void(JovChartWidgetOptions&)> hook);
  void rebuildNow() { rebuild(); }
  // The chart rendered alone (without the window around it), as the image
  // export takes it: transparent where the chart's ground is; a null image
  // while no chart is shown.
  static QImage chartImage(const ChartWindowModel& model);
  // The line over the chart saying that older candles could not load;
  // shown while the model's olderHistoryFailed is set.
  QWidget* historyNotice() const { return historyNotice_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  JovChartWidgetOptions options();
  // Whether the chart shows the newest candles at the width it laid out for.
  bool showsNewestCandles() const;
  void rebuild();
  void quickTradeChanged(bool enabled);
  void bindTradeLineLayer();
  void placeHistoryNotice();

  ChartWindowModel& model_;
  JovChartWidget* chart_ = nullptr;
  TradeLineLayer* tradeLineLayer_ = nullptr;
  QWidget* historyNotice_ = nullptr;
  std::function<void(JovChartWidgetOptions&)> optionsHook_;
  // The quick-trade flag the panel last followed.
  bool quickTrade_ = true;
  // Whether the chart showed the newest candles when its resize began.
  bool followingBeforeResize_ = false;
  // The model's indicator entries drawn by renderers of their names.
  ChartIndicatorRenderers indicators_;
  Lifetime subscriptions_;
};

}  // namespace kw
