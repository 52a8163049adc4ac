#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/renderer/chart_grid.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/current_price_line.h"
#include "jov_view_chart/renderer/dashed_line.h"
#include "jov_view_chart/renderer/painter.h"
#include "jov_view_chart/renderer/price_axis_labels.h"
#include "jov_view_chart/renderer/time_axis.h"
#include "jov_view_chart/renderer/value_axis.h"
#include "jov_view_chart/renderer/visible_price_marks.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kw {
namespace {

using test::kNaN;

class ChartAxesTest : public ::testing::Test {
 protected:
  static JovChartStyle styleWith(PriceAxisAlignment alignment, int precision = 2) {
    JovChartStyle style;
    style.priceAxisAlignment = alignment;
    style.pricePrecision = precision;
    style.timeZone = JovChartTimeZone::utc();
    return style;
  }
  double textHeight() const { return text_.layout(QStringLiteral("0"), 10, Qt::white).height(); }

  ChartTextPainter text_;
  JovChartStyle style_ = styleWith(PriceAxisAlignment::right);
};

TEST_F(ChartAxesTest, PriceLabelsTakeAReadableStepForOneLabelPer46Px) {
  // A usable height of 368 px wants 9 labels: raw step 10 / 8 = 1.25, step 1.
  const QRectF main(0, 0, 300, 368 + 20 + textHeight());
  const PriceAxisLabelLayout laid = PriceAxisLabels::layout(text_, main, {110, 100}, style_, test::plainDecimals());
  EXPECT_DOUBLE_EQ(laid.step, 1);
  EXPECT_EQ(laid.decimals, 2);
  ASSERT_EQ(laid.labels.size(), 11u);
  EXPECT_EQ(laid.labels.front().text, "110.00");
  EXPECT_EQ(laid.labels.back().text, "100.00");
  // 110 and 100 sit on the pane's edges, inside its 10 px margins: not drawn.
  EXPECT_FALSE(laid.labels.front().drawn);
  EXPECT_FALSE(laid.labels.back().drawn);
  for (size_t i = 1; i + 1 < laid.labels.size(); ++i)
    EXPECT_TRUE(laid.labels[i].drawn) << laid.labels[i].text.toStdString();
  EXPECT_DOUBLE_EQ(laid.labels[5].y, main.height() / 2);
  EXPECT_DOUBLE_EQ(laid.columnWidth, 60);
  EXPECT_DOUBLE_EQ(laid.textX, 310);
}

TEST_F(ChartAxesTest, PriceLabelColumnGrowsWithTheTextsAndStandsLeftOfALeftPlot) {
  const JovChartStyle left = styleWith(PriceAxisAlignment::left);
  const QRectF main(60, 0, 300, 300);
  const PriceAxisLabelLayout laid =
      PriceAxisLabels::layout(text_, main, {123456.5, 123400}, left, test::plainDecimals());
  const double widest = text_.layout(QStringLiteral("123,450.00"), 10, Qt::white).width();
  EXPECT_GE(laid.columnWidth, widest + 20);
  EXPECT_DOUBLE_EQ(laid.textX, 60 - laid.columnWidth + 10);
}

TEST_F(ChartAxesTest, PriceLabelsKeepTheLargestDecimalsTheChartShowed) {
  JovChartController controller;
  const StableAxisDecimals stable = [&controller](int d) { return controller.stableAxisDecimals(d); };
  const QRectF main(0, 0, 300, 300);
  // A step of 1e-8 shows 8 decimals ...
  EXPECT_EQ(PriceAxisLabels::layout(text_, main, {0.00000110, 0.00000100}, style_, stable).decimals, 8);
  // ... and so does the next symbol, at a larger price.
  const PriceAxisLabelLayout later = PriceAxisLabels::layout(text_, main, {64000, 63000}, style_, stable);
  EXPECT_EQ(later.decimals, 8);
  EXPECT_EQ(later.labels.front().text, "64,000.00000000");
}

TEST_F(ChartAxesTest, NoPriceLabelsForAFlatRangeOrAPaneWithoutHeight) {
  const std::pair<QRectF, JovPriceBounds> cases[] = {
      {{0, 0, 300, 300}, {100, 100}},
      {{0, 0, 300, 300}, {90, 100}},
      {{0, 0, 300, 0}, {110, 100}},
      {{0, 0, 300, 300}, {kNaN, 100}},
  };
  for (const auto& [rect, bounds] : cases) {
    const PriceAxisLabelLayout laid = PriceAxisLabels::layout(text_, rect, bounds, style_, test::plainDecimals());
    EXPECT_TRUE(laid.labels.empty());
    EXPECT_DOUBLE_EQ(laid.columnWidth, style_.priceAxisWidth);
  }
}

TEST_F(ChartAxesTest, TheCurrentPriceLineTakesTheLastCandlesDirectionAndBoxesItsPrice) {
  const QRectF main(0, 0, 300, 200);
  const KLineEntity rising{100, 106, 99, 105, 1, 0};
  const KLineEntity falling{105, 106, 99, 100, 1, 0};
  const KLineEntity unpriced{kNaN, 106, 99, 100, 1, 0};
  struct Case {
    const char* name;
    double price;
    const KLineEntity* last;
    PriceAxisAlignment alignment;
    std::optional<double> y;
    QColor color;
  };
  const Case cases[] = {
      {"rising", 105, &rising, PriceAxisAlignment::right, 50, style_.upColor},
      {"falling", 105, &falling, PriceAxisAlignment::right, 50, style_.downColor},
      {"no candle", 105, nullptr, PriceAxisAlignment::right, 50, style_.downColor},
      {"open not a number", 105, &unpriced, PriceAxisAlignment::right, 50, style_.downColor},
      {"left axis", 100, &rising, PriceAxisAlignment::left, 100, style_.upColor},
      {"above the range", 111, &rising, PriceAxisAlignment::right, std::nullopt, {}},
      {"below the range", 89.9, &rising, PriceAxisAlignment::right, std::nullopt, {}},
      {"not a number", kNaN, &rising, PriceAxisAlignment::right, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const JovChartStyle style = styleWith(c.alignment);
    const auto laid =
        CurrentPriceLine::layout(text_, main, {110, 90}, 64, c.price, c.last, style, test::plainDecimals());
    ASSERT_EQ(laid.has_value(), c.y.has_value()) << c.name;
    if (!laid) continue;
    EXPECT_DOUBLE_EQ(laid->y, *c.y) << c.name;
    EXPECT_EQ(laid->color, c.color) << c.name;
    ASSERT_TRUE(laid->pill) << c.name;
    const QRectF box = laid->pill->box;
    EXPECT_DOUBLE_EQ(box.left(), c.alignment == PriceAxisAlignment::left ? -box.width() : 300) << c.name;
    EXPECT_DOUBLE_EQ(box.center().y(), *c.y) << c.name;
    EXPECT_DOUBLE_EQ(box.height(), textHeight() + 4) << c.name;
    EXPECT_DOUBLE_EQ(laid->pill->textTopLeft.x(), box.left() + 10) << c.name;
  }
}

TEST_F(ChartAxesTest, TheCurrentPriceShowsItsOwnDecimalsAndNoBoxWithoutAColumn) {
  const JovChartStyle none = styleWith(PriceAxisAlignment::none);
  const auto laid = CurrentPriceLine::layout(text_, QRectF(0, 0, 300, 200), {0.0002, 0.0001}, 60, 0.000123456, nullptr,
                                             none, test::plainDecimals());
  ASSERT_TRUE(laid);
  EXPECT_EQ(laid->text, "0.000123456");
  EXPECT_FALSE(laid->pill);
}

TEST_F(ChartAxesTest, VisibleHighAndLowMarkTheirFirstCandles) {
  const QRectF main(0, 0, 200, 100);
  const std::vector<KLineEntity> candles = {
      {100, 108, 95, 104, 1, 0}, {104, 110, 96, 101, 1, 1}, {101, 110, 92, 99, 1, 2}, {99, 103, 92, 100, 1, 3}};
  const auto marks = VisiblePriceMarks::layout(text_, main, candles, 20, {110.5, 91.9}, 2, 20, 10);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].index, 21);  // the first of the two highs of 110
  EXPECT_EQ(marks[0].text, "110.00");
  EXPECT_DOUBLE_EQ(marks[0].lineStart.x(), 15);
  EXPECT_DOUBLE_EQ(marks[0].lineStart.y(), 0.5 / 18.6 * 100);
  EXPECT_DOUBLE_EQ(marks[0].textTopLeft.x(), 15 + 24);
  EXPECT_DOUBLE_EQ(marks[0].textTopLeft.y(), 0);  // kept inside the pane
  EXPECT_EQ(marks[1].index, 22);
  EXPECT_DOUBLE_EQ(marks[1].textTopLeft.y(), 100 - textHeight());
}

// The chart's top bar lies over the pane's top: a high near the top edge
// keeps its price below the bar's row, and to the right of an open
// quick-trade panel; its line stays at the candle.
TEST_F(ChartAxesTest, TheVisibleHighsPriceKeepsClearOfTheTopBar) {
  const QRectF main(0, 0, 200, 100);
  const std::vector<KLineEntity> candles = {{100, 110, 95, 104, 1, 0}, {104, 105, 92, 101, 1, 1}};
  const double lineY = 0.5 / 18.6 * 100;
  const auto below = VisiblePriceMarks::layout(text_, main, candles, 0, {110.5, 91.9}, 2, 0, 10, {.topInset = 22});
  ASSERT_EQ(below.size(), 2u);
  EXPECT_EQ(below[0].lineStart, QPointF(5, lineY));
  EXPECT_EQ(below[0].textTopLeft, QPointF(29, 22));
  EXPECT_DOUBLE_EQ(below[1].textTopLeft.y(), 100 - textHeight());  // the low is not moved

  const auto aside = VisiblePriceMarks::layout(text_, main, candles, 0, {110.5, 91.9}, 2, 0, 10,
                                               {.topInset = 22, .panel = QRectF(3, 24, 60, 40)});
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_EQ(aside[0].lineStart, QPointF(5, lineY));
  EXPECT_EQ(aside[0].textTopLeft, QPointF(67, 22));
  EXPECT_EQ(aside[1].textTopLeft, below[1].textTopLeft) << "a text the panel does not hide stays";
}

TEST_F(ChartAxesTest, OneMarkWhenTheHighAndLowAreTheSamePriceOnOneCandle) {
  const std::vector<KLineEntity> flat = {{100, 100, 100, 100, 1, 0}};
  EXPECT_EQ(VisiblePriceMarks::layout(text_, QRectF(0, 0, 200, 100), flat, 0, {102, 98}, 2, 0, 10).size(), 1u);
  const std::vector<KLineEntity> one = {{100, 101, 99, 100, 1, 0}};
  EXPECT_EQ(VisiblePriceMarks::layout(text_, QRectF(0, 0, 200, 100), one, 0, {102, 98}, 2, 0, 10).size(), 2u);
  EXPECT_TRUE(VisiblePriceMarks::layout(text_, QRectF(0, 0, 200, 0), one, 0, {102, 98}, 2, 0, 10).empty());
}

TEST_F(ChartAxesTest, TimeLabelsTickInTheStylesZoneWithMajorDays) {
  const std::vector<KLineEntity> candles = test::wavingCandles(48);
  const TimeAxisFrame frame{&candles, 0, 0, 480, 300, 0, 10};
  const std::vector<TimeAxisLabel> labels = TimeAxis::layout(text_, frame, style_);
  // Hourly candles 10 px apart tick every 12 hours, from the first candle to one slot past the last.
  const std::vector<std::tuple<double, QString, bool>> expected = {
      {5, "03-01", true}, {125, "12:00", false}, {245, "03-02", true}, {365, "12:00", false}, {485, "03-03", true}};
  ASSERT_EQ(labels.size(), expected.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const auto& [x, text, major] = expected[i];
    EXPECT_DOUBLE_EQ(labels[i].x, x) << i;
    EXPECT_EQ(labels[i].text, text) << i;
    EXPECT_EQ(labels[i].major, major) << i;
    EXPECT_TRUE(labels[i].drawn) << i;  // overlaps the plot, its left edge included
  }
}

TEST_F(ChartAxesTest, TimeLabelsMoveWithTheScrollAndALeftPlot) {
  const std::vector<KLineEntity> candles = test::wavingCandles(48);
  const TimeAxisFrame frame{&candles, 3, 60, 480, 300, 3.5, 10};
  const std::vector<TimeAxisLabel> labels = TimeAxis::layout(text_, frame, style_);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front().text, "12:00");  // from the first visible candle on
  EXPECT_DOUBLE_EQ(labels.front().x, 60 + (12 - 3.5 + 0.5) * 10);
}

TEST_F(ChartAxesTest, NoTimeLabelsWithoutCandlesOrCandleWidth) {
  const std::vector<KLineEntity> none;
  const std::vector<KLineEntity> some = test::wavingCandles(5);
  for (const TimeAxisFrame& frame :
       {TimeAxisFrame{&none, 0, 0, 480, 300, 0, 10}, TimeAxisFrame{&some, 0, 0, 480, 300, 0, 0},
        TimeAxisFrame{&some, 0, 0, 480, 300, 0, kNaN}, TimeAxisFrame{&some, 0, 0, 0, 300, 0, 10},
        TimeAxisFrame{&some, 0, 0, 480, 300, kNaN, 10}}) {
    EXPECT_TRUE(TimeAxis::layout(text_, frame, style_).empty());
  }
}

TEST_F(ChartAxesTest, SubPaneAxesShowTwoToFiveLabelsOnePer24Px) {
  const std::pair<double, int> cases[] = {{47, 2}, {48, 2}, {72, 3}, {150, 5}, {1000, 5}, {10, 2}, {kNaN, 2}};
  for (const auto& [height, count] : cases) EXPECT_EQ(ValueAxis::labelCount(height), count) << height;
}

TEST_F(ChartAxesTest, TheVolumeAxisRunsFromTheVolumeScaleDownToZero) {
  // The tallest bar reaches 85 % of the pane: the scale's top is 850 / 0.85.
  std::vector<KLineEntity> candles = test::wavingCandles(3);
  candles[1].volume = 850;
  const std::optional<JovPriceBounds> scale = VolumeRenderer(Qt::green, Qt::red).computeBounds(candles);
  ASSERT_TRUE(scale);
  EXPECT_DOUBLE_EQ(scale->max, 1000);
  const QRectF pane(0, 300, 400, 120);
  const std::vector<ValueAxisLabel> labels = ValueAxis::volumeLabels(text_, pane, *scale, style_);
  std::vector<QString> texts;
  for (const ValueAxisLabel& label : labels) texts.push_back(label.text);
  EXPECT_EQ(texts, (std::vector<QString>{"1.00K", "750", "500", "250", "0"}));
  EXPECT_DOUBLE_EQ(labels.front().top, 300);  // kept inside the pane
  EXPECT_DOUBLE_EQ(labels.back().top, 420 - textHeight());
  EXPECT_DOUBLE_EQ(labels[2].top, 360 - textHeight() / 2);
}

TEST_F(ChartAxesTest, IndicatorAxesUseTheGivenOrTheDerivedDecimals) {
  const QRectF pane(0, 300, 400, 72);
  const auto texts = [&](const JovPriceBounds& bounds, std::optional<int> decimals) {
    std::vector<QString> out;
    for (const ValueAxisLabel& l : ValueAxis::indicatorLabels(text_, pane, bounds, decimals, style_))
      out.push_back(l.text);
    return out;
  };
  EXPECT_EQ(texts({100, 0}, 2), (std::vector<QString>{"100.00", "50.00", "0.00"}));
  EXPECT_EQ(texts({70.5, 30}, std::nullopt), (std::vector<QString>{"70.50", "50.25", "30.00"}));
  EXPECT_EQ(texts({0.00012345, -0.0001}, std::nullopt),
            (std::vector<QString>{"0.00012345", "0.00001173", "-0.00010000"}));
  EXPECT_TRUE(texts({1, 1}, 2).empty());
}

TEST_F(ChartAxesTest, SubPaneLabelsSitInThePriceAxisColumn) {
  const QRectF rightPane(0, 300, 400, 80);
  const QRectF leftPane(60, 300, 400, 80);
  EXPECT_EQ(ValueAxis::textX(rightPane, style_), 410);
  EXPECT_EQ(ValueAxis::textX(leftPane, styleWith(PriceAxisAlignment::left)), 10);
  EXPECT_EQ(ValueAxis::textX(rightPane, styleWith(PriceAxisAlignment::none)), std::nullopt);
}

TEST_F(ChartAxesTest, TheGridKeepsItsRowsAndMovesItsColumnsWithTheScroll) {
  EXPECT_EQ(ChartGrid::horizontalLines(160), (std::vector<double>{50, 100, 150}));
  EXPECT_EQ(ChartGrid::horizontalLines(150), (std::vector<double>{50, 100}));
  const std::tuple<double, double, std::vector<double>> cases[] = {
      {0, 8, {0, 50, 100, 150}},  // a whole scroll starts at the edge
      {1, 8, {42, 92, 142}},      // 8 px scrolled
      {12.5, 8, {0, 50, 100, 150}},
      {-1, 8, {8, 58, 108, 158}},  // a negative scroll still moves left to right
      {kNaN, 8, {}},
  };
  for (const auto& [scroll, width, xs] : cases) EXPECT_EQ(ChartGrid::verticalLines(160, scroll, width), xs) << scroll;
}

// The grid keeps its dashes blended over the ground it last lay on for the
// next frame: over another ground, or one that changes under it, the pixels
// are still those of its lines drawn one by one.
TEST_F(ChartAxesTest, TheGridOverOneGroundAfterAnotherIsItsLinesDrawnOneByOne) {
  const QPen pen = chartPen(style_.gridColor, ChartGrid::kLineWidth);
  const auto painted = [](QImage image, const std::function<void(QPainter&)>& paint) {
    QPainter painter(&image);
    test::prepare(painter);
    paint(painter);
    painter.end();
    return image;
  };
  QImage twoTone = test::chartImage(460, 320);
  QPainter(&twoTone).fillRect(0, 160, 460, 160, QColor::fromRgba(0xFFF4F4F4));
  const QImage grounds[] = {test::chartImage(460, 320), test::chartImage(460, 320, 0xFFF4F4F4), twoTone,
                            test::chartImage(460, 320, 0x00000000), test::chartImage(460, 320)};
  for (const QImage& ground : grounds) {
    const QImage grid =
        painted(ground, [&](QPainter& p) { ChartGrid::paint(p, style_.gridColor, 0, 400, 300, 3.3, 8); });
    const QImage lines = painted(ground, [&](QPainter& p) {
      for (const double y : ChartGrid::horizontalLines(300)) DashedLine::draw(p, QPointF(0, y), QPointF(400, y), pen);
      for (const double x : ChartGrid::verticalLines(400, 3.3, 8))
        DashedLine::draw(p, QPointF(x, 0), QPointF(x, 300), pen);
    });
    EXPECT_TRUE(grid == lines) << "over " << std::hex << ground.pixel(0, 0) << " and " << ground.pixel(0, 319);
  }
  // A grid in a transparent colour lights nothing.
  const QImage clear =
      painted(grounds[0], [](QPainter& p) { ChartGrid::paint(p, Qt::transparent, 0, 400, 300, 3.3, 8); });
  EXPECT_TRUE(clear == grounds[0]);
}

// The frame's fixed solid lines (pane separators, the time axis's line)
// come out as drawLine draws them one after another, crossing and touching
// lines included: over a varied or a plain ground, in one pen after another,
// on a plain, translated, clipped, half-opaque or scaled painter.
TEST_F(ChartAxesTest, SolidLinesPaintAsDrawLineDrawsThemOneAfterAnother) {
  const std::vector<QLineF> lines = {QLineF(0, 0, 400, 0), QLineF(0, 120.5, 400, 120.5), QLineF(10.25, 121, 390.7, 121),
                                     QLineF(60.3, 5, 60.3, 290), QLineF(0, 299, 400, 299)};
  const QPen pens[] = {chartPen(QColor::fromRgba(Painter::kSeparatorColor), Painter::kSeparatorWidth),
                       chartPen(style_.gridColor, 0.6), chartPen(QColor::fromRgba(0xFFF4F4F4), 0.6),
                       chartPen(QColor::fromRgba(Painter::kSeparatorColor), Painter::kSeparatorWidth)};
  const std::function<void(QPainter&)> painters[] = {
      [](QPainter&) {},
      [](QPainter& p) { p.translate(0.25, 3); },
      [](QPainter& p) { p.setClipRect(QRectF(10, 10, 200.5, 150)); },
      [](QPainter& p) { p.setOpacity(0.5); },
      [](QPainter& p) { p.scale(2, 2); },
  };
  QImage varied(420, 310, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < varied.height(); ++y) {
    for (int x = 0; x < varied.width(); ++x)
      varied.setPixel(x, y, 0xFF000000u | quint32((x * 2654435761u) ^ (y * 40503u)));
  }
  for (const QImage& ground : {varied, test::chartImage(420, 310), test::chartImage(420, 310, 0xFFF4F4F4)}) {
    for (const QPen& pen : pens) {
      for (const auto& setUp : painters) {
        QImage stamped = ground.copy();
        QImage drawn = ground.copy();
        {
          QPainter painter(&stamped);
          test::prepare(painter);
          setUp(painter);
          ChartGrid::paintLines(painter, pen, lines);
        }
        {
          QPainter painter(&drawn);
          test::prepare(painter);
          setUp(painter);
          painter.setPen(pen);
          for (const QLineF& line : lines) painter.drawLine(line);
        }
        EXPECT_TRUE(stamped == drawn) << std::hex << pen.color().rgba() << " over " << ground.pixel(0, 0);
      }
    }
  }
}

// However the grid gets its dashes on, the pixels are those of each line
// drawn on its own: over a varied ground, at whole and fractional scrolls,
// on a plain, translated, clipped or half-opaque painter.
TEST_F(ChartAxesTest, TheGridPaintsTheSamePixelsAsItsLinesDrawnOneByOne) {
  struct Case {
    double plotLeft, plotWidth, paneBottom, scroll, candleWidth;
    std::function<void(QPainter&)> setUp;
  };
  const auto plain = [](QPainter&) {};
  const Case cases[] = {
      {0, 1860, 1060, 0, 2, plain},
      {0, 1860, 1060, 0.37, 2, plain},
      {0, 1860, 1060, 123.45, 2.13, plain},
      {60, 400, 333.3, 7.77, 9.1, plain},
      {0, 3999.9, 700, 1000.5, 2, plain},
      {0, 400, 300, 3.3, 8, [](QPainter& p) { p.translate(0.25, 3); }},
      {0, 400, 300, 3.3, 8, [](QPainter& p) { p.translate(-20, -20); }},
      {0, 400, 300, 3.3, 8, [](QPainter& p) { p.setClipRect(QRectF(10, 10, 200.5, 150)); }},
      {0, 400, 300, 3.3, 8, [](QPainter& p) { p.setOpacity(0.5); }},
  };
  for (const Case& c : cases) {
    QImage ground(int(std::ceil(c.plotLeft + c.plotWidth)) + 60, int(std::ceil(c.paneBottom)) + 20,
                  QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ground.height(); ++y) {
      for (int x = 0; x < ground.width(); ++x) ground.setPixel(x, y, 0xFF000000u | quint32((x * 2654435761u) ^ (y * 40503u)));
    }
    QImage grid = ground.copy();
    QImage lines = ground.copy();
    {
      QPainter painter(&grid);
      painter.setRenderHint(QPainter::Antialiasing, true);
      c.setUp(painter);
      ChartGrid::paint(painter, style_.gridColor, c.plotLeft, c.plotWidth, c.paneBottom, c.scroll, c.candleWidth);
    }
    {
      QPainter painter(&lines);
      painter.setRenderHint(QPainter::Antialiasing, true);
      c.setUp(painter);
      const QPen pen = chartPen(style_.gridColor, ChartGrid::kLineWidth);
      for (const double y : ChartGrid::horizontalLines(c.paneBottom)) {
        DashedLine::draw(painter, QPointF(c.plotLeft, y), QPointF(c.plotLeft + c.plotWidth, y), pen);
      }
      for (const double x : ChartGrid::verticalLines(c.plotWidth, c.scroll, c.candleWidth)) {
        DashedLine::draw(painter, QPointF(c.plotLeft + x, 0), QPointF(c.plotLeft + x, c.paneBottom), pen);
      }
    }
    EXPECT_TRUE(grid == lines) << c.plotWidth << " x " << c.paneBottom << " scrolled " << c.scroll;
  }
}

}  // namespace
}  // namespace kw
