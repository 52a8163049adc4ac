/*
 * Checks the volume-weighted average price over a sliding window, from its numbers to the painted
 * line. Candles are built from price and volume pairs, so an expected value is simply the sum of
 * price times volume over the sum of volume. The production code keeps running sums, and the tests
 * therefore press on what such sums can carry along: non-finite input, rounding residue and long
 * series. The remaining tests cover the renderer's cache, its badges, and the break in the line
 * where a window has no volume.
 */
#include "jov_view_chart/indicators/overlays/vwap_renderer.h"

#include "jov_view_chart/indicators/overlays/overlay_test_candles.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace kw {
namespace {

using test::expectSeries;
using Series = test::OptionalSeries;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Candles whose typical price is `price`, with these volumes.
KLineList priced(const std::vector<std::pair<double, double>>& priceVolume) {
  std::vector<KLineEntity> candles;
  qint64 t = 0;
  for (const auto& [price, volume] : priceVolume) {
    // High and low lie one unit either side of the price, so the mean of high, low and close comes
    // back to the price itself.
    candles.push_back(KLineEntity{price, price + 1, price - 1, price, volume, t});
    t += 60'000;
  }
  return test::listOf(std::move(candles));
}

// A row pairs a period with (price, volume) candles; an empty slot in the expected series means
// the window has no usable average.
struct VwapRow {
  const char* name;
  int period;
  std::vector<std::pair<double, double>> candles;
  Series expected;
};

TEST(VWAPRendererTest, SeriesOfFixedCandles) {
  // In the first row the second value is (10 * 1 + 20 * 3) / 4 = 17.5, and the third drops the
  // first candle: (60 + 30) / 4 = 22.5. The NaN row has a value again once the bad candle leaves
  // the window, (30 + 40) / 2 = 35, so a NaN must not stay in the running sums.
  const std::vector<VwapRow> rows{
      {"all candles so far, then a sliding window", 2, {{10, 1}, {20, 3}, {30, 1}}, {10, 17.5, 22.5}},
      {"first candle without volume", 14, {{10, 0}, {20, 2}}, {std::nullopt, 20}},
      {"a window without volume", 1, {{10, 1}, {20, 0}, {30, 2}}, {10, std::nullopt, 30}},
      {"period above the count", 5000, {{10, 1}, {30, 1}}, {10, 20}},
      {"the longest period there is", std::numeric_limits<int>::max(), {{10, 1}, {30, 3}}, {10, 25}},
      {"a NaN volume blanks its windows", 2, {{10, 1}, {20, kNaN}, {30, 1}, {40, 1}},
       {10, std::nullopt, std::nullopt, 35}},
      {"an infinite price blanks its windows", 1, {{kInf, 1}, {20, 1}}, {std::nullopt, 20}},
      {"negative volumes summing below zero", 1, {{10, -1}}, {std::nullopt}},
  };
  for (const VwapRow& row : rows) {
    SCOPED_TRACE(row.name);
    VWAPRenderer renderer;
    ASSERT_TRUE(renderer.setPeriod(row.period));
    renderer.updateData(priced(row.candles));
    expectSeries(renderer.values(), row.expected);
  }
}

TEST(VWAPRendererTest, RunningSumsEqualTheWindowForm) {
  // The fixed seed makes the run repeatable with a given standard library.
  std::mt19937_64 random(14);
  std::normal_distribution<double> step(0, 2);
  std::uniform_real_distribution<double> volume(0, 50);
  std::vector<std::pair<double, double>> rows(3000);
  double price = 3000;
  // Braced initialisers are evaluated left to right, so the price step is drawn before the volume.
  for (auto& row : rows) row = {price += step(random), volume(random)};
  const KLineList candles = priced(rows);
  for (const int period : {1, 3, 14, 777, 5000}) {
    SCOPED_TRACE(period);
    const Series values = VWAPRenderer::computeValues(*candles, period);
    Series expected(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      double pv = 0;
      double v = 0;
      // The first index of the window. The comparison comes before the subtraction because size_t
      // would wrap below zero; with period 3, candle 5 sums rows 3 to 5 and candle 1 starts at 0.
      for (size_t j = i + 1 >= size_t(period) ? i + 1 - size_t(period) : 0; j <= i; ++j) {
        pv += rows[j].first * rows[j].second;
        v += rows[j].second;
      }
      expected[i] = pv / v;
    }
    // The tolerance is looser than the default because running sums gather rounding error over
    // 3000 candles that a freshly summed window does not have.
    expectSeries(values, expected, 1e-9);
  }
}

TEST(VWAPRendererTest, SettersCacheAndBadges) {
  VWAPRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), QStringLiteral("VWAPRenderer"));
  for (const int period : {0, -2}) EXPECT_FALSE(renderer.setPeriod(period));
  EXPECT_EQ(renderer.period(), 14);

  std::vector<KLineEntity> base = *priced({{41234.56, 1}, {41234.56, 1}});
  const auto badge = [&](const std::vector<KLineEntity>& candles, qint64 index, bool visible = true) {
    return renderer.mainBadges(test::listOf(candles), index, visible, 2).at(0);
  };
  EXPECT_EQ(badge(base, 1).text, QStringLiteral("(14) 41,234.56"));
  EXPECT_EQ(badge(base, 2).text, QStringLiteral("(14) --"));
  EXPECT_EQ(badge(base, -1).text, QStringLiteral("(14) --"));
  EXPECT_NEAR(badge(base, 1, false).color->alphaF(), 0.45, 0.5 / 255);
  EXPECT_TRUE(renderer.mainBadges(test::listOf({}), 0, true, 2).empty());

  // A live change of the newest volume moves the newest value.
  base.push_back(KLineEntity{100, 101, 99, 100, 1, 120'000});
  // The 14-candle window covers all three candles here, giving (2 * 41234.56 + 100) / 3 =
  // 27523.04. With the newest volume at 100 the average drops to 906.56, though neither the length
  // nor the time of the list has changed.
  renderer.updateData(test::listOf(base));
  const double before = *renderer.values().back();
  base.back().volume = 100;
  renderer.updateData(test::listOf(base));
  EXPECT_LT(*renderer.values().back(), before);
  // A new period has to drop the cached series by itself; at period 1 the newest value is that
  // candle's own price.
  ASSERT_TRUE(renderer.setPeriod(1));
  renderer.updateData(test::listOf(base));
  EXPECT_EQ(renderer.values().back(), 100);
  EXPECT_EQ(badge(base, 2).text, QStringLiteral("(1) 100.00"));
}

TEST(VWAPRendererTest, AWindowWhoseVolumesAreAllZeroHasNoValue) {
  // 0.1 + 0.2 + 0.3, taken away again, leaves a residue of about 5e-17 in
  // the running volume sum; over the price-volume residue that made up a value.
  const KLineList candles =
      priced({{100, 0.1}, {100, 0.2}, {100, 0.3}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0.5}});
  const Series values = VWAPRenderer::computeValues(*candles, 3);
  // Candle 4 still has 0.3 in its window and keeps a value, candles 5 and 6 see three zero
  // volumes, and candle 7 must recover without any trace of the residue.
  expectSeries(values, {100, 100, 100, 100, 100, std::nullopt, std::nullopt, 100}, 1e-9);
}

TEST(VWAPRendererTest, AWindowWithoutVolumeLeavesAGap) {
  const KLineList candles = priced({{50, 1}, {50, 1}, {50, 0}, {50, 1}, {50, 1}});
  for (const bool held : {true, false}) {
    VWAPRenderer renderer;
    renderer.setPeriod(1);
    renderer.setColor(Qt::red);
    if (held) renderer.updateData(candles);
    QImage image(50, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    renderer.draw(painter, QRectF(0, 0, 50, 100), *candles, {100, 0}, 0, 10, 0);
    // A pane without height has no price scale to map onto; the call must leave the picture above
    // intact for the checks below.
    renderer.draw(painter, QRectF(0, 0, 50, 0), *candles, {100, 0}, 0, 10, 0);
    painter.end();
    // Centres are at x 5, 15, 25, 35 and 45, so x 10 and x 40 lie on the segments between
    // neighbours with values, while x 25 is the candle without volume, which the line must not
    // bridge.
    EXPECT_GT(image.pixelColor(10, 50).red(), 100) << held;
    EXPECT_EQ(image.pixelColor(25, 50).red(), 0) << held;
    EXPECT_GT(image.pixelColor(40, 50).red(), 100) << held;
  }
}

}  // namespace
}  // namespace kw
