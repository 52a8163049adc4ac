#include "common/i18n/translation.h"
#include "common/services/accounts/unavailable_trade_platform_service.h"
#include "common/services/binance/binance_service.h"
#include "common/services/binance/binance_spot_adapter_test.h"
#include "support/binance/binance_imitation.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::HttpAnswer;

QString message(const Value& answer) { return answer.value(QStringLiteral("message")).toString(); }

// Spot cancels by REST against the imitation's order book.
class BinanceSpotCancelTest : public test::BinanceSpotAdapterTest {
 protected:
  // An open limit order put straight into the book; its order id.
  QString place(const QString& clientId) {
    const test::BinanceParams params{{"symbol", "BTCUSDT"}, {"side", "BUY"},        {"type", "LIMIT"},
                                     {"timeInForce", "GTC"}, {"quantity", "1"},     {"price", "100"},
                                     {"newClientOrderId", clientId}};
    const test::BinanceOrderAnswer answer =
        binance.orders().run(BinanceMarket::Spot, kKey, QStringLiteral("order.place"), params, clock().nowMs());
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    return QString::number(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("orderId")).toInteger());
  }
  // An OTO list put straight into the book; its list id.
  QString placeList(const QString& listClientId) {
    const test::BinanceParams params{{"symbol", "BTCUSDT"},          {"listClientOrderId", listClientId},
                                     {"workingType", "LIMIT"},       {"workingSide", "BUY"},
                                     {"workingPrice", "100"},        {"workingQuantity", "1"},
                                     {"workingTimeInForce", "GTC"},  {"pendingType", "LIMIT"},
                                     {"pendingSide", "SELL"},        {"pendingPrice", "120"},
                                     {"pendingQuantity", "1"},       {"pendingTimeInForce", "GTC"}};
    const test::BinanceOrderAnswer answer = binance.orders().run(
        BinanceMarket::Spot, kKey, QStringLiteral("orderList.place.oto"), params, clock().nowMs());
    EXPECT_TRUE(answer.ok()) << answer.body.toStdString();
    return QString::number(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("orderListId")).toInteger());
  }
  QString statusOf(const QString& orderId) const {
    for (const test::BinanceOrder& order : binance.ordersOf(BinanceMarket::Spot, kKey))
      if (QString::number(order.orderId) == orderId) return order.status;
    return {};
  }
  using BinanceSpotAdapterTest::checked;
  Value checked(Value answer) {
    expectNoSecret(binance::valueText(answer));
    return answer;
  }
  Value cancelRow(Value row) { return checked(run(adapter.cancelOrderByContext(account, std::move(row), service))); }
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
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::Spot, kKey, true).isEmpty());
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
  EXPECT_EQ(binance.ordersOf(BinanceMarket::Spot, kKey, true).size(), 1);
}

// Each answer reads as what the exchange did; an error never reads as a
// cancel and keeps the exchange's own fields.
TEST_F(BinanceSpotCancelTest, ExchangeAnswersReadAsTheirOutcome) {
  const QString path = QStringLiteral("/api/v3/order");
  struct Case {
    std::optional<HttpAnswer> scripted;  // none: the book answers
    bool success;
    const char* message;
    int httpRequests;
  } cases[] = {
      {std::nullopt, false, "Binance error: -2011 Unknown order sent.", 1},
      {HttpAnswer::json(R"({"code":0,"orderId":7,"status":"CANCELED"})"), true, "", 1},
      {HttpAnswer::json(R"({"code":"-1013","message":" Filter failure "})"), false, "Binance error: -1013 Filter failure", 1},
      {BinanceImitation::tooManyRequests(), false, "Binance error: -1003 ", 1},
      {HttpAnswer::of(503), false, "Binance cancel failed", 1},
      {HttpAnswer::malformed(), false, "Binance cancel failed", 1},
      // Every attempt of the client dropped: nothing came back.
      {HttpAnswer::dropped(), false, "Binance cancel failed", -1},
  };
  for (const Case& c : cases) {
    if (c.scripted) binance.failNext(path, *c.scripted, c.httpRequests < 0 ? 6 : c.httpRequests);
    const qsizetype before = binance.http().requestsTo(path).size();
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
    if (c.httpRequests >= 0) {
      EXPECT_EQ(binance.http().requestsTo(path).size() - before, c.httpRequests);
    }
    if (!c.scripted) {
      EXPECT_EQ(answer.value(QStringLiteral("code")), Value(-2011));
      EXPECT_EQ(answer.value(QStringLiteral("msg")).toString(), QStringLiteral("Unknown order sent."));
    }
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
  EXPECT_TRUE(binance.ordersOf(BinanceMarket::Spot, kKey, true).isEmpty());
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

}  // namespace
}  // namespace kw
