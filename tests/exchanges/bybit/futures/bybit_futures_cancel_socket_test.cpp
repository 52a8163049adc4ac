#include "exchanges/bybit/futures/bybit_futures_adapter_test.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

#include <functional>

// Futures cancels over the trade socket: the REST cancel when the socket
// cannot carry it, a look-up when it did not answer, a refusal that stays
// final, and the strict confirmation
// by the private stream or by look-ups that must answer.
namespace kw::test {
namespace {

class BybitFuturesCancelSocketTest : public BybitFuturesAdapterTest {
 protected:
  // A working limit order of the key, as the exchange holds it.
  QString placeLive(const QString& linkId) {
    const BybitTradeImitation::Placed placed =
        trade.place(kKey, {{"category", "linear"}, {"symbol", "BTCUSDT"}, {"side", "Buy"}, {"orderType", "Limit"},
                           {"qty", "0.01"}, {"price", "60000"}, {"orderLinkId", linkId}});
    return placed.order.value("orderId").toString();
  }
  QString stateOf(const QString& linkId) const {
    return trade.orderByLinkId(kKey, linkId)->value("orderStatus").toString();
  }
  static Value row(std::initializer_list<std::pair<QString, Value>> fields) { return Value::object(fields); }
};

TEST_F(BybitFuturesCancelSocketTest, CancelsGoOverTheSocketAndFallBackToRestOnlyWhenItCannotCarryThem) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    bool success;
    int restCancels;
    const char* message;
  };
  const auto onSocket = [this](BybitTradeFault fault) {
    return [this, fault] { trade.faultNextOp(QStringLiteral("order.cancel"), fault); };
  };
  const Case cases[] = {
      {"answered", [] {}, true, 0, ""},
      // The frame may have left: the look-up finds the order still working,
      // and that is the answer, with no second cancel.
      {"dropped before the frame", onSocket(BybitTradeFault::dropBeforeFrame), false, 0,
       "The order was not cancelled: Bybit shows it New"},
      {"op not taken by the socket", onSocket(BybitTradeFault::opNotOffered), true, 1, ""},
      // The frame cancelled it: the look-up finds it cancelled, and no
      // second cancel goes.
      {"reply withheld", onSocket(BybitTradeFault::withholdReply), true, 0, ""},
      {"refused on the socket", [this] {
         trade.faultNextOp(QStringLiteral("order.cancel"), BybitTradeFault::refuse, 1, 110001,
                           QStringLiteral("order not exists or too late to cancel"));
       },
       false, 0, "order not exists or too late to cancel"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString linkId = QStringLiteral("k-%1").arg(++n);
    const QString orderId = placeLive(linkId);
    const int restBefore = signedCallsTo(QStringLiteral("/v5/order/cancel"));
    c.fault();
    // Both ids: only the exchange's goes out.
    const Value answer = cancel(row({{QStringLiteral("symbol"), QStringLiteral("btcusdt")},
                                     {QStringLiteral("orderId"), orderId},
                                     {QStringLiteral("clientOrderId"), linkId},
                                     {QStringLiteral("productType"), QStringLiteral("USDT-FUTURES")}}));
    EXPECT_EQ(signedCallsTo(QStringLiteral("/v5/order/cancel")) - restBefore, c.restCancels);
    if (c.success) {
      EXPECT_NE(answer.value("success"), Value(false)) << json::writeText(answer).toStdString();
      EXPECT_EQ(answer.value("orderId").toString(), orderId);
      EXPECT_EQ(stateOf(linkId), u"Cancelled");
    } else {
      EXPECT_EQ(answer.value("success"), Value(false));
      EXPECT_EQ(answer.value("message").toString(), QLatin1String(c.message));
      EXPECT_EQ(stateOf(linkId), u"New");
    }
  }
  const QJsonObject args = QJsonDocument::fromJson(trade.opFrames().first()).object().value("args").toArray().at(0).toObject();
  EXPECT_EQ(args.value("orderId").toString().isEmpty(), false);
  EXPECT_FALSE(args.contains(QStringLiteral("orderLinkId")));
  EXPECT_EQ(args.value("category").toString(), u"linear");
  EXPECT_EQ(cancel(row({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}})).value("message").toString(),
            u"Bybit cancel is missing required params");
}

TEST_F(BybitFuturesCancelSocketTest, AStrictCancelIsConfirmedByTheStreamOrALookUpAndFailsWhenLookUpsFail) {
  // No private socket: the look-ups decide.
  placeLive(QStringLiteral("s-1"));
  const Value byLookUp = cancel(row({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                     {QStringLiteral("clientOrderId"), QStringLiteral("s-1")},
                                     {QStringLiteral("strictCancelVerify"), true}}));
  EXPECT_EQ(byLookUp.value("success"), Value(true)) << json::writeText(byLookUp).toStdString();
  EXPECT_EQ(byLookUp.value("verifiedBy").toString(), u"rest_query");
  EXPECT_EQ(byLookUp.value("orderLinkId").toString(), u"s-1");

  // Look-ups that fail prove nothing: the cancel is not confirmed.
  placeLive(QStringLiteral("s-2"));
  for (const char* path : {"/v5/order/realtime", "/v5/order/history"})
    bybit.failNext(QString::fromLatin1(path), HttpAnswer::of(500), 100);
  const Value unproven = cancel(row({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                     {QStringLiteral("clientOrderId"), QStringLiteral("s-2")},
                                     {QStringLiteral("strictCancelVerify"), true}}));
  EXPECT_EQ(unproven.value("success"), Value(false));
  EXPECT_EQ(unproven.value("message").toString(), u"Bybit cancel has not been confirmed yet, please try again later");
  EXPECT_EQ(stateOf(QStringLiteral("s-2")), u"Cancelled");
}

TEST_F(BybitFuturesCancelSocketTest, AStrictCancelSeenOnThePrivateStreamNeedsNoLookUp) {
  const QString wsKey = service->buildUserWsKey(QStringLiteral("id:1"), true);
  run(sockets->connect(wsKey, bybit.sockets().url(u"/v5/private").toString()));
  run(service->initUserWs(key, {}, secret, true, wsKey));
  ASSERT_TRUE(settle([&] { return account.subscriptions().contains(QStringLiteral("order")); }));
  placeLive(QStringLiteral("w-1"));
  const int lookUps = signedCallsTo(QStringLiteral("/v5/order/realtime"));
  ASSERT_TRUE(pumpUntil([&] { return sockets->isConnected(wsKey); }));
  // The private socket's frames reach the stream on their own schedule:
  // manual time stays until the cancel's push is heard, so it lands inside
  // the watch's window.
  bool pushed = false;
  Lifetime listening;
  sockets->stream(wsKey)->listen(
      [&](const WebSocketFrame& f) { pushed = pushed || json::writeText(OrderWsSession::decode(f)).contains(u"Cancelled"); },
      listening);
  const auto pending = launch(adapter->cancelOrderByContext(
      orderAccount,
      row({{QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
           {QStringLiteral("clientOrderId"), QStringLiteral("w-1")},
           {QStringLiteral("strictCancelVerify"), true}}),
      *service));
  ASSERT_TRUE(pumpUntil([&] { return pushed; }));
  ASSERT_TRUE(settle([&] { return pending->done; }));
  const Value answer = resultOf(pending);
  EXPECT_EQ(answer.value("success"), Value(true)) << json::writeText(answer).toStdString();
  EXPECT_EQ(answer.value("verifiedBy").toString(), u"user_ws");
  EXPECT_EQ(signedCallsTo(QStringLiteral("/v5/order/realtime")), lookUps);
}

}  // namespace
}  // namespace kw::test
