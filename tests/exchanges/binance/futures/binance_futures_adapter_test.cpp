#include "exchanges/binance/futures/binance_futures_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_rest_test.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"
#include "services/transport/web_socket_service.h"
#include "support/loopback.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::BinanceOrderFault;
using test::HttpAnswer;
using test::pumpPending;
using test::pumpUntil;

const QByteArray kKey = "test-key";
const QByteArray kSecret = "test-secret";

OrderRequest futuresOrder(OrderTypeKind type, double quantity, std::optional<double> price = std::nullopt,
                          std::optional<double> trigger = std::nullopt) {
  return OrderRequest{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                      .marketType = OrderMarketType::futures, .side = OrderSide::buy, .type = type,
                      .quantity = quantity, .price = price, .triggerPrice = trigger};
}

class BinanceFuturesAdapterTest : public test::BinanceRestTest {
 protected:
  void SetUp() override {
    BinanceRestTest::SetUp();
    BinanceTimeSync::reset();
    ServiceRegistry::instance().put(std::make_unique<BinanceService>());
    binance.addKey(kKey, kSecret);
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS",
                      binance.orderSocketUrl(BinanceMarket::UsdtFutures).toString().toLatin1());
  }
  void TearDown() override {
    socketEnv.reset();
    test::awaitSync(ws.closeAll());
    BinanceTimeSync::reset();
    BinanceRestTest::TearDown();
  }

  QList<test::BinanceOrder> held() const { return binance.ordersOf(BinanceMarket::UsdtFutures, kKey); }
  QUrlQuery lastRestOrder() const {
    for (qsizetype i = binance.signedCalls().size() - 1; i >= 0; --i) {
      const test::BinanceSignedCall& call = binance.signedCalls().at(i);
      if (call.method == "POST") return call.params;
    }
    return {};
  }

  test::ScopedLocale locale{kLocaleEnUs};
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  BinanceFuturesAdapter adapter{ws};
  OrderAccount account{QStringLiteral("Binance"), SecretText(QString::fromLatin1(kKey)),
                       SecretText(QString::fromLatin1(kSecret)), {}, QStringLiteral("1")};
  std::optional<test::ScopedEnv> socketEnv;
};

struct PlacementCase {
  const char* name;
  OrderRequest request;
  QString type, quantity, price, stopPrice;
  bool algo;
};

TEST_F(BinanceFuturesAdapterTest, OrdersOfEachKindArriveSignedWithStepDecimals) {
  const Value meta = Value::object({{QStringLiteral("symbolMeta"),
                                     Value::object({{QStringLiteral("extra"),
                                                    Value::object({{QStringLiteral("lotStepSize"), QStringLiteral("0.001")},
                                                                   {QStringLiteral("tickSize"), QStringLiteral("0.1")}})}})}});
  const PlacementCase cases[] = {
      {"limit", futuresOrder(OrderTypeKind::limit, 0.0129, 65432.17), "LIMIT", "0.012", "65432.1", "", false},
      {"market", futuresOrder(OrderTypeKind::market, 0.5), "MARKET", "0.5", "", "", false},
      {"stop market", futuresOrder(OrderTypeKind::marketStopLoss, 0.3, std::nullopt, 60000.06), "STOP_MARKET", "0.3",
       "", "60000", true},
      {"stop limit", futuresOrder(OrderTypeKind::limitStopLoss, 0.3, 59990.0, 60000.0), "STOP", "0.3", "59990", "60000",
       true},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest request = c.request.copyWith({.extra = meta});
    const qsizetype before = held().size();
    const OrderResult result = runBySeconds(adapter.submitOrder(account, request));
    ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    ASSERT_EQ(held().size(), before + 1);
    const test::BinanceOrder order = held().back();
    EXPECT_EQ(order.type, c.type);
    EXPECT_EQ(order.quantity, c.quantity);
    EXPECT_EQ(order.price, c.price);
    EXPECT_EQ(order.stopPrice, c.stopPrice);
    EXPECT_EQ(order.algo, c.algo);
    EXPECT_TRUE(order.clientOrderId.startsWith(u"kwf-")) << order.clientOrderId.toStdString();
  }
}

// Every character Binance allows in a client id reaches the exchange as it
// was given and verifies against the signature the exchange recomputes, over
// the WebSocket API and over REST.
TEST_F(BinanceFuturesAdapterTest, ClientIdsOfEveryAllowedCharacterSignAndVerifyOnBothRoads) {
  for (const bool overRest : {false, true}) {
    if (overRest) socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", QByteArray("ws://127.0.0.1:1/ws-fapi/v1"));
    for (QString id : test::clientIdsOfEveryAllowedCharacter()) {
      // The same characters, another id: the first road's order is still open.
      if (overRest) std::reverse(id.begin(), id.end());
      SCOPED_TRACE(id.toStdString());
      OrderRequest request = futuresOrder(OrderTypeKind::limit, 1, 100);
      request.clientOrderId = id;
      const OrderResult result = runBySeconds(adapter.submitOrder(account, request));
      ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
      const test::BinanceSignedCall& call = binance.signedCalls().back();
      EXPECT_EQ(call.method, overRest ? QByteArray("POST") : QByteArray("WS"));
      EXPECT_TRUE(call.verified) << call.errorCode;
      EXPECT_EQ(call.params.queryItemValue(QStringLiteral("newClientOrderId"), QUrl::FullyDecoded), id);
      EXPECT_EQ(held().back().clientOrderId, id);
    }
  }
  EXPECT_EQ(held().size(), 4);
}

struct FaultCase {
  const char* name;
  BinanceOrderFault fault;
  bool placed;
};

TEST_F(BinanceFuturesAdapterTest, AFrameThatReachedTheSocketIsSettledByItsClientIdNeverResent) {
  const FaultCase cases[] = {
      {"dropped after placing", BinanceOrderFault::placeThenDrop, true},
      {"dropped before placing", BinanceOrderFault::dropUnplaced, false},
      {"silent after placing", BinanceOrderFault::placeThenSilent, true},
      {"silent, nothing placed", BinanceOrderFault::silentUnplaced, false},
      {"malformed reply after placing", BinanceOrderFault::placeThenMalformed, true},
  };
  int id = 0;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest request = futuresOrder(OrderTypeKind::limit, 1, 100);
    const QString clientId = QStringLiteral("case-%1").arg(++id);
    request.clientOrderId = clientId;
    const qsizetype before = held().size();
    binance.faultNextOrder(c.fault);
    const OrderResult result = runBySeconds(adapter.submitOrder(account, request));
    ASSERT_EQ(held().size(), before + (c.placed ? 1 : 0));
    EXPECT_EQ(result.success, c.placed) << result.message.value_or(QString()).toStdString();
    if (c.placed) {
      EXPECT_EQ(held().back().clientOrderId, clientId);
    } else {
      EXPECT_EQ(result.message, QStringLiteral("Binance did not confirm order %1 and it was not resent; check the open orders").arg(clientId));
    }
    for (const test::BinanceSignedCall& call : binance.signedCalls()) EXPECT_NE(call.method, "POST");
  }
}

TEST_F(BinanceFuturesAdapterTest, AnUnreachableSocketGoesOnceByRestWithTheSameClientId) {
  socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", QByteArray("ws://127.0.0.1:1/ws-fapi/v1"));
  OrderRequest request = futuresOrder(OrderTypeKind::marketStopLoss, 2, std::nullopt, 90);
  request.clientOrderId = QStringLiteral("rest-1");
  const OrderResult result = runBySeconds(adapter.submitOrder(account, request));
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  ASSERT_EQ(held().size(), 1);
  EXPECT_TRUE(held().back().algo);
  EXPECT_EQ(lastRestOrder().queryItemValue(QStringLiteral("clientAlgoId")), QStringLiteral("rest-1"));
  EXPECT_TRUE(binance.signedCalls().back().verified);
}

struct RefusalCase {
  const char* name;
  std::function<void(BinanceImitation&)> arrange;
  bool overRest;
  double quantity;
  QString message;  // a prefix of the translated text
};

TEST_F(BinanceFuturesAdapterTest, RefusalsReadAsTranslatedFailuresAndPlaceNothing) {
  const RefusalCase cases[] = {
      {"too many decimals",
       [](BinanceImitation& b) { b.orders().setRules(BinanceMarket::UsdtFutures, "BTCUSDT", {"0.01", "", ""}); },
       false, 0.003, QStringLiteral("Binance error: -1111 ")},
      {"off the step",
       [](BinanceImitation& b) { b.orders().setRules(BinanceMarket::UsdtFutures, "BTCUSDT", {"0.5", "", ""}); },
       false, 0.3, QStringLiteral("Binance error: -1013 ")},
      {"rate limited", [](BinanceImitation& b) { b.failNext("/fapi/v1/order", BinanceImitation::tooManyRequests()); },
       true, 0.03, QStringLiteral("Binance is limiting requests (HTTP 429); retry after ")},
      {"banned", [](BinanceImitation& b) { b.failNext("/fapi/v1/order", BinanceImitation::bannedIp()); }, true, 0.03,
       QStringLiteral("Binance is limiting requests (HTTP 418); retry after ")},
      {"server error", [](BinanceImitation& b) { b.failNext("/fapi/v1/order", HttpAnswer::of(503), 5); }, true, 0.03,
       QStringLiteral("Binance did not confirm order ")},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.overRest) {
      socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", QByteArray("ws://127.0.0.1:1/ws-fapi/v1"));
    }
    c.arrange(binance);
    const OrderResult result = runBySeconds(adapter.submitOrder(account, futuresOrder(OrderTypeKind::limit, c.quantity, 100)));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.value_or(QString()).startsWith(c.message)) << result.message.value_or(QString()).toStdString();
    EXPECT_TRUE(held().isEmpty());
    binance.orders().setRules(BinanceMarket::UsdtFutures, "BTCUSDT", {});
    // A rate limit holds the base: the next case starts once it is over.
    time.advance(BinanceService::kDefaultRetryAfterMs);
  }
}

TEST_F(BinanceFuturesAdapterTest, AClockErrorMarksTheClockSoTheNextOrderResyncs) {
  ASSERT_TRUE(runBySeconds(adapter.submitOrder(account, futuresOrder(OrderTypeKind::market, 1))).success);
  binance.setSkew(BinanceMarket::UsdtFutures, 120'000);
  const OrderResult stale = runBySeconds(adapter.submitOrder(account, futuresOrder(OrderTypeKind::market, 1)));
  EXPECT_FALSE(stale.success);
  EXPECT_TRUE(stale.message.value_or(QString()).startsWith(u"Binance error: -1021")) << stale.message->toStdString();
  EXPECT_TRUE(runBySeconds(adapter.submitOrder(account, futuresOrder(OrderTypeKind::market, 1))).success);
  EXPECT_EQ(held().size(), 2);
}

struct InvalidCase {
  const char* name;
  OrderRequest request;
  QString message;
};

TEST_F(BinanceFuturesAdapterTest, ValuesOutsideTheExchangesPatternsAreRefusedBeforeSending) {
  OrderRequest badSymbol = futuresOrder(OrderTypeKind::market, 1);
  badSymbol.symbol = QStringLiteral("BTC&USDT");
  OrderRequest badId = futuresOrder(OrderTypeKind::market, 1);
  badId.clientOrderId = QStringLiteral("id with blanks");
  const OrderRequest badSide =
      futuresOrder(OrderTypeKind::market, 1).copyWith({.extra = Value::object({{QStringLiteral("positionSide"), QStringLiteral("UP")}})});
  OrderRequest spot = futuresOrder(OrderTypeKind::market, 1);
  spot.marketType = OrderMarketType::spot;
  const InvalidCase cases[] = {
      {"symbol", badSymbol, QStringLiteral("Binance order not sent: the exchange does not accept symbol \"BTC&USDT\"")},
      {"client id", badId, QStringLiteral("Binance order not sent: the exchange does not accept newClientOrderId \"id with blanks\"")},
      {"position side", badSide, QStringLiteral("Binance order not sent: the exchange does not accept positionSide \"UP\"")},
      {"infinite quantity", futuresOrder(OrderTypeKind::market, INFINITY),
       QStringLiteral("Binance order not sent: the exchange does not accept quantity \"inf\"")},
      {"below the step", futuresOrder(OrderTypeKind::market, 0.00001),
       QStringLiteral("The quantity rounds to nothing at the symbol's step; nothing was sent")},
      {"spot", spot, QStringLiteral("The Binance futures adapter takes no spot orders; use the spot adapter")},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderResult result = runBySeconds(adapter.submitOrder(account, c.request));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_EQ(binance.sockets().received().size(), 0);
  EXPECT_TRUE(binance.signedCalls().isEmpty());
}

TEST_F(BinanceFuturesAdapterTest, CancelsPlainAndConditionalOrdersAndModifiesInPlace) {
  OrderRequest plain = futuresOrder(OrderTypeKind::limit, 1, 100);
  plain.clientOrderId = QStringLiteral("plain-1");
  OrderRequest stop = futuresOrder(OrderTypeKind::marketStopLoss, 1, std::nullopt, 90);
  stop.clientOrderId = QStringLiteral("stop-1");
  ASSERT_TRUE(runBySeconds(adapter.submitOrder(account, plain)).success);
  ASSERT_TRUE(runBySeconds(adapter.submitOrder(account, stop)).success);

  const OrderResult modified = runBySeconds(adapter.modifyFuturesLimitOrderByWs(account, QStringLiteral("plain-1"), {}, {},
                                                                         OrderSide::buy, 101.5, 2, QStringLiteral("btcusdt")));
  ASSERT_TRUE(modified.success) << modified.message.value_or(QString()).toStdString();
  EXPECT_EQ(held().front().price, QStringLiteral("101.5"));
  EXPECT_EQ(runBySeconds(adapter.modifyFuturesLimitOrderByWs(account, QStringLiteral("plain-1"), {}, {}, OrderSide::buy, 101,
                                                      0.00001, QStringLiteral("BTCUSDT")))
                .message,
            QStringLiteral("Binance modify parameters are invalid"));

  BinanceService& service = BinanceService::to();
  const Value cancelledPlain = runBySeconds(adapter.cancelOrderByContext(
      account, Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("clientOrderId"), QStringLiteral("plain-1")}}),
      service));
  EXPECT_TRUE(cancelledPlain.value(QStringLiteral("success")).toBool()) << cancelledPlain.value(QStringLiteral("message")).toString().toStdString();
  const Value cancelledStop = runBySeconds(adapter.cancelOrderByContext(
      account, Value::object({{QStringLiteral("clientAlgoId"), QStringLiteral("stop-1")}}), service));
  EXPECT_TRUE(cancelledStop.value(QStringLiteral("success")).toBool());
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true).isEmpty());

  // Without a socket the REST cancel runs, and the exchange's error reads as a failure.
  socketEnv.emplace("KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS", QByteArray("ws://127.0.0.1:1/ws-fapi/v1"));
  const Value again = runBySeconds(adapter.cancelOrderByContext(
      account, Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("orderId"), QStringLiteral("999999")}}),
      service));
  EXPECT_EQ(again.value(QStringLiteral("success")), Value(false));
  EXPECT_TRUE(again.value(QStringLiteral("message")).toString().startsWith(u"Binance error: -2011"))
      << again.value(QStringLiteral("message")).toString().toStdString();
  EXPECT_EQ(binance.signedCalls().back().method, "DELETE");
}

TEST_F(BinanceFuturesAdapterTest, ACancelRefusedForItsClockRepeatsOnceAfterAResync) {
  OrderRequest plain = futuresOrder(OrderTypeKind::limit, 1, 100);
  plain.clientOrderId = QStringLiteral("clock-1");
  ASSERT_TRUE(runBySeconds(adapter.submitOrder(account, plain)).success);
  binance.setSkew(BinanceMarket::UsdtFutures, 120'000);
  const qsizetype framesBefore = binance.sockets().received().size();
  const OrderResult cancelled = runBySeconds(adapter.cancelFuturesOrder(account, {}, {}, QStringLiteral("clock-1"), {},
                                                                 QStringLiteral("BTCUSDT")));
  EXPECT_TRUE(cancelled.success) << cancelled.message.value_or(QString()).toStdString();
  EXPECT_EQ(binance.sockets().received().size() - framesBefore, 2);
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true).isEmpty());
}

TEST_F(BinanceFuturesAdapterTest, ASilentCancelGoesOnByRestWhileASilentModifyStops) {
  OrderRequest plain = futuresOrder(OrderTypeKind::limit, 1, 100);
  plain.clientOrderId = QStringLiteral("silent-1");
  ASSERT_TRUE(runBySeconds(adapter.submitOrder(account, plain)).success);

  const qsizetype callsBefore = binance.signedCalls().size();
  binance.faultNextOrder(BinanceOrderFault::silentUnplaced);
  const OrderResult modified = runBySeconds(adapter.modifyFuturesLimitOrderByWs(account, QStringLiteral("silent-1"), {}, {},
                                                                         OrderSide::buy, 99, 1, QStringLiteral("BTCUSDT")));
  // Unanswered, it is settled by querying the order, which still holds its old price.
  EXPECT_EQ(modified.message, tr(QStringLiteral("binance_order_unconfirmed_not_resent"),
                                 {{QStringLiteral("clientOrderId"), QStringLiteral("silent-1")}}));
  EXPECT_EQ(held().back().price, QStringLiteral("100"));
  for (qsizetype i = callsBefore; i < binance.signedCalls().size(); ++i) EXPECT_NE(binance.signedCalls().at(i).method, "PUT");

  binance.faultNextOrder(BinanceOrderFault::silentUnplaced);
  const Value cancelled = runBySeconds(adapter.cancelOrderByContext(
      account, Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}, {QStringLiteral("clientOrderId"), QStringLiteral("silent-1")}}),
      BinanceService::to()));
  EXPECT_FALSE(cancelled.contains(QStringLiteral("success")));
  EXPECT_EQ(binance.signedCalls().back().method, "DELETE");
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true).isEmpty());
}

TEST_F(BinanceFuturesAdapterTest, WarmUpOpensTheFuturesConnectionWhateverTheMarket) {
  const std::optional<QString> key = runBySeconds(adapter.warmupConnection(account, OrderMarketType::spot));
  EXPECT_EQ(key, QStringLiteral("order_ws_Binance_futures_1"));
  EXPECT_EQ(binance.sockets().connectionCount(), 1);
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The move road's view of "order.modify": how far the frame got, the price
// it carried, and a frame without an answer settled by querying the order.
TEST_F(BinanceFuturesAdapterTest, AnAmendSaysHowFarItsFrameGotAndSettlesALostAnswerByQuery) {
  CapturedDiagnostics diagnostics;
  const Value meta = Value::object(
      {{QStringLiteral("symbolMeta"),
        Value::object({{QStringLiteral("extra"), Value::object({{QStringLiteral("lotStepSize"), QStringLiteral("0.001")},
                                                                {QStringLiteral("tickSize"), QStringLiteral("0.1")}})}})}});
  struct Case {
    const char* name;
    std::optional<BinanceOrderFault> fault;
    bool unknownMethod;
    bool modified, success;
    OrderWsDelivery delivery;
    int lookUps;
  } cases[] = {
      {"answered", std::nullopt, false, true, true, OrderWsDelivery::answered, 0},
      {"modified, answer lost", BinanceOrderFault::placeThenSilent, false, true, true, OrderWsDelivery::sentUnanswered, 1},
      {"dropped before it was done", BinanceOrderFault::dropUnplaced, false, false, false,
       OrderWsDelivery::sentUnanswered, 2},
      {"method unknown", std::nullopt, true, false, false, OrderWsDelivery::answered, 0},
  };
  const auto getCalls = [&] {
    int n = 0;
    for (const test::BinanceSignedCall& call : binance.signedCalls()) n += call.method == "GET" && call.path == u"/fapi/v1/order";
    return n;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderRequest plain = futuresOrder(OrderTypeKind::limit, 1, 100).copyWith({.extra = meta});
    plain.clientOrderId = QStringLiteral("amend-%1").arg(++n);
    ASSERT_TRUE(runBySeconds(adapter.submitOrder(account, plain)).success);
    const QString orderId = QString::number(held().back().orderId);
    binance.refuseSocketMethod(BinanceMarket::UsdtFutures, QStringLiteral("order.modify"), c.unknownMethod);
    if (c.fault) binance.faultNextOrder(*c.fault);
    const int lookUpsBefore = getCalls();
    const qsizetype framesBefore = binance.sockets().received().size();
    const std::optional<LimitOrderAmendAnswer> answer = runBySeconds(adapter.amendLimitOrderByWs(
        account, {.symbol = QStringLiteral("btcusdt"), .orderId = orderId, .side = OrderSide::buy, .price = 101.57,
                  .quantity = 1}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->result.success, c.success) << answer->result.message.value_or(QString()).toStdString();
    EXPECT_EQ(answer->delivery, c.delivery);
    EXPECT_EQ(answer->sentPrice, std::optional<double>(101.5));
    EXPECT_EQ(held().back().price, c.modified ? QStringLiteral("101.5") : QStringLiteral("100"));
    EXPECT_EQ(getCalls() - lookUpsBefore, c.lookUps);
    // One frame: never sent again.
    EXPECT_EQ(binance.sockets().received().size() - framesBefore, 1);
    if (c.success) {
      const Value row = answer->result.raw->value(QStringLiteral("result"));
      EXPECT_EQ(binance::valueText(row.value(QStringLiteral("orderId"))), orderId);
      EXPECT_EQ(binance::valueText(row.value(QStringLiteral("price"))).toDouble(), 101.5);
    } else if (c.fault) {
      EXPECT_EQ(answer->result.message, tr(QStringLiteral("binance_order_unconfirmed_not_resent"),
                                           {{QStringLiteral("clientOrderId"), orderId}}));
    }
  }
  binance.refuseSocketMethod(BinanceMarket::UsdtFutures, QStringLiteral("order.modify"), false);
  // Refused before a frame: nothing reached the exchange.
  const std::optional<LimitOrderAmendAnswer> unsent =
      runBySeconds(adapter.amendLimitOrderByWs(account, {.symbol = QStringLiteral("BTCUSDT"), .price = 101, .quantity = 1}));
  ASSERT_TRUE(unsent.has_value());
  EXPECT_FALSE(unsent->result.success);
  EXPECT_EQ(unsent->delivery, OrderWsDelivery::notSent);
  EXPECT_FALSE(unsent->sentPrice.has_value());
  EXPECT_EQ(binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true).size(), 4);
  // Each frame sent and answered shows in one line each, without the key,
  // the secret or the signature.
  EXPECT_EQ(diagnostics.count(QStringLiteral("[Binance][Futures][WS][order.modify][send]")), 4);
  EXPECT_EQ(diagnostics.count(QStringLiteral("[Binance][Futures][WS][order.modify][resp]")), 4);
  for (const QString& line : diagnostics.lines()) {
    EXPECT_FALSE(line.contains(QString::fromLatin1(kKey)) || line.contains(QString::fromLatin1(kSecret)) ||
                 line.contains(QLatin1String("signature")))
        << line.toStdString();
  }
}

}  // namespace
}  // namespace kw
