#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/core/jov_counter_notifier.h"

#include <QPointF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace kw {

// A drawing tool; the drawing layer defines the tools.
class BaseTool;

namespace detail {
// The measurements of the last main frame that the crosshair overlay
// reuses; the painter defines it.
struct CrosshairSnapshot;
}  // namespace detail

// The viewport of one chart: the candle slot at the left edge (the scroll
// offset, in candles), the width of a slot in pixels, the crosshair, the
// armed drawing tool and the throttle of data refreshes. Its owner drives it
// as data arrives and disposes of it with the window; the chart view records
// the layout on it and repaints on its counters.
//
// Inputs that are not finite change nothing (a NaN width, offset, pan or
// position); counts and indices of any size keep the state in range.
class JovChartController {
 public:
  static constexpr double kDefaultCandleWidth = 8;
  // Zooming keeps the candle width within these.
  static constexpr double kMinCandleWidth = 2;
  static constexpr double kMaxCandleWidth = 50;
  // The newest candle stands at this share of the plot width.
  static constexpr double kDefaultVisibleRatio = 0.8;
  static constexpr double kZoomInFactor = 1.1;
  static constexpr double kZoomOutFactor = 1 / 1.1;
  // Candles shown at the end before the plot width is known.
  static constexpr qint64 kTailWithoutLayout = 10;
  // Price-axis decimals stay within these.
  static constexpr int kMinAxisDecimals = 2;
  static constexpr int kMaxAxisDecimals = 12;

  JovChartController() = default;
  JovChartController(const JovChartController&) = delete;
  JovChartController& operator=(const JovChartController&) = delete;

  double scrollOffset() const { return scrollOffset_; }
  double candleWidth() const { return candleWidth_; }
  const std::optional<qint64>& crosshairIndex() const { return crosshairIndex_; }
  const std::optional<QPointF>& crosshairPosition() const { return crosshairPosition_; }
  // While true, pointer movement does not move the crosshair.
  bool crosshairBlocked() const { return !crosshairBlockers_.empty(); }
  const std::optional<double>& viewportWidth() const { return viewportWidth_; }
  // A negative count is kept as 0.
  qint64 dataLength() const { return dataLength_; }
  // Whether the scroll offset was placed from a known width or by a gesture;
  // the chart view fits the view once while it is false.
  bool viewportPositioned() const { return viewportPositioned_; }
  std::chrono::microseconds dataRefreshMinInterval() const { return dataRefreshMinInterval_; }
  // Monotonic microseconds of the last accepted refresh; 0 before the first.
  qint64 lastDataRefreshMicros() const { return lastDataRefreshMicros_.value_or(0); }
  bool disposed() const { return disposed_; }
  const std::shared_ptr<BaseTool>& currentTool() const { return currentTool_; }

  // Incremented after every change of the view or the data.
  JovCounterNotifier& viewChanged() { return viewChanged_; }
  // Incremented when the crosshair moves, is shown or is removed.
  JovCounterNotifier& crosshairChanged() { return crosshairChanged_; }
  JovCounterNotifier& crosshairIndexChanged() { return crosshairIndexChanged_; }
  const JovCounterNotifier& viewChanged() const { return viewChanged_; }
  const JovCounterNotifier& crosshairChanged() const { return crosshairChanged_; }
  const JovCounterNotifier& crosshairIndexChanged() const { return crosshairIndexChanged_; }

  // Told after view operations and tool changes, not after refreshes.
  void addListener(std::function<void()> listener, Lifetime& lifetime);

  // A repaint after new data: at most one unforced one per minimum interval
  // (by the monotonic clock); forced, always, and the time is recorded.
  void requestDataRefresh(bool force = false);
  // A negative interval is stored as zero.
  void setDataRefreshMinInterval(std::chrono::microseconds interval);
  // Shows the newest candles, at four fifths of the plot once its width is known.
  void setInitialDataLength(qint64 length);
  // Whether the left edge stands within two candles of the full-width end
  // position or past it; true for no candles or no layout.
  bool isNearEnd(qint64 length) const;
  // setInitialDataLength for a view following live data: keeps the
  // crosshair on its candle and tells only the view counter.
  void followLatest(qint64 length);
  void setInitialScrollOffset(double offset);
  // `count` older candles were put in front of the list: the same candles stay in view.
  void handleLoadedMore(qint64 count);
  void resetToEnd(double visibleRatio = kDefaultVisibleRatio);
  // About the middle of the plot.
  void zoomIn(double factor = kZoomInFactor);
  void zoomOut(double factor = kZoomOutFactor);
  void zoomBy(qint64 length, double factor, double focalX);
  // The slot under focalX (plot pixels, from the plot's left edge) stays
  // under it; the offset stays within [0, length - 1].
  void setScale(qint64 length, double width, double focalX);
  // setScale, unless the width is the current one.
  void updateScale(qint64 length, double width, double focalX);
  // Dragging right (dx > 0) reveals older candles; the offset stays within
  // [0, length - 2], one candle short of the zoom limit.
  void updatePan(qint64 length, double dx);
  // Recorded on every layout; tells no one.
  // plotLeft: where the plot starts in the view (the width of a price axis
  // on the left), so a re-placed crosshair stays in view coordinates while
  // scroll offsets and focal points count from the plot's left edge.
  void updateViewport(qint64 length, double width, double plotLeft = 0);
  // A negative index shows the crosshair without a candle.
  void showCrosshair(QPointF position, qint64 index, qint64 length);
  void hideCrosshair();
  // Blocked while any owner blocks ("tradeLineDrag", "replay"); becoming
  // blocked hides the crosshair.
  void setCrosshairBlocked(const QString& owner, bool blocked);
  void setTool(std::shared_ptr<BaseTool> tool);
  // Afterwards nothing is told and the counters stay; fields still change.
  void dispose();

  // The painters' memory of this chart. Axis decimals are clamped to
  // [2, 12] and never shrink for the life of the controller.
  int stableAxisDecimals(int decimals);
  int largestAxisDecimals() const { return largestAxisDecimals_; }
  void setCrosshairSnapshot(std::shared_ptr<const detail::CrosshairSnapshot> snapshot) {
    crosshairSnapshot_ = std::move(snapshot);
  }
  const std::shared_ptr<const detail::CrosshairSnapshot>& crosshairSnapshot() const { return crosshairSnapshot_; }


 private:
  void notify();
  void zoomAboutMiddle(double factor);
  void replaceCrosshair();
  bool viewportKnown() const;
  double effectiveCandleWidth() const;
  double endOffset(double visibleRatio, qint64 length) const;
  void placeAtEnd(qint64 length);

  double scrollOffset_ = 0;
  double candleWidth_ = kDefaultCandleWidth;
  std::optional<qint64> crosshairIndex_;
  std::optional<QPointF> crosshairPosition_;
  std::set<QString> crosshairBlockers_;
  JovCounterNotifier viewChanged_;
  JovCounterNotifier crosshairChanged_;
  JovCounterNotifier crosshairIndexChanged_;
  std::optional<double> viewportWidth_;
  double plotLeft_ = 0;
  qint64 dataLength_ = 0;
  bool viewportPositioned_ = false;
  std::chrono::microseconds dataRefreshMinInterval_{0};
  std::optional<qint64> lastDataRefreshMicros_;
  bool disposed_ = false;
  std::shared_ptr<BaseTool> currentTool_;
  Signal<> listeners_;
  int largestAxisDecimals_ = 0;
  std::shared_ptr<const detail::CrosshairSnapshot> crosshairSnapshot_;
};

}  // namespace kw
