// Futures group cancels of Binance rows end to end: the order service, the
// Binance futures adapter and the loopback Binance imitation.
#include "services/order/binance_futures_road_fixture.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BinanceMarket;
using test::pumpUntil;

const QByteArray kKey = "e2e-cancel-key";
const QByteArray kSecret = "e2e-cancel-secret";

class BinanceGroupCancelTest : public test::BinanceFuturesRoadTest {
 protected:
  BinanceGroupCancelTest() : BinanceFuturesRoadTest(kKey, kSecret) {}
  // Sends through the real adapter, so the book holds an order that a later cancel can match by
  // client id. An ASSERT failing here ends only this helper, not the test that called it.
  void place(OrderTypeKind type, const char* clientId, std::optional<double> trigger = std::nullopt) {
    // Only a limit order carries a price; a stop carries its trigger instead. Absent numbers stay
    // unset rather than 0.
    OrderRequest request{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                         .marketType = OrderMarketType::futures, .side = OrderSide::buy, .type = type, .quantity = 1,
                         .price = type == OrderTypeKind::limit ? std::optional<double>(100) : std::nullopt,
                         .triggerPrice = trigger};
    request.clientOrderId = QString::fromLatin1(clientId);
    ASSERT_TRUE(runBySeconds(adapter->submitOrder(account, request)).success) << clientId;
  }
  // Rows share the group g1 unless a test passes a null groupKey, which replaces it and leads to
  // the single-order cancel.
  static Value row(std::initializer_list<std::pair<QString, Value>> fields) {
    Value r = Value::object({{QStringLiteral("accountKey"), QStringLiteral("id:1")},
                             {QStringLiteral("platform"), QStringLiteral("Binance")},
                             {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                             {QStringLiteral("groupKey"), QStringLiteral("g1")}});
    for (const auto& [key, value] : fields) r.insert(key, value);
    return r;
  }

};

// Only the main row is passed in; the stop leg is found in the open list by the shared group key,
// so the result names g1 and counts 2. In the second part the leg comes from groupedOrders and was
// already cancelled in the first, hence the exchange's -2011 for it.
TEST_F(BinanceGroupCancelTest, TheStopLegGoesFirstAndAnUnknownLegCountsAsGone) {
  place(OrderTypeKind::limit, "main-1");
  place(OrderTypeKind::marketStopLoss, "stop-1", 90);
  ASSERT_EQ(openOnExchange(), 2);
  const Value main = row({{QStringLiteral("clientOrderId"), QStringLiteral("main-1")}, {QStringLiteral("type"), QStringLiteral("LIMIT")}});
  // The stop is an algo order on the exchange, so its row carries clientAlgoId and the isAlgo mark
  // in place of clientOrderId.
  const Value stop = row({{QStringLiteral("clientAlgoId"), QStringLiteral("stop-1")}, {QStringLiteral("isAlgo"), true},
                          {QStringLiteral("type"), QStringLiteral("STOP_MARKET")}});
  service.futuresOpenOrders.assign({main, stop});

  const OrderResult result = runBySeconds(service.cancelFuturesOrderByAccountKey(QStringLiteral("id:1"), main));
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(result.requestId, QStringLiteral("g1"));
  EXPECT_EQ(result.raw->value(QStringLiteral("canceled")), Value(2));
  EXPECT_EQ(openOnExchange(), 0);
  EXPECT_TRUE(service.futuresOpenOrders.empty());

  // A leg the exchange no longer knows (-2011) and the list no longer holds
  // is gone; the main order is still cancelled.
  place(OrderTypeKind::limit, "main-2");
  const Value main2 = row({{QStringLiteral("clientOrderId"), QStringLiteral("main-2")},
                           {QStringLiteral("groupedOrders"), Value(ValueList{stop})}});
  service.futuresOpenOrders.assign({main2});
  const OrderResult second = runBySeconds(service.cancelFuturesOrderByAccountKey(QStringLiteral("id:1"), main2));
  EXPECT_TRUE(second.success) << second.message.value_or(QString()).toStdString();
  EXPECT_EQ(openOnExchange(), 0);

  // The exchange's refusal of a listed order stands.
  const Value ghost = row({{QStringLiteral("clientOrderId"), QStringLiteral("never-placed")}, {QStringLiteral("groupKey"), Value()}});
  // Unlike the leg above, this order is still listed and has no group, so being unknown to the
  // exchange makes the cancel fail and the row stays.
  service.futuresOpenOrders.assign({ghost});
  const OrderResult refused = runBySeconds(service.cancelFuturesOrderByAccountKey(QStringLiteral("id:1"), ghost));
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.requestId, QStringLiteral("cancel-failed"));
  EXPECT_EQ(service.futuresOpenOrders.size(), 1u);
}

// A socket cancel that got no answer goes on by REST, whose -2011 then
// says nothing: the order is queried, and the lists refresh either way.
TEST_F(BinanceGroupCancelTest, ASocketCancelThatTimedOutSaysWhatBecameOfTheOrder) {
  int refreshes = 0;
  OrderService::ListHooks hooks;
  hooks.scheduleFuturesOpenOrdersRefresh = [&](const QString&, bool) { ++refreshes; };
  hooks.syncPositionsTpSl = [](const QString&, bool) {};
  service.setListHooks(hooks);
  struct Case {
    const char* clientId;
    // Filled on the exchange before the cancel is sent, so there is nothing left to cancel.
    bool fillFirst;
    test::BinanceOrderFault fault;
    bool success;
    const char* messageKey;
  };
  const Case cases[] = {
      {"timeout-cancelled", false, test::BinanceOrderFault::placeThenSilent, true, "binance_cancel_settled_cancelled"},
      {"timeout-filled", true, test::BinanceOrderFault::silentUnplaced, false, "binance_cancel_settled_filled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientId);
    // Placed before the fault is armed further down, since the fault strikes the next order
    // request and would otherwise hit this one.
    place(OrderTypeKind::limit, c.clientId);
    if (c.fillFirst) {
      // back() is the order just placed; without the last argument ordersOf also returns the
      // closed orders of earlier cases.
      ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, binance.ordersOf(BinanceMarket::UsdtFutures, kKey).back().orderId,
                                    QStringLiteral("100")));
    }
    const Value order = row({{QStringLiteral("clientOrderId"), QString::fromLatin1(c.clientId)}, {QStringLiteral("groupKey"), Value()}});
    service.futuresOpenOrders.assign({order});
    const int refreshed = refreshes;
    // With the first fault the exchange cancels and stays silent, with the second it stays silent
    // and does nothing. Either way the order is no longer open when REST asks, so the -2011 alone
    // cannot tell cancelled from filled.
    binance.faultNextOrder(c.fault);

    const OrderResult result = runBySeconds(service.cancelFuturesOrderByAccountKey(QStringLiteral("id:1"), order));

    EXPECT_EQ(result.success, c.success) << result.message.value_or(QString()).toStdString();
    if (!c.success) {
      EXPECT_EQ(result.message, tr(QString::fromLatin1(c.messageKey)));
    }
    // The book has no open order in either case, but only the cancelled one leaves the list; the
    // filled order was not cancelled, and its row is left to the refresh.
    EXPECT_EQ(openOnExchange(), 0);
    EXPECT_EQ(binance.ordersOf(BinanceMarket::UsdtFutures, kKey).back().status,
              c.success ? QStringLiteral("CANCELED") : QStringLiteral("FILLED"));
    EXPECT_EQ(service.futuresOpenOrders.empty(), c.success);
    EXPECT_EQ(refreshes, refreshed + 1);
  }
}

}  // namespace
}  // namespace kw
