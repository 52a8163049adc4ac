#include "common/i18n/translation.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/spot/binance_spot_order_test.h"
#include "support/binance/binance_imitation.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::BinanceOrderFault;
using test::HttpAnswer;

QString message(const Value& answer) { return answer.value(QStringLiteral("message")).toString(); }

// Spot cancels by REST and the cancel-replace over the order socket, against
// the imitation's order book.
class BinanceSpotCancelTest : public test::BinanceSpotOrderTest {
 protected:
  // An OTO list put straight into the book; its list id.
  QString placeList(const QString& listClientId) {
    const test::BinanceParams params{{"symbol", "BTCUSDT"},          {"listClientOrderId", listClientId},
                                     {"workingType", "LIMIT"},       {"workingSide", "BUY"},
                                     {"workingPrice", "100"},        {"workingQuantity", "1"},
                                     {"workingTimeInForce", "GTC"},  {"pendingType", "LIMIT"},
                                     {"pendingSide", "SELL"},        {"pendingPrice", "120"},
                                     {"pendingQuantity", "1"},       {"pendingTimeInForce", "GTC"}};
    const test::BinanceOrderAnswer answer = binance.orders().run(
        BinanceMarket::Spot, test::kSpotTestKey, QStringLiteral("orderList.place.oto"), params, clock().nowMs());
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    return QString::number(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("orderListId")).toInteger());
  }
  QString statusOf(const QString& orderId) const {
    for (const test::BinanceOrder& order : binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey))
      if (QString::number(order.orderId) == orderId) return order.status;
    return {};
  }
  using BinanceSpotOrderTest::checked;
  Value checked(Value answer) {
    expectNoSecret(binance::valueText(answer));
    return answer;
  }
  Value cancelRow(Value row) { return checked(run(adapter.cancelOrderByContext(account, std::move(row), service))); }
  // Over the socket: time stands while loopback I/O lands, so the reply wait
  // cannot run out early; with `faulted` it moves once the frame reached the
  // peer (the drop or silence the test ordered).
  OrderResult replace(QString clientId, QString orderId, double price, double quantity, bool faulted = false,
                      QString timeInForce = {}) {
    return checked(onSocket(adapter.cancelReplaceSpotLimitOrderByWs(account, std::move(clientId), std::move(orderId),
                                                                     OrderSide::buy, QStringLiteral("btcusdt"), price,
                                                                     quantity, std::move(timeInForce)),
                            faulted));
  }
  template <class T>
  T onSocket(QCoro::Task<T> task, bool faulted) {
    auto pending = test::launch(std::move(task));
    if (faulted) {
      const qsizetype before = binance.sockets().received().size();
      EXPECT_TRUE(test::pumpUntil([&] { return binance.sockets().received().size() > before; }));
      test::pumpPending();
    } else {
      test::pumpUntil([&] { return pending->done; });
    }
    test::runToEnd(pending, time, *http);
    return test::resultOf(pending);
  }
  // The params of the last signed call of that method and path.
  QUrlQuery lastCall(const QByteArray& method, const QString& path) const {
    for (qsizetype i = binance.signedCalls().size() - 1; i >= 0; --i) {
      const test::BinanceSignedCall& call = binance.signedCalls()[i];
      if (call.method == method && call.path == path) return call.params;
    }
    return {};
  }
  int callsTo(const QByteArray& method, const QString& path) const {
    int n = 0;
    for (const test::BinanceSignedCall& call : binance.signedCalls()) n += call.method == method && call.path == path;
    return n;
  }
  int frames() { return int(binance.sockets().received().size()); }

  BinanceService service;
};

TEST_F(BinanceSpotCancelTest, ARowIsCancelledByItsOrderIdElseByItsClientId) {
  const QString byId = place(QStringLiteral("both-ids"));
  const QString byClient = place(QStringLiteral("client-only"));
  struct Case {
    Value row;
    QString cancelled;
    const char *param, *absent;
  } cases[] = {
      // The order id wins even when the client id names another order.
      {Value::object({{QStringLiteral("rawSymbol"), QStringLiteral(" btcusdt ")},
                      {QStringLiteral("symbol"), QStringLiteral("BTC/USDT")},
                      {QStringLiteral("orderId"), byId},
                      {QStringLiteral("clientOrderId"), QStringLiteral("client-only")}}),
       byId, "orderId", "origClientOrderId"},
      {Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                      {QStringLiteral("clientOrderId"), QStringLiteral("client-only")}}),
       byClient, "origClientOrderId", "orderId"},
  };
  for (const Case& c : cases) {
    const Value answer = cancelRow(c.row);
    EXPECT_EQ(answer.value(QStringLiteral("success")), Value(true)) << message(answer).toStdString();
    EXPECT_EQ(binance::valueText(answer.value(QStringLiteral("orderId"))), c.cancelled);
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("CANCELED"));
    EXPECT_EQ(statusOf(c.cancelled), QStringLiteral("CANCELED"));
    const QUrlQuery sent = lastCall("DELETE", QStringLiteral("/api/v3/order"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
    EXPECT_TRUE(sent.hasQueryItem(QLatin1String(c.param))) << c.param;
    EXPECT_FALSE(sent.hasQueryItem(QLatin1String(c.absent))) << c.absent;
  }
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey, true).isEmpty());
}

// Nothing leaves the terminal for a row that cannot name one order safely.
TEST_F(BinanceSpotCancelTest, RowsWithoutASafeIdentityAreRefusedUnsent) {
  place(QStringLiteral("kept"));
  const auto row = [](const char* symbol, const char* orderId, const char* clientId) {
    return Value::object({{QStringLiteral("symbol"), QString::fromUtf8(symbol)},
                          {QStringLiteral("orderId"), QString::fromUtf8(orderId)},
                          {QStringLiteral("clientOrderId"), QString::fromUtf8(clientId)}});
  };
  const auto refused = [](const char* name, const char* value) {
    return tr(QStringLiteral("binance_cancel_param_refused"),
              {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("value"), QString::fromUtf8(value)}});
  };
  struct Case {
    Value row;
    QString message;
  } cases[] = {
      {row(" ", "1000", ""), QStringLiteral("Missing trading pair")},
      {row("BTCUSDT", " ", " "), QStringLiteral("Missing order identifier")},
      {row("BTCUSDT", "1&symbol=ETHUSDT", ""), refused("orderId", "1&symbol=ETHUSDT")},
      {row("BTCUSDT", "", "a b"), refused("origClientOrderId", "a b")},
      {row("BTCUSDT&orderId=1", "1000", ""), refused("symbol", "BTCUSDT&ORDERID=1")},
  };
  for (const Case& c : cases) {
    const Value answer = cancelRow(c.row);
    EXPECT_EQ(answer.value(QStringLiteral("success")), Value(false));
    EXPECT_EQ(message(answer), c.message);
  }
  UnavailableTradePlatformService okx(QStringLiteral("OKX"), QString());
  const Value other = checked(run(adapter.cancelOrderByContext(account, row("BTCUSDT", "1000", ""), okx)));
  EXPECT_EQ(message(other), tr(QStringLiteral("binance_service_mismatch")));
  OrderAccount noSecret = account;
  noSecret.apiSecret = SecretText();
  const Value unsigned_ = checked(run(adapter.cancelOrderByContext(noSecret, row("BTCUSDT", "1000", ""), service)));
  EXPECT_EQ(unsigned_.value(QStringLiteral("success")), Value(false));
  EXPECT_EQ(message(unsigned_), QStringLiteral("Binance cancel failed"));
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/order")), 0);
  EXPECT_EQ(binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey, true).size(), 1);
}

// Each answer reads as what the exchange did; an error never reads as a
// cancel and keeps the exchange's own fields.
TEST_F(BinanceSpotCancelTest, ExchangeAnswersReadAsTheirOutcome) {
  const QString path = QStringLiteral("/api/v3/order");
  struct Case {
    std::optional<HttpAnswer> scripted;  // none: the book answers
    bool success;
    const char* message;
    int scriptedTimes;  // requests the script answers; -1: the cancel and every attempt of both queries
                        // (the second on a reused connection, which Qt resends once by itself)
  } cases[] = {
      {std::nullopt, false, "Binance error: -2011 Unknown order sent.", 1},
      {HttpAnswer::json(R"({"code":0,"orderId":7,"status":"CANCELED"})"), true, "", 1},
      {HttpAnswer::json(R"({"code":"-1013","message":" Filter failure "})"), false, "Binance error: -1013 Filter failure", 1},
      // An answer that says nothing of the cancel is settled by querying the
      // order, which the exchange does not know: the cancel's answer stands.
      {HttpAnswer::of(503), false, "Binance cancel failed", 1},
      {HttpAnswer::malformed(), false, "Binance cancel failed", 1},
      // The cancel and every attempt of its query, asked again once after its
      // wait, dropped: nothing came back.
      {HttpAnswer::dropped(), false, "The outcome of the cancel is unknown and it was not retried", -1},
      // Last: its hold would refuse the queries above.
      {BinanceImitation::tooManyRequests(), false, "Binance error: -1003 ", 1},
  };
  const auto deletes = [&] {
    qsizetype n = 0;
    for (const test::RecordedRequest& request : binance.http().requestsTo(path)) n += request.method == "DELETE";
    return n;
  };
  for (const Case& c : cases) {
    if (c.scripted) binance.failNext(path, *c.scripted, c.scriptedTimes < 0 ? 2 + 2 * HttpService::kAttempts : c.scriptedTimes);
    const qsizetype before = deletes();
    const Value answer = cancelRow(Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                  {QStringLiteral("orderId"), QStringLiteral("424242")}}));
    SCOPED_TRACE(c.message);
    EXPECT_EQ(answer.value(QStringLiteral("success")), Value(c.success));
    if (c.success) {
      EXPECT_FALSE(answer.contains(QStringLiteral("message")));
      EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("CANCELED"));
    } else {
      EXPECT_TRUE(message(answer).startsWith(QString::fromUtf8(c.message))) << message(answer).toStdString();
    }
    // A cancel is sent once, whatever became of its answer.
    EXPECT_EQ(deletes() - before, 1);
    if (!c.scripted) {
      EXPECT_EQ(answer.value(QStringLiteral("code")), Value(-2011));
      EXPECT_EQ(answer.value(QStringLiteral("msg")).toString(), QStringLiteral("Unknown order sent."));
    }
    // A rate limit holds the base: the next case starts once it is over.
    time.advance(BinanceService::kDefaultRetryAfterMs);
  }
}

TEST_F(BinanceSpotCancelTest, AListIsCancelledByANumericListIdElseByItsClientId) {
  const auto cancelList = [&](const QString& listId, const QString& listClientId) {
    return checked(run(service.cancelSpotOrderList(account.apiKey, account.apiSecret, QStringLiteral(" btcusdt"),
                                                   listId, listClientId)));
  };
  const QString first = placeList(QStringLiteral("list-one"));
  const QString second = placeList(QStringLiteral("list-two"));
  const QString third = placeList(QStringLiteral("list-three"));
  struct Case {
    QString listId, listClientId;
    bool success;
    const char *param, *cancelledList;
  } cases[] = {
      {first, QStringLiteral("list-two"), true, "orderListId", "first"},
      {second + u'a', QStringLiteral("list-two"), true, "listClientOrderId", "second"},
      {QString(21, u'1'), QStringLiteral("list-three"), true, "listClientOrderId", "third"},
      {first, {}, false, "orderListId", ""},
  };
  const std::map<QString, QString> ids{{"first", first}, {"second", second}, {"third", third}};
  for (const Case& c : cases) {
    const Value answer = cancelList(c.listId, c.listClientId);
    EXPECT_EQ(answer.value(QStringLiteral("success")), Value(c.success)) << message(answer).toStdString();
    const QUrlQuery sent = lastCall("DELETE", QStringLiteral("/api/v3/orderList"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
    EXPECT_TRUE(sent.hasQueryItem(QLatin1String(c.param))) << c.param;
    EXPECT_EQ(sent.queryItems().size(), 4) << "symbol, one id, timestamp, recvWindow";
    if (c.success) {
      EXPECT_EQ(binance::valueText(answer.value(QStringLiteral("orderListId"))), ids.at(QString::fromLatin1(c.cancelledList)));
    } else {
      EXPECT_EQ(message(answer), QStringLiteral("Binance error: -2011 Unknown order list sent."));
    }
  }
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey, true).isEmpty());
  const int sent = callsTo("DELETE", QStringLiteral("/api/v3/orderList"));
  EXPECT_EQ(message(cancelList(QStringLiteral("x"), {})), QStringLiteral("Missing order identifier"));
  EXPECT_EQ(message(cancelList({}, QStringLiteral("list one"))),
            tr(QStringLiteral("binance_cancel_param_refused"),
               {{QStringLiteral("name"), QStringLiteral("listClientOrderId")}, {QStringLiteral("value"), QStringLiteral("list one")}}));
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/orderList")), sent);
}

// A cancel refused for its clock cancelled nothing: it is signed again once
// after a fresh measurement.
TEST_F(BinanceSpotCancelTest, AClockRefusalIsRetriedOnceAfterAResync) {
  const QString orderId = place(QStringLiteral("clock"));
  ASSERT_EQ(message(cancelRow(Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                             {QStringLiteral("orderId"), QStringLiteral("1")}}))),
            QStringLiteral("Binance error: -2011 Unknown order sent."));
  binance.setSkew(BinanceMarket::Spot, -70'000);  // the measured offset is now stale
  const int before = callsTo("DELETE", QStringLiteral("/api/v3/order"));
  const Value answer = cancelRow(Value::object({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                {QStringLiteral("orderId"), orderId}}));
  EXPECT_EQ(answer.value(QStringLiteral("success")), Value(true)) << message(answer).toStdString();
  EXPECT_EQ(callsTo("DELETE", QStringLiteral("/api/v3/order")) - before, 2);
  EXPECT_EQ(binance.signedCalls()[binance.signedCalls().size() - 2].errorCode, -1021);
  EXPECT_EQ(statusOf(orderId), QStringLiteral("CANCELED"));
}

const QString kReplace = QStringLiteral("order.cancelReplace");

TEST_F(BinanceSpotCancelTest, ACancelReplaceSwapsTheOrderWithTheDocumentedParams) {
  struct Case {
    QString clientId;  // of the old order, and given to the replace
    bool byOrderId;
    const char* cancelParam;
    QString newClientId;  // empty: a fresh one
  } cases[] = {
      {QStringLiteral("keep-me"), true, "cancelOrderId", QStringLiteral("keep-me")},
      // Binance takes "." in a client id: the new order keeps it.
      {QStringLiteral("grid.7"), false, "cancelOrigClientOrderId", QStringLiteral("grid.7")},
      {QString(), true, "cancelOrderId", QString()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(++n);
    const QString oldId = place(c.clientId.isEmpty() ? QStringLiteral("no-id-%1").arg(n) : c.clientId);
    const OrderResult result = replace(c.clientId, c.byOrderId ? oldId : QString(), 101.5, 2);
    ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(statusOf(oldId), QStringLiteral("CANCELED"));
    const test::BinanceOrder placed = binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey).back();
    EXPECT_EQ(placed.price, QStringLiteral("101.5"));
    EXPECT_EQ(placed.quantity, QStringLiteral("2"));
    EXPECT_EQ(placed.status, QStringLiteral("NEW"));
    const Value reply = result.raw->value(QStringLiteral("result"));
    EXPECT_EQ(binance::valueText(reply.value(QStringLiteral("newOrderResponse")).value(QStringLiteral("orderId"))),
              QString::number(placed.orderId));
    const QUrlQuery sent = lastCall("WS", kReplace);
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("cancelReplaceMode")), QStringLiteral("STOP_ON_FAILURE"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("type")), QStringLiteral("LIMIT"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("timeInForce")), QStringLiteral("GTC"));
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("newOrderRespType")), QStringLiteral("FULL"));
    EXPECT_TRUE(sent.hasQueryItem(QLatin1String(c.cancelParam)));
    EXPECT_EQ(sent.hasQueryItem(QStringLiteral("cancelOrderId")) + sent.hasQueryItem(QStringLiteral("cancelOrigClientOrderId")), 1);
    const QString newClientId = sent.queryItemValue(QStringLiteral("newClientOrderId"));
    EXPECT_EQ(placed.clientOrderId, newClientId);
    if (c.newClientId.isEmpty()) {
      EXPECT_TRUE(newClientId.startsWith(QLatin1String("kw"))) << newClientId.toStdString();
    } else {
      EXPECT_EQ(newClientId, c.newClientId);
    }
  }
  EXPECT_EQ(callsTo("POST", QStringLiteral("/api/v3/order")) + callsTo("POST", QStringLiteral("/api/v3/order/cancelReplace")), 0);
}

// STOP_ON_FAILURE: a failed cancel places nothing; a cancel that worked
// while the new order was refused says the old order is gone.
TEST_F(BinanceSpotCancelTest, CancelReplaceRefusalsSayWhatHappenedToTheOldOrder) {
  const QString open = place(QStringLiteral("stays"));
  binance.orders().setRules(BinanceMarket::Spot, QStringLiteral("BTCUSDT"), {{}, QStringLiteral("0.5"), {}});
  const OrderResult unknown = replace({}, QStringLiteral("999999"), 101, 1);
  EXPECT_FALSE(unknown.success);
  EXPECT_EQ(unknown.message, QStringLiteral("Binance error: -2022 Order cancel-replace failed."));
  const OrderResult partial = replace({}, open, 100.3, 1);
  EXPECT_FALSE(partial.success);
  EXPECT_EQ(partial.message, QStringLiteral("The old order was cancelled but the new one was not placed: "
                                            "Binance error: -1013 Filter failure: PRICE_FILTER"));
  EXPECT_EQ(statusOf(open), QStringLiteral("CANCELED"));
  EXPECT_EQ(binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey).size(), 1);
  EXPECT_EQ(callsTo("WS", kReplace), 2);
}

TEST_F(BinanceSpotCancelTest, CancelReplaceRequestsThatCannotBeSentSafelyAreRefusedUnsent) {
  const QString open = place(QStringLiteral("untouched"));
  const auto refused = [](const char* name, const char* value) {
    return tr(QStringLiteral("binance_order_param_refused"),
              {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("value"), QString::fromUtf8(value)}});
  };
  struct Case {
    QString clientId, orderId, symbol;
    double price, quantity;
    QString timeInForce, message;
  } cases[] = {
      {{}, open, QStringLiteral(" "), 100, 1, {}, QStringLiteral("Modify is missing the symbol")},
      {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("BTCUSDT"), 100, 1, {}, QStringLiteral("Modify is missing orderId/clientOrderId")},
      {{}, open, QStringLiteral("BTCUSDT"), 100, 0.0, {}, QStringLiteral("Binance modify parameters are invalid")},
      {{}, open, QStringLiteral("BTCUSDT"), std::nan(""), 1, {}, tr(QStringLiteral("binance_order_number_not_finite"))},
      {{}, open, QStringLiteral("BTC USDT"), 100, 1, {}, refused("symbol", "BTC USDT")},
      {{}, QStringLiteral("7&side=SELL"), QStringLiteral("BTCUSDT"), 100, 1, {}, refused("cancelOrderId", "7&side=SELL")},
      {QStringLiteral("a=b"), {}, QStringLiteral("BTCUSDT"), 100, 1, {}, refused("cancelOrigClientOrderId", "a=b")},
      {{}, open, QStringLiteral("BTCUSDT"), 100, 1, QStringLiteral("GTX"), refused("timeInForce", "GTX")},
  };
  for (const Case& c : cases) {
    const OrderResult result = checked(run(adapter.cancelReplaceSpotLimitOrderByWs(
        account, c.clientId, c.orderId, OrderSide::buy, c.symbol, c.price, c.quantity, c.timeInForce)));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, c.message);
  }
  EXPECT_EQ(frames(), 0);
  EXPECT_EQ(statusOf(open), QStringLiteral("NEW"));
}

// A replace whose frame reached the socket is never repeated: the new client
// id is looked up, and the old order (which shares it) never counts as the
// new one.
TEST_F(BinanceSpotCancelTest, AnUnansweredCancelReplaceIsSettledByLookUpAndNeverResent) {
  struct Case {
    BinanceOrderFault fault;
    bool replaced;
  } cases[] = {
      {BinanceOrderFault::placeThenSilent, true}, {BinanceOrderFault::silentUnplaced, false},
      {BinanceOrderFault::placeThenDrop, true},   {BinanceOrderFault::dropUnplaced, false},
      {BinanceOrderFault::placeThenMalformed, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(++n);
    const QString clientId = QStringLiteral("silent-%1").arg(n);
    const QString oldId = place(clientId);
    const int replaces = callsTo("WS", kReplace);
    const int lookUps = callsTo("GET", QStringLiteral("/api/v3/order"));
    binance.faultNextOrder(c.fault);
    const OrderResult result = replace(clientId, {}, 99.5, 1, true);
    EXPECT_EQ(result.success, c.replaced) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(statusOf(oldId), c.replaced ? QStringLiteral("CANCELED") : QStringLiteral("NEW"));
    if (c.replaced) {
      EXPECT_EQ(result.raw->value(QStringLiteral("price")).toString().toDouble(), 99.5);
      EXPECT_NE(binance::valueText(result.raw->value(QStringLiteral("orderId"))), oldId);
    } else {
      EXPECT_EQ(result.message, tr(QStringLiteral("binance_order_unconfirmed_not_resent"),
                                   {{QStringLiteral("clientOrderId"), clientId}}));
    }
    EXPECT_EQ(callsTo("WS", kReplace) - replaces, 1);
    // A look-up that misses is asked once more.
    EXPECT_EQ(callsTo("GET", QStringLiteral("/api/v3/order")) - lookUps, c.replaced ? 1 : 2);
  }
  EXPECT_EQ(binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey, true).size(), 5);
  EXPECT_EQ(callsTo("POST", QStringLiteral("/api/v3/order")) + callsTo("POST", QStringLiteral("/api/v3/order/cancelReplace")), 0);
}

TEST_F(BinanceSpotCancelTest, ACancelReplaceWithoutAnOpenSocketFailsWithoutRest) {
  const QString open = place(QStringLiteral("no-socket"));
  withoutSocket();
  const OrderResult result = replace({}, open, 101, 1);
  EXPECT_FALSE(result.success);
  EXPECT_FALSE(result.message.value_or(QString()).isEmpty());
  EXPECT_EQ(statusOf(open), QStringLiteral("NEW"));
  EXPECT_EQ(frames(), 0);
  for (const test::BinanceSignedCall& call : binance.signedCalls()) EXPECT_NE(call.path, QStringLiteral("/api/v3/order"));
}

// Refused for its clock, nothing was cancelled: one more frame after a
// forced resynchronisation, under the same request id.
TEST_F(BinanceSpotCancelTest, ACancelReplaceRefusedForItsClockIsSentOnceMore) {
  const QString first = place(QStringLiteral("clock-a"));
  ASSERT_TRUE(replace({}, first, 101, 1).success);
  const QString open = QString::number(binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey).back().orderId);
  binance.setSkew(BinanceMarket::Spot, -70'000);
  const int before = callsTo("WS", kReplace);
  const qsizetype framesBefore = frames();
  const OrderResult result = replace({}, open, 102, 1);
  ASSERT_TRUE(result.success) << result.message.value_or(QString()).toStdString();
  EXPECT_EQ(callsTo("WS", kReplace) - before, 2);
  EXPECT_EQ(binance.signedCalls()[binance.signedCalls().size() - 2].errorCode, -1021);
  const auto idOf = [&](qsizetype i) {
    return QJsonDocument::fromJson(binance.sockets().received()[i].data).object().value(QStringLiteral("id")).toString();
  };
  EXPECT_EQ(idOf(framesBefore), idOf(framesBefore + 1));
  EXPECT_EQ(statusOf(open), QStringLiteral("CANCELED"));
}

}  // namespace
}  // namespace kw

namespace kw {
namespace {

// The move road's view of the cancel-replace: how far the frame got, the
// price it carried, and a replacement found by look-up in the reply's form.
TEST_F(BinanceSpotCancelTest, AnAmendSaysHowFarItsFrameGotAndThePriceItCarried) {
  catalog[QStringLiteral("BTCUSDT")] =
      Value::object({{QStringLiteral("extra"), Value::object({{QStringLiteral("tickSize"), QStringLiteral("0.1")}})}});
  struct Case {
    const char* name;
    std::optional<BinanceOrderFault> fault;
    bool unknownMethod, noSocket;
    bool success;
    OrderWsDelivery delivery;
    std::optional<double> sentPrice;
  } cases[] = {
      // First: a socket once open would carry the frame.
      {"no socket", std::nullopt, false, true, false, OrderWsDelivery::notSent, 101.5},
      {"answered", std::nullopt, false, false, true, OrderWsDelivery::answered, 101.5},
      {"replaced, answer lost", BinanceOrderFault::placeThenSilent, false, false, true,
       OrderWsDelivery::sentUnanswered, 101.5},
      {"method unknown", std::nullopt, true, false, false, OrderWsDelivery::answered, 101.5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString clientId = QStringLiteral("amend-%1").arg(++n);
    const QString oldId = place(clientId);
    binance.refuseSocketMethod(BinanceMarket::Spot, kReplace, c.unknownMethod);
    if (c.noSocket) withoutSocket();
    if (c.fault) binance.faultNextOrder(*c.fault);
    const LimitOrderAmend amend{.symbol = QStringLiteral("btcusdt"), .orderId = oldId, .clientOrderId = clientId,
                                .side = OrderSide::buy, .price = 101.57, .quantity = 1};
    const std::optional<LimitOrderAmendAnswer> answer = onSocket(adapter.amendLimitOrderByWs(account, amend), c.fault.has_value());
    ASSERT_TRUE(answer.has_value());
    checked(answer->result);
    EXPECT_EQ(answer->result.success, c.success) << answer->result.message.value_or(QString()).toStdString();
    EXPECT_EQ(answer->delivery, c.delivery);
    EXPECT_EQ(answer->sentPrice, c.sentPrice);
    EXPECT_EQ(statusOf(oldId), c.success ? QStringLiteral("CANCELED") : QStringLiteral("NEW"));
    if (c.success) {
      const test::BinanceOrder placed = book().back();
      EXPECT_EQ(placed.price, QStringLiteral("101.5"));
      const Value reply = answer->result.raw->value(QStringLiteral("result"));
      EXPECT_EQ(binance::valueText(reply.value(QStringLiteral("newOrderResponse")).value(QStringLiteral("orderId"))),
                QString::number(placed.orderId));
    }
    if (c.unknownMethod) {
      const Value error = answer->result.raw->value(QStringLiteral("error"));
      EXPECT_TRUE(binance::valueText(error.value(QStringLiteral("msg"))).toLower().contains(u"not supported"));
    }
    socketEnv.emplace("KWELT_ENDPOINT_BINANCE_SPOT_ORDER_WS",
                      binance.orderSocketUrl(BinanceMarket::Spot).toString().toLatin1());
  }
  binance.refuseSocketMethod(BinanceMarket::Spot, kReplace, false);
  // One order per move, whatever happened to its answer.
  EXPECT_EQ(binance.ordersOf(BinanceMarket::Spot, test::kSpotTestKey, true).size(), 4);
  EXPECT_EQ(callsTo("POST", QStringLiteral("/api/v3/order/cancelReplace")), 0);
}

}  // namespace
}  // namespace kw
