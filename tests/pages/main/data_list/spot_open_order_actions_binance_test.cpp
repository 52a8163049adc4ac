// The spot open-order actions end to end on a logged-in Binance account: a
// limit buy with its take profit and stop loss as one OTOCO list at the
// loopback imitation, its take profit moved from the panel, the pending
// value reconciled against the refreshed rows, and the group cancelled.
#include "pages/main/data_list/data_list_actions_support.h"
#include "pages/main/data_list/data_list_page_fixture.h"
#include "pages/main/home/data_list/controller/spot_open_order_merge.h"
#include "pages/main/home/data_list/controller/spot_order_rows.h"
#include "services/order/modify/order_trade_line_end_to_end.h"

namespace kw::test {
namespace {

class SpotActionsBinanceTest : public TradeLineEndToEndTest {
 protected:
  void SetUp() override {
    TradeLineEndToEndTest::SetUp();
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<ApiAccountService>());
    r.put(std::make_unique<LogService>());
    r.put(std::make_unique<HomePresentationBridgeService>());
    snapshots = &r.put(std::make_unique<TradingSnapshotBridgeService>());
    config->marketMode().set(QStringLiteral("Futures"));
    storeBinanceAccount(kMoveKey, kMoveSecret,
                        {{ApiAccountService::kName, Value("Main")},
                         {ApiAccountService::kStatus, Value(1)},
                         {ApiAccountService::kIsDefault, Value(1)}});
    previousShell = KitWindowShell::install(std::make_shared<OneWindowShell>());
    alerts.emplace();

    window = std::make_unique<QWidget>();
    window->resize(900, 320);
    page = new HomeDataListPage(window.get());
    page->setGeometry(0, 0, 900, 320);
    page->controller().setFuturesRefresher([](OrderAccount) -> QCoro::Task<void> { co_return; });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ServiceRegistry::instance().setNavigatorContext(window.get());
    settle();
  }
  void TearDown() override {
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
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? Value::map() : rows.front();
  }
  QStringList legsOnExchange() const {
    QStringList legs;
    for (const BinanceOrder& order : openOnExchange(BinanceMarket::Spot)) {
      if (order.type != u"LIMIT") legs << order.type + u'@' + order.stopPrice;
    }
    legs.sort();
    return legs;
  }
  int listPlacements() {
    return callsTo("POST", QStringLiteral("/api/v3/orderList/otoco")) +
           callsTo("POST", QStringLiteral("/api/v3/orderList/oto")) + framesOf(QStringLiteral("orderList.place.otoco")) +
           framesOf(QStringLiteral("orderList.place.oto"));
  }
  int listCancels() { return callsTo("DELETE", QStringLiteral("/api/v3/orderList")) + framesOf(QStringLiteral("orderList.cancel")); }
  template <class T>
  T drive(QCoro::Task<T> task) {
    auto pending = launch(std::move(task));
    runToEnd(pending, time, *http);
    settle();
    return resultOf(pending);
  }
  bool hasPendingTp(const Value& row) {
    return controller().pendingSpotOpenOrderTpByKey().current().contains(
        HomeDataListController::buildSpotOpenOrderTpSlKey(row));
  }

  TradingSnapshotBridgeService* snapshots = nullptr;
  std::shared_ptr<KitWindowShell> previousShell;
  std::unique_ptr<QWidget> window;
  HomeDataListPage* page = nullptr;
  std::optional<ScopedRowActionAlerts> alerts;
};

TEST_F(SpotActionsBinanceTest, AMovedTakeProfitReplacesTheListOnceShowsAtOnceAndIsReconciled) {
  const Value row = placeList();
  ASSERT_DOUBLE_EQ(HomeDataListController::asNum(row.value(QStringLiteral("takeProfitPrice"))), 120);
  std::vector<double> shown;
  Lifetime watch;
  controller().pendingSpotOpenOrderTpByKey().changes(
      [&](const QHash<QString, double>& byKey) {
        for (double v : byKey) shown.push_back(v);
      },
      watch);
  EXPECT_TRUE(drive(page->submitSpotOpenOrderInlineModify(row, {.tp = 125})))
      << (*alerts)->lines().join(u'\n').toStdString();
  EXPECT_EQ(listCancels(), 1);
  EXPECT_EQ(listPlacements(), 1);
  EXPECT_EQ(legsOnExchange(), (QStringList{"STOP_LOSS@90", "TAKE_PROFIT@125"}));
  EXPECT_EQ(shown, std::vector<double>{125}) << "shown as pending while the exchange works";
  EXPECT_DOUBLE_EQ(controller().resolveDisplayTpForSpotOpenOrder(row, 120), 125);
  EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();

  // The refreshed row carries the new take profit: the next reconcile after
  // four seconds drops the pending value.
  time.advance(13'000);
  const Value listed = listedRow();
  ASSERT_DOUBLE_EQ(HomeDataListController::asNum(listed.value(QStringLiteral("takeProfitPrice"))), 125);
  EXPECT_TRUE(hasPendingTp(row));
  // The replaced list's row carries the same key: while it disagrees, the
  // value stays (neither orphaned nor expired yet).
  Value disagreeing = listed.shallowCopy();
  disagreeing.insert(QStringLiteral("takeProfitPrice"), Value(130));
  controller().scheduleReconcilePendingSpotOpenOrderTpSl({disagreeing});
  settle();
  EXPECT_TRUE(hasPendingTp(row));
  controller().scheduleReconcilePendingSpotOpenOrderTpSl({listed});
  settle();
  EXPECT_FALSE(hasPendingTp(row));
  EXPECT_DOUBLE_EQ(controller().resolveDisplayTpForSpotOpenOrder(listed, 125), 125);

  // Cancelling the row the table shows (the list merged into one display
  // row) cancels the whole list as a list.
  const Value shownRow = SpotOrderRows::buildDisplayRow(SpotOpenOrderMerge::mergeForUi({listed}).front());
  drive(page->cancelSpotOrder(page, shownRow));
  EXPECT_EQ(listCancels(), 2);
  EXPECT_TRUE(openOnExchange(BinanceMarket::Spot).isEmpty());
  EXPECT_FALSE(controller().isSpotOrderCanceling(listed));
  EXPECT_TRUE((*alerts)->shown.empty()) << (*alerts)->lines().join(u'\n').toStdString();
}

TEST_F(SpotActionsBinanceTest, ADroppedCancelAnswerCancelsOnceAndClearsTheMark) {
  const Value row = placeList();
  const int before = orderChangingCalls();
  binance.faultNextOrder(BinanceOrderFault::placeThenDrop);
  drive(page->cancelSpotOrder(page, row));
  EXPECT_EQ(orderChangingCalls() - before, 1);
  EXPECT_FALSE(controller().isSpotOrderCanceling(row));
  EXPECT_LE((*alerts)->shown.size(), 1u) << (*alerts)->lines().join(u'\n').toStdString();
  EXPECT_TRUE(openOnExchange(BinanceMarket::Spot).isEmpty());
}

TEST_F(SpotActionsBinanceTest, AListRefusedAfterItsCancelSaysTheOrderWasRemovedAndTakesThePendingValueBack) {
  const Value row = placeList();
  binance.refuseNextAction(BinanceMarket::Spot, QStringLiteral("orderList.place.otoco"), -2010,
                           QStringLiteral("Account has insufficient balance for requested action."), 5);
  EXPECT_FALSE(drive(page->submitSpotOpenOrderInlineModify(row, {.tp = 125})));
  EXPECT_EQ(listCancels(), 1);
  ASSERT_EQ((*alerts)->shown.size(), 1u) << (*alerts)->lines().join(u'\n').toStdString();
  const AppAlert& alert = (*alerts)->shown[0].alert;
  EXPECT_EQ(alert.options.title, std::optional<QString>(tr(QStringLiteral("modify_failed"))));
  const QString removed = tr(QStringLiteral("order_cancelled_not_replaced_reason"),
                             {{QStringLiteral("reason"), QStringLiteral("@")}});
  EXPECT_TRUE(alert.message.startsWith(removed.left(removed.indexOf(u'@')))) << alert.message.toStdString();
  EXPECT_TRUE(alert.message.contains(QStringLiteral("insufficient balance"))) << alert.message.toStdString();
  EXPECT_FALSE(hasPendingTp(row)) << "the pending value of the failed change is taken back";
}

TEST_F(SpotActionsBinanceTest, ARateLimitedChangeAlertsAndLeavesTheList) {
  const Value row = placeList();
  binance.faultNextOrder(BinanceOrderFault::rateLimited, 5);
  EXPECT_FALSE(drive(page->submitSpotOpenOrderInlineModify(row, {.sl = 85})));
  ASSERT_EQ((*alerts)->shown.size(), 1u) << (*alerts)->lines().join(u'\n').toStdString();
  EXPECT_FALSE((*alerts)->shown[0].alert.message.isEmpty());
  EXPECT_EQ(legsOnExchange(), (QStringList{"STOP_LOSS@90", "TAKE_PROFIT@120"}));
  EXPECT_TRUE(controller().pendingSpotOpenOrderSlByKey().current().isEmpty());
}

}  // namespace
}  // namespace kw::test
