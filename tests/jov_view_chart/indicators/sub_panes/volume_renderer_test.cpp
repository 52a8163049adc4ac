/*
 * Tests the volume pane as numbers first (averages, unit texts, badges, bounds) and then as pixels
 * read back from an image. Drawing tests usually pass a list to updateData, paint the same list
 * and probe single pixels against opaque colours on a transparent ground. The expected positions
 * rest on one scale: the largest visible volume fills 85 percent of the pane height, and bounds,
 * bars and averages must agree on it. Lists with missing, infinite or extreme input close the
 * file, together with the warning that is printed once for such data.
 */
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"

#include "foundation/diagnostics.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/chart_data_warnings.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicator_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Colours are 0xAARRGGBB. They are opaque, so they come back unchanged from the premultiplied
// image and can be compared exactly.
constexpr QRgb kUp = 0xFF34CE81;
constexpr QRgb kDown = 0xFFE02D2D;
constexpr QRgb kOrange = 0xFFFF9800;
// The value of an untouched pixel, as the images are filled with transparent first.
constexpr QRgb kNothing = 0x00000000;

// Candles a minute apart with these volumes; rising unless `falling` is set.
KLineList volumes(const std::vector<double>& values, bool falling = false) {
  std::vector<KLineEntity> candles;
  qint64 t = 0;
  for (const double v : values) {
    candles.push_back(falling ? KLineEntity{2, 3, 1, 1, v, t} : KLineEntity{1, 3, 1, 2, v, t});
    t += 60'000;
  }
  return test::listOf(std::move(candles));
}

// Gives a braced mix of std::nullopt and plain numbers one element type, so the expected rows stay
// short.
std::vector<std::optional<double>> averages(std::initializer_list<std::optional<double>> values) { return values; }

// GoogleTest builds a new fixture for each test, so periods, colours and cached averages do not
// carry over from one to the next.
class VolumeRendererTest : public ::testing::Test {
 protected:
  // Warnings already reported are remembered outside the renderer. Without forgetting them, an
  // earlier test with the same kind of data could swallow the one that a later test counts.
  VolumeRendererTest() { ChartDataWarnings::forget(); }

  // Paints into a transparent 100 x 100 image (plus `left` columns) with the
  // pane rectangle starting at `left`.
  QImage paint(const KLineList& candles, qint64 start = 0, double candleWidth = 10, double offset = 0,
               double left = 0, double paneHeight = 100) {
    QImage image(int(100 + left), 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const std::span<const KLineEntity> all = candles ? std::span<const KLineEntity>(*candles) : std::span<const KLineEntity>();
    // Clamping matters because subspan past the end is undefined behaviour; a start beyond the
    // list gives an empty span.
    const std::span<const KLineEntity> visible = all.subspan(std::min<size_t>(size_t(start), all.size()));
    // The bounds stay {1, 0} whatever the volumes are, so the bar heights expected below follow
    // from the visible volumes and not from this argument.
    renderer.draw(painter, QRectF(left, 0, 100, paneHeight), visible, {1, 0}, start, candleWidth, offset);
    return image;
  }
  static int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) != 0;
    }
    return count;
  }

  VolumeRenderer renderer{QColor::fromRgba(kUp), QColor::fromRgba(kDown)};
};

TEST_F(VolumeRendererTest, StartsAsTheVolumeKindWithTwoAverages) {
  EXPECT_EQ(renderer.rendererType(), "VolumeRenderer");
  EXPECT_FALSE(renderer.isMain());
  EXPECT_EQ(renderer.defaultPaneHeight(), 80);
  EXPECT_EQ(renderer.shortName(), "VOL");
  EXPECT_EQ(renderer.displayName(), std::nullopt);
  EXPECT_EQ(renderer.maPeriods(), (std::vector<int>{7, 14}));
  EXPECT_EQ(renderer.maColors(), (std::vector<QColor>{QColor::fromRgba(kOrange), QColor::fromRgba(0xFF2196F3)}));
  EXPECT_TRUE(renderer.longFilled());
  EXPECT_TRUE(renderer.shortFilled());
  // The defaults are fresh lists.
  std::vector<int> periods = VolumeRenderer::defaultMAPeriods();
  periods.push_back(3);
  EXPECT_EQ(VolumeRenderer::defaultMAPeriods().size(), 2u);
}

// In the row with NaN and infinity the averages come back as soon as a window is finite again: (30
// + 40) / 2 = 35 and (60 + 70) / 2 = 65. A running sum that had once taken in the NaN could not
// recover like this.
TEST_F(VolumeRendererTest, AveragesAreSimpleMovingAveragesOfVolume) {
  struct Case {
    const char* what;
    std::vector<double> volumes;
    int period;
    std::vector<std::optional<double>> expected;
  };
  const std::vector<Case> cases{
      {"period 2", {10, 20, 30, 40}, 2, averages({std::nullopt, 15, 25, 35})},
      {"period 1", {10, 20}, 1, averages({10, 20})},
      {"longer than the series", {10, 20}, 3, averages({std::nullopt, std::nullopt})},
      {"period 0", {10, 20}, 0, averages({std::nullopt, std::nullopt})},
      {"negative period", {10, 20}, -2, averages({std::nullopt, std::nullopt})},
      {"a volume that is not finite empties its windows only",
       {10, kNaN, 30, 40, kInf, 60, 70},
       2,
       averages({std::nullopt, std::nullopt, std::nullopt, 35, std::nullopt, std::nullopt, 65})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The periods are set before the data, so that the update builds exactly one average.
    renderer.setMaPeriods({c.period});
    renderer.updateData(volumes(c.volumes));
    ASSERT_EQ(renderer.maValues().size(), 1u);
    EXPECT_EQ(renderer.maValues()[0], c.expected);
  }
}

TEST_F(VolumeRendererTest, ALiveChangeOfTheNewestCandleReachesItsAverage) {
  renderer.setMaPeriods({2});
  renderer.updateData(volumes({10, 20, 30}));
  EXPECT_EQ(renderer.maValues()[0][2], 25);
  // Same length, newest volume grown: a new list as the owner hands it on.
  renderer.updateData(volumes({10, 20, 50}));
  EXPECT_EQ(renderer.maValues()[0][2], 35);
  // valuesAt gets a list that was never passed to updateData and must answer for that one: (20 +
  // 70) / 2 = 45, not the cached 35.
  EXPECT_EQ(renderer.valuesAt(2, volumes({10, 20, 70}))[0].value, 45);
}

// The same list object is passed each time, so the rebuild has to come from the changed periods.
// Afterwards period 3 at index 3 reads (20 + 30 + 40) / 3 = 30.
TEST_F(VolumeRendererTest, PeriodsAndMarkDirtyRebuildTheCache) {
  const KLineList candles = volumes({10, 20, 30, 40});
  renderer.updateData(candles);
  EXPECT_EQ(renderer.maValues().size(), 2u);
  renderer.setMaPeriods({2, 3, 1});
  renderer.updateData(candles);
  ASSERT_EQ(renderer.maValues().size(), 3u);
  EXPECT_EQ(renderer.maValues()[1][3], 30);
  renderer.markDirty();
  renderer.updateData(candles);
  EXPECT_EQ(renderer.maValues()[2][3], 40);
  // An empty series keeps the averages built before.
  renderer.updateData(volumes({}));
  EXPECT_EQ(renderer.maValues().size(), 3u);
}

// The unit is chosen before rounding. 999.6 is below 1000 and rounds to "1000" without a K, and
// 999,999 is below a million and reads "1000.00K". Negative zero must not show its sign.
TEST_F(VolumeRendererTest, FormatsVolumesWithUnits) {
  const std::vector<std::pair<double, QString>> cases{
      {0, "0"},           {12.4, "12"},         {-5.2, "-5"},        {999.6, "1000"},       {1000, "1.00K"},
      {1234, "1.23K"},    {999'999, "1000.00K"}, {2'500'000, "2.50M"}, {1.5e9, "1.50B"},      {-0.0, "0"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(VolumeRenderer::formatVolumeValue(value), text);
  }
}

// The average at index 1 is (1,000,000 + 1,460,000) / 2 = 1,230,000. Three candles cannot fill
// period 14, so that badge keeps its label and shows dashes instead of disappearing.
TEST_F(VolumeRendererTest, BadgesShowEachAverageDimmedWhenHidden) {
  renderer.setMaPeriods({2, 14});
  const KLineList candles = volumes({1'000'000, 1'460'000, 10});
  const std::vector<IndicatorBadgeValue> shown = renderer.paneBadges(candles, 1, true, 2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "(2) 1.23M");
  EXPECT_EQ(shown[1].text, "(14) --");
  EXPECT_EQ(shown[0].color->rgba(), kOrange);
  const std::vector<IndicatorBadgeValue> hidden = renderer.paneBadges(candles, 1, false, 2);
  EXPECT_EQ(hidden[0].color->alpha(), 115);  // 255 x 0.45 = 114.75
  EXPECT_EQ(hidden[1].color->alpha(), 115);

  // An empty list, a null list and an empty set of periods each give no badges.
  EXPECT_EQ(renderer.paneBadges(volumes({}), 0, true, 2), std::vector<IndicatorBadgeValue>{});
  EXPECT_EQ(renderer.paneBadges(nullptr, 0, true, 2), std::vector<IndicatorBadgeValue>{});
  renderer.setMaPeriods({});
  EXPECT_TRUE(renderer.paneBadges(candles, 1, true, 2).empty());
}

// An index outside the list still returns one entry for each period, with label and colour but no
// value; an empty list returns no entries. The largest qint64 is included because adding 1 to it
// would overflow. With the colour list emptied, the colour falls back to orange.
TEST_F(VolumeRendererTest, ValuesOutsideTheSeriesAreAbsent) {
  renderer.setMaPeriods({1});
  renderer.setMaColors({});
  const KLineList candles = volumes({5, 6});
  for (const qint64 index : {qint64(-1), qint64(2), std::numeric_limits<qint64>::max()}) {
    const std::vector<VolumeMAValue> values = renderer.valuesAt(index, candles);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value, std::nullopt);
    EXPECT_EQ(values[0].label, "(1)");
    EXPECT_EQ(values[0].color.rgba(), kOrange);
  }
  EXPECT_TRUE(renderer.valuesAt(0, volumes({})).empty());
}

// The largest finite volume is 85, and 85 / 0.85 = 100. NaN, infinity and the negative volume are
// passed over, and the minimum stays 0. With no volume above zero there is no scale, hence no
// bounds.
TEST_F(VolumeRendererTest, BoundsAreTheLargestVisibleVolumeOverTheBarShare) {
  const KLineList candles = volumes({10, 85, kNaN, kInf, -400});
  const std::optional<JovPriceBounds> bounds = renderer.computeBounds(*candles);
  ASSERT_TRUE(bounds);
  EXPECT_DOUBLE_EQ(bounds->max, 100);
  EXPECT_EQ(bounds->min, 0);
  EXPECT_EQ(renderer.computeBounds(*volumes({0, -3})), std::nullopt);
  EXPECT_EQ(renderer.computeBounds({}), std::nullopt);
}

TEST_F(VolumeRendererTest, BarsStandOnThePaneBottomUpTo85Percent) {
  // Candle width 10: bars 6 px wide centred at 5 and 15; heights 42.5 and 85.
  const KLineList candles = volumes({50, 100});
  renderer.updateData(candles);
  // The bar tops lie at y 57.5 and 15. The probes keep a few pixels away from these edges, where a
  // partly covered pixel would match neither colour.
  const QImage image = paint(candles);
  EXPECT_EQ(image.pixel(5, 99), kUp);
  EXPECT_EQ(image.pixel(5, 60), kUp);
  EXPECT_EQ(image.pixel(5, 55), kNothing);
  EXPECT_EQ(image.pixel(15, 20), kUp);
  EXPECT_EQ(image.pixel(15, 12), kNothing);
  // 6 px wide: between the bars lies a 4 px gap.
  EXPECT_EQ(image.pixel(10, 99), kNothing);
  EXPECT_EQ(image.pixel(3, 99), kUp);
  EXPECT_EQ(image.pixel(0, 99), kNothing);
  EXPECT_EQ(image.pixel(30, 99), kNothing);
}

// The pane has one scale: a volume mapped through computeBounds, as the
// axis and the read-out map it, lands on the top of its bar.
TEST_F(VolumeRendererTest, TheBoundsScaleIsTheBarsScale) {
  const KLineList candles = volumes({30, 60, 90, 120});
  renderer.updateData(candles);
  const QImage image = paint(candles, 0, 25);
  const JovPriceBounds bounds = *renderer.computeBounds(*candles);
  for (size_t k = 0; k < candles->size(); ++k) {
    SCOPED_TRACE(k);
    const double volume = (*candles)[k].volume;
    // For volume 60 the upper bound is 120 / 0.85, about 141.2, which puts the top at 100 - 42.5 =
    // 57.5. The probes then look at y 59, inside the bar, and y 56, above it.
    const double top = 100 - (volume - bounds.min) / (bounds.max - bounds.min) * 100;
    const int x = int(k) * 25 + 12;
    EXPECT_EQ(image.pixel(x, int(std::ceil(top)) + 1), kUp);
    EXPECT_EQ(image.pixel(x, int(std::floor(top)) - 1), kNothing);
  }
}

// The pane height of 80 is the renderer's default, so changing that default moves this rectangle
// too.
TEST_F(VolumeRendererTest, TheMapperGivesTheVolumePaneItsWholeBody) {
  JovChartController controller;
  const auto volume = std::make_shared<VolumeRenderer>(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  const ChartCoordinateMapper mapper(controller, {.viewSize = {860, 400}, .renderers = {volume}});
  ASSERT_EQ(mapper.panes().size(), 1u);
  EXPECT_TRUE(mapper.panes()[0].volume);
  EXPECT_EQ(mapper.panes()[0].rect, QRectF(0, 300, 800, 80));
  EXPECT_EQ(mapper.panes()[0].instance->name(), "VOL");
}

TEST_F(VolumeRendererTest, ALeftAxisShiftsTheBarsWithThePane) {
  const KLineList candles = volumes({100});
  renderer.updateData(candles);
  // The pane begins at x 60, which moves the first bar's centre from 5 to 65 and leaves the
  // columns before it untouched.
  const QImage image = paint(candles, 0, 10, 0, 60);
  EXPECT_EQ(image.pixel(5, 99), kNothing);
  EXPECT_EQ(image.pixel(65, 99), kUp);
}

// Most rows set the two fill flags differently, so reading the wrong flag shows up in the centre
// pixel. An outlined bar is transparent there and coloured at its edge. The flat candle has
// shortFilled off: if it were taken as falling, it would be hollow and in the other colour.
TEST_F(VolumeRendererTest, DirectionPicksColourAndFillStyle) {
  struct Case {
    const char* what;
    KLineEntity candle;
    bool longFilled;
    bool shortFilled;
    QRgb centre;
    QRgb edge;
  };
  const std::vector<Case> cases{
      {"rising, filled", {1, 3, 1, 2, 100, 0}, true, true, kUp, kUp},
      {"flat counts as rising", {2, 3, 1, 2, 100, 0}, true, false, kUp, kUp},
      {"falling, filled", {2, 3, 1, 1, 100, 0}, false, true, kDown, kDown},
      {"rising, outlined", {1, 3, 1, 2, 100, 0}, false, true, kNothing, kUp},
      {"falling, outlined", {2, 3, 1, 1, 100, 0}, true, false, kNothing, kDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer.setLongFilled(c.longFilled);
    renderer.setShortFilled(c.shortFilled);
    // Width 20: the bar spans x 4 .. 16 and y 15 .. 100.
    const KLineList candles = test::listOf({c.candle});
    renderer.updateData(candles);
    const QImage image = paint(candles, 0, 20);
    EXPECT_EQ(image.pixel(10, 60), c.centre);
    EXPECT_EQ(image.pixel(4, 60), c.edge);
  }
}

// The line is held at the height of the tallest bar, y 15. Unclamped, 1,500 would lie at 100 -
// 127.5 = -27.5, above the pane, and the segment would miss the rows probed here.
TEST_F(VolumeRendererTest, AveragesAboveTheVisibleMaximumDrawLevelWithTheTallestBar) {
  // The average at candle 2 (1,500) lies above the visible maximum (1,000).
  renderer.setMaPeriods({2});
  renderer.setLongFilled(false);
  const KLineList candles = volumes({2000, 2000, 1000, 1000});
  renderer.updateData(candles);
  // Start and offset are both 2, which puts candles 2 and 3 at x 5 and 15. Column 10 is the gap
  // between their bars, so orange there can only come from the average line.
  const QImage image = paint(candles, 2, 10, 2);
  bool lineAtTop = false;
  for (int y = 13; y <= 16; ++y) lineAtTop |= image.pixel(10, y) == kOrange;
  EXPECT_TRUE(lineAtTop);
  EXPECT_EQ(image.pixel(10, 50), kNothing);
}

// Period 1 gives averages of 0, so there are values to draw, but a visible maximum of zero leaves
// no scale to place them on.
TEST_F(VolumeRendererTest, NothingIsDrawnWhenEveryVisibleVolumeIsZero) {
  renderer.setMaPeriods({1});
  const KLineList candles = volumes({0, 0, 0});
  renderer.updateData(candles);
  EXPECT_EQ(paintedPixels(paint(candles)), 0);
}

// The averages are built from the visible part alone, yet must be placed from index 2 on. Counted
// from 0 instead, they would land two candles too far left, outside the pane.
TEST_F(VolumeRendererTest, WithoutASeriesTheAveragesFollowTheVisibleCandles) {
  // Never handed a series: the averages of the visible candles, under their bars.
  renderer.setMaPeriods({1});
  renderer.setLongFilled(false);
  const KLineList candles = volumes({0, 0, 1000, 1000});
  const QImage image = paint(candles, 2, 10, 2);
  bool line = false;
  for (int y = 13; y <= 16; ++y) line |= image.pixel(10, y) == kOrange;
  EXPECT_TRUE(line);
}

// Each frame passes the bad volume through updating, drawing and badges, and the same list must
// warn once for all of that. A new list counts as new data and warns again, even with the NaN at
// the same index.
TEST_F(VolumeRendererTest, VolumesThatAreNotFiniteWarnOncePerData) {
  CapturedDiagnostics printed;
  const KLineList candles = volumes({10, kNaN, 30});
  for (int frame = 0; frame < 3; ++frame) {
    renderer.updateData(candles);
    paint(candles);
    renderer.paneBadges(candles, 2, true, 2);
  }
  EXPECT_EQ(printed.count("[chart][volume]"), 1);
  EXPECT_EQ(printed.count("first at index 1 of 3 candles"), 1);
  // The changed last volume comes in a separate list, which brings the count to 2.
  renderer.updateData(volumes({10, kNaN, 40}));
  EXPECT_EQ(printed.count("[chart][volume]"), 2);
}

// Whatever the input, drawing stays inside the pane and never fails.
TEST_F(VolumeRendererTest, BadInputDrawsInsideThePaneOrNothing) {
  struct Case {
    const char* what;
    KLineList candles;
    qint64 startIndex;
    double candleWidth;
    double offset;
    double paneHeight;
    bool drawsSomething;
  };
  // Nine candles of width 10 nearly fill the 100 px pane, so a wrong shift or width soon leaves
  // it.
  const KLineList some = volumes({10, 20, 30, 40, 50, 60, 70, 80, 90});
  // A candle with NaN prices draws nothing although its volume of 5 is finite. Widths of zero,
  // below zero or NaN still have to draw something, whereas an enormous offset or start index
  // moves everything out of view.
  const std::vector<Case> cases{
      {"empty list", volumes({}), 0, 10, 0, 100, false},
      {"one candle", volumes({5}), 0, 10, 0, 100, true},
      {"NaN and infinite volumes", volumes({kNaN, kInf, -kInf, 5}), 0, 10, 0, 100, true},
      {"nothing finite", volumes({kNaN, kInf}), 0, 10, 0, 100, false},
      {"NaN prices", test::listOf({KLineEntity{kNaN, kNaN, kNaN, kNaN, 5, 0}}), 0, 10, 0, 100, false},
      {"all flat", volumes(std::vector<double>(9, 7)), 0, 10, 0, 100, true},
      {"zero-height pane", some, 0, 10, 0, 0, false},
      {"negative-height pane", some, 0, 10, 0, -20, false},
      {"huge offset", some, 0, 10, 1e300, 100, false},
      {"huge negative offset", some, 0, 10, -1e300, 100, false},
      {"NaN offset counts as 0", some, 0, 10, kNaN, 100, true},
      {"huge start index", some, qint64(1) << 60, 10, 0, 100, false},
      {"candle width 0", some, 0, 0, 0, 100, true},
      {"negative candle width", some, 0, -5, 0, 100, true},
      {"NaN candle width", some, 0, kNaN, 0, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer.setMaPeriods({1, 2});
    renderer.updateData(c.candles);
    // The image is larger than the pane on all four sides, so paint that spills over lands on
    // pixels that can be counted.
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      // The whole list is passed whatever the start index is, unlike in paint, so the huge index
      // reaches the position arithmetic together with real candles.
      renderer.draw(painter, QRectF(100, 50, 100, c.paneHeight), *c.candles, {1, 0}, c.startIndex, c.candleWidth,
                    c.offset);
    }
    // The conditional below picks which of the two counters is incremented, so each painted pixel
    // is counted once.
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) == 0) continue;
        // Outlines and lines may reach half a pixel past the pane.
        (x >= 99 && x <= 200 && y >= 49 && y <= 150 ? inside : outside)++;
      }
    }
    EXPECT_EQ(outside, 0);
    // Compared in both directions: a row expected to draw nothing fails on a single painted pixel,
    // and a row expected to draw fails on a blank image.
    EXPECT_EQ(inside > 0, c.drawsSomething);
  }
}

}  // namespace
}  // namespace kw
