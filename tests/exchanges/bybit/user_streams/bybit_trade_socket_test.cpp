#include "exchanges/bybit/bybit_account_test.h"
#include "exchanges/bybit/user_streams/bybit_trade_socket.h"
#include "foundation/json_reader.h"
#include "foundation/scheduler.h"
#include "support/bybit/bybit_imitation_trade.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

// The trade socket against the imitation's "/v5/trade": its key, its
// address, the login after every connection and one operation answered by
// its request id, with what each fault leaves on the book.
namespace kw::test {
namespace {

template <class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T>* out) {
  *out = co_await std::move(task);
}

class BybitTradeSocketTest : public BybitAccountTest {
 protected:
  void SetUp() override {
    BybitAccountTest::SetUp();
    socketOwner = std::make_unique<bybit::BybitTradeSocket>(*sockets, QStringLiteral("Futures"));
  }
  void TearDown() override {
    run(sockets->closeAll());
    socketOwner.reset();
    expectNoSecretIn();
    BybitAccountTest::TearDown();
  }
  // An order.create frame of a limit buy carrying the link id.
  static Value orderFrame(const QString& requestId, const QString& linkId) {
    return bybit::buildTradeFrame(QStringLiteral("order.create"), requestId,
                                  Value::object({{QStringLiteral("category"), QStringLiteral("linear")},
                                                 {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                                 {QStringLiteral("side"), QStringLiteral("Buy")},
                                                 {QStringLiteral("orderType"), QStringLiteral("Limit")},
                                                 {QStringLiteral("qty"), QStringLiteral("0.01")},
                                                 {QStringLiteral("price"), QStringLiteral("60000")},
                                                 {QStringLiteral("orderLinkId"), linkId}}),
                                  clock().nowMs());
  }
  OrderWsSessionExchange exchange(const QString& wsKey, const QString& requestId, const QString& linkId) {
    return run(socket().exchange(wsKey, orderFrame(requestId, linkId), requestId));
  }

  OrderAccount orderAccount{QStringLiteral("ByBit"), key, secret, {}, QStringLiteral("id:1")};
  BybitTradeImitation trade{bybit, account};
  std::unique_ptr<bybit::BybitTradeSocket> socketOwner;
  bybit::BybitTradeSocket& socket() { return *socketOwner; }
};

TEST_F(BybitTradeSocketTest, KeysPerAccountAndMarketNeverHoldTheApiKey) {
  EXPECT_EQ(bybit::tradeSocketKey(orderAccount, OrderMarketType::futures), u"order_ws_ByBit_futures_id:1");
  EXPECT_EQ(bybit::tradeSocketKey(orderAccount, OrderMarketType::spot), u"order_ws_ByBit_spot_id:1");
  OrderAccount keyless = orderAccount;
  keyless.accountKey = QStringLiteral("  ");
  const QString digestKey = bybit::tradeSocketKey(keyless, OrderMarketType::futures);
  EXPECT_TRUE(digestKey.startsWith(u"order_ws_ByBit_futures_key-")) << digestKey.toStdString();
  EXPECT_FALSE(digestKey.contains(QString::fromLatin1(kKey)));
  // Another key without an account key gets another socket.
  keyless.apiKey = SecretText(QStringLiteral("another-key"));
  EXPECT_NE(bybit::tradeSocketKey(keyless, OrderMarketType::futures), digestKey);
  // The exchange table's override reaches both markets' address.
  EXPECT_EQ(bybit::tradeWsUrl(OrderMarketType::futures), bybit.sockets().url(u"/v5/trade").toString());
  EXPECT_EQ(bybit::tradeWsUrl(OrderMarketType::spot), bybit.sockets().url(u"/v5/trade").toString());
  const OrderRequest warmup = bybit::buildWarmupRequest(OrderMarketType::spot);
  EXPECT_EQ(warmup.symbol, u"BTCUSDT");
  EXPECT_EQ(warmup.marketType, OrderMarketType::spot);
  EXPECT_EQ(warmup.quantity, 1.0);
}

TEST_F(BybitTradeSocketTest, ConcurrentCallersShareOneLoginAndAReconnectLogsInAgain) {
  std::optional<bool> a, b;
  auto ta = collect(socket().ensureReady(orderAccount, OrderMarketType::futures), &a);
  auto tb = collect(socket().ensureReady(orderAccount, OrderMarketType::futures), &b);
  ASSERT_TRUE(settle([&] { return a && b; }));
  EXPECT_TRUE(*a && *b);
  EXPECT_EQ(trade.logins(), 1);
  EXPECT_EQ(trade.acceptedLogins(), 1);
  const QString wsKey = bybit::tradeSocketKey(orderAccount, OrderMarketType::futures);
  EXPECT_TRUE(socket().isReady(wsKey));
  // The spot socket of the same account is its own.
  EXPECT_EQ(run(socket().open(orderAccount, OrderMarketType::spot)), u"order_ws_ByBit_spot_id:1");
  EXPECT_EQ(trade.openConnections(), 2);

  trade.dropSockets();
  ASSERT_TRUE(settle([&] { return !socket().isReady(wsKey); }));
  ASSERT_TRUE(settle([&] { return socket().isReady(wsKey); }, 200));
  EXPECT_EQ(trade.acceptedLogins(), 4);
}

TEST_F(BybitTradeSocketTest, ARefusedLoginLeavesTheSocketNotReadyAndSendsNothing) {
  OrderAccount wrong = orderAccount;
  wrong.apiSecret = SecretText(QStringLiteral("not-the-secret"));
  EXPECT_FALSE(run(socket().ensureReady(wrong, OrderMarketType::futures)));
  EXPECT_EQ(trade.logins(), 1);
  EXPECT_EQ(trade.acceptedLogins(), 0);
  const OrderWsSessionExchange sent =
      exchange(bybit::tradeSocketKey(wrong, OrderMarketType::futures), QStringLiteral("r1"), QStringLiteral("l1"));
  EXPECT_EQ(sent.delivery, OrderWsDelivery::notSent);
  EXPECT_TRUE(trade.opFrames().isEmpty());
  EXPECT_NE(lineStarting(QStringLiteral("[Bybit][Futures][trade-ws][auth] refused")).indexOf(u"10004"), -1);
}

TEST_F(BybitTradeSocketTest, AnOperationTakesTheReplyOfItsIdAndFaultsLeaveWhatTheBookHolds) {
  const QString wsKey = run(socket().open(orderAccount, OrderMarketType::futures));
  ASSERT_TRUE(socket().isReady(wsKey));
  const struct {
    const char* name;
    BybitTradeFault fault;
    OrderWsDelivery delivery;
    int held;
  } cases[] = {
      {"answered", BybitTradeFault::none, OrderWsDelivery::answered, 1},
      {"malformed frame first", BybitTradeFault::malformedFirst, OrderWsDelivery::answered, 1},
      {"reply withheld", BybitTradeFault::withholdReply, OrderWsDelivery::sentUnanswered, 1},
      {"reply without its id", BybitTradeFault::idlessReply, OrderWsDelivery::sentUnanswered, 1},
      {"malformed frame only", BybitTradeFault::malformedOnly, OrderWsDelivery::sentUnanswered, 1},
      {"dropped after the frame", BybitTradeFault::dropAfterFrame, OrderWsDelivery::sentUnanswered, 1},
      {"dropped before the frame", BybitTradeFault::dropBeforeFrame, OrderWsDelivery::sentUnanswered, 0},
      {"refused", BybitTradeFault::refuse, OrderWsDelivery::answered, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run(socket().ensureReady(orderAccount, OrderMarketType::futures)));
    const QString linkId = QStringLiteral("link-%1").arg(++n);
    trade.faultNextOp(QStringLiteral("order.create"), c.fault, 1, 110007, QStringLiteral("ab not enough for new order"));
    const OrderWsSessionExchange sent = exchange(wsKey, QStringLiteral("req-%1").arg(n), linkId);
    EXPECT_EQ(sent.delivery, c.delivery) << sent.failure.toStdString();
    EXPECT_EQ(trade.countByLinkId(kKey, linkId), c.held);
    if (c.delivery == OrderWsDelivery::answered) {
      ASSERT_TRUE(sent.reply);
      EXPECT_EQ(bybit::tradeReplyId(*sent.reply), QStringLiteral("req-%1").arg(n));
      EXPECT_EQ(bybit::isTradeReplySuccess(*sent.reply), c.held == 1);
      if (c.held == 0) {
        EXPECT_EQ(bybit::tradeReplyMessage(*sent.reply), u"ab not enough for new order");
      }
    }
  }
  // An op the socket does not take is told apart from a refusal.
  const Value unknown =
      Value::object({{QStringLiteral("reqId"), QStringLiteral("x")}, {QStringLiteral("retCode"), 10404}});
  EXPECT_TRUE(bybit::refusesTradeOperation(unknown));
  EXPECT_FALSE(bybit::refusesTradeOperation(Value::object({{QStringLiteral("retCode"), 110007}})));
  EXPECT_TRUE(bybit::isTradeReplySuccess(Value::object({{QStringLiteral("retCode"), QStringLiteral(" 0")}})));
  EXPECT_FALSE(bybit::isTradeReplySuccess(Value::object({{QStringLiteral("retMsg"), QStringLiteral("OK")}})));
}

}  // namespace
}  // namespace kw::test
