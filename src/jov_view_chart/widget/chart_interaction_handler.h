#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/drawing/drawing_creation.h"

#include <QPointF>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

namespace kw {

// Turns the pointer on a chart into chart actions: the crosshair follows
// it, a drag pans or moves and reshapes drawings, the wheel and a pinch
// zoom about it, a long press holds the crosshair, the armed drawing tool
// is driven through DrawingCreation, and a pan to the oldest candle asks
// the host for older ones. Positions are in the chart view's coordinates;
// before the first layout (no mapper) every event is ignored.
class ChartInteractionHandler {
 public:
  // The host's answer to a load-more request: whether older candles came.
  using LoadMoreDone = std::function<void(bool ok)>;
  using LoadMore = std::function<void(LoadMoreDone done)>;

  static constexpr double kWheelStepUnits = 120;
  static constexpr double kWheelZoomOut = 0.95;
  static constexpr double kWheelZoomIn = 1.05;
  static constexpr double kResetCandleWidth = 10;
  static constexpr qint64 kLongPressMs = 500;
  // The left edge counts as the oldest candle from this scroll offset down.
  static constexpr double kLoadMoreOffset = 0.1;
  static constexpr double kCrosshairEpsilon = 0.01;

  struct Hooks {
    std::function<void()> onViewportInteraction{};
    LoadMore onLoadMore{};
    // Opens the in-place editor on a text or note just made or double-clicked.
    std::function<void(const DrawingObject::Ptr&)> beginTextEdit{};
  };

  ChartInteractionHandler(JovChartController& chart, DrawingController& drawings, Hooks hooks);
  ChartInteractionHandler(const ChartInteractionHandler&) = delete;
  ChartInteractionHandler& operator=(const ChartInteractionHandler&) = delete;

  // Each layout: the view size, the candles, the pointer-mode flags and the
  // frame's mapper, which the drawings also take.
  void update(QSizeF size, KLineList candles, bool crosshairEnabled, bool snapCrosshairToCandle,
              std::shared_ptr<const ChartCoordinateMapper> mapper);
  // The smallest pointer travel that turns a press into a drag.
  void setDragDistance(double pixels) { dragDistance_ = pixels; }

  // Whether the press was used (false before the first layout).
  bool press(QPointF at, Qt::MouseButton button);
  void move(QPointF at, Qt::MouseButtons buttons);
  void release(QPointF at);
  void leave();
  // Angle units of a wheel (120 per step; pixel deltas alike): below 0
  // narrows the candles, above widens them, about x. False outside the
  // chart area or before the layout.
  bool wheel(QPointF at, double units);
  // A touchpad pinch: begin, one factor per update since the last, end.
  void pinchBegin();
  void pinch(QPointF at, double factor);
  void pinchEnd();
  // On a text or note: selects it and opens its editor; elsewhere resets
  // the candle width about the view's middle.
  bool doubleClick(QPointF at);
  // Whether a drawing was deleted.
  bool deleteSelected();
  // Escape: disarms the drawing tool, dropping the drawing under way; the
  // rest of a held drag then does nothing. False when no tool was armed.
  bool cancelTool();
  // Whether a tool is armed or a drawing is under way, so Escape is the chart's.
  bool toolArmed() const { return chart_.currentTool() || creation_.creating(); }

  bool longPressing() const { return longPressing_; }
  bool dragging() const { return gesture_ != Gesture::none; }
  bool loadingMore() const { return loadingMore_; }
  const DrawingCreation& creation() const { return creation_; }
  const std::shared_ptr<const ChartCoordinateMapper>& mapper() const { return mapper_; }

  // The chart area of the layout: the plot between the price axis and
  // the view's edge, above the time axis.
  bool insideChart(QPointF at) const;
  // The main price pane, over the plot's width.
  bool insidePricePane(QPointF at) const;

 private:
  enum class Gesture { none, pan, moveDrawing, dragHandle, stroke, creatingDrag };

  ChartDataPoint toData(QPointF at) const { return mapper_->localToData(at); }
  qint64 count() const { return candles_ ? qint64(candles_->size()) : 0; }
  void interacted() const;
  void beginDrag(QPointF at);
  void dragTo(QPointF at);
  void endDrag();
  void updateCrosshair(QPointF at);
  void updateHover(QPointF at);
  std::optional<DrawingHit> hitAt(QPointF at) const;
  void selectAt(QPointF at);
  void removeMeasure();
  // Whether the drawing is a text or note and the editor was asked to open.
  bool beginTextEdit(const DrawingObject::Ptr& drawing);
  void maybeLoadMore();
  void startLongPress(QPointF at);
  void cancelLongPress();

  JovChartController& chart_;
  DrawingController& drawings_;
  DrawingCreation creation_;
  Hooks hooks_;
  std::shared_ptr<const ChartCoordinateMapper> mapper_;
  KLineList candles_;
  QSizeF size_;
  bool crosshairEnabled_ = true;
  bool snapCrosshair_ = true;
  double dragDistance_ = 10;

  std::optional<QPointF> pressAt_;
  QPointF lastDragAt_;
  Gesture gesture_ = Gesture::none;
  // A secondary press with the brush or highlighter: its drag does nothing.
  bool suppressDrag_ = false;
  DrawingObject::Ptr dragged_;
  int handle_ = 0;
  ChartDataPoint moveStart_;
  QPointF moveStartAt_;

  double scaleStartWidth_ = JovChartController::kDefaultCandleWidth;
  double pinchScale_ = 1;
  bool pinching_ = false;

  bool longPressing_ = false;
  TimerHandle longPressTimer_;

  bool loadingMore_ = false;
  qint64 lastLoadMoreLength_ = -1;

  std::optional<QPointF> lastCrosshairAt_;
  qint64 lastCrosshairIndex_ = -1;
  Lifetime lifetime_;
};

}  // namespace kw
