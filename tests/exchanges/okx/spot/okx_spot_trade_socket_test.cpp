#include "exchanges/okx/spot/okx_spot_test.h"

#include "common/i18n/translation.h"
#include "exchanges/okx/modify/okx_order_entry_points.h"
#include "services/order/order_service.h"

#include "foundation/json_reader.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "foundation/json_writer.h"
#include "support/event_turns.h"

#include <gtest/gtest.h>

// The spot trade socket against the imitation's private socket: login and
// the orders channel, cancels and limit amends on the key's book, and what
// each fault leaves there.
namespace kw {
namespace {

using test::OkxOrderBook;

class OkxSpotTradeSocketTest : public test::OkxSpotAdapterTest {
 protected:
  Value cancel(Value row) { return run(adapter->cancelOrderByContext(orderAccount, std::move(row), *service)); }
  static Value row(std::initializer_list<std::pair<QString, Value>> fields) { return Value::object(fields); }
  // The op frames the private socket received.
  int opsSent(const char* op) const {
    int n = 0;
    for (const test::OkxSocketFrame& frame : okx.framesOn(test::OkxSocket::Private))
      n += json::parse(frame.text).value.value("op").toString() == QLatin1String(op);
    return n;
  }
};

TEST_F(OkxSpotTradeSocketTest, WarmUpLogsInOnceAndSubscribesTheSpotOrders) {
  const std::optional<QString> key = run(adapter->warmupConnection(orderAccount, OrderMarketType::spot));
  EXPECT_EQ(key, u"order_ws_OKX_spot_id:1");
  EXPECT_TRUE(adapter->isTradeSocketReady(*key));
  run(adapter->warmupConnection(orderAccount, OrderMarketType::futures));
  EXPECT_EQ(account.logins().size(), 1);
  EXPECT_TRUE(test::pumpUntil([this] { return !account.privateSubscriptions().isEmpty(); }));
  EXPECT_EQ(account.privateSubscriptions(), QStringList{QStringLiteral("orders:SPOT")});
  // Without an account key the socket is keyed by a digest of the API key.
  OrderAccount keyless = orderAccount;
  keyless.accountKey.clear();
  const QString digestKey = OkxSpotAdapter::tradeSocketKey(keyless);
  EXPECT_TRUE(digestKey.startsWith(u"order_ws_OKX_spot_key-")) << digestKey.toStdString();
  EXPECT_FALSE(digestKey.contains(QString::fromLatin1(kKey)));
}

TEST_F(OkxSpotTradeSocketTest, CancelsAndAmendsGoOverTheSocketOnce) {
  const QString ordId = placeLive(QStringLiteral("c1"));
  // The order by id, its symbol in any form.
  const Value cancelled = cancel(row({{QStringLiteral("orderId"), ordId}, {QStringLiteral("symbol"), QStringLiteral("btcusdt")}}));
  EXPECT_EQ(cancelled.value("success"), Value(true)) << json::writeText(cancelled).toStdString();
  EXPECT_EQ(cancelled.value("orderId").toString(), ordId);
  EXPECT_EQ(stateOf(ordId), u"canceled");
  // Again: the order is no longer open, which is no success.
  const Value again = cancel(row({{QStringLiteral("clOrdId"), QStringLiteral("c1")}, {QStringLiteral("instId"), QStringLiteral("BTC-USDT")}}));
  EXPECT_EQ(again.value("success"), Value(false));
  EXPECT_EQ(again.value("message").toString(), u"The order is no longer open (filled or canceled)");

  const QString second = placeLive(QStringLiteral("c2"));
  const Value amended = run(adapter->amendLimitOrderOverSocket(orderAccount, QStringLiteral("c2"), QString(), 100.129,
                                                               QStringLiteral("BTCUSDT")));
  EXPECT_EQ(amended.value("success"), Value(true)) << json::writeText(amended).toStdString();
  EXPECT_EQ(book.find(kKey, OkxOrderBook::Kind::order, second, {})->value("px").toString(), u"100.1");
  const std::optional<LimitOrderAmendAnswer> moved =
      run(adapter->amendLimitOrderByWs(orderAccount, {.symbol = QStringLiteral("BTC-USDT"), .orderId = second, .price = 99.99}));
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->result.success);
  EXPECT_EQ(moved->delivery, OrderWsDelivery::answered);
  EXPECT_EQ(moved->sentPrice, 99.9);
  EXPECT_EQ(account.logins().size(), 1);
}

// A cancel without its reply is settled by the order's row: cancelled is
// done, still working is not; it is never sent again by any road.
TEST_F(OkxSpotTradeSocketTest, FaultsOnTheSocketAreSettledByTheOrderAndNeverRetriedElsewhere) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    bool success;
    const char* message;
    bool cancelledOnBook;
  };
  const auto faultCancel = [this](test::OkxTradeFault fault, const char* sCode = "", const char* sMsg = "") {
    return [this, fault, sCode, sMsg] {
      trade.faultNextOp(QStringLiteral("cancel-order"), fault, 1, QString::fromLatin1(sCode), QString::fromLatin1(sMsg));
    };
  };
  const Case cases[] = {
      {"reply withheld, cancel done", faultCancel(test::OkxTradeFault::withholdAll), true, "", true},
      {"reply withheld, nothing done", faultCancel(test::OkxTradeFault::ignore), false,
       "OKX did not cancel the order: it is still working", false},
      // An error frame without an id answers no operation.
      {"id-less error frame", faultCancel(test::OkxTradeFault::idlessErrorOnly), false,
       "OKX did not cancel the order: it is still working", false},
      {"refused", faultCancel(test::OkxTradeFault::refuse, "51000", "Parameter instId error"), false,
       "Parameter instId error", false},
  };
  int round = 0;
  for (const Case& c : cases) {
    const QString ordId = placeLive(QStringLiteral("f") + QString::number(++round));
    const int before = opsSent("cancel-order");
    c.fault();
    const Value result = cancel(row({{QStringLiteral("ordId"), ordId}, {QStringLiteral("instId"), QStringLiteral("BTC-USDT")}}));
    EXPECT_EQ(result.value("success"), Value(c.success)) << c.name;
    if (!c.success) {
      EXPECT_EQ(result.value("message").toString(), QString::fromUtf8(c.message)) << c.name;
    }
    EXPECT_EQ(stateOf(ordId) == u"canceled", c.cancelledOnBook) << c.name;
    EXPECT_EQ(opsSent("cancel-order") - before, 1) << c.name;
  }
  EXPECT_EQ(posts(), 0);  // no REST cancel behind the socket's back
}

TEST_F(OkxSpotTradeSocketTest, ARefusedLoginSendsNoOperation) {
  account.refuseLogins(QStringLiteral("60031"), QStringLiteral("The WebSocket endpoint does not support this"), 5);
  const QString ordId = placeLive(QStringLiteral("r1"));
  const Value result = cancel(row({{QStringLiteral("ordId"), ordId}, {QStringLiteral("instId"), QStringLiteral("BTC-USDT")}}));
  EXPECT_EQ(result.value("message").toString(), tr(QStringLiteral("okx_spot_trade_socket_not_ready")));
  EXPECT_EQ(opsSent("cancel-order"), 0);
  EXPECT_EQ(stateOf(ordId), u"live");
}

TEST_F(OkxSpotTradeSocketTest, AlgoRowsAreCancelledOverRest) {
  struct Case {
    const char* name;
    Value row;
    bool algo;
  };
  const Case cases[] = {
      {"optimistic algo row",
       row({{QStringLiteral("orderId"), QStringLiteral("9")}, {QStringLiteral("algoId"), QStringLiteral("9")}, {QStringLiteral("isAlgo"), true}}),
       true},
      {"plain order", row({{QStringLiteral("ordId"), QStringLiteral("5")}}), false},
      {"only an algo client id", row({{QStringLiteral("algoClOrdId"), QStringLiteral("a1")}}), true},
      {"marked but without algo ids", row({{QStringLiteral("ordId"), QStringLiteral("5")}, {QStringLiteral("planType"), QStringLiteral("conditional")}}), false},
      {"a label names it", row({{QStringLiteral("algoId"), QStringLiteral("7")}, {QStringLiteral("orderId"), QStringLiteral("3")}, {QStringLiteral("typeLabel"), QStringLiteral("Market TP/SL")}}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(OkxSpotAdapter::shouldCancelAsAlgo(c.row), c.algo) << c.name;

  const QString algoId = book.place(kKey, {{"instId", "BTC-USDT"}, {"algoClOrdId", "a1"}, {"ordType", "oco"}},
                                    OkxOrderBook::Kind::algo, 0)
                             .order->value("algoId")
                             .toString();
  const Value done = cancel(row({{QStringLiteral("orderId"), algoId}, {QStringLiteral("algoId"), algoId},
                                 {QStringLiteral("isAlgo"), true}, {QStringLiteral("symbol"), QStringLiteral("btcusdt")}}));
  EXPECT_EQ(done.value("success"), Value(true)) << json::writeText(done).toStdString();
  EXPECT_EQ(book.find(kKey, OkxOrderBook::Kind::algo, algoId, {})->value("state").toString(), u"canceled");
  EXPECT_EQ(okx.signedCalls().back().body, QByteArray(R"([{"instId":"BTC-USDT","algoId":")") + algoId.toLatin1() + "\"}]");
  EXPECT_EQ(opsSent("cancel-order"), 0);
  // Another exchange's service is refused.
  UnavailableTradePlatformService htx(QStringLiteral("HTX"), QStringLiteral("_htx"));
  const Value mismatch = run(adapter->cancelOrderByContext(orderAccount, Value::map(), htx));
  EXPECT_EQ(mismatch.value("message").toString(), tr(QStringLiteral("okx_service_mismatch")));
}

// The order-modification entry points reach the order service's spot
// adapter, its logged-in socket and its instrument precision.
TEST_F(OkxSpotTradeSocketTest, TheEntryPointsUseTheOrderServicesAdapter) {
  auto& orders = ServiceRegistry::instance().put(std::make_unique<OrderService>());
  orders.onInit();
  orders.registerAdapter(adapter, OrderMarketType::spot);
  const QString ordId = placeLive(QStringLiteral("e1"));
  const Value amended = run(okx::amendOkxSpotLimitOrder(orderAccount, QStringLiteral("e1"), QString(), 100.129,
                                                        QStringLiteral("BTCUSDT")));
  EXPECT_EQ(amended.value("success"), Value(true)) << json::writeText(amended).toStdString();
  EXPECT_EQ(book.find(kKey, OkxOrderBook::Kind::order, ordId, {})->value("px").toString(), u"100.1");
  const Value cancelled = run(okx::cancelOkxSpotOrderByContext(
      orderAccount, row({{QStringLiteral("orderId"), ordId}, {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}}), *service));
  EXPECT_EQ(cancelled.value("success"), Value(true)) << json::writeText(cancelled).toStdString();
  EXPECT_EQ(stateOf(ordId), u"canceled");
  EXPECT_EQ(account.logins().size(), 1);
  EXPECT_EQ(opsSent("amend-order"), 1);
  // An algo order's legs go over REST; a negative price is refused unsent.
  const int signedCalls = okx.signedCalls().size();
  const Value refused = run(okx::amendOkxSpotAlgoTpSlOrder(orderAccount, QStringLiteral("a1"), {}, Value::map(), -1,
                                                           QStringLiteral("BTC-USDT"), {}));
  EXPECT_EQ(refused.value("success"), Value(false));
  EXPECT_EQ(okx.signedCalls().size(), signedCalls);
  orders.onClose();
}

}  // namespace
}  // namespace kw
