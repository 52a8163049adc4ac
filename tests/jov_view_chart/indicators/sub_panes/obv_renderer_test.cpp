/*
 * Covers the OBV renderer from its numbers to its pixels. Hand-computed totals and averages come
 * first, then a comparison of the running average with a plain window mean, the defaults and
 * setters, and the cache. The later tests reuse kExample, whose totals are 0, 3, 3, 1, 7, to check
 * pane bounds and badges, and the last one paints into an image and counts the painted pixels of
 * one column.
 */
#include "jov_view_chart/indicators/sub_panes/obv_renderer.h"

#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicators/indicator_averages.h"
#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using test::OptionalSeries;
const std::optional<double> no;

// Candles with these closes and volumes.
std::vector<KLineEntity> flows(const std::vector<double>& closes, const std::vector<double>& volumes) {
  // The volumes are read by candle index without a length check, so there must be at least as many
  // volumes as closes.
  std::vector<KLineEntity> candles = test::closeCandles(closes);
  for (size_t i = 0; i < candles.size(); ++i) candles[i].volume = volumes[i];
  return candles;
}

// Steps after the first candle: up adds 3, unchanged adds 0, down subtracts 2, up adds 6.
const std::vector<KLineEntity> kExample = flows({10, 11, 11, 9, 12}, {5, 3, 4, 2, 6});

struct ObvCase {
  const char* name;
  std::vector<KLineEntity> candles;
  OptionalSeries obv;
};

class ObvSeriesTest : public ::testing::TestWithParam<ObvCase> {};

TEST_P(ObvSeriesTest, MatchesTheHandComputedTotal) {
  EXPECT_TRUE(test::sameSeries(OBVRenderer::computeObv(GetParam().candles), GetParam().obv)) << GetParam().name;
}

// A NaN close spoils two steps, the one into it and the one out of it. In that case neither volume
// 5 nor volume 7 counts, and the total stays at 2. Volumes of NaN or infinity are skipped one by
// one, so the later volume 2 still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObvSeriesTest,
    ::testing::Values(
        // The first volume never counts; an unchanged close adds nothing.
        ObvCase{"rises falls and holds", kExample, {0.0, 3.0, 3.0, 1.0, 7.0}},
        ObvCase{"closes equal within 1e-12 carry the total", flows({1, 2, 2 + 1e-13}, {1, 4, 9}), {0.0, 4.0, 4.0}},
        ObvCase{"volumes that are not finite add nothing", flows({1, 2, 3, 4}, {1, kNaN, kInf, 2}),
                {0.0, 0.0, 0.0, 2.0}},
        ObvCase{"a NaN close carries the total", flows({1, 2, kNaN, 3}, {1, 2, 5, 7}), {0.0, 2.0, 2.0, 2.0}},
        ObvCase{"one candle", flows({5}, {9}), {0.0}},
        ObvCase{"no candles", {}, {}}),
    [](const auto& info) { return test::caseName(info.param.name); });

// The MA entries are means of three totals, such as (3 + 1 + 7) / 3 = 11 / 3 at the end. The EMA
// goes on from its seed 2 with 0.5 * 1 + 0.5 * 2 = 1.5, then 0.5 * 7 + 0.5 * 1.5 = 4.25.
TEST(ObvRendererTest, AveragesFollowTheExample) {
  const OBVRenderer::Lines lines = OBVRenderer::computeLines(kExample, 3, 3);
  EXPECT_TRUE(test::sameSeries(lines.ma, {no, no, 2.0, 7 / 3.0, 11 / 3.0}));
  // alpha 0.5: seeded with mean(0, 3, 3).
  EXPECT_TRUE(test::sameSeries(lines.ema, {no, no, 2.0, 1.5, 4.25}));
  // Five candles cannot fill a window of 6, so both averages keep five empty entries instead of
  // becoming shorter.
  const OBVRenderer::Lines longer = OBVRenderer::computeLines(kExample, 6, 6);
  EXPECT_TRUE(test::sameSeries(longer.ma, OptionalSeries(5)));
  EXPECT_TRUE(test::sameSeries(longer.ema, OptionalSeries(5)));
}

TEST(ObvRendererTest, RunningAverageMatchesTheWindowMeanOnSeededWalks) {
  for (const std::uint32_t seed : {1u, 2u}) {
    const OptionalSeries obv = OBVRenderer::computeObv(test::randomWalk(400, seed));
    for (const int period : {1, 7, 50, 400}) {
      OptionalSeries want(obv.size());
      // Totals exist from index 0, so the first mean sits at period - 1, and period 400 over 400
      // candles still gives one value. Dereferencing obv[j] relies on computeObv giving a value
      // for every candle.
      for (size_t i = size_t(period) - 1; i < obv.size(); ++i) {
        double sum = 0;
        for (size_t j = i + 1 - size_t(period); j <= i; ++j) sum += *obv[j];
        want[i] = sum / period;
      }
      EXPECT_TRUE(test::sameSeries(IndicatorAverages::sma(obv, period), want)) << period;
    }
  }
}

TEST(ObvRendererTest, StartsWithItsDefaultsAndRefusesPeriodsBelowOne) {
  OBVRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), "OBVRenderer");
  EXPECT_FALSE(renderer.isMain());
  EXPECT_EQ(renderer.defaultPaneHeight(), 80);
  EXPECT_EQ(renderer.displayName(), "On Balance Volume");
  EXPECT_EQ(renderer.obvColor(), QColor::fromRgba(0xFF00BCD4));
  EXPECT_EQ(renderer.maColor(), QColor::fromRgba(0xFFFF9800));
  EXPECT_EQ(renderer.emaColor(), QColor::fromRgba(0xFF9C27B0));
  EXPECT_FALSE(renderer.showMA());
  EXPECT_FALSE(renderer.showEMA());
  EXPECT_EQ(std::pair(renderer.maPeriod(), renderer.emaPeriod()), std::pair(7, 7));
  // A refused period returns false and leaves the old one in place, which the repeated check for 7
  // and 7 proves.
  for (const int bad : {0, -1}) {
    EXPECT_FALSE(renderer.setMaPeriod(bad));
    EXPECT_FALSE(renderer.setEmaPeriod(bad));
  }
  EXPECT_EQ(std::pair(renderer.maPeriod(), renderer.emaPeriod()), std::pair(7, 7));
  EXPECT_TRUE(renderer.setEmaPeriod(5001));
}

using CacheCase = test::CacheRow;

class ObvCacheTest : public ::testing::TestWithParam<CacheCase> {};

TEST_P(ObvCacheTest, RecomputesExactlyWhenItsKeyChanges) {
  const CacheCase& c = GetParam();
  OBVRenderer renderer;
  // The raised last close also matters for the mark_dirty row. That change multiplies every candle
  // but the last by 1.5, which keeps the direction of the older steps and so their totals. Only
  // the last step turns, from a rise of 1 to a fall (for example 100 to 101 becomes 150 to 101),
  // and that is what makes the new series differ from the old one.
  test::MutableList data = test::MutableList::walk(60, 14);
  // The newest candle rises, so its volume counts.
  data.candles->back().close = (*data.candles)[58].close + 1;
  renderer.updateData(data.list());
  // This must be a copy: a reference would follow the renderer's next update and compare the
  // series with itself.
  const OptionalSeries before = renderer.lines().obv;
  const KLineList next = test::changed(data, c.change);
  if (c.markDirty) renderer.markDirty();
  renderer.updateData(next);
  if (c.recomputes) {
    EXPECT_NE(renderer.lines().obv, before) << c.name;
    EXPECT_EQ(renderer.lines().obv, OBVRenderer::computeObv(*next)) << c.name;
  } else {
    EXPECT_EQ(renderer.lines().obv, before) << c.name;
  }
}

using test::CandleChange;

INSTANTIATE_TEST_SUITE_P(Rows, ObvCacheTest,
                         ::testing::Values(CacheCase{"newest_volume", CandleChange::newestVolume, false, true},
                                           CacheCase{"appended", CandleChange::appended, false, true},
                                           CacheCase{"same_length_new_list", CandleChange::sameLengthNewList, false, true},
                                           CacheCase{"mark_dirty", CandleChange::olderRewrite, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ObvRendererTest, BoundsTakeTheShownAveragesWithAMargin) {
  OBVRenderer renderer;
  ASSERT_TRUE(renderer.setMaPeriod(3));
  ASSERT_TRUE(renderer.setEmaPeriod(3));
  renderer.updateData(test::listOf(kExample));
  // ASSERT_TRUE leaves only this lambda, not the test, but that is enough to keep an empty result
  // from being dereferenced.
  const auto near = [](std::optional<JovPriceBounds> got, double max, double min) {
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->max, max, 1e-9);
    EXPECT_NEAR(got->min, min, 1e-9);
  };
  // OBV 0..7: margin 0.35.
  near(renderer.boundsForRange(0, 5), 7.35, -0.35);
  // OBV 3, 1 and EMA 1.5 at indexes 2, 3: 1..3, margin 0.1; the MA (2, 2.33) is hidden.
  near(renderer.boundsForRange(2, 2), 3.1, 0.9);
  // With both averages shown, index 3 holds OBV 1, MA 7 / 3 and EMA 1.5, so the range is 1 to 7 /
  // 3 with 5% added at each end. Indexes 1 and 2 hold OBV 3, 3 and averages that start at 2, so 2
  // to 3 gets a margin of 0.05.
  renderer.setShowEMA(true);
  renderer.setShowMA(true);
  near(renderer.boundsForRange(3, 1), 7 / 3.0 + (7 / 3.0 - 1) * 0.05, 1 - (7 / 3.0 - 1) * 0.05);
  near(renderer.boundsForRange(1, 2), 3.05, 1.95);
  // A flat run (OBV 3, 3 with the averages hidden) gets 1 either side.
  renderer.setShowMA(false);
  renderer.setShowEMA(false);
  near(renderer.boundsForRange(1, 2), 4, 2);
  // Index 5 is one past the last candle; a range with no values gives no bounds rather than a
  // made-up pair.
  EXPECT_EQ(renderer.boundsForRange(5, 1), std::nullopt);
  near(renderer.computeBounds(kExample), 7.35, -0.35);
  EXPECT_EQ(renderer.computeBounds({}), std::nullopt);
}

TEST(ObvRendererTest, BadgesListTheShownValuesWithTwoDecimals) {
  OBVRenderer renderer;
  ASSERT_TRUE(renderer.setMaPeriod(3));
  ASSERT_TRUE(renderer.setEmaPeriod(3));
  const KLineList candles = test::listOf(kExample);
  // The list is handed to paneBadges directly, with no updateData before it. The precision passed
  // is 8, yet the texts keep two decimals. Badges of a hidden instance stay in the list but fade
  // to an alpha of 0.45.
  const auto texts = [&](qint64 index, bool visible) {
    std::vector<QString> out;
    for (const auto& badge : renderer.paneBadges(candles, index, visible, 8)) {
      out.push_back(badge.text);
      EXPECT_NEAR(badge.color->alphaF(), visible ? 1.0 : 0.45, 0.01);
    }
    return out;
  };
  EXPECT_EQ(texts(4, true), (std::vector<QString>{"7.00"}));
  renderer.setShowMA(true);
  renderer.setShowEMA(true);
  EXPECT_EQ(texts(4, false), (std::vector<QString>{"7.00", "MA 3.67", "EMA 4.25"}));
  // Averages without a value yet are left out.
  EXPECT_EQ(texts(1, true), (std::vector<QString>{"3.00"}));
  // An index past the end and a null list both give an empty badge list, not placeholder texts.
  EXPECT_TRUE(texts(5, true).empty());
  EXPECT_TRUE(renderer.paneBadges(nullptr, 0, true, 2).empty());
}

TEST(ObvRendererTest, DrawsTheShownLines) {
  // Each step rises with volume 1, so the totals run from 0 to 9 and fill the bounds {9, 0} passed
  // to draw.
  const std::vector<KLineEntity> candles = flows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::vector<double>(10, 1));
  const auto paintedRows = [&](OBVRenderer& renderer) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.draw(painter, QRectF(0, 0, 100, 100), candles, {9, 0}, 0, 10, 0);
    // The painter is ended before the pixels are read, so the image is complete when it is
    // counted.
    painter.end();
    int rows = 0;
    // The image starts transparent, so any alpha above 0 in column 55 was put there by a line. At
    // index 5 the total is 5 and the 5-period mean is (1 + 2 + 3 + 4 + 5) / 5 = 3, far enough
    // apart to add rows.
    for (int y = 0; y < 100; ++y) rows += qAlpha(image.pixel(55, y)) != 0;
    return rows;
  };
  OBVRenderer plain;
  OBVRenderer all;
  ASSERT_TRUE(all.setMaPeriod(5));
  all.setShowMA(true);
  EXPECT_GT(paintedRows(plain), 0);
  // The average lags the total, so a second line crosses the column.
  EXPECT_GT(paintedRows(all), paintedRows(plain));
}

}  // namespace
}  // namespace kw
