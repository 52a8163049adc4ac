// The trade lines of a detached chart window end to end: the window's page
// and chart with its trade-line layer on the offscreen platform, over the
// real order service, the trade-line coordinator and the loopback Binance.
#include "pages/window/chart/trade_line_board_panel_fixture.h"

#include "kit/widgets/dialogs/dialog_loading.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_standalone_page.h"

namespace kw {
namespace {

class ChartWindowTradeLinesTest : public test::TradeLineBoardPanelTest {
 protected:
  void TearDown() override {
    host.reset();
    TradeLineBoardPanelTest::TearDown();
  }

  // A chart window on BTCUSDT with the account's lines; its controller is
  // registered first, so the page starts no stream of its own.
  ChartWindowController& openWindow(bool futures) {
    const ChartWindowStandalonePage::Arguments args{
        .symbol = QStringLiteral("BTCUSDT"),
        .prefix = QStringLiteral("BTC"),
        .suffix = QStringLiteral("USDT"),
        .type = futures ? QStringLiteral("Futures") : QStringLiteral("Spot"),
        .interval = QStringLiteral("15m"),
        .mode = futures ? std::optional<QString>(QStringLiteral("USDT")) : std::nullopt,
        .initialIndicators = std::nullopt};
    ChartWindowController& controller = ServiceRegistry::instance().put(
        std::make_unique<ChartWindowController>(ChartWindowControllerArgs{.interval = args.interval,
                                                                          .mode = args.mode,
                                                                          .prefix = args.prefix,
                                                                          .suffix = args.suffix,
                                                                          .symbol = args.symbol,
                                                                          .type = args.type}),
        {.tag = ChartWindowController::tagFor(QString())});
    controller.klines().set(candles());
    controller.showTradeLines().set(true);
    controller.showQuickTrade().set(false);
    controller.indicators().assign({});
    host = std::make_unique<QWidget>();
    host->resize(kWidth, kHeight + 34);
    page = new ChartWindowStandalonePage(args, QStringLiteral("BTCUSDT · 15m"), host.get());
    page->setGeometry(0, 0, kWidth, kHeight + 34);
    controller.chartController().setScale(qint64(controller.klines().current()->size()), 8, 0);
    controller.chartController().setInitialScrollOffset(0);
    host->show();
    (void)chart().grab();
    return controller;
  }
  JovChartWidget& chart() const { return *page->chartView()->chart(); }
  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) const {
    QMouseEvent event(type, at, chart().mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&chart(), &event);
  }
  void dragLine(int index, double price) const {
    (void)chart().grab();
    const std::vector<JovTradeLine> shown = chart().options().tradeLines;
    ASSERT_LT(size_t(index), shown.size());
    const std::optional<JovTradeLineLabelLayout> pill = page->chartView()->tradeLineLayer()->labelLayout(shown[size_t(index)]);
    ASSERT_TRUE(pill);
    const QPointF grip = pill->gripRect.center();
    const QPointF to(grip.x(), chart().mapper()->priceToScreenY(price));
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) {
      send(QEvent::MouseMove, grip + (to - grip) * step / 4.0, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  int loadingDialogs() const { return int(host->findChildren<DialogLoading*>().size()); }

  std::unique_ptr<QWidget> host;
  ChartWindowStandalonePage* page = nullptr;
};

TEST_F(ChartWindowTradeLinesTest, DroppingALimitLineMovesTheOrderUnderOneLoadingDialogOfTheWindow) {
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(futures ? "futures" : "spot");
    futures ? placeFuturesLimit(QStringLiteral("window_drag_1"), QStringLiteral("96"))
            : placeSpotLimit(QStringLiteral("window_drag_1"), QStringLiteral("96"));
    refresh(futures);
    ChartWindowController& window = openWindow(futures);
    ASSERT_EQ(window.tradeLines().size(), 1u);
    ASSERT_EQ(window.tradeLines().at(0).type, JovTradeLineType::limitOrder);
    ASSERT_EQ(window.model().tradeLineScope(), "window");

    dragLine(0, 94);
    ASSERT_NO_FATAL_FAILURE();
    EXPECT_NEAR(window.tradeLines().at(0).price, 94, 0.1) << "the line stays where it was dropped";
    ASSERT_TRUE(settleWithin([&] { return window.tradeLineLoadingVisible(); }));
    EXPECT_EQ(loadingDialogs(), 1);
    EXPECT_FALSE(maskShown()) << "the window's own dialog, not the main window's mask";
    ASSERT_TRUE(settleWithin([&] { return !window.tradeLineLoadingVisible() && onlyOpenOrder(futures) &&
                                          std::abs(onlyOpenOrder(futures)->price.toDouble() - 94) < 0.1; }));
    EXPECT_TRUE(alerts->shown.empty());
    ASSERT_TRUE(settleWithin([&] { return loadingDialogs() == 0; }));

    // Closing the window releases the controller; the next market starts afresh.
    host.reset();
    page = nullptr;
    EXPECT_FALSE(ServiceRegistry::instance().isRegistered<ChartWindowController>(ChartWindowController::tagFor(QString())));
  }
}

}  // namespace
}  // namespace kw
