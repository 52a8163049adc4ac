#pragma once

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/drawing/drawing_creation.h"
#include "jov_view_chart/paint_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw::test {

// A chart of 480 x 320 px, 8 px candles from the first, with a drawing
// controller and the creation the pointer handler drives. The market's
// level sets the prices: 100, a BTC-like 60,000, or a micro-priced 2e-5.
class DrawingFixture : public ::testing::Test {
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 320;

  DrawingFixture() { market(100); }

  // The waving market scaled to `level`, and a fresh mapper in every drawing.
  void market(double level) {
    std::vector<KLineEntity> list = wavingCandles(60);
    for (KLineEntity& c : list) {
      for (double* price : {&c.open, &c.high, &c.low, &c.close}) *price *= level / 100;
    }
    candles = std::make_shared<const std::vector<KLineEntity>>(std::move(list));
    chart.setScale(qint64(candles->size()), 8, 0);
    chart.setInitialScrollOffset(0);
    layOut();
  }
  void layOut() {
    ChartCoordinateMapper::Inputs in;
    in.viewSize = QSizeF(kWidth, kHeight);
    in.candles = candles;
    JovChartStyle plain;
    plain.timeZone = JovChartTimeZone::utc();
    in.style = std::make_shared<const JovChartStyle>(plain);
    mapper = std::make_shared<const ChartCoordinateMapper>(chart, std::move(in));
    creation.layOut(mapper);
  }

  ChartDataPoint data(QPointF pixel) const { return mapper->localToData(pixel); }
  QPointF pixel(ChartDataPoint point) const { return mapper->dataToScreen(point.index, point.price); }
  QPointF pixel(double index, double price) const { return mapper->dataToScreen(index, price); }
  double span() const {
    const JovPriceBounds b = mapper->getVisiblePriceBounds();
    return b.max - b.min;
  }

  // A hover to the point, then a press there, as the handler sends them.
  void click(QPointF at) {
    creation.move(data(at));
    creation.press(data(at));
  }
  void arm(std::shared_ptr<BaseTool> tool) { chart.setTool(std::move(tool)); }

  // The drawing painted alone on a clear canvas, selected or not.
  QImage painted(DrawingObject& drawing) const {
    QImage image = chartImage(kWidth, kHeight);
    QPainter canvas(&image);
    prepare(canvas);
    const auto m = mapper;
    drawing.paint(canvas, [m](double i, double p) { return m->dataToScreen(i, p); });
    return image;
  }

  JovChartController chart;
  DrawingController drawings;
  DrawingCreation creation{chart, drawings};
  KLineList candles;
  std::shared_ptr<const ChartCoordinateMapper> mapper;
};

}  // namespace kw::test
