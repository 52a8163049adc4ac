#include "jov_view_chart/renderer/crosshair_painter.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/paint_fixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace kw {
namespace {

// A sub-pane kind that reads its value off the pane, as the oscillators do.
class ValueRenderer final : public IndicatorRenderer {
 public:
  ValueRenderer() : IndicatorRenderer(QString(indicator_kind::rsi), false, 60) {}
  std::optional<IndicatorCrosshairValue> crosshairValue(int, const JovPriceBounds& bounds, const QRectF& rect,
                                                        double y) const override {
    const double t = (y - rect.top()) / rect.height();
    return IndicatorCrosshairValue{QString::number(bounds.max - t * (bounds.max - bounds.min), 'f', 2)};
  }
  void draw(QPainter&, const QRectF&, std::span<const KLineEntity>, const JovPriceBounds&, qint64, double,
            double) override {}
};

// A 400 x 300 view of 100 hourly candles: the main pane, a volume pane, an
// oscillator pane and a KDJ pane (whose kind has no crosshair value).
class CrosshairPainterTest : public ::testing::Test {
 protected:
  CrosshairPainterTest() {
    volume_ = IndicatorInstance::fromRenderer(test::subPaneRenderer(indicator_kind::volume, 40));
    oscillator_ = IndicatorInstance::fromRenderer(std::make_shared<ValueRenderer>());
    kdj_ = IndicatorInstance::fromRenderer(test::subPaneRenderer(indicator_kind::kdj, 40));
  }

  std::unique_ptr<ChartCoordinateMapper> mapper(PriceAxisAlignment alignment = PriceAxisAlignment::right) {
    JovChartStyle style;
    style.priceAxisAlignment = alignment;
    style.timeZone = JovChartTimeZone::utc();
    ChartCoordinateMapper::Inputs inputs;
    inputs.viewSize = QSizeF(400, 300);
    inputs.candles = candles_;
    inputs.instances = {volume_, oscillator_, kdj_};
    inputs.style = std::make_shared<const JovChartStyle>(style);
    return std::make_unique<ChartCoordinateMapper>(controller_, std::move(inputs));
  }

  // The frame a main painter would have measured for the mapper.
  CrosshairFrame frameAt(const ChartCoordinateMapper& m, QPointF position, qint64 index = 10) const {
    CrosshairFrame frame;
    frame.index = index;
    frame.position = position;
    frame.mainBounds = m.getVisiblePriceBounds();
    frame.columnWidth = 60;
    frame.paneBounds = {JovPriceBounds{1000, 0}, JovPriceBounds{80, 20}, JovPriceBounds{100, 0}};
    const ChartPaneLayout& volumePane = m.panes()[0];
    frame.volumePane = volumePane.rect;
    frame.volumeScale = JovPriceBounds{1000, 0};  // a largest visible volume of 850
    frame.currentPrice = 101.25;
    return frame;
  }

  CrosshairLayout layoutAt(QPointF position, qint64 index = 10,
                           PriceAxisAlignment alignment = PriceAxisAlignment::right) {
    const auto m = mapper(alignment);
    return CrosshairPainter::layout(text_, *m, frameAt(*m, position, index), test::plainDecimals());
  }

  JovChartController controller_;
  KLineList candles_ = test::listOf(test::wavingCandles(100));
  IndicatorInstancePtr volume_;
  IndicatorInstancePtr oscillator_;
  IndicatorInstancePtr kdj_;
  ChartTextPainter text_;
};

TEST_F(CrosshairPainterTest, TheTimeBeyondTheDataCountsWholeIntervalsFromTheLastCandle) {
  const auto m = mapper();
  qint64 interval = 0;
  EXPECT_EQ(CrosshairPainter::crosshairTime(*m, 105, &interval), candles_->back().timestamp + 6 * test::kHourMs);
  EXPECT_EQ(interval, test::kHourMs);
  EXPECT_EQ(CrosshairPainter::crosshairTime(*m, 42), (*candles_)[42].timestamp);
  const CrosshairLayout laid = layoutAt({100, 50}, 105);
  EXPECT_EQ(laid.timeText,
            m->style().formatCrosshairTimeLabel({candles_->back().timestamp + 6 * test::kHourMs, test::kHourMs,
                                                 JovTimeAxisUnit::hour, true, JovChartTimeZone::utc()}));
}

TEST_F(CrosshairPainterTest, TheValueBoxFollowsThePaneUnderThePointer) {
  const auto m = mapper();
  const QRectF main = m->mainRect();
  const QRectF volumePane = m->panes()[0].rect;
  const QRectF oscillatorPane = m->panes()[1].rect;
  const QRectF kdjPane = m->panes()[2].rect;
  struct Case {
    const char* name;
    double y;
    std::optional<CrosshairValueKind> kind;
    QString text;
  };
  const double volumeY = volumePane.top() + volumePane.height() / 4;
  const Case cases[] = {
      {"main pane top", main.top(), CrosshairValueKind::price,
       QStringLiteral("%1").arg(m->getVisiblePriceBounds().max, 0, 'f', 2)},
      {"volume pane, a quarter down", volumeY, CrosshairValueKind::volume, QStringLiteral("750")},
      {"oscillator pane middle", oscillatorPane.center().y(), CrosshairValueKind::indicator, QStringLiteral("50.00")},
      {"KDJ pane: no value", kdjPane.center().y(), std::nullopt, {}},
      {"time band: no value", 290, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const CrosshairLayout laid = layoutAt({100, c.y});
    EXPECT_EQ(laid.valueKind, c.kind) << c.name;
    if (c.kind) {
      EXPECT_EQ(laid.valueText, c.text) << c.name;
    }
  }
  // Boxes in the right axis column: the price's at the main pane's edge,
  // the oscillator's text 6 px in, the volume's 10 px.
  EXPECT_DOUBLE_EQ(layoutAt({100, 40}).valuePill.box.left(), main.right());
  EXPECT_DOUBLE_EQ(layoutAt({100, oscillatorPane.center().y()}).valuePill.textTopLeft.x(), oscillatorPane.right() + 6);
  EXPECT_DOUBLE_EQ(layoutAt({100, volumeY}).valuePill.textTopLeft.x(), volumePane.right() + 10);
}

TEST_F(CrosshairPainterTest, TheMainPanePriceUsesTheCurrentPricesDecimals) {
  const auto m = mapper();
  CrosshairFrame frame = frameAt(*m, {100, m->mainRect().center().y()});
  frame.currentPrice = 0.000123;
  const CrosshairLayout laid = CrosshairPainter::layout(text_, *m, frame, test::plainDecimals());
  const JovPriceBounds bounds = m->getVisiblePriceBounds();
  EXPECT_EQ(laid.valueText, QString::number((bounds.max + bounds.min) / 2, 'f', 6));
}

TEST_F(CrosshairPainterTest, LinesCrossTheViewDownToTheTimeAxisAndThePaneUnderThePointer) {
  const auto m = mapper();
  const QRectF oscillatorPane = m->panes()[1].rect;
  const CrosshairLayout overMain = layoutAt({120, 30});
  ASSERT_TRUE(overMain.vertical);
  // Down to the last pane's drawing area (inset 10 %), above the time band.
  EXPECT_EQ(*overMain.vertical, QLineF(120, 0, 120, m->panes().back().rect.bottom()));
  EXPECT_LT(m->panes().back().rect.bottom(), 280);
  ASSERT_EQ(overMain.horizontal.size(), 1u);
  EXPECT_EQ(overMain.horizontal[0], QLineF(0, 30, 340, 30));
  const CrosshairLayout overPane = layoutAt({120, oscillatorPane.center().y()});
  ASSERT_EQ(overPane.horizontal.size(), 1u);
  EXPECT_EQ(overPane.horizontal[0].p1(), QPointF(0, oscillatorPane.center().y()));
}

TEST_F(CrosshairPainterTest, TheMousePointerModeShowsOnlyTheReadOuts) {
  const auto m = mapper();
  CrosshairFrame frame = frameAt(*m, {120, 30});
  frame.drawLines = false;
  const CrosshairLayout laid = CrosshairPainter::layout(text_, *m, frame, test::plainDecimals());
  EXPECT_FALSE(laid.vertical);
  EXPECT_TRUE(laid.horizontal.empty());
  EXPECT_EQ(laid.valueKind, CrosshairValueKind::price);
  EXPECT_FALSE(laid.timeText.isEmpty());
}

TEST_F(CrosshairPainterTest, ALeftAxisPutsTheBoxesInItsColumnAndKeepsTheTimeBoxOverThePlot) {
  const auto m = mapper(PriceAxisAlignment::left);
  ASSERT_DOUBLE_EQ(m->plotLeft(), 60);
  const CrosshairLayout laid = layoutAt({61, 40}, 10, PriceAxisAlignment::left);
  EXPECT_DOUBLE_EQ(laid.valuePill.box.right(), 60);
  EXPECT_DOUBLE_EQ(laid.timePill.box.left(), 60);
  const CrosshairLayout atRight = layoutAt({399, 40}, 10, PriceAxisAlignment::left);
  EXPECT_DOUBLE_EQ(atRight.timePill.box.right(), 400);
  // Alignment none: no column, so no value box; the time box stays.
  const CrosshairLayout none = layoutAt({100, 40}, 10, PriceAxisAlignment::none);
  EXPECT_FALSE(none.valueKind);
  EXPECT_FALSE(none.timeText.isEmpty());
}

TEST_F(CrosshairPainterTest, AHiddenPaneOrOneWithoutBoundsShowsNoValue) {
  oscillator_->setVisible(false);
  const auto hidden = mapper();
  const double y = hidden->panes()[1].header.top() + 3;
  EXPECT_FALSE(CrosshairPainter::layout(text_, *hidden, frameAt(*hidden, {100, y}), test::plainDecimals()).valueKind);
  oscillator_->setVisible(true);
  const auto m = mapper();
  CrosshairFrame frame = frameAt(*m, {100, m->panes()[1].rect.center().y()});
  frame.paneBounds[1] = std::nullopt;
  EXPECT_FALSE(CrosshairPainter::layout(text_, *m, frame, test::plainDecimals()).valueKind);
}

TEST_F(CrosshairPainterTest, CrosshairBoxesMatchTheirPicture) {
  const std::tuple<PriceAxisAlignment, double, const char*> cases[] = {
      {PriceAxisAlignment::right, 60, "crosshair_main_right_axis"},
      {PriceAxisAlignment::left, 205, "crosshair_pane_left_axis"},
  };
  for (const auto& [alignment, y, name] : cases) {
    const auto m = mapper(alignment);
    QImage image = test::chartImage(400, 300);
    QPainter painter(&image);
    test::prepare(painter);
    CrosshairPainter::paint(painter, text_, *m, frameAt(*m, {m->plotLeft() + 150, y}), test::plainDecimals());
    painter.end();
    EXPECT_TRUE(test::matchesChartGolden(image, QString::fromLatin1(name))) << name;
  }
}

}  // namespace
}  // namespace kw
