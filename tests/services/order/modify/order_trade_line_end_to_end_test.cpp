// Limit and trigger moves of Binance orders through the trade-line gateway,
// on the loopback imitation: one request where Binance has one, else cancel
// and place again; never two orders for one move, whatever answer is lost.
#include "common/i18n/translation.h"
#include "services/order/modify/order_trade_line_end_to_end.h"

#include <functional>

namespace kw {
namespace {

using test::BinanceMarket;
using test::BinanceOrderFault;
using test::HttpAnswer;

class TradeLineLimitMoveTest : public test::TradeLineEndToEndTest {};

BinanceMarket marketOf(bool futures) { return futures ? BinanceMarket::UsdtFutures : BinanceMarket::Spot; }
QString nativeMethod(bool futures) {
  return futures ? QStringLiteral("order.modify") : QStringLiteral("order.cancelReplace");
}

TEST_F(TradeLineLimitMoveTest, ALimitOrderMovesInOneRequestAndTheListShowsTheSentPriceAtOnce) {
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(futures ? "futures" : "spot");
    const QString id = futures ? placeFuturesLimit(QStringLiteral("move-f1")) : placeSpotLimit(QStringLiteral("move-s1"));
    refresh(futures);
    const int changesBefore = orderChangingCalls();

    // 99.57 is off the tick: Binance gets 99.5, and that is what shows.
    const OrderResult result = moveLimit(futures, rowOf(futures, id), 99.57);
    ASSERT_TRUE(result.success) << messageOf(result).toStdString();
    EXPECT_EQ(orderChangingCalls() - changesBefore, 1);
    EXPECT_EQ(framesOf(nativeMethod(futures)), 1);
    const QList<test::BinanceOrder> open = openOnExchange(marketOf(futures));
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.front().price, QStringLiteral("99.5"));
    EXPECT_EQ(open.front().quantity, QStringLiteral("1"));
    const QString now = QString::number(open.front().orderId);
    // order.modify keeps the order; the cancel-replace makes a new one.
    EXPECT_EQ(now == id, futures);
    ASSERT_TRUE(result.raw.has_value());
    EXPECT_DOUBLE_EQ(OrderRows::toDouble(result.raw->value(QStringLiteral("__localNewPrice"))), 99.5);
    EXPECT_DOUBLE_EQ(priceOf(rowOf(futures, now)), 99.5);
    if (!futures) {
      EXPECT_TRUE(rowsOf(false, id).isEmpty());
    }

    // A refresh right after merges: one row of the order, at the exchange's price.
    refresh(futures);
    EXPECT_DOUBLE_EQ(priceOf(rowOf(futures, now)), 99.5);
    if (!futures) {
      EXPECT_TRUE(rowsOf(false, id).isEmpty());
    }
    ASSERT_EQ(openOnExchange(marketOf(futures)).size(), 1);
  }
}

// Until the exchange's rules of the market have arrived no move goes out,
// whether of a limit or of a take profit; once they are in it goes.
TEST_F(TradeLineLimitMoveTest, AMoveBeforeTheSymbolRulesArriveSendsNothingAndSaysSo) {
  const QString refused = QStringLiteral("The trading rules of BTCUSDT have not arrived from Binance yet; nothing was sent");
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(futures ? "futures" : "spot");
    ObservableList<Value>& catalog = futures ? config->futuresSymbolCatalog() : config->spotSymbolCatalog();
    const std::vector<Value> rules = catalog.items();
    catalog.assign({Value::object({{QStringLiteral("platform"), QStringLiteral("OKX")},
                                   {QStringLiteral("symbol"), QStringLiteral("BTC-USDT")}})});
    const QString id = futures ? placeFuturesLimit(QStringLiteral("early-f1")) : placeSpotLimit(QStringLiteral("early-s1"));
    refresh(futures);
    const int changesBefore = orderChangingCalls();
    const int framesBefore = framesOf(nativeMethod(futures));

    const OrderResult limit = moveLimit(futures, rowOf(futures, id), 99.57);
    EXPECT_FALSE(limit.success);
    EXPECT_EQ(limit.requestId, QStringLiteral("symbol-rules-not-loaded"));
    EXPECT_EQ(messageOf(limit), refused);
    const OrderResult takeProfit = moveTpSl(futures, false, true, rowOf(futures, id), 120);
    EXPECT_FALSE(takeProfit.success);
    EXPECT_EQ(messageOf(takeProfit), refused);
    EXPECT_EQ(orderChangingCalls(), changesBefore);
    EXPECT_EQ(framesOf(nativeMethod(futures)), framesBefore) << "nothing went to the exchange";
    EXPECT_EQ(openOnExchange(marketOf(futures)).front().price, QStringLiteral("100"));

    catalog.assign(rules);
    const OrderResult moved = moveLimit(futures, rowOf(futures, id), 99.5);
    ASSERT_TRUE(moved.success) << messageOf(moved).toStdString();
    EXPECT_EQ(framesOf(nativeMethod(futures)), framesBefore + 1);
    EXPECT_EQ(openOnExchange(marketOf(futures)).front().price, QStringLiteral("99.5"));
    place(marketOf(futures), QStringLiteral("order.cancel"),
          {{"symbol", "BTCUSDT"}, {"orderId", QString::number(openOnExchange(marketOf(futures)).front().orderId)}});
  }
}

TEST_F(TradeLineLimitMoveTest, AnUnknownMethodRefusalIsCancelledAndPlacedAgainOnce) {
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(futures ? "futures" : "spot");
    binance.refuseSocketMethod(marketOf(futures), nativeMethod(futures));
    const QString id = futures ? placeFuturesLimit(QStringLiteral("unknown-f")) : placeSpotLimit(QStringLiteral("unknown-s"));
    refresh(futures);

    const OrderResult result = moveLimit(futures, rowOf(futures, id), 99.5);
    ASSERT_TRUE(result.success) << messageOf(result).toStdString();
    // The refused frame was answered and nothing more was sent by that method.
    EXPECT_EQ(framesOf(nativeMethod(futures)), 1);
    EXPECT_EQ(exchangeOrder(marketOf(futures), id)->status, QStringLiteral("CANCELED"));
    const QList<test::BinanceOrder> open = openOnExchange(marketOf(futures));
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.front().price, QStringLiteral("99.5"));
    EXPECT_EQ(open.front().quantity, QStringLiteral("1"));
    refresh(futures);
    EXPECT_TRUE(rowsOf(futures, id).isEmpty());
    EXPECT_DOUBLE_EQ(priceOf(rowOf(futures, QString::number(open.front().orderId))), 99.5);
    binance.refuseSocketMethod(marketOf(futures), nativeMethod(futures), false);
  }
}

// The new order carries what is left of a partly filled one.
TEST_F(TradeLineLimitMoveTest, APartlyFilledOrderIsPlacedAgainForWhatIsLeft) {
  binance.refuseSocketMethod(BinanceMarket::UsdtFutures, QStringLiteral("order.modify"));
  const QString id = placeFuturesLimit(QStringLiteral("partly-f"));
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, test::kMoveKey, id.toLongLong(), QStringLiteral("100"),
                                QStringLiteral("0.4")));
  refresh(true);

  const OrderResult result = moveLimit(true, rowOf(true, id), 99.5);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const QList<test::BinanceOrder> open = openOnExchange(BinanceMarket::UsdtFutures);
  ASSERT_EQ(open.size(), 1);
  EXPECT_NE(QString::number(open.front().orderId), id);
  EXPECT_DOUBLE_EQ(open.front().quantity.toDouble(), 0.6);
}

// A spot stop-limit has no one-request move: it is cancelled and placed
// again, its row showing the moved trigger while the cancel is out.
TEST_F(TradeLineLimitMoveTest, ASpotTriggerOrderShowsItsMovedTriggerWhileItIsReplaced) {
  const QString id = placeSpotStop(QStringLiteral("stop-s1"));
  refresh(false);

  binance.faultNextOrder(BinanceOrderFault::placeThenSilent);  // the cancel's answer is held
  auto pending = test::launch(gateway.modifyLimitOrderPrice(test::kMoveAccount, false,
                                                            TradeLineEntity::fromRaw(rowOf(false, id)), 102));
  ASSERT_TRUE(test::pumpUntil([&] { return binance.http().heldCount() == 1; }));
  EXPECT_EQ(exchangeOrder(BinanceMarket::Spot, id)->status, QStringLiteral("CANCELED"));
  const Value during = rowOf(false, id);
  EXPECT_DOUBLE_EQ(priceOf(during, "stopPrice"), 102);
  EXPECT_DOUBLE_EQ(priceOf(during), 95);
  binance.http().releaseHeld();
  test::runToEnd(pending, time, *http);
  const OrderResult result = checked(test::resultOf(pending));
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();

  const QList<test::BinanceOrder> open = openOnExchange(BinanceMarket::Spot);
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open.front().type, QStringLiteral("STOP_LOSS_LIMIT"));
  EXPECT_EQ(open.front().stopPrice, QStringLiteral("102"));
  EXPECT_EQ(open.front().price, QStringLiteral("95"));
  EXPECT_EQ(framesOf(QStringLiteral("order.cancelReplace")), 0);
  refresh(false);
  EXPECT_TRUE(rowsOf(false, id).isEmpty());
  EXPECT_DOUBLE_EQ(priceOf(rowOf(false, QString::number(open.front().orderId)), "stopPrice"), 102);
}

// Whatever became of the cancel's answer, the new order goes only once the
// cancel is known to have worked; the exchange never holds two orders.
TEST_F(TradeLineLimitMoveTest, ALostCancelAnswerNeverLeavesTwoOrders) {
  struct Case {
    const char* name;
    bool futures;
    std::function<void(const QString& id)> fault;
    bool replaced;
  } cases[] = {
      {"spot cancel done, answer lost", false,
       [this](const QString&) { binance.faultNextOrder(BinanceOrderFault::placeThenLost); },
       true},
      {"spot cancel not done, answer lost", false,
       [this](const QString&) {
         binance.failNext(QStringLiteral("/api/v3/order"), HttpAnswer::dropped(), 2);
       },
       false},
      {"spot order filled meanwhile", false,
       [this](const QString& id) {
         ASSERT_TRUE(binance.fillOrder(BinanceMarket::Spot, test::kMoveKey, id.toLongLong(), QStringLiteral("100")));
       },
       false},
      {"futures socket cancel done, connection dropped", true,
       [this](const QString&) {
         binance.refuseSocketMethod(BinanceMarket::UsdtFutures, QStringLiteral("order.modify"));
         binance.faultNextOrder(BinanceOrderFault::placeThenDrop);
       },
       true},
      {"futures order filled meanwhile", true,
       [this](const QString& id) {
         binance.refuseSocketMethod(BinanceMarket::UsdtFutures, QStringLiteral("order.modify"));
         ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, test::kMoveKey, id.toLongLong(), QStringLiteral("100")));
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString clientId = QStringLiteral("lost-%1").arg(++n);
    const QString id = c.futures ? placeFuturesLimit(clientId) : placeSpotStop(clientId);
    refresh(c.futures);
    const Value row = rowOf(c.futures, id);
    c.fault(id);
    const int placementsBefore = callsTo("WS", QStringLiteral("order.place"));

    const OrderResult result = moveLimit(c.futures, row, c.futures ? 99.5 : 102);
    EXPECT_EQ(result.success, c.replaced) << messageOf(result).toStdString();
    if (!c.replaced) {
      EXPECT_FALSE(messageOf(result).trimmed().isEmpty());
    }
    EXPECT_EQ(callsTo("WS", QStringLiteral("order.place")) - placementsBefore, c.replaced ? 1 : 0);
    const QList<test::BinanceOrder> open = openOnExchange(marketOf(c.futures));
    const test::BinanceOrder old = *exchangeOrder(marketOf(c.futures), id);
    EXPECT_LE(open.size(), 1);
    if (c.replaced) {
      ASSERT_EQ(open.size(), 1);
      EXPECT_NE(QString::number(open.front().orderId), id);
      EXPECT_EQ(old.status, QStringLiteral("CANCELED"));
    } else {
      // Still open, or filled: either way the old order alone.
      EXPECT_EQ(open.size(), old.status == u"NEW" ? 1 : 0);
    }
    // The lists agree with the book after a refresh.
    refreshAfterMergeWindow(c.futures);
    EXPECT_EQ(openOrders(c.futures).size(), open.size());
    for (const test::BinanceOrder& order : open) EXPECT_EQ(rowsOf(c.futures, QString::number(order.orderId)).size(), 1);
    binance.refuseSocketMethod(BinanceMarket::UsdtFutures, QStringLiteral("order.modify"), false);
    // A clean book for the next case.
    for (const test::BinanceOrder& order : open) {
      binance.orders().run(marketOf(c.futures), test::kMoveKey, QStringLiteral("order.cancel"),
                           {{"symbol", order.symbol}, {"orderId", QString::number(order.orderId)}}, kw::clock().nowMs());
    }
    refreshAfterMergeWindow(c.futures);
  }
}

// One move per order: a second started while the first runs is refused,
// on the one-request road and on cancel and place again alike.
TEST_F(TradeLineLimitMoveTest, ASecondMoveOfTheSameOrderWhileOneRunsIsRefused) {
  for (const bool futures : {true, false}) {
    SCOPED_TRACE(futures ? "futures limit, order.modify" : "spot stop, cancel and place");
    const QString id = futures ? placeFuturesLimit(QStringLiteral("twice-f")) : placeSpotStop(QStringLiteral("twice-s"));
    refresh(futures);
    const Value row = rowOf(futures, id);
    const double first = futures ? 99.5 : 102, second = futures ? 99 : 103;
    auto a = test::launch(gateway.modifyLimitOrderPrice(test::kMoveAccount, futures, TradeLineEntity::fromRaw(row), first));
    auto b = test::launch(gateway.modifyLimitOrderPrice(test::kMoveAccount, futures, TradeLineEntity::fromRaw(row), second));
    test::runToEnd(a, time, *http);
    test::runToEnd(b, time, *http);
    const OrderResult moved = checked(test::resultOf(a));
    const OrderResult refused = checked(test::resultOf(b));
    EXPECT_TRUE(moved.success) << messageOf(moved).toStdString();
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.requestId, QStringLiteral("modify-in-progress"));
    EXPECT_EQ(messageOf(refused), tr(QStringLiteral("trade_line_move_in_progress")));
    const QList<test::BinanceOrder> open = openOnExchange(marketOf(futures));
    ASSERT_EQ(open.size(), 1);
    EXPECT_DOUBLE_EQ((futures ? open.front().price : open.front().stopPrice).toDouble(), first);
    if (futures) {
      EXPECT_EQ(framesOf(QStringLiteral("order.modify")), 1);
    }

    // Once it ended, the order moves again.
    refresh(futures);
    const OrderResult again = moveLimit(futures, rowOf(futures, QString::number(open.front().orderId)), second);
    EXPECT_TRUE(again.success) << messageOf(again).toStdString();
    const QList<test::BinanceOrder> after = openOnExchange(marketOf(futures));
    ASSERT_EQ(after.size(), 1);
    EXPECT_DOUBLE_EQ((futures ? after.front().price : after.front().stopPrice).toDouble(), second);
  }
}

// A line still drawn from the replaced order's row moves the order that
// now stands in its place, once.
TEST_F(TradeLineLimitMoveTest, AStaleSpotTriggerRowMovesTheNewerOrderOfItsSlot) {
  const QString id = placeSpotStop(QStringLiteral("slot-s"));
  refresh(false);
  const Value stale = rowOf(false, id);
  ASSERT_TRUE(moveLimit(false, stale, 102).success);
  ASSERT_EQ(openOnExchange(BinanceMarket::Spot).size(), 1);

  const OrderResult result = moveLimit(false, stale, 103);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const QList<test::BinanceOrder> open = openOnExchange(BinanceMarket::Spot);
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open.front().stopPrice, QStringLiteral("103"));
  EXPECT_EQ(open.front().price, QStringLiteral("95"));
  refreshAfterMergeWindow(false);
  ASSERT_EQ(service->spotOpenOrders.size(), 1u);
  EXPECT_DOUBLE_EQ(priceOf(service->spotOpenOrders.at(0), "stopPrice"), 103);
}

TEST_F(TradeLineLimitMoveTest, APlacementRefusedAfterTheCancelSaysTheOrderIsGone) {
  const QString id = placeSpotStop(QStringLiteral("refused-s"));
  refresh(false);
  binance.refuseNextAction(BinanceMarket::Spot, QStringLiteral("order.place"), -2010,
                           QStringLiteral("Account has insufficient balance for requested action."));

  const OrderResult result = moveLimit(false, rowOf(false, id), 102);
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(messageOf(result).contains(QLatin1String("insufficient balance"))) << messageOf(result).toStdString();
  EXPECT_TRUE(messageOf(result).startsWith(tr(QStringLiteral("order_cancelled_not_replaced_reason"),
                                              {{QStringLiteral("reason"), QString()}})))
      << messageOf(result).toStdString();
  EXPECT_TRUE(openOnExchange(BinanceMarket::Spot).isEmpty());
  EXPECT_EQ(exchangeOrder(BinanceMarket::Spot, id)->status, QStringLiteral("CANCELED"));
  // Nothing was placed again blindly.
  EXPECT_EQ(callsTo("WS", QStringLiteral("order.place")), 1);
  refresh(false);
  EXPECT_TRUE(rowsOf(false, id).isEmpty());
}

}  // namespace
}  // namespace kw
