#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_localizations.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/renderer/chart_grid.h"
#include "jov_view_chart/renderer/chart_placeholder.h"
#include "jov_view_chart/renderer/crosshair_painter.h"
#include "jov_view_chart/renderer/current_price_line.h"
#include "jov_view_chart/renderer/price_axis_labels.h"
#include "jov_view_chart/renderer/time_axis.h"
#include "jov_view_chart/renderer/trade_line_painter.h"
#include "jov_view_chart/renderer/value_axis.h"
#include "jov_view_chart/renderer/visible_price_marks.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

// The frame painter runs its passes one after another on one painter: none
// may leave a pen, brush, font, transform or clip behind for the next.
TEST(PainterStateTest, EveryPassLeavesThePainterAsItFoundIt) {
  const std::vector<KLineEntity> candles = test::wavingCandles(60);
  const JovChartStyle style;
  const QRectF main(0, 0, 300, 200);
  const QRectF pane(0, 210, 300, 60);
  const JovPriceBounds bounds{110, 90};
  const ChartTextPainter text;
  JovChartController controller;
  ChartCoordinateMapper::Inputs inputs;
  inputs.viewSize = QSizeF(360, 300);
  inputs.candles = test::listOf(candles);
  const ChartCoordinateMapper mapper(controller, std::move(inputs));
  JovTradeLine dashed;
  dashed.price = 100;
  dashed.strokeStyle = JovTradeLineStrokeStyle::dashed;

  const std::pair<const char*, std::function<void(QPainter&)>> passes[] = {
      {"grid", [&](QPainter& p) { ChartGrid::paint(p, style.gridColor, 0, 300, 280, 0.3, 8); }},
      {"price labels",
       [&](QPainter& p) { PriceAxisLabels::paint(p, text, main, bounds, style, test::plainDecimals()); }},
      {"current price",
       [&](QPainter& p) {
         CurrentPriceLine::paint(p, text, main, bounds, 60, 101, &candles.back(), style, test::plainDecimals());
       }},
      {"visible marks", [&](QPainter& p) { VisiblePriceMarks::paint(p, text, main, candles, 0, bounds, 2, 0, 5); }},
      {"time axis",
       [&](QPainter& p) {
         TimeAxis::paint(p, text, {&candles, 0, 0, 300, 300, 0, 5}, style);
       }},
      {"volume axis",
       [&](QPainter& p) {
         ValueAxis::paintVolume(p, text, pane, {1000, 0}, style);
       }},
      {"indicator axis",
       [&](QPainter& p) {
         ValueAxis::paintIndicator(p, text, pane, {80, 20}, 2, style);
       }},
      {"trade lines", [&](QPainter& p) { TradeLinePainter::paint(p, main, bounds, {{dashed}}); }},
      {"crosshair",
       [&](QPainter& p) {
         CrosshairFrame frame;
         frame.index = 5;
         frame.position = QPointF(100, 50);
         frame.mainBounds = mapper.getVisiblePriceBounds();
         CrosshairPainter::paint(p, text, mapper, frame, test::plainDecimals());
       }},
      {"placeholder",
       [&](QPainter& p) {
         ChartTextPainter own;
         ChartPlaceholder::paint(p, own, main, JovChartLocalizations::english(), QStringLiteral("Render Error"));
       }},
  };
  for (const auto& [name, pass] : passes) {
    QImage image = test::chartImage(360, 300);
    QPainter painter(&image);
    const QPen pen(Qt::magenta, 2.5);
    const QFont font(QStringLiteral("DejaVu Sans"), 17);
    painter.setPen(pen);
    painter.setBrush(Qt::yellow);
    painter.setFont(font);
    painter.translate(1, 2);
    painter.setClipRect(QRectF(0, 0, 350, 290));
    const QTransform transform = painter.transform();
    const QRegion clip = painter.clipRegion();
    pass(painter);
    EXPECT_EQ(painter.pen(), pen) << name;
    EXPECT_EQ(painter.brush(), QBrush(Qt::yellow)) << name;
    EXPECT_EQ(painter.font(), font) << name;
    EXPECT_EQ(painter.transform(), transform) << name;
    EXPECT_EQ(painter.clipRegion(), clip) << name;
    painter.end();
    EXPECT_GT(test::paintedPixels(image), 0) << name << " painted nothing";
  }
}

}  // namespace
}  // namespace kw
