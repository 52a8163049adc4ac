/*
 * Covers the ATR and CCI renderers, largely through their shared base, from the raw series up to
 * painted pixels. Hand-worked rows and a window-by-window reference check the static valuesFor
 * functions; later tests feed lists through updateData and look at caching, bounds and drawing.
 * The badge and cache tests run one body over both renderers through base pointers or references.
 * CCI has two ways of computing, chosen by window length, so its reference is compared exactly for
 * short windows and within a tolerance for long ones.
 */
#include "jov_view_chart/indicators/sub_panes/single_line_renderer.h"

#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicators/sub_panes/atr_renderer.h"
#include "jov_view_chart/indicators/sub_panes/cci_renderer.h"
#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using test::OptionalSeries;
const std::optional<double> no;

// The open repeats the close; volume 1 and time 0 are fillers.
KLineEntity hlc(double high, double low, double close) { return {close, high, low, close, 1, 0}; }

// Holding the function in the row lets one table drive both renderers. Expected has one entry for
// each candle, empty where there is no value.
struct SeriesCase {
  const char* name;
  std::function<OptionalSeries(std::span<const KLineEntity>, int)> compute;
  std::vector<KLineEntity> candles;
  int period;
  OptionalSeries expected;
};

class SingleLineSeriesTest : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SingleLineSeriesTest, MatchesTheHandComputedLine) {
  const SeriesCase& c = GetParam();
  EXPECT_TRUE(test::sameSeries(c.compute(c.candles, c.period), c.expected)) << c.name;
}

// Each true range is the largest of high - low and the distances of high and low from the previous
// close. Candle 1 gives max(1, 12 - 9, 11 - 9) = 3, and candle 2 gives max(0.2, 0.3, 0.1) = 0.3.
const std::vector<KLineEntity> kAtrCandles{hlc(10, 8, 9), hlc(12, 11, 11.5), hlc(11.8, 11.6, 11.7)};
const std::vector<KLineEntity> kSteps{hlc(1, 1, 1), hlc(2, 2, 2), hlc(3, 3, 3)};

// ATR with period 2 starts from (2 + 3) / 2 = 2.5 and goes on with (2.5 + 0.3) / 2 = 1.4. A NaN
// close still leaves its own candle a value, since the range there uses the close before it; the
// next candle is the one that loses its value. CCI with period 3 reads (3 - 2) / (0.015 x 2/3) =
// 100, and it recovers once a bad price has left the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleLineSeriesTest,
    ::testing::Values(
        // True ranges 2, 3 and 0.3.
        SeriesCase{"atr period 2", ATRRenderer::valuesFor, kAtrCandles, 2, {no, 2.5, 1.4}},
        SeriesCase{"atr period 1 is the true range", ATRRenderer::valuesFor, kAtrCandles, 1, {2.0, 3.0, 0.3}},
        SeriesCase{"atr fewer candles than the period", ATRRenderer::valuesFor, kAtrCandles, 4, {no, no, no}},
        SeriesCase{"atr a NaN close ends the line", ATRRenderer::valuesFor,
                   {hlc(10, 8, 9), hlc(12, 11, kNaN), hlc(11.8, 11.6, 11.7)}, 1, {2.0, 3.0, no}},
        SeriesCase{"atr an infinite high", ATRRenderer::valuesFor, {hlc(10, 8, 9), hlc(kInf, 11, 11)}, 1, {2.0, no}},
        // Typical prices 1, 2, 3: mean 2, mean deviation 2/3.
        SeriesCase{"cci period 3", CCIRenderer::valuesFor, kSteps, 3, {no, no, 100.0}},
        SeriesCase{"cci equal typical prices read 0", CCIRenderer::valuesFor,
                   {hlc(3, 1, 2), hlc(2, 2, 2), hlc(4, 0, 2)}, 2, {no, 0.0, 0.0}},
        SeriesCase{"cci period 1 reads 0", CCIRenderer::valuesFor, kSteps, 1, {0.0, 0.0, 0.0}},
        SeriesCase{"cci fewer candles than the period", CCIRenderer::valuesFor, kSteps, 4, {no, no, no}},
        SeriesCase{"cci a NaN price empties only its windows", CCIRenderer::valuesFor,
                   {hlc(1, 1, 1), hlc(kNaN, 1, 1), hlc(1, 1, 1), hlc(2, 2, 2), hlc(3, 3, 3)}, 3,
                   {no, no, no, no, 100.0}}),
    [](const auto& info) { return test::caseName(info.param.name); });

// The window form: mean and mean deviation both summed afresh for each window.
OptionalSeries literalCci(const std::vector<KLineEntity>& candles, int period) {
  OptionalSeries out(candles.size());
  const auto tp = [&](size_t k) { return (candles[k].high + candles[k].low + candles[k].close) / 3; };
  // Starting at the first full window keeps i + 1 - period from wrapping below zero in the
  // unsigned sums. A period longer than the list never enters the loop and leaves the result
  // empty.
  for (size_t i = size_t(period) - 1; i < candles.size(); ++i) {
    double mean = 0;
    for (size_t j = i + 1 - size_t(period); j <= i; ++j) mean += tp(j);
    mean /= period;
    double deviation = 0;
    for (size_t j = i + 1 - size_t(period); j <= i; ++j) deviation += std::abs(tp(j) - mean);
    deviation /= period;
    // A flat window would divide zero by zero; the small threshold also catches rounding left over
    // in the mean.
    out[i] = deviation < 1e-12 ? 0 : (tp(i) - mean) / (0.015 * deviation);
  }
  return out;
}

TEST(SingleLineRendererTest, CciMatchesTheWindowFormOnSeededWalks) {
  for (const std::uint32_t seed : {1u, 2u}) {
    // With 400 candles, period 399 leaves two values and period 400 leaves one, so the last
    // windows are tested as well as the usual ones.
    const std::vector<KLineEntity> candles = test::randomWalk(400, seed);
    // Short windows are the window form exactly; long ones (ranked) agree within rounding.
    for (const int period : {1, 9, 20, 64, 65, 100, 399, 400}) {
      const OptionalSeries got = CCIRenderer::valuesFor(candles, period);
      const OptionalSeries want = literalCci(candles, period);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) {
        // Must stop the test on a mismatch, because the comparison below dereferences both
        // entries.
        ASSERT_EQ(got[i].has_value(), want[i].has_value()) << period << " " << i;
        if (!got[i]) continue;
        // The exact comparison depends on literalCci adding in the same order as the renderer.
        // Reordering its sums can change the last bits and fail the short periods, though the
        // result is mathematically equal.
        if (period <= int(CCIRenderer::kDirectWindow)) {
          EXPECT_EQ(*got[i], *want[i]) << period << " " << i;
        } else {
          EXPECT_NEAR(*got[i], *want[i], 1e-7) << period << " " << i;
        }
      }
    }
  }
}

// Period 100 over 200 candles, with a NaN at 10 and one different candle at 150. Windows ending at
// 110 to 149 hold nothing but typical price 5 and must read exactly 0. At 150 the mean is 5.01 and
// the mean deviation 0.0198, so CCI jumps to 0.99 / (0.015 x 0.0198), about 3333.
TEST(SingleLineRendererTest, LongCciWindowsReadZeroWhenFlatAndSkipBadPrices) {
  std::vector<KLineEntity> candles(200, hlc(5, 5, 5));
  candles[10] = hlc(kNaN, 5, 5);
  candles[150] = hlc(9, 3, 6);
  const OptionalSeries got = CCIRenderer::valuesFor(candles, 100);
  const OptionalSeries want = literalCci(candles, 100);
  for (size_t i = 0; i < candles.size(); ++i) {
    // Windows holding the NaN candle (up to index 109) have no value.
    EXPECT_EQ(got[i].has_value(), i >= 110) << i;
    if (i >= 110 && i < 150) {
      EXPECT_EQ(got[i], 0.0) << i;
    }
    // The reference does not leave out NaN prices: its windows over candle 10 hold NaN rather than
    // an empty entry. It is therefore consulted only from 150 on, where windows begin at 51 or
    // later.
    if (i >= 150) {
      EXPECT_NEAR(*got[i], *want[i], 1e-7) << i;
    }
  }
}

TEST(SingleLineRendererTest, StartWithTheirDefaults) {
  ATRRenderer atr;
  CCIRenderer cci;
  EXPECT_EQ(atr.rendererType(), "ATRRenderer");
  EXPECT_EQ(cci.rendererType(), "CCIRenderer");
  EXPECT_EQ(atr.displayName(), "Average True Range");
  EXPECT_EQ(cci.displayName(), "Commodity Channel Index");
  EXPECT_EQ(atr.period(), 14);
  EXPECT_EQ(cci.period(), 9);
  // The casts give both pointers one type, without which the braced list would not compile.
  for (const SingleLineRenderer* r : {static_cast<SingleLineRenderer*>(&atr), static_cast<SingleLineRenderer*>(&cci)}) {
    EXPECT_FALSE(r->isMain());
    EXPECT_EQ(r->defaultPaneHeight(), 80);
    EXPECT_EQ(r->shortName(), std::nullopt);
    EXPECT_EQ(r->lineColor(), QColor::fromRgba(0xFFFF9800));
  }
  // A refused period must leave the earlier one in place, hence the second look at 14. Large
  // periods are accepted even when no list is that long.
  for (const int bad : {0, -4}) EXPECT_FALSE(atr.setPeriod(bad));
  EXPECT_EQ(atr.period(), 14);
  EXPECT_TRUE(atr.setPeriod(5001));
}

using CacheCase = test::CacheRow;

class SingleLineCacheTest : public ::testing::TestWithParam<CacheCase> {};

// The first update fills the cache and `before` keeps a copy of its values. The list is then
// changed, the renderer is marked dirty if the row asks for it, and the second update either
// recomputes or keeps the old line.
TEST_P(SingleLineCacheTest, RecomputesExactlyWhenItsKeyChanges) {
  const CacheCase& c = GetParam();
  ATRRenderer atr;
  CCIRenderer cci;
  for (SingleLineRenderer* renderer : {static_cast<SingleLineRenderer*>(&atr), static_cast<SingleLineRenderer*>(&cci)}) {
    test::MutableList data = test::MutableList::walk(60, 12);
    renderer->updateData(data.list());
    const OptionalSeries before = renderer->values();
    const KLineList next = test::changed(data, c.change);
    if (c.markDirty) renderer->markDirty();
    renderer->updateData(next);
    // The periods 14 and 9 repeat the renderers' defaults and must change along with them.
    const OptionalSeries fresh = renderer == &atr ? ATRRenderer::valuesFor(*next, 14) : CCIRenderer::valuesFor(*next, 9);
    if (c.recomputes) {
      EXPECT_NE(renderer->values(), before) << c.name << " " << renderer->rendererType().toStdString();
      EXPECT_EQ(renderer->values(), fresh) << c.name;
    } else {
      EXPECT_EQ(renderer->values(), before) << c.name << " " << renderer->rendererType().toStdString();
    }
  }
}

using test::CandleChange;

// The flags are markDirty, then recomputes. Rewriting an older candle goes unnoticed by itself, so
// the old line is expected to stay; the same rewrite after markDirty must give a new one. Whoever
// alters an older candle has to call markDirty.
INSTANTIATE_TEST_SUITE_P(Rows, SingleLineCacheTest,
                         ::testing::Values(CacheCase{"newest_close", CandleChange::newestClose, false, true},
                                           CacheCase{"appended", CandleChange::appended, false, true},
                                           CacheCase{"same_length_new_list", CandleChange::sameLengthNewList, false, true},
                                           CacheCase{"older_rewrite_unseen", CandleChange::olderRewrite, false, false},
                                           CacheCase{"mark_dirty", CandleChange::olderRewrite, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With period 3 the line is empty, empty, 100. A single value has no height, so it is widened by 1
// on each side to 99 and 101. A range that stops before index 2 meets only empty entries and gives
// no bounds.
TEST(SingleLineRendererTest, BoundsSkipAbsentValuesAndWidenFlatRuns) {
  CCIRenderer cci;
  ASSERT_TRUE(cci.setPeriod(3));
  cci.updateData(test::listOf(kSteps));
  const auto flat = cci.boundsForRange(0, 3);
  ASSERT_TRUE(flat.has_value());
  EXPECT_NEAR(flat->max, 101, 1e-9);
  EXPECT_NEAR(flat->min, 99, 1e-9);
  EXPECT_EQ(cci.boundsForRange(0, 0), std::nullopt);
  EXPECT_EQ(cci.boundsForRange(5, 2), std::nullopt);
  EXPECT_EQ(cci.boundsForRange(0, 2), std::nullopt);
  // The first member is the maximum: 5 and 5 widen to 6 and 4, while 1 and -2 already differ and
  // stay as they are.
  EXPECT_EQ(SingleLineRenderer::boundsOf({5.0, 5.0, no}, 0, 3), (JovPriceBounds{6, 4}));
  EXPECT_EQ(SingleLineRenderer::boundsOf({1.0, no, -2.0}, 0, 3), (JovPriceBounds{1, -2}));

  // This renderer never receives updateData, so computeBounds has to work out the line from the
  // candles it is given: 2.5 and 1.4.
  ATRRenderer atr;
  ASSERT_TRUE(atr.setPeriod(2));
  const auto fresh = atr.computeBounds(kAtrCandles);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_NEAR(fresh->max, 2.5, 1e-12);
  EXPECT_NEAR(fresh->min, 1.4, 1e-12);
  EXPECT_EQ(atr.computeBounds({}), std::nullopt);
}

// Empty texts mean that no badge is expected at all. An empty alpha means that the badge carries
// no colour of its own.
struct BadgeCase {
  const char* name;
  bool cci;
  std::vector<KLineEntity> candles;
  qint64 index;
  bool visible;
  int precision;
  std::vector<QString> texts;
  std::optional<double> alpha;
};

class SingleLineBadgeTest : public ::testing::TestWithParam<BadgeCase> {};

// The period is set to 2 for every row, which is where the "(2)" in the texts comes from.
TEST_P(SingleLineBadgeTest, ShowsOneEntry) {
  const BadgeCase& c = GetParam();
  ATRRenderer atr;
  CCIRenderer cci;
  SingleLineRenderer& renderer = c.cci ? static_cast<SingleLineRenderer&>(cci) : atr;
  ASSERT_TRUE(renderer.setPeriod(2));
  const auto badges = renderer.paneBadges(test::listOf(c.candles), c.index, c.visible, c.precision);
  std::vector<QString> texts;
  for (const auto& badge : badges) texts.push_back(badge.text);
  EXPECT_EQ(texts, c.texts) << c.name;
  // Rows outside the series end here, as there is no first badge to read.
  if (badges.empty()) return;
  EXPECT_EQ(badges[0].color.has_value(), c.alpha.has_value()) << c.name;
  if (c.alpha && badges[0].color) {
    // QColor stores alpha as an integer, so 0.45 need not come back exactly.
    EXPECT_NEAR(badges[0].color->alphaF(), *c.alpha, 0.01) << c.name;
  }
}

// Both true ranges are 0.0002, and so is their mean; at two decimals it would vanish.
const std::vector<KLineEntity> kSmall{hlc(0.0012, 0.0010, 0.0011), hlc(0.0013, 0.0011, 0.00125)};

// Grouped ATR averages two ranges of 2000. CCI at index 2 has typical prices 2 and 3, giving 0.5 /
// (0.015 x 0.5) = 66.67, and keeps two decimals although the row passes precision 8. Without a
// value, ATR gives up its colour while CCI keeps it, dimmed when hidden. Index 3 lies just past
// the three candles.
INSTANTIATE_TEST_SUITE_P(
    Rows, SingleLineBadgeTest,
    ::testing::Values(
        BadgeCase{"atr_at_the_price_precision", false, kAtrCandles, 2, true, 4, {"(2) 1.4000"}, 1.0},
        BadgeCase{"atr_grouped", false, {hlc(3000, 1000, 2000), hlc(4000, 2000, 3000)}, 1, true, 2, {"(2) 2,000.00"}, 1.0},
        // Small prices keep the value's own decimals rather than reading 0.00.
        BadgeCase{"atr_small_prices", false, kSmall, 1, false, 2, {"(2) 0.0002"}, 0.45},
        BadgeCase{"atr_absent_in_the_default_colour", false, kAtrCandles, 0, true, 2, {" --"}, std::nullopt},
        BadgeCase{"atr_outside", false, kAtrCandles, 3, true, 2, {}, std::nullopt},
        BadgeCase{"cci_two_decimals", true, kSteps, 2, true, 8, {"(2) 66.67"}, 1.0},
        BadgeCase{"cci_absent_in_its_colour", true, kSteps, 0, false, 2, {" --"}, 0.45}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleLineRendererTest, AFarLeftCandleBreaksTheLine) {
  CCIRenderer cci;
  // With period 1 each price is its own mean, so every value is 0 whatever the closes are.
  ASSERT_TRUE(cci.setPeriod(1));
  // Alternating typical prices keep CCI 0; the line runs across the pane.
  const std::vector<KLineEntity> candles = test::closeCandles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  cci.updateData(test::listOf(candles));
  QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    // Scrolled 2.5 candles: candle 0 lies more than a width left of the pane, candle 1 within it.
    cci.draw(painter, QRectF(0, 0, 100, 40), candles, {1, -1}, 0, 10, 2.5);
  }
  // In bounds from 1 to -1, zero falls halfway down the 40 px pane, at y 20; y 5 shows that no
  // stray segment crosses above it.
  EXPECT_NE(qAlpha(image.pixel(50, 20)), 0);
  EXPECT_EQ(qAlpha(image.pixel(50, 5)), 0);
  // Three candles cannot fill the default period of 9 and no list was handed over, so the row
  // where the line would run must stay transparent.
  CCIRenderer empty;
  QImage none(100, 40, QImage::Format_ARGB32_Premultiplied);
  none.fill(Qt::transparent);
  {
    QPainter painter(&none);
    empty.draw(painter, QRectF(0, 0, 100, 40), std::span<const KLineEntity>(candles).first(3), {1, -1}, 0, 10, 0);
  }
  for (int x = 0; x < 100; ++x) ASSERT_EQ(qAlpha(none.pixel(x, 20)), 0);
}

}  // namespace
}  // namespace kw
