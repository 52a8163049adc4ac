// The timeline ruler's geometry: ticks, the track under the chart's candle
// area, positions and ratios, and where the tick labels go.
#include "pages/window/debug/view/debug_timeline_geometry.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using namespace debug_timeline;

TEST(DebugTimelineGeometryTest, TicksEveryStepWithTheLastEntry) {
  const struct {
    qsizetype n;
    std::vector<qsizetype> ticks;
  } cases[] = {
      {0, {}},
      {1, {0}},
      {2, {0, 1}},
      {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {11, {0, 2, 4, 6, 8, 10}},
      {20, {0, 3, 6, 9, 12, 15, 18, 19}},
      {101, {0, 12, 24, 36, 48, 60, 72, 84, 96, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(timelineTickIndexes(c.n), c.ticks) << c.n;
}

TEST(DebugTimelineGeometryTest, TheTrackLinesUpWithTheCandleArea) {
  const auto styled = [](bool shown, PriceAxisAlignment side, double axis) {
    JovChartStyle style;
    style.showPriceAxis = shown;
    style.priceAxisAlignment = side;
    style.priceAxisWidth = axis;
    return style;
  };
  const struct {
    const char* name;
    double width, candleArea;
    JovChartStyle style;
    double content, leftOffset, left, trackWidth;
  } cases[] = {
      {"axis left", 800, 740, styled(true, PriceAxisAlignment::left, 60), 740, 60, 60, 740},
      {"axis right", 800, 740, styled(true, PriceAxisAlignment::right, 60), 740, 0, 0, 740},
      {"axis hidden", 800, 740, styled(false, PriceAxisAlignment::left, 60), 740, 0, 0, 740},
      {"before the chart's layout", 800, 0, styled(true, PriceAxisAlignment::left, 60), 800, 60, 60, 740},
      {"candle area wider than the ruler", 500, 900, styled(true, PriceAxisAlignment::right, 60), 500, 0, 0, 500},
      {"axis wider than the ruler", 40, 0, styled(true, PriceAxisAlignment::left, 60), 40, 40, 40, 0},
      {"no width", 0, 0, styled(true, PriceAxisAlignment::left, 60), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DebugTimelineTrack t = DebugTimelineTrack::resolve(c.width, c.candleArea, c.style);
    EXPECT_EQ(t.contentWidth, c.content);
    EXPECT_EQ(t.leftOffset, c.leftOffset);
    EXPECT_EQ(t.left, c.left);
    EXPECT_EQ(t.trackWidth, c.trackWidth);
  }
}

TEST(DebugTimelineGeometryTest, PositionsAndRatiosMapOntoTheTrack) {
  JovChartStyle left;
  left.priceAxisAlignment = PriceAxisAlignment::left;
  const DebugTimelineTrack track = DebugTimelineTrack::resolve(800, 740, left);  // 60 .. 800
  const struct { double ratio, position; } positions[] = {{0, 60}, {0.5, 430}, {1, 800}, {-1, 60}, {2, 800}};
  for (const auto& c : positions) EXPECT_DOUBLE_EQ(track.position(c.ratio), c.position) << c.ratio;
  const struct { double x, ratio; } ratios[] = {{60, 0}, {430, 0.5}, {800, 1}, {0, 0}, {900, 1}};
  for (const auto& c : ratios) EXPECT_DOUBLE_EQ(track.ratioAt(c.x), c.ratio) << c.x;

  const DebugTimelineTrack none =
      DebugTimelineTrack::resolve(40, 0, JovChartStyle{.priceAxisAlignment = PriceAxisAlignment::left});
  EXPECT_DOUBLE_EQ(none.position(0.5), 20) << "W * r without a track";
  EXPECT_DOUBLE_EQ(none.ratioAt(30), 0);
}

TEST(DebugTimelineGeometryTest, SeekOffsetsRoundHalvesAway) {
  const struct {
    double ratio;
    qsizetype n, offset;
  } cases[] = {{0.55, 11, 6}, {0.54, 11, 5}, {0, 11, 0}, {1, 11, 10}, {0.5, 2, 1}, {0.49, 2, 0}, {0.7, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(seekOffsetFor(c.ratio, c.n), c.offset) << c.ratio << " of " << c.n;
}

TEST(DebugTimelineGeometryTest, LabelsArePushedRightUntilTheEndWins) {
  const DebugTimelineTrack track = DebugTimelineTrack::resolve(300, 0, JovChartStyle{});
  const std::vector<TimelineLabelSlot> crowded = placeTimelineLabelSlots(track, {0, 1, 2}, 3, {96, 96, 96});
  EXPECT_EQ(crowded, (std::vector<TimelineLabelSlot>{{0, 120}, {128, 120}, {180, 120}}));

  const std::vector<TimelineLabelSlot> roomy = placeTimelineLabelSlots(track, {0, 1, 2}, 3, {36, 36, 36});
  EXPECT_EQ(roomy, (std::vector<TimelineLabelSlot>{{0, 60}, {120, 60}, {240, 60}}));

  const DebugTimelineTrack narrow = DebugTimelineTrack::resolve(50, 0, JovChartStyle{});
  EXPECT_EQ(placeTimelineLabelSlots(narrow, {0}, 1, {96}), (std::vector<TimelineLabelSlot>{{0, 50}}))
      << "a slot is never wider than the ruler";
}

}  // namespace
}  // namespace kw
