// The KDJ pane under the candles: its three lines over a waving series and
// its header reading the crosshair's candle, in the painter's frame.
#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/indicators/sub_panes/kdj_renderer.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/jov_chart_widget.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(KDJPaneGoldenTest, LinesAndHeader) {
  ScopedManualTime time;
  JovChartController chart;
  DrawingController drawings;
  QWidget parent;
  parent.resize(600, 400);
  auto* widget = new JovChartWidget(&parent);
  widget->setGeometry(0, 0, 600, 400);
  JovChartWidgetOptions o;
  o.controller = &chart;
  o.drawingController = &drawings;
  o.candles = test::listOf(test::wavingCentCandles(120));
  o.style = std::make_shared<const JovChartStyle>(JovChartStyle{.timeZone = JovChartTimeZone::utc()});
  o.indicatorRenderers = {std::make_shared<KDJRenderer>()};
  widget->setOptions(std::move(o));
  parent.show();
  time->runPending();
  const ChartCoordinateMapper& mapper = *widget->mapper();
  chart.showCrosshair(QPointF(mapper.dataToScreen(90, 100).x(), 120), 90, 120);
  test::setHostGround(*widget);
  QImage image = test::chartImage(600, 400);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(test::matchesChartGolden(image, QStringLiteral("indicator_pane_kdj")));
}

}  // namespace
}  // namespace kw
