#include "jov_view_chart/renderer/chart_axis_format.h"

#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/paint_fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::kInf;
using test::kNaN;

TEST(ChartAxisFormatTest, NiceStepIsTheReadableStepAtOrBelowTheRawOne) {
  const std::pair<double, double> cases[] = {
      {0.3, 0.25}, {7, 5},       {1, 1}, {0.099, 0.05}, {1.25, 1}, {2.2, 2},  {24, 20},
      {4.9, 2.5},  {1000, 1000}, {0, 1}, {-3, 1},       {kNaN, 1}, {kInf, 1},
  };
  for (const auto& [raw, step] : cases) EXPECT_DOUBLE_EQ(ChartAxisFormat::niceStepFloor(raw), step) << raw;
}

TEST(ChartAxisFormatTest, DecimalsForAStepShowItsFirstSignificantDigit) {
  const std::pair<double, int> cases[] = {{0, 0},    {1, 0},     {25, 0},     {0.5, 1},  {0.25, 1},
                                          {0.05, 2}, {-0.05, 2}, {1e-15, 12}, {kNaN, 12}};
  for (const auto& [step, decimals] : cases) EXPECT_EQ(ChartAxisFormat::decimalsForStep(step), decimals) << step;
}

TEST(ChartAxisFormatTest, PriceDecimalsAreThePricesOwnWithinTheLimits) {
  struct Case {
    int minimum;
    double price;
    int maximum;
    int expected;
  };
  const Case cases[] = {
      {2, 0, 12, 2},    {2, 12.345, 12, 3}, {2, 100, 12, 2}, {4, 1.5, 12, 4}, {2, 0.12345678912, 8, 8},
      {2, kNaN, 12, 2}, {6, 1.5, 3, 6},  // a minimum above the maximum wins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartAxisFormat::resolvePriceDecimals(c.minimum, c.price, c.maximum), c.expected) << c.price;
  }
}

TEST(ChartAxisFormatTest, MainAxisDecimalsTellAQuarterOfTheRangeApartAndNeverShrink) {
  JovChartController controller;
  const StableAxisDecimals stable = [&controller](int d) { return controller.stableAxisDecimals(d); };
  EXPECT_EQ(ChartAxisFormat::mainAxisDecimals({110, 100}, 2, stable), 2);
  EXPECT_EQ(ChartAxisFormat::mainAxisDecimals({1.0001, 1.0}, 2, stable), 5);  // ceil(-log10(0.000025))
  EXPECT_EQ(ChartAxisFormat::mainAxisDecimals({0.00000004, 0.00000002}, 2, stable), 9);
  // After a chart once showed 9 decimals it keeps them, a larger price included.
  EXPECT_EQ(ChartAxisFormat::mainAxisDecimals({70000, 60000}, 2, stable), 9);
  EXPECT_EQ(ChartAxisFormat::mainAxisDecimals({100, 100}, 2, test::plainDecimals()), 2);
  EXPECT_EQ(ChartAxisFormat::mainAxisDecimals({kInf, 0}, 3, test::plainDecimals()), 3);
}

TEST(ChartAxisFormatTest, AxisPricesShowNoNegativeZero) {
  const std::tuple<int, double, const char*> cases[] = {
      {2, -0.004, "0.00"}, {2, -0.005, "-0.01"}, {2, 12345.678, "12,345.68"}, {0, -0.4, "0"}, {4, -1.5, "-1.5000"},
  };
  for (const auto& [decimals, value, text] : cases) {
    EXPECT_EQ(ChartAxisFormat::formatAxisPrice(decimals, value), text) << value;
  }
}

// The volume axis and read-out write volumes as the volume indicator does.
TEST(ChartAxisFormatTest, VolumesAreWrittenInThousandsMillionsAndBillions) {
  const std::pair<double, const char*> cases[] = {
      {999, "999"},     {1000, "1.00K"}, {2'500'000, "2.50M"}, {0, "0"},           {-0.0, "0"},
      {3.2e9, "3.20B"}, {999.4, "999"},  {12.6, "13"},         {1e12, "1000.00B"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(VolumeRenderer::formatVolumeValue(value), text) << value;
}

}  // namespace
}  // namespace kw
