/*
 * Checks the K, D and J lines from the arithmetic up to the painted pane. computeLines is compared
 * with hand-worked series and with a slow reference that rescans each window. The later tests go
 * through a renderer: updateData fills the lines it keeps, and bounds, badges and drawing are read
 * from it. Several calls come without updateData, so those methods must also work from the candles
 * handed to them.
 */
#include "jov_view_chart/indicators/sub_panes/kdj_renderer.h"

#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using test::OptionalSeries;
const std::optional<double> no;

// A candle spanning [low, high] that closes at `close`.
KLineEntity bar(double low, double high, double close, qint64 t = 0) { return {low, high, low, close, 1, t}; }

// Each expected series has one entry per candle, with an empty optional where the line has no
// value.
struct LinesCase {
  const char* name;
  std::vector<KLineEntity> candles;
  int period;
  int ma1;
  int ma2;
  OptionalSeries k;
  OptionalSeries d;
  OptionalSeries j;
};

class KdjLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(KdjLinesTest, MatchesTheHandComputedSeries) {
  const LinesCase& c = GetParam();
  const KDJRenderer::Lines lines = KDJRenderer::computeLines(c.candles, c.period, c.ma1, c.ma2);
  EXPECT_TRUE(test::sameSeries(lines.k, c.k)) << c.name;
  EXPECT_TRUE(test::sameSeries(lines.d, c.d)) << c.name;
  EXPECT_TRUE(test::sameSeries(lines.j, c.j)) << c.name;
}

// In the trailing case candle 2 sees low 2 and high 12, so RSV is (5 - 2) / 10 = 30. Smoothing
// starts from 50, which gives the first case its (100 + 40) / 3. J is 3K - 2D: with K 100 and D
// (100 + 100) / 3 it reaches 500 / 3. After a NaN close the lines stay empty, though the third
// candle is sound.
INSTANTIATE_TEST_SUITE_P(
    Cases, KdjLinesTest,
    ::testing::Values(
        // RSV 40, K = (100 + 40) / 3, D = (100 + K) / 3.
        LinesCase{"first candle with the defaults", {bar(0, 10, 4)}, 9, 3, 3, {140 / 3.0}, {440 / 9.0},
                  {140 - 880 / 9.0}},
        // Windows [0], [0, 1], [1, 2]: RSV 50, 100, 30; no smoothing.
        LinesCase{"windows trail by the period",
                  {bar(0, 10, 5), bar(2, 12, 12), bar(4, 6, 5)},
                  2,
                  1,
                  1,
                  {50.0, 100.0, 30.0},
                  {50.0, 100.0, 30.0},
                  {50.0, 100.0, 30.0}},
        LinesCase{"a flat window reads 50", {bar(5, 5, 5), bar(5, 5, 5)}, 9, 3, 3, {50.0, 50.0}, {50.0, 50.0},
                  {50.0, 50.0}},
        // D lags K, so J leaves 0..100.
        LinesCase{"j beyond 100", {bar(0, 10, 10)}, 1, 1, 3, {100.0}, {200 / 3.0}, {500 / 3.0}},
        LinesCase{"no candles", {}, 9, 3, 3, {}, {}, {}},
        LinesCase{"a NaN close ends the lines", {bar(0, 10, 5), bar(0, 10, kNaN), bar(0, 10, 5)}, 2, 1, 1,
                  {50.0, no, no}, {50.0, no, no}, {50.0, no, no}}),
    [](const auto& info) { return test::caseName(info.param.name); });

// The literal form: each window's extremes scanned afresh.
KDJRenderer::Lines literalKdj(const std::vector<KLineEntity>& candles, int period, int ma1, int ma2) {
  KDJRenderer::Lines lines;
  // K and D both start at 50, as if a neutral candle came before the first.
  double k = 50;
  double d = 50;
  for (size_t i = 0; i < candles.size(); ++i) {
    double low = candles[i].low;
    double high = candles[i].high;
    for (size_t w = i + 1 >= size_t(period) ? i + 1 - size_t(period) : 0; w <= i; ++w) {
      low = std::min(low, candles[w].low);
      high = std::max(high, candles[w].high);
    }
    // A window with no range would divide by zero, so it reads as the middle, 50.
    const double rsv = high - low == 0 ? 50 : (candles[i].close - low) / (high - low) * 100;
    // The old value weighs ma1 - 1 parts and the new one a single part. K must be updated before
    // D, which smooths this candle's K and not the last one's.
    k = (k * (ma1 - 1) + rsv) / ma1;
    d = (d * (ma2 - 1) + k) / ma2;
    lines.k.push_back(k);
    lines.d.push_back(d);
    lines.j.push_back(3 * k - 2 * d);
  }
  return lines;
}

TEST(KdjRendererTest, DequeWindowsMatchTheLiteralScanOnSeededWalks) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<KLineEntity> candles = test::randomWalk(300, seed);
    for (const int period : {1, 9, 50, 300, 5000}) {
      const KDJRenderer::Lines got = KDJRenderer::computeLines(candles, period, 3, 3);
      const KDJRenderer::Lines want = literalKdj(candles, period, 3, 3);
      // The comparison is exact, with no tolerance, so computeLines has to do its floating-point
      // steps in an equivalent order to the reference. Regrouping the smoothing formula could fail
      // here by a last digit.
      EXPECT_EQ(got.k, want.k) << period;
      EXPECT_EQ(got.d, want.d) << period;
      EXPECT_EQ(got.j, want.j) << period;
    }
  }
}

// A refused setter returns false and leaves the old value in place, which the second tuple check
// proves. A period of 5001 is accepted, so the setter doesn't cap at 5000.
TEST(KdjRendererTest, StartsWithItsDefaultsAndRefusesPeriodsBelowOne) {
  KDJRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), "KDJRenderer");
  EXPECT_FALSE(renderer.isMain());
  EXPECT_EQ(renderer.defaultPaneHeight(), 80);
  EXPECT_EQ(renderer.displayName(), "Stochastic KDJ");
  EXPECT_EQ(std::tuple(renderer.period(), renderer.ma1(), renderer.ma2()), std::tuple(9, 3, 3));
  EXPECT_EQ(renderer.kColor(), QColor::fromRgba(0xFFFFEB3B));
  EXPECT_EQ(renderer.dColor(), QColor::fromRgba(0xFF00BCD4));
  EXPECT_EQ(renderer.jColor(), QColor::fromRgba(0xFFFF9800));
  for (const int bad : {0, -2}) {
    EXPECT_FALSE(renderer.setPeriod(bad));
    EXPECT_FALSE(renderer.setMa1(bad));
    EXPECT_FALSE(renderer.setMa2(bad));
  }
  EXPECT_EQ(std::tuple(renderer.period(), renderer.ma1(), renderer.ma2()), std::tuple(9, 3, 3));
  EXPECT_TRUE(renderer.setPeriod(5001));
}

using CacheCase = test::CacheRow;

class KdjCacheTest : public ::testing::TestWithParam<CacheCase> {};

// The first updateData fills the cache, and before is a copy, so it survives the second. markDirty
// has to come between the change and that second call. Where no recompute is expected, the old
// line must remain even though the candles differ.
TEST_P(KdjCacheTest, RecomputesExactlyWhenItsKeyChanges) {
  const CacheCase& c = GetParam();
  KDJRenderer renderer;
  test::MutableList data = test::MutableList::walk(60, 4);
  renderer.updateData(data.list());
  const OptionalSeries before = renderer.lines().k;
  const KLineList next = test::changed(data, c.change);
  if (c.markDirty) renderer.markDirty();
  renderer.updateData(next);
  if (c.recomputes) {
    EXPECT_NE(renderer.lines().k, before) << c.name;
    EXPECT_EQ(renderer.lines().k, KDJRenderer::computeLines(*next, 9, 3, 3).k) << c.name;
  } else {
    EXPECT_EQ(renderer.lines().k, before) << c.name;
  }
}

using test::CandleChange;

// The two olderRewrite rows differ in markDirty alone: a rewrite of an older candle goes unnoticed
// by itself, so whoever makes one must mark the renderer dirty.
INSTANTIATE_TEST_SUITE_P(Rows, KdjCacheTest,
                         ::testing::Values(CacheCase{"newest_close", CandleChange::newestClose, false, true},
                                           CacheCase{"appended", CandleChange::appended, false, true},
                                           CacheCase{"same_length_new_list", CandleChange::sameLengthNewList, false, true},
                                           CacheCase{"older_rewrite_unseen", CandleChange::olderRewrite, false, false},
                                           CacheCase{"mark_dirty", CandleChange::olderRewrite, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pane keeps 0..100 even when the lines fill less of it, as with flat candles that read 50
// throughout. Values outside it stretch the bounds, and hidden lines have no say in them.
TEST(KdjRendererTest, BoundsCoverZeroToHundredAndWidenForJ) {
  KDJRenderer flat;
  flat.updateData(test::flatCandles(5));
  EXPECT_EQ(flat.boundsForRange(0, 5), (JovPriceBounds{100, 0}));
  EXPECT_EQ(flat.boundsForRange(5, 3), std::nullopt);

  KDJRenderer wide;
  ASSERT_TRUE(wide.setPeriod(1));
  ASSERT_TRUE(wide.setMa1(1));
  const std::vector<KLineEntity> candles{bar(0, 10, 10), bar(0, 10, 0)};
  wide.updateData(test::listOf(candles));
  const KDJRenderer::Lines& lines = wide.lines();
  // J = 3K - 2D: 500/3 at candle 0, then 3 * 0 - 2 * (200/3 * 2/3) below 0.
  EXPECT_EQ(wide.boundsForRange(0, 2), (JovPriceBounds{*lines.j[0], *lines.j[1]}));
  // Candle 0 alone pushes just the upper bound, to 500 / 3; the lower one stays at 0.
  EXPECT_EQ(wide.boundsForRange(0, 1), (JovPriceBounds{*lines.j[0], 0}));
  EXPECT_EQ(wide.computeBounds(candles), (JovPriceBounds{*lines.j[0], *lines.j[1]}));
  wide.setShowJ(false);
  EXPECT_EQ(wide.boundsForRange(0, 2), (JovPriceBounds{100, 0}));
  wide.setShowK(false);
  wide.setShowD(false);
  EXPECT_EQ(wide.boundsForRange(0, 2), std::nullopt);
  EXPECT_EQ(wide.computeBounds(candles), std::nullopt);
  EXPECT_TRUE(wide.paneBadges(test::listOf(candles), 0, true, 2).empty());
  EXPECT_EQ(wide.computeBounds({}), std::nullopt);
}

TEST(KdjRendererTest, BadgesShowTheShownLinesWithTwoDecimals) {
  KDJRenderer renderer;
  const KLineList candles = test::listOf({bar(0, 10, 4)});
  // Badges of a hidden pane are still made, but dimmed to 0.45 alpha. The precision of 8 passed
  // here has no effect on the two decimals.
  const auto texts = [&](bool visible) {
    std::vector<QString> out;
    for (const auto& badge : renderer.paneBadges(candles, 0, visible, 8)) {
      out.push_back(badge.text);
      EXPECT_NEAR(badge.color->alphaF(), visible ? 1.0 : 0.45, 0.01);
    }
    return out;
  };
  EXPECT_EQ(texts(true), (std::vector<QString>{"K 46.67", "D 48.89", "J 42.22"}));
  renderer.setShowD(false);
  EXPECT_EQ(texts(false), (std::vector<QString>{"K 46.67", "J 42.22"}));
  EXPECT_TRUE(renderer.paneBadges(candles, 1, true, 2).empty());
  EXPECT_TRUE(renderer.paneBadges(nullptr, 0, true, 2).empty());
  // A shown line without a value keeps its badge and reads as dashes; D is missing because it was
  // switched off above.
  const KLineList broken = test::listOf({bar(0, 10, kNaN)});
  std::vector<QString> dashes;
  for (const auto& badge : renderer.paneBadges(broken, 0, true, 2)) dashes.push_back(badge.text);
  EXPECT_EQ(dashes, (std::vector<QString>{"K --", "J --"}));
  // y 10 of 40 px is a quarter down from 100, so 75, with two decimals although 5 are asked for.
  EXPECT_EQ(renderer.crosshairValue(5, {100, 0}, QRectF(0, 0, 10, 40), 10)->text, "75.00");
}

TEST(KdjRendererTest, DrawsOnlyTheShownLines) {
  const std::vector<KLineEntity> candles = test::closeCandles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // Counts the touched pixels in the image's middle column, x 50, which a line across all ten 10
  // px candles must cross.
  const auto painted = [&](KDJRenderer& renderer) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.draw(painter, QRectF(0, 0, 100, 100), candles, {100, 0}, 0, 10, 0);
    // The painter is ended before its image is read.
    painter.end();
    int count = 0;
    for (int y = 0; y < 100; ++y) count += qAlpha(image.pixel(50, y)) != 0;
    return count;
  };
  KDJRenderer all;
  KDJRenderer none;
  none.setShowK(false);
  none.setShowD(false);
  none.setShowJ(false);
  EXPECT_GT(painted(all), 0);
  EXPECT_EQ(painted(none), 0);
}

}  // namespace
}  // namespace kw
