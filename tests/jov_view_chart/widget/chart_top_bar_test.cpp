#include "jov_view_chart/widget/chart_top_bar.h"

#include "foundation/scheduler.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/indicator_fixtures.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/quick_trade/quick_trade_panel.h"
#include "support/golden_image.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kw {
namespace {

KLineEntity candle(double open, double close) {
  return {.open = open, .high = std::max(open, close) * 1.01, .low = std::min(open, close) * 0.99, .close = close};
}

TEST(ChartTopBarReadoutTest, ShowsTheCrosshairsCandleElseTheLastWithASignedChange) {
  const std::vector<KLineEntity> candles = {candle(100, 110), candle(110, 99), candle(0.00012, 0.00015),
                                            candle(0.5, 0.5)};
  const std::vector<KLineEntity> none;
  const JovChartStyle style;
  const struct {
    const char* name;
    const std::vector<KLineEntity>* candles;
    std::optional<qint64> crosshair;
    const char* open;
    const char* close;
    const char* change;
    const char* percent;
    bool rising;
  } rows[] = {
      {"crosshair on a rising candle", &candles, 0, "100.00", "110.00", "+10.00", "+10.00%", true},
      {"crosshair on a falling candle", &candles, 1, "110.00", "99.00", "-11.00", "-10.00%", false},
      {"micro prices keep their decimals", &candles, 2, "0.00012", "0.00015", "+0.00003", "+25.00%", true},
      {"no crosshair: the last candle, flat", &candles, std::nullopt, "0.50", "0.50", "+0.00", "+0.00%", true},
      {"an index past the end is the last", &candles, 99, "0.50", "0.50", "+0.00", "+0.00%", true},
      {"a negative index is the first", &candles, -4, "100.00", "110.00", "+10.00", "+10.00%", true},
      {"no candles", &none, 1, "--", "--", "--", "--", true},
      {"no list", nullptr, std::nullopt, "--", "--", "--", "--", true},
  };
  for (const auto& row : rows) {
    const ChartTopBarReadout r = ChartTopBarReadout::of(row.candles, row.crosshair, style);
    EXPECT_EQ(r.open, row.open) << row.name;
    EXPECT_EQ(r.close, row.close) << row.name;
    EXPECT_EQ(r.change, row.change) << row.name;
    EXPECT_EQ(r.percent, row.percent) << row.name;
    EXPECT_EQ(r.rising, row.rising) << row.name;
  }
  EXPECT_EQ(ChartTopBarReadout::of(&candles, 1, style).closeWithChange(), "99.00 (-11.00, -10.00%)");
  EXPECT_EQ(ChartTopBarReadout::of(&candles, 0, JovChartStyle{.pricePrecision = 0}).open, "100");
}

TEST(ChartTopBarHeightTest, TheMeasuredHeightCountsOnlyAboveTheEstimate) {
  const struct {
    bool visible;
    bool panel;
    bool overlay;
    double measured;
    double resolved;
  } rows[] = {
      {true, false, false, 30, 30}, {true, false, false, 20, 22}, {true, false, false, 0, 22},
      {true, false, true, 0, 24},   {true, false, true, 23, 24},  {true, true, false, 30, 87},
      {true, true, true, 120, 87},  {false, false, false, 30, 0}, {false, true, true, 30, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ChartTopBar::resolvedHeight(row.visible, row.panel, row.overlay, row.measured), row.resolved)
        << row.visible << row.panel << row.overlay << " " << row.measured;
  }
}

// Stands in for the board: keeps the amount it is told and counts requests.
struct BarHost {
  double amount = 0.15;
  std::vector<double> amounts;
  int buys = 0;
  int sells = 0;
  int depthTaps = 0;
};

// The host's strategy badge: asks for more room than the bar gives.
class Badge : public QWidget {
 public:
  QSize sizeHint() const override { return {600, 20}; }
};

class ChartTopBarTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr QRgb kGround = 0xFF161616;

  ChartTopBarTest() {
    // The host's dark ground, which the bar lays under its row.
    QPalette ground = root_.palette();
    ground.setColor(QPalette::Window, QColor::fromRgba(kGround));
    root_.setPalette(ground);
    root_.resize(kWidth, kHeight);
    chart_ = new JovChartWidget(&root_);
    chart_->setGeometry(0, 0, kWidth, kHeight);
    bar_ = new ChartTopBar;
    chart_->setTopBar(bar_);
    std::vector<KLineEntity> list;
    for (int i = 0; i < 40; ++i) list.push_back(candle(65000 + i * 10, 65000 + i * 10 + (i % 3 == 1 ? -25 : 15.5)));
    candles_ = std::make_shared<const std::vector<KLineEntity>>(std::move(list));
  }

  JovChartWidgetOptions options() {
    JovChartWidgetOptions o;
    o.controller = &controller_;
    o.drawingController = &drawings_;
    o.candles = candles_;
    o.currentPrice = candles_->back().close;
    o.style = style_;
    o.showSymbolTitle = true;
    o.showOhlc = true;
    o.symbolName = QStringLiteral("BTCUSDT");
    o.symbolSuffix = QStringLiteral("btc");
    o.isFutures = true;
    o.intervalLabel = QStringLiteral(" 15m ");
    o.onDepthTap = [this] { ++host_.depthTaps; };
    o.quickTradeEnabled = true;
    o.quickBuyPrice = 65432.15;
    o.quickSellPrice = 65431.5;
    o.quickTradeAmount = host_.amount;
    o.onQuickAmountChanged = [this](double a) {
      host_.amount = a;
      host_.amounts.push_back(a);
    };
    o.onQuickBuyTap = [this] { ++host_.buys; };
    o.onQuickSellTap = [this] { ++host_.sells; };
    return o;
  }

  void start(JovChartWidgetOptions o) {
    chart_->setOptions(std::move(o));
    root_.show();
    time_->runPending();
  }

  void click(QWidget* target, QPoint at) {
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
  }

  ScopedManualTime time_;
  JovChartController controller_;
  DrawingController drawings_;
  KLineList candles_;
  std::shared_ptr<const JovChartStyle> style_ =
      std::make_shared<const JovChartStyle>(JovChartStyle{.timeZone = JovChartTimeZone::utc()});
  BarHost host_;
  QWidget root_;
  JovChartWidget* chart_ = nullptr;
  ChartTopBar* bar_ = nullptr;
};

TEST_F(ChartTopBarTest, TheReadoutFollowsOnlyTheCrosshair) {
  start(options());
  EXPECT_EQ(bar_->rowText().toStdString(),
            "BTCUSDT|Perp|15m| O |65,390.00|H |66,059.555|L |64,736.10|C |65,405.50 (+15.50, +0.02%)");
  controller_.showCrosshair(QPointF(100, 100), 1, qint64(candles_->size()));
  EXPECT_EQ(bar_->readout().close, "64,985.00");
  EXPECT_FALSE(bar_->readout().rising);
  const int builds = bar_->readoutBuilds();
  controller_.updatePan(qint64(candles_->size()), 40);  // the view moves, the crosshair does not
  EXPECT_EQ(bar_->readoutBuilds(), builds);
  controller_.hideCrosshair();
  EXPECT_EQ(bar_->readout().close, "65,405.50");
}

TEST_F(ChartTopBarTest, TheQuickTradeButtonTogglesThePanelOnlyWhenQuickTradeIsEnabled) {
  JovChartWidgetOptions o = options();
  o.quickTradeEnabled = false;
  start(o);
  EXPECT_FALSE(bar_->panel());
  EXPECT_DOUBLE_EQ(chart_->topOverlayHeight(), 22);
  click(bar_->tradeButton(), {7, 7});
  EXPECT_FALSE(bar_->panel());

  chart_->setOptions(options());  // enabling opens it
  ASSERT_TRUE(bar_->panel());
  EXPECT_DOUBLE_EQ(chart_->topOverlayHeight(), 87);
  EXPECT_EQ(bar_->measuredHeight(), 87);
  click(bar_->tradeButton(), {7, 7});
  EXPECT_FALSE(bar_->panel());
  EXPECT_DOUBLE_EQ(chart_->topOverlayHeight(), 22);
  click(bar_->tradeButton(), {7, 7});
  EXPECT_TRUE(bar_->panel());

  click(bar_->depthButton(), {7, 7});
  EXPECT_EQ(host_.depthTaps, 1);
}

TEST_F(ChartTopBarTest, ThePanelReportsToTheHostAndShowsTheAmountItHandsBack) {
  start(options());
  QuickTradePanel* panel = bar_->panel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->amountEditor()->text(), "0.15");
  QTest::mousePress(panel, Qt::LeftButton, {}, {30, 45});
  EXPECT_EQ(host_.buys, 0);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, {30, 45});
  EXPECT_EQ(host_.buys, 1);
  click(panel, {160, 45});
  EXPECT_EQ(host_.sells, 1);

  panel->amountEditor()->selectAll();
  QTest::keyClicks(panel->amountEditor(), "0.0005");
  EXPECT_EQ(host_.amount, 0.0005);
  chart_->setOptions(options());
  EXPECT_EQ(bar_->panel(), panel);
  host_.amount = 2;
  chart_->setOptions(options());
  EXPECT_EQ(panel->amountEditor()->text(), "2");

  // Closed and opened again: from the host's amount.
  click(bar_->tradeButton(), {7, 7});
  host_.amount = 0.25;
  chart_->setOptions(options());
  click(bar_->tradeButton(), {7, 7});
  ASSERT_TRUE(bar_->panel());
  EXPECT_EQ(bar_->panel()->amountEditor()->text(), "0.25");
}

TEST_F(ChartTopBarTest, AHostMayTurnQuickTradeOffFromTheBuyCallback) {
  JovChartWidgetOptions o = options();
  o.onQuickBuyTap = [this] {
    ++host_.buys;
    JovChartWidgetOptions off = options();
    off.quickTradeEnabled = false;
    chart_->setOptions(off);
  };
  start(o);
  QPointer<QuickTradePanel> panel = bar_->panel();
  ASSERT_TRUE(panel);
  click(panel, {30, 45});
  EXPECT_EQ(host_.buys, 1);
  EXPECT_FALSE(bar_->panel());
  EXPECT_DOUBLE_EQ(chart_->topOverlayHeight(), 22);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(panel);
}

TEST_F(ChartTopBarTest, AMaximisedSubPaneHidesTheWholeBar) {
  JovChartWidgetOptions o = options();
  o.indicatorRenderers = {test::subPaneRenderer()};
  start(o);
  EXPECT_TRUE(bar_->isVisible());
  IndicatorController* indicators = chart_->indicatorController();
  indicators->toggleMaximized(indicators->items().front());
  EXPECT_DOUBLE_EQ(chart_->topOverlayHeight(), 0);
  chart_->resize(kWidth - 1, kHeight);
  EXPECT_FALSE(bar_->isVisible());
}

TEST_F(ChartTopBarTest, TheTopRightOverlayTakesAtMostHalfTheBarAndRaisesTheHeight) {
  Badge badge;
  JovChartWidgetOptions o = options();
  o.quickTradeEnabled = false;
  o.showDepthButton = o.showTradeButton = o.showOhlc = o.showSymbolTitle = false;
  o.topRightOverlay = &badge;
  start(o);
  EXPECT_TRUE(bar_->isVisible());
  EXPECT_EQ(badge.parentWidget(), bar_);
  EXPECT_EQ(badge.width(), std::min(280, bar_->width() / 2));
  EXPECT_EQ(badge.geometry().right(), bar_->width() - 1);
  EXPECT_DOUBLE_EQ(chart_->topOverlayHeight(), 28);
  o.topRightOverlay = nullptr;
  chart_->setOptions(o);
  EXPECT_DOUBLE_EQ(chart_->topOverlayHeight(), 0);
}

TEST_F(ChartTopBarTest, CandlesUnderTheBarDoNotShowThroughIt) {
  constexpr int kWide = 1000;
  root_.resize(kWide, kHeight);
  chart_->setGeometry(0, 0, kWide, kHeight);
  start(options());
  ASSERT_TRUE(bar_->isVisible());
  EXPECT_EQ(bar_->groundColor(), QColor::fromRgba(kGround));
  // Whatever the chart drew beneath (here a glaring colour), the bar's row
  // shows only its own ground and texts.
  const QColor beneath(Qt::magenta);
  QImage under(bar_->size(), QImage::Format_ARGB32_Premultiplied);
  under.fill(beneath);
  bar_->render(&under, QPoint(), QRegion(0, 0, bar_->width(), bar_->rowHeight()), QWidget::DrawChildren);
  int through = 0;
  for (int y = 0; y < bar_->rowHeight(); ++y) {
    for (int x = 0; x < under.width(); ++x) through += under.pixelColor(x, y) == beneath ? 1 : 0;
  }
  EXPECT_EQ(through, 0);

  QImage picture(QSize(kWide, 60) * 2, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(2);
  picture.fill(QColor::fromRgba(kGround));
  chart_->render(&picture, QPoint(), QRegion(0, 0, kWide, 60), QWidget::DrawChildren);
  EXPECT_TRUE(testing::matchesGoldenIn(picture, QStringLiteral("jov_view_chart/golden"),
                                       QStringLiteral("top_bar_over_candles")));
}

class ChartTopBarGoldenTest : public ChartTopBarTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChartTopBarGoldenTest, Bar) {
  const bool chinese = QLatin1String(GetParam()) == QLatin1String("zh");
  style_ = std::make_shared<const JovChartStyle>(JovChartStyle{
      .timeZone = JovChartTimeZone::utc(),
      .localizations = chinese ? JovChartZhCnLocalizations::shared() : JovChartEnLocalizations::shared()});
  JovChartWidgetOptions o = options();
  o.quickSellPrice.reset();
  start(o);
  controller_.showCrosshair(QPointF(100, 100), 1, qint64(candles_->size()));
  QImage picture(bar_->size() * 2, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(2);
  picture.fill(QColor::fromRgba(kGround));
  bar_->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);  // the bar lies over the chart
  EXPECT_TRUE(testing::matchesGoldenIn(picture, QStringLiteral("jov_view_chart/golden"),
                                       QStringLiteral("top_bar_") + QLatin1String(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Languages, ChartTopBarGoldenTest, ::testing::Values("en", "zh"));

}  // namespace
}  // namespace kw
