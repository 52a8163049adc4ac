#include "services/platform/order_ws_session.h"

#include "foundation/completion.h"
#include "foundation/scheduler.h"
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

template <class T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T>* out) {
  *out = co_await std::move(task);
}

// Frames in a small form of our own: {"id", ...} replies, {"push": [client
// ids]} pushes. The login sends "login" and waits for the test to answer it.
class OrderWsSessionTest : public ::testing::Test {
 protected:
  ScopedManualTime time;
  test::ScopedLocale locale{kLocaleEnUs};
  WebSocketService ws{WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                                          [](std::exception_ptr) {}}};
  LoopbackWebSocketServer server;
  OrderWsSession session{
      ws, {.replyId = [](const Value& frame) -> std::optional<QString> {
             if (!frame.isMap() || !frame.value(QStringLiteral("id")).isString()) return std::nullopt;
             return frame.value(QStringLiteral("id")).toString();
           },
           .pushedClientIds = [](const Value& frame) {
             QStringList ids;
             const Value push = frame.isMap() ? frame.value(QStringLiteral("push")) : Value();
             if (push.isList())
               for (const Value& id : push.asList()) ids.append(id.toString());
             return ids;
           }}};
  const QString key = QStringLiteral("order_ws_Loopex_futures_id:7");
  int logins = 0;
  QList<bool> afterLogins;
  std::shared_ptr<Completion> loginAnswer = std::make_shared<Completion>();
  bool loginAccepts = true;

  OrderWsSession::Login login() {
    return {.login = [this]() -> QCoro::Task<bool> {
              ++logins;
              co_await ws.send(key, Value(QStringLiteral("login")));
              const auto answer = loginAnswer;
              co_await answer->wait();
              co_return loginAccepts;
            },
            .afterLogin = [this](bool loggedIn) -> QCoro::Task<void> {
              afterLogins.append(loggedIn);
              co_await ws.send(key, Value(QStringLiteral("subscribe")));
            }};
  }
  void answerLogin(bool accepts) {
    loginAccepts = accepts;
    auto answer = loginAnswer;
    loginAnswer = std::make_shared<Completion>();
    answer->complete();
  }
  // Opens the key and answers its first login.
  bool open(bool accepts = true) {
    std::optional<bool> ready;
    WebSocketConnectOptions options;
    options.reconnectBaseDelay = std::chrono::milliseconds(100);
    auto opening = collect(session.open(key, server.url(u"/ws").toString(), options, login()), &ready);
    pumpUntil([&] { return logins > 0 && !server.texts().isEmpty(); });
    answerLogin(accepts);
    // The login and the frame after it.
    pumpUntil([&] { return ready.has_value() && server.texts().size() >= 2; });
    return ready.value_or(false);
  }
  void advance(qint64 ms) {
    pumpPending();
    time->advance(ms);
    pumpPending();
  }
  QByteArrayList framesAt() const { return server.texts(-1); }
};

TEST_F(OrderWsSessionTest, OneLoginPerConnectionSharedByItsCallers) {
  EXPECT_FALSE(awaitSync(session.ensureLoggedIn(key)));  // never opened
  ASSERT_TRUE(open());
  EXPECT_TRUE(session.isReady(key));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(afterLogins, QList<bool>{true});
  // A second open of the open socket: no second login.
  std::optional<bool> again;
  auto reopening = collect(session.open(key, server.url(u"/ws").toString(), {}, login()), &again);
  ASSERT_TRUE(pumpUntil([&] { return again.has_value(); }));
  EXPECT_TRUE(*again);
  EXPECT_EQ(logins, 1);
  EXPECT_TRUE(awaitSync(session.ensureLoggedIn(key)));
  EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(OrderWsSessionTest, ARefusedLoginLeavesTheKeyNotReadyAndJoinedCallersShareIt) {
  ASSERT_FALSE(open(false));
  EXPECT_EQ(afterLogins, QList<bool>{false});
  // Callers after a refusal start one new login and share its outcome.
  std::optional<bool> a, b, c;
  auto ta = collect(session.ensureLoggedIn(key), &a);
  auto tb = collect(session.ensureLoggedIn(key), &b);
  auto tc = collect(session.ensureLoggedIn(key), &c);
  pumpPending();
  EXPECT_EQ(logins, 2);
  answerLogin(true);
  ASSERT_TRUE(pumpUntil([&] { return a && b && c; }));
  EXPECT_TRUE(*a && *b && *c);
  EXPECT_EQ(logins, 2);
  EXPECT_TRUE(session.isReady(key));
}

TEST_F(OrderWsSessionTest, AReconnectForgetsTheLoginAndLogsInAgain) {
  ASSERT_TRUE(open());
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected(key); }));
  EXPECT_FALSE(session.isReady(key));
  advance(100);
  ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 2 && logins == 2; }));
  EXPECT_FALSE(session.isReady(key));
  answerLogin(true);
  ASSERT_TRUE(pumpUntil([&] { return afterLogins.size() == 2 && server.texts(1).size() == 2; }));
  EXPECT_TRUE(session.isReady(key));
  EXPECT_EQ(server.texts(1), (QByteArrayList{"login", "subscribe"}));
}

TEST_F(OrderWsSessionTest, ALoginOfTheFormerConnectionCountsForNothing) {
  ASSERT_FALSE(open(false));
  std::optional<bool> late;
  auto lateLogin = collect(session.ensureLoggedIn(key), &late);
  pumpPending();
  ASSERT_EQ(logins, 2);
  const auto formerAnswer = loginAnswer;
  loginAnswer = std::make_shared<Completion>();
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected(key); }));
  advance(100);
  ASSERT_TRUE(pumpUntil([&] { return logins == 3; }));
  // The former connection's login holds now: the key stays not ready.
  loginAccepts = true;
  formerAnswer->complete();
  ASSERT_TRUE(pumpUntil([&] { return late.has_value(); }));
  EXPECT_FALSE(session.isReady(key));
  answerLogin(true);
  ASSERT_TRUE(pumpUntil([&] { return session.isReady(key); }));
}

TEST_F(OrderWsSessionTest, AnExchangeTakesTheReplyWithItsIdAndNotesPushesOfItsClientId) {
  // Not ready: nothing leaves.
  std::optional<OrderWsSessionExchange> early;
  auto before = collect(session.exchange(key, Value(QStringLiteral("op")), QStringLiteral("r0")), &early);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->delivery, OrderWsDelivery::notSent);
  ASSERT_TRUE(open());
  const qsizetype sentBefore = server.texts().size();

  const struct {
    const char* name;
    QStringList frames;  // what the peer says after the frame arrived
    qint64 advanceMs;
    OrderWsDelivery delivery;
    bool pushSeen;
    const char* reply;  // the reply's "v", when answered
  } cases[] = {
      {"answered among others",
       {R"({"id":"other","v":"x"})", R"({"event":"error","code":"1"})", "not json", R"({"push":["c2"]})",
        R"({"id":"%1","v":"mine"})"},
       0, OrderWsDelivery::answered, false, "mine"},
      {"a frame without the id that settles it", {R"({"event":"error","v":"refused"})"}, 0,
       OrderWsDelivery::answered, false, "refused"},
      {"a push of its client id ends the wait", {R"({"push":["c1"]})", R"({"id":"%1","v":"late"})"}, 0,
       OrderWsDelivery::sentUnanswered, true, nullptr},
      {"silent: another order's push", {R"({"push":["c2"]})"}, OrderWsSession::kReplyTimeoutMs,
       OrderWsDelivery::sentUnanswered, false, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("r%1").arg(++n);
    std::optional<OrderWsSessionExchange> out;
    auto running = collect(session.exchange(key, Value(id), id, QStringLiteral("c1"), OrderWsSession::kReplyTimeoutMs,
                                            [](const Value& frame) { return frame.value(QStringLiteral("v")).toString() == u"refused"; }),
                           &out);
    ASSERT_TRUE(pumpUntil([&] { return server.texts().size() == sentBefore + n; }));
    for (const QString& frame : c.frames) server.sendText(frame.contains(u"%1") ? frame.arg(id) : frame);
    pumpPending();
    if (c.advanceMs > 0) {
      advance(c.advanceMs - 1);
      EXPECT_FALSE(out.has_value());
      advance(1);
    }
    ASSERT_TRUE(pumpUntil([&] { return out.has_value(); }));
    EXPECT_EQ(out->delivery, c.delivery);
    EXPECT_EQ(out->pushSeen, c.pushSeen);
    if (c.reply) {
      ASSERT_TRUE(out->reply.has_value());
      EXPECT_EQ(out->reply->value(QStringLiteral("v")).toString(), QString::fromLatin1(c.reply));
    } else if (c.pushSeen) {
      EXPECT_FALSE(out->reply.has_value());
      ASSERT_TRUE(out->pushFrame.has_value());
    } else {
      EXPECT_FALSE(out->reply.has_value());
      EXPECT_EQ(out->failure, QStringLiteral("Order response timed out (8 s)"));
    }
  }
  EXPECT_TRUE(ws.isConnected(key));
}

TEST_F(OrderWsSessionTest, ABlankAccountKeyIsReplacedByADigestOfTheApiKey) {
  const auto part = [](const char* accountKey, const char* apiKey) {
    return OrderWsSession::accountPart(
        {.apiKey = SecretText(QString::fromLatin1(apiKey)), .accountKey = QString::fromLatin1(accountKey)});
  };
  EXPECT_EQ(part(" id:7 ", "k1"), QStringLiteral("id:7"));
  EXPECT_TRUE(part("  ", "k1").startsWith(QStringLiteral("key-")));
  EXPECT_EQ(part("", "k1"), part(" ", "k1"));
  EXPECT_NE(part("", "k1"), part("", "k2"));
  EXPECT_FALSE(part("", "secret-api-key").contains(QStringLiteral("secret-api-key")));
}

}  // namespace
}  // namespace kw
