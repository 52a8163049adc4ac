#include "services/platform/order_ws_adapter_base.h"

#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_websocket_server.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

namespace kw {
namespace {

using test::awaitSync;
using test::LoopbackWebSocketServer;
using test::pumpPending;
using test::pumpUntil;

// An order socket in the Binance form: {"id","method","params"} out,
// {"id","status","result"|"error"} back.
class LoopbackOrderAdapter : public OrderWsAdapterBase {
 public:
  LoopbackOrderAdapter(WebSocketService& ws, QString platform, QString url)
      : OrderWsAdapterBase(ws), platform_(std::move(platform)), url_(std::move(url)) {}
  QString platform() const override { return platform_; }
  QString defaultWsUrl() const override { return url_; }
  Value buildOrderPayload(const OrderAccount&, const OrderRequest& request, const QString& requestId) override {
    return Value::object({{QStringLiteral("id"), requestId},
                          {QStringLiteral("method"), QStringLiteral("order.place")},
                          {QStringLiteral("params"), Value::object({{QStringLiteral("symbol"), request.symbol}})}});
  }
  std::optional<QString> extractResponseId(const Value& message) const override {
    if (!message.isMap() || !message.value(QStringLiteral("id")).isString()) return std::nullopt;
    return message.value(QStringLiteral("id")).toString();
  }
  bool isSuccess(const Value& reply) const override { return reply.value(QStringLiteral("status")).toInt() == 200; }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value(); }

 private:
  QString platform_;
  QString url_;
};

QCoro::Task<void> collect(QCoro::Task<OrderWsAttempt> task, std::optional<OrderWsAttempt>* out) {
  *out = co_await std::move(task);
}

class OrderWsAdapterBaseTest : public ::testing::Test {
 protected:
  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  LoopbackWebSocketServer server;
  LoopbackOrderAdapter adapter{ws, QStringLiteral("Loopex"), server.url(u"/ws-api/v3").toString()};
  OrderAccount account{QStringLiteral("Loopex"), SecretText(QStringLiteral("k")), SecretText(QStringLiteral("s")),
                       {}, QStringLiteral("id:7")};
  OrderRequest request{.platform = QStringLiteral("Loopex"), .symbol = QStringLiteral("BTCUSDT"),
                       .marketType = OrderMarketType::futures, .quantity = 1};
  std::optional<OrderWsAttempt> outcome;

  // Starts an order and waits for its frame at the peer; the frame's id.
  QString startOrder() {
    running_ = collect(adapter.submitOverSocket(account, request), &outcome);
    const qsizetype before = server.received().size();
    EXPECT_TRUE(pumpUntil([&] { return server.received().size() > before; }));
    return json(server.received().back().data).value(QStringLiteral("id")).toString();
  }
  static Value json(const QByteArray& bytes) { return OrderWsAdapterBase::decodeWsPayload(QString::fromUtf8(bytes)); }
  void advance(qint64 ms) {
    pumpPending();
    time->advance(ms);
    pumpPending();
  }

 private:
  QCoro::Task<void> running_;
};

TEST_F(OrderWsAdapterBaseTest, TheMatchingReplyCompletesTheOrderAndOthersAreSkipped) {
  const QString id = startOrder();
  EXPECT_TRUE(id.startsWith(QStringLiteral("Loopex-")));
  server.sendText(R"({"id":"someone-else","status":200,"result":{}})");
  server.sendText(QStringLiteral("not json"));
  server.sendText(R"({"e":"push"})");
  advance(7000);
  EXPECT_FALSE(outcome.has_value());
  const QString reply = QStringLiteral(R"({"id":"%1","status":200,"result":{"orderId":42}})").arg(id);
  server.sendText(reply);
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->delivery, OrderWsDelivery::answered);
  EXPECT_EQ(outcome->result, OrderResult::ok(QStringLiteral("Loopex"), json(reply.toUtf8()), id));
}

TEST_F(OrderWsAdapterBaseTest, AnErrorReplyFailsWithItsMessageAndKeepsTheReply) {
  const QString id = startOrder();
  const QString reply =
      QStringLiteral(R"({"id":"%1","status":400,"msg":"Filter failure: LOT_SIZE","error":{"code":-1013}})").arg(id);
  server.sendText(reply);
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->delivery, OrderWsDelivery::answered);
  EXPECT_EQ(outcome->result,
            OrderResult::fail(QStringLiteral("Filter failure: LOT_SIZE"), QStringLiteral("Loopex"), id, json(reply.toUtf8())));
}

TEST_F(OrderWsAdapterBaseTest, SilenceForEightSecondsFailsAsSentAndKeepsTheConnection) {
  const QString id = startOrder();
  advance(7999);
  EXPECT_FALSE(outcome.has_value());
  advance(1);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->delivery, OrderWsDelivery::sentUnanswered);
  EXPECT_EQ(outcome->result,
            OrderResult::fail(QStringLiteral("Order response timed out (8 s)"), QStringLiteral("Loopex"), id));
  EXPECT_TRUE(ws.isConnected(adapter.buildConnectionKey(account, request)));
  EXPECT_EQ(server.connectionCount(), 1);
}

// Once the frame reached the socket the exchange may hold the order: a drop
// or a closed key is never "not sent".
TEST_F(OrderWsAdapterBaseTest, ADropAfterTheFrameArrivedStaysSentAndUnanswered) {
  const QString id = startOrder();
  server.drop();
  advance(8000);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->delivery, OrderWsDelivery::sentUnanswered);
  EXPECT_EQ(outcome->result.requestId, id);
  EXPECT_FALSE(outcome->result.raw.has_value());
}

TEST_F(OrderWsAdapterBaseTest, ClosingTheKeyWhileWaitingEndsTheWaitAsSent) {
  startOrder();
  awaitSync(ws.close(adapter.buildConnectionKey(account, request)));
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->delivery, OrderWsDelivery::sentUnanswered);
  EXPECT_EQ(outcome->result.message, QStringLiteral("The order connection closed before the exchange replied"));
}

// The fallback rules read this record: a frame that never left may go by
// REST, one that left may not.
TEST_F(OrderWsAdapterBaseTest, AFrameThatFindsNoOpenSocketIsRecordedAsNotSent) {
  LoopbackOrderAdapter unreachable{ws, QStringLiteral("Loopex"),
                                   QStringLiteral("ws://127.0.0.1:%1/ws").arg(test::closedLoopbackPort())};
  const OrderWsAttempt attempt = awaitSync(unreachable.submitOverSocket(account, request));
  EXPECT_EQ(attempt.delivery, OrderWsDelivery::notSent);
  EXPECT_FALSE(attempt.result.success);
  EXPECT_EQ(attempt.result.message, QStringLiteral("The order was not sent: the order connection is not open"));
}

TEST_F(OrderWsAdapterBaseTest, AnEmptyAddressSendsNothing) {
  LoopbackOrderAdapter unconfigured{ws, QStringLiteral("Loopex"), QStringLiteral("  ")};
  const OrderWsAttempt attempt = awaitSync(unconfigured.submitOverSocket(account, request));
  EXPECT_EQ(attempt.delivery, OrderWsDelivery::notSent);
  EXPECT_EQ(attempt.result.message, QStringLiteral("Order WS URL is not configured (futures)"));
  EXPECT_EQ(attempt.result.platform, QStringLiteral("Loopex"));
  EXPECT_TRUE(attempt.result.requestId.startsWith(QStringLiteral("Loopex-")));
}

TEST_F(OrderWsAdapterBaseTest, TwoOrdersInFlightOnOneConnectionEachTakeTheirOwnReply) {
  const QString first = startOrder();
  std::optional<OrderWsAttempt> second;
  auto running = collect(adapter.submitOverSocket(account, request), &second);
  ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 2; }));
  const QString secondId = json(server.received().back().data).value(QStringLiteral("id")).toString();
  ASSERT_NE(first, secondId);
  server.sendText(QStringLiteral(R"({"id":"%1","status":200,"result":{}})").arg(secondId));
  ASSERT_TRUE(pumpUntil([&] { return second.has_value(); }));
  EXPECT_FALSE(outcome.has_value());
  server.sendText(QStringLiteral(R"({"id":"%1","status":200,"result":{}})").arg(first));
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->result.requestId, first);
  EXPECT_EQ(second->result.requestId, secondId);
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(OrderWsAdapterBaseTest, KeysAddressesAndMessages) {
  EXPECT_EQ(adapter.buildConnectionKey(account, request), QStringLiteral("order_ws_Loopex_futures_id:7"));
  // The table's order sockets (hosts moved by the test main) come first;
  // Binance has none there and takes the adapter's own.
  LoopbackOrderAdapter htx{ws, QStringLiteral("HTX"), QStringLiteral("wss://built-in/htx")};
  EXPECT_EQ(htx.resolveWsUrl(OrderMarketType::spot), QStringLiteral("wss://127.0.0.1:9/ws/trade"));
  EXPECT_EQ(htx.resolveWsUrl(OrderMarketType::futures), QStringLiteral("wss://127.0.0.1:9/linear-swap-trade"));
  LoopbackOrderAdapter binance{ws, QStringLiteral("Binance"), QStringLiteral("wss://built-in/ws-fapi/v1")};
  EXPECT_EQ(binance.resolveWsUrl(OrderMarketType::futures), QStringLiteral("wss://built-in/ws-fapi/v1"));

  const struct {
    Value value;
    const char* message;
  } cases[] = {
      {Value::object({{QStringLiteral("msg"), QStringLiteral("Invalid quantity")}}), "Invalid quantity"},
      {Value::object({{QStringLiteral("msg"), -1013}}), "-1013"},
      {Value(QStringLiteral("plain words")), "plain words"},
      {Value(), "Unknown error"},
  };
  for (const auto& c : cases) EXPECT_EQ(adapter.extractMessage(c.value), QString::fromUtf8(c.message)) << c.message;

  EXPECT_EQ(OrderWsAdapterBase::decodeWsPayload(QByteArray(R"({"id":"x"})")),
            Value::object({{QStringLiteral("id"), QStringLiteral("x")}}));
  EXPECT_EQ(OrderWsAdapterBase::decodeWsPayload(QStringLiteral("pong")), Value(QStringLiteral("pong")));
}

TEST_F(OrderWsAdapterBaseTest, RequestIdsReadPlatformMillisecondsAndASmallRandom) {
  const QStringList parts = adapter.buildRequestId().split(u'-');
  ASSERT_EQ(parts.size(), 3);
  EXPECT_EQ(parts[0], QStringLiteral("Loopex"));
  EXPECT_EQ(parts[1].toLongLong(), time->nowMs());
  EXPECT_LT(parts[2].toLongLong(), 1 << 20);
}

}  // namespace
}  // namespace kw
