#include "pages/window/chart/chart_window_chart_view.h"

#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/core/indicators/indicator_controller.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/chart_top_bar.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"
#include "kit/widgets/text_widget.h"
#include "support/scoped_locale.h"
#include "trading/chart_window/chart_window_model_test_support.h"

#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace kw {
namespace {

// A window with a 40 px strip above the chart of a panel with candles.
class ChartWindowChartViewTest : public test::ChartWindowModelTest {
 public:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    model = panel();
    model->klines().set(std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(200)));
    model->lastPrice().set(model->klines().current()->back().close);
    window.resize(800, 540);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::darkRed));
    view = new ChartWindowChartView(*model, &window);
    view->setGeometry(0, 40, 800, 500);
    window.show();
    time->runPending();
  }
  void TearDown() override {
    delete view;
    model.reset();
    ChartWindowModelTest::TearDown();
  }

  JovChartWidget& chart() { return *view->chart(); }
  // What the chart shows, without the crosshair the pointer left.
  QImage shown() {
    model->chartController().hideCrosshair();
    return ChartWindowChartView::chartImage(*model);
  }
  QPoint inPane(double dx, double dy) {
    return (chart().mapper()->mainRect().center() + QPointF(dx, dy)).toPoint();
  }
  void drawLine() {
    model->chartController().setTool(std::make_shared<LineTool>());
    QTest::mouseClick(&chart(), Qt::LeftButton, {}, inPane(-80, -30));
    QTest::mouseMove(&chart(), inPane(80, 30));
    QTest::mouseClick(&chart(), Qt::LeftButton, {}, inPane(80, 30));
    model->drawingController().setSelectedObject(nullptr);
  }

  std::unique_ptr<ChartWindowModel> model;
  QWidget window;
  ChartWindowChartView* view = nullptr;
};

struct CommandRow {
  const char* name;
  std::function<void(ChartWindowChartViewTest&)> before;
  std::function<void(ChartWindowChartViewTest&, ChartWindowModel&)> command;
};

void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

class ChartWindowCommandTest : public ChartWindowChartViewTest, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(ChartWindowCommandTest, ChangesWhatTheChartShows) {
  if (GetParam().before) GetParam().before(*this);
  const QImage before = shown();
  const int renders = chart().mainRenderCount();
  GetParam().command(*this, *model);
  const QImage after = shown();
  EXPECT_GT(chart().mainRenderCount(), renders);
  EXPECT_NE(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ChartWindowCommandTest,
    ::testing::Values(
        CommandRow{"zoomIn", nullptr, [](auto&, ChartWindowModel& m) { m.zoomIn(1.25); }},
        CommandRow{"zoomOut", nullptr, [](auto&, ChartWindowModel& m) { m.zoomOut(0.8); }},
        CommandRow{"resetToEnd", [](auto& t) { t.model->chartController().setInitialScrollOffset(10); },
                   [](auto&, ChartWindowModel& m) { m.resetToEnd(); }},
        CommandRow{"measure",
                   nullptr,
                   [](ChartWindowChartViewTest& t, ChartWindowModel& m) {
                     m.armMeasureTool();
                     // The armed tool draws through the chart's own pointer handling.
                     QTest::mouseClick(t.view->chart(), Qt::LeftButton, {}, t.inPane(-60, -20));
                     QTest::mouseMove(t.view->chart(), t.inPane(60, 20));
                     QTest::mouseClick(t.view->chart(), Qt::LeftButton, {}, t.inPane(60, 20));
                     EXPECT_EQ(m.drawingController().objects().size(), 1u);
                   }},
        CommandRow{"clearDrawings", [](auto& t) { t.drawLine(); },
                   [](auto&, ChartWindowModel& m) {
                     ASSERT_EQ(m.drawingController().objects().size(), 1u);
                     m.clearDrawings();
                     EXPECT_TRUE(m.drawingController().objects().empty());
                   }},
        CommandRow{"toggleGrid", nullptr, [](auto&, ChartWindowModel& m) { m.toggleGrid(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartWindowChartViewTest, AFailedOlderPageIsSaidOverTheChartUntilAPageLoads) {
  QWidget* notice = view->historyNotice();
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isVisible());
  const struct {
    const char* name;
    Locale locale;
    QString text;
  } languages[] = {
      {"English", kLocaleEnUs, QStringLiteral("Older candles could not load; scroll again to retry")},
      {"Chinese", kLocaleZhCn, QStringLiteral("更早的K线加载失败，再次滚动可重试")},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.name);
    test::ScopedLocale locale{language.locale};
    model->applyOlderPage({}, true, model->klines().current()->front().timestamp);
    time->runPending();
    ASSERT_TRUE(notice->isVisible());
    const auto* line = notice->findChild<TextWidget*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), language.text);
    // Over the chart, whole and centred, above its time axis.
    const QRect at = notice->geometry();
    EXPECT_TRUE(view->rect().contains(at));
    EXPECT_LE(std::abs(at.center().x() - view->rect().center().x()), 1);
    EXPECT_LE(at.bottom(), view->height() - 30);
    EXPECT_GE(at.top(), view->height() / 2);
    EXPECT_GE(at.width(), line->sizeHint().width());
    EXPECT_EQ(model->hasMoreHistory().current(), true) << "a failed page ends no history";

    const std::vector<KLineEntity> candles = *model->klines().current();
    const std::vector<KLineEntity> older(candles.begin(), candles.begin() + 1);
    model->klines().set(std::make_shared<const std::vector<KLineEntity>>(candles.begin() + 1, candles.end()));
    model->applyOlderPage(older, false, candles[1].timestamp);
    time->runPending();
    EXPECT_FALSE(notice->isVisible()) << "a page that loads takes the line away";
    EXPECT_EQ(model->klines().current()->size(), candles.size());
  }
}

TEST_F(ChartWindowChartViewTest, TheChartCarriesItsTopBarWithTheSymbolAndTheCandleReadout) {
  ChartTopBar* bar = chart().topBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->parentWidget(), view->chart());
  EXPECT_TRUE(bar->rowText().contains(model->symbol())) << bar->rowText().toStdString();
  EXPECT_NE(bar->tradeButton(), nullptr);
  EXPECT_GT(bar->geometry().height(), 0);
}

TEST_F(ChartWindowChartViewTest, QuickTradeTogglesThePanelEveryTime) {
  ASSERT_TRUE(chart().quickTradePanelOpen());
  const double open = chart().topOverlayHeight();
  model->toggleQuickTrade();
  EXPECT_FALSE(chart().quickTradePanelOpen());
  EXPECT_LT(chart().topOverlayHeight(), open);
  // Closed from the chart's own button, the next command opens it again.
  model->toggleQuickTrade();
  EXPECT_TRUE(chart().quickTradePanelOpen());
  chart().toggleQuickTradePanel();
  model->toggleQuickTrade();
  EXPECT_TRUE(chart().quickTradePanelOpen());
}

TEST_F(ChartWindowChartViewTest, TheBoundaryIsTheChartRenderedAlone) {
  ASSERT_EQ(model->chartBoundary(), view->chart());
  // The painted chart alone, without the top bar's controls over it.
  view->setOptionsHook([](JovChartWidgetOptions& o) {
    o.showDepthButton = false;
    o.showTradeButton = false;
    o.showSymbolTitle = false;
  });
  // On an opaque ground the window's pixels under the chart are the chart's.
  auto ground = std::make_shared<JovChartStyle>(*model->style().current());
  ground->backgroundColor = QColor::fromRgba(test::kBackground);
  model->style().set(ground);
  const QImage image = shown();
  EXPECT_EQ(image.size(), QSize(800, 500));
  const QImage windowImage = window.grab().toImage();
  EXPECT_EQ(windowImage.pixel(5, 5), QColor(Qt::darkRed).rgb()) << "the strip is the window's, not the chart's";
  EXPECT_EQ(windowImage.copy(QRect(0, 40, 800, 500)).convertToFormat(image.format()), image);

  delete view;
  view = nullptr;
  EXPECT_EQ(model->chartBoundary(), nullptr);
  EXPECT_TRUE(ChartWindowChartView::chartImage(*model).isNull());
}

TEST_F(ChartWindowChartViewTest, DrawsTheModelsIndicatorsWithRenderersOfTheirNames) {
  const auto kinds = [this] {
    std::vector<QString> out;
    for (const IndicatorInstancePtr& i : chart().indicatorController()->items()) out.push_back(i->renderer()->rendererType());
    return out;
  };
  // A new panel starts with a real moving average.
  ASSERT_EQ(kinds(), std::vector<QString>{"MARenderer"});
  const quint64 ma = chart().indicatorController()->items()[0]->renderer()->serial();

  model->indicators().append(ChartIndicator{"VolumeRenderer", "Volume"});
  model->indicators().append(ChartIndicator{"Nothing", "No such indicator"});
  EXPECT_EQ(kinds(), (std::vector<QString>{"MARenderer", "VolumeRenderer"}));
  // New candles keep the renderers (and with them the chart's panes).
  model->klines().set(std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(120)));
  EXPECT_EQ(chart().indicatorController()->items()[0]->renderer()->serial(), ma);

  // Removed on the chart, it leaves the model's list once the chart is done.
  const IndicatorInstancePtr volume = chart().indicatorController()->items()[1];
  chart().indicatorController()->remove(volume);
  time->runPending();
  EXPECT_EQ(model->indicators().items(), (std::vector<ChartIndicator>{{"MARenderer", "MA"}, {"Nothing", "No such indicator"}}));
  EXPECT_EQ(kinds(), std::vector<QString>{"MARenderer"});
}


TEST_F(ChartWindowChartViewTest, TradeLinePillsOnTheChartReachTheModel) {
  const double close = model->lastPrice().current();
  const auto line = [](double price, const char* group) {
    JovTradeLine l;
    l.price = price;
    l.type = JovTradeLineType::limitOrder;
    l.label = QStringLiteral("Limit");
    l.groupKey = QString::fromLatin1(group);
    l.draggable = true;
    return l;
  };
  model->showTradeLines().set(true);
  model->tradeLines().assign({line(close * 0.995, "order:1"), line(close * 1.005, "order:2")});
  time->runPending();
  TradeLineLayer& layer = *view->tradeLineLayer();
  const auto layout = layer.labelLayout(model->tradeLines().items()[0]);
  ASSERT_TRUE(layout) << "the lines show their pills on the chart";

  ASSERT_TRUE(layer.findHitAt(layout->textRect.center(), true)) << "the pill takes presses";
  // A press on the pill's body focuses its group.
  QTest::mouseClick(&chart(), Qt::LeftButton, {}, layout->textRect.center().toPoint());
  EXPECT_EQ(model->focusedTradeLineGroupKey().current(), QStringLiteral("order:1"));

  // A drag of its grip moves the model's line with the pointer.
  const QPoint grip = layout->gripRect.center().toPoint();
  QTest::mousePress(&chart(), Qt::LeftButton, {}, grip);
  QTest::mouseMove(&chart(), grip + QPoint(0, 30));
  QTest::mouseMove(&chart(), grip + QPoint(0, 40));
  EXPECT_TRUE(layer.dragging());
  EXPECT_LT(model->tradeLines().items()[0].price, close * 0.995) << "moved down";
  EXPECT_TRUE(layer.cancelDrag());
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

struct ResizeRow {
  const char* name;
  std::optional<double> scrolledTo;  // none: the newest candles shown
  int fromWidth;
  int toWidth;
  bool followsTheEnd;
};

// A chart that showed the newest candles keeps showing them when its width
// changes: a window made wider (maximised) is not left empty on the right,
// one made narrower does not lose them past its right edge. A chart
// scrolled back into history stays on the candles it shows.
TEST_F(ChartWindowChartViewTest, AResizedChartKeepsTheNewestCandlesInViewUnlessScrolledBack) {
  constexpr qint64 kCandles = 1000;
  model->klines().set(std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(kCandles)));
  const ResizeRow rows[] = {{"widened at the newest candles", std::nullopt, 800, 1600, true},
                            {"widened, scrolled back", 20.0, 800, 1600, false},
                            {"narrowed at the newest candles", std::nullopt, 1600, 800, true},
                            {"narrowed, scrolled back", 20.0, 1600, 800, false}};
  for (const ResizeRow& row : rows) {
    SCOPED_TRACE(row.name);
    JovChartController& controller = model->chartController();
    view->setGeometry(0, 40, row.fromWidth, 500);
    time->runPending();
    if (row.scrolledTo) {
      controller.setInitialScrollOffset(*row.scrolledTo);
    } else {
      controller.setInitialDataLength(kCandles);
    }
    time->runPending();
    const double before = controller.scrollOffset();
    view->setGeometry(0, 40, row.toWidth, 500);
    time->runPending();
    const double plot = controller.viewportWidth().value_or(0);
    ASSERT_NEAR(plot, chart().mapper()->chartContentWidth(), 0.5) << "the chart has its new width";
    if (row.followsTheEnd) {
      EXPECT_TRUE(controller.isNearEnd(kCandles));
      // The newest candle at four fifths of the plot, give or take a candle.
      EXPECT_NEAR((double(kCandles) - controller.scrollOffset()) * controller.candleWidth(),
                  plot * JovChartController::kDefaultVisibleRatio, controller.candleWidth());
    } else {
      EXPECT_FALSE(controller.isNearEnd(kCandles));
      EXPECT_EQ(controller.scrollOffset(), before);
    }
  }
}

}  // namespace
}  // namespace kw
