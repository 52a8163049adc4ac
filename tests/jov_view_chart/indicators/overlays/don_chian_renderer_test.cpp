/*
 * Tests the Donchian channel: the highest high, the lowest low and their midpoint over a trailing
 * window. computeChannel() is checked against hand-worked cases and against a plain rescan of
 * every window on seeded walks. The cache tests then go through updateData() and channel(),
 * showing which changes to a list are picked up and which wait for markDirty(). Badges and drawing
 * are tested last, with candles handed directly to the renderer.
 */
#include "jov_view_chart/indicators/overlays/don_chian_renderer.h"

#include "jov_view_chart/indicator_fixtures.h"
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
// An absent value for the expected series, short enough to keep the table's columns readable.
const std::optional<double> no;

// The open is set to the low and the last two fields are fixed, so a case varies just the low,
// high and close.
KLineEntity span(double low, double high, double close) { return {low, high, low, close, 1, 0}; }

// The expected series run parallel to the candles, one entry for each.
struct ChannelCase {
  const char* name;
  std::vector<KLineEntity> candles;
  int period;
  OptionalSeries upper;
  OptionalSeries middle;
  OptionalSeries lower;
};

class DonChianChannelTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(DonChianChannelTest, MatchesTheHandComputedChannel) {
  const ChannelCase& c = GetParam();
  const DonChianRenderer::Channel channel = DonChianRenderer::computeChannel(c.candles, c.period);
  EXPECT_TRUE(test::sameSeries(channel.upper, c.upper)) << c.name;
  EXPECT_TRUE(test::sameSeries(channel.middle, c.middle)) << c.name;
  EXPECT_TRUE(test::sameSeries(channel.lower, c.lower)) << c.name;
}

// With period 2 in the second case, the high 30 covers candles 1 and 2, whose middle is (30 + 4) /
// 2 = 17. At candle 3 it has left, giving (12 + 6) / 2 = 9. NaN and infinity differ: a NaN high is
// skipped while the same candle's low still counts, but an infinite low blanks all three lines
// until it leaves the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, DonChianChannelTest,
    ::testing::Values(
        ChannelCase{"one candle", {span(10, 20, 15)}, 20, {20.0}, {15.0}, {10.0}},
        // A new high holds for the period, then leaves the window.
        ChannelCase{"a high holds for the period",
                    {span(5, 10, 7), span(4, 30, 7), span(6, 12, 7), span(7, 11, 7)},
                    2,
                    {10.0, 30.0, 30.0, 12.0},
                    {7.5, 17.0, 17.0, 9.0},
                    {5.0, 4.0, 4.0, 6.0}},
        ChannelCase{"period 1 is the candle itself", {span(1, 3, 2), span(2, 8, 2)}, 1, {3.0, 8.0}, {2.0, 5.0},
                    {1.0, 2.0}},
        ChannelCase{"a NaN high is left out", {span(1, 3, 2), span(2, kNaN, 2), span(2, 4, 3)}, 2, {3.0, 3.0, 4.0},
                    {2.0, 2.0, 3.0}, {1.0, 1.0, 2.0}},
        ChannelCase{"an infinite low reads absent while in the window",
                    {span(1, 3, 2), span(-kInf, 4, 2), span(2, 4, 3), span(2, 5, 3)},
                    2,
                    {3.0, no, no, 5.0},
                    {2.0, no, no, 3.5},
                    {1.0, no, no, 2.0}},
        ChannelCase{"no candles", {}, 20, {}, {}, {}}),
    [](const auto& info) { return test::caseName(info.param.name); });

TEST(DonChianRendererTest, WindowsMatchTheLiteralScanOnSeededWalks) {
  for (const std::uint32_t seed : {1u, 2u}) {
    const std::vector<KLineEntity> candles = test::randomWalk(200, seed);
    // Covers the single-candle window, one exactly as long as the 200 candles, and one that never
    // fills.
    for (const int period : {1, 5, 20, 200, 5000}) {
      const DonChianRenderer::Channel channel = DonChianRenderer::computeChannel(candles, period);
      for (size_t i = 0; i < candles.size(); ++i) {
        // Candle 5 with period 20 uses 0..5; candle 25 uses 6..25.
        double high = -kInf;
        double low = kInf;
        // The comparison comes before the subtraction because the unsigned difference would wrap
        // for early candles.
        for (size_t w = i + 1 >= size_t(period) ? i + 1 - size_t(period) : 0; w <= i; ++w) {
          high = std::max(high, candles[w].high);
          low = std::min(low, candles[w].low);
        }
        // Exact equality is fair here: a maximum or minimum picks one of the inputs, so no
        // rounding builds up.
        ASSERT_EQ(channel.upper[i], high) << period << " " << i;
        ASSERT_EQ(channel.lower[i], low) << period << " " << i;
        ASSERT_EQ(channel.middle[i], (high + low) / 2) << period << " " << i;
      }
    }
  }
}

TEST(DonChianRendererTest, StartsWithItsDefaultsAndRefusesPeriodsBelowOne) {
  DonChianRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), "DonChianRenderer");
  EXPECT_TRUE(renderer.isMain());
  EXPECT_EQ(renderer.defaultPaneHeight(), 0);
  EXPECT_EQ(renderer.displayName(), "Donchian Channel");
  EXPECT_EQ(renderer.period(), 20);
  EXPECT_EQ(renderer.upperColor(), QColor::fromRgba(0xFFF44336));
  EXPECT_EQ(renderer.lowerColor(), QColor::fromRgba(0xFF4CAF50));
  EXPECT_EQ(renderer.middleColor(), QColor::fromRgba(0xFFFFEB3B));
  EXPECT_EQ(renderer.lineWidth(), 1.2);
  for (const int bad : {0, -1}) EXPECT_FALSE(renderer.setPeriod(bad));
  EXPECT_EQ(renderer.period(), 20);
  // Periods have a lower limit of 1, but 5001 is accepted as it stands.
  EXPECT_TRUE(renderer.setPeriod(5001));
  EXPECT_EQ(renderer.period(), 5001);
}

using CacheCase = test::CacheRow;

class DonChianCacheTest : public ::testing::TestWithParam<CacheCase> {};

// Loads a list, applies one change and loads the result. The channel must then equal either a
// fresh computation or the values held before.
TEST_P(DonChianCacheTest, RecomputesExactlyWhenItsKeyChanges) {
  const CacheCase& c = GetParam();
  DonChianRenderer renderer;
  test::MutableList data = test::MutableList::walk(60, 6);
  // The newest candle sets the channel's high, so a change of its close shows in the middle line.
  data.candles->back().high = 1000;
  renderer.updateData(data.list());
  // Taken as copies, since the next updateData() may replace the series that channel() returns.
  const OptionalSeries before = renderer.channel().lower;
  const OptionalSeries beforeUpper = renderer.channel().upper;
  const KLineList next = test::changed(data, c.change);
  // Has to come between the change and the second update, or the older rewrite would stay unseen.
  if (c.markDirty) renderer.markDirty();
  renderer.updateData(next);
  // The 20 is the renderer's default period, which this test never changes.
  const DonChianRenderer::Channel expected = DonChianRenderer::computeChannel(*next, 20);
  if (c.recomputes) {
    EXPECT_EQ(renderer.channel().lower, expected.lower) << c.name;
    EXPECT_EQ(renderer.channel().upper, expected.upper) << c.name;
  } else {
    EXPECT_EQ(renderer.channel().lower, before) << c.name;
    EXPECT_EQ(renderer.channel().upper, beforeUpper) << c.name;
  }
  // Guards the recomputing rows against passing by chance: if the change altered neither line, a
  // stale cache would equal the fresh result too.
  EXPECT_TRUE(!c.recomputes || renderer.channel().lower != before || renderer.channel().upper != beforeUpper)
      << c.name;
}

using test::CandleChange;

// The last two rows make the same older rewrite and differ only in markDirty, so they isolate its
// effect.
INSTANTIATE_TEST_SUITE_P(Rows, DonChianCacheTest,
                         ::testing::Values(CacheCase{"appended", CandleChange::appended, false, true},
                                           CacheCase{"same_length_new_list", CandleChange::sameLengthNewList, false, true},
                                           CacheCase{"older_rewrite_unseen", CandleChange::olderRewrite, false, false},
                                           CacheCase{"mark_dirty", CandleChange::olderRewrite, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DonChianRendererTest, ALiveHighOfTheNewestCandleShowsAtOnce) {
  DonChianRenderer renderer;
  auto candles = std::make_shared<std::vector<KLineEntity>>(test::randomWalk(30, 2));
  renderer.updateData(candles);
  // Changes the newest candle in place, with the same list and count. Unlike a rewrite of an older
  // candle, this must show without markDirty().
  candles->back().high = 500;
  renderer.updateData(candles);
  EXPECT_EQ(renderer.channel().upper.back(), 500.0);
}

TEST(DonChianRendererTest, BadgesReadUpMiddleAndDown) {
  DonChianRenderer renderer;
  const KLineList candles = test::listOf({span(41020.5, 41980, 41500.25)});
  // Checks each badge's opacity while collecting the texts: 1.0 when visible, 0.45 when hidden.
  const auto texts = [&](qint64 index, bool visible, int precision) {
    std::vector<QString> out;
    for (const auto& badge : renderer.mainBadges(candles, index, visible, precision)) {
      out.push_back(badge.text);
      EXPECT_NEAR(badge.color->alphaF(), visible ? 1.0 : 0.45, 0.01);
    }
    return out;
  };
  EXPECT_EQ(texts(0, true, 2), (std::vector<QString>{"UP 41,980.00", "MB 41,500.25", "DN 41,020.50"}));
  // Precision 0 does not cut the decimals a price has: 41,500.25 keeps both, and 41,980 merely
  // loses its padding zeros.
  EXPECT_EQ(texts(0, false, 0), (std::vector<QString>{"UP 41,980", "MB 41,500.25", "DN 41,020.5"}));
  EXPECT_TRUE(texts(1, true, 2).empty());
  EXPECT_TRUE(renderer.mainBadges(nullptr, 0, true, 2).empty());
  // The middle 1.5625 cut to the close's own decimals (one) before the precision.
  const KLineList odd = test::listOf({span(1, 2.125, 1.5)});
  // The close 1.5 has one decimal, so (2.125 + 1) / 2 = 1.5625 becomes 1.6.
  EXPECT_EQ(renderer.mainBadges(odd, 0, true, 0)[1].text, "MB 1.6");
  const KLineList broken = test::listOf({span(kNaN, kNaN, 1)});
  // With the only high and low NaN there is no channel, yet the badge remains and shows dashes.
  EXPECT_EQ(renderer.mainBadges(broken, 0, true, 2)[0].text, "UP --");
}

TEST(DonChianRendererTest, DrawsTheThreeLinesOnlyOnAPaneWithHeight) {
  DonChianRenderer renderer;
  // Ten equal candles give flat lines at 100, 50 and 0, which fall on the top, centre and bottom
  // of a pane 100 pixels high.
  const std::vector<KLineEntity> candles(10, span(0, 100, 50));
  const auto paint = [&](double height) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.draw(painter, QRectF(0, 0, 100, height), candles, {100, 0}, 0, 10, 0);
    return image;
  };
  const QImage image = paint(100);
  // The upper line in red at the top, the lower in green at the bottom.
  EXPECT_GT(qRed(image.pixel(50, 0)), qGreen(image.pixel(50, 0)));
  EXPECT_GT(qGreen(image.pixel(50, 99)), qRed(image.pixel(50, 99)));
  EXPECT_NE(qAlpha(image.pixel(50, 50)), 0);
  EXPECT_NE(qAlpha(image.pixel(50, 99)), 0);
  // Halfway between the upper and middle lines nothing is painted, so the channel has no fill.
  EXPECT_EQ(qAlpha(image.pixel(50, 25)), 0);
  const QImage flat = paint(0);
  // A pane without height must leave the whole column transparent.
  for (int y = 0; y < 100; ++y) ASSERT_EQ(qAlpha(flat.pixel(50, y)), 0);
}

}  // namespace
}  // namespace kw
