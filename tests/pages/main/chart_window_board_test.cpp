#include "pages/main/home/chart_window_board.h"

#include "common/utils/app_alert_dialog.h"
#include "common/values/app_constants.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "home_test_support.h"
#include "jov_view_chart/core/drawing/drawing_tools.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/components/chart/recording_chart_window_openers.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/chart_board_panel.h"
#include "pages/main/home/home_chart_area.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drop_target.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "pages/window/chart/chart_window_panel.h"
#include "pages/window/indicators/indicators_window_page.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "support/held_answers.h"
#include "support/recorded_alerts.h"
#include "support/style_sheet_reach.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

std::vector<KLineEntity> someCandles(int count = 50) {
  std::vector<KLineEntity> out;
  for (int i = 0; i < count; ++i) {
    KLineEntity k;
    k.timestamp = 1'700'000'000'000 + qint64(i) * 900'000;
    k.open = 100 + i;
    k.high = 102 + i;
    k.low = 99 + i;
    k.close = 101 + i;
    k.volume = 10;
    out.push_back(k);
  }
  return out;
}

// The charts' history: answered at once, or held back until released.
struct HistoryFeed : test::HeldAnswers {
  int count = 50;
  QCoro::Task<std::vector<KLineEntity>> answer() const {
    co_await gate();
    co_return someCandles(count);
  }
};

void send(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
  QMouseEvent event(type, local, target->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A pointer gesture from a point of `root` (its coordinates), delivered as
// the window system does: to the deepest widget there, which keeps it.
void drag(QWidget* root, QPoint at, QPointF by) {
  QWidget* target = root->childAt(at);
  if (!target) target = root;
  const QPointF from = target->mapFrom(root, QPointF(at));
  send(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(target, QEvent::MouseMove, from + by, Qt::LeftButton);
  send(target, QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

class ChartWindowBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config = &test::registerHomeServices();
    AppAlertDialog::installPresenter(alerts);
    HomeChartFeeds feeds;
    feeds.fetchKline = [this](QString, QString, QString, QString, std::optional<qint64>) { return history.answer(); };
    feeds.subscribeKline = [](const QString&, const QString&) {};
    feeds.unsubscribeKline = [](const QString&, const QString&) {};
    controller = std::make_unique<HomeController>(feeds);
    controller->onInit();
  }
  void TearDown() override {
    area.reset();
    controller->onClose();
    controller.reset();
    AppAlertDialog::installPresenter(nullptr);
    ServiceRegistry::instance().reset();
  }

  void open(const char* symbol) {
    const QString s = QString::fromLatin1(symbol);
    controller->openChartWindow({.symbol = s, .prefix = s.chopped(4), .suffix = QStringLiteral("USDT")});
  }
  // The chart area around a 1000 x 600 board.
  ChartWindowBoard& showBoard() {
    area = std::make_unique<HomeChartArea>(*controller);
    area->resize(1000, 600 + 37 + HomeChartArea::kTabStripHeight);
    area->show();
    time->runPending();
    return *area->board();
  }
  ChartWindowModel& chart(size_t i) { return *controller->chartWindows.at(i); }
  QRectF rectOf(const ChartWindowModel& m) { return QRectF(const_cast<ChartWindowModel&>(m).position().current(),
                                                           const_cast<ChartWindowModel&>(m).size().current()); }
  ChartBoardPanel* panel(size_t i) { return area->board()->panelFor(controller->chartWindowKey(chart(i))); }

  ScopedManualTime time;
  HistoryFeed history;
  ConfigService* config = nullptr;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  std::unique_ptr<HomeController> controller;
  std::unique_ptr<HomeChartArea> area;
};

TEST_F(ChartWindowBoardTest, TheFirstMeasureArrangesAGridWithTheActivePanelOnTop) {
  open("BTCUSDT");
  open("ETHUSDT");
  open("SOLUSDT");
  ChartWindowBoard& board = showBoard();
  ASSERT_EQ(board.boardSize(), QSizeF(1000, 600));
  EXPECT_EQ(rectOf(chart(0)), QRectF(8, 8, 488, 584));
  EXPECT_EQ(rectOf(chart(1)), QRectF(504, 8, 488, 288));
  EXPECT_EQ(rectOf(chart(2)), QRectF(504, 304, 488, 288));
  EXPECT_EQ(panel(1)->geometry(), QRect(504, 8, 488, 288));
  controller->setActiveChartWindowKey(controller->chartWindowKey(chart(0)));
  EXPECT_EQ(board.panelsInPaintOrder().back(), panel(0));
  EXPECT_FALSE(board.showsEmptyText());

  controller->requestColumnArrangeWindows();
  EXPECT_TRUE(board.isArranging(controller->chartWindowKey(chart(0))));
  const double w = (1000 - 16 - 2 * 8) / 3.0;
  EXPECT_EQ(rectOf(chart(2)), QRectF(8 + 2 * (w + 8), 8, w, 584));
  time->advance(ChartWindowBoard::kArrangeAnimationMs);
  EXPECT_FALSE(board.isArranging(controller->chartWindowKey(chart(0))));
}

TEST_F(ChartWindowBoardTest, SmallGrowthKeepsPanelsAndADraggedBoardScalesInstead) {
  open("BTCUSDT");
  ChartWindowBoard& board = showBoard();
  chart(0).position().set(QPointF(30, 30));
  board.measure(QSizeF(1090, 600));
  time->runPending();
  EXPECT_EQ(chart(0).position().current(), QPointF(30, 30)) << "nine per cent leaves the panel alone";
  board.measure(QSizeF(1110, 600));
  time->runPending();
  EXPECT_EQ(rectOf(chart(0)), QRectF(8, 8, 1094, 584));

  // A header drag hands the layout to the user: board sizes now scale.
  drag(panel(0), QPoint(100, 10), QPointF(40, 20));
  EXPECT_FALSE(board.autoArrangeEnabled());
  EXPECT_EQ(chart(0).position().current(), QPointF(48, 28));
  board.measure(QSizeF(555, 300));
  time->runPending();
  EXPECT_EQ(rectOf(chart(0)), QRectF(16, 14, 539, 284)) << "halved, then kept inside the board";
  board.measure(QSizeF(200, 150));
  EXPECT_EQ(board.boardSize(), QSizeF(555, 300)) << "a collapsed frame is not a size";
}

// A corner drag of the main window: many frames, each a small change of
// the board, together far more than the arrangement's tolerance; once the
// board stops changing the panels fill it by the grid rule.
TEST_F(ChartWindowBoardTest, ACornerDragInSmallStepsEndsWithPanelsFillingTheBoard) {
  for (const char* s : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT"}) open(s);
  ChartWindowBoard& board = showBoard();
  const int extra = area->height() - 600;
  for (const int step : {9, -9}) {  // out, then back in
    for (int i = 0; i < 37; ++i) {
      area->resize(area->width() + step, area->height() + step * 2 / 3);
      time->runPending();  // one frame per step
    }
    time->advance(ChartWindowBoard::kBoardSettleMs);
    const QSizeF size(area->width(), area->height() - extra);
    ASSERT_EQ(board.boardSize(), size);
    const std::vector<QRectF> grid = ChartBoardLayout::arrangeGrid(4, size);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(rectOf(chart(i)), grid[i]) << "step " << step << ", panel " << i;
      EXPECT_EQ(panel(i)->geometry(), grid[i].toAlignedRect()) << "step " << step << ", panel " << i;
    }
  }
}

TEST_F(ChartWindowBoardTest, MaximisingFillsTheBoardAndRestoresTheExactGeometry) {
  open("BTCUSDT");
  open("ETHUSDT");
  ChartWindowBoard& board = showBoard();
  const QRectF before = rectOf(chart(1));
  EXPECT_TRUE(area->rightToolbar()->isHidden());
  controller->toggleChartMaximized();
  EXPECT_EQ(rectOf(chart(1)), QRectF(1, 0, 998, 600));
  EXPECT_TRUE(chart(1).maximized().current());
  EXPECT_FALSE(area->rightToolbar()->isHidden());
  EXPECT_EQ(board.panelsInPaintOrder().back(), panel(1));
  // A second request arranges only after the maximised panel is back.
  controller->toggleChartMaximized();
  EXPECT_EQ(rectOf(chart(1)), before);
  EXPECT_FALSE(chart(1).maximized().current());
}

TEST_F(ChartWindowBoardTest, MinimisedPanelsLeaveTheBoardAfterTheirAnimationAndKeepTheirTabs) {
  open("BTCUSDT");
  ChartWindowBoard& board = showBoard();
  const QString key = controller->chartWindowKey(chart(0));
  controller->minimizeChartWindow(chart(0));
  EXPECT_TRUE(board.isMinimizing(key));
  EXPECT_FALSE(board.showsEmptyText()) << "still on the board while it shrinks";
  time->advance(ChartWindowBoard::kDockAnimationMs);
  EXPECT_FALSE(board.isMinimizing(key));
  EXPECT_TRUE(board.showsEmptyText());
  ASSERT_EQ(area->tabTexts().size(), 1);
  EXPECT_EQ(area->tabTexts()[0], QStringLiteral("BTCUSDT - M15"));

  // Tapping the minimised chart's tab brings it back and makes it active.
  QWidget* tab = area->tabFor(key);
  ASSERT_NE(tab, nullptr);
  send(tab, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::NoButton);
  EXPECT_FALSE(chart(0).minimized().current());
  EXPECT_TRUE(board.isRestoring(key));
  time->advance(ChartWindowBoard::kDockAnimationMs);
  EXPECT_FALSE(board.isRestoring(key));
  EXPECT_FALSE(panel(0)->isHidden());
}

TEST_F(ChartWindowBoardTest, TheTabsShowTheStripsGroundWithNoStyleSheetOverThem) {
  open("BTCUSDT");
  open("ETHUSDT");
  showBoard();
  controller->setActiveChartWindowKey(controller->chartWindowKey(chart(0)));
  QWidget* inactive = area->tabFor(controller->chartWindowKey(chart(1)));
  ASSERT_NE(inactive, nullptr);
  QWidget* row = inactive->parentWidget();
  EXPECT_THAT(test::styleSheetReached(*row), ::testing::IsEmpty());
  // An inactive tab, the row and the scroll view fill nothing: the strip's
  // ground shows through, as in the margin right of the scroll buttons.
  QWidget* holder = row->parentWidget()->parentWidget()->parentWidget();
  const QImage image = area->grab().toImage();
  EXPECT_EQ(image.pixel(inactive->mapTo(area.get(), QPoint(1, 1))),
            image.pixel(holder->mapTo(area.get(), QPoint(holder->width() - 2, holder->height() / 2))));
}

TEST_F(ChartWindowBoardTest, FinishedTimersAreNotHeldOverRepeatedUse) {
  open("BTCUSDT");
  ChartWindowBoard& board = showBoard();
  for (int round = 0; round < 8; ++round) {
    controller->minimizeChartWindow(chart(0));
    time->advance(ChartWindowBoard::kDockAnimationMs);
    controller->restoreChartWindow(chart(0));
    time->advance(ChartWindowBoard::kDockAnimationMs);
  }
  // Only the handles of the last round can still be held.
  EXPECT_LE(board.heldTimerCount(), 4u);
}

TEST_F(ChartWindowBoardTest, EdgeGripsResizeWithinTheMinimumsAndTheTopBandMoves) {
  open("BTCUSDT");
  showBoard();
  chart(0).position().set(QPointF(100, 50));
  chart(0).size().set(QSizeF(400, 300));
  drag(panel(0), QPoint(3, 150), QPointF(200, 0));
  EXPECT_EQ(rectOf(chart(0)), QRectF(220, 50, 280, 300)) << "the right edge stays at 500";
  drag(panel(0), QPoint(278, 298), QPointF(-500, -500));
  EXPECT_EQ(rectOf(chart(0)), QRectF(220, 50, 280, 220));
  drag(panel(0), QPoint(140, 3), QPointF(10, 10));
  EXPECT_EQ(rectOf(chart(0)), QRectF(230, 60, 280, 220)) << "the top band belongs to the header: it moves";
}

TEST_F(ChartWindowBoardTest, TheNewWindowButtonKeepsThePanelWhenNoWindowOpens) {
  open("BTCUSDT");
  showBoard();
  ButtonWidget* newWindow = nullptr;
  for (ButtonWidget* b : panel(0)->findChildren<ButtonWidget*>()) {
    if (b->options().tooltip == QStringLiteral("new_window")) newWindow = b;
  }
  ASSERT_NE(newWindow, nullptr);
  send(newWindow, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
  send(newWindow, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::NoButton);
  time->runPending();
  // No window manager here: the window does not open and the panel stays.
  EXPECT_TRUE(alerts->shown.empty());
  EXPECT_EQ(controller->chartWindows.size(), 1u);
}

TEST_F(ChartWindowBoardTest, EachPanelsChartTakesBlueprintDropsForItsOwnChart) {
  open("BTCUSDT");
  open("ETHUSDT");
  showBoard();
  for (size_t i : {0u, 1u}) {
    auto* drop = panel(i)->findChild<BlueprintTradeMountDropTarget*>();
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->acceptDrops());
    QWidget* chartView = nullptr;
    for (QWidget* w : panel(i)->findChildren<QWidget*>()) {
      if (dynamic_cast<ChartWindowChartView*>(w) != nullptr) chartView = w;
    }
    ASSERT_NE(chartView, nullptr);
    EXPECT_TRUE(drop->isAncestorOf(chartView));
    EXPECT_EQ(drop->mountTarget(), (BlueprintMountTarget{.chartWindowKey = controller->chartWindowKey(chart(i)),
                                                         .interval = chart(i).interval(),
                                                         .marketType = normalizeMountMarketType(chart(i).type()),
                                                         .symbol = chart(i).symbol()}));
    EXPECT_EQ(drop->geometry(), panel(i)->rect().adjusted(1, ChartBoardPanel::kHeaderHeight, -1, -1));
  }
}

TEST_F(ChartWindowBoardTest, ThePanelMenusMountItemAsksForTheMountWindowForThatPanelsChart) {
  open("BTCUSDT");
  open("ETHUSDT");
  ChartWindowBoard& board = showBoard();
  auto openers = std::make_shared<testing::RecordingChartWindowOpeners>();
  ChartWindowOpeners::install(openers);
  QWidget* chartView = nullptr;
  for (QWidget* w : panel(1)->findChildren<QWidget*>()) {
    if (dynamic_cast<ChartWindowChartView*>(w) != nullptr) chartView = w;
  }
  ASSERT_NE(chartView, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 40), chartView->mapToGlobal(QPointF(40, 40)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(chartView, &press);
  time->advance(ContextMenuHost::kActivationSettleMs + 1);
  ASSERT_TRUE(board.menuHost()->isOpen());
  const ContextMenuItem* mount = nullptr;
  for (const ContextMenuItem& item : board.menuHost()->menu()->items()) {
    if (item.id == QStringLiteral("mount_blueprint")) mount = &item;
  }
  ASSERT_NE(mount, nullptr);
  mount->onTap();
  time->runPending();
  ChartWindowOpeners::install(nullptr);
  EXPECT_EQ(openers->opened,
            QStringList{QStringLiteral("mount %1 %2 %3 -")
                            .arg(testing::RecordingChartWindowOpeners::describe(chartWindowOpenerSymbol(chart(1))),
                                 chart(1).interval(), controller->chartWindowKey(chart(1)))});
  ASSERT_EQ(openers->contexts.size(), 1u);
  EXPECT_EQ(openers->contexts[0].data(), static_cast<QObject*>(panel(1)));
  EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(ChartWindowBoardTest, TheToolbarsIndicatorButtonOpensThePickerForTheActivePanel) {
  open("BTCUSDT");
  open("ETHUSDT");
  showBoard();
  ServiceRegistry::instance().setNavigatorContext(area.get());
  controller->setActiveChartWindowKey(controller->chartWindowKey(chart(0)));
  QWidget* button = area->findChild<QWidget*>(QStringLiteral("chartToolbarIndicators"));
  ASSERT_NE(button, nullptr);
  send(button, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
  send(button, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::NoButton);
  time->runPending();
  auto* picker = area->findChild<IndicatorsWindowPage*>();
  ASSERT_NE(picker, nullptr);
  ButtonWidget* ema = nullptr;
  for (ButtonWidget* row : picker->rows()) {
    if (row->objectName() == QStringLiteral("indicatorRow_EMA")) ema = row;
  }
  ASSERT_NE(ema, nullptr);
  send(ema, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton);
  send(ema, QEvent::MouseButtonRelease, QPointF(20, 20), Qt::NoButton);
  time->runPending();
  const auto hasEma = [](ChartWindowModel& m) {
    for (const ChartIndicator& i : m.indicators().items()) {
      if (i.rendererType == QStringLiteral("EMARenderer")) return true;
    }
    return false;
  };
  EXPECT_TRUE(hasEma(chart(0)));
  EXPECT_FALSE(hasEma(chart(1))) << "only the active panel";
  ServiceRegistry::instance().setNavigatorContext(nullptr);
}

// The drawing tools through real pointer and key events on the board: a
// tool armed from the toolbar stays with its panel while another panel is
// clicked (a brush or highlighter does not), one line ends it, and Escape
// on the chart disarms it; the toolbar's highlight follows each time.
TEST_F(ChartWindowBoardTest, ToolsStayWithTheirPanelEndAfterOneLineAndEscapeDisarmsThem) {
  open("BTCUSDT");
  open("ETHUSDT");
  showBoard();
  QApplication::setActiveWindow(area.get());
  // The panels' layouts place their charts.
  QApplication::processEvents();
  time->runPending();
  // The chart view declares no meta-object of its own, so it is told by its type.
  const auto chartOf = [this](size_t i) -> JovChartWidget* {
    for (QWidget* child : panel(i)->findChildren<QWidget*>()) {
      if (auto* chart = dynamic_cast<JovChartWidget*>(child)) return chart;
    }
    return nullptr;
  };
  for (size_t i : {0u, 1u}) {
    ASSERT_NE(chartOf(i), nullptr);
    ASSERT_NE(chartOf(i)->mapper(), nullptr) << i;
  }
  const auto middleOf = [&](size_t i) { return chartOf(i)->mapper()->mainRect().center().toPoint(); };
  const auto clickChart = [&](size_t i, QPoint offset = {}) {
    QTest::mouseMove(chartOf(i), middleOf(i) + offset);
    QTest::mouseClick(chartOf(i), Qt::LeftButton, {}, middleOf(i) + offset);
    time->runPending();
  };
  const auto armLine = [&] {
    QWidget* lines = area->findChild<QWidget*>(QStringLiteral("chartToolGroup_line"));
    ASSERT_NE(lines, nullptr);
    QTest::mouseClick(lines, Qt::LeftButton, {}, QPoint(5, 5));
    time->runPending();
  };
  const auto armed = [this](size_t i) { return chart(i).chartController().currentTool() != nullptr; };

  clickChart(0);
  armLine();
  ASSERT_TRUE(armed(0));
  EXPECT_EQ(chart(0).activeToolName().current(), QStringLiteral("Trend Line"));
  clickChart(1);
  EXPECT_EQ(controller->activeChartWindowKey.current(), controller->chartWindowKey(chart(1)));
  EXPECT_TRUE(armed(0)) << "another panel's click leaves the line tool armed on its own panel";
  EXPECT_EQ(chart(0).activeToolName().current(), QStringLiteral("Trend Line"));
  EXPECT_TRUE(chart(1).drawingController().objects().empty());

  // Back on its panel: one line of two clicks ends the tool.
  clickChart(0);
  EXPECT_TRUE(armed(0));
  clickChart(0, QPoint(60, -20));
  EXPECT_EQ(chart(0).drawingController().objects().size(), 1u);
  EXPECT_FALSE(armed(0));
  EXPECT_TRUE(chart(0).activeToolName().current().isEmpty());

  // Escape on the chart disarms.
  armLine();
  ASSERT_TRUE(armed(0));
  // The toolbar's tap cleared the focus; the chart took it back with the tool.
  ASSERT_TRUE(chartOf(0)->hasFocus());
  // As the keyboard sends it: to whichever widget holds the focus.
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
  EXPECT_FALSE(armed(0));
  EXPECT_TRUE(chart(0).activeToolName().current().isEmpty());
  EXPECT_EQ(chart(0).drawingController().objects().size(), 1u);

  // A brush is a gesture on one chart: another panel's click ends it.
  chart(0).chartController().setTool(std::make_shared<BrushTool>());
  chart(0).activeToolName().set(QStringLiteral("Brush"));
  clickChart(1);
  EXPECT_FALSE(armed(0));
  EXPECT_TRUE(chart(0).activeToolName().current().isEmpty());
}

// A chart opened from the market list while the board shows others: the
// new panel is placed at its cascade offset before its history comes, and
// the history then fills the panel's chart up to the newest candle, not the
// few candle slots of the size its chart had before it was laid out.
TEST_F(ChartWindowBoardTest, AChartOpenedOnAShownBoardShowsItsNewestCandlesAcrossThePanel) {
  for (const char* s : {"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT"}) open(s);
  ChartWindowBoard& board = showBoard();
  QApplication::processEvents();
  time->runPending();
  constexpr int kCandles = 1000;
  history.count = kCandles;
  history.hold = true;
  auto* bridge = tryFind<HomePresentationBridgeService>();
  ASSERT_NE(bridge, nullptr);
  bridge->openChartWindow({.symbol = QStringLiteral("BNBUSDT"), .prefix = QStringLiteral("BNB"),
                           .suffix = QStringLiteral("USDT")});
  ASSERT_EQ(controller->chartWindows.size(), 5u);
  ChartWindowModel& added = chart(4);
  EXPECT_EQ(rectOf(added).topLeft(), HomeController::defaultOffset(4));
  // A frame or two of the panel with its loading view.
  QApplication::processEvents();
  time->runPending();
  ASSERT_EQ(history.heldCount(), 1u);
  history.release();
  QApplication::processEvents();
  time->runPending();
  QApplication::processEvents();
  time->runPending();

  JovChartWidget* shown = nullptr;
  for (QWidget* child : board.panelFor(controller->chartWindowKey(added))->findChildren<QWidget*>()) {
    if (auto* c = dynamic_cast<JovChartWidget*>(child)) shown = c;
  }
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->isVisible());
  ASSERT_NE(shown->mapper(), nullptr);
  const JovChartController& view = added.chartController();
  const double plot = shown->mapper()->chartContentWidth();
  EXPECT_GT(plot, 400) << "the chart has the panel's width";
  EXPECT_EQ(view.viewportWidth().value_or(0), plot);
  // The newest candle at four fifths of the plot, give or take a candle.
  const double shownWidth = (kCandles - view.scrollOffset()) * view.candleWidth();
  EXPECT_NEAR(shownWidth, plot * JovChartController::kDefaultVisibleRatio, 2 * view.candleWidth())
      << "offset " << view.scrollOffset() << " of " << kCandles << " candles on a plot of " << plot;
}

}  // namespace
}  // namespace kw
