#include "exchanges/bybit/bybit_account_test.h"
#include "exchanges/bybit/spot/bybit_spot_adapter.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "support/bybit/bybit_imitation_trade.h"

#include <gtest/gtest.h>

// The spot adapter against the imitation's trade socket and order book,
// with the rules of the settings' spot catalog.
namespace kw::test {
namespace {

class BybitSpotAdapterTest : public BybitAccountTest {
 protected:
  void SetUp() override {
    BybitAccountTest::SetUp();
    setCatalog("5");
    adapter = std::make_unique<BybitSpotAdapter>(*sockets);
  }
  void TearDown() override {
    run(sockets->closeAll());
    adapter.reset();
    expectNoSecretIn(texts);
    BybitAccountTest::TearDown();
  }
  void setCatalog(const char* minOrderAmt) {
    config->spotSymbolCatalog().assign({Value::object(
        {{QStringLiteral("platform"), "ByBit"},
         {QStringLiteral("symbol"), "BTCUSDT"},
         {QStringLiteral("extra"),
          Value::object({{QStringLiteral("lotSizeFilter"),
                          Value::object({{QStringLiteral("basePrecision"), "0.0001"},
                                         {QStringLiteral("minOrderAmt"), minOrderAmt}})},
                         {QStringLiteral("priceFilter"), Value::object({{QStringLiteral("tickSize"), "0.01"}})}})}})});
  }

  static OrderRequest order(OrderTypeKind type, OrderSide side, double quantity, const char* extra = "{}") {
    return OrderRequest{.platform = "ByBit", .symbol = "BTCUSDT", .side = side, .type = type, .quantity = quantity,
                        .extra = json::parseText(QString::fromUtf8(extra)).value};
  }
  OrderResult submit(const OrderRequest& request) {
    OrderResult result = run(adapter->submitOrder(orderAccount, request));
    texts << result.message.value_or(QString()) << (result.raw ? json::writeText(*result.raw) : QString());
    return result;
  }
  Value cancel(const Value& row) {
    Value result = run(adapter->cancelOrderByContext(orderAccount, row, *service));
    texts << json::writeText(result);
    return result;
  }
  // The order object of every "order.create" frame the socket received.
  QList<Value> createdArgs() const {
    QList<Value> out;
    for (const QByteArray& text : trade.opFrames()) {
      const Value frame = json::parse(text).value;
      if (frame.value("op") == Value("order.create")) out.append(frame.value("args").asList().at(0));
    }
    return out;
  }
  qsizetype lookUps() const {
    return std::count_if(bybit.signedCalls().begin(), bybit.signedCalls().end(),
                         [](const BybitSignedCall& c) { return c.path == u"/v5/order/realtime"; });
  }

  OrderAccount orderAccount{QStringLiteral("ByBit"), key, secret, {}, QStringLiteral("acct-1")};
  BybitTradeImitation trade{bybit, account};
  std::unique_ptr<BybitSpotAdapter> adapter;
  QStringList texts;
};

TEST_F(BybitSpotAdapterTest, OrdersGoFlooredOverOneLoggedInSocketAndAreHeldOnce) {
  EXPECT_EQ(run(adapter->warmupConnection(orderAccount, OrderMarketType::spot)), u"order_ws_ByBit_spot_acct-1");
  EXPECT_TRUE(adapter->isTradeSocketReady(orderAccount));

  const OrderResult quote = submit(order(OrderTypeKind::market, OrderSide::buy, 0.00123456,
                                         R"({"normalizedFromQuote": true, "normalizedOriginalQuantity": 50})"));
  ASSERT_TRUE(quote.success) << quote.message.value_or(QString()).toStdString();
  EXPECT_EQ(quote.platform, u"ByBit");
  EXPECT_TRUE(quote.requestId.startsWith(u"bybits"));
  OrderRequest limit = order(OrderTypeKind::limit, OrderSide::sell, 0.123456, R"({"tp_trigger_price": 90.129})");
  limit.price = 100.129;
  limit.clientOrderId = QStringLiteral("kw-own-1");
  const OrderResult placed = submit(limit);
  ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();

  const QList<Value> args = createdArgs();
  ASSERT_EQ(args.size(), 2);
  EXPECT_EQ(args[0].value("qty"), Value("50"));
  EXPECT_EQ(args[0].value("marketUnit"), Value("quoteCoin"));
  // Without a client id of its own the order carries its request id.
  EXPECT_EQ(args[0].value("orderLinkId"), Value(quote.requestId));
  EXPECT_EQ(trade.countByLinkId(kKey, quote.requestId), 1);
  EXPECT_EQ(args[1].value("qty"), Value("0.1234"));
  EXPECT_EQ(args[1].value("price"), Value("100.12"));
  EXPECT_EQ(args[1].value("takeProfit"), Value("90.129"));
  EXPECT_EQ(args[1].value("orderLinkId"), Value("kw-own-1"));
  EXPECT_EQ(trade.countByLinkId(kKey, QStringLiteral("kw-own-1")), 1);
  EXPECT_EQ(trade.logins(), 1);
  // Each order names where its rules came from.
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Spot][meta] requestId=") + quote.requestId).indexOf(u"source=catalog"), -1);
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Spot][meta] requestId=") + placed.requestId).indexOf(u"source=cache"), -1);

  // Another market is refused before anything is sent.
  OrderRequest futures = limit;
  futures.marketType = OrderMarketType::futures;
  EXPECT_EQ(submit(futures).message, u"Bybit adapter only supports spot requests");
  EXPECT_EQ(createdArgs().size(), 2);
}

TEST_F(BybitSpotAdapterTest, AnOrderBelowTheMinimumOrderValueIsRefusedBeforeAnythingIsSent) {
  const auto limitAt = [](double quantity, double price) {
    OrderRequest request = order(OrderTypeKind::limit, OrderSide::buy, quantity);
    request.price = price;
    return request;
  };
  const struct {
    const char* what;
    OrderRequest request;
    const char* refusal;  // none: placed
  } cases[] = {
      {"quote buy below", order(OrderTypeKind::market, OrderSide::buy, 0.0001, R"({"normalizedFromQuote": true, "inputQuantity": 4})"),
       "Notional is below the minimum order amount 5 (current 4)"},
      {"quote buy at the minimum", order(OrderTypeKind::market, OrderSide::buy, 0.0001,
                                         R"({"normalizedFromQuote": true, "inputQuantity": 5})"),
       nullptr},
      {"limit below", limitAt(0.0499, 100), "Notional is below the minimum order amount 5 (current 4.99)"},
      {"limit at the minimum", limitAt(0.05, 100), nullptr},
      {"market without a price", order(OrderTypeKind::market, OrderSide::sell, 0.0001), nullptr},
      {"limit without a price", limitAt(0.01, 0), "Bybit spot limit order is missing its price"},
      {"no quantity", order(OrderTypeKind::market, OrderSide::sell, 0), "Quantity precision is invalid, please adjust the order quantity"},
  };
  qsizetype sent = 0;
  for (const auto& c : cases) {
    const OrderResult result = submit(c.request);
    EXPECT_EQ(result.success, c.refusal == nullptr) << c.what << ": " << result.message.value_or(QString()).toStdString();
    if (c.refusal) {
      EXPECT_EQ(result.message, QString::fromUtf8(c.refusal)) << c.what;
    } else {
      ++sent;
    }
    EXPECT_EQ(createdArgs().size(), sent) << c.what;
  }
}

TEST_F(BybitSpotAdapterTest, ARefusedConditionalOrderIsResentOnceWithTheDirectionBybitNames) {
  OrderRequest stop = order(OrderTypeKind::marketStopLoss, OrderSide::buy, 0.1, R"({"bybitSpotOrderFilter": "tpslOrder"})");
  stop.triggerPrice = 100.129;
  trade.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::refuse, 1, 170310,
                    QStringLiteral("Trigger price invalid, expect Rising"));
  const OrderResult resent = submit(stop);
  ASSERT_TRUE(resent.success) << resent.message.value_or(QString()).toStdString();
  QList<Value> args = createdArgs();
  ASSERT_EQ(args.size(), 2);
  EXPECT_FALSE(args[0].contains(QStringLiteral("triggerDirection")));
  EXPECT_EQ(args[1].value("triggerDirection"), Value(1));
  EXPECT_EQ(args[1].value("orderFilter"), Value("tpslOrder"));
  EXPECT_EQ(args[1].value("triggerPrice"), Value("100.12"));
  EXPECT_EQ(args[1].value("orderLinkId"), args[0].value("orderLinkId"));
  EXPECT_EQ(json::parse(trade.opFrames().back()).value.value("reqId"), Value(resent.requestId + QStringLiteral("_retry1")));
  EXPECT_EQ(trade.countByLinkId(kKey, resent.requestId), 1);

  // A refusal of the account is Bybit's last word, whatever it names.
  trade.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::refuse, 1, 170131,
                    QStringLiteral("Insufficient balance, expect rising"));
  const OrderResult refused = submit(stop);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.message, u"Bybit error: 170131 Insufficient balance, expect rising");
  ASSERT_TRUE(refused.raw);
  EXPECT_EQ(refused.raw->value("retCode"), Value(170131));
  EXPECT_EQ(createdArgs().size(), 3);
}

// Once a frame left, a missing reply is settled by the order's link id:
// the book never holds two orders of one request, and each result says
// what it holds.
TEST_F(BybitSpotAdapterTest, ASentOrderWithoutAReplyIsLookedUpAndNeverSentTwice) {
  const struct {
    const char* what;
    BybitTradeFault fault;
    int held;
  } cases[] = {
      {"dropped before the frame was read", BybitTradeFault::dropBeforeFrame, 0},
      {"dropped after the order was taken", BybitTradeFault::dropAfterFrame, 1},
      {"reply withheld past 8 s", BybitTradeFault::withholdReply, 1},
      {"reply without its id", BybitTradeFault::idlessReply, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OrderRequest request = order(OrderTypeKind::limit, OrderSide::buy, 0.01);
    request.price = 1000;
    request.clientOrderId = QStringLiteral("kw-fault-%1").arg(++n);
    const qsizetype framesBefore = createdArgs().size();
    const qsizetype lookUpsBefore = lookUps();
    trade.faultNextOp(QStringLiteral("order.create"), c.fault);
    const OrderResult result = submit(request);
    EXPECT_EQ(createdArgs().size(), framesBefore + 1);
    EXPECT_EQ(trade.countByLinkId(kKey, *request.clientOrderId), c.held);
    EXPECT_EQ(result.success, c.held == 1) << result.message.value_or(QString()).toStdString();
    EXPECT_GT(lookUps(), lookUpsBefore);
    if (c.held == 1) {
      ASSERT_TRUE(result.raw);
      EXPECT_EQ(result.raw->value("orderLinkId"), Value(*request.clientOrderId));
    } else {
      EXPECT_NE(result.message.value_or(QString()).indexOf(*request.clientOrderId), -1);
    }
  }
  // The caller's own resend of a link id Bybit holds is the order it holds.
  OrderRequest again = order(OrderTypeKind::limit, OrderSide::buy, 0.01);
  again.price = 1000;
  again.clientOrderId = QStringLiteral("kw-fault-2");
  const OrderResult resend = submit(again);
  EXPECT_TRUE(resend.success) << resend.message.value_or(QString()).toStdString();
  EXPECT_EQ(trade.countByLinkId(kKey, QStringLiteral("kw-fault-2")), 1);
}

TEST_F(BybitSpotAdapterTest, CancelsGoOverTheSocketWithTheFilterOfAConditionalOrder) {
  OrderRequest limit = order(OrderTypeKind::limit, OrderSide::buy, 0.01);
  limit.price = 1000;
  limit.clientOrderId = QStringLiteral("kw-c1");
  ASSERT_TRUE(submit(limit).success);
  const Value canceled = cancel(Value::object({{QStringLiteral("symbol"), " btcusdt "},
                                               {QStringLiteral("clientOrderId"), "kw-c1"},
                                               {QStringLiteral("orderFilter"), "StopOrder"}}));
  EXPECT_EQ(canceled.value("success"), Value(true)) << canceled.debugString().toStdString();
  EXPECT_EQ(trade.orderByLinkId(kKey, QStringLiteral("kw-c1"))->value("orderStatus").toString(), u"Cancelled");
  Value frame = json::parse(trade.opFrames().back()).value;
  EXPECT_EQ(frame.value("args").asList().at(0),
            json::parseText(QStringLiteral(R"({"category":"spot","symbol":"BTCUSDT","orderLinkId":"kw-c1"})")).value);

  OrderRequest stop = order(OrderTypeKind::marketStopLoss, OrderSide::sell, 0.01);
  stop.triggerPrice = 900;
  stop.clientOrderId = QStringLiteral("kw-c2");
  ASSERT_TRUE(submit(stop).success);
  cancel(Value::object({{QStringLiteral("symbol"), "BTCUSDT"}, {QStringLiteral("clientOrderId"), "kw-c2"},
                        {QStringLiteral("isPlan"), true}, {QStringLiteral("planType"), "STOP_LOSS"}}));
  frame = json::parse(trade.opFrames().back()).value;
  EXPECT_EQ(frame.value("args").asList().at(0).value("orderFilter"), Value("tpslOrder"));

  // Bybit's refusal, a silent socket and another exchange's service.
  const Value gone = cancel(Value::object({{QStringLiteral("symbol"), "BTCUSDT"}, {QStringLiteral("orderId"), "none"}}));
  EXPECT_EQ(gone.value("success"), Value(false));
  EXPECT_TRUE(gone.value("raw").isMap());
  // Without a reply the look-up decides: an order Bybit does not list is
  // unconfirmed, never cancelled a second time.
  trade.faultNextOp(QStringLiteral("order.cancel"), BybitTradeFault::withholdReply);
  const qsizetype framesBefore = trade.opFrames().size();
  const Value silent = cancel(Value::object({{QStringLiteral("symbol"), "BTCUSDT"}, {QStringLiteral("orderId"), "x"}}));
  EXPECT_EQ(silent.value("message"),
            Value("Bybit did not confirm the cancel of order x and it was not sent again; check the open orders"));
  EXPECT_EQ(silent.value("cancelSettled"), Value("unknown"));
  EXPECT_EQ(trade.opFrames().size(), framesBefore + 1);
  UnavailableTradePlatformService other(QStringLiteral("OKX"), QStringLiteral("_okx"));
  EXPECT_EQ(run(adapter->cancelOrderByContext(orderAccount, Value::map(), other)).value("message"),
            Value("Bybit service type mismatch"));
  EXPECT_EQ(cancel(Value::object({{QStringLiteral("symbol"), "BTCUSDT"}})).value("message"),
            Value("Missing order identifier"));
}

TEST_F(BybitSpotAdapterTest, RulesAreCachedUntilTheCatalogIsLoadedAgain) {
  QString source;
  EXPECT_EQ(adapter->symbolMeta(QStringLiteral("btcusdt"), &source)->minNotional, 5.0);
  EXPECT_EQ(source, u"catalog");
  EXPECT_EQ(adapter->symbolMeta(QStringLiteral("BTCUSDT"), &source)->minNotional, 5.0);
  EXPECT_EQ(source, u"cache");
  setCatalog("10");
  EXPECT_EQ(adapter->symbolMeta(QStringLiteral("BTCUSDT"), &source)->minNotional, 10.0);
  EXPECT_EQ(source, u"catalog");
  EXPECT_FALSE(adapter->symbolMeta(QStringLiteral("ETHUSDT"), &source));
  EXPECT_EQ(source, u"none");
  // A preload opens the socket and reads the symbol's rules ahead of the
  // first order.
  setCatalog("7");
  run(adapter->preloadOrderContext(orderAccount, std::nullopt, OrderMarketType::spot, QStringLiteral(" btcusdt ")));
  EXPECT_TRUE(adapter->isTradeSocketReady(orderAccount));
  EXPECT_EQ(adapter->symbolMeta(QStringLiteral("BTCUSDT"), &source)->minNotional, 7.0);
  EXPECT_EQ(source, u"cache");
}

}  // namespace
}  // namespace kw::test

namespace kw::test {
namespace {

TEST_F(BybitSpotAdapterTest, StartUpRegistersTheSpotAdapter) {
  const TradePlatformRegistration registration = ByBitService::platformRegistration();
  ASSERT_TRUE(registration.spotAdapter);
  EXPECT_TRUE(std::dynamic_pointer_cast<BybitSpotAdapter>(registration.spotAdapter()));
}

}  // namespace
}  // namespace kw::test
