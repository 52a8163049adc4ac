// The positions panel on a logged-in Binance account at the loopback
// imitation: the page in a window over the real order service and both
// Binance adapters, with manual time, and an OTOCO list put straight into
// the exchange's book.
#pragma once

#include "pages/main/data_list/data_list_actions_support.h"
#include "pages/main/data_list/data_list_page_fixture.h"
#include "services/order/modify/order_trade_line_end_to_end.h"

namespace kw::test {

// A test usually calls placeList(), runs a row action through drive() and then compares the
// exchange's legs and the call counts with what it expects.
class SpotBinanceTest : public TradeLineEndToEndTest {
 protected:
  void SetUp() override {
    TradeLineEndToEndTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<LogService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
    // The registry owns the service; the pointer is kept for tests to use.
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    config->marketMode().set(QStringLiteral("Futures"));
    storeBinanceAccount(kMoveKey, kMoveSecret,
                        {{ApiAccountService::kName, Value("Main")},
                         {ApiAccountService::kStatus, Value(1)},
                         {ApiAccountService::kIsDefault, Value(1)}});
    // install() hands back the shell that was there before, and TearDown restores it so that later
    // tests do not inherit this one.
    previousShell = KitWindowShell::install(std::make_shared<OneWindowShell>());
    alerts.emplace();

    window = std::make_unique<QWidget>();
    window->resize(900, 320);
    page = new HomeDataListPage(window.get());
    page->setGeometry(0, 0, 900, 320);
    // Futures refreshes end at once, so only the spot side does real work here.
    page->controller().setFuturesRefresher([](OrderAccount) -> QCoro::Task<void> { co_return; });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ServiceRegistry::instance().setNavigatorContext(window.get());
    settle();
  }
  void TearDown() override {
    // The page goes first, while the shell, the alerts and the services still exist; the pumped
    // events then let queued work finish before those go too.
    window.reset();
    testing::pumpEvents(5);
    KitWindowShell::install(previousShell);
    alerts.reset();
    TradeLineEndToEndTest::TearDown();
  }

  void settle() { runRowActionTransitions(time, 3); }
  HomeDataListController& controller() { return page->controller(); }

  // A buy of one BTC at 100, its take profit at 120 and stop loss at 90.
  Value placeList() {
    place(BinanceMarket::Spot, QStringLiteral("orderList.place.otoco"),
          {{"symbol", "BTCUSDT"},
           {"listClientOrderId", "panel_list"},
           {"workingType", "LIMIT"},
           {"workingSide", "BUY"},
           {"workingPrice", "100"},
           {"workingQuantity", "1"},
           {"workingTimeInForce", "GTC"},
           {"workingClientOrderId", "panel_main"},
           {"pendingSide", "SELL"},
           {"pendingQuantity", "1"},
           {"pendingAboveType", "TAKE_PROFIT"},
           {"pendingAboveStopPrice", "120"},
           {"pendingAboveClientOrderId", "panel_tp"},
           {"pendingBelowType", "STOP_LOSS"},
           {"pendingBelowStopPrice", "90"},
           {"pendingBelowClientOrderId", "panel_sl"}});
    return listedRow();
  }
  // The panel's one spot row of the list after a refresh.
  Value listedRow() {
    refresh(false);
    settle();
    const ValueList rows = controller().buildCurrentSpotOpenOrderRows();
    // Does not stop the test, hence the empty map below: front() on an empty list would be
    // undefined.
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? Value::map() : rows.front();
  }
  QStringList legsOnExchange() const {
    QStringList legs;
    for (const BinanceOrder& order : openOnExchange(BinanceMarket::Spot)) {
      // The LIMIT order is the list's working order, so what remains are its take profit and stop
      // loss, each written as type, "@" and stop price. Sorting makes the result independent of
      // the book's order.
      if (order.type != u"LIMIT") legs << order.type + u'@' + order.stopPrice;
    }
    legs.sort();
    return legs;
  }
  // Adds up HTTP calls and socket frames, since an order may go out either way, and counts lists
  // with two pending legs (OTOCO) as well as one (OTO).
  int listPlacements() {
    return callsTo("POST", QStringLiteral("/api/v3/orderList/otoco")) +
           callsTo("POST", QStringLiteral("/api/v3/orderList/oto")) + framesOf(QStringLiteral("orderList.place.otoco")) +
           framesOf(QStringLiteral("orderList.place.oto"));
  }
  int listCancels() { return callsTo("DELETE", QStringLiteral("/api/v3/orderList")) + framesOf(QStringLiteral("orderList.cancel")); }
  template <class T>
  T drive(QCoro::Task<T> task) {
    // Launching only starts the task; manual time and HTTP answers must be driven to its end, and
    // the page settled, before the result is read.
    auto pending = launch(std::move(task));
    runToEnd(pending, time, *http);
    settle();
    return resultOf(pending);
  }
  // Builds the key with the controller's own function, so the lookup matches the way pending
  // entries are stored.
  bool hasPendingTp(const Value& row) {
    return controller().pendingSpotOpenOrderTpByKey().current().contains(
        HomeDataListController::buildSpotOpenOrderTpSlKey(row));
  }

  TradingSnapshotBridgeService* snapshots = nullptr;
  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<QWidget> window;
  // A child of window, so it dangles once the window is reset.
  HomeDataListPage* page = nullptr;
  // Optional so that SetUp can create it after the shell is installed and TearDown can end it at a
  // chosen point.
  std::optional<ScopedRowActionAlerts> alerts;
};

}  // namespace kw::test
