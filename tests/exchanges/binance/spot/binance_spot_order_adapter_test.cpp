#include "exchanges/binance/spot/binance_spot_order_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/spot/binance_spot_order_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "services/order/order_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/transport/web_socket_service.h"
#include "foundation/diagnostics.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::BinanceOrderFault;
using test::HttpAnswer;

const QByteArray kKey = test::kSpotTestKey;

OrderRequest spot(OrderTypeKind type, OrderSide side, double quantity) {
  return OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                      .marketType = OrderMarketType::spot, .side = side, .type = type, .quantity = quantity};
}

class BinanceSpotOrderAdapterTest : public test::BinanceSpotOrderTest {
 protected:
  int restPosts() const { return signedCallsTo("POST", QStringLiteral("/api/v3/order")); }
};

TEST_F(BinanceSpotOrderAdapterTest, OrdersReachTheExchangeSignedWithTheirDocumentedParameters) {
  OrderRequest limit = spot(OrderTypeKind::limit, OrderSide::buy, 0.5);
  limit.price = 25000.5;
  limit.clientOrderId = QStringLiteral("my order #1");
  OrderRequest quote = spot(OrderTypeKind::market, OrderSide::buy, 0.004);
  quote.extra = Value::object({{QStringLiteral("normalizedFromQuote"), true},
                               {QStringLiteral("normalizedOriginalQuantity"), 100.129}});
  OrderRequest stopLimit = spot(OrderTypeKind::limitStopLoss, OrderSide::sell, 0.25);
  stopLimit.price = 109;
  stopLimit.triggerPrice = 110;
  stopLimit.referencePrice = 100;
  struct Case {
    OrderRequest request;
    const char *type, *quantity, *quoteOrderQty, *price, *stopPrice;
  } cases[] = {
      {limit, "LIMIT", "0.5", "", "25000.5", ""},
      {quote, "MARKET", "", "100.129", "", ""},
      {stopLimit, "TAKE_PROFIT_LIMIT", "0.25", "", "109", "110"},
  };
  for (const Case& c : cases) {
    const qsizetype before = book().size();
    const OrderResult result = submitOnSocket(c.request);
    ASSERT_TRUE(result.success) << c.type << ' ' << result.message.value_or(QString()).toStdString();
    ASSERT_EQ(book().size(), before + 1) << c.type;
    // A copy: book() hands out a fresh list, which ends with this statement.
    const test::BinanceOrder placed = book().back();
    EXPECT_EQ(placed.type, QLatin1String(c.type));
    EXPECT_EQ(placed.quantity, QLatin1String(c.quantity)) << c.type;
    EXPECT_EQ(placed.quoteOrderQty, QLatin1String(c.quoteOrderQty)) << c.type;
    EXPECT_EQ(placed.price, QLatin1String(c.price)) << c.type;
    EXPECT_EQ(placed.stopPrice, QLatin1String(c.stopPrice)) << c.type;
    EXPECT_FALSE(placed.clientOrderId.isEmpty());
  }
  EXPECT_EQ(book().front().clientOrderId, QStringLiteral("myorder1"));
  EXPECT_EQ(restPosts(), 0);
}

// Once the frame reached the socket the order may exist: it is looked up by
// its client id, never sent again.
TEST_F(BinanceSpotOrderAdapterTest, AnUnansweredFrameIsSettledByLookUpAndNeverPlacedTwice) {
  struct Case {
    BinanceOrderFault fault;
    bool placed;
  } cases[] = {
      {BinanceOrderFault::placeThenDrop, true},   {BinanceOrderFault::dropUnplaced, false},
      {BinanceOrderFault::placeThenSilent, true}, {BinanceOrderFault::silentUnplaced, false},
      {BinanceOrderFault::placeThenMalformed, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    OrderRequest request = spot(OrderTypeKind::limit, OrderSide::buy, 1);
    request.price = 100;
    request.clientOrderId = QStringLiteral("fault-%1").arg(++n);
    const qsizetype before = book().size();
    binance.faultNextOrder(c.fault);
    const OrderResult result = submitOnSocket(request, true);
    EXPECT_EQ(book().size(), before + (c.placed ? 1 : 0)) << n;
    EXPECT_EQ(result.success, c.placed) << n;
    if (c.placed) {
      ASSERT_TRUE(result.raw.has_value());
      EXPECT_EQ(result.raw->value(QStringLiteral("clientOrderId")).toString(), *request.clientOrderId);
    } else {
      EXPECT_EQ(result.message, tr(QStringLiteral("binance_order_unconfirmed_not_resent"),
                                   {{QStringLiteral("clientOrderId"), *request.clientOrderId}}));
    }
  }
  EXPECT_EQ(restPosts(), 0);
}

TEST_F(BinanceSpotOrderAdapterTest, RepliesOutOfOrderEachSettleTheirOwnOrder) {
  binance.faultNextOrder(BinanceOrderFault::placeThenHold, 2);
  OrderRequest a = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  a.price = 100;
  a.clientOrderId = QStringLiteral("first");
  const OrderRequest b = a.copyWith({.price = 99, .clientOrderId = QStringLiteral("second")});
  auto first = test::launch(adapter.submitOrder(account, a));
  auto second = test::launch(adapter.submitOrder(account, b));
  ASSERT_TRUE(test::pumpUntil([&] { return book().size() == 2; }));
  EXPECT_EQ(binance.releaseHeldReplies(true), 2);
  ASSERT_TRUE(test::pumpUntil([&] { return first->done && second->done; }));
  const OrderResult one = checked(test::resultOf(first)), two = checked(test::resultOf(second));
  ASSERT_TRUE(one.success && two.success);
  EXPECT_EQ(one.raw->value(QStringLiteral("result")).value(QStringLiteral("clientOrderId")).toString(), QStringLiteral("first"));
  EXPECT_EQ(two.raw->value(QStringLiteral("result")).value(QStringLiteral("clientOrderId")).toString(), QStringLiteral("second"));
  EXPECT_EQ(restPosts(), 0);
}

TEST_F(BinanceSpotOrderAdapterTest, AFrameThatNeverReachedTheSocketGoesOverRestWithTheSameClientId) {
  withoutSocket();
  OrderRequest request = spot(OrderTypeKind::limit, OrderSide::sell, 2);
  request.price = 101.25;
  request.clientOrderId = QStringLiteral("rest-1");
  const OrderResult result = submit(request);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  ASSERT_EQ(book().size(), 1);
  EXPECT_EQ(book().front().clientOrderId, QStringLiteral("rest-1"));
  ASSERT_EQ(restPosts(), 1);
  EXPECT_TRUE(binance.signedCalls().back().verified);
}

// REST refusals: each becomes a translated failure and nothing is repaired
// but the quote amount's precision.
TEST_F(BinanceSpotOrderAdapterTest, RestRefusalsFailWithTranslatedMessages) {
  withoutSocket();
  const QString path = QStringLiteral("/api/v3/order");
  struct Case {
    HttpAnswer answer;
    QString message;
    int posts;
  } cases[] = {
      {BinanceImitation::error(400, -2010, QStringLiteral("Account has insufficient balance for requested action.")),
       QStringLiteral("Binance error: -2010 Account has insufficient balance for requested action."), 1},
      {BinanceImitation::error(400, -1013, QStringLiteral("Filter failure: NOTIONAL")),
       QStringLiteral("Binance error: -1013 Filter failure: NOTIONAL"), 1},
      {BinanceImitation::tooManyRequests(),
       tr(QStringLiteral("binance_order_retry_after"), {{QStringLiteral("statusCode"), QStringLiteral("429")},
                                                        {QStringLiteral("seconds"), QStringLiteral("60")}}),
       1},
      {BinanceImitation::bannedIp(),
       tr(QStringLiteral("binance_order_retry_after"), {{QStringLiteral("statusCode"), QStringLiteral("418")},
                                                        {QStringLiteral("seconds"), QStringLiteral("60")}}),
       1},
      // The exchange may have placed it: looked up, not resent.
      {HttpAnswer::of(503), QString(), 1},
      {HttpAnswer::malformed(), QString(), 1},
  };
  int n = 0;
  for (Case& c : cases) {
    const int postsBefore = restPosts();
    binance.answerSigned("POST", path, {c.answer});
    OrderRequest request = spot(OrderTypeKind::limit, OrderSide::buy, 1);
    request.price = 100;
    request.clientOrderId = QStringLiteral("refused-%1").arg(++n);
    const OrderResult result = submit(request);
    EXPECT_FALSE(result.success) << n;
    const QString expected =
        c.message.isEmpty() ? tr(QStringLiteral("binance_order_unconfirmed_not_resent"),
                                 {{QStringLiteral("clientOrderId"), *request.clientOrderId}})
                            : c.message;
    EXPECT_EQ(result.message, expected) << n;
    EXPECT_EQ(restPosts() - postsBefore, c.posts) << n;
    // A rate limit holds the base: the next case starts once it is over.
    time.advance(BinanceService::kDefaultRetryAfterMs);
  }
  EXPECT_TRUE(book().isEmpty());
}

// Every character Binance allows in a client id reaches the exchange as it
// was given and verifies against the signature the exchange recomputes, over
// the WebSocket API (values signed as the frame carries them) and over REST
// (the query signed as sent).
TEST_F(BinanceSpotOrderAdapterTest, ClientIdsOfEveryAllowedCharacterSignAndVerifyOnBothRoads) {
  for (const bool overRest : {false, true}) {
    if (overRest) withoutSocket();
    for (QString id : test::clientIdsOfEveryAllowedCharacter()) {
      // The same characters, another id: the first road's order is still open.
      if (overRest) std::reverse(id.begin(), id.end());
      SCOPED_TRACE(id.toStdString());
      OrderRequest request = spot(OrderTypeKind::limit, OrderSide::buy, 1);
      request.price = 100;
      request.clientOrderId = id;
      const OrderResult result = overRest ? submit(request) : submitOnSocket(request);
      ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
      const test::BinanceSignedCall& call = binance.signedCalls().back();
      EXPECT_EQ(call.method, overRest ? QByteArray("POST") : QByteArray("WS"));
      EXPECT_TRUE(call.verified) << call.errorCode;
      EXPECT_EQ(call.params.queryItemValue(QStringLiteral("newClientOrderId"), QUrl::FullyDecoded), id);
      EXPECT_EQ(book().back().clientOrderId, id);
    }
  }
  EXPECT_EQ(book().size(), 4);
}

// The adapter's REST calls and the service's own share one hold per base,
// whichever of them met the rate limit.
TEST_F(BinanceSpotOrderAdapterTest, RestCallsHonourTheBasesRateLimitHold) {
  withoutSocket();
  // The fetch's failure text; empty when it gave rows.
  const auto openOrdersFailure = [&]() -> QString {
    try {
      run(BinanceService::to().fetchSpotOpenOrders(account.apiKey, {}, account.apiSecret));
    } catch (const std::exception& error) {
      return QString::fromUtf8(error.what());
    }
    return {};
  };
  OrderRequest request = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  request.price = 100;
  // What is left of the hold: the failed socket connect moves manual time on.
  const auto refused = [](const OrderResult& result) {
    return !result.success && result.message.value_or(QString()).startsWith(
                                  QLatin1String("Binance is limiting requests (HTTP 429); retry after "));
  };

  // The service's list request meets the limit: the adapter's order waits for it.
  binance.failNext(QStringLiteral("/api/v3/openOrders"), BinanceImitation::tooManyRequests());
  ASSERT_FALSE(openOrdersFailure().isEmpty());
  const OrderResult held = submit(request.copyWith({.clientOrderId = QStringLiteral("held-1")}));
  EXPECT_TRUE(refused(held)) << held.message.value_or(QString()).toStdString();
  EXPECT_EQ(binance.http().requestsTo(QStringLiteral("/api/v3/order")).size(), 0)
      << "nothing goes out while the base is held";

  // The adapter's order meets it: the service's next list request waits too.
  time.advance(BinanceService::kDefaultRetryAfterMs);
  binance.answerSigned("POST", QStringLiteral("/api/v3/order"), {BinanceImitation::tooManyRequests()});
  const OrderResult limited = submit(request.copyWith({.clientOrderId = QStringLiteral("held-2")}));
  EXPECT_TRUE(refused(limited)) << limited.message.value_or(QString()).toStdString();
  const qsizetype listsSent = binance.http().requestsTo(QStringLiteral("/api/v3/openOrders")).size();
  const QString lists = openOrdersFailure();
  EXPECT_TRUE(lists.contains(QLatin1String("Binance is limiting requests (HTTP 429); retry after "))) << lists.toStdString();
  EXPECT_EQ(binance.http().requestsTo(QStringLiteral("/api/v3/openOrders")).size(), listsSent);
  EXPECT_EQ(binance.http().requestsTo(QStringLiteral("/api/v3/order")).size(), 1);
  EXPECT_TRUE(book().isEmpty());
}

// The exchange's refusal stands: the order is neither enlarged nor resent.
TEST_F(BinanceSpotOrderAdapterTest, ANotionalRefusalNamesTheMinimumAndEnlargesNothing) {
  catalog[QStringLiteral("BTCUSDT")] = Value::object({{QStringLiteral("min_notional"), QStringLiteral("10")}});
  binance.orders().setRules(BinanceMarket::Spot, QStringLiteral("BTCUSDT"), {{}, {}, QStringLiteral("10")});
  OrderRequest request = spot(OrderTypeKind::limit, OrderSide::buy, 0.01);
  request.price = 100;
  const OrderResult result = submitOnSocket(request);
  EXPECT_FALSE(result.success);
  ASSERT_TRUE(result.message.has_value());
  EXPECT_TRUE(result.message->startsWith(QLatin1String("Binance error: -1013 "))) << result.message->toStdString();
  EXPECT_TRUE(result.message->endsWith(QLatin1String("(minimum notional 10)"))) << result.message->toStdString();
  EXPECT_TRUE(book().isEmpty());
  EXPECT_EQ(restPosts(), 0);
}

// The exchange answered over the socket: its refusal stands, nothing goes
// over REST.
TEST_F(BinanceSpotOrderAdapterTest, SocketRefusalsAreReturnedWithoutRest) {
  binance.orders().setRules(BinanceMarket::Spot, QStringLiteral("BTCUSDT"),
                            {QStringLiteral("0.5"), QStringLiteral("0.01"), {}});
  OrderRequest first = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  first.price = 100;
  first.clientOrderId = QStringLiteral("twice");
  ASSERT_TRUE(submitOnSocket(first).success);
  OrderRequest precise = first.copyWith({.quantity = 0.005, .clientOrderId = QStringLiteral("precise")});
  OrderRequest offStep = first.copyWith({.quantity = 0.7, .clientOrderId = QStringLiteral("off-step")});
  const std::pair<OrderRequest, const char*> cases[] = {
      {first, "Binance error: -2010 Duplicate order sent."},
      {precise, "Binance error: -1111 Precision is over the maximum defined for this asset."},
      {offStep, "Binance error: -1013 Filter failure: LOT_SIZE"},
  };
  for (const auto& [request, message] : cases) {
    const OrderResult result = submitOnSocket(request);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QString::fromUtf8(message));
  }
  EXPECT_EQ(book().size(), 1);
  EXPECT_EQ(restPosts(), 0);
}

TEST_F(BinanceSpotOrderAdapterTest, ACancelRemovesThePlacedOrderAndAnUnknownOneFailsReadably) {
  OrderRequest request = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  request.price = 100;
  request.clientOrderId = QStringLiteral("to-cancel");
  ASSERT_TRUE(submitOnSocket(request).success);
  BinanceService service;
  const auto cancel = [&](Value order) { return run(adapter.cancelOrderByContext(account, std::move(order), service)); };
  const Value byClientId = cancel(Value::object({{QStringLiteral("symbol"), QStringLiteral("btcusdt")},
                                                 {QStringLiteral("clientOrderId"), QStringLiteral("to-cancel")}}));
  EXPECT_EQ(byClientId.value(QStringLiteral("success")), Value(true));
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::Spot, kKey, true).isEmpty());
  const Value unknown = cancel(Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                              {QStringLiteral("orderId"), QStringLiteral("424242")}}));
  EXPECT_EQ(unknown.value(QStringLiteral("success")), Value(false));
  EXPECT_TRUE(unknown.value(QStringLiteral("message")).toString().startsWith(QLatin1String("Binance error: -2011")))
      << unknown.value(QStringLiteral("message")).toString().toStdString();
  const Value injected = cancel(Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                               {QStringLiteral("orderId"), QStringLiteral("1&symbol=ETHUSDT")}}));
  EXPECT_EQ(injected.value(QStringLiteral("message")),
            Value(tr(QStringLiteral("binance_cancel_param_refused"),
                     {{QStringLiteral("name"), QStringLiteral("orderId")}, {QStringLiteral("value"), QStringLiteral("1&symbol=ETHUSDT")}})));
}

TEST_F(BinanceSpotOrderAdapterTest, AClockRefusalMarksTheClockForTheNextOrder) {
  withoutSocket();
  binance.answerSigned("POST", QStringLiteral("/api/v3/order"),
                       {BinanceImitation::error(400, -1021, QStringLiteral("Timestamp for this request is outside of the recvWindow."))});
  OrderRequest request = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  request.price = 100;
  const OrderResult result = submit(request);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.message, QStringLiteral("Binance error: -1021 Timestamp for this request is outside of the recvWindow."));
  // The next order measures the clock again before it signs.
  const qsizetype measured = binance.http().requestsTo(QStringLiteral("/api/v3/time")).size();
  binance.answerSigned("POST", QStringLiteral("/api/v3/order"), {HttpAnswer::json(R"({"orderId":8})")});
  EXPECT_TRUE(submit(request).success);
  EXPECT_GT(binance.http().requestsTo(QStringLiteral("/api/v3/time")).size(), measured);
}

TEST_F(BinanceSpotOrderAdapterTest, QuotePrecisionRefusalsDropOneDecimalThenSwitchToQuantity) {
  withoutSocket();
  const HttpAnswer precision =
      BinanceImitation::error(400, -1111, QStringLiteral("Parameter 'quoteOrderQty' has too much precision."));
  binance.answerSigned("POST", QStringLiteral("/api/v3/order"),
                       {precision, precision, precision, HttpAnswer::json(R"({"orderId":7,"status":"FILLED"})")});
  OrderRequest request = spot(OrderTypeKind::market, OrderSide::buy, 0.004);
  request.extra = Value::object({{QStringLiteral("normalizedFromQuote"), true},
                                 {QStringLiteral("normalizedOriginalQuantity"), 100.12}});
  const OrderResult result = submit(request);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  QStringList sent;
  for (const auto& call : binance.signedCalls()) {
    const QUrlQuery& q = call.params;
    sent << (q.hasQueryItem(QStringLiteral("quoteOrderQty")) ? q.queryItemValue(QStringLiteral("quoteOrderQty"))
                                                              : u'q' + q.queryItemValue(QStringLiteral("quantity")));
  }
  EXPECT_EQ(sent, (QStringList{"100.12", "100.1", "100", "q0.004"}));
}

TEST_F(BinanceSpotOrderAdapterTest, UnsafeOrNonsenseRequestsAreRefusedBeforeAnythingIsSent) {
  OrderRequest badSymbol = spot(OrderTypeKind::market, OrderSide::buy, 1);
  badSymbol.symbol = QStringLiteral("BTCUSDT&side=SELL");
  OrderRequest infinite = spot(OrderTypeKind::market, OrderSide::buy, std::numeric_limits<double>::infinity());
  OrderRequest badTif = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  badTif.price = 10;
  badTif.timeInForce = QStringLiteral("GTX&x=1");
  OrderRequest list = spot(OrderTypeKind::limit, OrderSide::buy, 1);
  list.price = 10;
  list.extra = Value::object({{QStringLiteral("binanceSpotOrderListType"), QStringLiteral("oco")}});
  OrderRequest futures = spot(OrderTypeKind::market, OrderSide::buy, 1);
  futures.marketType = OrderMarketType::futures;
  OrderRequest tiny = spot(OrderTypeKind::market, OrderSide::buy, 0.00001);
  const std::pair<OrderRequest, QString> cases[] = {
      {badSymbol, tr(QStringLiteral("binance_order_symbol_invalid"), {{QStringLiteral("symbol"), badSymbol.symbol}})},
      {infinite, tr(QStringLiteral("binance_order_number_not_finite"))},
      {badTif, tr(QStringLiteral("binance_order_value_invalid"), {{QStringLiteral("field"), QStringLiteral("timeInForce")},
                                                                  {QStringLiteral("value"), QStringLiteral("GTX&x=1")},
                                                                  {QStringLiteral("allowed"), QStringLiteral("GTC, IOC, FOK")}})},
      {list, tr(QStringLiteral("binance_order_value_invalid"), {{QStringLiteral("field"), QStringLiteral("binanceSpotOrderListType")},
                                                                {QStringLiteral("value"), QStringLiteral("OCO")},
                                                                {QStringLiteral("allowed"), QStringLiteral("OTO, OTOCO")}})},
      {futures, tr(QStringLiteral("binance_spot_adapter_futures_request"))},
      {tiny, tr(QStringLiteral("binance_order_quantity_too_small"))},
  };
  for (const auto& [request, message] : cases) {
    const OrderResult result = submit(request);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, message);
  }
  EXPECT_TRUE(book().isEmpty());
  EXPECT_EQ(restPosts(), 0);
}

TEST(BinanceSpotOrderAdapterRules, ClientIdsAreCleanedAndKeptWithinThirtySixCharacters) {
  ScopedManualTime time;
  const QString forty(40, u'a');
  const QString normalized = BinanceSpotOrderAdapter::normalizeSpotClientOrderId(forty);
  EXPECT_EQ(normalized.size(), 36);
  EXPECT_TRUE(normalized.startsWith(QString(25, u'a') + u'-')) << normalized.toStdString();
  EXPECT_EQ(BinanceSpotOrderAdapter::normalizeSpotClientOrderId(QString(36, u'b')), QString(36, u'b'));
  EXPECT_TRUE(BinanceSpotOrderAdapter::normalizeSpotClientOrderId(QStringLiteral("#&=")).startsWith(QLatin1String("bsd")));
  const QString made = BinanceSpotOrderAdapter::makeClientOrderId();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{1,36}$")).match(made).hasMatch()) << made.toStdString();
}

TEST(BinanceSpotOrderAdapterRules, OrderTypesFollowTheTriggerAndTheReference) {
  struct Case {
    OrderTypeKind type;
    OrderSide side;
    std::optional<double> trigger;
    const char* hint;
    const char* expected;
  } cases[] = {
      {OrderTypeKind::market, OrderSide::buy, {}, "", "MARKET"},
      {OrderTypeKind::limit, OrderSide::buy, {}, "", "LIMIT"},
      {OrderTypeKind::limit, OrderSide::buy, 50, "", "TAKE_PROFIT_LIMIT"},
      {OrderTypeKind::limitStopLoss, OrderSide::sell, 110, "", "TAKE_PROFIT_LIMIT"},
      {OrderTypeKind::limitStopLoss, OrderSide::sell, 90, "", "STOP_LOSS_LIMIT"},
      {OrderTypeKind::marketStopLoss, OrderSide::buy, 110, "", "STOP_LOSS"},
      {OrderTypeKind::marketStopLoss, OrderSide::buy, 100, "", "STOP_LOSS"},
      {OrderTypeKind::marketStopLoss, OrderSide::buy, 110, "take_profit", "TAKE_PROFIT"},
  };
  for (const Case& c : cases) {
    OrderRequest request = spot(c.type, c.side, 1);
    request.triggerPrice = c.trigger;
    request.referencePrice = 100;
    if (*c.hint) request.extra = Value::object({{QStringLiteral("algoOrderType"), QString::fromLatin1(c.hint)}});
    EXPECT_EQ(BinanceSpotOrderAdapter::resolveSpotOrderType(request), QLatin1String(c.expected)) << c.expected;
  }
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

TEST_F(BinanceSpotOrderAdapterTest, TheOrderServiceRoutesBinanceSpotHereAndKeepsTheFuturesStandIn) {
  ServiceRegistry::instance().put(std::make_unique<WebSocketService>(
      WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); }, [](std::exception_ptr) {}}));
  // The order service takes the adapters start-up registered.
  test::installLandedExchanges();
  OrderService service;
  service.onInit();
  EXPECT_NE(dynamic_cast<BinanceSpotOrderAdapter*>(service.adapterOf(QStringLiteral("Binance"), OrderMarketType::spot).get()),
            nullptr);
  EXPECT_EQ(dynamic_cast<BinanceSpotOrderAdapter*>(
                service.adapterOf(QStringLiteral("Binance"), OrderMarketType::futures).get()),
            nullptr);
}

TEST(BinanceSpotOrderAdapterRules, TheOrderSocketAddressFollowsTheEndpointOverrides) {
  struct Case {
    QByteArray whole, host;
    const char* expected;
  } cases[] = {
      {{}, {}, "wss://ws-api.binance.com:443/ws-api/v3"},
      {{}, "127.0.0.1:9443", "wss://127.0.0.1:9443/ws-api/v3"},
      {"ws://127.0.0.1:81/ws-api/v3", "127.0.0.1:9443", "ws://127.0.0.1:81/ws-api/v3"},
  };
  for (const Case& c : cases) {
    test::ScopedEnv env{{"KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS", c.whole}, {"KWELT_ENDPOINT_BINANCE_HOST", c.host}};
    EXPECT_EQ(BinanceSpotOrderAdapter::endpoint(QStringLiteral("spot_order_ws")), QLatin1String(c.expected));
  }
  EXPECT_EQ(BinanceSpotOrderAdapter::endpoint(QStringLiteral("no_such_role")), QString());
}

}  // namespace
}  // namespace kw
