#include "exchanges/bybit/bybit_account_test.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// Cancels and look-ups against the imitation's order book: its cancel
// moves a working order to "Cancelled" and refuses any other with Bybit's
// 110001.
namespace kw::test {
namespace {

class BybitCancelTest : public BybitAccountTest {
 protected:
  void SetUp() override {
    BybitAccountTest::SetUp();
    account.addOrder(kKey, QJsonObject{{"orderId", "o-1"}, {"orderLinkId", "kw-1"}, {"symbol", "BTCUSDT"},
                                       {"category", "linear"}, {"orderStatus", "New"}, {"side", "Buy"}});
  }
  BybitOrderRef ref(const char* symbol, const char* orderId, const char* clientId = nullptr) const {
    BybitOrderRef r{key, secret, QString::fromLatin1(symbol)};
    if (orderId) r.orderId = QString::fromLatin1(orderId);
    if (clientId) r.clientOrderId = QString::fromLatin1(clientId);
    return r;
  }
  QStringList callsTo(const char* path) const {
    QStringList out;
    for (const BybitSignedCall& call : bybit.signedCalls())
      if (call.path == QLatin1String(path)) out.append(QString::fromUtf8(call.payload));
    return out;
  }
  QString statusInBook() const {
    return account.orders(kKey).front().value(QStringLiteral("orderStatus")).toString();
  }
  // An accepted cancel that changes nothing in the book.
  void acceptCancelsWithoutEffect() {
    bybit.answerSigned("POST", QStringLiteral("/v5/order/cancel"),
                       {HttpAnswer::json(R"({"retCode":0,"retMsg":"OK","result":{"orderId":"o-1","orderLinkId":"kw-1"},)"
                                         R"("retExtInfo":{},"time":1})")});
  }
};

TEST_F(BybitCancelTest, CategoriesOfCallers) {
  const struct {
    std::optional<QString> given;
    const char* category;
  } cases[] = {{std::nullopt, "linear"},      {QStringLiteral("USDT-FUTURES"), "linear"},
               {QStringLiteral("COIN-FUTURES"), "inverse"}, {QStringLiteral("INVERSE"), "inverse"},
               {QStringLiteral("SPOT"), "spot"}, {QStringLiteral("option"), "option"}};
  for (const auto& c : cases) EXPECT_EQ(bybit::resolveCancelCategory(c.given), QString::fromLatin1(c.category));
}

TEST_F(BybitCancelTest, ACancelSendsOneIdAndPassesBybitsRefusalOn) {
  EXPECT_EQ(run(service->cancelFuturesOrder(ref(" ", "o-1"))), Value::map());
  EXPECT_EQ(run(service->cancelFuturesOrder(ref("BTCUSDT", " ", ""))), Value::map());
  EXPECT_TRUE(callsTo("/v5/order/cancel").isEmpty());
  const Value accepted = run(service->cancelFuturesOrder(ref(" btcusdt ", "o-1", "kw-1")));
  EXPECT_EQ(accepted.value("orderId"), Value("o-1"));
  const QJsonObject body = QJsonDocument::fromJson(callsTo("/v5/order/cancel").last().toUtf8()).object();
  EXPECT_EQ(body, (QJsonObject{{"category", "linear"}, {"symbol", "BTCUSDT"}, {"orderId", "o-1"}}));
  EXPECT_EQ(statusInBook(), QStringLiteral("Cancelled"));
  // Again: the book holds it no more as working.
  const Value refused = run(service->cancelFuturesOrder(ref("BTCUSDT", nullptr, "kw-1")));
  EXPECT_EQ(refused.value("success"), Value(false));
  EXPECT_EQ(refused.value("message"), Value("order not exists or too late to cancel"));
  EXPECT_EQ(QJsonDocument::fromJson(callsTo("/v5/order/cancel").last().toUtf8()).object().value("orderLinkId"),
            QJsonValue("kw-1"));
  // Bybit's IP limit refuses the cancel: a failure, sent once.
  const qsizetype before = bybit.http().requestsTo(QStringLiteral("/v5/order/cancel")).size();
  bybit.failNext(QStringLiteral("/v5/order/cancel"), BybitImitation::rateLimited(), 10);
  const Value limited = run(service->cancelFuturesOrder(ref("BTCUSDT", "o-1")));
  EXPECT_EQ(limited.value("success"), Value(false));
  EXPECT_EQ(limited.value("message"), Value("Bybit request failed (HTTP 403)"));
  EXPECT_EQ(bybit.http().requestsTo(QStringLiteral("/v5/order/cancel")).size(), before + 1);
  expectNoSecretIn();
}

TEST_F(BybitCancelTest, AStrictCancelTellsNotFoundFromAFailedLookUp) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    bool confirmed;
  } cases[] = {
      {"cancelled in the book", [] {}, true},
      {"still working after every look-up", [this] { acceptCancelsWithoutEffect(); }, false},
      {"no answer lists it", [this] {
         acceptCancelsWithoutEffect();
         account.addOrder(kKey, QJsonObject{{"orderId", "o-1"}, {"orderLinkId", "gone"}, {"symbol", "ETHUSDT"}});
       }, true},
      {"every look-up fails", [this] {
         acceptCancelsWithoutEffect();
         for (const char* path : {"/v5/order/realtime", "/v5/order/history"})
           bybit.failNext(QString::fromLatin1(path), BybitImitation::rateLimited(), 1000);
       }, false},
      {"a partly filled order still works", [this] {
         acceptCancelsWithoutEffect();
         account.addOrder(kKey, QJsonObject{{"orderId", "o-1"}, {"orderStatus", "PartiallyFilled"}});
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    account.addOrder(kKey, QJsonObject{{"orderId", "o-1"}, {"orderLinkId", "kw-1"}, {"symbol", "BTCUSDT"},
                                       {"category", "linear"}, {"orderStatus", "New"}});
    c.arrange();
    const Value result = run(service->cancelFuturesOrder(ref("BTCUSDT", "o-1"), true));
    if (c.confirmed) {
      EXPECT_EQ(result.value("orderId"), Value("o-1"));
    } else {
      EXPECT_EQ(result.value("success"), Value(false));
      EXPECT_EQ(result.value("message"),
                Value(tr(QStringLiteral("cancel_pending_confirmation_retry_later"), {{"platform", "Bybit"}})));
      EXPECT_EQ(result.value("raw").value("orderId"), Value("o-1"));
    }
    bybit.failNext(QStringLiteral("/v5/order/realtime"), BybitImitation::rateLimited(), 0);
    bybit.failNext(QStringLiteral("/v5/order/history"), BybitImitation::rateLimited(), 0);
    bybit.answerSigned("POST", QStringLiteral("/v5/order/cancel"), {});
  }
}

TEST_F(BybitCancelTest, TheLookUpAsksRealtimeThenHistoryPerQuery) {
  const std::optional<Value> found = run(service->fetchFuturesOrderDetail(ref("BTCUSDT", nullptr, "kw-1")));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->value("orderId"), Value("o-1"));
  EXPECT_EQ(callsTo("/v5/order/realtime"),
            QStringList{"category=linear&limit=50&orderLinkId=kw-1&settleCoin=USDT&symbol=BTCUSDT"});
  BybitOrderRef inverse = ref("BTCUSD", "x");
  inverse.category = QStringLiteral("inverse");
  EXPECT_FALSE(run(service->fetchFuturesOrderDetail(inverse)).has_value());
  EXPECT_EQ(callsTo("/v5/order/realtime").last(), QStringLiteral("category=inverse&limit=50&orderId=x&symbol=BTCUSD"));
  EXPECT_EQ(callsTo("/v5/order/history").size(), 1);
  EXPECT_EQ(run(service->lookUpFuturesOrder(inverse)).state, BybitOrderLookup::State::notFound);
}

}  // namespace
}  // namespace kw::test
