#include "exchanges/bybit/futures/bybit_futures_adapter_test.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

// A close (reduce-only market order) reads done only once Bybit filled it:
// the account's private stream tells, else the order's look-ups; a close
// Bybit cancelled, refused or filled in part, or one with no final state in
// time, reads not closed.
namespace kw::test {
namespace {

class BybitFuturesCloseTest : public BybitFuturesAdapterTest {
 protected:
  static OrderRequest close(const QString& linkId) {
    OrderRequest r = request(OrderTypeKind::market, OrderSide::sell, 0.013, linkId);
    r.reduceOnly = true;
    return r;
  }
  int lookUps() const { return signedCallsTo(QStringLiteral("/v5/order/realtime")) + signedCallsTo(QStringLiteral("/v5/order/history")); }
  // The private futures socket logged in and subscribed to "order".
  QString openUserStream() {
    const QString wsKey = service->buildUserWsKey(QStringLiteral("id:1"), true);
    run(sockets->connect(wsKey, bybit.sockets().url(u"/v5/private").toString()));
    run(service->initUserWs(key, {}, secret, true, wsKey));
    EXPECT_TRUE(settle([&] { return account.subscriptions().contains(QStringLiteral("order")); }));
    EXPECT_TRUE(pumpUntil([&] { return sockets->isConnected(wsKey); }));
    return wsKey;
  }
};

TEST_F(BybitFuturesCloseTest, WithoutAStreamTheLookUpsTellWhetherTheCloseFilled) {
  struct Case {
    const char* name;
    const char* status;  // "": Bybit fills it
    QJsonObject fields;
    bool failLookUps;
    bool closed;
    const char16_t* message;
  };
  const Case cases[] = {
      {"filled", "", {}, false, true, u""},
      {"IOC finds no liquidity", "Cancelled", {{"rejectReason", "EC_NoImmediateQtyToFill"}, {"cancelType", "UNKNOWN"}}, false,
       false, u"The close was not filled: Bybit shows it Cancelled (EC_NoImmediateQtyToFill)"},
      {"refused after taking it", "Rejected", {}, false, false, u"The close was not filled: Bybit shows it Rejected"},
      {"filled in part, the rest cancelled", "PartiallyFilledCanceled", {{"cumExecQty", "0.005"}}, false, false,
       u"The close was only partly filled; 0.008 remains open"},
      {"filled in part, the rest still working", "PartiallyFilled", {{"cumExecQty", "0.01"}, {"leavesQty", "0.003"}}, false,
       false, u"The close was only partly filled; 0.003 remains open"},
      {"still working when the look-ups end", "New", {}, false, false,
       u"Bybit sent no final state of close order c-close-5: the position may still be open; refresh to check"},
      {"look-ups that fail", "", {}, true, false,
       u"Bybit sent no final state of close order c-close-6: the position may still be open; refresh to check"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString linkId = QStringLiteral("c-close-%1").arg(n++);
    if (*c.status) trade.endNextMarketAs(QString::fromLatin1(c.status), c.fields);
    if (c.failLookUps) {
      for (const char* path : {"/v5/order/realtime", "/v5/order/history"})
        bybit.failNext(QString::fromLatin1(path), HttpAnswer::of(500), 100);
    }
    const int before = lookUps();
    const qint64 start = time.nowMs();
    const OrderResult result = submit(close(linkId));
    EXPECT_EQ(result.success, c.closed) << text(result.message).toStdString();
    EXPECT_EQ(text(result.message), QString::fromUtf16(c.message));
    EXPECT_EQ(result.platform, u"ByBit");
    EXPECT_EQ(trade.countByLinkId(kKey, linkId), 1);
    // (A failed look-up is answered before the signed paths count it.)
    EXPECT_GE(lookUps() - before, c.failLookUps ? 0 : 1);
    // The stream's wait, two look-ups within the answer limit and the pause.
    EXPECT_LE(time.nowMs() - start, BybitFuturesAdapter::kCloseWatchMs +
                                         BybitFuturesAdapter::kClosePollAttempts * exchange_shared::kOrderAnswerLimitMs +
                                         BybitFuturesAdapter::kClosePollDelayMs + 1000);
    if (c.closed) {
      EXPECT_EQ(result.raw->value("closeOrder").value("orderStatus").toString(), u"Filled");
      EXPECT_EQ(result.raw->value("data").value("orderLinkId").toString(), linkId);
    } else if (!c.failLookUps) {
      EXPECT_EQ(result.raw->value("orderLinkId").toString(), linkId);
    }
    if (c.failLookUps) {
      for (const char* path : {"/v5/order/realtime", "/v5/order/history"}) bybit.failNext(QString::fromLatin1(path), HttpAnswer::of(200), 0);
    }
  }
}

TEST_F(BybitFuturesCloseTest, ThePrivateStreamsPushDecidesWithoutALookUp) {
  struct Case {
    const char* name;
    const char* status;
    QJsonObject fields;
    bool closed;
  };
  const Case cases[] = {
      {"filled", "", {}, true},
      {"IOC finds no liquidity", "Cancelled", {{"rejectReason", "EC_NoImmediateQtyToFill"}}, false},
  };
  const QString wsKey = openUserStream();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString linkId = QStringLiteral("s-close-%1").arg(n++);
    if (*c.status) trade.endNextMarketAs(QString::fromLatin1(c.status), c.fields);
    const int before = lookUps();
    // Manual time stays until the push is heard, so it lands in the watch.
    bool pushed = false;
    Lifetime listening;
    sockets->stream(wsKey)->listen(
        [&](const WebSocketFrame& f) { pushed = pushed || json::writeText(OrderWsSession::decode(f)).contains(linkId); },
        listening);
    const auto pending = launch(adapter->submitOrder(orderAccount, close(linkId)));
    ASSERT_TRUE(pumpUntil([&] { return pushed; }));
    ASSERT_TRUE(settle([&] { return pending->done; }));
    const OrderResult result = resultOf(pending);
    EXPECT_EQ(result.success, c.closed) << text(result.message).toStdString();
    EXPECT_EQ(lookUps(), before);
    const QString ended = c.closed ? result.raw->value("closeOrder").value("orderLinkId").toString()
                                   : result.raw->value("orderLinkId").toString();
    EXPECT_EQ(ended, linkId);
  }
}

TEST_F(BybitFuturesCloseTest, ASilentStreamLeavesItToTheLookUpsOnceItsWaitIsOver) {
  // Connected but never logged in: no push comes.
  const QString wsKey = service->buildUserWsKey(QStringLiteral("id:1"), true);
  run(sockets->connect(wsKey, bybit.sockets().url(u"/v5/private").toString()));
  ASSERT_TRUE(pumpUntil([&] { return sockets->isConnected(wsKey); }));
  const int before = lookUps();
  const qint64 start = time.nowMs();
  const OrderResult result = submit(close(QStringLiteral("q-close")));
  EXPECT_TRUE(result.success) << text(result.message).toStdString();
  EXPECT_GE(time.nowMs() - start, BybitFuturesAdapter::kCloseWatchMs);
  EXPECT_GE(lookUps() - before, 1);
}

}  // namespace
}  // namespace kw::test
