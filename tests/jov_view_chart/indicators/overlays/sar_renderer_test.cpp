#include "jov_view_chart/indicators/overlays/sar_renderer.h"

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

struct SarRow {
  const char* name;
  std::vector<Bar> bars;
  Series expected;
  double step = 0.02;
  double maxStep = 0.2;
};

TEST(SARRendererTest, SeriesOfFixedCandles) {
  const std::vector<SarRow> rows{
      {"one candle", {{10, 8, 9}}, {std::nullopt}},
      {"two candles carry the start", {{10, 8, 9}, {11, 9, 10}}, {8, 8}},
      {"a tie starts up", {{10, 8, 9}, {11, 7, 9}}, {7, 7}},
      {"down start at the higher high", {{10, 8, 10}, {11, 9, 9}}, {11, 11}},
      // SAR held under the two previous lows, then a reversal onto the
      // extreme high, then held over the two previous highs.
      {"trend, reversal, down-trend",
       {{10, 8, 9}, {11, 9, 10}, {12, 10, 11}, {13, 11, 12}, {12, 7.5, 8}, {12, 7, 7.5}},
       {8, 8, 8, 8 + 4 * 0.04, 13, 13}},
      {"a low on the SAR holds, one below reverses",
       {{10, 8, 9}, {11, 9, 10}, {11, 8, 10}, {11, 7.99, 8}},
       {8, 8, 8, 11}},
      // A step above the maximum is used as it is until the first new extreme.
      {"step above the maximum", {{10, 8, 9}, {11, 9, 10}, {12, 10, 11}, {13, 11, 12}},
       {8, 8, 8, 8 + 4 * 0.2}, 0.3, 0.2},
      {"a NaN high restarts the series",
       {{10, 8, 9}, {11, 9, 10}, {kNaN, 9, 10}, {10, 8, 10}, {11, 9, 9}},
       {8, 8, std::nullopt, 11, 11}},
  };
  for (const SarRow& row : rows) {
    SCOPED_TRACE(row.name);
    SARRenderer renderer;
    ASSERT_TRUE(renderer.setStep(row.step));
    ASSERT_TRUE(renderer.setMaxStep(row.maxStep));
    renderer.updateData(bars(row.bars));
    expectSeries(renderer.values(), row.expected, 1e-12);
  }
}

// The factor grows by the step on each new high and stops at the maximum:
// the distance to the extreme shrinks by exactly that factor per candle.
TEST(SARRendererTest, AccelerationStopsAtTheMaximum) {
  std::vector<Bar> rising;
  for (int i = 0; i < 40; ++i) rising.push_back({100.0 + i, 99.0 + i * 0.999, 99.5 + i});
  const Series values = SARRenderer::computeSarValues(*bars(rising), 0.02, 0.2);
  for (size_t i = 2; i + 1 < rising.size(); ++i) {
    const double extreme = rising[i - 1].high;
    const double af = std::min(0.02 * double(i - 1), 0.2);
    const double expected = std::min({*values[i - 1] + (extreme - *values[i - 1]) * af, rising[i - 1].low,
                                      rising[i - 2].low});
    ASSERT_NEAR(*values[i], expected, 1e-9) << i;
  }
}

TEST(SARRendererTest, SettersCacheAndBadges) {
  SARRenderer renderer;
  EXPECT_EQ(renderer.rendererType(), QString(indicator_kind::sar));
  for (const double v : {0.0, -0.1, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(renderer.setStep(v));
    EXPECT_FALSE(renderer.setMaxStep(v));
  }
  EXPECT_EQ(renderer.step(), 0.02);
  EXPECT_EQ(renderer.maxStep(), 0.2);

  std::vector<KLineEntity> base = *bars({{10, 8, 9}, {11, 9, 10}, {12, 10, 11}});
  const KLineList first = test::listOf(base);
  EXPECT_EQ(renderer.mainBadges(first, 2, true, 2)[0].text, QStringLiteral("8.00"));
  EXPECT_EQ(renderer.mainBadges(first, 3, true, 2)[0].text, QStringLiteral("--"));
  EXPECT_EQ(renderer.mainBadges(bars({{10, 8, 9}}), 0, true, 2)[0].text, QStringLiteral("--"));
  EXPECT_TRUE(renderer.mainBadges(bars({}), 0, true, 2).empty());
  EXPECT_NEAR(renderer.mainBadges(first, 2, false, 2)[0].color->alphaF(), 0.45, 0.5 / 255);
  // Another list of the same length with the same newest candle.
  base[0].low = 6;
  EXPECT_EQ(renderer.valueAt(0, test::listOf(base)), 6);
  // Appended candle.
  base.push_back(KLineEntity{11, 13, 11, 12, 1, 180'000});
  EXPECT_TRUE(renderer.valueAt(3, test::listOf(base)).has_value());
  // A new step recomputes without markDirty.
  const auto before = renderer.values();
  renderer.setStep(0.1);
  renderer.updateData(test::listOf(base));
  EXPECT_NE(renderer.values(), before);

  EXPECT_EQ(renderer.computeBounds(*bars({{10, 8, 9}, {11, 9, 10}, {12, 10, 11}})), (JovPriceBounds{8, 8}));
  EXPECT_EQ(renderer.computeBounds(*bars({{10, 8, 9}})), std::nullopt);
}

TEST(SARRendererTest, DrawsOneDotPerValue) {
  const KLineList candles = bars({{60, 40, 50}, {60, 40, 55}, {60, 40, 55}});
  for (const bool held : {true, false}) {
    SARRenderer fresh;
    fresh.setColor(Qt::red);
    if (held) fresh.updateData(candles);
    QImage image(30, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    fresh.draw(painter, QRectF(0, 0, 30, 100), *candles, {100, 0}, 0, 10, 0);
    painter.end();
    // Every dot at 40, that is y 60, centred on its candle.
    EXPECT_GT(image.pixelColor(5, 60).red(), 128) << held;
    EXPECT_EQ(image.pixelColor(10, 60).red(), 0) << held;
  }
}

}  // namespace
}  // namespace kw
