#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/renderer/chart_grid.h"
#include "jov_view_chart/renderer/crosshair_painter.h"
#include "jov_view_chart/renderer/current_price_line.h"
#include "jov_view_chart/renderer/dashed_line.h"
#include "jov_view_chart/renderer/price_axis_labels.h"
#include "jov_view_chart/renderer/time_axis.h"
#include "jov_view_chart/renderer/trade_line_painter.h"
#include "jov_view_chart/renderer/value_axis.h"
#include "jov_view_chart/renderer/visible_price_marks.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kw {
namespace {

using test::kInf;
using test::kNaN;

constexpr qint64 kMaxMs = std::numeric_limits<qint64>::max();

// Degenerate frames the axis and read-out passes must get through without a
// fault (the asan preset checks memory) and, where nothing can be shown,
// without painting.
class BadInputTest : public ::testing::Test {
 protected:
  int painted(const std::function<void(QPainter&)>& pass) const {
    QImage image = test::chartImage(200, 150);
    QPainter painter(&image);
    test::prepare(painter);
    pass(painter);
    painter.end();
    return test::paintedPixels(image);
  }

  const JovChartStyle style_;
  const ChartTextPainter text_;
  const QRectF main_{0, 0, 200, 120};
};

TEST_F(BadInputTest, PriceAxisPassesDrawNothingForRangesTheyCannotShow) {
  const JovPriceBounds unusable[] = {{kNaN, kNaN}, {kInf, -kInf}, {kInf, 100}, {100, 100}, {90, 110}, {1e308, -1e308}};
  for (const JovPriceBounds& bounds : unusable) {
    EXPECT_EQ(
        painted([&](QPainter& p) { PriceAxisLabels::paint(p, text_, main_, bounds, style_, test::plainDecimals()); }),
        0)
        << bounds.max;
    EXPECT_EQ(painted([&](QPainter& p) {
                CurrentPriceLine::paint(p, text_, main_, bounds, 60, 100, nullptr, style_, test::plainDecimals());
              }),
              0)
        << bounds.max;
    EXPECT_EQ(painted([&](QPainter& p) { ValueAxis::paintIndicator(p, text_, main_, bounds, std::nullopt, style_); }),
              0);
    EXPECT_EQ(painted([&](QPainter& p) {
                VisiblePriceMarks::paint(p, text_, main_, test::wavingCandles(5), 0, bounds, 2, 0, 8);
              }),
              0)
        << bounds.max;
  }
  // Extreme but finite ranges still lay out at most 201 labels.
  for (const JovPriceBounds& bounds : {JovPriceBounds{1e-300, 0}, JovPriceBounds{1e300, 1e299}}) {
    EXPECT_LE(PriceAxisLabels::layout(text_, main_, bounds, style_, test::plainDecimals()).labels.size(), 201u);
  }
}

TEST_F(BadInputTest, PassesOverPanesWithoutHeightDrawNothing) {
  const QRectF flat(0, 60, 200, 0);
  EXPECT_EQ(painted([&](QPainter& p) {
              PriceAxisLabels::paint(p, text_, flat, {110, 90}, style_, test::plainDecimals());
            }),
            0);
  EXPECT_EQ(painted([&](QPainter& p) { ValueAxis::paintVolume(p, text_, flat, {1000, 0}, style_); }), 0);
  EXPECT_EQ(painted([&](QPainter& p) { ValueAxis::paintVolume(p, text_, main_, {kNaN, 0}, style_); }), 0);
  EXPECT_EQ(painted([&](QPainter& p) { ValueAxis::paintIndicator(p, text_, flat, {110, 90}, 2, style_); }), 0);
  EXPECT_EQ(painted([&](QPainter& p) {
              VisiblePriceMarks::paint(p, text_, flat, test::wavingCandles(5), 0, {110, 90}, 2, 0, 8);
            }),
            0);
  EXPECT_EQ(painted([&](QPainter& p) {
              TradeLinePainter::paint(p, flat, {110, 90}, {{JovTradeLine{.price = 100}}});
            }),
            0);
}

TEST_F(BadInputTest, TheGridAndTheTimeAxisSurviveEveryCandleWidth) {
  std::vector<KLineEntity> sameTime = test::wavingCandles(10);
  for (KLineEntity& c : sameTime) c.timestamp = 0;
  std::vector<KLineEntity> atTheEnd = test::wavingCandles(3);
  atTheEnd[0].timestamp = kMaxMs - 2;
  atTheEnd[1].timestamp = kMaxMs - 1;
  atTheEnd[2].timestamp = kMaxMs;
  std::vector<KLineEntity> one = test::wavingCandles(1);
  for (const double width : {0.0, -6.0, kNaN, kInf, 1e-300, 1e300}) {
    painted([&](QPainter& p) { ChartGrid::paint(p, style_.gridColor, 0, 200, 130, 3, width); });
    for (const std::vector<KLineEntity>* candles : {&sameTime, &atTheEnd, &one}) {
      const int drawn = painted([&](QPainter& p) {
        TimeAxis::paint(p, text_, {candles, 0, 0, 200, 150, 0, width}, style_);
      });
      if (!(width > 0) || !std::isfinite(width)) {
        EXPECT_EQ(drawn, 0) << width;
      }
    }
  }
  // A scroll that is not finite keeps the fixed rows and drops the columns.
  EXPECT_GT(painted([&](QPainter& p) { ChartGrid::paint(p, style_.gridColor, 0, 200, 130, kNaN, 8); }), 0);
  EXPECT_EQ(ChartGrid::horizontalLines(1e12).size(), size_t(ChartGrid::kMaxLines));
}

TEST_F(BadInputTest, DashedLinesBetweenPointsThatAreNotFiniteDrawNothing) {
  const QPen pen(Qt::white, 1);
  const std::pair<QPointF, QPointF> ends[] = {
      {{kNaN, 0}, {10, 10}}, {{0, 0}, {kInf, 10}}, {{-kInf, 5}, {kInf, 5}}, {{5, 5}, {5, 5}}};
  for (const auto& [from, to] : ends) {
    EXPECT_EQ(painted([&](QPainter& p) { DashedLine::draw(p, from, to, pen); }), 0);
  }
}

TEST_F(BadInputTest, TheCrosshairSurvivesPointersAndIndicesFarOffTheChart) {
  JovChartController controller;
  for (const KLineList& candles :
       {test::listOf({}), test::listOf(test::wavingCandles(1)), test::listOf(test::wavingCandles(50))}) {
    for (const QSizeF view : {QSizeF(200, 150), QSizeF(0, 0), QSizeF(200, 10)}) {
      ChartCoordinateMapper::Inputs inputs;
      inputs.viewSize = view;
      inputs.candles = candles;
      const ChartCoordinateMapper mapper(controller, std::move(inputs));
      for (const QPointF position : {QPointF(kNaN, kNaN), QPointF(-1e9, 1e9), QPointF(100, 50)}) {
        for (const qint64 index : {qint64(0), qint64(-5), std::numeric_limits<qint64>::max()}) {
          CrosshairFrame frame;
          frame.index = index;
          frame.position = position;
          frame.mainBounds = mapper.getVisiblePriceBounds();
          frame.currentPrice = kNaN;
          painted([&](QPainter& p) { CrosshairPainter::paint(p, text_, mapper, frame, test::plainDecimals()); });
        }
      }
    }
  }
}

}  // namespace
}  // namespace kw
