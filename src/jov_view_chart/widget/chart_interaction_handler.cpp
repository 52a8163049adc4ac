#include "jov_view_chart/widget/chart_interaction_handler.h"

#include "jov_view_chart/core/drawing/measure_tool.h"
#include "jov_view_chart/drawing/measure_object.h"
#include "jov_view_chart/drawing/text/editable_text_object.h"

#include <QLineF>

#include <cmath>
#include <utility>

namespace kw {

ChartInteractionHandler::ChartInteractionHandler(JovChartController& chart, DrawingController& drawings, Hooks hooks)
    : chart_(chart), drawings_(drawings), creation_(chart, drawings), hooks_(std::move(hooks)) {}

void ChartInteractionHandler::update(QSizeF size, KLineList candles, bool crosshairEnabled, bool snapCrosshairToCandle,
                                     std::shared_ptr<const ChartCoordinateMapper> mapper) {
  size_ = size;
  candles_ = std::move(candles);
  crosshairEnabled_ = crosshairEnabled;
  snapCrosshair_ = snapCrosshairToCandle;
  mapper_ = std::move(mapper);
  creation_.layOut(mapper_);
}

void ChartInteractionHandler::interacted() const {
  if (hooks_.onViewportInteraction) hooks_.onViewportInteraction();
}

bool ChartInteractionHandler::insideChart(QPointF at) const {
  if (!mapper_) return false;
  const double left = mapper_->plotLeft();
  return at.x() >= left && at.x() <= left + mapper_->chartContentWidth() && at.y() >= 0 &&
         at.y() <= mapper_->chartContentHeight();
}

bool ChartInteractionHandler::insidePricePane(QPointF at) const {
  if (!mapper_) return false;
  const double left = mapper_->plotLeft();
  return at.x() >= left && at.x() <= left + mapper_->chartContentWidth() && at.y() >= 0 &&
         at.y() <= mapper_->mainRect().bottom();
}

bool ChartInteractionHandler::press(QPointF at, Qt::MouseButton button) {
  if (!mapper_) return false;
  cancelLongPress();
  const std::shared_ptr<BaseTool> tool = chart_.currentTool();
  if (button == Qt::RightButton) {
    // The brush's cancel: the drag this press starts must not pan.
    suppressDrag_ = creation_.secondaryPress();
    if (suppressDrag_) pressAt_ = at;
    return suppressDrag_;
  }
  if (button != Qt::LeftButton) return false;
  interacted();
  pressAt_ = at;
  lastDragAt_ = at;
  suppressDrag_ = false;
  gesture_ = Gesture::none;
  if (!tool) {
    startLongPress(at);
    if (!insidePricePane(at)) return true;
    removeMeasure();
    if (const std::optional<DrawingHit> hit = hitAt(at)) {
      drawings_.setSelectedObject(hit->drawing);
    } else {
      selectAt(at);
    }
    return true;
  }
  const bool measuring = creation_.creating() && dynamic_cast<const MeasureTool*>(tool.get());
  if (!insidePricePane(at) && !measuring) return true;
  const bool finishing = creation_.creating() || tool->completesOnFirstClick();
  if (creation_.press(toData(at)) && finishing && !creation_.creating()) beginTextEdit(drawings_.selectedObject());
  return true;
}

void ChartInteractionHandler::move(QPointF at, Qt::MouseButtons buttons) {
  if (!mapper_) return;
  if (longPressing_) {
    updateCrosshair(at);
    return;
  }
  if ((buttons & (Qt::LeftButton | Qt::RightButton)) && pressAt_) {
    if (gesture_ == Gesture::none && !suppressDrag_ && (buttons & Qt::LeftButton) &&
        QLineF(*pressAt_, at).length() >= dragDistance_) {
      beginDrag(at);
    }
    if (gesture_ != Gesture::none) dragTo(at);
    return;
  }
  updateCrosshair(at);
  updateHover(at);
  creation_.move(toData(at));
}

void ChartInteractionHandler::release(QPointF) {
  cancelLongPress();
  longPressing_ = false;
  if (gesture_ != Gesture::none) endDrag();
  pressAt_.reset();
  suppressDrag_ = false;
}

void ChartInteractionHandler::leave() {
  if (!mapper_) return;
  if (chart_.crosshairPosition() || chart_.crosshairIndex()) chart_.hideCrosshair();
  // Forgotten, so a return to the very same point shows the crosshair again.
  lastCrosshairAt_.reset();
  lastCrosshairIndex_ = -1;
  for (const DrawingObject::Ptr& drawing : drawings_.objects()) {
    if (drawing) drawing->isHovered = false;
  }
  drawings_.setHoveredObject(nullptr);
}

void ChartInteractionHandler::beginDrag(QPointF at) {
  cancelLongPress();
  interacted();
  scaleStartWidth_ = chart_.candleWidth();
  const QPointF start = pressAt_.value_or(at);
  const std::shared_ptr<BaseTool> tool = chart_.currentTool();
  gesture_ = Gesture::pan;
  if (tool) {
    // A one-click drawing pressed outside the price pane starts with the drag.
    if (tool->requiredClicks() == 1 && !creation_.creating() && !tool->completesOnFirstClick()) {
      creation_.press(toData(start));
    }
    if (creation_.creating()) gesture_ = tool->requiredClicks() == 1 ? Gesture::stroke : Gesture::creatingDrag;
    return;
  }
  std::optional<DrawingHit> hit = hitAt(start);
  // Strokes and measures are found by no handle search: a drag moves the
  // drawing that the press selected.
  if (!hit && drawings_.selectedObject()) hit = DrawingHit{drawings_.selectedObject(), std::nullopt};
  if (!hit || !hit->drawing || hit->drawing->locked) return;
  dragged_ = hit->drawing;
  if (hit->handle) {
    gesture_ = Gesture::dragHandle;
    handle_ = *hit->handle;
    drawings_.setSelectedObject(dragged_);
    return;
  }
  gesture_ = Gesture::moveDrawing;
  moveStart_ = toData(start);
  moveStartAt_ = start;
  drawings_.startMoving(dragged_, moveStart_.index, moveStart_.price);
}

void ChartInteractionHandler::dragTo(QPointF at) {
  const double dx = at.x() - lastDragAt_.x();
  lastDragAt_ = at;
  switch (gesture_) {
    case Gesture::none:
      return;
    case Gesture::stroke:
    case Gesture::creatingDrag:
      creation_.move(toData(at));
      interacted();
      break;
    case Gesture::dragHandle: {
      const ChartDataPoint d = toData(at);
      dragged_->updateHandle(handle_, d.index, d.price);
      interacted();
      drawings_.notifyListeners();
      break;
    }
    case Gesture::moveDrawing: {
      const JovPriceBounds bounds = mapper_->getVisiblePriceBounds();
      const double height = mapper_->mainRect().height();
      const double width = ChartCoordinateMapper::effectiveCandleWidth(chart_.candleWidth());
      const double index = moveStart_.index + (at.x() - moveStartAt_.x()) / width;
      const double price = height > 0
                               ? moveStart_.price - (at.y() - moveStartAt_.y()) / height * (bounds.max - bounds.min)
                               : moveStart_.price;
      interacted();
      drawings_.updateMoving(dragged_, index, price);
      break;
    }
    case Gesture::pan:
      chart_.updatePan(count(), dx);
      maybeLoadMore();
      if (dx != 0) interacted();
      break;
  }
  updateCrosshair(at);
}

void ChartInteractionHandler::endDrag() {
  if (gesture_ == Gesture::stroke) creation_.release();
  if (gesture_ == Gesture::moveDrawing && dragged_) drawings_.finishMoving(dragged_);
  gesture_ = Gesture::none;
  dragged_.reset();
}

bool ChartInteractionHandler::wheel(QPointF at, double units) {
  if (!mapper_ || units == 0 || !std::isfinite(units) || !insideChart(at)) return false;
  const double steps = std::fabs(units) / kWheelStepUnits;
  const double factor = std::pow(units < 0 ? kWheelZoomOut : kWheelZoomIn, steps);
  chart_.updateScale(count(), chart_.candleWidth() * factor, at.x() - mapper_->plotLeft());
  interacted();
  updateCrosshair(at);
  return true;
}

void ChartInteractionHandler::pinchBegin() {
  scaleStartWidth_ = chart_.candleWidth();
  pinchScale_ = 1;
  pinching_ = true;
  interacted();
}

void ChartInteractionHandler::pinch(QPointF at, double factor) {
  if (!mapper_ || !std::isfinite(factor) || factor <= 0) return;
  if (!pinching_) pinchBegin();
  pinchScale_ *= factor;
  chart_.updateScale(count(), scaleStartWidth_ * pinchScale_, at.x() - mapper_->plotLeft());
  interacted();
  updateCrosshair(at);
}

void ChartInteractionHandler::pinchEnd() { pinching_ = false; }

bool ChartInteractionHandler::doubleClick(QPointF at) {
  if (!mapper_) return false;
  const ChartDataPoint d = toData(at);
  const DrawingObject::Ptr hit = drawings_.hitTestData(d.index, d.price);
  if (hit && beginTextEdit(hit)) return true;
  chart_.updateScale(count(), kResetCandleWidth, size_.width() / 2);
  interacted();
  return true;
}

bool ChartInteractionHandler::deleteSelected() { return drawings_.deleteSelected(); }

bool ChartInteractionHandler::cancelTool() {
  if (!creation_.cancel()) return false;
  if (gesture_ == Gesture::stroke || gesture_ == Gesture::creatingDrag) {
    gesture_ = Gesture::none;
    suppressDrag_ = true;
  }
  return true;
}

void ChartInteractionHandler::updateCrosshair(QPointF at) {
  if (!crosshairEnabled_ || chart_.crosshairBlocked()) return;
  if (!insideChart(at)) {
    lastCrosshairAt_.reset();
    lastCrosshairIndex_ = -1;
    if (chart_.crosshairPosition() || chart_.crosshairIndex()) chart_.hideCrosshair();
    return;
  }
  const ChartCrosshairTarget target = mapper_->resolveCrosshairTarget(at, snapCrosshair_);
  if (lastCrosshairAt_ && target.index == lastCrosshairIndex_ &&
      std::fabs(target.position.x() - lastCrosshairAt_->x()) < kCrosshairEpsilon &&
      std::fabs(target.position.y() - lastCrosshairAt_->y()) < kCrosshairEpsilon) {
    return;
  }
  lastCrosshairAt_ = target.position;
  lastCrosshairIndex_ = target.index;
  chart_.showCrosshair(target.position, target.index, count());
}

void ChartInteractionHandler::updateHover(QPointF at) {
  if (!creation_.creating() && drawings_.objects().empty()) return;
  const std::optional<DrawingHit> hit = hitAt(at);
  const DrawingObject::Ptr hovered = hit ? hit->drawing : nullptr;
  if (hovered == drawings_.hoveredObject()) return;
  for (const DrawingObject::Ptr& drawing : drawings_.objects()) {
    if (drawing) drawing->isHovered = drawing == hovered;
  }
  drawings_.setHoveredObject(hovered);
}

std::optional<DrawingHit> ChartInteractionHandler::hitAt(QPointF at) const {
  const ChartDataPoint d = toData(at);
  const JovPriceBounds bounds = mapper_->getVisiblePriceBounds();
  return drawings_.findHit(d.index, d.price, bounds.max - bounds.min);
}

void ChartInteractionHandler::selectAt(QPointF at) {
  const ChartDataPoint d = toData(at);
  drawings_.setSelectedObject(drawings_.hitTestData(d.index, d.price));
}

void ChartInteractionHandler::removeMeasure() {
  for (const DrawingObject::Ptr& drawing : drawings_.objects()) {
    if (dynamic_cast<const MeasureObject*>(drawing.get())) {
      drawings_.removeObject(drawing);
      return;
    }
  }
}

bool ChartInteractionHandler::beginTextEdit(const DrawingObject::Ptr& drawing) {
  const auto* text = dynamic_cast<const EditableTextObject*>(drawing.get());
  if (!text || !text->editsInPlace() || !hooks_.beginTextEdit) return false;
  drawings_.setSelectedObject(drawing);
  hooks_.beginTextEdit(drawing);
  return true;
}

void ChartInteractionHandler::maybeLoadMore() {
  if (loadingMore_ || !hooks_.onLoadMore) return;
  if (chart_.scrollOffset() > kLoadMoreOffset) return;
  const qint64 n = count();
  if (n == lastLoadMoreLength_) return;
  loadingMore_ = true;
  lastLoadMoreLength_ = n;
  const LifetimeGuard guard = lifetime_.guard();
  hooks_.onLoadMore([this, guard](bool ok) {
    if (!guard) return;
    loadingMore_ = false;
    // A failed request may be made again at once; a successful one only
    // after the candle count changed.
    if (!ok) lastLoadMoreLength_ = -1;
  });
}

void ChartInteractionHandler::startLongPress(QPointF at) {
  const LifetimeGuard guard = lifetime_.guard();
  longPressTimer_ = scheduler().singleShot(kLongPressMs, [this, guard, at] {
    if (!guard || !pressAt_ || gesture_ != Gesture::none) return;
    longPressing_ = true;
    updateCrosshair(at);
  });
}

void ChartInteractionHandler::cancelLongPress() { longPressTimer_.cancel(); }

}  // namespace kw
