#include "common/values/app_constants.h"
#include "exchanges/htx/htx_service.h"
#include "services/order/order_service.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "exchanges/htx/spot/htx_spot_adapter.h"
#include "exchanges/htx/spot/htx_spot_order_frame.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_imitation_spot.h"
#include "support/htx/htx_signed_test.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::HtxImitationOrders;
using test::HtxImitationSpot;
using Fault = HtxImitationSpot::Fault;

constexpr qint64 kSpotAccountId = 9001;

// HTX spot orders through the adapter against the imitation's spot trade
// socket and REST, over one order book per key.
class HtxSpotOrdersTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    accounts.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade", .spotAccountId = kSpotAccountId});
    spot.setSpotAccount(kKey, kSpotAccountId);
    // The adapter finds the service in the registry.
    ServiceRegistry::instance().put(std::move(service));
    htxService = &ServiceRegistry::instance().find<HtxService>();
  }
  static OrderAccount account() {
    return {.platform = "HTX", .apiKey = SecretText(kKey), .apiSecret = SecretText(kSecret), .accountKey = "HTX:id:7"};
  }
  static OrderRequest limitBuy() {
    return {.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::buy, .type = OrderTypeKind::limit,
            .quantity = 0.5, .price = 40000.0, .clientOrderId = QStringLiteral("12345")};
  }
  OrderResult submit(const OrderRequest& request) { return run(adapter.submitOrder(account(), request)); }
  QCoro::Task<std::pair<OrderResult, OrderResult>> twoAtOnce(OrderRequest first, OrderRequest second) {
    auto a = adapter.submitOrder(account(), std::move(first));
    auto b = adapter.submitOrder(account(), std::move(second));
    OrderResult ra = co_await std::move(a);
    OrderResult rb = co_await std::move(b);
    co_return std::pair{ra, rb};
  }
  QJsonObject sentParams(int index = 0) const { return spot.orders(kKey).value(index).params; }
  // The "create-order" frames the spot trade socket received, in order.
  QList<QByteArray> sentFrames() const {
    QList<QByteArray> frames;
    for (const int connection : imitation.openConnections(QStringLiteral("/ws/trade")))
      for (const QByteArray& text : imitation.receivedTexts(connection))
        if (text.contains("\"create-order\"")) frames.append(text);
    return frames;
  }

  HtxImitationOrders accounts{imitation};
  HtxImitationSpot spot{imitation};
  HtxSpotAdapter adapter;
  HtxService* htxService = nullptr;
};

TEST_F(HtxSpotOrdersTest, EachOrderKindReachesTheSocketInHtxsForm) {
  struct Case {
    const char* name;
    OrderRequest request;
    QByteArray params;  // without "client-order-id"
  };
  OrderRequest quoteBuy{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::buy, .quantity = 0.000625};
  quoteBuy.extra = Value::object({{"normalizedFromQuote", true}, {"normalizedOriginalQuantity", 25}});
  OrderRequest stopLimit{.platform = "HTX", .symbol = "btcusdt", .side = OrderSide::buy,
                         .type = OrderTypeKind::limitStopLoss, .quantity = 0.1, .referencePrice = 40000.0,
                         .price = 41000.0,
                         .triggerPrice = 40500.0, .timeInForce = QStringLiteral("fok")};
  OrderRequest stopMarket{.platform = "HTX", .symbol = "ETHUSDT", .side = OrderSide::sell,
                          .type = OrderTypeKind::marketStopLoss, .quantity = 2, .triggerPrice = 1800.0};
  stopMarket.extra = Value::object({{"htxOperator", "LTE"}});
  const Case cases[] = {
      {"limit buy", limitBuy(),
       R"({"account-id":"9001","symbol":"btcusdt","type":"buy-limit","amount":"0.5","source":"spot-api","price":"40000"})"},
      {"market buy of a quote amount", quoteBuy,
       R"({"account-id":"9001","symbol":"btcusdt","type":"buy-market","amount":"25","source":"spot-api"})"},
      {"market sell",
       {.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::sell, .quantity = 0.123456789},
       R"({"account-id":"9001","symbol":"btcusdt","type":"sell-market","amount":"0.12345678","source":"spot-api"})"},
      {"stop-limit buy, fill or kill", stopLimit,
       R"({"account-id":"9001","symbol":"btcusdt","type":"buy-stop-limit-fok","stop-price":"40500","operator":"gte","source":"spot-api","amount":"0.1","price":"41000"})"},
      {"stop-market sell", stopMarket,
       R"({"account-id":"9001","symbol":"ethusdt","type":"sell-market","stop-price":"1800","operator":"lte","source":"spot-api","amount":"2"})"},
  };
  int index = 0;
  for (const Case& c : cases) {
    const OrderResult result = submit(c.request);
    ASSERT_TRUE(result.success) << c.name << ": " << result.message.value_or("").toStdString();
    // The frame as it came, keys in the order sent.
    Value params = json::parse(sentFrames().value(index)).value.value("params").shallowCopy();
    const QString clientId = params.value("client-order-id").toString();
    params.remove(QStringLiteral("client-order-id"));
    EXPECT_EQ(json::writeText(params).toStdString(), c.params.toStdString()) << c.name;
    // The id HTX holds is the one the result names; every order carries one.
    EXPECT_FALSE(clientId.isEmpty()) << c.name;
    EXPECT_EQ(result.raw->value("clientOrderId"), Value(clientId)) << c.name;
    EXPECT_EQ(result.requestId, QString::number(spot.orders(kKey).value(index).id)) << c.name;
    EXPECT_TRUE(spot.orders(kKey).value(index).overSocket) << c.name;
    ++index;
  }
  EXPECT_EQ(sentParams(0).value("client-order-id"), QStringLiteral("12345"));
  EXPECT_EQ(spot.authRequests(), 1);
  EXPECT_EQ(spot.restPlacements(), 0);
  expectNothingSecretPrinted();
}

TEST_F(HtxSpotOrdersTest, LocalRefusalsSendNothing) {
  OrderRequest noPrice = limitBuy();
  noPrice.price.reset();
  EXPECT_EQ(submit(noPrice).message, tr("htx_spot_limit_order_missing_valid_price"));
  OrderRequest noDirection{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::buy,
                           .type = OrderTypeKind::marketStopLoss, .quantity = 1, .triggerPrice = 100.0};
  EXPECT_EQ(submit(noDirection).message, tr("htx_spot_conditional_missing_valid_trigger_direction"));
  OrderRequest futures = limitBuy();
  futures.marketType = OrderMarketType::futures;
  futures.type = OrderTypeKind::limitStopLoss;
  EXPECT_EQ(submit(futures).requestId, "htx-spot-market-mismatch");
  EXPECT_TRUE(spot.orders(kKey).isEmpty());
  EXPECT_EQ(spot.restPlacements(), 0);
}

TEST_F(HtxSpotOrdersTest, AnAmountBeyondHtxsScaleIsResentOnceAtThatScale) {
  spot.setAmountScale(4);
  OrderRequest request = limitBuy();
  request.quantity = 0.123456;
  const OrderResult result = submit(request);
  ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
  ASSERT_EQ(spot.orders(kKey).size(), 1);
  EXPECT_EQ(sentParams().value("amount"), QStringLiteral("0.1234"));

  // Already at the scale: the refusal stands, nothing is resent.
  spot.setAmountScale(0);
  request.quantity = 0.5;
  request.clientOrderId = QStringLiteral("777");
  const OrderResult refused = submit(request);
  EXPECT_FALSE(refused.success);
  spot.setAmountScale(2);
  request.quantity = 0.004;
  EXPECT_EQ(submit(request).message, tr("htx_spot_amount_invalid_after_scale", {{"scale", "2"}}));
  EXPECT_EQ(spot.orders(kKey).size(), 1);
}

// Whatever becomes of the frame, HTX never holds two orders for one
// request, and the result says what it holds.
TEST_F(HtxSpotOrdersTest, LostAnswersAreSettledByTheClientIdNeverByResending) {
  struct Case {
    const char* name;
    Fault fault;
    bool refuseAuth;
    bool dropRest;
    int held;
    bool overRest;
    bool rest5xx = false;
  };
  const Case cases[] = {
      {"answer withheld past 8 s", Fault::withholdAck, false, false, 1, false},
      {"dropped after the order", Fault::dropAfterOrder, false, false, 1, false},
      {"dropped before the order", Fault::dropBeforeOrder, false, false, 0, false},
      {"a cid-less status frame first", Fault::cidlessStatusFirst, false, false, 1, false},
      {"a malformed frame first", Fault::malformedFirst, false, false, 1, false},
      {"op not offered on the socket", Fault::opNotOffered, false, false, 1, true},
      {"socket login refused", Fault::none, true, false, 1, true},
      {"REST answer lost after placing", Fault::none, true, true, 1, true},
      {"REST 503 before placing", Fault::none, true, false, 0, true, true},
  };
  int client = 100;
  for (const Case& c : cases) {
    spot.setFault(c.fault);
    spot.refuseAuth(c.refuseAuth);
    spot.dropRestAnswerAfterPlacing(c.dropRest);
    // A login refused on the next connection.
    if (c.refuseAuth && imitation.dropSockets(true) > 0) {
      const QString key = htx::buildSpotOrderWsKey(account());
      const auto gone = [&] { return !ServiceRegistry::instance().find<WebSocketService>().isConnected(key); };
      ASSERT_TRUE(test::pumpUntilQuiet(gone, [&] { return !gone(); })) << c.name;
    }
    OrderRequest request = limitBuy();
    const QString clientId = QString::number(++client);
    request.clientOrderId = clientId;
    if (c.rest5xx) imitation.failNext(QStringLiteral("/v1/order/orders/place"), test::HttpAnswer::of(503));
    const int before = int(spot.orders(kKey).size());
    const OrderResult result = submit(request);
    const QList<test::HtxSpotOrder> held = spot.orders(kKey).mid(before);
    ASSERT_EQ(held.size(), c.held) << c.name;
    EXPECT_EQ(result.success, c.held == 1) << c.name << ": " << result.message.value_or("").toStdString();
    if (c.held == 1) {
      EXPECT_EQ(result.requestId, QString::number(held[0].id)) << c.name;
      EXPECT_EQ(held[0].overSocket, !c.overRest) << c.name;
    } else {
      EXPECT_EQ(result.message, tr("htx_spot_order_unconfirmed_not_resent", {{"clientOrderId", clientId}})) << c.name;
    }
  }
  // A client id HTX already holds names that order: nothing new is placed.
  spot.setFault(Fault::none);
  spot.refuseAuth(false);
  spot.dropRestAnswerAfterPlacing(false);
  OrderRequest repeated = limitBuy();
  repeated.clientOrderId = QStringLiteral("101");
  const int before = int(spot.orders(kKey).size());
  const OrderResult again = submit(repeated);
  EXPECT_TRUE(again.success);
  EXPECT_EQ(spot.orders(kKey).size(), before);
  EXPECT_EQ(again.requestId, QString::number(spot.orders(kKey)[0].id));
  expectNothingSecretPrinted();
}

// Two orders on one socket take each its own answer, whatever the order
// the answers come in.
TEST_F(HtxSpotOrdersTest, AnswersComingBackOutOfOrderReachTheirOwnOrders) {
  ASSERT_TRUE(run(htxService->ensureSpotOrderWs(account())));
  spot.setFault(Fault::answersReversed);
  OrderRequest second = limitBuy();
  second.clientOrderId = QStringLiteral("2");
  second.price = 39000.0;
  const auto [a, b] = run(twoAtOnce(limitBuy(), second));
  const QList<test::HtxSpotOrder> held = spot.orders(kKey);
  ASSERT_EQ(held.size(), 2);
  const auto idOf = [&](const char* clientId) {
    for (const test::HtxSpotOrder& order : held)
      if (order.params.value("client-order-id").toString() == QLatin1String(clientId)) return QString::number(order.id);
    return QString();
  };
  EXPECT_TRUE(a.success && b.success);
  EXPECT_EQ(a.requestId, idOf("12345"));
  EXPECT_EQ(b.requestId, idOf("2"));
  // Both answered: neither was settled by a look-up.
  EXPECT_FALSE(printed.joined().contains(u"[settle]")) << printed.joined().toStdString();
}

TEST_F(HtxSpotOrdersTest, CancelsNameTheirTargetAndAnUnnamedOneIsVerified) {
  ASSERT_TRUE(submit(limitBuy()).success);
  OrderRequest second = limitBuy();
  second.clientOrderId = QStringLiteral("222");
  ASSERT_TRUE(submit(second).success);
  OrderRequest third = limitBuy();
  third.clientOrderId = QStringLiteral("333");
  ASSERT_TRUE(submit(third).success);
  const QList<test::HtxSpotOrder> placed = spot.orders(kKey);
  const auto cancel = [&](Value row) {
    return run(adapter.cancelOrderByContext(account(), std::move(row), *htxService));
  };

  const Value byId = cancel(Value::object({{"orderId", QString::number(placed[0].id)}, {"symbol", "BTCUSDT"}}));
  EXPECT_EQ(byId.value("success"), Value(true)) << byId.debugString().toStdString();
  const Value byClientId = cancel(Value::object({{"orderId", "NULL"}, {"clientOrderId", "222"}}));
  EXPECT_EQ(byClientId.value("success"), Value(true)) << byClientId.debugString().toStdString();
  EXPECT_EQ(spot.openCount(kKey), 1);

  const Value again = cancel(Value::object({{"orderId", QString::number(placed[0].id)}}));
  EXPECT_EQ(again.value("success"), Value(false));
  EXPECT_EQ(again.value("message"), Value("the order state is error (code=order-orderstate-error)"));

  // An okay answer naming nothing: the order itself is looked at.
  spot.setFault(Fault::emptyCancelData);
  const Value unnamed = cancel(Value::object({{"orderId", QString::number(placed[2].id)}}));
  EXPECT_EQ(unnamed.value("success"), Value(true)) << unnamed.debugString().toStdString();
  // The look-up, and the one asked again, fail: the cancel is unconfirmed.
  imitation.failNext(QStringLiteral("/v1/order/orders/") + QString::number(placed[2].id), test::HttpAnswer::of(503), 2);
  const Value unverified = cancel(Value::object({{"orderId", QString::number(placed[2].id)}}));
  EXPECT_EQ(unverified.value("success"), Value(false));
  EXPECT_EQ(unverified.value("message"),
            Value(tr("htx_cancel_unconfirmed", {{"clientOrderId", QString::number(placed[2].id)}})));

  EXPECT_EQ(cancel(Value::object({{"symbol", "BTCUSDT"}})).value("message"), Value(tr("missing_order_identifier")));
  expectNothingSecretPrinted();
}

TEST_F(HtxSpotOrdersTest, OpenOrdersListBothKindsAndAFailingListFailsTheRead) {
  ASSERT_TRUE(submit(limitBuy()).success);
  OrderRequest stop{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::sell,
                    .type = OrderTypeKind::limitStopLoss, .quantity = 0.1, .price = 30000.0,
                    .triggerPrice = 30500.0, .clientOrderId = QStringLiteral("444")};
  stop.extra = Value::object({{"htxOperator", "lte"}});
  ASSERT_TRUE(submit(stop).success);

  const ValueList rows = run(htxService->fetchSpotOpenOrders(SecretText(kKey), {}, SecretText(kSecret)));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].value("type"), Value("BUY-LIMIT"));
  EXPECT_EQ(rows[0].value("clientOrderId"), Value("12345"));
  EXPECT_EQ(rows[1].value("isAlgo"), Value(true));
  EXPECT_EQ(rows[1].value("htxHistoryTypeTab"), Value(2));
  EXPECT_EQ(rows[1].value("triggerPrice"), Value(30500.0));

  // A list that cannot be read fails the fetch: the refresh keeps its rows.
  for (const char* path : {"/v1/order/openOrders", "/v2/algo-orders/opening"}) {
    imitation.failNext(QString::fromLatin1(path), test::HttpAnswer::of(500));
    EXPECT_THROW(run(htxService->fetchSpotOpenOrders(SecretText(kKey), {}, SecretText(kSecret))), std::exception)
        << path;
  }
}

// The order service reaching the adapter it holds: a resting order shows at
// once as a local row, a market order does not, and one refresh is asked
// for only while the local row still stands.
TEST_F(HtxSpotOrdersTest, ThroughTheOrderServiceRestingOrdersShowAtOnce) {
  AppConstants::apiAccount().assign({Value::object({{"id", 1},
                                                    {"platform", "HTX"},
                                                    {"apiKey", QString::fromLatin1(kKey)},
                                                    {"apiSecret", QString::fromLatin1(kSecret)}})});
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  orders.onInit();
  orders.registerAdapter(std::make_shared<HtxSpotAdapter>(), OrderMarketType::spot);
  OrderRequest market{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::sell, .quantity = 0.1};
  ASSERT_TRUE(run(orders.submitOrderByAccountKey("id:1", market)).success);
  EXPECT_TRUE(orders.spotOpenOrders.items().empty());

  ASSERT_TRUE(run(orders.submitOrderByAccountKey("id:1", limitBuy())).success);
  OrderRequest stop{.platform = "HTX", .symbol = "BTCUSDT", .side = OrderSide::sell,
                    .type = OrderTypeKind::marketStopLoss, .quantity = 0.1, .triggerPrice = 30000.0};
  stop.extra = Value::object({{"htxOperator", "lte"}});
  ASSERT_TRUE(run(orders.submitOrderByAccountKey("id:1", stop)).success);
  ASSERT_EQ(orders.spotOpenOrders.items().size(), 2u);
  const Value limitRow = orders.spotOpenOrders.items()[0];
  EXPECT_EQ(limitRow.value("status"), Value("NEW"));
  EXPECT_EQ(limitRow.value("orderId"), Value(QString::number(spot.orders(kKey)[1].id)));
  EXPECT_EQ(limitRow.value("__localOptimisticSubmit"), Value(true));
  EXPECT_EQ(orders.spotOpenOrders.items()[1].value("status"), Value("UNTRIGGERED"));
  EXPECT_EQ(orders.spotOpenOrders.items()[1].value("planType"), Value("TRIGGER"));

  // A pushed row took the limit order's place: only the stop order's
  // local row asks for a refresh.
  Value pushed = limitRow.shallowCopy();
  pushed.remove(QStringLiteral("__localOptimisticSubmit"));
  orders.spotOpenOrders.assign({pushed, orders.spotOpenOrders.items()[1]});
  time.advance(1200);
  test::pumpPending();
  EXPECT_EQ(printed.lines().filter(QStringLiteral("optimistic-submit-refresh")).size(), 1)
      << printed.joined().toStdString();
  orders.onClose();
  AppConstants::apiAccount().clear();
}

TEST_F(HtxSpotOrdersTest, TheAdapterKeepsToItsMarketAndService) {
  EXPECT_EQ(run(adapter.warmupConnection(account(), OrderMarketType::futures)), std::nullopt);
  EXPECT_TRUE(imitation.openConnections(QStringLiteral("/ws/trade")).isEmpty());
  UnavailableTradePlatformService other(QStringLiteral("OKX"), QStringLiteral("_okx"));
  const Value refused = run(adapter.cancelOrderByContext(account(), Value::object({{"orderId", "1"}}), other));
  EXPECT_EQ(refused.value("message"), Value(tr("htx_service_mismatch")));

  // Warm, the socket answers HTX's pings between requests.
  ASSERT_TRUE(run(adapter.warmupConnection(account(), OrderMarketType::spot)));
  const int connection = imitation.openConnections(QStringLiteral("/ws/trade")).value(0, -1);
  imitation.sendFrame(connection, R"({"ping":1492420473027})");
  imitation.sendFrame(connection, R"({"action":"ping","data":{"ts":1575537778295}})");
  const auto answered = [&] { return spot.pongs().size() >= 2; };
  EXPECT_TRUE(test::pumpUntilQuiet(answered, [&] { return !answered(); }));
  EXPECT_TRUE(spot.pongs().contains(R"({"pong":1492420473027})"));
  EXPECT_TRUE(spot.pongs().contains(R"({"action":"pong","data":{"ts":1575537778295}})"));
}

// Conditional orders HTX lists only by symbol are asked for the chart's
// symbols, quietly.
TEST_F(HtxSpotOrdersTest, ConditionalOrdersAreAskedBySymbolWhenHtxWantsOne) {
  config->chartSymbols().assign({"BTCUSDT", "eth-usdt", "BTCUSDT"});
  imitation.failNext(QStringLiteral("/v2/algo-orders/opening"),
                     test::HtxImitation::error(QStringLiteral("invalid-parameter"),
                                         QStringLiteral("invalid constraints required symbol")));
  EXPECT_TRUE(run(htxService->fetchSpotOpenOrders(SecretText(kKey), {}, SecretText(kSecret))).empty());
  QStringList symbols;
  for (const test::HtxSignedCall& call : imitation.signedCalls())
    if (call.path == u"/v2/algo-orders/opening" && call.rawQuery.contains("symbol="))
      symbols.append(QUrlQuery(QString::fromLatin1(call.rawQuery)).queryItemValue(QStringLiteral("symbol")));
  EXPECT_EQ(symbols, (QStringList{"btcusdt", "ethusdt"}));
  EXPECT_FALSE(printed.joined().contains(u"api error"));
}

}  // namespace
}  // namespace kw
