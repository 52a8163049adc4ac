// A board panel's new-window button: the chart detaches into a chart window
// through the real window manager, with the panel's indicators, and the
// panel closes.
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/chart_board_panel.h"
#include "pages/main/home/chart_window_board.h"
#include "pages/main/home/home_chart_area.h"
#include "pages/window/chart/chart_window_controller.h"
#include "pages/window/chart/chart_window_standalone_page.h"
#include "kit/widgets/buttons/button_widget.h"
#include "common/utils/app_alert_dialog.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"
#include "support/recorded_alerts.h"
#include "windowing/widgets/app_window_collection_host.h"
#include "windowing/windowing_test_support.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace kw {
namespace {

using windowing_test::pumpEvents;

std::vector<KLineEntity> someCandles() {
  std::vector<KLineEntity> out;
  for (int i = 0; i < 50; ++i) {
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

void click(QWidget* target) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
}

class ChartWindowDetachTest : public windowing_test::WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<OrderService>());
    r.put(std::make_unique<TradingSnapshotBridgeService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
    AppAlertDialog::installPresenter(alerts);
    find<AppWindowSceneFactory>().registerSceneBuilder(AppWindowSceneType::chart,
                                                       [](QWidget* parent, const AppWindowEntry& entry) -> QWidget* {
                                                         return ChartWindowStandalonePage::fromEntry(entry, parent);
                                                       });
    collection = std::make_unique<AppWindowCollectionHost>(engine, [](QWidget* parent) { return new QWidget(parent); });
    HomeChartFeeds feeds;
    feeds.fetchKline = [](QString, QString, QString, QString, std::optional<qint64>)
        -> QCoro::Task<std::vector<KLineEntity>> { co_return someCandles(); };
    feeds.subscribeKline = [](const QString&, const QString&) {};
    feeds.unsubscribeKline = [](const QString&, const QString&) {};
    controller = std::make_unique<HomeController>(feeds);
    controller->onInit();
  }
  void TearDown() override {
    area.reset();
    controller->onClose();
    controller.reset();
    collection.reset();
    AppAlertDialog::installPresenter(nullptr);
    WindowingTest::TearDown();
  }
  ButtonWidget* newWindowButton() {
    ChartBoardPanel* panel = area->board()->panelFor(controller->chartWindowKey(*controller->chartWindows.at(0)));
    if (!panel) return nullptr;
    for (ButtonWidget* b : panel->findChildren<ButtonWidget*>()) {
      if (b->options().tooltip == QStringLiteral("new_window")) return b;
    }
    return nullptr;
  }
  void showBoard() {
    area = std::make_unique<HomeChartArea>(*controller);
    area->resize(1000, 600 + 37 + HomeChartArea::kTabStripHeight);
    area->show();
    advance(5);
  }

  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  std::unique_ptr<AppWindowCollectionHost> collection;
  std::unique_ptr<HomeController> controller;
  std::unique_ptr<HomeChartArea> area;
};

TEST_F(ChartWindowDetachTest, APanelDetachesIntoAChartWindowWithItsIndicatorsAndCloses) {
  controller->openChartWindow({.symbol = QStringLiteral("ETHUSDT"), .prefix = QStringLiteral("ETH"),
                               .suffix = QStringLiteral("USDT"), .type = QStringLiteral("Futures"),
                               .mode = QStringLiteral("USDT"), .interval = QStringLiteral("15m")});
  ChartWindowModel& model = *controller->chartWindows.at(0);
  const std::vector<ChartIndicator> indicators{{QStringLiteral("MARenderer"), QStringLiteral("MA")},
                                               {QStringLiteral("BollRenderer"), QStringLiteral("BOLL")}};
  model.indicators().assign(indicators);
  showBoard();
  ButtonWidget* button = newWindowButton();
  ASSERT_NE(button, nullptr);
  click(button);
  advance(50);

  std::vector<AppWindowEntry> windows;
  for (const AppWindowEntry& entry : manager->windows()) {
    if (entry.scene() == AppWindowSceneType::chart) windows.push_back(entry);
  }
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].arguments().value(QStringLiteral("symbol")), Value(QStringLiteral("ETHUSDT")));
  EXPECT_EQ(windows[0].arguments().value(QStringLiteral("interval")), Value(QStringLiteral("15m")));
  EXPECT_EQ(windows[0].arguments().value(QStringLiteral("mode")), Value(QStringLiteral("USDT")));
  EXPECT_EQ(windows[0].parentWindowId(), QStringLiteral("main_window"));
  ChartWindowController* window = tryFind<ChartWindowController>(ChartWindowController::tagFor(windows[0].windowId()));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->indicators().items(), indicators);
  EXPECT_TRUE(window->isFutures());
  EXPECT_TRUE(controller->chartWindows.empty()) << "the board closed the panel";
  EXPECT_TRUE(alerts->shown.empty());
}

}  // namespace
}  // namespace kw
