/*
 * Tests the simple, exponential and weighted averages, which share MovingAverageRenderer and
 * differ in their formula and defaults. Series are compared with worked tables and with literal(),
 * a slow reference that sums every window afresh. Further tests cover how the per-line lists of
 * periods, colours and switches stay aligned, and when updateData() recomputes the cached values.
 * The last ones check badge texts and painted lines, including drawing with no data held.
 */
#include "jov_view_chart/indicators/overlays/ema_renderer.h"
#include "jov_view_chart/indicators/overlays/ma_renderer.h"
#include "jov_view_chart/indicators/overlays/wma_renderer.h"

#include "jov_view_chart/indicators/overlays/overlay_test_candles.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace kw {
namespace {

using test::closes;
using test::expectSeries;

using Formula = MovingAverageRenderer::Formula;
using Series = MovingAverageRenderer::Series;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Hands out the concrete class through the base pointer, so one table can run all formulas. The
// simple case breaks out to the return after the switch, which also gives every path a result.
std::shared_ptr<MovingAverageRenderer> make(Formula formula) {
  switch (formula) {
    case Formula::exponential:
      return std::make_shared<EMARenderer>();
    case Formula::weighted:
      return std::make_shared<WMARenderer>();
    case Formula::simple:
      break;
  }
  return std::make_shared<MARenderer>();
}

// The window forms written out: every window summed afresh.
Series literal(Formula formula, const std::vector<double>& x, int p) {
  // Every slot starts empty and is filled by the loop. The reference expects finite prices and a
  // period of at least 1; gaps and bad periods are covered by the fixed table instead.
  Series out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    if (formula == Formula::exponential) {
      // Smoothing factor: period 3 gives 0.5, so prices 1, 2, 3 become 1, 1.5 and 3 * 0.5 + 1.5 *
      // 0.5 = 2.25.
      const double a = 2.0 / (p + 1);
      // Reading the previous slot is valid because the loop fills the slots in order, and the
      // first price seeds the series.
      out[i] = i == 0 ? x[0] : x[i] * a + *out[i - 1] * (1 - a);
      continue;
    }
    const size_t s = i + 1 >= size_t(p) ? i + 1 - size_t(p) : 0;
    double sum = 0;
    double weights = 0;
    for (size_t j = s; j <= i; ++j) {
      // Weights rise from 1 at the window's oldest price to its length at the newest. Prices 1, 2,
      // 3 give (1 + 4 + 9) / 6.
      const double w = formula == Formula::weighted ? double(j - s + 1) : 1.0;
      sum += w * x[j];
      weights += w;
    }
    // Dividing by the weights really used makes short windows come out right: 2, 4 with period 10
    // gives (2 + 8) / 3.
    out[i] = sum / weights;
  }
  return out;
}

// One formula and period with its closes, and one expected value per close, where nullopt stands
// for no value.
struct SeriesRow {
  const char* name;
  Formula formula;
  int period;
  std::vector<double> closes;
  Series expected;
};

TEST(MovingAverageRendererTest, SeriesOfFixedCandles) {
  // The huge-price rows test rounding. Near 1e17 doubles are 16 apart, so 1e17 + 1 stays 1e17. A
  // sum that merely adds the new price and subtracts the old one would then end at 0 instead of 2
  // and show 0 rather than 1. The exponential form has no window to blank: over a NaN it keeps its
  // last value 1, and the next price 3 gives 2.
  const std::vector<SeriesRow> rows{
      {"simple, shorter windows first", Formula::simple, 3, {1, 2, 3, 4}, {1, 1.5, 2, 3}},
      {"exponential seeded with the first price", Formula::exponential, 3, {1, 2, 3}, {1, 1.5, 2.25}},
      {"weighted", Formula::weighted, 3, {1, 2, 3, 4}, {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
      {"simple, period above the count", Formula::simple, 10, {2, 4}, {2, 3}},
      {"weighted, period above the count", Formula::weighted, 10, {2, 4}, {2, 10.0 / 3}},
      {"period 1 is the price", Formula::weighted, 1, {5, 7}, {5, 7}},
      {"period 0 has no values", Formula::simple, 0, {1, 2}, {std::nullopt, std::nullopt}},
      {"negative period", Formula::exponential, -3, {1}, {std::nullopt}},
      {"simple, a NaN blanks its windows", Formula::simple, 2, {1, kNaN, 3, 5}, {1, std::nullopt, std::nullopt, 4}},
      {"weighted, an infinity blanks its windows", Formula::weighted, 2, {1, kInf, 3, 6}, {1, std::nullopt, std::nullopt, 5}},
      // A price that swamps the rolled sums leaves no trace once it is out.
      {"simple after a huge price", Formula::simple, 2, {1e17, 1, 1, 1}, {1e17, 5e16, 1, 1}},
      {"weighted after a huge price", Formula::weighted, 2, {1e17, 1, 1, 1}, {1e17, 1e17 / 3, 1, 1}},
      {"exponential carries over a NaN", Formula::exponential, 3, {1, kNaN, 3}, {1, std::nullopt, 2}},
      {"exponential seeds on the first finite price", Formula::exponential, 3, {kNaN, 4, 2}, {std::nullopt, 4, 3}},
  };
  for (const SeriesRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto renderer = make(row.formula);
    renderer->setPeriods({row.period});
    renderer->updateData(closes(row.closes));
    // One series is held per period, and the size is asserted before the first is indexed.
    ASSERT_EQ(renderer->cachedValues().size(), 1u);
    expectSeries(renderer->cachedValues()[0], row.expected);
  }
}

// The running sums give the series of the literal window form.
TEST(MovingAverageRendererTest, RunningFormsEqualTheWindowForm) {
  std::mt19937_64 random(20261227);
  std::normal_distribution<double> step(0, 1);
  std::vector<double> x(3000);
  double price = 1000;
  for (double& v : x) v = price += step(random);
  for (const Formula formula : {Formula::simple, Formula::exponential, Formula::weighted}) {
    // With 3000 prices, period 2999 drops its first price only at the very last candle, and 5000
    // never drops one.
    for (const int period : {1, 2, 7, 99, 2999, 5000}) {
      SCOPED_TRACE(testing::Message() << int(formula) << " period " << period);
      expectSeries(MovingAverageRenderer::computeValues(formula, *closes(x), period, MAInputSource::close),
                   literal(formula, x, period), 1e-9);
    }
  }
}

TEST(MovingAverageRendererTest, DefaultsAndSources) {
  EXPECT_EQ(MARenderer().periods(), (std::vector<int>{7, 14, 20, 30, 60, 90, 120, 150, 200, 250}));
  // The zeros fill the list up to ten lines. A period of 0 yields no values, so those lines stay
  // empty.
  EXPECT_EQ(EMARenderer().periods(), (std::vector<int>{7, 25, 99, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(WMARenderer().periods(), EMARenderer::defaultPeriods());
  const MARenderer ma;
  EXPECT_EQ(ma.rendererType(), QString(indicator_kind::ma));
  EXPECT_TRUE(ma.isMain());
  EXPECT_EQ(ma.displayName(), QStringLiteral("Moving Average"));
  EXPECT_EQ(ma.enabled(), (std::vector<bool>{true, true, true, false, false, false, false, false, false, false}));
  EXPECT_EQ(ma.colors()[9], QColor::fromRgba(0xFF3F51B5));
  EXPECT_EQ(EMARenderer().sourceName(MAInputSource::high), QStringLiteral("EMAInputSource.high"));
  EXPECT_EQ(ma.sourceName(MAInputSource::close), QStringLiteral("MAInputSource.close"));

  MARenderer lows;
  lows.setPeriods({2});
  lows.setSources({MAInputSource::low});
  // The lows 1 and 3 give 1 and (1 + 3) / 2 = 2. Both closes are 6, so reading the wrong field
  // would show.
  lows.updateData(test::listOf({KLineEntity{5, 9, 1, 6, 1, 0}, KLineEntity{5, 9, 3, 6, 1, 60'000}}));
  expectSeries(lows.cachedValues()[0], {1, 2});
}

TEST(MovingAverageRendererTest, SettersKeepTheListsAlignedAndTakeLongPeriods) {
  MARenderer renderer;
  renderer.setPeriods({3, 5, 8});
  // Setting three periods also resizes the switches and sources, which had ten entries by default.
  EXPECT_EQ(renderer.enabled(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(renderer.sources().size(), 3u);
  renderer.setColors({Qt::red, Qt::blue});
  // Three periods, two colours: the third line takes the first colour.
  EXPECT_EQ(renderer.colors(), (std::vector<QColor>{Qt::red, Qt::blue, Qt::red}));
  // Long periods are kept as given, and the list may shrink again.
  renderer.setPeriods({7, 5001});
  EXPECT_EQ(renderer.periods(), (std::vector<int>{7, 5001}));
  renderer.setPeriods({});
  // An empty list brings back the defaults instead of leaving the renderer without lines.
  EXPECT_EQ(renderer.periods(), MARenderer::defaultPeriods());
}

// Starts each test with a renderer that already holds the closes 1, 3, 5 at period 2, so its
// newest average is (3 + 5) / 2 = 4.
class MovingAverageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer.setPeriods({2});
    base = {KLineEntity{1, 1, 1, 1, 1, 0}, KLineEntity{3, 3, 3, 3, 1, 60'000}, KLineEntity{5, 5, 5, 5, 1, 120'000}};
    renderer.updateData(test::listOf(base));
  }
  // Dereferences the last value directly, so it may be used only while the newest window has one.
  double newest() { return *renderer.cachedValues()[0].back(); }

  MARenderer renderer;
  std::vector<KLineEntity> base;
};

TEST_F(MovingAverageCacheTest, RecomputesOnEveryChangeOfItsKey) {
  EXPECT_EQ(newest(), 4);
  struct Row {
    const char* name;
    // Takes the candles by value, so a change never reaches the fixture's base list.
    std::function<KLineList(std::vector<KLineEntity>)> change;
    double expected;
  };
  const std::vector<Row> rows{
      {"live change of the newest close", [](auto c) { c.back().close = 9; return test::listOf(c); }, 6},
      {"appended candle", [](auto c) { c.push_back(KLineEntity{7, 7, 7, 7, 1, 180'000}); return test::listOf(c); }, 6},
      // Another symbol's list: same count and newest candle, other history.
      {"new list of the same length", [](auto c) { c[1].close = 1; return test::listOf(c); }, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Goes back to the base before each change, so every row starts from the same cache and not
    // from the previous row's.
    renderer.updateData(test::listOf(base));
    renderer.updateData(row.change(base));
    // The windows are (3 + 9) / 2, (5 + 7) / 2 and (1 + 5) / 2.
    EXPECT_EQ(newest(), row.expected);
  }
}

TEST_F(MovingAverageCacheTest, AnInPlaceRewriteWaitsForMarkDirty) {
  // A writable copy of the base that the renderer reads through a shared pointer. Changing its
  // middle candle leaves the pointer, the count and the newest candle alike.
  auto list = std::make_shared<std::vector<KLineEntity>>(base);
  const KLineList shared = list;
  renderer.updateData(shared);
  (*list)[1].close = 1;
  renderer.updateData(shared);
  // Still the average of 3 and 5, as the rewrite alone triggers nothing.
  EXPECT_EQ(newest(), 4);
  renderer.markDirty();
  renderer.updateData(shared);
  EXPECT_EQ(newest(), 3);
}

TEST(MovingAverageRendererTest, BadgesCutToTheCandlesDecimals) {
  // Seven closes averaging 65401.285714...; the newest shows one decimal or none.
  const std::vector<double> oneDecimal{65380.0, 65390.0, 65400.0, 65410.0, 65395.0, 65401.9, 65432.1};
  std::vector<double> whole = oneDecimal;
  whole.back() = 65432.0;
  // Raises this price by 0.1 to make up for the 0.1 taken from the newest one. The average stays
  // 65401.2857, so only the newest candle's decimals differ.
  whole[5] = 65402.0;
  MARenderer renderer;
  renderer.setPeriods({7, 0});
  // Both lines must be on, because the helper below reads two badges.
  renderer.setEnabled({true, true});
  const auto badge = [&](const std::vector<double>& x, qint64 index, int precision = 2) {
    const auto badges = renderer.mainBadges(closes(x), index, true, precision);
    return badges.empty() ? QString() : badges[0].text + u'|' + badges[1].text;
  };
  EXPECT_EQ(badge(oneDecimal, 6), QStringLiteral("(7) 65,401.30|(0) --"));
  // The average is first cut to the newest close's decimals, then padded to the precision: 65401.3
  // shows as 65,401.30, and with a whole close 65401 shows as 65,401.00.
  EXPECT_EQ(badge(whole, 6), QStringLiteral("(7) 65,401.00|(0) --"));
  // An index outside the list keeps the badges and shows dashes. Only an empty list gives no
  // badges.
  EXPECT_EQ(badge(oneDecimal, -1), QStringLiteral("(7) --|(0) --"));
  EXPECT_EQ(badge(oneDecimal, 7), QStringLiteral("(7) --|(0) --"));
  EXPECT_EQ(badge({kNaN, kInf}, 1), QStringLiteral("(7) --|(0) --"));
  EXPECT_EQ(badge({}, 0), QString());

  const auto hidden = renderer.mainBadges(closes({1}), 0, false, 2);
  EXPECT_NEAR(hidden[0].color->alphaF(), OverlayBadge::kHiddenOpacity, 0.5 / 255);
}

TEST(MovingAverageRendererTest, DrawsEnabledLinesInTheirColour) {
  struct Row {
    const char* name;
    std::vector<double> closes;
    bool enabled;
    bool painted;
  };
  const std::vector<Row> rows{
      {"flat line", {50, 50, 50, 50}, true, true},
      {"disabled line", {50, 50, 50, 50}, false, false},
      {"prices that are not finite", {kNaN, kInf, kNaN, -kInf}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Runs each row with and without updateData(): when nothing is held, draw() has to work the
    // line out from the candles it is given.
    for (const bool held : {true, false}) {
      MARenderer renderer;
      renderer.setPeriods({2});
      renderer.setColors({Qt::red});
      renderer.setEnabled({row.enabled});
      const KLineList candles = closes(row.closes);
      if (held) renderer.updateData(candles);
      QImage image(40, 20, QImage::Format_ARGB32);
      image.fill(Qt::black);
      QPainter painter(&image);
      renderer.draw(painter, QRectF(0, 0, 40, 20), *candles, {100, 0}, 0, 10, 0);
      painter.end();
      // The price 50 lies midway in the range 100 to 0, which is y 10 on a pane 20 pixels high.
      EXPECT_EQ(image.pixelColor(20, 10).red() > 128, row.painted) << "held " << held;
    }
  }
}

}  // namespace
}  // namespace kw
