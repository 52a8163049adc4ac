#pragma once
// The geometry of the debug window's timeline ruler: where its track lies
// under the chart's candle area, where a ratio of the timeline stands on it
// and back, which timeline entries get a tick, and where their labels go.
// Pure functions of the ruler's width, the chart's candle-area width and
// its style, so the ruler paints and hit-tests from one place.

#include "jov_view_chart/core/jov_chart_style.h"

#include <QtGlobal>

#include <vector>

namespace kw::debug_timeline {

// Ascending timeline indexes with a tick: none for n < 1, {0} for n = 1,
// else every ceil((n - 1) / 9)-th entry and the last one (at most ten).
std::vector<qsizetype> timelineTickIndexes(qsizetype n);

// C: the candle-area width within the ruler's width W; W itself before the
// chart's first layout (candleAreaWidth 0 or less).
double resolveTimelineChartContentWidth(double width, double candleAreaWidth);
// L: the width of a price axis on the chart's left, clamped to 0..W; 0 for
// a hidden axis or one on the right.
double resolveTimelineChartLeftOffset(double width, const JovChartStyle& style);
// TL: L when there is content, else 0.
double resolveTimelineTrackLeft(double contentWidth, double leftOffset);
// TW: the content width, within what is right of TL.
double resolveTimelineTrackWidth(double width, double trackLeft, double contentWidth);

// The track of a ruler laid out at one width.
struct DebugTimelineTrack {
  double width = 0;         // W
  double contentWidth = 0;  // C
  double leftOffset = 0;    // L
  double left = 0;          // TL
  double trackWidth = 0;    // TW

  static DebugTimelineTrack resolve(double width, double candleAreaWidth, const JovChartStyle& style);

  // P(r): TL + TW * r, or W * r without a track; r clamped to 0..1.
  double position(double ratio) const;
  // R(x): where x stands on the track, 0..1; 0 without a track.
  double ratioAt(double x) const;
};

// The timeline offset a ratio seeks to among n entries: round((n - 1) * r),
// halves away from zero, clamped to 0..n - 1.
qsizetype seekOffsetFor(double ratio, qsizetype n);

// Where a tick label's slot stands: left edge and width.
struct TimelineLabelSlot {
  double left = 0;
  double width = 0;
  double right() const { return left + width; }
  bool operator==(const TimelineLabelSlot&) const = default;
};

inline constexpr double kLabelSlotPadding = 24;  // 12 each side of the text
inline constexpr double kLabelSlotGap = 8;

// The label slots of the ticks (ascending indexes of n entries), given each
// label's one-line text width: width min(text + 24, W), centred on the
// tick, kept within the ruler and pushed right to stand 8 after the one
// before while the right end allows.
std::vector<TimelineLabelSlot> placeTimelineLabelSlots(const DebugTimelineTrack& track,
                                                       const std::vector<qsizetype>& ticks, qsizetype n,
                                                       const std::vector<double>& textWidths);

}  // namespace kw::debug_timeline
