// The positions panel over the logged-in Binance account's user stream:
// the loopback imitation's pushes reach the panel's lists through the real
// order service, and a broken frame changes nothing.
#include "pages/main/data_list/data_list_page_fixture.h"
#include "pages/window/chart/trade_line_board_panel_fixture.h"

#include "kit/widgets/tables/app_table.h"

namespace kw::test {
namespace {

class DataListPushesTest : public TradeLineBoardPanelTest {
 protected:
  void SetUp() override {
    TradeLineBoardPanelTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<LogService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
    config->marketMode().set(QStringLiteral("Futures"));
    previousShell = KitWindowShell::install(std::make_shared<OneWindowShell>());
    window = std::make_unique<QWidget>();
    window->resize(1200, 320);
    page = new HomeDataListPage(window.get());
    page->setGeometry(0, 0, 1200, 320);
    // Only the refresh the test runs and the pushes fill the lists.
    page->controller().setFuturesRefresher([](OrderAccount) -> QCoro::Task<void> { co_return; });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    testing::pumpEvents(5);
    KitWindowShell::install(previousShell);
    TradeLineBoardPanelTest::TearDown();
  }
  // The symbols of the rows the shown tab's table holds.
  QStringList shownSymbols() const {
    QStringList out;
    if (auto* table = page->findChild<AppTable*>()) {
      for (const Value& row : table->options().rows) out << row.value(QStringLiteral("symbol")).toString();
    }
    return out;
  }
  bool shows(const QStringList& symbols) {
    return settle([&] {
      time.runPending();
      return shownSymbols() == symbols;
    });
  }

  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<QWidget> window;
  HomeDataListPage* page = nullptr;
};

TEST_F(DataListPushesTest, APushedFillMovesTheOrderToThePositionsAndABrokenFrameChangesNothing) {
  const QString orderId = placeFuturesLimit(QStringLiteral("limit_1"), QStringLiteral("96"));
  refresh(true);
  openUserStream(true);
  page->controller().switchMainTab(1);
  ASSERT_TRUE(shows({QStringLiteral("BTCUSDT")})) << "the refreshed order is listed";

  // The order fills on the exchange: its push takes it off the open orders.
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kMoveKey, orderId.toLongLong(), QStringLiteral("96")));
  EXPECT_TRUE(shows({})) << "the filled order left the list";
  page->controller().switchMainTab(0);
  EXPECT_TRUE(shows({QStringLiteral("BTCUSDT")})) << "the fill's account update shows the position";

  // A frame that is not an event is ignored; the rows stay.
  EXPECT_EQ(binance.pushUserStreamFrame(true, "{\"e\":\"ORDER_TRADE"), 1);
  EXPECT_EQ(binance.pushUserStreamFrame(true, "not json"), 1);
  for (int i = 0; i < 5; ++i) {
    testing::pumpEvents(5);
    time.runPending();
  }
  EXPECT_EQ(shownSymbols(), QStringList{QStringLiteral("BTCUSDT")});
}

}  // namespace
}  // namespace kw::test
