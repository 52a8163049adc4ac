// Placements and cancels whose answer goes wrong, against the Binance
// imitation with its faults on: each ends in the truth about the order, and
// no placement ever reaches the exchange twice.
#include "common/i18n/translation.h"
#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_signed_http.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_test.h"
#include "support/binance/binance_imitation.h"
#include "support/order_road_cases.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace kw {
namespace {

using test::BinanceMarket;
using test::BinanceOrderFault;
using test::HttpAnswer;
using test::OrderRoadFault;

const QByteArray kKey = test::kSpotTestKey;

// What a placement is, and which road carries it.
enum class Road { spotMarket, spotLimit, spotTpSl, futuresLimit, futuresStop };

struct RoadCase {
  const char* name;
  Road road;
  BinanceMarket market;
  int orders;  // the orders one placement holds on the exchange
};

const RoadCase kRoads[] = {
    {"spot MARKET", Road::spotMarket, BinanceMarket::Spot, 1},
    {"spot LIMIT", Road::spotLimit, BinanceMarket::Spot, 1},
    {"spot LIMIT with TP/SL", Road::spotTpSl, BinanceMarket::Spot, 2},
    {"futures LIMIT", Road::futuresLimit, BinanceMarket::UsdtFutures, 1},
    {"futures STOP_MARKET", Road::futuresStop, BinanceMarket::UsdtFutures, 1},
};

class BinanceOrderSettlementTest : public test::BinanceSpotOrderTest {
 protected:
  void SetUp() override {
    BinanceSpotOrderTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    futuresSocketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
                             binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1());
  }
  void TearDown() override {
    futuresSocketEnv.reset();
    test::awaitSync(ws.closeAll());
    BinanceSpotOrderTest::TearDown();
  }

  // Neither order socket can be reached: every placement goes by REST.
  void restOnly() {
    withoutSocket();
    futuresSocketEnv.reset();
    futuresSocketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", QByteArray("ws://127.0.0.1:1/ws-fapi/v1"));
  }

  static OrderRequest requestFor(Road road, const QString& clientId) {
    const bool spot = road == Road::spotMarket || road == Road::spotLimit || road == Road::spotTpSl;
    OrderRequest request{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                         .marketType = spot ? OrderMarketType::spot : OrderMarketType::futures,
                         .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = 1, .price = 100};
    request.clientOrderId = clientId;
    switch (road) {
      case Road::spotMarket:
        request.type = OrderTypeKind::market;
        request.price.reset();
        break;
      case Road::spotTpSl:
        request.extra = Value::object({{QStringLiteral("binanceSpotOrderListType"), QStringLiteral("OTO")},
                                       {QStringLiteral("sl_trigger_price"), 95}});
        break;
      case Road::futuresStop:
        request.type = OrderTypeKind::marketStopLoss;
        request.price.reset();
        request.triggerPrice = 90;
        break;
      case Road::spotLimit:
      case Road::futuresLimit: break;
    }
    return request;
  }
  // The client id the exchange files the placement's (working) order under.
  static QString heldIdOf(Road road, const QString& clientId) {
    return road == Road::spotTpSl ? clientId + QStringLiteral("_main") : clientId;
  }
  static QString clientIdOfRow(const Value& row) {
    const Value algo = row.value(QStringLiteral("clientAlgoId"));
    return (algo.isNull() ? row.value(QStringLiteral("clientOrderId")) : algo).toString();
  }

  // Runs a REST road to its end, moving manual time on only while nothing is
  // on the wire, or at once by the answer limit while an answer is held, so
  // that the time a placement took is its own.
  OrderResult settle(QCoro::Task<OrderResult> task) {
    return checked(test::driveOrderRoad(std::move(task), time, *http, [this] { return binance.http().heldCount(); }));
  }
  int lookUps(BinanceMarket market) const {
    return market == BinanceMarket::Spot ? signedCallsTo("GET", QStringLiteral("/api/v3/order"))
                                         : signedCallsTo("GET", QStringLiteral("/fapi/v1/order"));
  }

  QCoro::Task<OrderResult> submit(OrderRequest request) {
    if (request.marketType == OrderMarketType::spot) return adapter.submitOrder(account, std::move(request));
    return futures.submitOrder(account, std::move(request));
  }
  QList<test::BinanceOrder> bookOf(BinanceMarket market) const { return binance.ordersOf(market, kKey); }
  int holding(BinanceMarket market, const QString& clientId) const {
    int n = 0;
    for (const test::BinanceOrder& order : bookOf(market)) n += order.clientOrderId == clientId;
    return n;
  }
  QString statusOf(BinanceMarket market, const QString& clientId) const {
    for (const test::BinanceOrder& order : bookOf(market))
      if (order.clientOrderId == clientId) return order.status;
    return {};
  }
  // Placed straight into the book: its exchange order id.
  QString placeOnDesk(BinanceMarket market, const QString& action, test::BinanceParams params) {
    const test::BinanceOrderAnswer answer = binance.orders().run(market, kKey, action, params, clock().nowMs());
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    return QString::number(body.value(body.contains(QStringLiteral("algoId")) ? QStringLiteral("algoId")
                                                                               : QStringLiteral("orderId"))
                               .toInteger());
  }

  // An open order (a conditional one on the algo desk) placed straight into
  // the book: its exchange id.
  QString placeToCancel(BinanceMarket market, bool conditional, const QString& clientId) {
    test::BinanceParams params{{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"quantity", "1"}};
    if (conditional) {
      params.insert(test::BinanceParams{{"type", "STOP_MARKET"}, {"algoType", "CONDITIONAL"}, {"triggerPrice", "90"},
                                        {"clientAlgoId", clientId}});
    } else {
      params.insert(test::BinanceParams{{"type", "LIMIT"}, {"timeInForce", "GTC"}, {"price", "100"},
                                        {"newClientOrderId", clientId}});
    }
    return placeOnDesk(market, conditional ? QStringLiteral("algoOrder.place") : QStringLiteral("order.place"), params);
  }
  // The open-order row a cancel starts from.
  static Value cancelRowOf(bool conditional, const QString& orderId, const QString& clientId) {
    Value row = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}});
    if (conditional) {
      row.insert(QStringLiteral("algoId"), orderId);
      row.insert(QStringLiteral("isAlgo"), true);
    } else {
      row.insert(QStringLiteral("orderId"), orderId);
      row.insert(QStringLiteral("clientOrderId"), clientId);
    }
    return row;
  }
  // The requests that reached the imitation (faulted ones too).
  int requestsTo(const char* method, const QString& path) {
    int n = 0;
    for (const test::RecordedRequest& request : binance.http().requestsTo(path)) n += request.method == method;
    return n;
  }
  static QString placePathOf(Road road) {
    switch (road) {
      case Road::spotMarket:
      case Road::spotLimit: return QStringLiteral("/api/v3/order");
      case Road::spotTpSl: return QStringLiteral("/api/v3/orderList/oto");
      case Road::futuresLimit: return QStringLiteral("/fapi/v1/order");
      case Road::futuresStop: return QStringLiteral("/fapi/v1/algoOrder");
    }
    return {};
  }
  // Where the road looks its (working) order up.
  static QString lookUpPathOf(Road road) {
    if (road == Road::futuresStop) return QStringLiteral("/fapi/v1/algoOrder");
    return road == Road::futuresLimit ? QStringLiteral("/fapi/v1/order") : QStringLiteral("/api/v3/order");
  }
  // A fault of the shared table on the imitation's own switches, for the
  // next write to `path` running `action` on the market.
  void plant(OrderRoadFault fault, BinanceMarket market, const QString& path, const QString& action) {
    switch (fault) {
      case OrderRoadFault::answerLost: binance.faultNextOrder(BinanceOrderFault::placeThenLost); break;
      case OrderRoadFault::answerCut: binance.faultNextOrder(BinanceOrderFault::placeThenDrop); break;
      case OrderRoadFault::answerHeld: binance.faultNextOrder(BinanceOrderFault::placeThenSilent); break;
      case OrderRoadFault::notJson: binance.faultNextOrder(BinanceOrderFault::placeThenMalformed); break;
      case OrderRoadFault::cutBeforeActing:
        // Binance's success body in its own shape, cut half-way; the desk never ran.
        binance.failNext(path, HttpAnswer::truncated(R"({"symbol":"BTCUSDT","orderId":77001,"orderListId":-1,)"
                                                     R"("clientOrderId":"cut-1","transactTime":1700000000000,)"
                                                     R"("price":"100","origQty":"1","status":"NEW"})"));
        break;
      case OrderRoadFault::errorCode:
        // Binance refuses with 400 and its code: nothing was done.
        if (action.endsWith(QLatin1String(".cancel"))) {
          binance.refuseNextAction(market, action, -2011, QStringLiteral("Unknown order sent."));
        } else if (market == BinanceMarket::Spot) {
          binance.refuseNextAction(market, action, -2010,
                                   QStringLiteral("Account has insufficient balance for requested action."));
        } else {
          binance.refuseNextAction(market, action, -2019, QStringLiteral("Margin is insufficient."));
        }
        break;
    }
  }
  // A cancel's answer as a result: a REST cancel that worked may carry no
  // "success" at all.
  static QCoro::Task<OrderResult> resultOfCancel(QCoro::Task<Value> cancel) {
    const Value answer = co_await std::move(cancel);
    const bool success = answer.isMap() && answer.size() > 0 && answer.value(QStringLiteral("success")) != Value(false);
    co_return OrderResult{.success = success, .platform = QStringLiteral("Binance"), .raw = answer};
  }

  std::optional<test::ScopedEnv> futuresSocketEnv;
  BinanceFuturesAdapter futures{ws};
};

// The longest a placement may take once its REST answer goes wrong: the
// answer's limit, one more look-up after its wait, and a second of the
// driver's steps.
constexpr qint64 kSettleBoundMs = binance::kOrderAnswerLimitMs + binance::kLookUpAgainAfterMs + 1000;

TEST_F(BinanceOrderSettlementTest, ARestPlacementWhoseAnswerGoesWrongIsLookedUpNeverSentTwice) {
  struct FaultCase {
    const char* name;
    BinanceOrderFault fault;
    int hiddenQueries;  // look-ups that miss while the exchange still processes the order
  };
  const FaultCase faults[] = {
      {"answer lost after placing", BinanceOrderFault::placeThenLost, 0},
      {"answer cut mid-body", BinanceOrderFault::placeThenDrop, 0},
      {"answer held past the limit", BinanceOrderFault::placeThenSilent, 0},
      {"unreadable 200", BinanceOrderFault::placeThenMalformed, 0},
      {"answer lost, the first look-up misses", BinanceOrderFault::placeThenLost, 1},
  };
  restOnly();
  int n = 0;
  for (const RoadCase& road : kRoads) {
    for (const FaultCase& fault : faults) {
      SCOPED_TRACE(std::string(road.name) + ", " + fault.name);
      const QString clientId = QStringLiteral("settle-%1").arg(++n);
      const QString heldId = heldIdOf(road.road, clientId);
      const qsizetype before = bookOf(road.market).size();
      binance.faultNextOrder(fault.fault);
      binance.hideFromNextQueries(fault.hiddenQueries);
      const qint64 start = time.nowMs();

      const OrderResult result = settle(submit(requestFor(road.road, clientId)));

      EXPECT_LE(time.nowMs() - start, kSettleBoundMs);
      EXPECT_EQ(bookOf(road.market).size(), before + road.orders);
      EXPECT_EQ(holding(road.market, heldId), 1);
      ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
      ASSERT_TRUE(result.raw && result.raw->isMap());
      EXPECT_EQ(clientIdOfRow(*result.raw), heldId);
    }
  }
}

// The fault table every venue runs, on each placement road: the result says
// what the exchange holds, within the road's bound, and the placement
// reaches the exchange once.
TEST_F(BinanceOrderSettlementTest, EveryPlacementRoadEndsInTheTruthUnderTheSharedFaults) {
  restOnly();
  int n = 0;
  for (const RoadCase& road : kRoads) {
    const QString path = placePathOf(road.road);
    const QString action = road.road == Road::spotTpSl      ? QStringLiteral("orderList.place.oto")
                           : road.road == Road::futuresStop ? QStringLiteral("algoOrder.place")
                                                            : QStringLiteral("order.place");
    for (const test::OrderRoadCase& c : test::kOrderRoadCases) {
      SCOPED_TRACE(std::string(road.name) + ", " + c.name);
      const QString clientId = QStringLiteral("table-%1").arg(++n);
      const QString heldId = heldIdOf(road.road, clientId);
      const qsizetype before = bookOf(road.market).size();
      const int postsBefore = requestsTo("POST", path);
      const int lookUpsBefore = requestsTo("GET", lookUpPathOf(road.road));
      plant(c.fault, road.market, path, action);
      const qint64 start = time.nowMs();

      const OrderResult result = settle(submit(requestFor(road.road, clientId)));

      EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
      EXPECT_EQ(holding(road.market, heldId), c.acted ? 1 : 0);
      EXPECT_EQ(bookOf(road.market).size(), before + (c.acted ? road.orders : 0));
      EXPECT_EQ(requestsTo("POST", path) - postsBefore, 1);
      EXPECT_EQ(requestsTo("GET", lookUpPathOf(road.road)) > lookUpsBefore, c.looksUp);
      if (c.acted && result.raw) {
        EXPECT_EQ(clientIdOfRow(*result.raw), heldId);
      }
    }
  }
}

// The same table for the REST cancels: a cancel reads done only when the
// exchange cancelled the order, and reaches the exchange once.
TEST_F(BinanceOrderSettlementTest, EveryCancelRoadEndsInTheTruthUnderTheSharedFaults) {
  struct CancelRoad {
    const char* name;
    BinanceMarket market;
    bool conditional;
  };
  const CancelRoad roads[] = {
      {"spot", BinanceMarket::Spot, false},
      {"futures", BinanceMarket::UsdtFutures, false},
      {"futures conditional", BinanceMarket::UsdtFutures, true},
  };
  restOnly();
  int n = 0;
  for (const CancelRoad& road : roads) {
    const QString path = road.market == BinanceMarket::Spot ? QStringLiteral("/api/v3/order")
                         : road.conditional                 ? QStringLiteral("/fapi/v1/algoOrder")
                                                            : QStringLiteral("/fapi/v1/order");
    for (const test::OrderRoadCase& c : test::kOrderRoadCases) {
      SCOPED_TRACE(std::string(road.name) + ", " + c.name);
      const QString clientId = QStringLiteral("table-cancel-%1").arg(++n);
      const Value row = cancelRowOf(road.conditional, placeToCancel(road.market, road.conditional, clientId), clientId);
      const int deletesBefore = requestsTo("DELETE", path);
      const int queriesBefore = requestsTo("GET", path);
      plant(c.fault, road.market, path, road.conditional ? QStringLiteral("algoOrder.cancel") : QStringLiteral("order.cancel"));
      const qint64 start = time.nowMs();

      const OrderResult result =
          settle(resultOfCancel(road.market == BinanceMarket::Spot
                                   ? adapter.cancelOrderByContext(account, row, BinanceService::to())
                                   : futures.cancelOrderByContext(account, row, BinanceService::to())));

      EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
      EXPECT_EQ(result.success, c.acted) << binance::valueText(result.raw.value_or(Value())).toStdString();
      EXPECT_EQ(statusOf(road.market, clientId), c.acted ? QStringLiteral("CANCELED") : QStringLiteral("NEW"));
      EXPECT_EQ(requestsTo("DELETE", path) - deletesBefore, 1);
      EXPECT_EQ(requestsTo("GET", path) > queriesBefore, c.looksUp);
    }
  }
}

TEST_F(BinanceOrderSettlementTest, APlacementNeverPlacedReadsUnconfirmedWithinTheLimit) {
  restOnly();
  int n = 0;
  for (const RoadCase& road : kRoads) {
    SCOPED_TRACE(road.name);
    const QString clientId = QStringLiteral("unplaced-%1").arg(++n);
    // The connection closes before the exchange acts; the look-ups find nothing.
    binance.failNext(road.market == BinanceMarket::Spot
                         ? (road.road == Road::spotTpSl ? QStringLiteral("/api/v3/orderList/oto") : QStringLiteral("/api/v3/order"))
                         : (road.road == Road::futuresStop ? QStringLiteral("/fapi/v1/algoOrder") : QStringLiteral("/fapi/v1/order")),
                     HttpAnswer::dropped());
    const qsizetype before = bookOf(road.market).size();
    const qint64 start = time.nowMs();

    const OrderResult result = settle(submit(requestFor(road.road, clientId)));

    EXPECT_LE(time.nowMs() - start, kSettleBoundMs);
    EXPECT_EQ(bookOf(road.market).size(), before);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, tr(QStringLiteral("binance_order_unconfirmed_not_resent"),
                                 {{QStringLiteral("clientOrderId"), heldIdOf(road.road, clientId)}}));
  }
}

// The exchange refuses a client id an open order already holds: after a
// lost answer that is the order itself, found by its id; an order the
// trader placed earlier under the same id is another order, and this one
// was refused.
TEST_F(BinanceOrderSettlementTest, ADuplicateClientIdIsPlacedOnlyWhenTheHolderIsTheOrderSent) {
  struct HolderCase {
    const char* name;
    const char* side;
    const char* quantity;
    const char* price;
    bool same;
  };
  const HolderCase holders[] = {
      {"the order sent", "BUY", "1", "100", true},
      {"the order sent, written with more zeros", "BUY", "1.000", "100.00", true},
      {"another price", "BUY", "1", "101", false},
      {"another quantity", "BUY", "2", "100", false},
      {"another side", "SELL", "1", "100", false},
  };
  restOnly();
  int n = 0;
  for (const RoadCase& road : {kRoads[1], kRoads[3]}) {
    for (const HolderCase& holder : holders) {
      SCOPED_TRACE(std::string(road.name) + ", held by " + holder.name);
      const QString clientId = QStringLiteral("dup-%1").arg(++n);
      const test::BinanceParams params{{"symbol", "BTCUSDT"},     {"side", holder.side},   {"type", "LIMIT"},
                                       {"timeInForce", "GTC"},     {"quantity", holder.quantity},
                                       {"price", holder.price},    {"newClientOrderId", clientId}};
      const QString orderId = placeOnDesk(road.market, QStringLiteral("order.place"), params);
      const qsizetype before = bookOf(road.market).size();

      const OrderResult result = settle(submit(requestFor(road.road, clientId)));

      EXPECT_EQ(bookOf(road.market).size(), before);
      ASSERT_EQ(result.success, holder.same) << result.message.value_or(QString()).toStdString();
      if (holder.same) {
        EXPECT_EQ(binance::valueText(result.raw->value(QStringLiteral("orderId"))), orderId);
      } else {
        EXPECT_EQ(result.message, tr(QStringLiteral("order_client_id_held_by_another_order"),
                                     {{QStringLiteral("clientOrderId"), clientId}}));
      }
    }
  }
}

// Just after a dropped order socket the exchange may still be processing
// the order: a look-up that misses is asked once more, never resent.
TEST_F(BinanceOrderSettlementTest, ALookUpAfterADroppedSocketAsksAgainWhileTheOrderIsProcessed) {
  for (const RoadCase& road : {kRoads[1], kRoads[3]}) {
    SCOPED_TRACE(road.name);
    const QString clientId = QStringLiteral("processing-%1").arg(int(road.road));
    binance.faultNextOrder(BinanceOrderFault::placeThenDrop);
    binance.hideFromNextQueries(1);
    const int lookUpsBefore = lookUps(road.market);

    const OrderResult result = checked(runBySeconds(submit(requestFor(road.road, clientId))));

    EXPECT_EQ(lookUps(road.market) - lookUpsBefore, 2);
    EXPECT_EQ(holding(road.market, clientId), 1);
    ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(clientIdOfRow(*result.raw), clientId);
    for (const test::BinanceSignedCall& call : binance.signedCalls()) EXPECT_NE(call.method, "POST");
  }
}

// A cancel whose outcome is unknown is settled by querying the order: what
// the exchange did is what the cancel says, and a cancel is never repeated.
TEST_F(BinanceOrderSettlementTest, ACancelWhoseOutcomeIsUnknownSaysWhatBecameOfTheOrder) {
  enum class Arrange { none, fillFirst };
  struct Case {
    const char* name;
    BinanceMarket market;
    bool conditional;
    bool socket;  // the futures cancel tries the order socket first
    std::optional<BinanceOrderFault> fault;
    std::optional<HttpAnswer> dropped;  // REST answers dropped before the exchange acts
    int droppedTimes;
    Arrange arrange;
    bool success;
    const char* settled;  // "cancelSettled", empty for none
    const char* messageKey;
    const char* status;  // the order's status on the exchange afterwards
  };
  const Case cases[] = {
      {"spot: answer lost after cancelling", BinanceMarket::Spot, false, false, BinanceOrderFault::placeThenLost,
       std::nullopt, 0, Arrange::none, true, "cancelled", "binance_cancel_settled_cancelled", "CANCELED"},
      {"spot: answer held past the limit", BinanceMarket::Spot, false, false, BinanceOrderFault::placeThenSilent,
       std::nullopt, 0, Arrange::none, true, "cancelled", "binance_cancel_settled_cancelled", "CANCELED"},
      {"spot: lost before the exchange acted", BinanceMarket::Spot, false, false, std::nullopt, HttpAnswer::dropped(), 1,
       Arrange::none, false, "open", "binance_cancel_settled_open", "NEW"},
      // Every attempt of the query, and of its one repeat after the wait (on a
      // reused connection, which Qt resends once by itself), dropped too.
      {"spot: the query fails too", BinanceMarket::Spot, false, false, std::nullopt, HttpAnswer::dropped(),
       2 + 2 * HttpService::kAttempts,
       Arrange::none, false, "unknown", "binance_cancel_outcome_unknown", "NEW"},
      {"futures REST: answer lost after cancelling", BinanceMarket::UsdtFutures, false, false,
       BinanceOrderFault::placeThenLost, std::nullopt, 0, Arrange::none, true, "cancelled",
       "binance_cancel_settled_cancelled", "CANCELED"},
      {"futures socket: timed out while cancelling", BinanceMarket::UsdtFutures, false, true,
       BinanceOrderFault::placeThenSilent, std::nullopt, 0, Arrange::none, true, "cancelled",
       "binance_cancel_settled_cancelled", "CANCELED"},
      {"futures socket: conditional, timed out while cancelling", BinanceMarket::UsdtFutures, true, true,
       BinanceOrderFault::placeThenSilent, std::nullopt, 0, Arrange::none, true, "cancelled",
       "binance_cancel_settled_cancelled", "CANCELED"},
      {"futures socket: timed out, the order had filled", BinanceMarket::UsdtFutures, false, true,
       BinanceOrderFault::silentUnplaced, std::nullopt, 0, Arrange::fillFirst, false, "filled",
       "binance_cancel_settled_filled", "FILLED"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString clientId = QStringLiteral("cancel-%1").arg(++n);
    const bool spot = c.market == BinanceMarket::Spot;
    const QString orderId = placeToCancel(c.market, c.conditional, clientId);
    if (c.arrange == Arrange::fillFirst) {
      ASSERT_TRUE(binance.fillOrder(c.market, kKey, orderId.toLongLong(), QStringLiteral("100")));
    }
    futuresSocketEnv.reset();
    futuresSocketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
                             c.socket ? binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1()
                                      : QByteArray("ws://127.0.0.1:1/ws-fapi/v1"));
    if (c.fault) binance.faultNextOrder(*c.fault);
    const QString path = spot ? QStringLiteral("/api/v3/order") : QStringLiteral("/fapi/v1/order");
    if (c.dropped) binance.failNext(path, *c.dropped, c.droppedTimes);
    const Value row = cancelRowOf(c.conditional, orderId, clientId);
    const int deletesBefore = signedCallsTo("DELETE", path) +
                              signedCallsTo("DELETE", QStringLiteral("/fapi/v1/algoOrder"));

    const Value answer =
        spot ? runBySeconds(adapter.cancelOrderByContext(account, row, BinanceService::to()))
             : runBySeconds(futures.cancelOrderByContext(account, row, BinanceService::to()));

    expectNoSecret(binance::valueText(answer));
    EXPECT_EQ(answer.value(QStringLiteral("success")), Value(c.success));
    EXPECT_EQ(answer.value(QStringLiteral("cancelSettled")).toString(), QString::fromLatin1(c.settled));
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), tr(QString::fromLatin1(c.messageKey)));
    EXPECT_EQ(statusOf(c.market, clientId), QString::fromLatin1(c.status));
    // One REST cancel at most (the dropped ones never reached the exchange's desk).
    const int deletes = signedCallsTo("DELETE", path) + signedCallsTo("DELETE", QStringLiteral("/fapi/v1/algoOrder")) -
                        deletesBefore;
    EXPECT_LE(deletes, 1);
  }
}

// An order-list cancel whose answer never came is settled by querying the
// list (and, once it is all done, its legs): what the exchange did is what
// the cancel says, and the cancel is never repeated.
TEST_F(BinanceOrderSettlementTest, AListCancelWithoutAnAnswerSaysWhatBecameOfTheList) {
  struct Case {
    const char* name;
    bool lostAfterCancelling;  // else lost before the exchange acted
    bool filledFirst;          // the take-profit leg filled, the stop leg expired
    bool byClientId;
    bool success;
    const char* settled;
    const char* messageKey;
    const char* legStatus;  // the take-profit leg's status afterwards
  };
  const Case cases[] = {
      {"answer lost after cancelling", true, false, false, true, "cancelled", "binance_cancel_settled_cancelled",
       "CANCELED"},
      {"answer lost after cancelling, by the list's client id", true, false, true, true, "cancelled",
       "binance_cancel_settled_cancelled", "CANCELED"},
      {"lost before the exchange acted", false, false, false, false, "open", "binance_cancel_settled_open", "NEW"},
      {"the list had ended in a fill", true, true, false, false, "filled", "binance_cancel_settled_filled", "FILLED"},
  };
  const QString path = QStringLiteral("/api/v3/orderList");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString listClientId = QStringLiteral("list-%1").arg(++n);
    const test::BinanceParams params{{"symbol", "BTCUSDT"},         {"listClientOrderId", listClientId},
                                     {"side", "SELL"},              {"quantity", "1"},
                                     {"aboveType", "LIMIT_MAKER"},  {"abovePrice", "120"},
                                     {"belowType", "STOP_LOSS_LIMIT"}, {"belowPrice", "89"},
                                     {"belowStopPrice", "90"},      {"belowTimeInForce", "GTC"}};
    const test::BinanceOrderAnswer placed =
        binance.orders().run(BinanceMarket::Spot, kKey, QStringLiteral("orderList.place.oco"), params, clock().nowMs());
    ASSERT_TRUE(placed.ok()) << placed.body.toStdString();
    const QJsonObject list = QJsonDocument::fromJson(placed.body).object();
    const QJsonArray legs = list.value(QStringLiteral("orders")).toArray();
    ASSERT_EQ(legs.size(), 2);
    const qint64 takeProfit = legs.at(0).toObject().value(QStringLiteral("orderId")).toInteger();
    if (c.filledFirst) {
      ASSERT_TRUE(binance.fillOrder(BinanceMarket::Spot, kKey, takeProfit, QStringLiteral("120")));
      ASSERT_TRUE(binance.orders().setStatus(BinanceMarket::Spot, kKey,
                                             legs.at(1).toObject().value(QStringLiteral("orderId")).toInteger(),
                                             QStringLiteral("EXPIRED")));
    }
    if (c.lostAfterCancelling) {
      binance.faultNextOrder(BinanceOrderFault::placeThenLost);
    } else {
      binance.failNext(path, HttpAnswer::dropped());
    }
    const QString listId = QString::number(list.value(QStringLiteral("orderListId")).toInteger());
    const int deletesBefore = signedCallsTo("DELETE", path);

    const Value answer = runBySeconds(BinanceService::to().cancelSpotOrderList(
        account.apiKey, account.apiSecret, QStringLiteral("BTCUSDT"),
        c.byClientId ? std::nullopt : std::optional<QString>(listId), listClientId));

    expectNoSecret(binance::valueText(answer));
    EXPECT_EQ(answer.value(QStringLiteral("success")), Value(c.success));
    EXPECT_EQ(answer.value(QStringLiteral("cancelSettled")).toString(), QString::fromLatin1(c.settled));
    EXPECT_EQ(answer.value(QStringLiteral("message")).toString(), tr(QString::fromLatin1(c.messageKey)));
    EXPECT_EQ(signedCallsTo("GET", path), n);
    EXPECT_LE(signedCallsTo("DELETE", path) - deletesBefore, 1);
    for (const test::BinanceOrder& order : bookOf(BinanceMarket::Spot)) {
      if (order.orderId != takeProfit) continue;
      EXPECT_EQ(order.status, QString::fromLatin1(c.legStatus));
    }
  }
}

}  // namespace
}  // namespace kw
