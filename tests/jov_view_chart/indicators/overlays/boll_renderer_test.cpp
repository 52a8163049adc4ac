/*
 * Tests the Bollinger band renderer from its arithmetic up to its painted pixels. Small
 * hand-worked tables and a long random walk check the band values, the first through updateData()
 * and cachedBands(), the second through the static computeBands(). The cache test feeds a single
 * renderer a sequence of lists, so its steps depend on their order. The badge and drawing tests
 * then pass candles straight to mainBadges() and draw(), with or without an earlier updateData().
 */
#include "jov_view_chart/indicators/overlays/boll_renderer.h"

#include "jov_view_chart/indicators/overlays/overlay_test_candles.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kw {
namespace {

using test::closes;
using test::expectSeries;

using Series = test::OptionalSeries;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();



// Each expected series has one entry per close, and nullopt marks a candle whose window has no
// bands.
struct BandRow {
  const char* name;
  int period;
  std::vector<double> closes;
  Series upper, middle, lower;
};

TEST(BollRendererTest, BandsOfFixedCandles) {
  // Half the band width for closes 1, 2, 3: the mean is 2, the squared deviations add up to 2, and
  // dividing by the count 3 gives a deviation of sqrt(2/3). Times the multiplier 2 that is about
  // 1.633. Dividing by 2, as for a sample deviation, would give other bands.
  const double dev = 2 * std::sqrt(2.0 / 3);
  const std::vector<BandRow> rows{
      {"shorter windows first", 3, {1, 2, 3}, {1, 2.5, 2 + dev}, {1, 1.5, 2}, {1, 0.5, 2 - dev}},
      {"equal closes give equal bands", 2, {65432.1, 65432.1, 65432.1},
       {65432.1, 65432.1, 65432.1}, {65432.1, 65432.1, 65432.1}, {65432.1, 65432.1, 65432.1}},
      {"one candle", 20, {7}, {7}, {7}, {7}},
      {"a NaN close blanks its windows", 2, {1, kNaN, 3, 5},
       {1, std::nullopt, std::nullopt, 6}, {1, std::nullopt, std::nullopt, 4}, {1, std::nullopt, std::nullopt, 2}},
      {"an infinite close blanks its windows", 1, {kInf, 2}, {std::nullopt, 2}, {std::nullopt, 2}, {std::nullopt, 2}},
  };
  for (const BandRow& row : rows) {
    SCOPED_TRACE(row.name);
    BollRenderer renderer;
    // Only the period is set, so the expected numbers rest on the default multiplier 2. For closes
    // 1, 2 the mean is 1.5 and the deviation 0.5, hence 2.5 and 0.5.
    ASSERT_TRUE(renderer.setPeriod(row.period));
    renderer.updateData(closes(row.closes));
    const BollRenderer::Bands& bands = renderer.cachedBands();
    expectSeries(bands.upper, row.upper, 1e-9);
    expectSeries(bands.middle, row.middle, 1e-9);
    expectSeries(bands.lower, row.lower, 1e-9);
  }
}

// The rolled sums give the bands of the two-pass window form, also on
// prices far from zero: within 1e-10 of the price level.
TEST(BollRendererTest, RunningSumsEqualTheWindowForm) {
  // The fixed seed repeats the same walk on every run, so a failing index can be found again.
  std::mt19937_64 random(77);
  std::normal_distribution<double> step(0, 3);
  std::vector<double> x(2500);
  double price = 65000;
  for (double& v : x) v = price += step(random);
  // Period 1 has no spread at all, and 5000 exceeds the 2500 prices, so its window only grows and
  // never drops a price.
  for (const int period : {1, 2, 20, 400, 5000}) {
    SCOPED_TRACE(period);
    const BollRenderer::Bands bands = BollRenderer::computeBands(*closes(x), period, 2.5);
    for (size_t i = 0; i < x.size(); ++i) {
      // First index of the window. Period 20 at i = 25 starts at 6, and at i = 5 it starts at 0.
      // Comparing before subtracting keeps the unsigned value from wrapping.
      const size_t s = i + 1 >= size_t(period) ? i + 1 - size_t(period) : 0;
      double sum = 0;
      for (size_t j = s; j <= i; ++j) sum += x[j];
      const double mean = sum / double(i - s + 1);
      double squares = 0;
      // Summing squares of deviations from a known mean keeps the numbers small. Squares of prices
      // near 65000 are around 4e9 and would lose digits when subtracted from each other.
      for (size_t j = s; j <= i; ++j) squares += (x[j] - mean) * (x[j] - mean);
      const double sd = std::sqrt(squares / double(i - s + 1));
      // Scales with the price: near 65000 it allows about 6.5e-6.
      const double tolerance = 1e-10 * std::abs(x[i]);
      ASSERT_NEAR(*bands.middle[i], mean, tolerance) << i;
      ASSERT_NEAR(*bands.upper[i], mean + 2.5 * sd, tolerance) << i;
      ASSERT_NEAR(*bands.lower[i], mean - 2.5 * sd, tolerance) << i;
    }
  }
}

TEST(BollRendererTest, SettersRefuseInvalidValues) {
  BollRenderer renderer;
  EXPECT_EQ(renderer.period(), 20);
  EXPECT_EQ(renderer.multiplier(), 2.0);
  EXPECT_EQ(renderer.bandFillColor().alpha(), 12);
  EXPECT_EQ(renderer.rendererType(), QString(indicator_kind::boll));
  for (const int period : {0, -1}) EXPECT_FALSE(renderer.setPeriod(period)) << period;
  for (const double m : {0.0, -1.0, kNaN, kInf}) EXPECT_FALSE(renderer.setMultiplier(m)) << m;
  // The refused calls above must have left the earlier values in place.
  EXPECT_EQ(renderer.period(), 20);
  EXPECT_EQ(renderer.multiplier(), 2.0);
  EXPECT_TRUE(renderer.setPeriod(5001));
  EXPECT_TRUE(renderer.setMultiplier(0.5));
}

TEST(BollRendererTest, CacheFollowsItsKey) {
  BollRenderer renderer;
  renderer.setPeriod(2);
  const std::vector<KLineEntity> base = *closes({1, 3, 5});
  // Both lambdas read the cache anew at each call, so they show the state after the latest
  // updateData(). With period 2 the base closes 1, 3, 5 end in (3 + 5) / 2 = 4.
  const auto middle = [&] { return *renderer.cachedBands().middle.back(); };
  const auto upper = [&] { return *renderer.cachedBands().upper.back(); };
  renderer.updateData(test::listOf(base));
  EXPECT_EQ(middle(), 4);
  auto live = base;
  live.back().close = 9;
  renderer.updateData(test::listOf(live));
  // Only the newest close changed, giving (3 + 9) / 2.
  EXPECT_EQ(middle(), 6);
  auto appended = base;
  appended.push_back(KLineEntity{7, 7, 7, 7, 1, 180'000});
  renderer.updateData(test::listOf(appended));
  EXPECT_EQ(middle(), 6);
  auto other = base;
  other[1].close = 1;
  renderer.updateData(test::listOf(other));
  // The count and newest candle match the base, but the older close is now 1, so the last window
  // gives (1 + 5) / 2 = 3.
  EXPECT_EQ(middle(), 3);
  // A new multiplier shows without markDirty.
  renderer.setMultiplier(1);
  renderer.updateData(test::listOf(other));
  // Closes 1 and 5 have mean 3 and deviation 2. Multiplier 1 puts the upper band at 5, where the
  // former multiplier 2 put it at 7.
  EXPECT_EQ(upper(), 5);

  // Keeps a writable handle to the list the renderer sees as read-only, so an older candle can
  // change while list, count and newest candle stay the same.
  auto inPlace = std::make_shared<std::vector<KLineEntity>>(base);
  const KLineList shared = inPlace;
  renderer.updateData(shared);
  (*inPlace)[1].close = 1;
  renderer.updateData(shared);
  // The rewrite goes unnoticed and the old 4 stays, until markDirty() forces the recomputation to
  // 3.
  EXPECT_EQ(middle(), 4);
  renderer.markDirty();
  renderer.updateData(shared);
  EXPECT_EQ(middle(), 3);
}

TEST(BollRendererTest, Badges) {
  BollRenderer renderer;
  renderer.setPeriod(2);
  const auto texts = [&](const KLineList& candles, qint64 index) {
    QStringList out;
    for (const IndicatorBadgeValue& badge : renderer.mainBadges(candles, index, true, 2)) out << badge.text;
    return out.join(u'|');
  };
  // The mean is 1234.5 and the deviation 0.25. Twice that gives bands 0.5 away on each side.
  EXPECT_EQ(texts(closes({1234.25, 1234.75}), 1), QStringLiteral("UP 1,235.00|MB 1,234.50|DN 1,234.00"));
  EXPECT_EQ(texts(closes({1234.25, 1234.75}), 2), QString());
  EXPECT_EQ(texts(closes({1234.25, 1234.75}), -1), QString());
  // An index inside the list still gets its three badges, with dashes for missing values, whereas
  // an index outside it gets none.
  EXPECT_EQ(texts(closes({kNaN, 3}), 1), QStringLiteral("UP --|MB --|DN --"));
  EXPECT_EQ(texts(closes({}), 0), QString());
  // A hidden indicator's badge is faded to 0.45. The tolerance is half an 8-bit alpha step.
  EXPECT_NEAR(renderer.mainBadges(closes({1}), 0, false, 2)[0].color->alphaF(), 0.45, 0.5 / 255);
}

TEST(BollRendererTest, DrawsLinesAndFill) {
  // Separates the list given to updateData(), null for none, from the candles given to draw(), so
  // each can be short or absent on its own.
  struct Row {
    const char* name;
    KLineList held;
    std::vector<double> visible;
    bool lines;
  };
  const std::vector<Row> rows{
      {"held series", closes({40, 60, 40, 60}), {40, 60, 40, 60}, true},
      // Too short a held list: the bands come from the visible candles.
      {"held series too short", closes({1}), {40, 60, 40, 60}, true},
      {"nothing held", nullptr, {40, 60, 40, 60}, true},
      {"newest visible candle without bands", nullptr, {40, 60, 40, kNaN}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BollRenderer renderer;
    renderer.setPeriod(2);
    renderer.setMultiplier(1);
    renderer.setMiddleColor(Qt::red);
    renderer.setBandFillColor(Qt::blue);
    if (row.held) renderer.updateData(row.held);
    const KLineList visible = closes(row.visible);
    QImage image(40, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    renderer.draw(painter, QRectF(0, 0, 40, 100), *visible, {100, 0}, 0, 10, 0);
    // Painting has to be finished before the pixels are read.
    painter.end();
    // Bands 40..60 from the second candle on: the middle at y 50, fill around it.
    EXPECT_GT(image.pixelColor(20, 44).blue(), 128);
    // In the last row the NaN leaves the newest candle without bands, so the red middle line is
    // not expected, though the fill checked just above still is.
    EXPECT_EQ(image.pixelColor(20, 50).red() > 100, row.lines);
  }
}

}  // namespace
}  // namespace kw
