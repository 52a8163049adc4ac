/*
 * Runs a WebSocketService against loopback servers, peers and proxies, and checks what a key's
 * stream delivers, what send puts on the wire and when a lost connection comes back. The fixture
 * runs on manual time, so ping intervals, pong timeouts and reconnect delays are stepped through
 * with advance, while real socket traffic is waited for with pumpUntil. A Recorder on a key's
 * stream keeps its frames, its errors and its end. Failed attempts are counted through the proxy
 * hooks, since many of them leave no trace on the stream.
 */
#include "services/transport/web_socket_service.h"

#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/http_test_support.h"
#include "services/transport/proxy_resolver.h"
#include "services/transport/transport_error.h"
#include "support/await_sync.h"
#include "support/bare_websocket_peer.h"
#include "support/gzip.h"
#include "support/loopback.h"
#include "support/loopback_http_proxy.h"
#include "support/loopback_websocket_server.h"
#include "support/test_certificate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

namespace kw {
namespace {

using test::awaitSync;
using test::BareWebSocketPeer;
using test::LoopbackWebSocketServer;
using test::pumpPending;
using test::pumpUntil;
using namespace std::chrono_literals;

// Bytes get a placeholder, so a comparison with expected text fails as a plain mismatch, where
// std::get would throw.
QString textOf(const WebSocketFrame& frame) {
  if (const auto* text = std::get_if<QString>(&frame)) return *text;
  return QStringLiteral("<bytes>");
}

// Everything a key's stream delivered.
struct Recorder {
  std::vector<WebSocketFrame> frames;
  std::vector<QString> errors;
  int done = 0;
  // Handed to listen together with callbacks that write to the members above through this.
  // Declared last, it is destroyed first, before those members go.
  Lifetime lifetime;

  // A null stream fails the test here, but ASSERT_TRUE returns from this function only: the
  // calling test runs on. The callbacks hold this, so a Recorder must stay where it is once it
  // listens.
  void listenTo(const std::shared_ptr<WebSocketFrameStream>& stream) {
    ASSERT_TRUE(stream);
    stream->listen(WebSocketFrameStream::Listener{
                       [this](const WebSocketFrame& f) { frames.push_back(f); },
                       [this](std::exception_ptr e) { errors.push_back(describeException(e)); },
                       [this] { ++done; },
                   },
                   lifetime);
  }
};

// Direct connections through a counter of failed attempts.
struct CountingHooks {
  // Shared with the hook given to the service, so the counter lives as long as either side needs
  // it.
  std::shared_ptr<int> failures = std::make_shared<int>(0);
  WebSocketProxyHooks hooks() const {
    auto f = failures;
    return WebSocketProxyHooks{[](const QUrl&) { return QNetworkProxy(QNetworkProxy::NoProxy); },
                               [f](std::exception_ptr) { ++*f; }};
  }
};

class WebSocketServiceTest : public ::testing::Test {
 protected:
  // The order of these members matters: manual time is in place before the service is built and
  // outlasts it, and counting must exist when ws asks it for its hooks.
  ScopedManualTime time;
  CountingHooks counting;
  WebSocketService ws{counting.hooks()};

  // Returns once connect completes, which a failed first attempt does too. Tests that need an open
  // socket check isConnected themselves.
  void connect(const QString& key, const QUrl& url, WebSocketConnectOptions options = {}) {
    awaitSync(ws.connect(key, url.toString(), std::move(options)));
  }
  // Moves manual time on and lets the sockets act on what fell due.
  void advance(std::chrono::milliseconds d) {
    // Socket events already waiting are handled before the clock moves, so a timer they start
    // counts from the old time and not from after the step.
    pumpPending();
    time->advance(d.count());
    pumpPending();
  }
};

TEST_F(WebSocketServiceTest, DeliversFramesRawAndSendsTextBytesAndJson) {
  LoopbackWebSocketServer server;
  connect("binance_kline", server.url(u"/ws"));
  ASSERT_TRUE(ws.isConnected("binance_kline"));
  Recorder rec;
  rec.listenTo(ws.stream("binance_kline"));

  server.sendText(R"({"e":"kline"})");
  server.sendBinary(QByteArray("\x01\x02", 2));
  ASSERT_TRUE(pumpUntil([&] { return rec.frames.size() == 2; }));
  EXPECT_EQ(std::get<QString>(rec.frames[0]), R"({"e":"kline"})");
  EXPECT_EQ(std::get<QByteArray>(rec.frames[1]), QByteArray("\x01\x02", 2));

  // The kind of value picks the kind of frame: a map goes out as compact JSON text, a string as
  // the bare text without JSON quotes, and a QByteArray as a binary frame.
  EXPECT_TRUE(awaitSync(ws.send("binance_kline", Value::object({{"op", "ping"}}))));
  EXPECT_TRUE(awaitSync(ws.send("binance_kline", Value("plain text"))));
  EXPECT_TRUE(awaitSync(ws.send("binance_kline", QByteArray("raw"))));
  ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 3; }));
  EXPECT_EQ(server.received()[0].data, R"({"op":"ping"})");
  EXPECT_FALSE(server.received()[0].binary);
  EXPECT_EQ(server.received()[1].data, "plain text");
  EXPECT_EQ(server.received()[2].data, "raw");
  EXPECT_TRUE(server.received()[2].binary);
}

// Frames far larger than one read of the socket (a full ticker list) come
// whole: a read buffer cap on the socket would hold them back for ever.
TEST_F(WebSocketServiceTest, FramesLargerThanOneReadArriveWholeAndInOrder) {
  LoopbackWebSocketServer server;
  connect("binance_market", server.url(u"/ws"));
  Recorder rec;
  rec.listenTo(ws.stream("binance_market"));

  const QString large(1024 * 1024, u'x');
  QByteArray bytes(300 * 1024, '\0');
  // 251 is prime, so the pattern does not line up with chunks of a power of two: index 256 holds
  // 5, not 0. A lost or swapped chunk would show in the comparison.
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 251);
  server.sendText(large);
  server.sendBinary(bytes);
  // A short frame behind two large ones: it must come third, not overtake them.
  server.sendText(QStringLiteral("after"));
  ASSERT_TRUE(pumpUntil([&] { return rec.frames.size() == 3; }));
  EXPECT_EQ(std::get<QString>(rec.frames[0]), large);
  EXPECT_EQ(std::get<QByteArray>(rec.frames[1]), bytes);
  EXPECT_EQ(std::get<QString>(rec.frames[2]), QStringLiteral("after"));
}

TEST_F(WebSocketServiceTest, UnknownKeyHasNoStreamAndSendDoesNothing) {
  EXPECT_EQ(ws.stream("nothing"), nullptr);
  EXPECT_FALSE(ws.isConnected("nothing"));
  // An unknown key is no error: send answers false and close just completes.
  EXPECT_FALSE(awaitSync(ws.send("nothing", Value("x"))));
  awaitSync(ws.close("nothing"));
}

TEST_F(WebSocketServiceTest, EqualConnectKeepsOneSocketAndAChangedUrlReplacesTheClient) {
  LoopbackWebSocketServer server;
  connect("OKX_kline", server.url(u"/a"));
  auto first = ws.stream("OKX_kline");
  connect("OKX_kline", server.url(u"/a"));
  EXPECT_EQ(server.connectionCount(), 1);
  EXPECT_EQ(ws.stream("OKX_kline"), first);

  Recorder old;
  old.listenTo(first);
  connect("OKX_kline", server.url(u"/b"));
  // Checked without a wait: the old stream must have ended by the time the second connect
  // completes.
  EXPECT_EQ(old.done, 1);  // the replaced client's stream ended
  EXPECT_NE(ws.stream("OKX_kline"), first);
  // The server hears of the closed socket only through the event loop, so this is waited for: two
  // connections made in all, one of them still open.
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 1 && server.connectionCount() == 2; }));
  EXPECT_EQ(server.openingRequest().url().path(), "/b");
}

TEST_F(WebSocketServiceTest, ChangedPingOptionsReplaceTheClient) {
  LoopbackWebSocketServer server;
  connect("k", server.url());
  auto first = ws.stream("k");
  // The URL is the same; the new ping message alone makes this a different connection, and the old
  // stream is closed with its client.
  connect("k", server.url(), {.appPingMessage = QStringLiteral("ping")});
  EXPECT_NE(ws.stream("k"), first);
  EXPECT_TRUE(first->isClosed());
}

// The stream stays the same across reconnections, so listeners subscribe once.
TEST_F(WebSocketServiceTest, OneStreamPerKeySurvivesReconnection) {
  LoopbackWebSocketServer server;
  connect("ByBit_kline", server.url());
  auto stream = ws.stream("ByBit_kline");
  Recorder rec;
  rec.listenTo(stream);

  server.drop();
  // The reconnect delay starts when the client notices the drop. Moving the clock before that
  // would spend the 2 s before there is a timer to use them.
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected("ByBit_kline"); }));
  advance(2s);
  // Both ends must see the new socket, as the server is the next to send on it.
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected("ByBit_kline") && server.openCount() == 1; }));
  EXPECT_EQ(server.connectionCount(), 2);
  EXPECT_EQ(ws.stream("ByBit_kline"), stream);

  server.sendText("after");
  ASSERT_TRUE(pumpUntil([&] { return rec.frames.size() == 1; }));
  EXPECT_EQ(textOf(rec.frames[0]), "after");
  EXPECT_EQ(rec.done, 0);
  EXPECT_TRUE(rec.errors.empty());  // a dropped socket is noise
}

TEST_F(WebSocketServiceTest, ReconnectBacksOffDoublingToThirtySecondsAndRestartsAfterAConnection) {
  LoopbackWebSocketServer server;
  connect("binance_kline", server.url());
  // Listening stops before the drop, so every attempt that follows is refused and reaches the
  // failure counter.
  server.stopListening();
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected("binance_kline"); }));

  // Each delay passes without an attempt until its last millisecond.
  int failures = 0;
  // The delay doubles from 2 s and is cut at 30 s: after 16 would come 32, which becomes 30 and
  // stays there.
  for (int seconds : {2, 4, 8, 16, 30, 30}) {
    advance(std::chrono::milliseconds(seconds * 1000 - 1));
    EXPECT_EQ(*counting.failures, failures) << "early attempt before " << seconds << " s";
    advance(1ms);
    // The next delay starts only after this attempt has failed, so the failure is waited for
    // before the clock moves again.
    ASSERT_TRUE(pumpUntil([&] { return *counting.failures == failures + 1; })) << seconds << " s";
    ++failures;
  }

  server.resumeListening();
  // Six failures have brought the delay to its cap, so the attempt that succeeds is a full 30 s
  // away.
  advance(30s);
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected("binance_kline"); }));
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected("binance_kline"); }));
  // 2 s are enough only because the successful connection reset the delay; otherwise the next
  // attempt would still be 30 s off.
  advance(2s);
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected("binance_kline"); }));
}

// The hook runs after every connection (a resubscription, say), is carried
// over by a connect that gives none, and cannot bring a connection down.
TEST_F(WebSocketServiceTest, OnConnectedRunsAfterEveryConnectionAndItsErrorsAreIgnored) {
  LoopbackWebSocketServer server;
  int runs = 0;
  auto hook = [&]() -> QCoro::Task<void> {
    ++runs;
    co_await ws.send("k", Value("subscribe"));
    // The second run throws after its send, so its text still reaches the server while the error
    // must leave the new connection up.
    if (runs == 2) throw Error("hook failed");
  };
  connect("k", server.url(), {.onConnected = hook});
  EXPECT_EQ(runs, 1);
  connect("k", server.url());  // no hook given: the client keeps its own
  // An equal connect opens no socket and so does not run the hook again.
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 1; }));

  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected("k"); }));
  advance(2s);
  ASSERT_TRUE(pumpUntil([&] { return runs == 2 && ws.isConnected("k"); }));
  ASSERT_TRUE(pumpUntil([&] { return server.texts(1).size() == 1; }));
  // The index counts connections from 0: one subscription on the first socket, one on its
  // successor.
  EXPECT_EQ(server.texts(0), QList<QByteArray>{"subscribe"});
  EXPECT_EQ(server.texts(1), QList<QByteArray>{"subscribe"});
  advance(1s);
  EXPECT_TRUE(ws.isConnected("k"));
}

// A socket that drops while its hook still works (subscriptions sent in
// batches between pauses): the hook's next send finds no socket instead of
// waiting for the opening the hook belongs to, and the socket comes back
// and runs the hook again.
TEST_F(WebSocketServiceTest, ASocketDroppedDuringItsHookComesBackAndTheHooksSendEnds) {
  LoopbackWebSocketServer server;
  std::vector<bool> sent;
  auto hook = [&]() -> QCoro::Task<void> {
    co_await scheduler().delay(100);
    auto sending = ws.send("k", Value("subscribe"));
    sent.push_back(co_await std::move(sending));
  };
  // Launched, not awaited: the hook pauses on manual time, so the test has to keep control to drop
  // the socket and move the clock during that pause.
  auto connecting = test::launch(ws.connect("k", server.url().toString(), {.onConnected = hook}));
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected("k"); }));
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected("k"); }));
  advance(100ms);
  // The pause ended with no socket open, so the first send answered false. The connect that
  // started it all is complete as well, although its socket is gone.
  EXPECT_EQ(sent, std::vector<bool>{false});
  EXPECT_TRUE(connecting->done);

  advance(2s);
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected("k"); }));
  // The hook runs anew on the second socket and pauses again, so its send needs another 100 ms.
  advance(100ms);
  ASSERT_TRUE(pumpUntil([&] { return server.texts(1).size() == 1; }));
  EXPECT_EQ(sent, (std::vector<bool>{false, true}));
}

TEST_F(WebSocketServiceTest, AKeptClientKeepsItsBaseDelay) {
  LoopbackWebSocketServer server;
  connect("k", server.url(), {.reconnectBaseDelay = 3s});
  connect("k", server.url());  // default 2 s: not compared, not taken
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return !ws.isConnected("k"); }));
  // With the default delay the socket would be on its way back by now. The count of one connection
  // shows that no attempt has reached the server; the last second completes the 3 s of the first
  // connect.
  advance(2s);
  EXPECT_FALSE(ws.isConnected("k"));
  EXPECT_EQ(server.connectionCount(), 1);
  advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected("k"); }));
}

TEST_F(WebSocketServiceTest, FirstAttemptFailureCompletesConnectAndRetries) {
  // Nothing listens on this port, so an attempt is refused at once.
  const quint16 port = test::closedLoopbackPort();
  connect("k", QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
  EXPECT_FALSE(ws.isConnected("k"));
  EXPECT_EQ(*counting.failures, 1);
  // The key keeps its client and its stream after the failure, so listeners can subscribe before
  // any connection has succeeded.
  ASSERT_NE(ws.stream("k"), nullptr);
  // Connects first, fails, drops the message and says it never left.
  EXPECT_FALSE(awaitSync(ws.send("k", Value("dropped"))));
  // The clock has not moved, so the second failure comes from an attempt made by send itself and
  // not from the reconnect delay.
  EXPECT_EQ(*counting.failures, 2);
  EXPECT_FALSE(awaitSync(ws.send("k", QByteArray("dropped"))));
}

TEST_F(WebSocketServiceTest, ProtocolPingEveryFifteenSecondsAndAMissedPongReconnects) {
  // This peer shows the ping frames it gets and can be told to leave them unanswered.
  BareWebSocketPeer peer;
  connect("OKX_kline", peer.url());
  ASSERT_TRUE(pumpUntil([&] { return peer.openCount() == 1; }));
  // Counts on the first connection only, so pings sent after the reconnection would not be mixed
  // in.
  auto pings = [&] { return peer.framesOf(BareWebSocketPeer::Ping, 0).size(); };

  advance(15s - 1ms);
  EXPECT_EQ(pings(), 0);
  advance(1ms);
  ASSERT_TRUE(pumpUntil([&] { return pings() == 1; }));
  // Answered: the connection stays and the next ping follows 15 s later.
  advance(15s);
  ASSERT_TRUE(pumpUntil([&] { return pings() == 2; }));
  EXPECT_TRUE(ws.isConnected("OKX_kline"));

  peer.setAnswerPings(false);
  advance(15s);
  ASSERT_TRUE(pumpUntil([&] { return pings() == 3; }));
  // A missing pong is not noticed at once. Pings go out at 15, 30 and 45 s; the third gets no
  // answer, and the connection is given up when the next one falls due at 60 s.
  EXPECT_TRUE(ws.isConnected("OKX_kline"));
  advance(15s);  // no pong by the deadline: the connection is lost
  EXPECT_FALSE(ws.isConnected("OKX_kline"));
  ASSERT_TRUE(pumpUntil([&] { return peer.openCount() == 0; }));
  advance(2s);
  ASSERT_TRUE(pumpUntil([&] { return peer.openCount() == 1 && ws.isConnected("OKX_kline"); }));
  EXPECT_EQ(peer.connectionCount(), 2);
}

TEST_F(WebSocketServiceTest, AppPingWithoutPongClosesAfterTheTimeoutAndReconnects) {
  LoopbackWebSocketServer server;
  connect("Bitget_kline", server.url(),
          {.appPingInterval = 25s, .appPingMessage = QStringLiteral("ping"),
           .appPongMessage = QStringLiteral("pong"), .appPongTimeout = 40s});
  // At 25 s the connection itself counts as the last pong and is younger than the 40 s limit, so a
  // ping goes out. By 50 s the limit has passed, and the connection is closed without a second
  // ping.
  advance(25s);
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 1; }));
  EXPECT_EQ(server.texts(0)[0], "ping");
  advance(25s);  // 50 s since the last pong (the connection): closed
  EXPECT_FALSE(ws.isConnected("Bitget_kline"));
  EXPECT_EQ(server.texts(0).size(), 1);
  advance(2s);
  ASSERT_TRUE(pumpUntil([&] { return ws.isConnected("Bitget_kline") && server.openCount() == 1; }));
}

TEST_F(WebSocketServiceTest, AppPongIsConsumedAndKeepsTheConnectionUnlessForwarded) {
  // Each turn has its own server but shares the fixture's service and the key.
  for (bool forward : {false, true}) {
    SCOPED_TRACE(forward);
    LoopbackWebSocketServer server;
    connect("k", server.url(),
            {.appPingInterval = 25s, .appPingMessage = QStringLiteral("ping"),
             .appPongMessage = QStringLiteral("pong"), .appPongTimeout = 40s, .forwardAppPongToStream = forward});
    Recorder rec;
    rec.listenTo(ws.stream("k"));
    advance(25s);
    // The pong is matched without regard to case or surrounding spaces, but as the whole text.
    server.sendText("  PONG ");
    // A longer text that starts with the word is a frame like any other.
    server.sendText("pong!");
    server.sendText("next");
    // Frames keep their order, so once "next" is here the two before it have been either delivered
    // or consumed.
    ASSERT_TRUE(pumpUntil([&] { return !rec.frames.empty() && textOf(rec.frames.back()) == "next"; }));
    // Forwarded, the stream has the pong, "pong!" and "next"; otherwise the first of these is
    // missing.
    EXPECT_EQ(rec.frames.size(), forward ? 3u : 2u);
    advance(25s);  // the pong at 25 s keeps it alive at 50 s
    EXPECT_TRUE(ws.isConnected("k"));
    ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 2; }));
    // The service outlives this turn's server. Without the close, the client would go on trying to
    // reach it during the next turn.
    awaitSync(ws.close("k"));
  }
}

TEST_F(WebSocketServiceTest, HtxGzipPingIsAnsweredAndNotDeliveredOnlyOnHtxKeys) {
  LoopbackWebSocketServer server;
  connect("HTX_market", server.url());
  connect("OKX_market", server.url());
  // The server numbers its connections in the order they were made: 0 is the HTX key and 1 the OKX
  // key in the calls below.
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 2; }));
  Recorder htx, okx;
  htx.listenTo(ws.stream("HTX_market"));
  okx.listenTo(ws.stream("OKX_market"));

  // A market frame is far longer than any ping: it is not read for one.
  const QByteArray market = R"({"ping":6,"ch":"market.btcusdt.kline.1min","tick":")" + QByteArray(200, 'x') + R"("})";
  server.sendGzip(R"({"ping":5})", 0);
  server.sendText(R"({"ping":1700000000123})", 0);
  server.sendGzip(market, 0);
  server.sendText("tick", 0);
  server.sendGzip(R"({"ping":5})", 1);
  ASSERT_TRUE(pumpUntil([&] { return server.texts(0).size() == 2 && htx.frames.size() == 2 && !okx.frames.empty(); }));
  // Each pong repeats the number of its ping and goes out as plain text, even for a gzipped ping.
  // 1700000000123 does not fit in 32 bits and must come back digit for digit. There is no pong for
  // the 6 inside the market frame.
  EXPECT_EQ(server.texts(0), (QList<QByteArray>{R"({"pong":5})", R"({"pong":1700000000123})"}));
  ASSERT_EQ(htx.frames.size(), 2u);
  // The frame arrives still packed; unpacking is left to whoever reads it.
  EXPECT_EQ(std::get<QByteArray>(htx.frames[0]), test::gzip(market));
  EXPECT_EQ(textOf(htx.frames[1]), "tick");
  ASSERT_EQ(okx.frames.size(), 1u);
  EXPECT_EQ(std::get<QByteArray>(okx.frames[0]), test::gzip(R"({"ping":5})"));
  // On a key without the HTX prefix the same ping is an ordinary frame: delivered above, and never
  // answered.
  EXPECT_TRUE(server.texts(1).isEmpty());
}

TEST_F(WebSocketServiceTest, CloseEndsTheStreamAndStopsReconnecting) {
  LoopbackWebSocketServer server;
  connect("a", server.url());
  connect("b", server.url());
  connect("c", server.url());
  Recorder a, b;
  a.listenTo(ws.stream("a"));
  b.listenTo(ws.stream("b"));

  awaitSync(ws.close("a"));
  EXPECT_EQ(a.done, 1);
  EXPECT_EQ(ws.stream("a"), nullptr);
  EXPECT_FALSE(ws.isConnected("a"));
  EXPECT_TRUE(ws.isConnected("b"));

  awaitSync(ws.closeAll());
  EXPECT_EQ(b.done, 1);
  EXPECT_EQ(ws.stream("b"), nullptr);
  EXPECT_EQ(ws.stream("c"), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 0; }));
  // Twice the longest reconnect delay, so a timer left running would have fired. The three
  // connections are the ones the test opened itself.
  advance(60s);
  EXPECT_EQ(server.connectionCount(), 3);  // nobody came back
}

TEST_F(WebSocketServiceTest, CloseDuringTheFirstAttemptCompletesConnect) {
  // Accepts the connection but never answers, which holds the first attempt open. Declared before
  // the service, whose hook refers to it, so that it outlives the service.
  test::LoopbackHttpProxy stall(test::LoopbackHttpProxy::Mode::Stall);
  WebSocketService viaStall(WebSocketProxyHooks{[&](const QUrl&) { return stall.proxy(); }, {}});
  bool connected = false;
  // Named: a temporary lambda would leave its coroutine reading captures that are gone.
  const auto runningBody = [&]() -> QCoro::Task<void> {
    co_await viaStall.connect("k", "ws://127.0.0.1:9/");
    connected = true;
  };
  auto running = runningBody();
  // Once the proxy has accepted, the attempt is under way and close has something to interrupt.
  ASSERT_TRUE(pumpUntil([&] { return stall.acceptedCount() == 1; }));
  EXPECT_FALSE(connected);
  awaitSync(viaStall.close("k"));
  ASSERT_TRUE(pumpUntil([&] { return connected; }));
  // A closed key must not retry: the proxy would see a second connection.
  advance(60s);
  EXPECT_EQ(stall.acceptedCount(), 1);
}

TEST_F(WebSocketServiceTest, ThrowingListenerIsReportedAndTheStreamGoesOn) {
  std::vector<QString> reported;
  setZoneErrorHandler([&](std::exception_ptr e, const QString&) { reported.push_back(describeException(e)); });
  LoopbackWebSocketServer server;
  connect("k", server.url());
  Lifetime lifetime;
  std::vector<QString> seen;
  // The guard hands an exception from the callback to the zone error handler, so it does not
  // travel into the stream.
  ws.stream("k")->listen(guardedFrameListener([&](const WebSocketFrame& f) {
                           if (textOf(f) == "bad") throw Error("unreadable frame");
                           seen.push_back(textOf(f));
                         }),
                         lifetime);
  server.sendText("bad");
  server.sendText("good");
  // "good" was sent after "bad", so its arrival means the throwing call is already over.
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], "good");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reported[0].contains("unreadable frame"));
  EXPECT_TRUE(ws.isConnected("k"));
  setZoneErrorHandler({});
}

// Certificates are always verified: an untrusted server is an error on the
// stream and the connection never comes up; a trusted one connects.
TEST_F(WebSocketServiceTest, UntrustedCertificateIsAnErrorAndNeverConnects) {
  LoopbackWebSocketServer server(LoopbackWebSocketServer::Scheme::Wss);
  Recorder rec;
  auto connecting = ws.connect("k", server.url().toString());
  // The stream exists as soon as connect has been called. Listening before the wait catches the
  // error of the very first attempt.
  rec.listenTo(ws.stream("k"));
  awaitSync(std::move(connecting));
  EXPECT_FALSE(ws.isConnected("k"));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_TRUE(rec.errors[0].toLower().contains("certificate_verify_failed")) << rec.errors[0].toStdString();
  awaitSync(ws.close("k"));

  // The key was closed first, so the connect below builds a new client, which opens its socket
  // while the test CA is trusted.
  test::ScopedTrustedTestCa trust;
  connect("k", server.url());
  EXPECT_TRUE(ws.isConnected("k"));
}

TEST_F(WebSocketServiceTest, ThroughTheProxyChoiceAndPastARefusingLocalProxy) {
  LoopbackWebSocketServer server;
  test::LoopbackHttpProxy proxy;
  // The resolver's input reads this variable by reference, so assigning it later changes the proxy
  // for the attempts that follow.
  QString setting = proxy.url().toString();
  ProxyInputs inputs{[&] { return setting; }, [] { return false; }, [](const char*) { return QString(); }};
  auto resolver = std::make_shared<ProxyResolver>(inputs, nullptr);
  WebSocketService viaProxy(WebSocketProxyHooks::fromResolver(resolver));

  awaitSync(viaProxy.connect("k", server.url().toString()));
  ASSERT_TRUE(viaProxy.isConnected("k"));
  ASSERT_EQ(proxy.requests().size(), 1);
  // A plain ws URL is tunnelled too, not sent to the proxy as an ordinary request.
  EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
  awaitSync(viaProxy.close("k"));

  // A local proxy that refuses: not shown, and the next attempt goes direct.
  setting = QStringLiteral("http://127.0.0.1:%1").arg(test::closedLoopbackPort());
  auto connecting = viaProxy.connect("k", server.url().toString());
  Recorder rec;
  rec.listenTo(viaProxy.stream("k"));
  awaitSync(std::move(connecting));
  EXPECT_FALSE(viaProxy.isConnected("k"));
  EXPECT_TRUE(rec.errors.empty());
  EXPECT_TRUE(resolver->isLocalProxyBypassActive());
  advance(2s);
  ASSERT_TRUE(pumpUntil([&] { return viaProxy.isConnected("k"); }));
  // One connection came through the tunnel and one directly; the refused attempt never got as far
  // as the server.
  EXPECT_EQ(server.connectionCount(), 2);
}

// Spaces around the URL are trimmed, https and http become wss and ws, and the fragment is dropped
// while port, path and query stay. A URL without a scheme gets wss, and a scheme it does not know
// comes back unchanged instead of failing.
TEST(WebSocketUrlTest, Normalises) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  https://stream.binance.com:9443/ws  ", "wss://stream.binance.com:9443/ws"},
      {"http://127.0.0.1:8080/a?b=1#frag", "ws://127.0.0.1:8080/a?b=1"},
      {"wss://ws.okx.com:8443/ws/v5/public", "wss://ws.okx.com:8443/ws/v5/public"},
      {"ws://host/path", "ws://host/path"},
      {"//api.huobi.pro/ws", "wss://api.huobi.pro/ws"},
      {"ftp://host/x", "ftp://host/x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WebSocketService::normalizeWsUrl(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kw
