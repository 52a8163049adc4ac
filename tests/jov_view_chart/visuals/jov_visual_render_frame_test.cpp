/*
 * Checks how a chart layout becomes the frame that the visual renderer paints from. The fixture
 * holds the candles and controllers, a mapper is built over them for a chosen axis side and set of
 * sub-panes, and JovVisualRenderFrame::of turns that mapper into a frame. Expectations compare the
 * frame with fixed numbers and with the mapper's own answers, so a change in either one shows up.
 * Scroll state has to be set on the controller before the mapper is built.
 */
#include "jov_view_chart/visuals/jov_visual_render_frame.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/chart_data_warnings.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/visuals/jov_visual_renderer.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

class JovVisualRenderFrameTest : public ::testing::Test {
 protected:
  // The warnings are reset through a static call, so this state is not tied to one fixture.
  // GoogleTest builds a new fixture for each test, so the reset comes before the test body, but
  // after the members below are initialised.
  JovVisualRenderFrameTest() { ChartDataWarnings::forget(); }

  // The 60 px axis leaves 400 of the 460 px for candles. The visuals are passed by address and
  // stay owned by the fixture.
  ChartCoordinateMapper mapper(PriceAxisAlignment alignment, std::vector<IndicatorInstancePtr> instances = {}) {
    ChartCoordinateMapper::Inputs inputs;
    inputs.viewSize = QSizeF(460, 400);
    inputs.candles = candles;
    inputs.instances = std::move(instances);
    inputs.style = std::make_shared<const JovChartStyle>(
        JovChartStyle{.priceAxisAlignment = alignment, .priceAxisWidth = 60, .showTimeAxis = true});
    inputs.visuals = &visuals;
    return ChartCoordinateMapper(controller, std::move(inputs));
  }

  KLineList candles = test::candleList(std::vector<std::pair<double, double>>(100, {10.0, 20.0}), 40.0);
  JovChartController controller;
  JovVisualController visuals;
};

TEST_F(JovVisualRenderFrameTest, TakesTheMappersLayoutInViewCoordinates) {
  controller.setInitialScrollOffset(60);  // 400 px of 8 px candles: 50 visible, up to the end
  const ChartCoordinateMapper m = mapper(PriceAxisAlignment::left);
  const JovVisualRenderFrame frame = JovVisualRenderFrame::of(m);
  EXPECT_EQ(frame.plotLeft, 60);
  EXPECT_EQ(frame.contentWidth, 400);
  EXPECT_EQ(frame.contentHeight, 380);
  EXPECT_EQ(frame.scrollOffset, 60);
  EXPECT_EQ(frame.candleWidth, 8);
  // The end index is exclusive: 60 + 50 would be 110, so it is cut to the 100 candles there are.
  EXPECT_EQ(frame.startIndex, 60);
  EXPECT_EQ(frame.endIndex, 100);
  EXPECT_EQ(frame.mainRect, m.mainRect());
  EXPECT_EQ(frame.mainBounds, m.getVisiblePriceBounds());
  // Equal pointers show that the frame shares the candle storage instead of copying it.
  EXPECT_EQ(frame.candles.data(), candles->data());
  EXPECT_FALSE(frame.volumeRect);
  EXPECT_FALSE(frame.maxVolume);
  // The renderer's candles line up with the mapper's.
  const JovVisualRenderer renderer(visuals, JovVisualStyle::standard(), frame);
  EXPECT_DOUBLE_EQ(renderer.indexCenterX(70), m.candleCenterX(70));
  EXPECT_DOUBLE_EQ(renderer.slotLeftX(70), m.indexToScreenX(70));
  EXPECT_EQ(renderer.resolveRect(JovVisualPaneTarget::chart()), QRectF(60, 0, 400, 380));
}

// The volume pane is placed second, so its rectangle must be found by kind and not by taking the
// first pane.
TEST_F(JovVisualRenderFrameTest, AVolumePaneBringsTheLargestVisibleVolume) {
  const ChartCoordinateMapper m =
      mapper(PriceAxisAlignment::right,
             {IndicatorInstance::fromRenderer(test::subPaneRenderer(indicator_kind::macd, 60)),
              IndicatorInstance::fromRenderer(test::subPaneRenderer(indicator_kind::volume, 60))});
  const JovVisualRenderFrame frame = JovVisualRenderFrame::of(m);
  ASSERT_EQ(frame.paneRects.size(), 2u);
  EXPECT_EQ(frame.paneRects, m.paneRects());
  EXPECT_EQ(frame.volumeRect, m.paneRects()[1]);
  EXPECT_EQ(frame.maxVolume, 40.0);
  EXPECT_TRUE(frame.paneBounds.empty());
  EXPECT_EQ(frame.plotLeft, 0);
}

}  // namespace
}  // namespace kw
