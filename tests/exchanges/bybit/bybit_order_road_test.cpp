// Every Bybit order write against the imitation with the faults of the one
// order-road table on: placements (contracts over REST and the trade
// socket, spot over the socket), cancels, the spot amend and the position's
// trading stop. Each ends within the bound with a result that says what the
// exchange holds, and a placement never stands twice.
#include "exchanges/bybit/futures/bybit_futures_adapter_test.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "support/order_road_cases.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw::test {
namespace {

enum class Road {
  futuresPlaceRest,
  futuresPlaceSocket,
  spotPlaceSocket,
  futuresCancelRest,
  futuresCancelSocket,
  spotCancelSocket,
  spotAmendRest,
  tradingStopRest,
};

struct RoadCase {
  const char* name;
  Road road;
  const char* path;  // the REST path, or the socket's op
  bool socket;
};

const RoadCase kRoads[] = {
    {"futures placement over REST", Road::futuresPlaceRest, "/v5/order/create", false},
    {"futures placement over the socket", Road::futuresPlaceSocket, "order.create", true},
    {"spot placement over the socket", Road::spotPlaceSocket, "order.create", true},
    {"futures cancel over REST", Road::futuresCancelRest, "/v5/order/cancel", false},
    {"futures cancel over the socket", Road::futuresCancelSocket, "order.cancel", true},
    {"spot cancel over the socket", Road::spotCancelSocket, "order.cancel", true},
    {"spot amend", Road::spotAmendRest, "/v5/order/amend", false},
    {"position trading stop", Road::tradingStopRest, "/v5/position/trading-stop", false},
};

constexpr double kAmendedPrice = 61000;
constexpr double kTakeProfit = 65000;

class BybitOrderRoadTest : public BybitFuturesAdapterTest {
 protected:
  void SetUp() override {
    BybitFuturesAdapterTest::SetUp();
    spot = std::make_unique<BybitSpotAdapter>(*sockets);
  }
  void TearDown() override {
    run(sockets->closeAll());
    spot.reset();
    BybitFuturesAdapterTest::TearDown();
  }

  static bool placing(Road road) {
    return road == Road::futuresPlaceRest || road == Road::futuresPlaceSocket || road == Road::spotPlaceSocket;
  }
  static bool spotBook(Road road) {
    return road == Road::spotPlaceSocket || road == Road::spotCancelSocket || road == Road::spotAmendRest;
  }

  // A working limit order of the key, as the exchange holds it: its order id.
  QString placeLive(const QString& linkId, bool inSpot) {
    const BybitTradeImitation::Placed placed =
        trade.place(kKey, {{"category", inSpot ? "spot" : "linear"}, {"symbol", "BTCUSDT"}, {"side", "Buy"},
                           {"orderType", "Limit"}, {"qty", "0.01"}, {"price", "60000"}, {"orderLinkId", linkId}});
    return placed.order.value("orderId").toString();
  }

  void plant(const RoadCase& road, OrderRoadFault fault) {
    const QString path = QString::fromLatin1(road.path);
    if (road.socket) {
      switch (fault) {
        case OrderRoadFault::answerLost: return trade.faultNextOp(path, BybitTradeFault::dropAfterFrame);
        case OrderRoadFault::answerCut: return trade.faultNextOp(path, BybitTradeFault::cutAfterFrame);
        case OrderRoadFault::answerHeld: return trade.faultNextOp(path, BybitTradeFault::withholdReply);
        case OrderRoadFault::notJson: return trade.faultNextOp(path, BybitTradeFault::malformedOnly);
        case OrderRoadFault::cutBeforeActing: return trade.faultNextOp(path, BybitTradeFault::cutBeforeActing);
        case OrderRoadFault::errorCode:
          return trade.faultNextOp(path, BybitTradeFault::refuse, 1, 10001, QStringLiteral("params error"));
      }
    }
    switch (fault) {
      case OrderRoadFault::answerLost: return bybit.faultAfterHandling(path, BybitAnswerFault::lost);
      case OrderRoadFault::answerCut: return bybit.faultAfterHandling(path, BybitAnswerFault::cut);
      case OrderRoadFault::answerHeld: return bybit.faultAfterHandling(path, BybitAnswerFault::held);
      case OrderRoadFault::notJson: return bybit.faultAfterHandling(path, BybitAnswerFault::notJson);
      case OrderRoadFault::cutBeforeActing:
        return bybit.failNext(path, HttpAnswer::truncated(R"({"retCode":0,"retMsg":"OK","result":{"orderId":"bb-)"));
      case OrderRoadFault::errorCode:
        return bybit.failNext(path, BybitImitation::refusal(10001, QStringLiteral("params error")));
    }
  }

  // The write of the road on the order named by `linkId` (placed live
  // first when the write changes an order), as an order result.
  QCoro::Task<OrderResult> writeOf(Road road, const QString& linkId, const QString& orderId) {
    const auto asResult = [](const Value& answer) {
      const bool ok = answer.value("success") != Value(false) && answer.isMap() && answer.size() > 0;
      return ok ? OrderResult::ok(QStringLiteral("ByBit"), answer, {})
                : OrderResult::fail(answer.value("message").toString(), QStringLiteral("ByBit"), {}, answer);
    };
    const Value row = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                     {QStringLiteral("orderId"), orderId},
                                     {QStringLiteral("productType"), QStringLiteral("USDT-FUTURES")}});
    switch (road) {
      case Road::futuresPlaceRest:
      case Road::futuresPlaceSocket: {
        auto placing = adapter->submitOrder(
            orderAccount, request(OrderTypeKind::limit, OrderSide::buy, 0.01, linkId).copyWith({.price = 60000}));
        co_return co_await std::move(placing);
      }
      case Road::spotPlaceSocket: {
        OrderRequest order{.platform = "ByBit", .symbol = "BTCUSDT", .side = OrderSide::buy,
                           .type = OrderTypeKind::limit, .quantity = 0.01, .price = 60000};
        order.clientOrderId = linkId;
        auto placing = spot->submitOrder(orderAccount, std::move(order));
        co_return co_await std::move(placing);
      }
      case Road::futuresCancelRest:
      case Road::futuresCancelSocket: {
        auto cancelling = adapter->cancelOrderByContext(orderAccount, row, *service);
        const Value answer = co_await std::move(cancelling);
        co_return asResult(answer);
      }
      case Road::spotCancelSocket: {
        auto cancelling = spot->cancelOrderByContext(orderAccount, row, *service);
        const Value answer = co_await std::move(cancelling);
        co_return asResult(answer);
      }
      case Road::spotAmendRest: {
        auto amending = service->amendSpotOrderByMap(key, secret, row, kAmendedPrice, std::nullopt, std::nullopt,
                                                     std::nullopt);
        const Value answer = co_await std::move(amending);
        co_return asResult(answer);
      }
      case Road::tradingStopRest: {
        auto setting = service->updateFuturesPositionTpSl(key, secret, QStringLiteral("BTCUSDT"), kTakeProfit,
                                                          std::nullopt, QStringLiteral("linear"), {},
                                                          QStringLiteral("LastPrice"));
        const Value answer = co_await std::move(setting);
        co_return asResult(answer);
      }
    }
    co_return OrderResult{};
  }

  // Whether the exchange holds what the write asked for.
  bool acted(Road road, const QString& linkId) const {
    const std::optional<QJsonObject> order = trade.orderByLinkId(kKey, linkId);
    switch (road) {
      case Road::futuresPlaceRest:
      case Road::futuresPlaceSocket:
      case Road::spotPlaceSocket:
        return order.has_value();
      case Road::futuresCancelRest:
      case Road::futuresCancelSocket:
      case Road::spotCancelSocket:
        return order && order->value("orderStatus").toString() == u"Cancelled";
      case Road::spotAmendRest:
        return order && order->value("price").toString().toDouble() == kAmendedPrice;
      case Road::tradingStopRest:
        for (const QJsonObject& position : account.positions(kKey))
          if (position.value("symbol").toString() == u"BTCUSDT")
            return position.value("takeProfit").toString().toDouble() == kTakeProfit;
        return false;
    }
    return false;
  }

  // What a write that did nothing says once the look-up has decided.
  static QString unactedText(Road road, const QString& linkId) {
    const auto named = [&](const char* key) { return tr(QString::fromLatin1(key), {{"clientOrderId", linkId}}); };
    switch (road) {
      case Road::futuresPlaceRest:
      case Road::futuresPlaceSocket: return named("bybit_order_unconfirmed_not_resent");
      case Road::spotPlaceSocket: return named("bybit_spot_order_unconfirmed_not_resent");
      case Road::futuresCancelRest:
      case Road::futuresCancelSocket:
      case Road::spotCancelSocket: return tr(QStringLiteral("bybit_cancel_order_state_kept"), {{"state", "New"}});
      case Road::spotAmendRest: return tr(QStringLiteral("bybit_amend_not_applied"), {{"state", "New"}});
      case Road::tradingStopRest: return tr(QStringLiteral("bybit_tpsl_not_applied"));
    }
    return {};
  }

  int lookUps() const {
    return signedCallsTo(QStringLiteral("/v5/order/realtime")) + signedCallsTo(QStringLiteral("/v5/position/list"));
  }

  std::unique_ptr<BybitSpotAdapter> spot;
};

TEST_F(BybitOrderRoadTest, EveryWriteEndsInTheTruthWithinTheBoundAndNoPlacementStandsTwice) {
  int n = 0;
  for (const RoadCase& road : kRoads) {
    // REST roads of the contracts: the trade socket cannot be reached.
    run(sockets->closeAll());
    std::optional<ScopedEnv> nowhere;
    if (road.road == Road::futuresPlaceRest || road.road == Road::futuresCancelRest)
      nowhere.emplace("KWELT_ENDPOINT_BYBIT_FUTURES_ORDER_WS", bybit.sockets().url(u"/v5/nowhere").toString().toUtf8());
    for (const OrderRoadCase& c : kOrderRoadCases) {
      SCOPED_TRACE(std::string(road.name) + ", " + c.name);
      const QString linkId = QStringLiteral("road-%1").arg(++n);
      QString orderId;
      if (!placing(road.road)) orderId = placeLive(linkId, spotBook(road.road));
      account.setPositions(kKey, {QJsonObject{{"symbol", "BTCUSDT"}, {"category", "linear"}, {"positionIdx", 0},
                                              {"side", "Buy"}, {"size", "0.01"}, {"markPrice", "60000"},
                                              {"takeProfit", "0"}, {"stopLoss", "0"}}});
      if (road.socket) run(road.road == Road::spotPlaceSocket || road.road == Road::spotCancelSocket
                               ? spot->warmupConnection(orderAccount, OrderMarketType::spot)
                               : adapter->warmupConnection(orderAccount, OrderMarketType::futures));
      plant(road, c.fault);
      const int lookUpsBefore = lookUps();
      const qint64 start = time.nowMs();

      const OrderResult result = driveOrderRoad(writeOf(road.road, linkId, orderId), time, *http,
                                                [this] { return bybit.http().heldCount(); });

      EXPECT_LE(time.nowMs() - start, kOrderRoadBoundMs);
      EXPECT_EQ(acted(road.road, linkId), c.acted);
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
      EXPECT_LE(trade.countByLinkId(kKey, linkId), 1);
      EXPECT_EQ(lookUps() > lookUpsBefore, c.looksUp);
      if (c.fault == OrderRoadFault::errorCode) {
        EXPECT_TRUE(result.message.value_or(QString()).contains(u"params error"));
      }
      if (!c.acted && c.looksUp) {
        EXPECT_EQ(result.message.value_or(QString()), unactedText(road.road, linkId));
      }
    }
  }
}

}  // namespace
}  // namespace kw::test
