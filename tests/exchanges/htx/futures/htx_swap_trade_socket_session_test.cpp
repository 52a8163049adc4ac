#include "exchanges/htx/htx_service.h"
#include "foundation/json_reader.h"
#include "services/transport/web_socket_service.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using test::HtxImitation;
using test::HtxImitationOrders;

const QString kTradePath = QStringLiteral("/linear-swap-trade");

// The swap trade socket of one account against the imitation's
// "/linear-swap-trade".
class HtxTradeSocketTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
  }
  static OrderAccount account(const char* secret = kSecret) {
    return {.platform = "HTX", .apiKey = SecretText(kKey), .apiSecret = SecretText(secret), .accountKey = "HTX:id:7"};
  }
  static Value order(const QString& cid) {
    return Value::object(
        {{"op", "create_cross_order"},
         {"cid", cid},
         {"data",
          Value::object(
              {{"contract_code", "BTC-USDT"}, {"direction", "buy"}, {"volume", 1}, {"client_order_id", 123}})}});
  }
  QCoro::Task<std::pair<std::optional<QString>, std::optional<QString>>> twoAtOnce() {
    auto first = service->ensureFuturesOrderWs(account());
    auto second = service->ensureFuturesOrderWs(account());
    std::optional<QString> a = co_await std::move(first);
    std::optional<QString> b = co_await std::move(second);
    co_return std::pair{a, b};
  }
  int tradeConnection() const { return imitation.openConnections(kTradePath).value(0, -1); }

  HtxImitationOrders orders{imitation};
};

TEST_F(HtxTradeSocketTest, OneLoginServesConcurrentCallersAndAnswersMatchTheirCid) {
  const auto [first, second] = run(twoAtOnce());
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, QStringLiteral("order_ws_HTX_futures_HTX:id:7"));
  EXPECT_EQ(second, first);
  EXPECT_EQ(orders.authRequests(), 1);

  orders.sendCidlessStatusFirst(true);
  const OrderWsSessionExchange sent = run(service->sendFuturesOrderWs(*first, order("htx-1-1"), "htx-1-1"));
  ASSERT_EQ(sent.delivery, OrderWsDelivery::answered);
  EXPECT_EQ(sent.reply->value("cid"), Value("htx-1-1"));
  EXPECT_TRUE(htx::isOrderWsSuccess(*sent.reply));
  EXPECT_EQ(orders.swapOrders(kKey).size(), 1);
  // Nothing printed carries the key, the secret or the auth frame.
  const QString lines = printed.joined();
  EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
  EXPECT_FALSE(lines.contains(QLatin1String(kSecret)));
  EXPECT_FALSE(lines.contains(u"Signature"));
}

// A withheld acknowledgement leaves the order placed once and the wait
// unanswered after 8 s, so the caller knows the exchange may hold it.
TEST_F(HtxTradeSocketTest, AWithheldAcknowledgementEndsUnansweredWithOneOrderHeld) {
  const std::optional<QString> key = run(service->ensureFuturesOrderWs(account()));
  ASSERT_TRUE(key);
  orders.withholdAcks(true);
  const qint64 before = time.nowMs();
  const OrderWsSessionExchange sent = run(service->sendFuturesOrderWs(*key, order("htx-1-2"), "htx-1-2"));
  EXPECT_EQ(sent.delivery, OrderWsDelivery::sentUnanswered);
  EXPECT_GE(time.nowMs() - before, htx::kTradeAckTimeoutMs);
  EXPECT_EQ(orders.swapOrders(kKey).size(), 1);
}

TEST_F(HtxTradeSocketTest, ARefusedLoginSendsNoOrder) {
  EXPECT_FALSE(run(service->ensureFuturesOrderWs(account("wrong-secret"))));
  EXPECT_GE(orders.authRequests(), 1);
  const OrderWsSessionExchange sent =
      run(service->sendFuturesOrderWs(htx::buildOrderWsKey(account()), order("c"), "c"));
  EXPECT_EQ(sent.delivery, OrderWsDelivery::notSent);
  EXPECT_TRUE(orders.swapOrders(kKey).isEmpty());
}

TEST_F(HtxTradeSocketTest, PingsAreAnsweredWhileNoRequestWaits) {
  ASSERT_TRUE(run(service->warmupFuturesOrderWs(account())));
  const int connection = tradeConnection();
  ASSERT_GE(connection, 0);
  imitation.sendFrame(connection, R"({"op":"ping","ts":"1489474081631"})");
  imitation.sendFrame(connection, R"({"ping":1492420473027})");
  const auto answered = [&] { return imitation.receivedTexts(connection).size() >= 3; };
  EXPECT_TRUE(test::pumpUntilQuiet(answered, [&] { return !answered(); }));
  const QList<QByteArray> received = imitation.receivedTexts(connection);
  EXPECT_TRUE(received.contains(R"({"op":"pong","ts":"1489474081631"})"));
  EXPECT_TRUE(received.contains(R"({"pong":1492420473027})"));

  // Closed, the service answers no more pings; a later warm-up guards again.
  service->onClose();
  imitation.sendFrame(connection, R"({"op":"ping","ts":"7"})");
  test::pumpPending();
  EXPECT_FALSE(imitation.receivedTexts(connection).contains(R"({"op":"pong","ts":"7"})"));
  ASSERT_TRUE(run(service->warmupFuturesOrderWs(account())));
  imitation.sendFrame(connection, R"({"op":"ping","ts":"8"})");
  const auto again = [&] { return imitation.receivedTexts(connection).contains(R"({"op":"pong","ts":"8"})"); };
  EXPECT_TRUE(test::pumpUntilQuiet(again, [&] { return !again(); }));
}

}  // namespace
}  // namespace kw
