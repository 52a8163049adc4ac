/*
 * Takes the volume profile through its three stages: candles become price rows with a value area,
 * rows become bars in pixels, and bars become painted pixels. The first tests read the snapshot
 * from buildProfile, the next ask layoutFor and maxBarWidth for geometry, and the fixture tests
 * call draw on a transparent image and sample points. Most numbers rest on one candle over 10..18
 * cut into 8 rows, so a row is one price unit and 10 px of an 80 px pane. Row 0 holds the lowest
 * prices.
 */
#include "jov_view_chart/indicators/profiles/volume_profile_renderer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const QColor kUp = QColor::fromRgba(0xFF34CE81);
const QColor kDown = QColor::fromRgba(0xFFE02D2D);

KLineEntity candle(double open, double high, double low, double close, double volume) {
  return KLineEntity{open, high, low, close, volume, 0};
}
// A rising candle over 10..18: one price unit per row at 8 rows.
KLineEntity wide(double volume) { return candle(10, 18, 10, 18, volume); }
// High equals low, so there is no range to spread the volume over and the close alone picks the
// row: 12.5 over 10..18 lands in row 2.
KLineEntity flat(double price, double volume) { return candle(price, price, price, price, volume); }

std::vector<double> volumesOf(const VolumeProfileSnapshot& s) {
  std::vector<double> out;
  for (const VolumeProfileBin& b : s.bins) out.push_back(b.volume);
  return out;
}

// The pixel a fill of this colour leaves on a transparent image.
QRgb filled(QColor color) {
  // Storing a translucent colour premultiplied rounds its channels, so expected colours must take
  // the same path as the painted image to compare equal.
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter(&image).fillRect(QRectF(0, 0, 1, 1), color);
  return image.pixel(0, 0);
}

TEST(VolumeProfileRendererTest, BuildsRowsAndValueAreaFromCandles) {
  struct Case {
    const char* name;
    std::vector<KLineEntity> candles;
    double valueAreaPercent;
    std::vector<double> volumes;
    int low, high;
  };
  // The value area starts at the busiest row and takes in neighbours until it holds the asked
  // share. In the first case 70 % of 80 is 56: rows 0 to 4 hold 50, and row 5 brings 60. In the
  // tied case 30 % of 14 is 4.2: row 2 holds 4, so it needs one neighbour, and row 1 goes before
  // row 3.
  const std::vector<Case> cases{
      {"one candle spreads evenly and the value area grows up from row 0",
       {wide(80)},
       0.7,
       {10, 10, 10, 10, 10, 10, 10, 10},
       0,
       5},
      {"a flat candle puts its whole volume in its close's row",
       {wide(8), flat(12.5, 5)},
       0.1,
       {1, 1, 6, 1, 1, 1, 1, 1},
       2,
       2},
      {"tied busiest rows seed at the lower, tied neighbours extend down first",
       {wide(8), flat(12.5, 3), flat(15.5, 3)},
       0.3,
       {1, 1, 4, 1, 1, 4, 1, 1},
       1,
       2},
      {"zero, negative and non-finite volumes add nothing",
       {wide(8), candle(10, 18, 10, 18, 0), candle(10, 18, 10, 18, -5), candle(10, 18, 10, 18, kNaN),
        candle(10, 18, 10, 18, kInf)},
       0.1,
       {1, 1, 1, 1, 1, 1, 1, 1},
       0,
       0},
      {"a share below 0.1 counts as 0.1", {wide(80)}, 0.05, {10, 10, 10, 10, 10, 10, 10, 10}, 0, 0},
      {"a flat candle without a finite close is dropped",
       {wide(8), candle(12, 12, 12, kNaN, 9)},
       0.1,
       {1, 1, 1, 1, 1, 1, 1, 1},
       0,
       0},
  };
  for (const Case& c : cases) {
    VolumeProfileRenderer renderer(kUp, kDown);
    renderer.rows = 8;
    renderer.valueAreaPercent = c.valueAreaPercent;
    const auto snapshot = renderer.buildProfile(c.candles);
    // An ASSERT leaves the test here, because the lines below dereference the snapshot.
    ASSERT_TRUE(snapshot) << c.name;
    const std::vector<double> got = volumesOf(*snapshot);
    ASSERT_EQ(got.size(), c.volumes.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.volumes[i], 1e-9) << c.name << " row " << i;
    EXPECT_EQ(snapshot->valueAreaLowIndex, c.low) << c.name;
    EXPECT_EQ(snapshot->valueAreaHighIndex, c.high) << c.name;
    EXPECT_DOUBLE_EQ(snapshot->bins.front().low, 10) << c.name;
    EXPECT_DOUBLE_EQ(snapshot->bins.back().high, 18) << c.name;
  }
}

// Both candles span all 8 rows: the first, closing at its open, adds 8 / 8 = 1 up per row, and the
// falling one adds 16 / 8 = 2 down.
TEST(VolumeProfileRendererTest, SplitsUpAndDownVolumeByCandleDirection) {
  VolumeProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  // A close equal to the open counts as up.
  const auto snapshot = renderer.buildProfile({{candle(14, 18, 10, 14, 8), candle(18, 18, 10, 10, 16)}});
  ASSERT_TRUE(snapshot);
  for (const VolumeProfileBin& bin : snapshot->bins) {
    EXPECT_NEAR(bin.upVolume, 1, 1e-9);
    EXPECT_NEAR(bin.downVolume, 2, 1e-9);
    EXPECT_DOUBLE_EQ(bin.volume, bin.upVolume + bin.downVolume);
  }
  EXPECT_NEAR(snapshot->maxVolume, 3, 1e-9);
}

// A non-finite high or low voids the whole profile, even beside a good candle, because the price
// range can't be set. That is stricter than a bad volume, which drops just its own candle.
TEST(VolumeProfileRendererTest, MakesNoProfileFromUnusableCandles) {
  const std::vector<std::pair<const char*, std::vector<KLineEntity>>> cases{
      {"no candles", {}},
      {"a NaN low", {wide(8), candle(10, 18, kNaN, 12, 1)}},
      {"a NaN high", {wide(8), candle(10, kNaN, 10, 12, 1)}},
      {"an infinite high", {candle(10, kInf, 10, 12, 1)}},
      {"no positive volume", {wide(0), candle(10, 18, 10, 18, -1)}},
  };
  VolumeProfileRenderer renderer(kUp, kDown);
  for (const auto& [name, candles] : cases) EXPECT_FALSE(renderer.buildProfile(candles)) << name;
}

// With high equal to low over all candles the rows would have no height, so the range is widened
// on both sides. The pads fit a thousandth of the price's size, 2 for -2000, with 0.01 as the
// least.
TEST(VolumeProfileRendererTest, PadsAFlatRangeAroundTheLastClose) {
  const struct { double price, pad; } cases[]{{100, 0.1}, {0, 0.01}, {-2000, 2}};
  for (const auto& c : cases) {
    VolumeProfileRenderer renderer(kUp, kDown);
    const auto snapshot = renderer.buildProfile({{flat(c.price, 3), flat(c.price, 4)}});
    ASSERT_TRUE(snapshot) << c.price;
    EXPECT_NEAR(snapshot->bins.front().low, c.price - c.pad, 1e-9);
    EXPECT_NEAR(snapshot->bins.back().high, c.price + c.pad, 1e-9);
    // Both candles share one price, so their 3 + 4 must meet in a single row and leave the others
    // at exactly zero.
    int filledRows = 0;
    for (const VolumeProfileBin& bin : snapshot->bins) {
      if (bin.volume == 0) continue;
      ++filledRows;
      EXPECT_DOUBLE_EQ(bin.volume, 7);
      EXPECT_LE(bin.low, c.price + 1e-9);
      EXPECT_GE(bin.high, c.price - 1e-9);
    }
    EXPECT_EQ(filledRows, 1) << c.price;
  }
}

// Row counts are held to 8..120. For bar length, 500 gives 140, which is 28 %; that share of 100
// would be 28 and is raised to 40, and that of 1200 would be 336 and is cut to 240. At width 50
// even the 40 gives way, to 22.5.
TEST(VolumeProfileRendererTest, ClampsRowsAndBarLength) {
  const std::pair<int, size_t> rowCases[]{{3, 8}, {8, 8}, {100, 100}, {500, 120}};
  for (const auto& [rows, built] : rowCases) {
    VolumeProfileRenderer renderer(kUp, kDown);
    renderer.rows = rows;
    EXPECT_EQ(renderer.buildProfile({{wide(8)}})->bins.size(), built) << rows;
  }
  const std::pair<double, double> widthCases[]{{100, 40}, {500, 140}, {1200, 240}, {50, 22.5}};
  const VolumeProfileRenderer renderer(kUp, kDown);
  for (const auto& [width, longest] : widthCases) EXPECT_DOUBLE_EQ(renderer.maxBarWidth(width), longest) << width;
}

TEST(VolumeProfileRendererTest, LaysBarsOutFromTheAnchor) {
  struct Case {
    const char* name;
    bool alignRight;
    VolumeProfileHeightMode mode;
    size_t rows;
    double firstLeft, firstTipX, firstCentre;
  };
  // Pane 100 x 80: 8 rows of 10 px, the longest bar 40 px, anchors at 96 and 4.
  const Case cases[]{
      {"full chart, right", true, VolumeProfileHeightMode::fullChart, 8, 56, 56, 75},
      {"full chart, left", false, VolumeProfileHeightMode::fullChart, 8, 4, 44, 75},
      {"price scale drops rows above the visible prices", true, VolumeProfileHeightMode::priceScale, 4, 56, 56, 70},
  };
  for (const Case& c : cases) {
    VolumeProfileRenderer renderer(kUp, kDown);
    renderer.rows = 8;
    renderer.alignRight = c.alignRight;
    renderer.heightMode = c.mode;
    // All rows hold 10, so each bar is the full 40 px: from 96 back to 56, or from 4 out to 44. On
    // the price scale the visible 10..14 fill 80 px, so a row is 20 px high, row 0 is centred at
    // 80 - 10 = 70, and the four rows above 14 are left out.
    const auto layouts = renderer.layoutFor(QRectF(0, 0, 100, 80), {{wide(80)}}, JovPriceBounds{14, 10});
    ASSERT_EQ(layouts.size(), c.rows) << c.name;
    EXPECT_DOUBLE_EQ(layouts[0].rect.left(), c.firstLeft) << c.name;
    EXPECT_DOUBLE_EQ(layouts[0].barWidth, 40) << c.name;
    EXPECT_DOUBLE_EQ(layouts[0].tip.x(), c.firstTipX) << c.name;
    EXPECT_DOUBLE_EQ(layouts[0].tip.y(), c.firstCentre) << c.name;
    // 72 % of the row's pixel height.
    EXPECT_NEAR(layouts[0].rect.height(), c.mode == VolumeProfileHeightMode::fullChart ? 7.2 : 14.4, 1e-9) << c.name;
  }
}

// The bounds passed to draw, 18 and 10, equal the usual candle's range, so 8 rows are 10 px high
// whether they follow the full chart or the price scale.
class VolumeProfilePaintTest : public ::testing::Test {
 protected:
  QImage paint(VolumeProfileRenderer& renderer, const std::vector<KLineEntity>& candles,
               QRectF pane = QRectF(0, 0, 100, 80)) {
    QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.draw(painter, pane, candles, JovPriceBounds{18, 10}, 0, 10, 0);
    return image;
  }
  bool blank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != 0) return false;
    return true;
  }
};

// The bar runs from x 56 to 96 and splits at 76, so x 60 samples down and x 90 up, while x 50 lies
// past the tip. Alpha 117 comes from the renderer's untouched settings.
TEST_F(VolumeProfilePaintTest, SplitsBarsWithTheUpPartAtTheAnchor) {
  VolumeProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  // Up 1 and down 1 per row: the down half lies at the outer end.
  const QImage image = paint(renderer, {candle(10, 18, 10, 18, 8), candle(18, 18, 10, 10, 8)});
  EXPECT_EQ(image.pixel(60, 75), filled(QColor(kDown.red(), kDown.green(), kDown.blue(), 117)));
  EXPECT_EQ(image.pixel(90, 75), filled(QColor(kUp.red(), kUp.green(), kUp.blue(), 117)));
  EXPECT_EQ(image.pixel(50, 75), 0u);

  // Unsplit, the bar takes one colour along its length; the 1 to 1 tie goes to up, so x 60 changes
  // colour.
  renderer.splitBullBear = false;
  const QImage whole = paint(renderer, {candle(10, 18, 10, 18, 8), candle(18, 18, 10, 10, 8)});
  EXPECT_EQ(whole.pixel(60, 75), filled(QColor(kUp.red(), kUp.green(), kUp.blue(), 117)));
}

TEST_F(VolumeProfilePaintTest, DrawsNothingWithoutAProfileOrAPane) {
  VolumeProfileRenderer renderer(kUp, kDown);
  EXPECT_TRUE(blank(paint(renderer, {})));
  EXPECT_TRUE(blank(paint(renderer, {wide(0)})));
  EXPECT_TRUE(blank(paint(renderer, {candle(10, 18, kNaN, 12, 5)})));
  EXPECT_TRUE(blank(paint(renderer, {wide(8)}, QRectF(0, 0, 0, 80))));
  EXPECT_TRUE(blank(paint(renderer, {wide(8)}, QRectF(0, 0, 100, 0))));
  // The control: a usable candle and pane do leave marks, so the blank results above mean
  // something.
  EXPECT_FALSE(blank(paint(renderer, {wide(8)})));
}

// The seven other rows hold 1 each, so their bars are 40 / 73, about half a pixel. That is why x
// 95 is touched at y 50 while x 58 is clear there.
TEST_F(VolumeProfilePaintTest, ShadesTheValueAreaAndOutlinesTheArea) {
  VolumeProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  renderer.showValueArea = true;
  renderer.graphStyle = VolumeProfileGraphStyle::area;
  // Row 0 alone holds 73 of 80: the band covers y 70..80 from x 56 to 96,
  // and the outline reaches x 56 only at row 0's centre.
  const QImage image = paint(renderer, {wide(8), flat(10.5, 72)});
  EXPECT_EQ(image.pixel(58, 78), filled(QColor::fromRgba(0x1838BDF8)));
  EXPECT_EQ(image.pixel(58, 50), 0u);
  EXPECT_EQ(image.pixel(30, 78), 0u);
  EXPECT_NE(image.pixel(95, 50), 0u);
}

// NaN fails every ordered comparison, so an unguarded limit check could let it through into the
// geometry. Each setting must end at a usable limit instead; for opacity the test asks just that
// something is painted.
TEST_F(VolumeProfilePaintTest, NonFiniteSettingsFallToTheirLimits) {
  VolumeProfileRenderer renderer(kUp, kDown);
  renderer.rows = 8;
  renderer.valueAreaPercent = kNaN;
  renderer.maxWidthRatio = kNaN;
  renderer.barHeightRatio = kNaN;
  renderer.opacity = kNaN;
  renderer.showValueArea = true;
  renderer.graphStyle = VolumeProfileGraphStyle::barsAndArea;
  const auto snapshot = renderer.buildProfile({{wide(80)}});
  ASSERT_TRUE(snapshot);
  // The whole volume; the shortest room; whole rows.
  EXPECT_EQ(std::pair(snapshot->valueAreaLowIndex, snapshot->valueAreaHighIndex), std::pair(0, 7));
  EXPECT_DOUBLE_EQ(renderer.maxBarWidth(100), 40);
  const auto layouts = renderer.layoutFor(QRectF(0, 0, 100, 80), {{wide(80)}}, JovPriceBounds{18, 10});
  ASSERT_EQ(layouts.size(), 8u);
  EXPECT_DOUBLE_EQ(layouts[0].rect.height(), 10);
  EXPECT_FALSE(blank(paint(renderer, {wide(80)})));
}

}  // namespace
}  // namespace kw
