#pragma once

#include "common/models/kline_history_load.h"
#include "foundation/observable.h"
#include "jov_view_chart/core/chart_pointer_mode.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kw {

// One indicator shown on a chart: the renderer kind that draws it (an
// option matches only its exact kind, e.g. "VolumeRenderer") and the
// indicator name it was made from.
struct ChartIndicator {
  QString rendererType;
  QString name;
  bool operator==(const ChartIndicator&) const = default;
};

// A chart's candles, oldest first. Every change publishes a new list and a
// published list is never altered, so a reader may keep the one it got.
using KLineSeries = std::shared_ptr<const std::vector<KLineEntity>>;

// One chart: a panel of the home board or a detached chart window. Holds
// what the window shortcuts and the market-data hub read and write.
class ChartWindowModel {
 public:
  virtual ~ChartWindowModel() = default;

  virtual QString symbol() const = 0;
  virtual QString prefix() const = 0;
  virtual QString suffix() const = 0;
  virtual QString interval() const = 0;
  // "Spot" or "Futures".
  virtual QString type() const = 0;
  // The contract mode of a futures symbol; absent or empty for spot.
  virtual std::optional<QString> mode() const = 0;

  // The close of the newest candle; the order window starts from it.
  virtual ObservableValue<double>& lastPrice() = 0;
  // Null or empty until the history has loaded.
  virtual ObservableValue<KLineSeries>& klines() = 0;
  virtual KlineHistoryLoad& klineHistory() = 0;
  // The chart shows its loading state.
  virtual ObservableValue<bool>& loading() = 0;
  virtual ObservableValue<bool>& minimized() = 0;
  virtual ObservableValue<ChartPointerMode>& pointerMode() = 0;
  // The armed drawing tool's name ("Measure", "Brush"); empty when none.
  virtual ObservableValue<QString>& activeToolName() = 0;
  virtual ObservableList<ChartIndicator>& indicators() = 0;

  // The chart's viewport and armed tool.
  virtual void zoomIn(double factor) = 0;
  virtual void zoomOut(double factor) = 0;
  virtual void resetToEnd() = 0;
  virtual void armMeasureTool() = 0;
  virtual void clearTool() = 0;
  // Removes every drawing of the chart.
  virtual void clearDrawings() = 0;
  // The widget the chart paints into; an image of the chart is taken from
  // it. Null while the chart is not shown.
  virtual QObject* chartBoundary() const = 0;

  virtual void toggleQuickTrade() = 0;
  // Flips the grid of the chart's style and repaints.
  virtual void toggleGrid() = 0;
  // Flips the trade lines and stores the choice as the chart setting.
  virtual void toggleTradeLines() = 0;

  // The chart's viewport and redraw throttle, created with the window.
  virtual JovChartController& chartController() = 0;
};

}  // namespace kw
