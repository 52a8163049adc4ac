#include "jov_view_chart/core/jov_chart_controller.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kCrosshairMoveEpsilon = 0.01;
// Candles between the full-width end position and the left edge that still
// count as near the end.
constexpr double kNearEndCandles = 2;

}  // namespace

void JovChartController::addListener(std::function<void()> listener, Lifetime& lifetime) {
  listeners_.subscribe(std::move(listener), lifetime);
}

void JovChartController::notify() {
  viewChanged_.increment();
  if (!disposed_) listeners_.emit();
}

bool JovChartController::viewportKnown() const {
  return viewportWidth_ && std::isfinite(*viewportWidth_) && *viewportWidth_ > 0;
}

double JovChartController::effectiveCandleWidth() const { return candleWidth_ > 0 ? candleWidth_ : 1; }

double JovChartController::endOffset(double visibleRatio, qint64 length) const {
  double visible = *viewportWidth_ / effectiveCandleWidth();
  if (visibleRatio > 0 && visibleRatio < 1) visible *= visibleRatio;
  const double shown = std::min(std::max(std::round(visible), 2.0), double(length));
  return std::max(double(length) - shown, 0.0);
}

void JovChartController::replaceCrosshair() {
  if (!crosshairIndex_) return;
  const double y = crosshairPosition_ ? crosshairPosition_->y() : 0;
  crosshairPosition_ = QPointF((double(*crosshairIndex_) - scrollOffset_ + 0.5) * candleWidth_ + plotLeft_, y);
}

void JovChartController::requestDataRefresh(bool force) {
  if (!force && dataRefreshMinInterval_.count() > 0) {
    const qint64 now = monotonicClock().nowUs();
    // The first refresh always passes: the monotonic clock has no epoch.
    if (lastDataRefreshMicros_ && now - *lastDataRefreshMicros_ < dataRefreshMinInterval_.count()) return;
    lastDataRefreshMicros_ = now;
  }
  if (force) lastDataRefreshMicros_ = monotonicClock().nowUs();
  viewChanged_.increment();
}

void JovChartController::setDataRefreshMinInterval(std::chrono::microseconds interval) {
  dataRefreshMinInterval_ = std::max(interval, std::chrono::microseconds(0));
}

void JovChartController::placeAtEnd(qint64 length) {
  if (viewportKnown()) {
    scrollOffset_ = endOffset(kDefaultVisibleRatio, length);
  } else {
    scrollOffset_ = length <= kTailWithoutLayout ? 0 : double(length - kTailWithoutLayout);
  }
}

void JovChartController::setInitialDataLength(qint64 length) {
  dataLength_ = std::max<qint64>(length, 0);
  placeAtEnd(length);
  viewportPositioned_ = viewportKnown();
  notify();
}

bool JovChartController::isNearEnd(qint64 length) const {
  if (!viewportKnown() || length <= 0) return true;
  const double visible = std::max(std::round(*viewportWidth_ / effectiveCandleWidth()), 1.0);
  const double end = std::max(double(length) - visible, 0.0);
  return scrollOffset_ >= std::clamp(end - kNearEndCandles, 0.0, end);
}

void JovChartController::followLatest(qint64 length) {
  dataLength_ = std::max<qint64>(length, 0);
  if (length <= 0) {
    scrollOffset_ = 0;
    viewChanged_.increment();
    return;
  }
  placeAtEnd(length);
  viewportPositioned_ = viewportPositioned_ || viewportKnown();
  replaceCrosshair();
  viewChanged_.increment();
}

void JovChartController::setInitialScrollOffset(double offset) {
  if (!std::isfinite(offset)) return;
  scrollOffset_ = std::max(offset, 0.0);
  viewportPositioned_ = true;
  notify();
}

void JovChartController::handleLoadedMore(qint64 count) {
  if (count <= 0) return;
  scrollOffset_ += double(count);
  viewportPositioned_ = true;
  notify();
}

void JovChartController::resetToEnd(double visibleRatio) {
  if (!viewportKnown() || dataLength_ <= 0) return;
  scrollOffset_ = endOffset(visibleRatio, dataLength_);
  viewportPositioned_ = true;
  replaceCrosshair();
  notify();
}

void JovChartController::zoomAboutMiddle(double factor) {
  if (!viewportKnown() || dataLength_ <= 0) return;
  zoomBy(dataLength_, factor, *viewportWidth_ / 2);
}

void JovChartController::zoomIn(double factor) { zoomAboutMiddle(factor); }

void JovChartController::zoomOut(double factor) { zoomAboutMiddle(factor); }

void JovChartController::zoomBy(qint64 length, double factor, double focalX) {
  if (!(factor > 0)) return;
  setScale(length, candleWidth_ * factor, focalX);
}

void JovChartController::setScale(qint64 length, double width, double focalX) {
  if (std::isnan(width) || !std::isfinite(focalX)) return;
  const double next = std::clamp(width, kMinCandleWidth, kMaxCandleWidth);
  const double previous = candleWidth_;
  candleWidth_ = next;
  scrollOffset_ += focalX / previous - focalX / next;
  scrollOffset_ = std::clamp(scrollOffset_, 0.0, std::max(double(length) - 1, 0.0));
  viewportPositioned_ = true;
  replaceCrosshair();
  notify();
}

void JovChartController::updateScale(qint64 length, double width, double focalX) {
  if (width == candleWidth_) return;
  setScale(length, width, focalX);
}

void JovChartController::updatePan(qint64 length, double dx) {
  if (std::isnan(dx)) return;
  scrollOffset_ -= dx / candleWidth_;
  scrollOffset_ = std::clamp(scrollOffset_, 0.0, std::max(double(length) - 2, 0.0));
  viewportPositioned_ = true;
  replaceCrosshair();
  notify();
}

void JovChartController::updateViewport(qint64 length, double width, double plotLeft) {
  dataLength_ = std::max<qint64>(length, 0);
  viewportWidth_ = width;
  plotLeft_ = std::isfinite(plotLeft) ? plotLeft : 0;
}

void JovChartController::showCrosshair(QPointF position, qint64 index, qint64 length) {
  if (!std::isfinite(position.x()) || !std::isfinite(position.y())) return;
  const std::optional<QPointF> oldPosition = crosshairPosition_;
  const std::optional<qint64> oldIndex = crosshairIndex_;
  crosshairPosition_ = position;
  crosshairIndex_ = length > 0 && index >= 0 ? std::optional<qint64>(index) : std::nullopt;
  const bool indexChanged = oldIndex != crosshairIndex_;
  bool moved = false;
  if (length > 0) {
    moved = !oldPosition || std::fabs(oldPosition->x() - position.x()) >= kCrosshairMoveEpsilon ||
            std::fabs(oldPosition->y() - position.y()) >= kCrosshairMoveEpsilon;
  } else {
    moved = oldPosition != crosshairPosition_;
  }
  if (moved || indexChanged) crosshairChanged_.increment();
  if (indexChanged) crosshairIndexChanged_.increment();
}

void JovChartController::hideCrosshair() {
  if (!crosshairIndex_ && !crosshairPosition_) return;
  const bool hadIndex = crosshairIndex_.has_value();
  crosshairIndex_.reset();
  crosshairPosition_.reset();
  crosshairChanged_.increment();
  if (hadIndex) crosshairIndexChanged_.increment();
}

void JovChartController::setCrosshairBlocked(const QString& owner, bool blocked) {
  const bool wasBlocked = crosshairBlocked();
  if (blocked) {
    crosshairBlockers_.insert(owner);
  } else {
    crosshairBlockers_.erase(owner);
  }
  if (!wasBlocked && crosshairBlocked()) hideCrosshair();
}

void JovChartController::setTool(std::shared_ptr<BaseTool> tool) {
  currentTool_ = std::move(tool);
  if (!disposed_) listeners_.emit();
}

void JovChartController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  viewChanged_.dispose();
  crosshairChanged_.dispose();
  crosshairIndexChanged_.dispose();
}

int JovChartController::stableAxisDecimals(int decimals) {
  largestAxisDecimals_ = std::max(largestAxisDecimals_, std::clamp(decimals, kMinAxisDecimals, kMaxAxisDecimals));
  return largestAxisDecimals_;
}

}  // namespace kw
