/*
 * Checks DIF, DEA and their difference, the histogram, from the averages to the painted line.
 * computeLines is tested alone on short lists of closes, then through a renderer whose updateData
 * keeps the lines until its key changes. Bounds, badges, crosshair text and drawing follow. Many
 * expectations rest on when each line starts: DIF waits for the slow average to fill, and DEA for
 * enough DIFs after that.
 */
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"

#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr QRgb kUp = 0xFF34CE81;
constexpr QRgb kDown = 0xFFE02D2D;
using test::OptionalSeries;
const std::optional<double> no;

// The expected series run parallel to closes; leading empty entries mark candles before a line has
// enough data.
struct LinesCase {
  const char* name;
  std::vector<double> closes;
  int shortPeriod;
  int longPeriod;
  int signalPeriod;
  OptionalSeries dif;
  OptionalSeries dea;
  OptionalSeries macd;
};

class MacdLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(MacdLinesTest, MatchesTheHandComputedSeries) {
  const LinesCase& c = GetParam();
  const MACDRenderer::Lines lines = MACDRenderer::computeLines(test::closeCandles(c.closes), c.shortPeriod,
                                                               c.longPeriod, c.signalPeriod, MACDInputSource::close);
  EXPECT_TRUE(test::sameSeries(lines.dif, c.dif)) << c.name;
  EXPECT_TRUE(test::sameSeries(lines.dea, c.dea)) << c.name;
  EXPECT_TRUE(test::sameSeries(lines.macd, c.macd)) << c.name;
}

// In the first case the slow average runs 2, 2, 14/3, 38/9, so DIF ends at 4 - 38/9 = -2/9. DEA
// starts at (1 + 0) / 2 = 0.5 and goes on to 4/3 * 2/3 + 0.5 / 3 = 19/18. The histogram is DIF -
// DEA, not doubled: 4/3 - 19/18 = 5/18.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacdLinesTest,
    ::testing::Values(
        // Fast period 1 is the price; the slow average is seeded with mean(1, 3)
        // and goes on with a = 2/3; DEA is seeded with the mean of the first two DIFs.
        LinesCase{"seeded averages",
                  {1, 3, 2, 6, 4},
                  1,
                  2,
                  2,
                  {no, 1.0, 0.0, 4 / 3.0, -2 / 9.0},
                  {no, no, 0.5, 19 / 18.0, 11 / 54.0},
                  {no, no, -0.5, 5 / 18.0, -23 / 54.0}},
        LinesCase{"signal period 1 copies DIF", {1, 3, 2, 6}, 1, 2, 1, {no, 1.0, 0.0, 4 / 3.0},
                  {no, 1.0, 0.0, 4 / 3.0}, {no, 0.0, 0.0, 0.0}},
        LinesCase{"periods above the count", {1, 3, 2}, 2, 4, 2, {no, no, no}, {no, no, no}, {no, no, no}},
        LinesCase{"one candle", {5}, 1, 1, 1, {0.0}, {0.0}, {0.0}},
        LinesCase{"a NaN close ends every line", {1, 3, kNaN, 6, 4}, 1, 2, 1, {no, 1.0, no, no, no},
                  {no, 1.0, no, no, no}, {no, 0.0, no, no, no}}),
    [](const auto& info) { return test::caseName(info.param.name); });

// The slow average of 26 first fills at index 25, and nine DIFs from there reach index 33, so
// forty candles are enough to show both starts.
TEST(MacdRendererTest, DefaultsStartDifAt25AndDeaAt33) {
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  EXPECT_EQ(renderer.rendererType(), "MACDRenderer");
  EXPECT_FALSE(renderer.isMain());
  EXPECT_EQ(renderer.defaultPaneHeight(), 80);
  EXPECT_EQ(renderer.displayName(), "Moving Average Convergence Divergence");
  EXPECT_EQ(renderer.shortName(), std::nullopt);
  EXPECT_EQ(std::tuple(renderer.shortPeriod(), renderer.longPeriod(), renderer.signalPeriod()), std::tuple(12, 26, 9));
  EXPECT_EQ(renderer.inputSource(), MACDInputSource::close);
  EXPECT_EQ(renderer.difColor(), QColor::fromRgba(0xFF2196F3));
  EXPECT_EQ(renderer.deaColor(), QColor::fromRgba(0xFFFF9800));

  renderer.updateData(test::listOf(test::randomWalk(40, 3)));
  const MACDRenderer::Lines& lines = renderer.lines();
  EXPECT_FALSE(lines.dif[24].has_value());
  EXPECT_TRUE(lines.dif[25].has_value());
  EXPECT_FALSE(lines.dea[32].has_value());
  EXPECT_TRUE(lines.dea[33].has_value());
  EXPECT_TRUE(lines.macd[33].has_value());
}

// Thirty candles give DIF from index 25 on but no DEA or histogram, which need index 33. The
// expected bounds are therefore DIF's own extremes, and a range reaching past either end of the
// list is cut to it.
TEST(MacdRendererTest, BoundsTakeTheShownLinesAndTheHistogram) {
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  const KLineList thirty = test::listOf(test::randomWalk(30, 5));
  renderer.updateData(thirty);
  double low = 1e300;
  double high = -1e300;
  for (const auto& v : renderer.lines().dif) {
    if (v) low = std::min(low, *v), high = std::max(high, *v);
  }
  EXPECT_EQ(renderer.boundsForRange(0, 30), (JovPriceBounds{high, low}));
  EXPECT_EQ(renderer.boundsForRange(-10, 100), (JovPriceBounds{high, low}));
  // Candles 0 to 24 come before the first DIF, so there is nothing to bound.
  EXPECT_EQ(renderer.boundsForRange(0, 25), std::nullopt);
  EXPECT_EQ(renderer.boundsForRange(30, 5), std::nullopt);
  EXPECT_EQ(renderer.computeBounds(*thirty), (JovPriceBounds{high, low}));
  // With DIF hidden, the lines still shown have no values in this list.
  renderer.setShowDIF(false);
  EXPECT_EQ(renderer.boundsForRange(0, 30), std::nullopt);

  MACDRenderer fresh(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  fresh.updateData(test::listOf(test::randomWalk(20, 5)));
  EXPECT_EQ(fresh.boundsForRange(0, 20), std::nullopt);
  // A list of another length is computed on its own.
  EXPECT_EQ(fresh.computeBounds(*thirty), (JovPriceBounds{high, low}));
}

struct CacheCase {
  const char* name;
  test::CandleChange change;
  // Runs between the two updateData calls; an empty function means the settings stay as they are.
  std::function<void(MACDRenderer&)> tweak;
  bool recomputes;
};

class MacdCacheTest : public ::testing::TestWithParam<CacheCase> {};

TEST_P(MacdCacheTest, RecomputesExactlyWhenItsKeyChanges) {
  const CacheCase& c = GetParam();
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  test::MutableList data = test::MutableList::walk(60, 9);
  renderer.updateData(data.list());
  const OptionalSeries before = renderer.lines().macd;
  const KLineList next = test::changed(data, c.change);
  if (c.tweak) c.tweak(renderer);
  renderer.updateData(next);
  // Computed with the settings as they stand after the tweak, so the source and period rows
  // compare with the new values and not the defaults.
  const MACDRenderer::Lines expected = MACDRenderer::computeLines(*next, renderer.shortPeriod(), renderer.longPeriod(),
                                                                  renderer.signalPeriod(), renderer.inputSource());
  if (c.recomputes) {
    EXPECT_NE(renderer.lines().macd, before) << c.name;
    EXPECT_EQ(renderer.lines().macd, expected.macd) << c.name;
  } else {
    EXPECT_EQ(renderer.lines().macd, before) << c.name;
  }
}

using test::CandleChange;

// The key covers the settings as well as the data: the last two rows leave the candles alone and
// change just the source or a period. A rewritten older candle isn't part of it and needs
// markDirty.
INSTANTIATE_TEST_SUITE_P(
    Rows, MacdCacheTest,
    ::testing::Values(
        // The forming candle's tick shows at once.
        CacheCase{"newest_close", CandleChange::newestClose, {}, true},
        CacheCase{"appended", CandleChange::appended, {}, true},
        CacheCase{"same_length_new_list", CandleChange::sameLengthNewList, {}, true},
        CacheCase{"older_rewrite_unseen", CandleChange::olderRewrite, {}, false},
        CacheCase{"mark_dirty", CandleChange::olderRewrite, [](MACDRenderer& r) { r.markDirty(); }, true},
        CacheCase{"source", CandleChange::none, [](MACDRenderer& r) { r.setInputSource(MACDInputSource::high); }, true},
        CacheCase{"period", CandleChange::none, [](MACDRenderer& r) { r.setSignalPeriod(4); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MacdRendererTest, PeriodsBelowOneAreRefused) {
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  for (const int period : {0, -1}) {
    EXPECT_FALSE(renderer.setShortPeriod(period));
    EXPECT_FALSE(renderer.setLongPeriod(period));
    EXPECT_FALSE(renderer.setSignalPeriod(period));
  }
  EXPECT_EQ(std::tuple(renderer.shortPeriod(), renderer.longPeriod(), renderer.signalPeriod()), std::tuple(12, 26, 9));
  // The longest period there is: the slow average never fills, and nothing overflows.
  EXPECT_TRUE(renderer.setLongPeriod(std::numeric_limits<int>::max()));
  // Forty fits into the hundred candles, so the fast average does fill, and it is the slow one
  // alone that keeps DIF, and with it the bounds, from existing.
  EXPECT_TRUE(renderer.setShortPeriod(40));
  renderer.updateData(test::listOf(test::randomWalk(100, 1)));
  EXPECT_EQ(renderer.boundsForRange(0, 100), std::nullopt);
}

// Empty texts mean no badges at all; an empty histogramColor means the last badge's colour isn't
// checked.
struct BadgeCase {
  const char* name;
  std::vector<double> closes;
  qint64 index;
  bool visible;
  std::vector<QString> texts;
  std::optional<QRgb> histogramColor;
};

class MacdBadgeTest : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(MacdBadgeTest, ShowsPeriodsLinesAndHistogram) {
  const BadgeCase& c = GetParam();
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  ASSERT_TRUE(renderer.setShortPeriod(1));
  ASSERT_TRUE(renderer.setLongPeriod(2));
  ASSERT_TRUE(renderer.setSignalPeriod(2));
  const std::vector<IndicatorBadgeValue> badges = renderer.paneBadges(test::listOf(test::closeCandles(c.closes)),
                                                                      c.index, c.visible, 2);
  std::vector<QString> texts;
  for (const IndicatorBadgeValue& badge : badges) texts.push_back(badge.text);
  EXPECT_EQ(texts, c.texts) << c.name;
  // Leaves before badges[0], which doesn't exist when the index lies outside the list.
  if (texts.empty()) return;
  // The first badge is the label with the periods and carries no colour of its own, so the alpha
  // loop starts at 1.
  EXPECT_EQ(badges[0].color, std::nullopt);
  const double alpha = c.visible ? 1.0 : 0.45;
  for (size_t i = 1; i < badges.size(); ++i) EXPECT_NEAR(badges[i].color->alphaF(), alpha, 0.01) << c.name;
  if (c.histogramColor) {
    // rgb() drops the alpha, so a dimmed badge still compares equal to the full colour.
    EXPECT_EQ(badges.back().color->rgb(), QColor::fromRgba(*c.histogramColor).rgb()) << c.name;
  }
}

// A close of 4.25 has two decimals, so DIF 4.25 - 4.3889 shows as -0.14 instead of being cut to
// zero. In halves_round_away DEA is 0.5 and the histogram -0.5, which become 1 and -1 before two
// decimals are added. Before DEA starts, its badge shows dashes and the histogram has none.
INSTANTIATE_TEST_SUITE_P(
    Rows, MacdBadgeTest,
    ::testing::Values(
        // Values are cut to the close's decimals (whole closes: none) before the precision.
        // -0.22, 0.20 and -0.43 cut to no decimals: all zero, so the bar's badge is up.
        BadgeCase{"cut_to_whole", {1, 3, 2, 6, 4}, 4, true, {"(1,2,2)", "0.00", "0.00", "0.00"}, kUp},
        BadgeCase{"decimals_of_the_close", {1, 3, 2, 6, 4.25}, 4, true, {"(1,2,2)", "-0.14", "0.26", "-0.40"}, kDown},
        BadgeCase{"halves_round_away", {1, 3, 2, 6}, 2, false, {"(1,2,2)", "0.00", "1.00", "-1.00"}, kDown},
        BadgeCase{"before_dea", {1, 3, 2, 6}, 1, true, {"(1,2,2)", "1.00", "--"}, std::nullopt},
        BadgeCase{"outside", {1, 3, 2, 6}, 7, true, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Twenty candles can't fill the slow average of 26, so both lines read as dashes and no fourth
// badge follows.
TEST(MacdRendererTest, TooFewCandlesBadgeDashesWithoutAHistogram) {
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  std::vector<QString> texts;
  for (const auto& badge : renderer.paneBadges(test::listOf(test::randomWalk(20, 2)), 19, true, 2)) {
    texts.push_back(badge.text);
  }
  EXPECT_EQ(texts, (std::vector<QString>{"(12,26,9)", "--", "--"}));
  EXPECT_TRUE(renderer.paneBadges(nullptr, 0, true, 2).empty());
}

// Signal period 1 makes DEA a copy of DIF, so their difference is exactly zero, and zero takes the
// up colour.
TEST(MacdRendererTest, AZeroHistogramIsBadgedUp) {
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  ASSERT_TRUE(renderer.setShortPeriod(1));
  ASSERT_TRUE(renderer.setLongPeriod(2));
  ASSERT_TRUE(renderer.setSignalPeriod(1));
  const auto badges = renderer.paneBadges(test::listOf(test::closeCandles({1, 3, 2})), 2, true, 2);
  ASSERT_EQ(badges.size(), 4u);
  EXPECT_EQ(badges[3].text, "0.00");
  EXPECT_EQ(badges[3].color->rgb(), QColor::fromRgba(kUp).rgb());
}

TEST(MacdRendererTest, CrosshairUsesThePaintersDecimals) {
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  // The first argument sets the decimals. y 30 of 40 px is three quarters of the way from 2 to -2,
  // so -1 with three of them.
  EXPECT_EQ(renderer.crosshairValue(3, {2, -2}, QRectF(0, 0, 10, 40), 30)->text, "-1.000");
  // A y above the pane is held to its top edge and reads the upper bound; a pane without height
  // has no value to give.
  EXPECT_EQ(renderer.crosshairValue(0, {2, -2}, QRectF(0, 0, 10, 40), -5)->text, "2");
  EXPECT_EQ(renderer.crosshairValue(2, {2, -2}, QRectF(0, 0, 10, 0), 0), std::nullopt);
}

// Equal bounds leave no range to scale by, so a plain division would break. A value at the bound
// must land on the top row, and the middle of the pane must stay empty.
TEST(MacdRendererTest, AFlatRangeDrawsValuesAtTheBoundOnThePaneTop) {
  MACDRenderer renderer(QColor::fromRgba(kUp), QColor::fromRgba(kDown));
  ASSERT_TRUE(renderer.setShortPeriod(1));
  ASSERT_TRUE(renderer.setLongPeriod(1));
  ASSERT_TRUE(renderer.setSignalPeriod(1));
  // DEA would also be 0 and could cover DIF's line, which the colour check at the end samples.
  renderer.setShowDEA(false);
  // DIF is 0 everywhere; with bounds (0, 0) it sits on the top row.
  const std::vector<KLineEntity> candles = test::closeCandles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  renderer.updateData(test::listOf(candles));
  QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    renderer.draw(painter, QRectF(0, 0, 100, 50), candles, {0, 0}, 0, 10, 0);
  }
  EXPECT_NE(qAlpha(image.pixel(50, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(50, 25)), 0);
  EXPECT_EQ(QColor(image.pixel(50, 0)).rgb(), QColor::fromRgba(0xFF2196F3).rgb());
}

}  // namespace
}  // namespace kw
