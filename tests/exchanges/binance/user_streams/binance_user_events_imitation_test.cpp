#include "binance_user_events_test.h"
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"
#include "support/scoped_locale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BinanceMarket;

using test::num;
using test::text;

// The imitation's own event forms, from orders placed, filled and cancelled
// on its desk, written into the order service's lists by the Binance
// service's handlers.
class BinanceUserEventsImitationTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    binance.addKey(kKey, kSecret);
  }
  void TearDown() override {
    EXPECT_FALSE(diagnostics.joined().contains(QString::fromLatin1(kSecret)));
    EXPECT_FALSE(diagnostics.joined().contains(QString::fromLatin1(kKey)));
    BinanceRestTest::TearDown();
  }
  qint64 place(BinanceMarket market, const QString& action, test::BinanceParams params) {
    const test::BinanceOrderAnswer answer = binance.orders().run(market, kKey, action, params, clock().nowMs());
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    return body.value(body.contains(QStringLiteral("algoId")) ? QStringLiteral("algoId") : QStringLiteral("orderId"))
        .toInteger();
  }
  // Hands the key's queued events to the handlers; their types in order.
  QStringList deliver(BinanceMarket market) {
    QStringList types;
    delivered = binance.takeUserEvents(market, kKey);
    for (const QByteArray& frame : delivered) {
      types << QJsonDocument::fromJson(frame).object().value(QStringLiteral("e")).toString();
      service.handleUserWsEvent(orders, kAccount, WebSocketFrame(QString::fromUtf8(frame)),
                                market != BinanceMarket::Spot);
    }
    return types;
  }
  QList<QByteArray> delivered;

  static constexpr const char* kKey = "events-key-3b9d";
  static constexpr const char* kSecret = "events-secret-a1f4";
  static inline const QString kAccount = QStringLiteral("id:7");
  test::ScopedLocale locale{kLocaleEnUs};
  CapturedDiagnostics diagnostics;
  OrderService orders;
  BinanceService service;
};

TEST_F(BinanceUserEventsImitationTest, FuturesOrdersFillsAndPositionsFollowTheEvents) {
  const qint64 id = place(BinanceMarket::UsdtFutures, "order.place",
                          {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "LIMIT"}, {"quantity", "0.01"},
                           {"price", "30000"}, {"timeInForce", "GTC"}});
  EXPECT_EQ(deliver(BinanceMarket::UsdtFutures), QStringList{"ORDER_TRADE_UPDATE"});
  ASSERT_EQ(orders.futuresOpenOrders.size(), 1u);
  EXPECT_EQ(text(orders.futuresOpenOrders.items().front(), "orderId"), QString::number(id));
  EXPECT_EQ(text(orders.futuresOpenOrders.items().front(), "status"), "NEW");

  ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, id, "30000"));
  EXPECT_EQ(deliver(BinanceMarket::UsdtFutures), (QStringList{"ORDER_TRADE_UPDATE", "ACCOUNT_UPDATE"}));
  EXPECT_TRUE(orders.futuresOpenOrders.items().empty());
  ASSERT_EQ(orders.futuresHistoryOrders.size(), 1u);
  EXPECT_EQ(text(orders.futuresHistoryOrders.items().front(), "status"), "FILLED");
  EXPECT_DOUBLE_EQ(num(orders.futuresHistoryOrders.items().front(), "executedQty"), 0.01);
  ASSERT_EQ(orders.futuresPositions.size(), 1u);
  const Value position = orders.futuresPositions.items().front();
  EXPECT_EQ(text(position, "side"), "BUY");
  EXPECT_DOUBLE_EQ(num(position, "qty"), 0.01);
  EXPECT_DOUBLE_EQ(num(position, "openAvgPrice"), 30000);
  EXPECT_EQ(text(position, "accountKey"), kAccount);

  // The closing fill flattens the position.
  const qint64 close = place(BinanceMarket::UsdtFutures, "order.place",
                             {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "LIMIT"}, {"quantity", "0.01"},
                              {"price", "31000"}, {"timeInForce", "GTC"}, {"reduceOnly", "true"}});
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, close, "31000", {}, "10"));
  deliver(BinanceMarket::UsdtFutures);
  EXPECT_TRUE(orders.futuresPositions.items().empty());
  EXPECT_EQ(orders.futuresHistoryOrders.size(), 2u);

  // A conditional order has its own row until it ends.
  const qint64 algo = place(BinanceMarket::UsdtFutures, "algoOrder.place",
                            {{"algoType", "CONDITIONAL"}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                             {"type", "STOP_MARKET"}, {"quantity", "0.01"}, {"triggerPrice", "29000"}});
  EXPECT_EQ(deliver(BinanceMarket::UsdtFutures), QStringList{"ALGO_UPDATE"});
  ASSERT_EQ(orders.futuresOpenOrders.size(), 1u);
  EXPECT_EQ(text(orders.futuresOpenOrders.items().front(), "algoId"), QString::number(algo));
  EXPECT_TRUE(orders.futuresOpenOrders.items().front().value("isAlgo").toBool());
  const test::BinanceOrderAnswer cancelled = binance.orders().run(
      BinanceMarket::UsdtFutures, kKey, "algoOrder.cancel", {{"algoId", QString::number(algo)}}, clock().nowMs());
  ASSERT_TRUE(cancelled.ok()) << cancelled.body.toStdString();
  EXPECT_EQ(deliver(BinanceMarket::UsdtFutures), QStringList{"ALGO_UPDATE"});
  EXPECT_TRUE(orders.futuresOpenOrders.items().empty());
  EXPECT_EQ(orders.futuresHistoryOrders.size(), 3u);
}

// A market buy from the order window, its answer (the row this terminal
// writes for it) and the exchange's push in either order, the window naming
// the account in its own form or the lists': one row with the push's fill,
// the leverage the order went under and a current price. A push alone knows
// no leverage.
TEST_F(BinanceUserEventsImitationTest, APushedPositionKeepsTheOrdersLeverageInEitherOrder) {
  AppConstants::apiAccount().assign(
      {Value::object({{QStringLiteral("id"), 7}, {QStringLiteral("platform"), QStringLiteral("Binance")}})});
  // Cleared however the test ends.
  struct ClearedAccounts {
    ~ClearedAccounts() { AppConstants::apiAccount().clear(); }
  } cleared;
  enum class Arrival { answerFirst, pushFirst, pushAlone };
  struct Case {
    const char* name;
    Arrival arrival;
    const char* windowKey;
    double leverage, currentPrice;
  };
  // 0.008 BTC filled at 60000, the order sent at 61000 under 10x.
  const Case cases[] = {
      {"answer first", Arrival::answerFirst, "id:7", 10, 61000},
      {"answer first, window's key", Arrival::answerFirst, "Binance:id:7", 10, 61000},
      {"push first", Arrival::pushFirst, "id:7", 10, 61000},
      {"push first, window's key", Arrival::pushFirst, "Binance:id:7", 10, 61000},
      {"push alone", Arrival::pushAlone, "id:7", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderService lists;
    const qint64 sentAt = clock().nowMs();
    const auto answer = [&] {
      OrderRequest request{.platform = QStringLiteral("Binance"),
                           .symbol = QStringLiteral("BTCUSDT"),
                           .marketType = OrderMarketType::futures,
                           .side = OrderSide::buy,
                           .type = OrderTypeKind::market,
                           .quantity = 0.008,
                           .referencePrice = 61000.0};
      request.extra = Value::object({{QStringLiteral("lever"), 10}});
      const OrderAccount account{.platform = QStringLiteral("Binance"), .accountKey = QString::fromLatin1(c.windowKey)};
      EXPECT_TRUE(lists.upsertOptimisticFuturesPositionAfterOpeningOrderIfNeeded(account, request, sentAt));
    };
    const qint64 id = place(BinanceMarket::UsdtFutures, "order.place",
                            {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "MARKET"}, {"quantity", "0.008"}});
    ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, id, "60000"));
    if (c.arrival == Arrival::answerFirst) answer();
    for (const QByteArray& frame : binance.takeUserEvents(BinanceMarket::UsdtFutures, kKey)) {
      service.handleUserWsEvent(lists, kAccount, WebSocketFrame(QString::fromUtf8(frame)), true);
    }
    if (c.arrival == Arrival::pushFirst) answer();

    ASSERT_EQ(lists.futuresPositions.size(), 1u);
    const Value position = lists.futuresPositions.items().front();
    EXPECT_EQ(text(position, "accountKey"), kAccount);
    EXPECT_DOUBLE_EQ(num(position, "qty"), 0.008);
    EXPECT_DOUBLE_EQ(num(position, "openAvgPrice"), 60000);
    EXPECT_DOUBLE_EQ(num(position, "leverage"), c.leverage);
    EXPECT_DOUBLE_EQ(num(position, "currentPrice"), c.currentPrice);
    // The margin of the row's notional at its leverage, none without one.
    EXPECT_NEAR(num(position, "margin"), c.leverage > 0 ? num(position, "notional") / c.leverage : 0, 1e-9);
    if (c.leverage > 0) {
      EXPECT_GT(num(position, "margin"), 0);
    }

    // Flat again for the next case.
    const qint64 close = place(
        BinanceMarket::UsdtFutures, "order.place",
        {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "MARKET"}, {"quantity", "0.008"}, {"reduceOnly", "true"}});
    ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, close, "60000"));
    binance.takeUserEvents(BinanceMarket::UsdtFutures, kKey);
    // Outside the registry nothing closes it: the refreshes its pushes
    // queued would wait on it for ever.
    lists.onClose();
  }
}

TEST_F(BinanceUserEventsImitationTest, PositionHistoryComesFromTheDesksFills) {
  auto& config = ServiceRegistry::instance().put<ConfigService>(std::make_unique<ConfigService>());
  config.futuresChartSymbols().assign({Value::object({{"symbol", "BTCUSDT"}, {"mode", "USDT"}})});
  binance.answerSigned("GET", "/fapi/v1/symbolConfig",
                       {test::HttpAnswer::json(R"([{"symbol":"BTCUSDT","leverage":5,"marginType":"CROSSED"}])")});
  binance.answerSigned("GET", "/fapi/v3/positionRisk",
                       {test::HttpAnswer::json(R"([{"symbol":"BTCUSDT","leverage":"5","marginType":"cross"}])")});
  for (const auto& [side, price, pnl] : {std::tuple{"BUY", "100", "0"}, std::tuple{"SELL", "110", "1"}}) {
    const qint64 id = place(BinanceMarket::UsdtFutures, "order.place",
                            {{"symbol", "BTCUSDT"}, {"side", side}, {"type", "LIMIT"}, {"quantity", "0.1"},
                             {"price", price}, {"timeInForce", "GTC"}});
    ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, id, price, {}, pnl));
  }
  QCoro::Task<ValueList> task = service.fetchFuturesPositionHistory(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                                                    SecretText(QString::fromLatin1(kSecret)));
  const ValueList rows = run(std::move(task));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text(rows.front(), "side"), "BUY");
  EXPECT_DOUBLE_EQ(num(rows.front(), "qty"), 0.1);
  EXPECT_DOUBLE_EQ(num(rows.front(), "openAvgPrice"), 100);
  EXPECT_DOUBLE_EQ(num(rows.front(), "closePrice"), 110);
  EXPECT_DOUBLE_EQ(num(rows.front(), "realizedPnl"), 1);
  EXPECT_DOUBLE_EQ(num(rows.front(), "leverage"), 5);
  EXPECT_EQ(text(rows.front(), "statusLabel"), "Fully closed");
  // The trades' own commissions, as costs.
  EXPECT_LT(num(rows.front(), "commission"), 0);
}

TEST_F(BinanceUserEventsImitationTest, SpotReportsMoveOrdersAndTrades) {
  const qint64 id = place(BinanceMarket::Spot, "order.place",
                          {{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "LIMIT"}, {"quantity", "1"},
                           {"price", "100"}, {"timeInForce", "GTC"}});
  EXPECT_EQ(deliver(BinanceMarket::Spot), QStringList{"executionReport"});
  ASSERT_EQ(orders.spotOpenOrders.size(), 1u);
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::Spot, kKey, id, "100", "0.4"));
  deliver(BinanceMarket::Spot);
  ASSERT_EQ(orders.spotOpenOrders.size(), 1u);
  EXPECT_EQ(text(orders.spotOpenOrders.items().front(), "status"), "PARTIALLY_FILLED");
  EXPECT_EQ(orders.spotHistoryTrades.size(), 1u);
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::Spot, kKey, id, "100"));
  deliver(BinanceMarket::Spot);
  EXPECT_TRUE(orders.spotOpenOrders.items().empty());
  ASSERT_EQ(orders.spotHistoryOrders.size(), 1u);
  EXPECT_DOUBLE_EQ(num(orders.spotHistoryOrders.items().front(), "executedQty"), 1);
  // Fills of one order share its trade row; the last fill's values stand.
  ASSERT_EQ(orders.spotHistoryTrades.size(), 1u);
  EXPECT_DOUBLE_EQ(num(orders.spotHistoryTrades.items().front(), "qty"), 0.6);

  // A list reports its legs as plain orders, and its own listStatus.
  const test::BinanceOrderAnswer list = binance.orders().run(
      BinanceMarket::Spot, kKey, "orderList.place.oto",
      {{"symbol", "BTCUSDT"}, {"listClientOrderId", "oto-1"}, {"workingType", "LIMIT"}, {"workingSide", "BUY"},
       {"workingPrice", "90"}, {"workingQuantity", "1"}, {"workingTimeInForce", "GTC"}, {"pendingType", "LIMIT"},
       {"pendingSide", "SELL"}, {"pendingPrice", "120"}, {"pendingQuantity", "1"}, {"pendingTimeInForce", "GTC"}},
      clock().nowMs());
  ASSERT_TRUE(list.ok()) << list.body.toStdString();
  EXPECT_EQ(deliver(BinanceMarket::Spot), (QStringList{"executionReport", "executionReport", "listStatus"}));
  const QJsonObject listStatus = QJsonDocument::fromJson(delivered.back()).object();
  EXPECT_EQ(listStatus.value("c").toString(), "OTO");
  EXPECT_EQ(listStatus.value("C").toString(), "oto-1");
  EXPECT_EQ(listStatus.value("L").toString(), "EXECUTING");
  EXPECT_EQ(listStatus.value("O").toArray().size(), 2);
  EXPECT_EQ(orders.spotOpenOrders.size(), 2u);
  // A market order placed filled reports NEW and its fill.
  place(BinanceMarket::Spot, "order.place", {{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "MARKET"}, {"quantity", "0.5"}});
  EXPECT_EQ(deliver(BinanceMarket::Spot), (QStringList{"executionReport", "executionReport"}));
  EXPECT_EQ(orders.spotHistoryOrders.size(), 2u);
  EXPECT_EQ(orders.spotHistoryTrades.size(), 2u);
}

TEST_F(BinanceUserEventsImitationTest, BalanceEventsAndTradesInTheirDocumentedForms) {
  const QJsonObject position =
      QJsonDocument::fromJson(binance.outboundAccountPositionEvent({{"USDT", "100.5", "1"}, {"BTC", "0.1", "0"}})).object();
  EXPECT_EQ(position.value("e").toString(), "outboundAccountPosition");
  EXPECT_EQ(position.value("B").toArray().at(0).toObject().value("f").toString(), "100.5");
  const QJsonObject update = QJsonDocument::fromJson(binance.balanceUpdateEvent("BTC", "-0.01")).object();
  EXPECT_EQ(update.value("e").toString(), "balanceUpdate");
  EXPECT_EQ(update.value("d").toString(), "-0.01");
  // Balance events change no order row.
  service.handleUserWsEvent(orders, kAccount, WebSocketFrame(QString::fromUtf8(binance.balanceUpdateEvent("BTC", "1"))), false);
  EXPECT_TRUE(orders.spotOpenOrders.items().empty());
  EXPECT_TRUE(orders.spotHistoryTrades.items().empty());
  EXPECT_FALSE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, 424242, "1"));
}

}  // namespace
}  // namespace kw
