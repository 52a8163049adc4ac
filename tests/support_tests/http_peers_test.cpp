#include "support/gzip.h"
#include "support/loopback.h"
#include "support/loopback_http_proxy.h"
#include "support/loopback_http_server.h"
#include "support/test_certificate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <memory>

// The loopback HTTP server and proxy driven by a plain QNetworkAccessManager:
// how the service tests use them.
namespace kw::test {
namespace {

struct Reply {
  std::unique_ptr<QNetworkReply> reply;
  bool finished() { return pumpUntil([&] { return reply->isFinished(); }); }
  int status() const { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
};

class HttpPeers : public ::testing::Test {
 protected:
  Reply get(const QUrl& url, QNetworkAccessManager* through = nullptr) {
    return {std::unique_ptr<QNetworkReply>((through ? through : &nam)->get(request(url)))};
  }
  Reply post(const QUrl& url, const QByteArray& body) {
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("X-Api-Key", "test-key");
    return {std::unique_ptr<QNetworkReply>(nam.post(req, body))};
  }
  static QNetworkRequest request(const QUrl& url) {
    QNetworkRequest req(url);
    req.setSslConfiguration(TestCertificate::shared().clientConfiguration());
    return req;
  }

  QNetworkAccessManager nam;
};

TEST_F(HttpPeers, AnswersInScriptedOrderAndRecordsEveryRequest) {
  LoopbackHttpServer server;
  server.answer("POST", "/api/order", {HttpAnswer::of(500), HttpAnswer::json(R"({"id":7})")});

  Reply first = post(server.url(u"/api/order?symbol=BTCUSDT&side=BUY"), R"({"qty":1})");
  ASSERT_TRUE(first.finished());
  EXPECT_EQ(first.status(), 500);
  for (int i = 0; i < 2; ++i) {  // the last answer repeats
    Reply next = post(server.url(u"/api/order"), "{}");
    ASSERT_TRUE(next.finished());
    EXPECT_EQ(next.status(), 200);
    EXPECT_EQ(next.reply->readAll(), R"({"id":7})");
  }

  ASSERT_EQ(server.requests().size(), 3);
  const RecordedRequest& seen = server.requests()[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/api/order");
  EXPECT_EQ(seen.rawQuery, "symbol=BTCUSDT&side=BUY");
  EXPECT_EQ(seen.query.queryItemValue("side"), "BUY");
  EXPECT_EQ(seen.header("x-api-key"), "test-key");
  EXPECT_EQ(seen.body, R"({"qty":1})");
  EXPECT_EQ(server.requestsTo("/api/order").size(), 3);
}

TEST_F(HttpPeers, SendsRepeatedHeadersAndFallsBackToTheHandler) {
  LoopbackHttpServer server;
  server.answer("GET", "/h", HttpAnswer::json("{}").withHeader("X-Used", "1").withHeader("X-Used", "2"));
  server.setHandler([](const RecordedRequest& r) { return HttpAnswer::text("echo " + r.path.toUtf8(), 201); });

  Reply repeated = get(server.url(u"/h"));
  ASSERT_TRUE(repeated.finished());
  // Qt joins repeated headers before a client sees them.
  EXPECT_EQ(repeated.reply->rawHeader("X-Used"), "1, 2");

  Reply other = get(server.url(u"/other"));
  ASSERT_TRUE(other.finished());
  EXPECT_EQ(other.status(), 201);
  EXPECT_EQ(other.reply->readAll(), "echo /other");
}

struct FaultCase {
  const char* name;
  HttpAnswer answer;
  QNetworkReply::NetworkError error;
  int status;
  int requests;  // how many times the server saw the request
};

TEST_F(HttpPeers, ProducesEachFaultOnDemand) {
  const FaultCase cases[] = {
      // Qt resends once by itself when a connection closes before any answer.
      {"dropped", HttpAnswer::dropped(), QNetworkReply::RemoteHostClosedError, 0, 2},
      {"truncated", HttpAnswer::truncated(R"({"rows":[1,2,3,4,5,6]})"),
       QNetworkReply::RemoteHostClosedError, 200, 1},
      {"rate limited", HttpAnswer::of(429, "slow down"), QNetworkReply::UnknownContentError, 429, 1},
      {"server error", HttpAnswer::of(503), QNetworkReply::ServiceUnavailableError, 503, 1},
      {"malformed", HttpAnswer::malformed(), QNetworkReply::NoError, 200, 1},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server;
    server.answer("GET", "/f", c.answer);
    Reply reply = get(server.url(u"/f"));
    ASSERT_TRUE(reply.finished());
    EXPECT_EQ(reply.reply->error(), c.error);
    EXPECT_EQ(reply.status(), c.status);
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

TEST_F(HttpPeers, AClosedPortRefusesTheConnection) {
  Reply reply = get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedLoopbackPort())));
  ASSERT_TRUE(reply.finished());
  EXPECT_EQ(reply.reply->error(), QNetworkReply::ConnectionRefusedError);
}

TEST_F(HttpPeers, HoldsARequestUntilReleasedOrAbandoned) {
  LoopbackHttpServer server;
  server.answer("GET", "/slow", HttpAnswer::json("{}").held());

  Reply waiting = get(server.url(u"/slow"));
  ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }));
  pumpPending();
  EXPECT_FALSE(waiting.reply->isFinished());
  server.releaseHeld();
  ASSERT_TRUE(waiting.finished());
  EXPECT_EQ(waiting.status(), 200);

  // A client that gives up leaves nothing to release.
  Reply abandoned = get(server.url(u"/slow"));
  ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }));
  abandoned.reply->abort();
  ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 0; }));
  server.releaseHeld();
  pumpPending();
}

TEST_F(HttpPeers, ServesTlsOnlyToAClientThatTrustsTheTestCa) {
  LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
  server.answer("GET", "/secure", HttpAnswer::json(R"({"ok":true})"));
  EXPECT_EQ(server.url(u"/secure").scheme(), "https");

  Reply trusted = get(server.url(u"/secure"));
  ASSERT_TRUE(trusted.finished());
  EXPECT_EQ(trusted.reply->error(), QNetworkReply::NoError);
  EXPECT_EQ(trusted.status(), 200);

  // Fresh managers: one that verified the server keeps its connection and
  // would not verify again.
  QNetworkAccessManager plain;
  Reply untrusted{std::unique_ptr<QNetworkReply>(plain.get(QNetworkRequest(server.url(u"/secure"))))};
  ASSERT_TRUE(untrusted.finished());
  EXPECT_EQ(untrusted.reply->error(), QNetworkReply::SslHandshakeFailedError);

  // A CA of its own does not vouch for the shared server certificate.
  QNetworkRequest other(server.url(u"/secure"));
  other.setSslConfiguration(TestCertificate::generate().clientConfiguration());
  QNetworkAccessManager otherManager;
  Reply stranger{std::unique_ptr<QNetworkReply>(otherManager.get(other))};
  ASSERT_TRUE(stranger.finished());
  EXPECT_EQ(stranger.reply->error(), QNetworkReply::SslHandshakeFailedError);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpPeers, ScopedTrustCoversClientsThatBuildTheirOwnRequests) {
  LoopbackHttpServer server(LoopbackHttpServer::Scheme::Https);
  server.answer("GET", "/secure", HttpAnswer::json("{}"));
  {
    ScopedTrustedTestCa trust;
    Reply reply{std::unique_ptr<QNetworkReply>(nam.get(QNetworkRequest(server.url(u"/secure"))))};
    ASSERT_TRUE(reply.finished());
    EXPECT_EQ(reply.status(), 200);
  }
  EXPECT_FALSE(QSslConfiguration::defaultConfiguration().caCertificates().contains(
      TestCertificate::shared().ca));
}

TEST_F(HttpPeers, ProxyForwardsPlainRequestsAndTunnelsTls) {
  LoopbackHttpServer plain;
  plain.answer("POST", "/p", HttpAnswer::json(R"({"via":"proxy"})"));
  LoopbackHttpServer secure(LoopbackHttpServer::Scheme::Https);
  secure.answer("GET", "/s", HttpAnswer::json("{}"));
  LoopbackHttpProxy proxy;
  nam.setProxy(proxy.proxy());

  Reply forwarded = post(plain.url(u"/p?a=1"), R"({"n":1})");
  ASSERT_TRUE(forwarded.finished());
  EXPECT_EQ(forwarded.reply->readAll(), R"({"via":"proxy"})");
  Reply again = post(plain.url(u"/p"), "{}");  // a kept-alive proxy connection
  ASSERT_TRUE(again.finished());
  EXPECT_EQ(again.status(), 200);
  Reply tunnelled = get(secure.url(u"/s"));
  ASSERT_TRUE(tunnelled.finished());
  EXPECT_EQ(tunnelled.status(), 200);

  ASSERT_EQ(proxy.requests().size(), 3);
  EXPECT_EQ(proxy.requests()[0].method, "POST");
  EXPECT_EQ(proxy.requests()[0].target, plain.url(u"/p?a=1").toEncoded());
  EXPECT_EQ(proxy.requests()[2].method, "CONNECT");
  EXPECT_EQ(proxy.requests()[2].target, "127.0.0.1:" + QByteArray::number(secure.port()));
  ASSERT_EQ(plain.requests().size(), 2);
  EXPECT_EQ(plain.requests()[0].path, "/p");
  EXPECT_EQ(plain.requests()[0].body, R"({"n":1})");
  EXPECT_FALSE(plain.requests()[0].hasHeader("Proxy-Connection"));
}

TEST_F(HttpPeers, ProxyNeverLeavesTheMachine) {
  LoopbackHttpProxy proxy;
  nam.setProxy(proxy.proxy());
  Reply reply = get(QUrl("http://api.example.invalid/v1/ping"));
  ASSERT_TRUE(reply.finished());
  EXPECT_EQ(reply.status(), 502);
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(proxy.requests()[0].target, "http://api.example.invalid/v1/ping");
}

TEST_F(HttpPeers, FailingProxyModes) {
  LoopbackHttpServer server;
  server.answer("GET", "/x", HttpAnswer::json("{}"));
  LoopbackHttpProxy proxy(LoopbackHttpProxy::Mode::Refuse);
  const quint16 port = proxy.port();

  LoopbackHttpServer secure(LoopbackHttpServer::Scheme::Https);
  // What Qt 6.4 reports differs by route: a plain request gets the
  // connection's own kinds, a refused tunnel an unknown error ("Proxy
  // connection refused"), a dropped tunnel the proxy kind.
  struct Case {
    LoopbackHttpProxy::Mode mode;
    QUrl url;
    QNetworkReply::NetworkError error;
  };
  const Case cases[] = {
      {LoopbackHttpProxy::Mode::Refuse, server.url(u"/x"), QNetworkReply::ConnectionRefusedError},
      {LoopbackHttpProxy::Mode::DropOnAccept, server.url(u"/x"), QNetworkReply::RemoteHostClosedError},
      {LoopbackHttpProxy::Mode::Refuse, secure.url(u"/x"), QNetworkReply::UnknownNetworkError},
      {LoopbackHttpProxy::Mode::DropOnAccept, secure.url(u"/x"), QNetworkReply::ProxyConnectionClosedError},
  };
  for (const auto& [mode, url, error] : cases) {
    proxy.setMode(mode);
    QNetworkAccessManager client;
    client.setProxy(proxy.proxy());
    Reply reply = get(url, &client);
    ASSERT_TRUE(reply.finished());
    EXPECT_EQ(reply.reply->error(), error)
        << url.scheme().toStdString() << ": " << reply.reply->errorString().toStdString();
  }
  EXPECT_EQ(proxy.port(), port);
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_TRUE(secure.requests().isEmpty());

  proxy.setMode(LoopbackHttpProxy::Mode::Stall);
  QNetworkAccessManager client;
  client.setProxy(proxy.proxy());
  const int before = proxy.acceptedCount();
  Reply stalled = get(server.url(u"/x"), &client);
  ASSERT_TRUE(pumpUntil([&] { return proxy.acceptedCount() > before; }));
  pumpPending();
  EXPECT_FALSE(stalled.reply->isFinished());
  stalled.reply->abort();
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(Gzip, RoundTripsAndRejectsBrokenInput) {
  const QByteArray ping = R"({"ping":1700000000000})";
  const QByteArray packed = gzip(ping);
  EXPECT_EQ(packed.left(2), QByteArray("\x1f\x8b"));  // gzip magic, not a bare zlib stream
  EXPECT_EQ(gunzip(packed), ping);
  EXPECT_EQ(gunzip(packed.left(packed.size() - 6)), std::nullopt);
  EXPECT_EQ(gunzip("not gzip"), std::nullopt);
}

}  // namespace
}  // namespace kw::test
