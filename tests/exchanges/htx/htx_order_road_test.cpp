// HTX placements and cancels whose REST answer goes wrong, against the HTX
// imitation with its faults on: the imitation never holds two orders for one
// placement, each write ends within the bound, and the result says what HTX
// holds.
#include "common/i18n/translation.h"
#include "exchanges/htx/futures/htx_futures_adapter.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/spot/htx_spot_adapter.h"
#include "exchanges/htx/spot/htx_spot_ws_rows.h"
#include "services/order/order_service.h"
#include "foundation/json_reader.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_imitation_spot.h"
#include "support/htx/htx_signed_test.h"
#include "support/order_road_cases.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace kw {
namespace {

using test::HttpAnswer;
using test::OrderRoadFault;

constexpr qint64 kSpotAccountId = 9001;
const QString kSpotPlacePath = QStringLiteral("/v1/order/orders/place");
const QString kSwapPlacePath = QStringLiteral("/linear-swap-api/v1/swap_cross_order");
const QString kSwapCancelPath = QStringLiteral("/linear-swap-api/v1/swap_cross_cancel");

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxOrderRoadTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    orders.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade", .spotAccountId = kSpotAccountId});
    spot.setSpotAccount(kKey, kSpotAccountId);
    ServiceRegistry::instance().put(std::move(service));
    config->futuresSymbolCatalog().assign({jsonValue(
        R"({"platform":"HTX","symbol":"BTC-USDT","mode":"USDT","extra":{"contract_size":0.001,"price_tick":0.1}})")});
    // The trade sockets do not offer these ops: REST carries every write.
    spot.setFault(test::HtxImitationSpot::Fault::opNotOffered);
    orders.refuseOps({"create_cross_order", "cancel_cross_order"});
  }
  static OrderAccount account() {
    return {.platform = "HTX", .apiKey = SecretText(kKey), .apiSecret = SecretText(kSecret), .accountKey = "HTX:id:7"};
  }

  // Plants the fault on the path: after HTX acted, or in place of acting.
  void plant(OrderRoadFault fault, const QString& path, const QByteArray& refusal) {
    switch (fault) {
      case OrderRoadFault::answerLost:
        imitation.spoilNextAnswer(path, [](const HttpAnswer&) { return HttpAnswer::dropped(); });
        break;
      case OrderRoadFault::answerCut:
        imitation.spoilNextAnswer(path, [](const HttpAnswer& a) { return HttpAnswer::truncated(a.body); });
        break;
      case OrderRoadFault::answerHeld:
        imitation.spoilNextAnswer(path, [](const HttpAnswer& a) {
          HttpAnswer held = a;
          return held.held();
        });
        break;
      case OrderRoadFault::notJson:
        imitation.spoilNextAnswer(path, [](const HttpAnswer&) { return HttpAnswer::malformed(); });
        break;
      case OrderRoadFault::cutBeforeActing:
        imitation.failNext(path, HttpAnswer::truncated(R"({"status":"ok","data":"123456789"})"));
        break;
      case OrderRoadFault::errorCode: imitation.failNext(path, HttpAnswer::json(refusal)); break;
    }
  }
  OrderResult drive(QCoro::Task<OrderResult> task) {
    return test::driveOrderRoad(std::move(task), time, *http, [this] { return imitation.http().heldCount(); });
  }
  int callsTo(const QString& path) { return int(imitation.http().requestsTo(path).size()); }
  static QCoro::Task<OrderResult> cancelOf(QCoro::Task<Value> cancelling) {
    const Value answer = co_await std::move(cancelling);
    co_return answer.value(QStringLiteral("success")).toBool()
        ? OrderResult::ok(QStringLiteral("HTX"), answer, QString())
        : OrderResult::fail(answer.value(QStringLiteral("message")).toString(), QStringLiteral("HTX"), QString(), answer);
  }

  test::HtxImitationOrders orders{imitation};
  test::HtxImitationSpot spot{imitation};
  HtxSpotAdapter spotAdapter;
  HtxFuturesAdapter swapAdapter;
};

TEST_F(HtxOrderRoadTest, EveryFaultEndsInTheTruthWithinTheBoundNeverTwoOrders) {
  int n = 0;
  for (const test::OrderRoadCase& c : test::kOrderRoadCases) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("spot placement");
      const QString clientId = QString::number(1000 + ++n);
      const int before = int(spot.orders(kKey).size());
      const int placements = callsTo(kSpotPlacePath);
      plant(c.fault, kSpotPlacePath,
            R"({"status":"error","err-code":"order-value-min-error","err-msg":"Order total cannot be lower than: 5"})");
      const OrderRequest request{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::buy,
                                 .type = OrderTypeKind::limit, .quantity = 0.5, .price = 40000.0,
                                 .clientOrderId = clientId};
      const qint64 start = time.nowMs();
      const OrderResult result = drive(spotAdapter.submitOrder(account(), request));
      EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
      EXPECT_EQ(callsTo(kSpotPlacePath) - placements, 1);
      EXPECT_EQ(int(spot.orders(kKey).size()) - before, c.acted ? 1 : 0);
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
      if (c.acted) {
        EXPECT_EQ(result.requestId, QString::number(spot.orders(kKey).back().id));
      } else if (c.looksUp) {
        EXPECT_EQ(result.message, tr("htx_spot_order_unconfirmed_not_resent", {{"clientOrderId", clientId}}));
      }
    }
    {
      SCOPED_TRACE("swap placement");
      const qsizetype before = orders.swapBook(kKey).size();
      const int placements = callsTo(kSwapPlacePath);
      plant(c.fault, kSwapPlacePath, R"({"status":"error","err_code":1047,"err_msg":"Insufficient margin available."})");
      OrderRequest request{.platform = "HTX", .symbol = "BTCUSDT", .marketType = OrderMarketType::futures,
                           .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = 0.001, .price = 50000.0};
      request.clientOrderId = QString::number(2000 + n);
      const qint64 start = time.nowMs();
      const OrderResult result = drive(swapAdapter.submitOrder(account(), request));
      EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
      EXPECT_EQ(callsTo(kSwapPlacePath) - placements, 1);
      EXPECT_EQ(orders.swapBook(kKey).size() - before, c.acted ? 1 : 0);
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
      if (!c.acted && !c.looksUp) {
        EXPECT_EQ(result.message, tr("htx_api_error", {{"detail", "1047 Insufficient margin available."}}));
      }
    }
    {
      // HTX cancels spot orders over the trade socket: the same faults on
      // its answer frame.
      SCOPED_TRACE("spot cancel");
      using CancelFault = test::HtxImitationSpot::CancelFault;
      spot.setFault(test::HtxImitationSpot::Fault::none);
      const OrderRequest resting{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::buy,
                                 .type = OrderTypeKind::limit, .quantity = 0.5, .price = 40000.0,
                                 .clientOrderId = QString::number(3000 + n)};
      ASSERT_TRUE(run(spotAdapter.submitOrder(account(), resting)).success);
      spot.setFault(test::HtxImitationSpot::Fault::opNotOffered);
      const qint64 id = spot.orders(kKey).back().id;
      spot.setCancelFault([&] {
        switch (c.fault) {
          case OrderRoadFault::answerLost: return CancelFault::dropAfterCancel;
          case OrderRoadFault::answerCut: return CancelFault::cutAfterCancel;
          case OrderRoadFault::answerHeld: return CancelFault::withholdAfterCancel;
          case OrderRoadFault::notJson: return CancelFault::malformedAfterCancel;
          case OrderRoadFault::cutBeforeActing: return CancelFault::cutBeforeCancel;
          case OrderRoadFault::errorCode: break;
        }
        return CancelFault::refuse;
      }());
      const Value row = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                       {QStringLiteral("orderId"), QString::number(id)}});
      const qint64 start = time.nowMs();
      const OrderResult result = drive(cancelOf(spotAdapter.cancelOrderByContext(
          account(), row, ServiceRegistry::instance().find<HtxService>())));
      EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
      EXPECT_EQ(spot.orders(kKey).back().state, c.acted ? QStringLiteral("canceled") : QStringLiteral("submitted"));
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
    }
    {
      SCOPED_TRACE("swap cancel");
      const qint64 id = orders.addSwapOrder(kKey, "normal", {{"contract_code", "BTC-USDT"}, {"direction", "buy"},
                                                              {"volume", 1}, {"order_price_type", "limit"},
                                                              {"price", 1}});
      const int cancels = callsTo(kSwapCancelPath);
      plant(c.fault, kSwapCancelPath, R"({"status":"error","err_code":1071,"err_msg":"Repeated cancellation."})");
      Value row = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTC-USDT")},
                                 {QStringLiteral("orderId"), QString::number(id)}});
      const qint64 start = time.nowMs();
      const OrderResult result = drive(cancelOf(swapAdapter.cancelOrderByContext(
          account(), row, ServiceRegistry::instance().find<HtxService>())));
      EXPECT_LE(time.nowMs() - start, test::kOrderRoadBoundMs);
      EXPECT_EQ(callsTo(kSwapCancelPath) - cancels, 1);
      int status = 0;
      for (const auto& order : orders.swapBook(kKey))
        if (order.orderId == id) status = order.status;
      EXPECT_EQ(status, c.acted ? 7 : 3);
      EXPECT_EQ(result.success, c.acted) << result.message.value_or(QString()).toStdString();
    }
  }
  expectNothingSecretPrinted();
}

// A rate limit on a signed read, spot or swap, reaches the caller's probe,
// so the refresh keeps its rows as it does on the other exchanges.
// HTX refuses a spot client id it holds: the order sent again is the one
// found; another price under that id is another order, and this one was
// refused.
TEST_F(HtxOrderRoadTest, ADuplicateSpotClientIdIsPlacedOnlyWhenTheHolderIsTheOrderSent) {
  OrderRequest request{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::buy, .type = OrderTypeKind::limit,
                       .quantity = 0.5, .price = 40000.0, .clientOrderId = QStringLiteral("4001")};
  ASSERT_TRUE(run(spotAdapter.submitOrder(account(), request)).success);
  const qsizetype before = spot.orders(kKey).size();
  EXPECT_TRUE(drive(spotAdapter.submitOrder(account(), request)).success);
  request.price = 41000.0;
  const OrderResult other = drive(spotAdapter.submitOrder(account(), request));
  EXPECT_FALSE(other.success);
  EXPECT_EQ(other.message, tr("order_client_id_held_by_another_order", {{"clientOrderId", "4001"}}));
  EXPECT_EQ(spot.orders(kKey).size(), before);
}

TEST_F(HtxOrderRoadTest, ARateLimitedReadReachesTheCallersProbe) {
  HtxService& htx = ServiceRegistry::instance().find<HtxService>();
  struct Case {
    const char* name;
    QString path;
    std::function<QCoro::Task<ValueList>(CallContext)> read;
  };
  const Case cases[] = {
      {"spot open orders", QStringLiteral("/v1/order/openOrders"),
       [&](CallContext c) { return htx.fetchSpotOpenOrders(SecretText(kKey), SecretText(), SecretText(kSecret), c); }},
      {"swap open orders", QStringLiteral("/linear-swap-api/v1/swap_cross_openorders"),
       [&](CallContext c) { return htx.fetchFuturesOpenOrders(SecretText(kKey), SecretText(), SecretText(kSecret), c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imitation.failNext(c.path, HttpAnswer::json(R"({"status":"error","err-code":"too-many-requests"})", 429), 5);
    QList<int> statuses;
    const CallContext probed = CallContext().withHttpStatusProbe([&statuses](int status) { statuses.append(status); });
    EXPECT_ANY_THROW(run(c.read(probed)));
    EXPECT_TRUE(statuses.contains(429));
    imitation.failNext(c.path, HttpAnswer::json("{}"), 0);
  }
}

// A swap read HTX takes as a POST is asked again after a lost answer; a
// write never is (the fault table above).
TEST_F(HtxOrderRoadTest, ASwapReadSentAsPostKeepsItsRetries) {
  const QString path = QStringLiteral("/linear-swap-api/v1/swap_cross_openorders");
  imitation.failNext(path, HttpAnswer::dropped());
  const int before = callsTo(path);
  HtxService& htx = ServiceRegistry::instance().find<HtxService>();
  EXPECT_NO_THROW(run(htx.fetchFuturesOpenOrders(SecretText(kKey), SecretText(), SecretText(kSecret))));
  EXPECT_EQ(callsTo(path) - before, 2);
}

// The caller's client id behind a sent one ends with its order, and the map
// keeps to its cap.
TEST_F(HtxOrderRoadTest, TheClientIdMapForgetsEndedOrdersAndKeepsToItsCap) {
  orders.refuseOps({});
  HtxService& htx = ServiceRegistry::instance().find<HtxService>();
  OrderRequest request{.platform = "HTX", .symbol = "BTCUSDT", .marketType = OrderMarketType::futures,
                       .side = OrderSide::buy, .type = OrderTypeKind::limit, .quantity = 0.001, .price = 50000.0};
  request.clientOrderId = QStringLiteral("grid-7");
  const OrderResult placed = run(swapAdapter.submitOrder(account(), request));
  ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();
  const QString sent = placed.raw->value(QStringLiteral("clientOrderId")).toString();
  ASSERT_NE(sent, QStringLiteral("grid-7"));
  EXPECT_EQ(htx.callerClientOrderId(sent), QStringLiteral("grid-7"));

  OrderService orderService;
  const Value push = json::parseText(QStringLiteral(
      R"({"op":"notify","topic":"orders_cross.btc-usdt","ts":1700000000000,"uid":"7","contract_code":"BTC-USDT",)"
      R"("order_id":%1,"client_order_id":%2,"direction":"buy","offset":"open","status":7,"volume":1,"price":50000})")
                                           .arg(orders.swapBook(kKey).back().orderId)
                                           .arg(sent)).value;
  htx.handleFuturesUserWsEvent(QStringLiteral("HTX:id:7"), orderService, push);
  EXPECT_EQ(htx.callerClientOrderId(sent), sent);

  for (std::size_t i = 0; i <= HtxService::kClientOrderIdAliasCap; ++i)
    htx.rememberClientOrderIdAlias(QString::number(1700000000000000000LL + qint64(i)), QStringLiteral("c%1").arg(i));
  EXPECT_EQ(htx.callerClientOrderId(QStringLiteral("1700000000000000000")), QStringLiteral("1700000000000000000"));
  EXPECT_EQ(htx.callerClientOrderId(QStringLiteral("1700000000000000001")), QStringLiteral("c1"));
}

// Pushed spot fills carry what HTX's "orders#" and "trade.clearing#" pushes
// say of them: the executed amount so far, the fee and its currency.
TEST_F(HtxOrderRoadTest, PushedSpotFillsCarryTheirFeeAndFilledQuantity) {
  const Value order = jsonValue(
      R"({"eventType":"trade","symbol":"btcusdt","orderId":99,"clientOrderId":"a1","type":"buy-limit",)"
      R"("orderPrice":"40000","orderSize":"0.5","tradePrice":"40000","tradeVolume":"0.2","tradeId":7,)"
      R"("tradeTime":1700000000000,"orderStatus":"partial-filled","execAmt":"0.3","remainAmt":"0.2"})");
  const Value row = htx::mapSpotOrderFromWs(order);
  EXPECT_EQ(row.value("executedQty"), Value(0.3));
  EXPECT_EQ(row.value("qty"), Value(0.5));
  const Value clearing = jsonValue(
      R"({"eventType":"trade","symbol":"btcusdt","orderId":99,"tradePrice":"40000","tradeVolume":"0.2",)"
      R"("orderSide":"buy","orderType":"buy-limit","tradeId":7,"tradeTime":1700000000000,"transactFee":"0.0004",)"
      R"("feeCurrency":"btc","feeDeduct":"0","feeDeductType":""})");
  const Value trade = htx::mapSpotTradeFromWs(clearing);
  EXPECT_EQ(trade.value("qty"), Value(0.2));
  EXPECT_EQ(trade.value("fee"), Value(0.0004));
  EXPECT_EQ(trade.value("feeAsset").toString().toLower(), QStringLiteral("btc"));
  const Value deducted = jsonValue(
      R"({"eventType":"trade","symbol":"btcusdt","orderId":99,"tradePrice":"40000","tradeVolume":"0.2",)"
      R"("tradeId":8,"transactFee":"0","feeCurrency":"btc","feeDeduct":"0.01","feeDeductType":"ht"})");
  EXPECT_EQ(htx::mapSpotTradeFromWs(deducted).value("fee"), Value(0.01));
}

// A TP/SL order that fired just before its cancel: HTX says it is not there
// any more, and its own history row says it fired, so the cancel fails.
TEST_F(HtxOrderRoadTest, ATpSlOrderThatFiredBeforeItsCancelIsJudgedByItsOwnState) {
  struct Case {
    const char* name;
    bool fired;
  };
  for (const Case& c : {Case{"fired", true}, Case{"cancelled earlier", false}}) {
    SCOPED_TRACE(c.name);
    const qint64 id = orders.addSwapOrder(kKey, "tpsl", {{"contract_code", "BTC-USDT"}, {"direction", "sell"},
                                                          {"volume", 1}, {"sl_trigger_price", 45000}});
    if (c.fired) {
      ASSERT_TRUE(orders.fillSwapOrder(kKey, id));
    } else {
      orders.cancelTemporarilyUnavailable(true);
      Value first = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTC-USDT")},
                                   {QStringLiteral("orderId"), QString::number(id)},
                                   {QStringLiteral("isAlgo"), true},
                                   {QStringLiteral("algoSubType"), QStringLiteral("TPSL")}});
      ASSERT_TRUE(run(swapAdapter.cancelOrderByContext(account(), first, ServiceRegistry::instance().find<HtxService>()))
                      .value("success")
                      .toBool());
    }
    Value row = Value::object({{QStringLiteral("symbol"), QStringLiteral("BTC-USDT")},
                               {QStringLiteral("orderId"), QString::number(id)},
                               {QStringLiteral("isAlgo"), true},
                               {QStringLiteral("algoSubType"), QStringLiteral("TPSL")}});
    const Value answer = run(swapAdapter.cancelOrderByContext(account(), row, ServiceRegistry::instance().find<HtxService>()));
    EXPECT_EQ(answer.value("success").toBool(), !c.fired);
    EXPECT_EQ(answer.value("cancelSettled").toString(), c.fired ? QStringLiteral("filled") : QStringLiteral("cancelled"));
    if (c.fired) {
      EXPECT_EQ(answer.value("message").toString(), tr(QStringLiteral("htx_cancel_tpsl_fired")));
    }
  }
}

}  // namespace
}  // namespace kw
