// The price-pane overlays painted by the chart painter over the candles:
// lines, band fill, trend tints and dots where the candles put them, and
// the two price profiles: split bars with the value area, the area outline,
// lettered TPO cells and direction-coloured blocks.
#include "jov_view_chart/indicators/overlays/boll_renderer.h"
#include "jov_view_chart/indicators/overlays/ma_renderer.h"
#include "jov_view_chart/indicators/overlays/sar_renderer.h"
#include "jov_view_chart/indicators/overlays/super_trend_renderer.h"
#include "jov_view_chart/indicators/profiles/market_profile_renderer.h"
#include "jov_view_chart/indicators/profiles/volume_profile_renderer.h"
#include "jov_view_chart/renderer/painter_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

// The alpha byte is 0xFF, so both colours are opaque and the translucency seen in a profile golden
// comes from the renderer's own settings.
const QColor kUp = QColor::fromRgba(0xFF34CE81);
const QColor kDown = QColor::fromRgba(0xFFE02D2D);

// The name serves twice, as the key of the golden image and as the test's suffix, so renaming a
// row changes both. GoogleTest accepts letters, digits and underscores in such a suffix and wants
// it unique within one instantiation.
struct GoldenRow {
  const char* name;
  // A factory rather than a finished renderer: it runs inside the test body, so no renderer state
  // is built at registration or carried between tests.
  std::function<IndicatorRendererPtr()> make;
};

class OverlayGoldenTest : public test::PainterFixture, public ::testing::WithParamInterface<GoldenRow> {};

// The view size, the candles and the viewport are the same for every row, so two goldens differ
// through the renderer alone. Changing any of these three values invalidates the whole set of
// images.
TEST_P(OverlayGoldenTest, MatchesItsGolden) {
  view = QSize(360, 220);
  setCandles(test::wavingCandles(56));
  viewport(6, 0);
  add(GetParam().make());
  EXPECT_TRUE(test::matchesChartGolden(paintMain(), QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, OverlayGoldenTest,
    ::testing::Values(GoldenRow{"overlay_ma", [] { return std::make_shared<MARenderer>(); }},
                      GoldenRow{"overlay_boll", [] { return std::make_shared<BollRenderer>(); }},
                      GoldenRow{"overlay_super_trend", [] { return std::make_shared<SuperTrendRenderer>(); }},
                      GoldenRow{"overlay_sar", [] { return std::make_shared<SARRenderer>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A second prefix on the same fixture keeps the profiles separately filterable, while they still
// run through the one test body above.
INSTANTIATE_TEST_SUITE_P(
    Profiles, OverlayGoldenTest,
    ::testing::Values(GoldenRow{"profile_volume_bars",
                                [] {
                                  auto r = std::make_shared<VolumeProfileRenderer>(kUp, kDown);
                                  r->rows = 24;
                                  r->showValueArea = true;
                                  return r;
                                }},
                      GoldenRow{"profile_volume_area",
                                [] {
                                  // This row differs from the bars above in its graph style and in
                                  // its side, so the golden also covers a profile that grows from
                                  // the left.
                                  auto r = std::make_shared<VolumeProfileRenderer>(kUp, kDown);
                                  r->rows = 24;
                                  r->graphStyle = VolumeProfileGraphStyle::barsAndArea;
                                  r->alignRight = false;
                                  return r;
                                }},
                      GoldenRow{"profile_market_letters",
                                [] {
                                  // With 56 candles and four to a period there are at most 14
                                  // periods, so the letters end at N and do not wrap.
                                  auto r = std::make_shared<MarketProfileRenderer>(kUp, kDown);
                                  r->rows = 16;
                                  r->periodSize = 4;
                                  r->showValueArea = true;
                                  return r;
                                }},
                      GoldenRow{"profile_market_blocks",
                                [] {
                                  auto r = std::make_shared<MarketProfileRenderer>(kUp, kDown);
                                  r->rows = 16;
                                  r->periodSize = 4;
                                  r->tpoStyle = MarketProfileTpoStyle::blocks;
                                  return r;
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
