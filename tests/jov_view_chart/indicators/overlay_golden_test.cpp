// The price-pane overlays painted by the chart painter over the candles:
// lines, band fill, trend tints and dots where the candles put them.
#include "jov_view_chart/indicators/boll_renderer.h"
#include "jov_view_chart/indicators/ma_renderer.h"
#include "jov_view_chart/indicators/sar_renderer.h"
#include "jov_view_chart/indicators/super_trend_renderer.h"
#include "jov_view_chart/renderer/painter_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

struct GoldenRow {
  const char* name;
  // A maker instead of a finished renderer, so each one is built inside the test that paints it.
  std::function<IndicatorRendererPtr()> make;
};

class OverlayGoldenTest : public test::PainterFixture, public ::testing::WithParamInterface<GoldenRow> {};

TEST_P(OverlayGoldenTest, MatchesItsGolden) {
  view = QSize(360, 220);
  setCandles(test::wavingCandles(56));
  viewport(6, 0);
  // Candles and viewport are set by now, and the overlay has to be added before paintMain() is
  // called below.
  add(GetParam().make());
  // The row's name picks the golden and, through the lambda at the end of the suite, also names
  // the test. It must therefore be unique and hold only letters, digits and underscores.
  EXPECT_TRUE(test::matchesChartGolden(paintMain(), QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, OverlayGoldenTest,
    ::testing::Values(GoldenRow{"overlay_ma", [] { return std::make_shared<MARenderer>(); }},
                      GoldenRow{"overlay_boll", [] { return std::make_shared<BollRenderer>(); }},
                      GoldenRow{"overlay_super_trend", [] { return std::make_shared<SuperTrendRenderer>(); }},
                      GoldenRow{"overlay_sar", [] { return std::make_shared<SARRenderer>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
