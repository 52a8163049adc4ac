/*
 * Exercises the behaviour that PeriodLinesRenderer shares between indicators, using the RSI and
 * MFI renderers as its concrete kinds. One table checks when cached lines are recomputed, and
 * other tests check how the lists of periods, colours and enabled flags are kept in step. The rest
 * covers badge texts, the fixed bounds with the crosshair value, and painting into a small image.
 * Several tests skip updateData on purpose, since paneBadges and draw can also work from the
 * candles they are given.
 */
#include "jov_view_chart/indicators/sub_panes/period_lines_renderer.h"

#include "jov_view_chart/indicators/sub_panes/mfi_renderer.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicators/sub_panes/oscillator_fixtures.h"
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kw {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Make = std::function<std::unique_ptr<PeriodLinesRenderer>()>;

// The rows hold these factories rather than renderers, so each test can build two separate
// instances of the same kind, one with a cache and one without.
std::unique_ptr<PeriodLinesRenderer> makeRsi() { return std::make_unique<RSIRenderer>(); }
std::unique_ptr<PeriodLinesRenderer> makeMfi() { return std::make_unique<MFIRenderer>(); }

using test::CandleChange;

struct CacheCase {
  const char* name;
  Make make;
  CandleChange change;
  bool markDirty;
  bool recomputes;
};

class PeriodLinesCacheTest : public ::testing::TestWithParam<CacheCase> {};

// Each row changes the candles one way and checks whether the cached lines
// follow: a stale line equals the one computed before the change.
TEST_P(PeriodLinesCacheTest, RecomputesExactlyWhenItsKeyChanges) {
  const CacheCase& c = GetParam();
  const std::unique_ptr<PeriodLinesRenderer> renderer = c.make();
  // This renderer sees nothing but the final list, so its lines show what a computation without an
  // earlier cache gives.
  const std::unique_ptr<PeriodLinesRenderer> fresh = c.make();
  test::MutableList data = test::MutableList::walk(60);
  renderer->updateData(data.list());
  // Plain auto makes a copy here, which keeps the old lines available after the second update.
  const auto before = renderer->series();
  const KLineList next = test::changed(data, c.change);
  if (c.markDirty) renderer->markDirty();
  renderer->updateData(next);
  fresh->updateData(next);
  if (c.recomputes) {
    EXPECT_NE(renderer->series(), before) << c.name;
    EXPECT_EQ(renderer->series(), fresh->series()) << c.name;
  } else {
    EXPECT_EQ(renderer->series(), before) << c.name;
  }
}

// The newest-candle rows edit the same list in place, so its pointer and length cannot reveal the
// change. The same-length rows keep the count and the newest candle, so there the list itself must
// be told apart. In the mark_dirty rows, scaling prices by 1.5 leaves RSI and MFI ratios as they
// were apart from rounding; what clearly moves is the step into the untouched last candle. The row
// names are used as test names directly, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, PeriodLinesCacheTest,
    ::testing::Values(CacheCase{"rsi_newest_close", makeRsi, CandleChange::newestClose, false, true},
                      CacheCase{"mfi_newest_close", makeMfi, CandleChange::newestClose, false, true},
                      // RSI reads no volume, so a volume tick keeps its lines.
                      CacheCase{"rsi_newest_volume", makeRsi, CandleChange::newestVolume, false, false},
                      CacheCase{"mfi_newest_volume", makeMfi, CandleChange::newestVolume, false, true},
                      CacheCase{"rsi_appended", makeRsi, CandleChange::appended, false, true},
                      CacheCase{"mfi_appended", makeMfi, CandleChange::appended, false, true},
                      CacheCase{"rsi_same_length_new_list", makeRsi, CandleChange::sameLengthNewList, false, true},
                      CacheCase{"mfi_same_length_new_list", makeMfi, CandleChange::sameLengthNewList, false, true},
                      // A rewrite of older candles in place goes unseen until markDirty.
                      CacheCase{"rsi_older_rewrite", makeRsi, CandleChange::olderRewrite, false, false},
                      CacheCase{"mfi_older_rewrite", makeMfi, CandleChange::olderRewrite, false, false},
                      CacheCase{"rsi_mark_dirty", makeRsi, CandleChange::olderRewrite, true, true},
                      CacheCase{"mfi_mark_dirty", makeMfi, CandleChange::olderRewrite, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeriodLinesRendererTest, ANewPeriodRecomputesAndPeriodsBelowOneAreRefused) {
  RSIRenderer renderer;
  const KLineList candles = test::MutableList::walk(30).list();
  renderer.updateData(candles);
  EXPECT_TRUE(renderer.setPeriods({2, 5000}));
  // The list is the same as before, so the new lines can only come from the changed periods.
  renderer.updateData(candles);
  EXPECT_EQ(renderer.series()[0], RSIRenderer::valuesFor(*candles, 2));
  // Period 5,000 over 30 candles: one value, at the last candle.
  EXPECT_TRUE(renderer.series()[1].back().has_value());
  EXPECT_FALSE(renderer.series()[1][28].has_value());
  // One bad entry refuses the whole list: {6, 0} does not set 6 either, and the periods stay {2,
  // 5000}.
  for (const std::vector<int>& refused : {std::vector<int>{0}, {-3}, {6, 0}}) {
    EXPECT_FALSE(renderer.setPeriods(refused));
    EXPECT_EQ(renderer.periods(), (std::vector<int>{2, 5000}));
  }
}

TEST(PeriodLinesRendererTest, NormalizeBringsTheListsIntoAgreement) {
  RSIRenderer renderer;
  ASSERT_TRUE(renderer.setPeriods({5, 10}));
  // An empty colour list is replaced by the defaults, while the single flag false is filled up to
  // two flags with false.
  renderer.setColors({});
  renderer.setEnabled({false});
  renderer.normalize();
  EXPECT_EQ(renderer.colors(), RSIRenderer::defaultColors());
  EXPECT_EQ(renderer.enabled(), (std::vector<bool>{false, false}));

  // One colour for two periods is repeated, and four flags for two periods are cut to two.
  renderer.setColors({Qt::red});
  renderer.setEnabled({true, true, true, true});
  renderer.normalize();
  EXPECT_EQ(renderer.colors(), (std::vector<QColor>{Qt::red, Qt::red}));
  EXPECT_EQ(renderer.enabled(), (std::vector<bool>{true, true}));

  // Empty periods must be replaced by the defaults before the other lists are sized, because the
  // expected lengths follow the restored three periods. The third flag was cut off earlier, so it
  // comes back as false, not true.
  ASSERT_TRUE(renderer.setPeriods({}));
  renderer.normalize();
  EXPECT_EQ(renderer.periods(), RSIRenderer::defaultPeriods());
  EXPECT_EQ(renderer.colors(), (std::vector<QColor>{Qt::red, Qt::red, Qt::red}));
  EXPECT_EQ(renderer.enabled(), (std::vector<bool>{true, true, false}));
}

struct BadgeCase {
  const char* name;
  std::vector<double> closes;
  qint64 index;
  bool visible;
  int precision;
  std::vector<QString> texts;
};

class PeriodLinesBadgeTest : public ::testing::TestWithParam<BadgeCase> {};

// The middle period is disabled, so the expected texts name periods 2 and 6 only, in the order of
// the periods.
TEST_P(PeriodLinesBadgeTest, ShowsEachEnabledLine) {
  const BadgeCase& c = GetParam();
  RSIRenderer renderer;
  ASSERT_TRUE(renderer.setPeriods({2, 3, 6}));
  renderer.setEnabled({true, false, true});
  const KLineList candles = test::listOf(test::closeCandles(c.closes));
  const std::vector<IndicatorBadgeValue> badges = renderer.paneBadges(candles, c.index, c.visible, c.precision);
  std::vector<QString> texts;
  for (const IndicatorBadgeValue& badge : badges) texts.push_back(badge.text);
  EXPECT_EQ(texts, c.texts) << c.name;
  const double alpha = c.visible ? 1.0 : 0.45;
  for (const IndicatorBadgeValue& badge : badges) EXPECT_NEAR(badge.color->alphaF(), alpha, 0.01) << c.name;
  // The disabled line is still computed and cached.
  EXPECT_EQ(renderer.series().size(), 3u);
}

// In the first row period 2 gives 41.67 at the last candle, which becomes 41.7 and prints as
// 41.70. Period 6 has just four price changes there, with gains 1 + 2 = 3 and losses 1 + 1.5 =
// 2.5, so 3 / 5.5 gives 54.55, then 54.5 and 54.50. A position without a value still gets a badge
// with "--".
INSTANTIATE_TEST_SUITE_P(
    Rows, PeriodLinesBadgeTest,
    ::testing::Values(
        // Cut to the close's own decimals (1.5: one), then shown at the precision.
        BadgeCase{"cut_to_the_close_decimals", {1, 2, 1, 3, 1.5}, 4, true, 2, {"(2) 41.70", "(6) 54.50"}},
        BadgeCase{"whole_closes_cut_to_whole", {1, 2, 1, 3, 2}, 4, true, 2, {"(2) 50.00", "(6) 60.00"}},
        BadgeCase{"before_the_line_starts", {1, 2, 1, 3, 2}, 1, true, 2, {"(2) --", "(6) --"}},
        BadgeCase{"outside_the_list", {1, 2, 1, 3, 2}, 9, false, 2, {"(2) --", "(6) --"}},
        BadgeCase{"hidden_instance", {1, 2, 1, 3, 2}, 4, false, 0, {"(2) 50", "(6) 60"}},
        BadgeCase{"nan_close", {1, 2, 1, kNaN, 2}, 4, true, 2, {"(2) --", "(6) --"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without candles there is not even a "--" badge, unlike an index outside a filled list.
TEST(PeriodLinesRendererTest, NoCandlesGiveNoBadgesAndNoValues) {
  MFIRenderer renderer;
  EXPECT_TRUE(renderer.paneBadges(nullptr, 0, true, 2).empty());
  EXPECT_TRUE(renderer.paneBadges(test::listOf({}), 0, true, 2).empty());
  EXPECT_TRUE(renderer.valuesAt(0, nullptr).empty());
}

// The bounds are 100 and 0 even for an empty list. The pane spans y 20 to 100, so y 21 reads 100 -
// 1 / 80 * 100 = 98.75, and positions above or below the pane are held at 100 and 0. The text has
// two decimals although 6 is passed first.
TEST(PeriodLinesRendererTest, BoundsAreFixedAndTheCrosshairReadsThePane) {
  MFIRenderer renderer;
  EXPECT_EQ(renderer.computeBounds({}), (JovPriceBounds{100, 0}));
  const QRectF pane(0, 20, 50, 80);
  struct Row {
    double y;
    const char* text;
  };
  for (const Row& row : {Row{20, "100.00"}, Row{60, "50.00"}, Row{100, "0.00"}, Row{-50, "100.00"},
                         Row{400, "0.00"}, Row{21, "98.75"}}) {
    const auto value = renderer.crosshairValue(6, {100, 0}, pane, row.y);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text, row.text) << row.y;
    EXPECT_EQ(value->value, std::nullopt);
  }
  // A pane of height 0 has no scale to read from, so the result is empty instead of a division by
  // 0.
  EXPECT_EQ(renderer.crosshairValue(2, {100, 0}, QRectF(0, 20, 50, 0), 20), std::nullopt);
}

class PeriodLinesDrawTest : public ::testing::Test {
 protected:
  // start is passed twice, as the index of the first visible candle in the whole list and as the
  // last argument, so a tail of the list still begins at the left edge of the image.
  QImage paint(PeriodLinesRenderer& renderer, const std::vector<KLineEntity>& visible, qint64 start = 0) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.draw(painter, QRectF(0, 0, 100, 100), visible, {100, 0}, start, 10, double(start));
    return image;
  }
  static int paintedRows(const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) rows += qAlpha(image.pixel(x, y)) != 0;
    return rows;
  }
};

TEST_F(PeriodLinesDrawTest, HundredLiesOnThePaneTopAndZeroOnItsBottom) {
  struct Row {
    std::vector<double> closes;
    int paintedY;
    int emptyY;
  };
  // Rising closes hold the RSI at 100 and falling ones at 0. Checking the opposite edge as well
  // would catch a flipped axis or a line drawn over the full height.
  for (const Row& row : {Row{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 99}, Row{{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 99, 0}}) {
    RSIRenderer renderer;
    ASSERT_TRUE(renderer.setPeriods({2}));
    // After setPeriods({2}) this brings the colours and flags into line with the single period
    // before drawing.
    renderer.normalize();
    const QImage image = paint(renderer, test::closeCandles(row.closes));
    EXPECT_NE(qAlpha(image.pixel(50, row.paintedY)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, row.emptyY)), 0);
  }
}

// Column 50 lies where ten candles would have values, so an empty column there comes from the
// disabled flags. The NaN and empty lists use a renderer with its default flags, so there the
// missing values alone keep the image blank.
TEST_F(PeriodLinesDrawTest, DisabledLinesAndAbsentValuesDrawNothing) {
  RSIRenderer renderer;
  renderer.setEnabled({false, false, false});
  EXPECT_EQ(paintedRows(paint(renderer, test::closeCandles({1, 2, 3, 2, 1, 2, 3, 4, 3, 2})), 50), 0);
  RSIRenderer nan;
  EXPECT_EQ(paintedRows(paint(nan, test::closeCandles({kNaN, kNaN, kNaN, kNaN})), 15), 0);
  EXPECT_EQ(paintedRows(paint(nan, {}), 15), 0);
}

TEST_F(PeriodLinesDrawTest, TheCachedSeriesIsIndexedByTheWholeList) {
  // From the whole list the first visible candles already have values; a
  // series computed from the visible slice alone would start two candles later.
  std::vector<double> closes;
  // Closes climb from 10 to 19 and then fall from 18 to 9, so the tail taken from index 10 starts
  // just after the peak.
  for (int i = 0; i < 20; ++i) closes.push_back(i < 10 ? 10 + i : 28 - i);
  const std::vector<KLineEntity> candles = test::closeCandles(closes);
  RSIRenderer renderer;
  ASSERT_TRUE(renderer.setPeriods({2}));
  renderer.normalize();
  // The cache is filled from all 20 candles, and draw then gets the last ten with start 10. Column
  // 6 belongs to the first visible candle, which has a value because the candles before it were
  // counted.
  renderer.updateData(test::listOf(candles));
  const std::vector<KLineEntity> tail(candles.begin() + 10, candles.end());
  const QImage image = paint(renderer, tail, 10);
  EXPECT_GT(paintedRows(image, 6), 0);

  // With no updateData, the lines come from the ten tail candles alone. Period 2 has its first
  // value at the third of them, so column 6 stays empty.
  RSIRenderer sliceOnly;
  ASSERT_TRUE(sliceOnly.setPeriods({2}));
  sliceOnly.normalize();
  EXPECT_EQ(paintedRows(paint(sliceOnly, tail, 10), 6), 0);
}

}  // namespace
}  // namespace kw
