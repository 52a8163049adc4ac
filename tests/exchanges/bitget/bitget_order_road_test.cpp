// Bitget's order writes against the imitation with the shared faults on:
// each placement, cancel and change ends within the road's bound, says
// what the exchange holds, and never leaves two orders for one placement.
#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "exchanges/bitget/futures/bitget_futures_cancel.h"
#include "exchanges/bitget/futures/bitget_futures_adapter.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/transport/web_socket_service.h"
#include "support/order_road_cases.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kw {
namespace {

using test::BitgetImitation;
using test::BitgetOrderKind;
using test::HttpAnswer;
using test::OrderRoadFault;

Value jsonValue(const QString& text) { return json::parseText(text).value; }

// What a road does, where it goes, and how the imitation tells that it acted.
enum class Act { place, cancel, change };

struct Road {
  const char* name;
  Act act;
  BitgetOrderKind kind;
  const char* path;
};

const Road kRoads[] = {
    {"futures limit order", Act::place, BitgetOrderKind::Futures, "/api/v2/mix/order/place-order"},
    {"futures plan order", Act::place, BitgetOrderKind::FuturesPlan, "/api/v2/mix/order/place-plan-order"},
    {"futures TP/SL order", Act::place, BitgetOrderKind::FuturesPlan, "/api/v2/mix/order/place-tpsl-order"},
    {"spot limit order", Act::place, BitgetOrderKind::Spot, "/api/v2/spot/trade/place-order"},
    {"spot plan order", Act::place, BitgetOrderKind::SpotPlan, "/api/v2/spot/trade/place-plan-order"},
    {"futures cancel", Act::cancel, BitgetOrderKind::Futures, "/api/v2/mix/order/cancel-order"},
    {"futures plan cancel", Act::cancel, BitgetOrderKind::FuturesPlan, "/api/v2/mix/order/cancel-plan-order"},
    {"spot cancel", Act::cancel, BitgetOrderKind::Spot, "/api/v2/spot/trade/cancel-order"},
    {"spot plan cancel", Act::cancel, BitgetOrderKind::SpotPlan, "/api/v2/spot/trade/cancel-plan-order"},
    {"futures price change", Act::change, BitgetOrderKind::Futures, "/api/v2/mix/order/modify-order"},
    {"futures plan trigger change", Act::change, BitgetOrderKind::FuturesPlan, "/api/v2/mix/order/modify-plan-order"},
    {"futures TP/SL trigger change", Act::change, BitgetOrderKind::FuturesPlan, "/api/v2/mix/order/modify-tpsl-order"},
    {"spot cancel-replace", Act::change, BitgetOrderKind::Spot, "/api/v2/spot/trade/cancel-replace-order"},
};

QCoro::Task<OrderResult> asResult(QCoro::Task<Value> cancel) {
  const Value answer = co_await std::move(cancel);
  const bool success = answer.value(QStringLiteral("success")).toBool();
  if (success) co_return OrderResult::ok(QStringLiteral("Bitget"), answer, {});
  co_return OrderResult::fail(answer.value(QStringLiteral("message")).toString(), QStringLiteral("Bitget"), {}, answer);
}

class BitgetOrderRoadTest : public test::BitgetOrderTest {
 protected:
  void SetUp() override {
    BitgetOrderTest::SetUp();
    spot = std::make_unique<BitgetSpotAdapter>([](const QString&) {
      return std::optional<Value>(jsonValue(QStringLiteral(R"({"extra":{"volumePlace":"4","pricePlace":"2"}})")));
    });
  }
  void TearDown() override {
    spot.reset();
    BitgetOrderTest::TearDown();
  }

  // The fault on the road's path: after the exchange acted, or before.
  void plant(OrderRoadFault fault, const QString& path) {
    switch (fault) {
      case OrderRoadFault::answerLost: book().failAfterHandling(path, HttpAnswer::dropped()); break;
      case OrderRoadFault::answerCut:
        book().failAfterHandling(path, HttpAnswer::truncated(R"({"code":"00000","msg":"success","data":{"orderId":"1)"));
        break;
      case OrderRoadFault::answerHeld: book().holdAfterHandling(path); break;
      case OrderRoadFault::notJson: book().failAfterHandling(path, HttpAnswer::malformed()); break;
      case OrderRoadFault::cutBeforeActing:
        imitation.failNext(path, HttpAnswer::truncated(R"({"code":"00000","msg":"success","data":{"orderId":)"));
        break;
      case OrderRoadFault::errorCode:
        // Every form the road may try is refused alike.
        imitation.failNext(path, BitgetImitation::error(400, QStringLiteral("40014"), QStringLiteral("Incorrect permissions")), 8);
        break;
    }
  }

  // A resting order of the kind, as the exchange holds it.
  test::BitgetOrder* rest(BitgetOrderKind kind, const QString& clientOid,
                          const QString& planType = QStringLiteral("normal_plan")) {
    const bool futures = kind == BitgetOrderKind::Futures || kind == BitgetOrderKind::FuturesPlan;
    QJsonObject fields{{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                       {QStringLiteral("orderType"), QStringLiteral("limit")},
                       {QStringLiteral("side"), QStringLiteral("buy")},
                       {QStringLiteral("price"), QStringLiteral("60000")},
                       {QStringLiteral("size"), QStringLiteral("0.01")},
                       {QStringLiteral("clientOid"), clientOid}};
    if (futures) {
      fields.insert(QStringLiteral("productType"), QStringLiteral("USDT-FUTURES"));
      fields.insert(QStringLiteral("marginCoin"), QStringLiteral("USDT"));
      fields.insert(QStringLiteral("marginMode"), QStringLiteral("crossed"));
    }
    if (kind == BitgetOrderKind::FuturesPlan || kind == BitgetOrderKind::SpotPlan) {
      fields.insert(QStringLiteral("triggerPrice"), QStringLiteral("59000"));
      fields.insert(QStringLiteral("planType"), planType);
    }
    return book().place(kKey, kind, fields, imitation.serverTime());
  }

  QCoro::Task<OrderResult> placement(const Road& road, const QString& clientOid) {
    OrderRequest r{.platform = QStringLiteral("Bitget"), .symbol = QStringLiteral("BTCUSDT"),
                   .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = 0.01, .price = 60000};
    r.clientOrderId = clientOid;
    const QString path = QString::fromLatin1(road.path);
    if (path.contains(u"/mix/")) {
      r.marketType = OrderMarketType::futures;
      if (path.endsWith(u"place-plan-order")) {
        r.type = OrderTypeKind::marketStopLoss;
        r.price.reset();
        r.triggerPrice = 61000;
      } else if (path.endsWith(u"place-tpsl-order")) {
        r.side = OrderSide::sell;
        r.type = OrderTypeKind::marketStopLoss;
        r.price.reset();
        r.triggerPrice = 50000;
        r.reduceOnly = true;
        r.extra = jsonValue(QStringLiteral(R"({"algoOrderType":"STOP_MARKET"})"));
      }
      return futures.submitOrder(account, std::move(r));
    }
    r.marketType = OrderMarketType::spot;
    if (road.kind == BitgetOrderKind::SpotPlan) r.triggerPrice = 59000;
    return spot->submitOrder(account, std::move(r));
  }

  QCoro::Task<OrderResult> cancel(const Road& road, const test::BitgetOrder& order) {
    const QString row = QStringLiteral(R"({"symbol":"BTCUSDT","orderId":"%1","productType":"USDT-FUTURES","marginCoin":"USDT",%2})")
                            .arg(order.orderId,
                                 road.kind == BitgetOrderKind::FuturesPlan
                                     ? QStringLiteral(R"("isPlan":true,"planType":"normal_plan","strictPlanCancelVerify":true)")
                                 : road.kind == BitgetOrderKind::SpotPlan ? QStringLiteral(R"("isPlan":true)")
                                                                          : QStringLiteral(R"("isPlan":false)"));
    if (road.kind == BitgetOrderKind::Spot || road.kind == BitgetOrderKind::SpotPlan) {
      return asResult(spot->cancelOrderByContext(account, jsonValue(row), *service));
    }
    return asResult(futures.cancelOrderByContext(account, jsonValue(row), *service));
  }

  QCoro::Task<OrderResult> change(const Road& road, const test::BitgetOrder& order) {
    const QString path = QString::fromLatin1(road.path);
    BitgetFuturesAdapter::ModifyTarget target{QStringLiteral("BTCUSDT"), QStringLiteral("USDT-FUTURES"),
                                              QStringLiteral("USDT"), order.orderId, {}};
    if (path.endsWith(u"modify-order")) return futures.modifyFuturesLimitOrder(account, target, 60100, 0.01, {}, {});
    if (path.endsWith(u"modify-plan-order")) {
      BitgetFuturesAdapter::PlanChange plan;
      plan.planType = QStringLiteral("normal_plan");
      plan.triggerPrice = 58000;
      return futures.modifyFuturesPlanOrder(account, target, plan);
    }
    if (path.endsWith(u"modify-tpsl-order")) {
      return futures.modifyFuturesTpslOrder(account, target, 57000, QStringLiteral("fill_price"), 0, {});
    }
    BitgetSpotAdapter::CancelReplace replace;
    replace.symbol = QStringLiteral("BTCUSDT");
    replace.orderId = order.orderId;
    replace.price = 60100;
    replace.quantity = 0.01;
    return spot->cancelReplaceSpotOpenOrderPresetTpSl(account, replace);
  }

  // Whether the change the road sent is what the exchange now holds.
  bool changed(const Road& road, const QString& orderId) {
    const QString path = QString::fromLatin1(road.path);
    test::BitgetOrder* order = book().find(kKey, road.kind, orderId, {});
    if (path.endsWith(u"modify-plan-order")) return test::field(order->fields, "triggerPrice") == u"58000";
    if (path.endsWith(u"modify-tpsl-order")) return test::field(order->fields, "triggerPrice") == u"57000";
    // A price change places a successor and cancels the order.
    return order->state == u"canceled" || order->state == u"cancelled";
  }

  OrderResult drive(QCoro::Task<OrderResult> task) {
    return test::driveOrderRoad(std::move(task), time, *http, [this] { return imitation.http().heldCount(); });
  }

  WebSocketService ws{WebSocketProxyHooks{}};
  BitgetFuturesAdapter futures{ws, [](const QString&, const QString&) { return std::nullopt; }};
  std::unique_ptr<BitgetSpotAdapter> spot;
};

TEST_F(BitgetOrderRoadTest, EveryWriteEndsInWhatTheExchangeHoldsWithinTheBound) {
  int n = 0;
  for (const Road& road : kRoads) {
    for (const test::OrderRoadCase& c : test::kOrderRoadCases) {
      SCOPED_TRACE(std::string(road.name) + ": " + c.name);
      const QString clientOid = QStringLiteral("road_%1").arg(++n);
      const QString path = QString::fromLatin1(road.path);
      const int before = count(road.kind);
      QString orderId;
      const bool tpsl = path.endsWith(u"modify-tpsl-order");
      if (road.act != Act::place) {
        orderId = rest(road.kind, clientOid, tpsl ? QStringLiteral("loss_plan") : QStringLiteral("normal_plan"))->orderId;
      }
      const int sent = verifiedCalls(path);
      plant(c.fault, path);
      const qint64 start = time.nowMs();
      const OrderResult result = drive(road.act == Act::place    ? placement(road, clientOid)
                                       : road.act == Act::cancel ? cancel(road, *book().find(kKey, road.kind, orderId, {}))
                                                                 : change(road, *book().find(kKey, road.kind, orderId, {})));
      EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
      // Sent once, never resent: a refused form may be followed by another.
      if (c.fault != OrderRoadFault::errorCode) {
        EXPECT_LE(verifiedCalls(path) - sent, 1);
      }
      switch (road.act) {
        case Act::place: {
          int held = 0;
          for (const test::BitgetOrder& order : book().orders(kKey, road.kind)) held += order.clientOid == clientOid;
          EXPECT_EQ(held, c.acted ? 1 : 0);
          EXPECT_EQ(count(road.kind) - before, c.acted ? 1 : 0);
          break;
        }
        case Act::cancel: {
          const QString state = book().find(kKey, road.kind, orderId, {})->state;
          EXPECT_EQ(state == u"canceled" || state == u"cancelled", c.acted) << state.toStdString();
          break;
        }
        case Act::change: EXPECT_EQ(changed(road, orderId), c.acted); break;
      }
      if (!c.acted && c.looksUp && road.act == Act::place) {
        EXPECT_EQ(result.message, tr(QStringLiteral("bitget_order_unconfirmed_not_resent"),
                                     {{QStringLiteral("clientOrderId"), clientOid}}));
      }
    }
  }
}

// The exchange refused the timestamp, so nothing was done: the write is
// signed again once on a fresh clock, and one order stands.
TEST_F(BitgetOrderRoadTest, AnAnsweredClockRefusalIsSignedAgainOnceAndPlacesOneOrder) {
  const Road& road = kRoads[0];
  const QString path = QString::fromLatin1(road.path);
  ASSERT_TRUE(drive(placement(road, QStringLiteral("clock_1"))).success);  // measures the clock
  imitation.setSkew(60'000);
  const qsizetype before = imitation.signedCalls().size();
  const OrderResult result = drive(placement(road, QStringLiteral("clock_2")));
  EXPECT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  int refused = 0, verified = 0;
  for (qsizetype i = before; i < imitation.signedCalls().size(); ++i) {
    const test::BitgetSignedCall& call = imitation.signedCalls()[i];
    if (call.path != path) continue;
    refused += call.code == u"40008";
    verified += call.verified;
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(verified, 1);
  EXPECT_EQ(count(road.kind), 2);
}

// "Order does not exist" answers a cancel of an order that ended before:
// only the order's own state makes it a cancel.
TEST_F(BitgetOrderRoadTest, ACancelRefusedAsUnknownReadsWhatTheOrderBecame) {
  struct Case {
    const char* name;
    BitgetOrderKind kind;
    const char* endedAs;  // the order's state before the cancel; empty: no such order
    bool success;
    const char* message;  // translation key of the failure, or none
  };
  const Case cases[] = {
      {"futures order cancelled before", BitgetOrderKind::Futures, "canceled", true, nullptr},
      {"futures order filled before", BitgetOrderKind::Futures, "filled", false, "order_no_longer_open"},
      {"futures order the exchange never held", BitgetOrderKind::Futures, "", false, nullptr},
      {"spot order cancelled before", BitgetOrderKind::Spot, "cancelled", true, nullptr},
      {"spot plan order cancelled before", BitgetOrderKind::SpotPlan, "cancelled", true, nullptr},
      {"spot plan order triggered before", BitgetOrderKind::SpotPlan, "executed", false, "order_no_longer_open"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString orderId = QStringLiteral("4040404");
    if (*c.endedAs) {
      test::BitgetOrder* order = rest(c.kind, QStringLiteral("ended_%1").arg(++n));
      order->state = QString::fromLatin1(c.endedAs);
      orderId = order->orderId;
    }
    const Road road{"", Act::cancel, c.kind, ""};
    test::BitgetOrder absent;
    absent.orderId = orderId;
    const OrderResult result = drive(cancel(road, absent));
    EXPECT_EQ(result.success, c.success) << result.message.value_or(QString()).toStdString();
    if (c.success) {
      EXPECT_TRUE(result.raw->value(QStringLiteral("cancelSettled")).toBool());
    }
    if (c.message) {
      EXPECT_EQ(result.message, tr(QString::fromLatin1(c.message)));
    }
    if (!*c.endedAs) {
      EXPECT_EQ(result.message, tr(QStringLiteral("bitget_error"),
                                   {{QStringLiteral("detail"), QStringLiteral("40768 Order does not exist")}}));
    }
  }
}

}  // namespace
}  // namespace kw
