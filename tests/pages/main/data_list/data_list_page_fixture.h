// The positions and orders panel in a window on the offscreen platform, for
// the panel's tests.
#pragma once

#include "pages/main/home/data_list/view/home_data_list_page.h"

#include "kit/widgets/context_menu_test_support.h"
#include "common/i18n/translation.h"
#include "common/utils/account_key_utils.h"
#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_panel.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/home_data_list_tab_bar.h"
#include "pages/main/home/data_list/view/runtime_log_list.h"
#include "pages/main/home/data_list/widgets/tab_bottom_line_painter.h"
#include "pages/not_available/not_available_page.h"
#include "services/accounts/api_account_service.h"
#include "services/order/order_service.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/settings/config_service.h"
#include "services/system/log_service.h"
#include "support/event_turns.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {

using testing::OneWindowShell;

// The panel in a window on the offscreen platform, over the settings, log
// and bridge services, with manual time.
class DataListPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    setTime(&time, &time);
    config = &r.put(std::make_unique<ConfigService>());
    config->marketMode().set(QStringLiteral("Futures"));
    r.put(std::make_unique<ApiAccountService>());
    log = &r.put(std::make_unique<LogService>());
    bridge = &r.put(std::make_unique<HomePresentationBridgeService>());
    AppConstants::apiAccount().assign({});
    previousShell = KitWindowShell::install(std::make_shared<OneWindowShell>());
  }
  void TearDown() override {
    window.reset();
    time.advance(1'000);
    testing::pumpEvents(5);
    KitWindowShell::install(previousShell);
    ServiceRegistry::instance().reset();
    setTime(nullptr, nullptr);
  }
  HomeDataListPage& show(int width = 900) {
    window = std::make_unique<QWidget>();
    window->resize(width, 300);
    page = new HomeDataListPage(window.get());
    page->setGeometry(0, 0, width, 300);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
    return *page;
  }
  // Runs the end-of-frame work and the events it causes.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      testing::pumpEvents(5);
      time.runPending();
    }
  }
  void clickTab(int index) {
    QWidget* tab = page->tabBar()->tabAt(index);
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
    settle();
  }
  HomeDataListController& controller() { return page->controller(); }

  // The order service and the snapshot versions the lists follow.
  OrderService& putOrderService() {
    auto& r = ServiceRegistry::instance();
    orders = &r.put(std::make_unique<OrderService>());
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    return *orders;
  }
  // Logs in a Binance account "Main" (id 7) and answers the key its rows
  // are filed under in the order service.
  QString logInMainAccount() {
    const Value main = Value::object({{ApiAccountService::kId, Value(7)},
                                      {ApiAccountService::kPlatform, Value("Binance")},
                                      {ApiAccountService::kName, Value("Main")},
                                      {ApiAccountService::kStatus, Value(1)},
                                      {ApiAccountService::kIsDefault, Value(1)}});
    AppConstants::apiAccount().assign({main});
    return AccountKeyUtils::legacy(main);
  }
  // Announces a new futures snapshot, as the order service does after a
  // refresh or a push, and lets the lists catch up.
  void bumpFuturesSnapshot() {
    snapshots->versionSignalForMarketType(QStringLiteral("Futures")).update([](int& v) { ++v; });
    settle();
  }

  ManualScheduler time;
  ConfigService* config = nullptr;
  LogService* log = nullptr;
  HomePresentationBridgeService* bridge = nullptr;
  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<QWidget> window;
  HomeDataListPage* page = nullptr;
  OrderService* orders = nullptr;
  TradingSnapshotBridgeService* snapshots = nullptr;
};

}  // namespace kw::test
