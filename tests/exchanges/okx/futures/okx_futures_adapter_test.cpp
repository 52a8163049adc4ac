#include "exchanges/okx/futures/okx_futures_adapter.h"
#include "exchanges/okx/modify/okx_order_entry_points.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"

#include "exchanges/okx/okx_account_test.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/order/order_service.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "support/okx/okx_imitation_trade.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace kw::test {
namespace {

Value json(const char* text) { return json::parse(QByteArrayView(text)).value; }

// The imitation's trade side behind an adapter with a catalog of one swap:
// BTC-USDT-SWAP, 0.01 BTC a contract, whole contracts, tick 0.1.
class OkxFuturesAdapterTest : public OkxAccountTest {
 protected:
  void SetUp() override {
    OkxAccountTest::SetUp();
    adapter = std::make_shared<OkxFuturesAdapter>(*sockets, btcSwapCatalogRow);
  }
  void TearDown() override {
    adapter.reset();
    OkxAccountTest::TearDown();
  }

  OrderAccount accountOf(const char* accountKey) const {
    return {QStringLiteral("OKX"), key, secret, pass, QString::fromLatin1(accountKey)};
  }
  // Warms the account's socket and waits for its orders subscription.
  QString warm(const OrderAccount& account) {
    const std::optional<QString> wsKey = run(adapter->warmupConnection(account, OrderMarketType::futures));
    EXPECT_TRUE(pumpUntil([&] {
      return account_.privateSubscriptions(okx.latestConnection(OkxSocket::Private)).contains(u"orders:SWAP");
    }));
    return wsKey.value_or(QString());
  }
  static OrderRequest order(OrderTypeKind type, OrderSide side, double quantity, std::optional<double> price = {},
                            const char* extra = "{}") {
    return {.platform = QStringLiteral("OKX"), .symbol = QStringLiteral("BTCUSDT"),
            .marketType = OrderMarketType::futures, .side = side, .type = type, .quantity = quantity,
            .price = price, .extra = json(extra)};
  }
  OrderResult place(const OrderAccount& account, OrderRequest request) {
    return run(adapter->submitOrder(account, std::move(request)));
  }
  int held() { return trade.book().count(kKey) + trade.book().count(kKey, OkxOrderBook::Kind::algo); }

  OkxPrivateImitation& account_ = account;
  OkxTradeImitation trade{okx, account};
  std::shared_ptr<OkxFuturesAdapter> adapter;
  const OrderAccount main = accountOf("id:7");
};

TEST_F(OkxFuturesAdapterTest, TheTradeSocketLogsInOnceAndSubscribesTheOrdersChannel) {
  const QString wsKey = warm(main);
  EXPECT_EQ(wsKey, QStringLiteral("order_ws_OKX_futures_id:7"));
  EXPECT_TRUE(adapter->isTradeSocketReady(wsKey));
  EXPECT_EQ(warm(main), wsKey);
  EXPECT_EQ(account.logins().size(), 1);
  EXPECT_EQ(okx.openConnections(OkxSocket::Private), 1);
  // A blank account key: a socket of its own credentials, named by a digest.
  const QString blank = OkxFuturesAdapter::tradeSocketKey(accountOf("  "), OrderMarketType::futures);
  EXPECT_TRUE(blank.startsWith(QStringLiteral("order_ws_OKX_futures_key-")));
  EXPECT_FALSE(blank.contains(QString::fromLatin1(kKey)));
  // After a drop the socket comes back logged in and subscribed unasked.
  okx.dropSockets(OkxSocket::Private, false);
  ASSERT_TRUE(pumpUntil([&] { return !sockets->isConnected(wsKey); }));
  EXPECT_FALSE(adapter->isTradeSocketReady(wsKey));
  for (int i = 0; i < 50 && !adapter->isTradeSocketReady(wsKey); ++i) {
    time.advance(100);
    pumpUntilQuiet([&] { return adapter->isTradeSocketReady(wsKey); });
  }
  EXPECT_TRUE(adapter->isTradeSocketReady(wsKey));
  EXPECT_EQ(account.logins().size(), 2);
  EXPECT_TRUE(pumpUntil([&] {
    return account.privateSubscriptions(okx.latestConnection(OkxSocket::Private)).contains(u"orders:SWAP");
  }));
  expectNoSecretIn();
}

// Any error event is a refusal, 60031 too; a silent login is given 3 s.
// Either way the socket stays not ready and orders go over REST.
TEST_F(OkxFuturesAdapterTest, ALoginThatFailsLeavesOrdersToRest) {
  const struct {
    const char* name;
    std::function<void()> script;
  } cases[] = {{"60031", [&] { account.refuseLogins("60031", "API key doesn't exist."); }},
               {"refused", [&] { account.refuseLogins("60009", "Login failed."); }},
               {"silent", [&] { account.withholdLogins(1); }}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    const OrderAccount one = accountOf(QStringLiteral("id:%1").arg(++n).toLatin1().constData());
    const QString wsKey = run(adapter->warmupConnection(one, OrderMarketType::futures)).value_or(QString());
    EXPECT_FALSE(adapter->isTradeSocketReady(wsKey));
    const int rest = trade.restPlacements();
    EXPECT_TRUE(place(one, order(OrderTypeKind::market, OrderSide::buy, 0.01)).success);
    EXPECT_EQ(trade.restPlacements(), rest + 1);
  }
  EXPECT_TRUE(trade.ops().isEmpty());
  EXPECT_EQ(held(), 3);
}

TEST_F(OkxFuturesAdapterTest, ReplyRules) {
  const struct {
    const char* reply;
    bool success;
    const char* message;
  } cases[] = {
      {R"({"code":"0","data":[{"sCode":"51000","sMsg":"Parameter sz error"}],"msg":"x"})", false, "Parameter sz error"},
      {R"({"data":[{"sCode":"0","sMsg":""}],"msg":"m"})", true, ""},
      {R"({"code":"0","msg":"fine"})", true, "fine"},
      {R"({"code":"0","data":[]})", true, ""},
      {R"({"code":"1","msg":"All operations failed"})", false, "All operations failed"},
      {R"({"msg":"neither"})", false, "neither"},
      {R"("text")", false, "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const Value reply = json(c.reply);
    EXPECT_EQ(adapter->isSuccess(reply), c.success);
    if (*c.message) {
      EXPECT_EQ(adapter->extractMessage(reply), QString::fromUtf8(c.message));
    }
  }
  EXPECT_EQ(adapter->extractResponseId(json(R"({"id":"okx1","op":"order"})")), std::optional<QString>(QStringLiteral("okx1")));
  EXPECT_EQ(adapter->extractResponseId(json(R"({"event":"error","code":"60012"})")), std::nullopt);
  time.advance(1);
  const QString id = okx::makeRequestId(QStringLiteral("okx"));
  EXPECT_EQ(id, QStringLiteral("okx") + QString::number(time.nowMs()) + QString::number(time.nowMs() % 1000));
  EXPECT_EQ(okx::makeRequestId(QStringLiteral("okx")), id + QStringLiteral("n1"));
}

TEST_F(OkxFuturesAdapterTest, ASwapOrderGoesOverTheSocketInWholeContracts) {
  warm(main);
  OrderRequest request = order(OrderTypeKind::limit, OrderSide::buy, 0.025, 100.07);
  request.clientOrderId = QStringLiteral("strat-1_a");
  const OrderResult result = place(main, request);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  ASSERT_EQ(trade.book().count(kKey), 1);
  const QJsonObject held = trade.book().orders(kKey).front();
  EXPECT_EQ(held.value("instId").toString(), QStringLiteral("BTC-USDT-SWAP"));
  EXPECT_EQ(held.value("sz").toString(), QStringLiteral("2"));
  EXPECT_EQ(held.value("px").toString(), QStringLiteral("100"));
  EXPECT_EQ(held.value("clOrdId").toString(), QStringLiteral("strat1a"));
  EXPECT_EQ(held.value("instIdCode").toString(), QStringLiteral("10459"));
  EXPECT_FALSE(held.contains("posSide"));
  EXPECT_EQ(trade.ops(), QList<QString>{QStringLiteral("order")});
  EXPECT_EQ(trade.restPlacements(), 0);
  EXPECT_EQ(result.raw->value("data").asList().front().value("clOrdId").toString(), QStringLiteral("strat1a"));
  // Too small for one contract: refused before anything is sent.
  const OrderResult small = place(main, order(OrderTypeKind::market, OrderSide::buy, 0.005));
  EXPECT_FALSE(small.success);
  EXPECT_EQ(small.message, QStringLiteral("Quantity too small: the OKX minimum is 1.0 contracts (about 0.01 BTC)"));
  EXPECT_EQ(trade.ops().size(), 1);
  expectNoSecretIn();
}

// Whatever befalls the frame, the imitation never holds two orders for one
// request, and the result says what it holds.
TEST_F(OkxFuturesAdapterTest, EachSocketFaultEndsWithAtMostOneOrder) {
  const struct {
    const char* name;
    OkxTradeFault fault;
    bool success;
    int placed;
    const char* message;  // of a failure
  } cases[] = {
      {"answered", OkxTradeFault::none, true, 1, nullptr},
      {"an id-less error first", OkxTradeFault::idlessErrorFirst, true, 1, nullptr},
      {"reply withheld, pushed", OkxTradeFault::withholdReply, true, 1, nullptr},
      {"silent: found by its client id", OkxTradeFault::withholdAll, true, 1, nullptr},
      {"dropped after the frame", OkxTradeFault::dropAfterFrame, true, 1, nullptr},
      {"dropped before the frame", OkxTradeFault::dropBeforeFrame, false, 0,
       "OKX did not confirm order c%1 and it was not resent; check the open orders"},
      {"refused", OkxTradeFault::refuse, false, 0, "Insufficient margin"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderAccount one = accountOf(QStringLiteral("id:%1").arg(++n).toLatin1().constData());
    warm(one);
    trade.faultNextOrder(c.fault, 1, QStringLiteral("51008"), QStringLiteral("Insufficient margin"));
    const int before = held();
    const int rest = trade.restPlacements();
    OrderRequest request = order(OrderTypeKind::market, OrderSide::buy, 0.01);
    request.clientOrderId = QStringLiteral("c%1").arg(n);
    const OrderResult result = place(one, request);
    EXPECT_EQ(result.success, c.success) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(held() - before, c.placed);
    EXPECT_EQ(trade.restPlacements(), rest);
    if (c.message) {
      EXPECT_EQ(result.message, QString::fromUtf8(c.message).arg(n));
    }
  }
  expectNoSecretIn();
}

// Replies that come last first each reach their own order; warm-ups of
// one context run once at a time; requests the adapter cannot take fail
// before anything is sent.
TEST_F(OkxFuturesAdapterTest, RepliesOutOfOrderSharedWarmUpsAndRefusalsBeforeSending) {
  warm(main);
  trade.reverseNextReplies(2);
  OrderRequest first = order(OrderTypeKind::market, OrderSide::buy, 0.01);
  first.clientOrderId = QStringLiteral("first");
  OrderRequest second = order(OrderTypeKind::market, OrderSide::sell, 0.02);
  second.clientOrderId = QStringLiteral("second");
  auto a = launch(adapter->submitOrder(main, first));
  auto b = launch(adapter->submitOrder(main, second));
  runToEnd(a, time, *http);
  runToEnd(b, time, *http);
  const OrderResult ra = resultOf(a), rb = resultOf(b);
  ASSERT_TRUE(ra.success && rb.success);
  EXPECT_EQ(ra.raw->value("data").asList().front().value("clOrdId").toString(), QStringLiteral("first"));
  EXPECT_EQ(rb.raw->value("data").asList().front().value("clOrdId").toString(), QStringLiteral("second"));
  EXPECT_EQ(trade.book().count(kKey), 2);

  const auto configCalls = [&] {
    return std::count_if(okx.signedCalls().cbegin(), okx.signedCalls().cend(),
                         [](const OkxSignedCall& call) { return call.requestPath == u"/api/v5/account/config"; });
  };
  const auto asked = configCalls();
  const int logins = account.logins().size();
  auto w1 = launch(adapter->preloadOrderContext(main, 5, OrderMarketType::futures, QStringLiteral("BTCUSDT")));
  auto w2 = launch(adapter->preloadOrderContext(main, 5, OrderMarketType::futures, QStringLiteral(" btcusdt ")));
  runToEnd(w1, time, *http);
  runToEnd(w2, time, *http);
  EXPECT_EQ(configCalls(), asked + 1);
  EXPECT_EQ(account.logins().size(), logins);

  OrderRequest spot = order(OrderTypeKind::market, OrderSide::buy, 1);
  spot.marketType = OrderMarketType::spot;
  EXPECT_EQ(place(main, spot).message, QStringLiteral("OKX adapter only supports futures requests"));
  OrderRequest unknown = order(OrderTypeKind::market, OrderSide::buy, 2.5);
  unknown.symbol = QStringLiteral("ETH-USDT-SWAP");  // not in the catalog: whole contracts only
  EXPECT_EQ(place(main, unknown).message,
            QStringLiteral("OKX swap orders are counted in whole contracts: raise the quantity or check the contract precision"));
  unknown.quantity = 2;
  ASSERT_TRUE(place(main, unknown).success);
  EXPECT_EQ(trade.book().orders(kKey).back().value("sz").toString(), QStringLiteral("2"));
  EXPECT_EQ(trade.ops().size(), 3);
}

// With the socket not ready the order goes over REST, whose own faults are
// settled the same way.
TEST_F(OkxFuturesAdapterTest, RestPlacementsAndTheirFaults) {
  const struct {
    const char* name;
    std::function<void()> script;
    bool success;
    int placed;
    const char* message;
  } cases[] = {
      {"accepted", [] {}, true, 1, nullptr},
      {"placed, answer dropped", [&] { trade.placeThenAnswer(HttpAnswer::dropped()); }, true, 1, nullptr},
      {"placed, server error", [&] { trade.placeThenAnswer(HttpAnswer::of(502)); }, true, 1, nullptr},
      {"rate limited", [&] { okx.failNext(QStringLiteral("/api/v5/trade/order"), OkxImitation::tooManyRequests()); },
       false, 0, nullptr},
      {"clock skew", [&] { okx.setSkew(31'000); }, false, 0, "Timestamp request expired."},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    okx.setSkew(0);
    c.script();
    const int before = held();
    OrderRequest request = order(OrderTypeKind::market, OrderSide::sell, 0.01);
    request.clientOrderId = QStringLiteral("r%1").arg(++n);
    const OrderResult result = place(main, request);
    EXPECT_EQ(result.success, c.success) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(held() - before, c.placed);
    if (c.message) {
      EXPECT_EQ(result.message, QString::fromUtf8(c.message));
    }
  }
  okx.setSkew(0);
  // The same client id again: OKX's duplicate refusal, settled by the
  // look-up that finds the first.
  OrderRequest again = order(OrderTypeKind::market, OrderSide::sell, 0.01);
  again.clientOrderId = QStringLiteral("r1");
  const int before = held();
  EXPECT_TRUE(place(main, again).success);
  EXPECT_EQ(held(), before);
  EXPECT_TRUE(trade.ops().isEmpty());
}

TEST_F(OkxFuturesAdapterTest, AnAlgoOrderTheSocketLacksGoesOverRestOnce) {
  OrderService& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  warm(main);
  OrderRequest request = order(OrderTypeKind::marketStopLoss, OrderSide::sell, 0.01, std::nullopt,
                               R"({"algoOrderType":"STOP_MARKET"})");
  request.triggerPrice = 95.05;
  request.reduceOnly = true;
  const OrderResult result = place(main, request);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(trade.ops(), QList<QString>{QStringLiteral("order-algo")});
  ASSERT_EQ(trade.book().count(kKey, OkxOrderBook::Kind::algo), 1);
  const QJsonObject held = trade.book().orders(kKey, OkxOrderBook::Kind::algo).front();
  EXPECT_EQ(held.value("ordType").toString(), QStringLiteral("conditional"));
  EXPECT_EQ(held.value("slTriggerPx").toString(), QStringLiteral("95"));
  EXPECT_FALSE(held.value("algoClOrdId").toString().isEmpty());
  // The conditional stop-loss is in the open orders at once.
  ASSERT_EQ(orders.futuresOpenOrders.size(), 1u);
  const Value row = orders.futuresOpenOrders.at(0);
  EXPECT_TRUE(row.value("__localOptimisticSubmit").toBool());
  EXPECT_EQ(row.value("stopLossPrice").toDouble(), 95.0);
  EXPECT_EQ(row.value("algoId").toString(), held.value("algoId").toString());
  EXPECT_EQ(row.value("clientAlgoId").toString(), held.value("algoClOrdId").toString());
}

// The position side follows the account's mode, asked at each warm-up
// and again after OKX refused a side.
TEST_F(OkxFuturesAdapterTest, ThePositionSideFollowsTheModeAskedAgainWhenRefused) {
  const auto configCalls = [&] {
    return std::count_if(okx.signedCalls().cbegin(), okx.signedCalls().cend(),
                         [](const OkxSignedCall& call) { return call.requestPath == u"/api/v5/account/config"; });
  };
  account.setPositionMode(kKey, QStringLiteral("long_short_mode"));
  run(adapter->preloadOrderContext(main, std::nullopt, OrderMarketType::futures, QStringLiteral("btcusdt")));
  EXPECT_EQ(configCalls(), 1);
  OrderRequest close = order(OrderTypeKind::market, OrderSide::buy, 0.01);
  close.reduceOnly = true;
  ASSERT_TRUE(place(main, close).success);
  EXPECT_EQ(trade.book().orders(kKey).back().value("posSide").toString(), QStringLiteral("short"));
  EXPECT_EQ(configCalls(), 1);

  // The mode changes on OKX: the refusal is final, the next order asks.
  account.setPositionMode(kKey, QStringLiteral("net_mode"));
  const OrderResult refused = place(main, order(OrderTypeKind::market, OrderSide::buy, 0.01));
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.message, QStringLiteral("Parameter posSide error"));
  EXPECT_EQ(trade.book().count(kKey), 1);
  ASSERT_TRUE(place(main, order(OrderTypeKind::market, OrderSide::buy, 0.01)).success);
  EXPECT_EQ(configCalls(), 2);
  EXPECT_FALSE(trade.book().orders(kKey).back().contains("posSide"));
  run(adapter->preloadOrderContext(main, std::nullopt, OrderMarketType::futures, QStringLiteral("btcusdt")));
  EXPECT_EQ(configCalls(), 3);
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

class OkxFuturesAmendCancelTest : public OkxFuturesAdapterTest {
 protected:
  // A resting limit order placed over the socket; its open-order row.
  Value restingOrder(const char* clientId) {
    OrderRequest request = order(OrderTypeKind::limit, OrderSide::buy, 0.01, 90);
    request.clientOrderId = QString::fromLatin1(clientId);
    const OrderResult placed = place(main, request);
    EXPECT_TRUE(placed.success);
    const QJsonObject held = trade.book().find(kKey, OkxOrderBook::Kind::order, {}, QString::fromLatin1(clientId)).value_or(QJsonObject());
    return Value::object({{QStringLiteral("symbol"), QStringLiteral("BTC-USDT-SWAP")},
                          {QStringLiteral("orderId"), held.value("ordId").toString()},
                          {QStringLiteral("clientOrderId"), QString::fromLatin1(clientId)},
                          {QStringLiteral("accountKey"), QStringLiteral("id:7")}});
  }
  QString stateOf(const char* clientId) const {
    return trade.book().find(kKey, OkxOrderBook::Kind::order, {}, QString::fromLatin1(clientId))
        .value_or(QJsonObject())
        .value("state")
        .toString();
  }
};

TEST_F(OkxFuturesAmendCancelTest, ALimitPriceAmendGoesOverTheSocketFittedToTheTick) {
  warm(main);
  const Value row = restingOrder("a1");
  const std::optional<LimitOrderAmendAnswer> answer = run(adapter->amendLimitOrderByWs(
      main, {.symbol = QStringLiteral("BTC-USDT-SWAP"), .orderId = row.value("orderId").toString(),
             .clientOrderId = QStringLiteral("a1"), .price = 95.37}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->result.success) << answer->result.message.value_or(QString()).toStdString();
  EXPECT_EQ(answer->delivery, OrderWsDelivery::answered);
  EXPECT_EQ(answer->sentPrice, std::optional<double>(95.3));
  EXPECT_EQ(trade.book().orders(kKey).front().value("px").toString(), QStringLiteral("95.3"));
  EXPECT_EQ(trade.ops(), (QList<QString>{QStringLiteral("order"), QStringLiteral("amend-order")}));
  // An order no longer live: OKX's refusal, and no other road.
  trade.book().setState(kKey, OkxOrderBook::Kind::order, row.value("orderId").toString(), QStringLiteral("filled"));
  const auto refused = run(adapter->amendLimitOrderByWs(
      main, {.symbol = QStringLiteral("BTC-USDT-SWAP"), .orderId = row.value("orderId").toString(), .price = 96}));
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->result.success);
  EXPECT_EQ(refused->delivery, OrderWsDelivery::answered);
  EXPECT_EQ(trade.restPlacements(), 0);
}

// A cancel goes over the socket, over REST when the socket is not ready;
// an order that filled meanwhile is "no longer open", never a success.
TEST_F(OkxFuturesAmendCancelTest, CancelsOverTheSocketAndWhatTheyAnswer) {
  warm(main);
  const struct {
    const char* name;
    std::function<void(const Value& row)> before;
    bool success;
    const char* state;
    const char* message;
  } cases[] = {
      {"open", [](const Value&) {}, true, "canceled", nullptr},
      {"filled meanwhile",
       [&](const Value& row) {
         trade.book().setState(kKey, OkxOrderBook::Kind::order, row.value("orderId").toString(), QStringLiteral("filled"));
       },
       false, "filled", "The order is no longer open (filled or canceled)"},
      {"socket gone: REST", [&](const Value&) { okx.dropSockets(OkxSocket::Private, false); pumpUntil([&] { return !sockets->isConnected(QStringLiteral("order_ws_OKX_futures_id:7")); }); },
       true, "canceled", nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray clientId = "k" + QByteArray::number(++n);
    const Value row = restingOrder(clientId.constData());
    c.before(row);
    const Value answer = run(adapter->cancelOrderByContext(main, row, *service));
    // As the order service reads it: a map whose "success" is not false.
    const bool cancelled = answer.isMap() && answer.size() > 0 &&
                           !(answer.value("success").isBool() && !answer.value("success").toBool());
    EXPECT_EQ(cancelled, c.success) << json::writeText(answer).toStdString();
    EXPECT_EQ(stateOf(clientId.constData()), QString::fromLatin1(c.state));
    if (c.message) {
      EXPECT_EQ(answer.value("message").toString(), QString::fromUtf8(c.message));
    }
  }
  EXPECT_EQ(trade.ops().count(QStringLiteral("cancel-order")), 2);
}

// The order-modification entry points find the order service's swap
// adapter, so they use its logged-in socket; a fresh adapter has none.
TEST_F(OkxFuturesAmendCancelTest, TheEntryPointsReachTheOrderServicesAdapter) {
  warm(main);
  const Value row = restingOrder("e1");
  const QString orderId = row.value("orderId").toString();
  // Not held by the order service: a fresh adapter, not logged in, sends nothing.
  EXPECT_NE(OkxFuturesAdapter::resolveShared(), adapter);
  const Value fresh = run(okx::amendOkxFuturesLimitOrder(QStringLiteral("id:7"), {}, 95, orderId, QStringLiteral("BTC-USDT-SWAP")));
  EXPECT_EQ(fresh.value("success"), Value(false));
  EXPECT_EQ(fresh.value("message").toString(), tr(QStringLiteral("okx_trade_socket_not_ready")));

  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  orders.onInit();
  orders.registerAdapter(adapter, OrderMarketType::futures);
  EXPECT_EQ(OkxFuturesAdapter::resolveShared(), adapter);
  const Value amended = run(okx::amendOkxFuturesLimitOrder(QStringLiteral(" id:7 "), QStringLiteral("e1"), 95.37, orderId,
                                                           QStringLiteral("BTC-USDT-SWAP")));
  EXPECT_EQ(amended.value("success"), Value(true)) << json::writeText(amended).toStdString();
  EXPECT_EQ(trade.book().orders(kKey).front().value("px").toString(), QStringLiteral("95.3"));
  // A blank account key names no socket.
  EXPECT_EQ(run(okx::amendOkxFuturesLimitOrder(QStringLiteral("  "), {}, 96, orderId, QStringLiteral("BTC-USDT-SWAP")))
                .value("success"),
            Value(false));
  // Another exchange's service: nothing is sent.
  UnavailableTradePlatformService htx(QStringLiteral("HTX"), QStringLiteral("_htx"));
  EXPECT_EQ(run(okx::cancelOkxFuturesOrderByContext(main, row, htx)).value("success"), Value(false));
  EXPECT_EQ(run(okx::amendOkxFuturesAttachedTpSlOrderByContext(main, {}, row, orderId, htx, 80, QStringLiteral("BTC-USDT-SWAP"), {}))
                .value("message")
                .toString(),
            tr(QStringLiteral("okx_service_mismatch")));
  EXPECT_EQ(trade.ops().count(QStringLiteral("cancel-order")), 0);
  // Credentials without an account key: the row's account, over its socket.
  const Value cancelled = run(okx::cancelOkxFuturesOrderByContext(accountOf(""), row, *service));
  EXPECT_EQ(cancelled.value("success"), Value(true)) << json::writeText(cancelled).toStdString();
  EXPECT_EQ(stateOf("e1"), QStringLiteral("canceled"));
  EXPECT_EQ(trade.ops().count(QStringLiteral("cancel-order")), 1);
  EXPECT_EQ(trade.restPlacements(), 0);
  orders.onClose();
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

TEST_F(OkxFuturesAdapterTest, TheRegistrationMakesTheSwapAndSpotAdapters) {
  const TradePlatformRegistration registration = OkxService::platformRegistration();
  EXPECT_EQ(registration.platform, QStringLiteral("OKX"));
  EXPECT_EQ(registration.service(), service);
  ASSERT_TRUE(registration.futuresAdapter);
  EXPECT_NE(dynamic_cast<OkxFuturesAdapter*>(registration.futuresAdapter().get()), nullptr);
  ASSERT_TRUE(registration.spotAdapter);
  EXPECT_NE(dynamic_cast<OkxSpotAdapter*>(registration.spotAdapter().get()), nullptr);
}

}  // namespace
}  // namespace kw::test
