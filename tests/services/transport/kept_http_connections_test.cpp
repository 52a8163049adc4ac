/*
 * Checks the reading of raw HTTP/1 answers on its own, then requests sent by a real client to
 * servers on loopback. Two things serve as evidence throughout: the client port a server saw,
 * equal for two requests only if they shared a connection, and the manual time a task took to end.
 * Nothing times out or is retried until a test moves that time, by hand or through the runToEnd()
 * loop. A test that moves it by hand first waits until the server or the scheduler shows that the
 * request has got far enough.
 */
#include "services/transport/kept_http_connections.h"

#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/transport/http_answer_reader.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "support/await_sync.h"
#include "support/loopback.h"
#include "support/loopback_http_proxy.h"
#include "support/loopback_http_server.h"
#include "support/test_certificate.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using test::HttpAnswer;
using test::LoopbackHttpServer;
using test::pumpPending;
using test::pumpUntil;
using State = HttpAnswerReader::State;

// Runs each row twice, fed whole and one byte at a time, with a new reader each time. Any split of
// the input must lead to the same state, status and body, since a socket may deliver an answer in
// pieces of any size.
TEST(HttpAnswerReaderTest, ReadsAnAnswerWhetherItComesWholeOrByteByByte) {
  struct Case {
    const char* label;
    QByteArray bytes;
    // Set where the peer closes after the last byte. The same bytes "abc" without a length are
    // complete with the close and still reading without it.
    bool endOfStream;
    State state;
    // 0 means that the status is not compared, as for a head cut before it ended.
    int status;
    QByteArray body;
    bool keeps;
    // Has to be told to the reader up front: the bytes of an answer to HEAD may announce
    // Content-Length: 5 and yet end with the head.
    bool headRequest = false;
  };
  // In the chunked row, "3;x=1" announces three bytes, "hel", and its extension is skipped; "2"
  // brings "lo"; "0" ends the body; the trailer X-T and an empty line end the answer. The body is
  // "hello" and the connection can be used again.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::complete, 200, "hello", true},
      {"chunks, an extension and a trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nX-T: 1\r\n\r\n", false,
       State::complete, 200, "hello", true},
      {"an informational answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
       false, State::complete, 201, "", true},
      {"no body by status", "HTTP/1.1 204 No Content\r\n\r\n", false, State::complete, 204, "", true},
      {"no body for a HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", false, State::complete, 200, "", true, true},
      {"closes after", "HTTP/1.1 400 Bad\r\nConnection: close\r\nContent-Length: 2\r\n\r\nno", false, State::complete, 400,
       "no", false},
      {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, State::complete, 200, "ok", false},
      {"HTTP/1.0 kept alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nok", false,
       State::complete, 200, "ok", true},
      {"framed by the close", "HTTP/1.1 200 OK\r\n\r\nabc", true, State::complete, 200, "abc", false},
      {"framed by the close, still open", "HTTP/1.1 200 OK\r\n\r\nabc", false, State::reading, 200, "abc", false},
      {"bytes after the answer", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", false, State::complete, 200, "ok",
       false},
      {"body cut by the close", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, State::cut, 200, "abc", false},
      {"chunk cut by the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true, State::cut, 200,
       "ab", false},
      {"head cut by the close", "HTTP/1.1 200 OK\r\nContent-Le", true, State::cut, 0, "", false},
      {"not HTTP/1", "HTTP/2 200\r\n\r\n", false, State::malformed, 0, "", false},
      {"a header without a colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", false, State::malformed, 0, "", false},
      {"a coding never asked for", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx", false,
       State::malformed, 200, "", false},
      {"two lengths that disagree", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nx", false,
       State::malformed, 200, "", false},
      {"a chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       State::malformed, 200, "", false},
  };
  for (const Case& c : cases) {
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (byteByByte ? ", byte by byte" : ", whole"));
      HttpAnswerReader reader(c.headRequest);
      if (byteByByte) {
        // The view points at the loop's own copy of the byte, which is gone after the turn, so the
        // reader has to copy what it wants to keep.
        for (const char b : c.bytes) reader.feed(QByteArrayView(&b, 1));
      } else {
        reader.feed(c.bytes);
      }
      if (c.endOfStream) reader.endOfStream();
      EXPECT_EQ(reader.state(), c.state);
      // A malformed answer is held to its state alone; how much of it was read before the error is
      // left open.
      if (c.state != State::malformed) {
        EXPECT_EQ(reader.body(), c.body);
        if (c.status) {
          EXPECT_EQ(reader.status(), c.status);
        }
      }
      // Whether the connection can be kept is settled only by a complete answer. In the row with
      // "okEXTRA" the answer is complete after "ok", yet the surplus must still turn the result to
      // false, also when it arrives in later calls of feed().
      if (c.state == State::complete) {
        EXPECT_EQ(reader.keepsConnection(), c.keeps);
      }
    }
  }
  HttpAnswerReader overlong;
  // No empty line ever ends this head, so the reader must give up by size instead of storing input
  // without end.
  overlong.feed("HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpAnswerReader::kMaxHeadBytes + 1, 'a'));
  EXPECT_EQ(overlong.state(), State::malformed);
}

// Requests of a context on kept connections, through the real client.
class KeptHttpConnectionsTest : public ::testing::Test {
 protected:
  // The manual time is a member and so exists before SetUp() runs; the client is therefore started
  // under it. The registry is emptied first, so that nothing of an earlier test is left in it.
  void SetUp() override {
    ServiceRegistry::instance().reset();
    http = freshService();
  }
  // The client goes first, then what its end left queued gets its turn, and only then is the
  // registry emptied.
  void TearDown() override {
    http.reset();
    pumpPending();
    ServiceRegistry::instance().reset();
  }
  static std::unique_ptr<HttpService> freshService(QString proxySetting = {}) {
    return test::isolatedHttpService(std::move(proxySetting));
  }
  template <class T>
  T run(QCoro::Task<T> task) {
    // Moves manual time in steps of 100 ms, at most 2000 of them. A task that has not ended by
    // then, after 200 s of manual time, shows up as a std::runtime_error from resultOf().
    return test::runToResult(std::move(task), *time, *http);
  }
  // Empty when the request succeeded. Only HttpFailure is caught; any other exception leaves the
  // helper and fails the test.
  template <class T>
  std::optional<HttpFailure> failureOf(QCoro::Task<T> task) {
    try {
      run(std::move(task));
    } catch (const HttpFailure& f) {
      return f;
    }
    return std::nullopt;
  }

  // Shared by the tests as a base. It is const, so kept.idempotent() yields a context for one call
  // and leaves this one as it was.
  const CallContext kept = CallContext().onKeptConnection();
  // Declared before the client so that it outlives it: members are destroyed in reverse order.
  ScopedManualTime time;
  std::unique_ptr<HttpService> http;
};

// Sends a write, a chunked read and a 404 one after another. None of these answers may cost the
// connection, so the third request still has to come from the first one's port.
TEST_F(KeptHttpConnectionsTest, RequestsRideOneConnectionAndReadAsOnQtsClient) {
  LoopbackHttpServer server;
  server.answer("POST", "/v5/order/amend",
                HttpAnswer::json(R"({"retCode":0})").withHeader("X-Multi", "a").withHeader("X-Multi", "b"));
  server.answer("GET", "/v5/order/realtime", HttpAnswer::chunked(R"({"list":[1,2,3]})", {3, 4}));
  // An error status with an answer is thrown as HttpFailure and carries the status, unlike a
  // failed connection, which the tests below see as an answer with status 0.
  server.answer("DELETE", "/gone", HttpAnswer::json(R"({"retMsg":"no"})", 404));

  const auto amended = run(http->post(server.url(u"/v5/order/amend").toString(), Value(QStringLiteral(R"({"a":1})")),
                                      Value::object({{"X-BAPI-API-KEY", Value::secret(QStringLiteral("k-1"))},
                                                     {"X-Weight", 7}}),
                                      {}, kept));
  const auto listed = run(http->get(server.url(u"/v5/order/realtime").toString(), {},
                                    Value::object({{"category", "spot"}, {"symbol", "BTC USDT"}}), kept));
  const std::optional<HttpFailure> gone = failureOf(http->deleteRequest(server.url(u"/gone").toString(), {}, kept));

  // Must stop the test when it fails, since the lines below index into the list.
  ASSERT_EQ(server.requests().size(), 3);
  const auto& post = server.requests()[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, R"({"a":1})");
  EXPECT_EQ(post.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
  EXPECT_EQ(post.header("Content-Type"), "application/json");
  EXPECT_EQ(post.header("X-BAPI-API-KEY"), "k-1");
  EXPECT_EQ(post.header("X-Weight"), "7");
  EXPECT_EQ(server.requests()[1].rawQuery, "category=spot&symbol=BTC+USDT");
  for (const auto& request : server.requests()) EXPECT_EQ(request.clientPort, post.clientPort);

  EXPECT_EQ(amended.statusCode, 200);
  EXPECT_EQ(amended.data->value(QStringLiteral("retCode")).toInt(), 0);
  // The header came twice, as "a" and "b"; the values are joined in the order sent, under the name
  // in lower case.
  EXPECT_EQ(amended.headers.value(QStringLiteral("x-multi")), QStringLiteral("a, b"));
  EXPECT_EQ(listed.body, QStringLiteral(R"({"list":[1,2,3]})"));
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->kind(), HttpFailureKind::badResponse);
  EXPECT_EQ(gone->statusCode(), 404);
  EXPECT_EQ(http->requestsInFlight(), 0);
}

TEST_F(KeptHttpConnectionsTest, AConnectionIsLeftWhenItsAnswerClosesItOrItIdledTooLong) {
  LoopbackHttpServer server;
  server.answer("GET", "/closing", HttpAnswer::json("{}").withHeader("Connection", "close"));
  server.answer("GET", "/plain", HttpAnswer::json("{}"));
  const QString closing = server.url(u"/closing").toString();
  const QString plain = server.url(u"/plain").toString();
  run(http->get(closing, {}, {}, kept));
  run(http->get(plain, {}, {}, kept));
  run(http->get(plain, {}, {}, kept));
  // Moves time by exactly the limit, so a connection that has idled that long already counts as
  // too old.
  time->advance(KeptHttpConnections::kIdleLimitMs);
  run(http->get(plain, {}, {}, kept));
  ASSERT_EQ(server.requests().size(), 4);
  const auto portOf = [&](int i) { return server.requests()[i].clientPort; };
  EXPECT_NE(portOf(0), portOf(1));  // the server said it closes
  EXPECT_EQ(portOf(1), portOf(2));
  EXPECT_NE(portOf(2), portOf(3));  // idle for too long
}

TEST_F(KeptHttpConnectionsTest, FailuresEndAsOnQtsClient) {
  struct Case {
    const char* label;
    HttpAnswer answer;
    CallContext context;
    bool pooled;           // an earlier request leaves a connection to the server
    int requests;          // that reached the server
    qint64 waitedMs;       // manual time until the end
  };
  const CallContext once = CallContext().onKeptConnection().sentOnce();
  // A request that may repeat gets three attempts with growing waits between them, 600 ms in all.
  // When the connection closes before an answer, each attempt sends twice, 3 x 2 = 6 requests;
  // when the answer is cut, each sends once, which makes 3. sentOnce() rules out both kinds of
  // repeat, on a fresh connection as on a pooled one, and a plain POST is not repeated after a cut
  // answer.
  const Case cases[] = {
      // A closed connection before any answer is sent once more at once, as
      // Qt does, on each of the three attempts of a request that may repeat.
      {"closed before the answer", HttpAnswer::dropped(), kept.idempotent(), false, 6, 600},
      {"closed before the answer, sent once", HttpAnswer::dropped(), once, false, 1, 0},
      {"closed before the answer, sent once, pooled", HttpAnswer::dropped(), once, true, 1, 0},
      {"answer cut mid-body, sent once", HttpAnswer::truncated(R"({"orderId":1})"), once, false, 1, 0},
      {"answer cut mid-body", HttpAnswer::truncated(R"({"orderId":1})"), kept.idempotent(), false, 3, 600},
      {"answer cut mid-body, a write", HttpAnswer::truncated(R"({"orderId":1})"), kept, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has its own server, so its count starts at zero and a case that is not pooled
    // finds no connection left by the one before.
    LoopbackHttpServer server;
    server.answer("", "/warm", HttpAnswer::json("{}"));
    server.answer("", "/order", c.answer);
    if (c.pooled) {
      ASSERT_EQ(run(http->get(server.url(u"/warm").toString(), {}, {}, kept)).statusCode, 200);
    }
    // Launched instead of run, because the manual time until the end is itself part of what is
    // checked.
    const auto pending = test::launch(http->post(server.url(u"/order").toString(), Value(), {}, {}, c.context));
    EXPECT_EQ(test::runToEnd(pending, *time, *http), c.waitedMs);
    // Status 0 is how a request without a usable answer ends here; had it thrown, resultOf() would
    // rethrow. It also moves the value out, so a pending task can be asked for its value only
    // once.
    EXPECT_EQ(test::resultOf(pending).statusCode, 0);
    // Counted by path, which leaves out the warming request.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/order")).size(), c.requests);
  }

  // A GET gets its three attempts without being marked idempotent, hence the same 600 ms.
  const QString refused = QStringLiteral("http://127.0.0.1:%1/r").arg(test::closedLoopbackPort());
  const auto refusing = test::launch(http->get(refused, {}, {}, kept));
  EXPECT_EQ(test::runToEnd(refusing, *time, *http), 600);
  EXPECT_EQ(test::resultOf(refusing).statusCode, 0);

  // A handshake never answered times out in each attempt.
  test::LoopbackHttpProxy silent(test::LoopbackHttpProxy::Mode::Stall);
  const auto stalled = test::launch(http->get(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.port()), {}, {}, kept));
  for (int attempt = 1; attempt <= HttpService::kAttempts; ++attempt) {
    // Waits for the timer as well as for the connection: time moved before the timeout is set
    // would not count towards it.
    ASSERT_TRUE(pumpUntil([&] { return silent.acceptedCount() == attempt && time->pendingCount() >= 1; })) << attempt;
    // One millisecond short of the limit the request must still be in flight; the next one ends
    // it.
    time->advance(HttpService::kConnectTimeoutMs - 1);
    pumpPending();
    EXPECT_EQ(http->requestsInFlight(), 1) << attempt;
    time->advance(1);
    EXPECT_EQ(http->requestsInFlight(), 0) << attempt;
    // No wait follows the last attempt. After the others it is one kRetryStepMs, then two.
    if (attempt < HttpService::kAttempts) {
      ASSERT_TRUE(pumpUntil([&] { return time->pendingCount() > 0; }));
      time->advance(attempt * HttpService::kRetryStepMs);
    }
  }
  ASSERT_TRUE(pumpUntil([&] { return stalled->done; }));
  EXPECT_EQ(test::resultOf(stalled).statusCode, 0);
}

// A limit ends the request as an answer with status 0, while a closing client ends it as a failure
// of kind cancelled.
TEST_F(KeptHttpConnectionsTest, AnAnswerLimitOrTheClosingClientEndsAHeldRequest) {
  LoopbackHttpServer server;
  server.answer("", "/order", HttpAnswer::json(R"({"orderId":1})").held());
  const QString url = server.url(u"/order").toString();
  const auto limited =
      test::launch(http->post(url, Value(), {}, {}, CallContext().onKeptConnection().sentOnce().withAnswerLimit(8000)));
  ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }));
  // Stops at 7999 of 8000 ms to show that the limit does not strike early.
  time->advance(7999);
  pumpPending();
  EXPECT_FALSE(limited->done);
  time->advance(1);
  ASSERT_TRUE(pumpUntil([&] { return limited->done; }));
  EXPECT_EQ(test::resultOf(limited).statusCode, 0);
  EXPECT_EQ(server.requestsTo(QStringLiteral("/order")).size(), 1);

  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "closed");
    const auto held = test::launch(http->post(url, Value(), {}, {}, kept));
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }));
    if (destroyed) http.reset();
    else http->onClose();
    // Checked without pumping: the task must have ended by the time onClose() or the destructor
    // returns, or its caller would be left waiting on a client that is gone.
    ASSERT_TRUE(held->done);
    try {
      test::resultOf(held);
      ADD_FAILURE() << "the request did not fail";
    } catch (const HttpFailure& failure) {
      EXPECT_EQ(failure.kind(), HttpFailureKind::cancelled);
    }
    // The server has to notice the closed connection before the next round, whose wait for one
    // held request would otherwise be met by this one.
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 0; }));
    http = freshService();
  }
}

TEST_F(KeptHttpConnectionsTest, VerifiesTls) {
  LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
  server.answer("GET", "/secure", HttpAnswer::json(R"({"ok":1})"));
  const QString url = server.url(u"/secure").toString();
  // Without trust in the test certificate's issuer the handshake fails, so the server must not see
  // any request.
  EXPECT_EQ(run(http->get(url, {}, {}, kept)).statusCode, 0);
  EXPECT_TRUE(server.requests().isEmpty());

  // Trust is added while the client is already running, so it has to take effect for connections
  // opened later and not only for new clients.
  test::ScopedTrustedTestCa trust;
  EXPECT_EQ(run(http->get(url, {}, {}, kept)).statusCode, 200);
  EXPECT_EQ(run(http->get(url, {}, {}, kept)).statusCode, 200);
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(server.requests()[0].clientPort, server.requests()[1].clientPort);
}

// The line break inside the value would start a header line of its own on the wire. The request
// must fail before anything is written.
TEST_F(KeptHttpConnectionsTest, AHeaderThatWouldBreakTheRequestIsRefusedUnsent) {
  LoopbackHttpServer server;
  server.answer("", "/order", HttpAnswer::json("{}"));
  const std::optional<HttpFailure> refused =
      failureOf(http->post(server.url(u"/order").toString(), Value(),
                           Value::object({{"X-Note", QStringLiteral("a\r\nX-Injected: 1")}}), {}, kept));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind(), HttpFailureKind::unknown);
  // Gives a request sent by mistake the chance to arrive, so that the empty list means something.
  pumpPending();
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KeptHttpConnectionsTest, ThroughAProxyTheRequestTakesQtsClient) {
  LoopbackHttpServer server;
  server.answer("GET", "/p", HttpAnswer::json("{}"));
  test::LoopbackHttpProxy proxy;
  // Replaces the client from SetUp(), which was given no proxy. The context still asks for a kept
  // connection, but the proxy setting decides the route: one request seen by the proxy and one by
  // the server.
  http = freshService(proxy.url().toString());
  EXPECT_EQ(run(http->get(server.url(u"/p").toString(), {}, {}, kept)).statusCode, 200);
  EXPECT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
}  // namespace kw
