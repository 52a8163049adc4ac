#include "pages/main/home/data_list/view/home_data_list_page.h"

#include "pages/main/data_list/data_list_page_fixture.h"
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
namespace {

TEST_F(DataListPageTest, ThePageRegistersItsControllerAndTheBridgeCallbacksWhileShown) {
  show();
  EXPECT_TRUE(ServiceRegistry::instance().hasInstance<HomeDataListController>());
  EXPECT_TRUE(bridge->hasDataListPresentation());
  window.reset();
  EXPECT_FALSE(ServiceRegistry::instance().hasInstance<HomeDataListController>());
  EXPECT_FALSE(bridge->hasDataListPresentation());
}

TEST_F(DataListPageTest, ClickingATabSelectsItAndTheRuleLeavesAGapUnderIt) {
  show();
  HomeDataListTabBar& bar = *page->tabBar();
  ASSERT_EQ(bar.tabCount(), 5);
  EXPECT_EQ(bar.labels()[0], tr(QStringLiteral("current_position_tab"))) << "a count of 0 shows the bare label";
  for (int index : {2, 4, 1}) {
    SCOPED_TRACE(index);
    clickTab(index);
    EXPECT_EQ(controller().currentTabIndex().current(), index);
    QWidget* tab = bar.tabAt(index);
    EXPECT_NEAR(controller().activeTabLeft().current(), tab->x(), 0.5);
    EXPECT_NEAR(controller().activeTabWidth().current(), tab->width(), 0.5);
    EXPECT_NEAR(bar.bottomLine().left, tab->x(), 0.5);
    EXPECT_NEAR(bar.bottomLine().width, tab->width(), 0.5);
  }
  EXPECT_EQ(page->tabsContent()->objectName(), QStringLiteral("futures_open_order_list"));
}

TEST_F(DataListPageTest, ScaledDownTabsStillHaveTheGapUnderTheActiveTab) {
  show(380);
  HomeDataListTabBar& bar = *page->tabBar();
  EXPECT_LT(bar.tabScale(), 1.0);
  clickTab(3);
  QWidget* tab = bar.tabAt(3);
  EXPECT_NEAR(bar.bottomLine().left, tab->x(), 0.5);
  EXPECT_NEAR(bar.bottomLine().width, tab->width(), 0.5);
  EXPECT_LE(tab->geometry().right(), bar.searchBox()->x()) << "the tabs end before the search box";
}

TEST_F(DataListPageTest, TypingInTheSearchBoxSetsTheKeywordAndAnotherTabStartsEmpty) {
  show();
  InputWidget* box = page->tabBar()->searchBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->options().hintText, QStringLiteral("search_asset"));
  QTest::mouseClick(box->editor(), Qt::LeftButton);
  QTest::keyClicks(box->editor(), QStringLiteral("btc"));
  EXPECT_EQ(controller().keyword().current(), QStringLiteral("btc"));
  clickTab(0);
  EXPECT_EQ(controller().keyword().current(), QStringLiteral("btc")) << "reselecting keeps the keyword";
  clickTab(4);
  EXPECT_TRUE(controller().keyword().current().isEmpty());
  EXPECT_TRUE(page->tabBar()->searchBox()->text().isEmpty());
  EXPECT_EQ(page->tabBar()->searchBox()->options().hintText, QStringLiteral("search_logs"));

  // A market-mode reset on the first tab empties the box with the keyword.
  clickTab(0);
  QTest::mouseClick(page->tabBar()->searchBox()->editor(), Qt::LeftButton);
  QTest::keyClicks(page->tabBar()->searchBox()->editor(), QStringLiteral("eth"));
  auto reset = bridge->resetDataListForMarketMode(QStringLiteral("Futures"));
  settle();
  EXPECT_TRUE(controller().keyword().current().isEmpty());
  EXPECT_TRUE(page->tabBar()->searchBox()->text().isEmpty());
}

TEST_F(DataListPageTest, TheLogTabListsEntriesNewestFirstAndItsMenuCopiesAndClears) {
  log->runtimeLogs().assign(
      {{.timeMs = 0,
        .level = QStringLiteral("info"),
        .source = QStringLiteral("blueprint"),
        .message = QStringLiteral("first")},
       {.timeMs = 0, .level = QStringLiteral("error"), .source = {}, .message = QStringLiteral("second")}});
  show();
  clickTab(4);
  RuntimeLogList* list = page->runtimeLogList();
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isShowingEmptyState());
  EXPECT_EQ(list->textView()->toPlainText(), QStringLiteral("[ERROR] second\n[INFO] [blueprint] first"));

  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  const auto openMenu = [&] {
    QWidget* target =
        list->isShowingEmptyState() ? static_cast<QWidget*>(list->emptyState()) : list->textView()->viewport();
    QTest::mousePress(target, Qt::RightButton, {}, QPoint(10, 5));
    QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(10, 5));
    for (int i = 0; i < 5 && !page->contextMenuHost()->isOpen(); ++i) {
      time.advance(ContextMenuHost::kActivationSettleMs);
      testing::pumpEvents(5);
    }
    EXPECT_TRUE(page->contextMenuHost()->isOpen());
  };
  const auto choose = [&](const char* id) {
    ContextMenuHost* host = page->contextMenuHost();
    ASSERT_NE(host->menu(), nullptr);
    const std::vector<ContextMenuItem>& items = host->menu()->items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].id != QLatin1String(id)) continue;
      QWidget* panel = host->menu();
      const QPoint at(20, int(5 + contextMenuRowTop(items, int(i)) + 18));
      QTest::mouseMove(panel, at);
      QTest::mousePress(panel, Qt::LeftButton, {}, at);
      QTest::mouseRelease(panel, Qt::LeftButton, {}, at);
      settle();
      return;
    }
    ADD_FAILURE() << "no row " << id;
  };
  openMenu();
  choose("copy_runtime_logs");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("[ERROR] second\n[INFO] [blueprint] first"));
  openMenu();
  choose("clear_runtime_logs");
  EXPECT_TRUE(log->runtimeLogs().empty());
  EXPECT_TRUE(list->isShowingEmptyState()) << "No logs";

  // With nothing shown, Copy leaves the clipboard alone and Clear does nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  openMenu();
  choose("copy_runtime_logs");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(DataListPageTest, TheTabCountsFollowTheLoggedInAccountsOrderLists) {
  putOrderService();
  // The order service files rows under the legacy key.
  const QString key = logInMainAccount();
  const auto position = [&](const char* symbol, const QString& account) {
    return Value::object({{"accountKey", Value(account)},
                          {"platform", Value("Binance")},
                          {"symbol", Value(symbol)},
                          {"positionSide", Value("LONG")},
                          {"qty", Value(1)}});
  };
  show();
  EXPECT_EQ(page->tabBar()->labels()[0], tr(QStringLiteral("current_position_tab")));
  orders->futuresPositions.assign(
      {position("BTCUSDT", key), position("ETHUSDT", key), position("XRPUSDT", QStringLiteral("id:8"))});
  bumpFuturesSnapshot();
  EXPECT_EQ(page->tabBar()->labels()[0], tr(QStringLiteral("current_position_tab")) + QStringLiteral("(2)"))
      << "another account's position is not counted";
  // The keyword narrows the count of the active tab only.
  QTest::mouseClick(page->tabBar()->searchBox()->editor(), Qt::LeftButton);
  QTest::keyClicks(page->tabBar()->searchBox()->editor(), QStringLiteral("eth"));
  EXPECT_EQ(page->tabBar()->labels()[0], tr(QStringLiteral("current_position_tab")) + QStringLiteral("(1)"));

  // The open-order count follows a new snapshot version.
  const auto order = [&](const char* id) {
    return Value::object({{"accountKey", Value(key)},
                          {"platform", Value("Binance")},
                          {"symbol", Value("BTCUSDT")},
                          {"orderId", Value(id)},
                          {"type", Value("LIMIT")},
                          {"side", Value("BUY")},
                          {"price", Value(100)},
                          {"qty", Value(1)}});
  };
  orders->futuresOpenOrders.assign({order("1"), order("2")});
  bumpFuturesSnapshot();
  EXPECT_EQ(page->tabBar()->labels()[1], tr(QStringLiteral("current_entrust_tab")) + QStringLiteral("(2)"));
  orders->futuresOpenOrders.assign({order("1")});
  bumpFuturesSnapshot();
  EXPECT_EQ(page->tabBar()->labels()[1], tr(QStringLiteral("current_entrust_tab")) + QStringLiteral("(1)"));
}

// A Binance stand-in whose futures fetches answer the rows a test sets, and
// that records the credentials it was asked with.
class ListingExchange : public UnavailableTradePlatformService {
 public:
  ListingExchange() : UnavailableTradePlatformService(QStringLiteral("Binance"), QString()) {}
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText apiKey, SecretText, SecretText apiSecret,
                                               CallContext) override {
    keys.push_back(apiKey.reveal() + QLatin1Char('/') + apiSecret.reveal());
    // Fresh maps on every answer, as a parsed reply gives.
    ValueList rows;
    for (const Value& row : positions) rows.push_back(row.deepCopy());
    co_return rows;
  }
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText, SecretText, SecretText, CallContext) override {
    co_return ValueList{};
  }
  ValueList positions;
  QStringList keys;
};

TEST_F(DataListPageTest, ARefreshThroughTheOrderServiceShowsTheAccountsPositionsInTheCount) {
  putOrderService();
  ListingExchange exchange;
  UtilityServiceReaders readers;
  readers.tradePlatformService = [&](const QString& name) -> TradePlatformService* {
    return name == QLatin1String("Binance") ? &exchange : nullptr;
  };
  UtilityServiceBridge::install(std::move(readers));
  AppConstants::apiAccount().assign({Value::object({{ApiAccountService::kId, Value(7)},
                                                    {ApiAccountService::kPlatform, Value("Binance")},
                                                    {ApiAccountService::kName, Value("Main")},
                                                    {ApiAccountService::kStatus, Value(1)},
                                                    {ApiAccountService::kIsDefault, Value(1)},
                                                    {ApiAccountService::kApiKey, Value::secret("k-7")},
                                                    {ApiAccountService::kApiSecret, Value::secret("s-7")}})});
  exchange.positions = {Value::object({{"symbol", Value("BTCUSDT")},
                                       {"positionSide", Value("LONG")},
                                       {"side", Value("BUY")},
                                       {"qty", Value(2)},
                                       {"platform", Value("Binance")}})};
  CapturedDiagnostics lines;
  show();  // ready: Futures mode refreshes at once
  EXPECT_TRUE(testing::pumpUntil([&] { return !orders->futuresPositions.empty(); }));
  settle();
  EXPECT_EQ(exchange.keys, (QStringList{"k-7/s-7"}));
  EXPECT_EQ(page->tabBar()->labels()[0], tr(QStringLiteral("current_position_tab")) + QStringLiteral("(1)"));
  // The next refresh replaces the account's rows rather than adding a second copy.
  time.advance(HomeDataListController::kFuturesRefreshIntervalMs);
  EXPECT_TRUE(testing::pumpUntil([&] { return exchange.keys.size() == 2; }));
  settle();
  EXPECT_EQ(orders->futuresPositions.size(), 1u);
  EXPECT_FALSE(lines.joined().contains(QStringLiteral("s-7")));
  UtilityServiceBridge::reset();
}

TEST(TabBottomLine, FillsEitherSideOfTheGapWithinThePaintedWidth) {
  struct Case {
    const char* name;
    double left, width;
    int firstOpen, lastOpen;  // the unfilled columns, inclusive; -1 for none
  };
  const std::vector<Case> cases = {
      {"inside", 20, 30, 20, 49},
      {"from the left edge", -10, 30, 0, 19},
      {"past the right edge", 90, 40, 90, 99},
      {"no width", 40, 0, -1, -1},
  };
  for (const Case& c : cases) {
    QImage image(100, 1, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    TabBottomLinePainter{Qt::red, c.left, c.width}.paint(p, QSizeF(100, 1));
    p.end();
    for (int x = 0; x < 100; ++x) {
      const bool open = x >= c.firstOpen && x <= c.lastOpen;
      EXPECT_EQ(qAlpha(image.pixel(x, 0)) == 0, open) << c.name << " x=" << x;
    }
  }
  const TabBottomLinePainter a{Qt::red, 10, 20};
  EXPECT_FALSE((TabBottomLinePainter{Qt::red, 10.4, 20.5}).shouldRepaint(a));
  EXPECT_TRUE((TabBottomLinePainter{Qt::red, 10.6, 20}).shouldRepaint(a));
}

}  // namespace
}  // namespace kw::test
