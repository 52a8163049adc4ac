#include "exchanges/okx/spot/okx_spot_adapter.h"
#include "exchanges/okx/spot/okx_spot_order_frame.h"

#include "common/utils/utility_service_bridge.h"
#include "common/values/app_constants.h"
#include "foundation/json_writer.h"
#include "services/order/order_service.h"
#include "exchanges/okx/spot/okx_spot_test.h"

#include <gtest/gtest.h>

// OKX spot placement: the argument objects as a table, then the orders
// against the imitation's book, faults included, each time counting what
// the book holds.
namespace kw {
namespace {

using test::HttpAnswer;
using test::OkxImitation;
using test::OkxOrderBook;

OrderRequest spot(OrderSide side, OrderTypeKind type, double quantity, Value extra = Value::map()) {
  return OrderRequest{.platform = QStringLiteral("OKX"), .symbol = QStringLiteral("BTC-USDT"),
                      .side = side, .type = type, .quantity = quantity, .extra = std::move(extra)};
}

Value extras(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

TEST(OkxSpotOrderFrameTest, Arguments) {
  const okx::OkxSpotSymbolMeta meta{QString(), 0.01, 0.0001, 0, 5};
  OrderRequest limit = spot(OrderSide::buy, OrderTypeKind::limit, 0.5);
  limit.price = 100.123;
  limit.clientOrderId = QStringLiteral("my-order_1");
  OrderRequest limitIoc = limit;
  limitIoc.timeInForce = QStringLiteral("IOC");
  OrderRequest marketIoc = spot(OrderSide::sell, OrderTypeKind::market, 0.25);
  marketIoc.timeInForce = QStringLiteral("ioc");
  const Value quote = extras({{QStringLiteral("normalizedFromQuote"), true}, {QStringLiteral("inputQuantity"), 25}});
  OrderRequest quoteWithTp = spot(OrderSide::buy, OrderTypeKind::market, 0.2, quote.shallowCopy());
  quoteWithTp.extra.insert(QStringLiteral("tp_trigger_price"), 130);
  OrderRequest bracket = limit;
  bracket.extra = extras({{QStringLiteral("tp_trigger_price"), 110}, {QStringLiteral("slTriggerPx"), 90}});
  OrderRequest oco = spot(OrderSide::buy, OrderTypeKind::marketStopLoss, 0.1,
                          extras({{QStringLiteral("okxOrderKind"), QStringLiteral("oco")},
                                  {QStringLiteral("tp_trigger_price"), 110},
                                  {QStringLiteral("sl_trigger_price"), 90}}));
  oco.triggerPrice = 100;
  OrderRequest plan = spot(OrderSide::sell, OrderTypeKind::marketStopLoss, 0.1,
                           extras({{QStringLiteral("okxOrderKind"), QStringLiteral("PLAN")},
                                   {QStringLiteral("triggerPriceType"), QStringLiteral("MARK")}}));
  plan.triggerPrice = 95.5;
  struct Case {
    const char* name;
    OrderRequest request;
    const char* argument;
  };
  const Case cases[] = {
      {"limit floored to the tick, client id cleaned", limit,
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"limit","sz":"0.5","px":"100.12","clOrdId":"myorder1"})"},
      {"limit IOC", limitIoc,
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"ioc","sz":"0.5","px":"100.12","clOrdId":"myorder1"})"},
      {"a market order stays one whatever its time in force", marketIoc,
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"sell","ordType":"market","sz":"0.25","clOrdId":"okxs1"})"},
      {"quote-sized market buy", spot(OrderSide::buy, OrderTypeKind::market, 0.2, quote),
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"market","sz":"25","tgtCcy":"quote_ccy","clOrdId":"okxs1"})"},
      {"with a take-profit the base size goes", quoteWithTp,
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"market","sz":"0.2","tgtCcy":"base_ccy",)"
       R"("attachAlgoOrds":[{"tpTriggerPx":"130","tpOrdPx":"-1","tpOrdKind":"condition","tpTriggerPxType":"last",)"
       R"("attachAlgoClOrdId":"okxs1att"}],"clOrdId":"okxs1"})"},
      {"attached legs", bracket,
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"limit","sz":"0.5","px":"100.12",)"
       R"("attachAlgoOrds":[{"tpTriggerPx":"110","tpOrdPx":"-1","tpOrdKind":"condition","tpTriggerPxType":"last",)"
       R"("slTriggerPx":"90","slOrdPx":"-1","slTriggerPxType":"last","attachAlgoClOrdId":"myorder1att"}],"clOrdId":"myorder1"})"},
      {"an OCO buy's stop-loss is the higher price", oco,
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"oco","sz":"0.1","tgtCcy":"base_ccy",)"
       R"("tpTriggerPx":"90","tpOrdPx":"-1","tpTriggerPxType":"last","slTriggerPx":"110","slOrdPx":"-1",)"
       R"("slTriggerPxType":"last","algoClOrdId":"okxs1"})"},
      {"a plan order is a trigger order at market", plan,
       R"({"instId":"BTC-USDT","tdMode":"cash","side":"sell","ordType":"trigger","sz":"0.1","triggerPx":"95.5",)"
       R"("orderPx":"-1","triggerPxType":"mark","algoClOrdId":"okxs1"})"},
  };
  for (const Case& c : cases) {
    const Value argument = okx::buildSpotOrderArgument(okx::applySpotSymbolMeta(meta, c.request), QStringLiteral("okxs1"));
    EXPECT_EQ(json::writeText(argument).toStdString(), std::string(c.argument)) << c.name;
  }
}

TEST(OkxSpotOrderFrameTest, Refusals) {
  Translations::instance().reset();
  Translation::ensureRegistered();
  OrderRequest noPrice = spot(OrderSide::buy, OrderTypeKind::limit, 1);
  OrderRequest noTrigger = spot(OrderSide::buy, OrderTypeKind::marketStopLoss, 1);
  OrderRequest halfOco = noTrigger;
  halfOco.triggerPrice = 100;
  halfOco.extra = extras({{QStringLiteral("okxOrderKind"), QStringLiteral("OCO")}, {QStringLiteral("tpTriggerPx"), 110}});
  OrderRequest wrongSides = spot(OrderSide::buy, OrderTypeKind::market, 1,
                                 extras({{QStringLiteral("tp_trigger_price"), 90}, {QStringLiteral("sl_trigger_price"), 110}}));
  OrderRequest wrongSell = wrongSides;
  wrongSell.side = OrderSide::sell;
  wrongSell.extra = extras({{QStringLiteral("tp_trigger_price"), 110}, {QStringLiteral("sl_trigger_price"), 90}});
  struct Case {
    OrderRequest request;
    const char* message;
  };
  const Case cases[] = {
      {noPrice, "Limit order is missing a valid order price"},
      {noTrigger, "Take profit / stop loss order is missing a valid trigger price"},
      {halfOco, "An OKX OCO order needs both its take profit and its stop loss"},
      {wrongSides, "A buy order's take profit (90) must be above its stop loss (110)"},
      {wrongSell, "A sell order's take profit (110) must be below its stop loss (90)"},
  };
  for (const Case& c : cases) {
    try {
      okx::buildSpotOrderArgument(c.request, QStringLiteral("okxs1"));
      ADD_FAILURE() << "built: " << c.message;
    } catch (const Error& error) {
      EXPECT_EQ(error.text(), QString::fromUtf8(c.message));
    }
  }
  Translations::instance().reset();
}

using OkxSpotPlacementTest = test::OkxSpotAdapterTest;

TEST_F(OkxSpotPlacementTest, OrdersReachTheBookOnceAndShowAtOnce) {
  OrderRequest limit = spot(OrderSide::buy, OrderTypeKind::limit, 0.0157);
  limit.symbol = QStringLiteral("btcusdt");
  limit.price = 65012.37;
  const OrderResult placed = submit(limit);
  ASSERT_TRUE(placed.success) << placed.message.value_or(QString()).toStdString();
  ASSERT_EQ(book.count(kKey), 1);
  const QJsonObject held = book.orders(kKey).front();
  EXPECT_EQ(held.value("instId").toString(), u"BTC-USDT");
  EXPECT_EQ(held.value("px").toString(), u"65012.3");
  EXPECT_EQ(held.value("sz").toString(), u"0.015");
  const QString clientId = held.value("clOrdId").toString();
  EXPECT_TRUE(clientId.startsWith(u"okxs")) << clientId.toStdString();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].first, u"id:1");
  EXPECT_EQ(rows[0].second.value("orderId").toString(), held.value("ordId").toString());
  EXPECT_EQ(rows[0].second.value("clientOrderId").toString(), clientId);
  EXPECT_EQ(rows[0].second.value("type").toString(), u"LIMIT");

  // An OCO goes as an algo order, without the blank fields.
  OrderRequest oco = spot(OrderSide::sell, OrderTypeKind::limitStopLoss, 0.02,
                          extras({{QStringLiteral("okxOrderKind"), QStringLiteral("OCO")},
                                  {QStringLiteral("tp_trigger_price"), 70000},
                                  {QStringLiteral("sl_trigger_price"), 60000},
                                  {QStringLiteral("clientAlgoId"), QStringLiteral("bracket-7")}}));
  oco.price = 64000;
  oco.triggerPrice = 65000;
  ASSERT_TRUE(submit(oco).success);
  ASSERT_EQ(book.count(kKey, OkxOrderBook::Kind::algo), 1);
  const QJsonObject algo = book.orders(kKey, OkxOrderBook::Kind::algo).front();
  EXPECT_EQ(algo.value("algoClOrdId").toString(), u"bracket7");
  EXPECT_EQ(algo.value("tpTriggerPx").toString(), u"70000");
  EXPECT_EQ(algo.value("slOrdPx").toString(), u"64000");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].second.value("isAlgo"), Value(true));
  EXPECT_EQ(rows[1].second.value("orderId").toString(), algo.value("algoId").toString());
}

TEST_F(OkxSpotPlacementTest, RefusedBeforeAnythingIsSent) {
  OrderRequest futures = spot(OrderSide::buy, OrderTypeKind::market, 1);
  futures.marketType = OrderMarketType::futures;
  const Value quote = extras({{QStringLiteral("normalizedFromQuote"), true}, {QStringLiteral("inputQuantity"), 4}});
  struct Case {
    OrderRequest request;
    const char* message;
  };
  const Case cases[] = {
      {futures, "OKX adapter only supports spot requests"},
      {spot(OrderSide::buy, OrderTypeKind::market, 0.0057), "Quantity precision is invalid, please adjust the order quantity"},
      {spot(OrderSide::buy, OrderTypeKind::market, 0.02, quote), "Notional is below the minimum order amount 5 (current 4)"},
      {spot(OrderSide::buy, OrderTypeKind::limit, 0.02), "Limit order is missing a valid order price"},
  };
  for (const Case& c : cases) {
    const OrderResult result = submit(c.request);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.value_or(QString()), QString::fromUtf8(c.message));
  }
  EXPECT_EQ(posts(), 0);
  EXPECT_TRUE(rows.empty());
}

TEST_F(OkxSpotPlacementTest, ALostOrRefusedAnswerIsSettledByTheClientIdNeverByASecondOrder) {
  struct Case {
    const char* name;
    std::function<void(const QString& clientId)> fault;
    bool success;
    int added;  // orders the submit added to the book
    const char* message;
  };
  const Case cases[] = {
      {"placed, answer dropped", [this](const QString&) { trade.placeThenAnswer(HttpAnswer::dropped()); }, true, 1, ""},
      {"dropped before it was placed",
       [this](const QString&) { okx.failNext(QStringLiteral("/api/v5/trade/order"), HttpAnswer::dropped()); }, false, 0,
       "OKX did not confirm spot order cid@ and it was not resent; check the open orders"},
      // The HTTP client's own resend of an order OKX took meets this.
      {"already held under its client id",
       [this](const QString& clientId) {
         book.place(kKey, {{"instId", "BTC-USDT"}, {"clOrdId", clientId}, {"side", "buy"}, {"ordType", "limit"},
                           {"sz", "0.020"}, {"px", "60000"}},
                    OkxOrderBook::Kind::order, 0);
       },
       true, 0, ""},
      // The trader's earlier order under the same client id is another order.
      {"held by another order under its client id",
       [this](const QString& clientId) {
         book.place(kKey, {{"instId", "BTC-USDT"}, {"clOrdId", clientId}, {"side", "buy"}, {"ordType", "limit"},
                           {"sz", "0.02"}, {"px", "59000"}},
                    OkxOrderBook::Kind::order, 0);
       },
       false, 0, "The exchange holds another order under client id cid@; this order was not placed"},
      {"rate limit", [this](const QString&) { okx.failNext(QStringLiteral("/api/v5/trade/order"), OkxImitation::tooManyRequests()); },
       false, 0, "Too Many Requests"},
      {"clock skew", [this](const QString&) { okx.setSkew(60'000); }, false, 0, "Timestamp request expired"},
  };
  int round = 0;
  for (const Case& c : cases) {
    const QString clientId = QStringLiteral("c") + QString::number(++round);
    okx.setSkew(0);
    c.fault(clientId);
    const int before = book.count(kKey);
    OrderRequest limit = spot(OrderSide::buy, OrderTypeKind::limit, 0.02);
    limit.price = 60000;
    limit.clientOrderId = clientId;
    const OrderResult result = submit(limit);
    EXPECT_EQ(result.success, c.success) << c.name << " " << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(book.count(kKey) - before, c.added) << c.name;
    if (!c.success) {
      EXPECT_TRUE(result.message.value_or(QString()).contains(QString::fromUtf8(c.message).replace(QStringLiteral("cid@"), clientId)))
          << c.name << ": " << result.message.value_or(QString()).toStdString();
    }
  }
  // An algo order's lost answer is settled by its algo client id.
  okx.setSkew(0);
  trade.placeThenAnswer(HttpAnswer::dropped());
  OrderRequest trigger = spot(OrderSide::sell, OrderTypeKind::marketStopLoss, 0.02);
  trigger.triggerPrice = 58000;
  const OrderResult settled = submit(trigger);
  EXPECT_TRUE(settled.success) << settled.message.value_or(QString()).toStdString();
  ASSERT_EQ(book.count(kKey, OkxOrderBook::Kind::algo), 1);
  EXPECT_EQ(rows.back().second.value("algoId").toString(),
            book.orders(kKey, OkxOrderBook::Kind::algo).front().value("algoId").toString());
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The order service reaching the adapter it holds for OKX spot: the
// account's credentials to the signed POST, the row into its open orders.
TEST_F(OkxSpotPlacementTest, ThroughTheOrderService) {
  AppConstants::apiAccount().assign({Value::object({{QStringLiteral("id"), 1},
                                                    {QStringLiteral("platform"), QStringLiteral("OKX")},
                                                    {QStringLiteral("apiKey"), QString::fromLatin1(kKey)},
                                                    {QStringLiteral("apiSecret"), QString::fromLatin1(kSecret)},
                                                    {QStringLiteral("apiPassphrase"), QString::fromLatin1(kPass)}})});
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  orders.onInit();
  adapter->setOptimisticRowSink({});
  orders.registerAdapter(adapter, OrderMarketType::spot);
  EXPECT_EQ(OkxSpotAdapter::resolveShared(), adapter);
  OrderRequest limit = spot(OrderSide::sell, OrderTypeKind::limit, 0.02);
  limit.price = 70000;
  const OrderResult result = run(orders.submitOrderByAccountKey(QStringLiteral("id:1"), limit));
  EXPECT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(book.count(kKey), 1);
  ASSERT_EQ(orders.spotOpenOrders.items().size(), 1u);
  EXPECT_EQ(orders.spotOpenOrders.items().front().value("ordId").toString(),
            book.orders(kKey).front().value("ordId").toString());
  orders.onClose();
  AppConstants::apiAccount().clear();
}

}  // namespace
}  // namespace kw
