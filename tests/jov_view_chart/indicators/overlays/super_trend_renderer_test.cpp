/*
 * Checks the SuperTrend line against hand-worked numbers, from its true-range average up to the
 * painted tint. The static functions are tested on small bar lists first; the renderer is then
 * driven through updateData, mainBadges and draw, which rely on a result it caches between calls.
 * One shared candle list, kFlips, feeds the series, badge, bounds and pixel tests, so changing a
 * bar there shifts expectations in all of them.
 */
#include "jov_view_chart/indicators/overlays/super_trend_renderer.h"

#include "jov_view_chart/indicators/overlays/overlay_test_candles.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

using test::expectSeries;
using Series = test::OptionalSeries;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using test::Bar;
using test::bars;

// Up, flat, a flip down, a close exactly on the upper band (no flip), a
// close a hair above it (flip up). Period 1, multiplier 1: each band sits
// one true range from the midpoint.
const std::vector<Bar> kFlips{{10, 8, 9}, {10, 8, 7.5}, {8, 6, 6.5}, {9.5, 8.5, 9}, {10, 9, 9.01}};

// One table row: the input, the two parameters, and the series expected from them. The trends hold
// true for up and have a slot for each candle, even where the value is missing.
struct TrendRow {
  const char* name;
  std::vector<Bar> bars;
  int period;
  double multiplier;
  Series values;
  std::vector<bool> trends;
};

TEST(SuperTrendRendererTest, SeriesOfFixedCandles) {
  // In the first row the midpoint is 11 and the true range 2, so the line starts at 11 - 3 * 2 =
  // 5. In kFlips candle 2 has a raw lower band of 5, but the band stays at 7; its close of 6.5 is
  // below that, so the trend turns down and the value becomes the upper band, 9.
  const std::vector<TrendRow> rows{
      {"one candle", {{12, 10, 11}}, 10, 3, {5}, {true}},
      {"bands ratchet and flip on strict crossings", kFlips, 1, 1, {7, 7, 9, 9, 8.5},
       {true, true, false, false, true}},
      {"a NaN close restarts the series", {{12, 10, 11}, {12, 10, kNaN}, {12, 10, 11}}, 10, 3,
       {5, std::nullopt, 5}, {true, true, true}},
  };
  for (const TrendRow& row : rows) {
    SCOPED_TRACE(row.name);
    const SuperTrendRenderer::Result result =
        SuperTrendRenderer::computeSuperTrend(*bars(row.bars), row.period, row.multiplier);
    expectSeries(result.values, row.values);
    EXPECT_EQ(result.trends, row.trends);
  }
}

// The last bar spans 4 but reaches 6 above the previous close of 12, which is why its true range
// is 6.
TEST(SuperTrendRendererTest, AtrIsARunningMeanThenWilderSmoothed) {
  // True ranges 2, 3, 2, 6: the mean up to the period, then (atr·(p−1) + tr) / p.
  const KLineList candles = bars({{10, 8, 9}, {12, 9, 11}, {13, 12, 12}, {18, 14, 15}});
  expectSeries(SuperTrendRenderer::computeATR(*candles, 2), {2, 2.5, 2.25, 4.125});
  expectSeries(SuperTrendRenderer::computeATR(*candles, 10), {2, 2.5, 7.0 / 3, 3.25});
  // A period of 0 gives four empty slots, not zeros and not a shorter series.
  expectSeries(SuperTrendRenderer::computeATR(*candles, 0), Series(4));
}

TEST(SuperTrendRendererTest, SettersCacheAndBadges) {
  SuperTrendRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), QString(indicator_kind::superTrend));
  for (const int period : {0, -1}) EXPECT_FALSE(renderer.setPeriod(period));
  for (const double m : {0.0, -2.0, kNaN}) EXPECT_FALSE(renderer.setMultiplier(m));
  EXPECT_EQ(renderer.period(), 10);
  EXPECT_EQ(renderer.multiplier(), 3.0);

  // Reads the first badge, so the case of an empty candle list, which has no badge, has to call
  // mainBadges directly.
  const auto badge = [&](const KLineList& candles, qint64 index, bool visible = true) {
    return renderer.mainBadges(candles, index, visible, 2).at(0);
  };
  EXPECT_EQ(badge(bars({{12, 10, 11}}), 0).text, QStringLiteral("(10,3.0) 5.00"));
  EXPECT_EQ(badge(bars({{12, 10, 11}}), 1).text, QStringLiteral("(10,3.0) --"));
  EXPECT_EQ(badge(bars({{12, 10, 11}}), 1).color, renderer.upColor());
  // The tolerance is half a step of an 8-bit alpha channel.
  EXPECT_NEAR(badge(bars({{12, 10, 11}}), 0, false).color->alphaF(), 0.45, 0.5 / 255);
  EXPECT_TRUE(renderer.mainBadges(test::listOf({}), 0, true, 2).empty());

  ASSERT_TRUE(renderer.setPeriod(1));
  ASSERT_TRUE(renderer.setMultiplier(1));
  std::vector<KLineEntity> flips = *bars(kFlips);
  EXPECT_EQ(badge(test::listOf(flips), 2).color, renderer.downColor());
  EXPECT_EQ(badge(test::listOf(flips), 4).color, renderer.upColor());
  // The newest close falls back on the band: no flip up any more.
  flips.back().close = 9;
  // The list has the same length and times as before, so the cache has to notice the changed close
  // of the newest candle.
  EXPECT_EQ(badge(test::listOf(flips), 4).color, renderer.downColor());
  ASSERT_TRUE(renderer.setMultiplier(2.5));
  EXPECT_TRUE(badge(test::listOf(flips), 4).text.startsWith(QStringLiteral("(1,2.5) ")));

  // The test keeps a writable handle on the very vector the renderer is given, so a candle can
  // change while the list stays the same object.
  auto inPlace = std::make_shared<std::vector<KLineEntity>>(*bars(kFlips));
  const KLineList shared = inPlace;
  renderer.setMultiplier(1);
  renderer.updateData(shared);
  (*inPlace)[2].close = 9;
  renderer.updateData(shared);
  // An edit to an older candle goes unnoticed here: the cached trend is still down. After
  // markDirty the close of 9 is compared with the lower band of 7 and candle 2 stays up.
  EXPECT_FALSE(renderer.cached().trends[2]);
  renderer.markDirty();
  renderer.updateData(shared);
  EXPECT_TRUE(renderer.cached().trends[2]);

  EXPECT_EQ(renderer.computeBounds(*bars(kFlips)), (JovPriceBounds{9, 7}));
  EXPECT_EQ(renderer.computeBounds({}), std::nullopt);
}

TEST(SuperTrendRendererTest, TintsOnlyTheTrendsAskedFor) {
  // Without the updateData call, draw has to work out the series from the candles it is passed and
  // paint the same picture.
  for (const bool held : {true, false}) {
    SuperTrendRenderer renderer;
    renderer.setPeriod(1);
    renderer.setMultiplier(1);
    renderer.setShowUpFill(false);
    renderer.setDownFillColor(Qt::blue);
    const KLineList candles = bars(kFlips);
    if (held) renderer.updateData(candles);
    QImage image(50, 80, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Prices 12 to 4 over 80 px make 10 px per unit, and candles are 10 px wide, so candle 2 is
    // centred on x 25.
    renderer.draw(painter, QRectF(0, 0, 50, 80), *candles, {12, 4}, 0, 10, 0);
    painter.end();
    // Candle 2 is down: value 9 (y 30) over its close 6.5 (y 55).
    EXPECT_GT(image.pixelColor(25, 45).blue(), 200) << held;
    // Candle 0 is up, with value 7 (y 50) under its close 9 (y 30): no tint.
    EXPECT_EQ(image.pixelColor(5, 40), QColor(Qt::black)) << held;
  }
}

}  // namespace
}  // namespace kw
