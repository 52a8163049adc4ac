#include "pages/window/debug/view/debug_timeline_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw::debug_timeline {

namespace {
// Within [low, high]; when they cross the lower bound wins.
double clampLow(double value, double low, double high) { return std::max(low, std::min(value, high)); }
double unit(double ratio) { return std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0; }
}  // namespace

std::vector<qsizetype> timelineTickIndexes(qsizetype n) {
  if (n < 1) return {};
  if (n == 1) return {0};
  const qsizetype last = n - 1;
  const qsizetype step = std::clamp<qsizetype>((last + 8) / 9, 1, last);
  std::vector<qsizetype> ticks;
  for (qsizetype i = 0; i < last; i += step) ticks.push_back(i);
  ticks.push_back(last);
  return ticks;
}

double resolveTimelineChartContentWidth(double width, double candleAreaWidth) {
  if (candleAreaWidth > 0) return std::max(0.0, std::min(width, candleAreaWidth));
  return std::max(0.0, width);
}

double resolveTimelineChartLeftOffset(double width, const JovChartStyle& style) {
  if (!style.showPriceAxis || style.priceAxisAlignment == PriceAxisAlignment::right) return 0;
  return clampLow(style.priceAxisWidth, 0, width);
}

double resolveTimelineTrackLeft(double contentWidth, double leftOffset) { return contentWidth > 0 ? leftOffset : 0; }

double resolveTimelineTrackWidth(double width, double trackLeft, double contentWidth) {
  return std::max(0.0, std::min(contentWidth, std::max(0.0, width - trackLeft)));
}

DebugTimelineTrack DebugTimelineTrack::resolve(double width, double candleAreaWidth, const JovChartStyle& style) {
  DebugTimelineTrack t;
  t.width = std::max(0.0, width);
  t.contentWidth = resolveTimelineChartContentWidth(t.width, candleAreaWidth);
  t.leftOffset = resolveTimelineChartLeftOffset(t.width, style);
  t.left = resolveTimelineTrackLeft(t.contentWidth, t.leftOffset);
  t.trackWidth = resolveTimelineTrackWidth(t.width, t.left, t.contentWidth);
  return t;
}

double DebugTimelineTrack::position(double ratio) const {
  const double r = unit(ratio);
  return trackWidth > 0 ? left + trackWidth * r : width * r;
}

double DebugTimelineTrack::ratioAt(double x) const {
  if (!(trackWidth > 0) || !std::isfinite(x)) return 0;
  return std::clamp((x - left) / trackWidth, 0.0, 1.0);
}

qsizetype seekOffsetFor(double ratio, qsizetype n) {
  if (n < 1) return 0;
  const double index = std::round(double(n - 1) * unit(ratio));
  return std::clamp<qsizetype>(qsizetype(index), 0, n - 1);
}

std::vector<TimelineLabelSlot> placeTimelineLabelSlots(const DebugTimelineTrack& track,
                                                       const std::vector<qsizetype>& ticks, qsizetype n,
                                                       const std::vector<double>& textWidths) {
  std::vector<TimelineLabelSlot> slots;
  slots.reserve(ticks.size());
  const double w = track.width;
  std::optional<double> previousRight;
  for (size_t i = 0; i < ticks.size(); ++i) {
    const double text = i < textWidths.size() ? std::max(0.0, textWidths[i]) : 0.0;
    const double m = std::min(text + kLabelSlotPadding, w);
    const double ratio = n >= 2 ? double(ticks[i]) / double(n - 1) : 0.0;
    double x = clampLow(track.position(ratio) - m / 2, 0, w - m);
    if (previousRight && x < *previousRight + kLabelSlotGap) x = std::min(*previousRight + kLabelSlotGap, w - m);
    slots.push_back({x, m});
    previousRight = x + m;
  }
  return slots;
}

}  // namespace kw::debug_timeline
