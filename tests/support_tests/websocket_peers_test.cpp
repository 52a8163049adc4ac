#include "support/bare_websocket_peer.h"
#include "support/gzip.h"
#include "support/loopback.h"
#include "support/loopback_http_proxy.h"
#include "support/loopback_websocket_server.h"
#include "support/test_certificate.h"

#include <QWebSocket>

#include <gtest/gtest.h>

// The WebSocket peers driven by a plain QWebSocket client: how the service
// tests use them.
namespace kw::test {
namespace {

struct Client {
  QWebSocket socket;
  QList<QString> texts;
  QList<QByteArray> binaries;
  QList<QByteArray> pongs;
  int disconnects = 0;

  Client() {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) { texts.append(t); });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                     [this](const QByteArray& b) { binaries.append(b); });
    QObject::connect(&socket, &QWebSocket::pong, [this](quint64, const QByteArray& p) { pongs.append(p); });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { ++disconnects; });
  }
  bool open(const QUrl& url) {
    socket.open(url);
    return pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || disconnects > 0; }) &&
           socket.state() == QAbstractSocket::ConnectedState;
  }
};

TEST(LoopbackWebSocketServer, ExchangesFramesBothWays) {
  LoopbackWebSocketServer server;
  Client client;
  ASSERT_TRUE(client.open(server.url(u"/ws?streams=btcusdt@trade")));
  ASSERT_TRUE(pumpUntil([&] { return server.openCount() == 1; }));
  EXPECT_EQ(server.openingRequest().url().query(), "streams=btcusdt@trade");

  client.socket.sendTextMessage(R"({"op":"subscribe"})");
  client.socket.sendBinaryMessage("\x01\x02");
  ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 2; }));
  EXPECT_EQ(server.texts(), QList<QByteArray>{R"({"op":"subscribe"})"});
  EXPECT_TRUE(server.received()[1].binary);

  server.sendText(R"({"e":"trade"})");
  server.sendGzip(R"({"ping":1700000000000})");
  ASSERT_TRUE(pumpUntil([&] { return client.texts.size() == 1 && client.binaries.size() == 1; }));
  EXPECT_EQ(client.texts[0], R"({"e":"trade"})");
  EXPECT_EQ(gunzip(client.binaries[0]), R"({"ping":1700000000000})");

  server.ping("srv");
  ASSERT_TRUE(pumpUntil([&] { return server.pongCount() == 1; }));  // QWebSocket answers itself

  server.close(QWebSocketProtocol::CloseCodeGoingAway, "bye");
  ASSERT_TRUE(pumpUntil([&] { return client.disconnects == 1; }));
  EXPECT_EQ(client.socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
}

TEST(LoopbackWebSocketServer, DropsAndRefusesAndComesBackOnTheSamePort) {
  LoopbackWebSocketServer server;
  Client first;
  ASSERT_TRUE(first.open(server.url(u"/ws")));
  server.drop();
  ASSERT_TRUE(pumpUntil([&] { return first.disconnects == 1; }));

  server.stopListening();
  Client refused;
  EXPECT_FALSE(refused.open(server.url(u"/ws")));
  EXPECT_EQ(refused.socket.error(), QAbstractSocket::ConnectionRefusedError);

  server.resumeListening();
  Client again;
  ASSERT_TRUE(again.open(server.url(u"/ws")));
  EXPECT_EQ(server.connectionCount(), 2);
  server.sendText("to the second", 1);
  ASSERT_TRUE(pumpUntil([&] { return again.texts.size() == 1; }));
}

TEST(LoopbackWebSocketServer, ServesWssToATrustingClient) {
  LoopbackWebSocketServer server(LoopbackWebSocketServer::Scheme::Wss);
  Client untrusted;
  EXPECT_FALSE(untrusted.open(server.url(u"/ws")));

  Client client;
  client.socket.setSslConfiguration(TestCertificate::shared().clientConfiguration());
  ASSERT_TRUE(client.open(server.url(u"/ws")));
  server.sendText("secure");
  ASSERT_TRUE(pumpUntil([&] { return client.texts.size() == 1; }));
}

TEST(LoopbackWebSocketServer, IsReachedThroughTheProxyByConnect) {
  LoopbackWebSocketServer server;
  LoopbackHttpProxy proxy;
  Client client;
  client.socket.setProxy(proxy.proxy());
  ASSERT_TRUE(client.open(server.url(u"/ws")));
  client.socket.sendTextMessage("via proxy");
  ASSERT_TRUE(pumpUntil([&] { return server.received().size() == 1; }));
  ASSERT_EQ(proxy.requests().size(), 1);
  EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
  EXPECT_EQ(proxy.requests()[0].target, "127.0.0.1:" + QByteArray::number(server.port()));
}

TEST(BareWebSocketPeer, HandshakesAndSeesControlFrames) {
  BareWebSocketPeer peer;
  Client client;
  ASSERT_TRUE(client.open(peer.url(u"/ws/v2?x=1")));
  EXPECT_EQ(peer.requestPath(), "/ws/v2?x=1");
  EXPECT_TRUE(peer.handshake().contains("Sec-WebSocket-Key"));

  client.socket.ping("p1");
  ASSERT_TRUE(pumpUntil([&] { return client.pongs.size() == 1; }));
  EXPECT_EQ(client.pongs[0], "p1");
  ASSERT_EQ(peer.framesOf(BareWebSocketPeer::Ping).size(), 1);
  EXPECT_EQ(peer.framesOf(BareWebSocketPeer::Ping)[0].payload, "p1");

  peer.sendPing("from peer");
  ASSERT_TRUE(pumpUntil([&] { return !peer.framesOf(BareWebSocketPeer::Pong).isEmpty(); }));
  EXPECT_EQ(peer.framesOf(BareWebSocketPeer::Pong)[0].payload, "from peer");

  client.socket.sendTextMessage(QString(300, 'a'));  // a 16-bit length
  ASSERT_TRUE(pumpUntil([&] { return !peer.framesOf(BareWebSocketPeer::Text).isEmpty(); }));
  EXPECT_EQ(peer.framesOf(BareWebSocketPeer::Text)[0].payload, QByteArray(300, 'a'));
  EXPECT_FALSE(peer.sawProtocolError());

  peer.sendText("hello");
  peer.sendGzip(R"({"ping":5})");
  ASSERT_TRUE(pumpUntil([&] { return client.texts.size() == 1 && client.binaries.size() == 1; }));
  EXPECT_EQ(gunzip(client.binaries[0]), R"({"ping":5})");

  client.socket.close();
  ASSERT_TRUE(pumpUntil([&] {
    return client.disconnects == 1 && !peer.framesOf(BareWebSocketPeer::Close).isEmpty();
  }));
  EXPECT_EQ(peer.framesOf(BareWebSocketPeer::Close)[0].payload, QByteArray("\x03\xe8", 2));
}

TEST(BareWebSocketPeer, LeavesPingsUnansweredWhenAsked) {
  BareWebSocketPeer peer;
  peer.setAnswerPings(false);
  Client client;
  ASSERT_TRUE(client.open(peer.url(u"/ws")));
  client.socket.ping("hb");
  ASSERT_TRUE(pumpUntil([&] { return !peer.framesOf(BareWebSocketPeer::Ping).isEmpty(); }));
  pumpPending();
  EXPECT_TRUE(client.pongs.isEmpty());
}

TEST(BareWebSocketPeer, MalformedFramesBreakTheClientConnection) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QWebSocketProtocol::CloseCode code;
  };
  const Case cases[] = {
      {"reserved opcode", BareWebSocketPeer::frame(0x3, "x"), QWebSocketProtocol::CloseCodeProtocolError},
      {"fragmented ping", BareWebSocketPeer::frame(BareWebSocketPeer::Ping, "x", false),
       QWebSocketProtocol::CloseCodeProtocolError},
      {"reserved bit", QByteArray("\xc1\x01x", 3), QWebSocketProtocol::CloseCodeProtocolError},
      {"text not UTF-8", QByteArray("\x81\x02\xff\xfe", 4), QWebSocketProtocol::CloseCodeWrongDatatype},
  };
  for (const auto& [name, bytes, code] : cases) {
    SCOPED_TRACE(name);
    BareWebSocketPeer peer;
    Client client;
    ASSERT_TRUE(client.open(peer.url(u"/ws")));
    peer.sendRaw(bytes);
    ASSERT_TRUE(pumpUntil([&] { return client.disconnects == 1; }));
    EXPECT_EQ(client.socket.closeCode(), code);
    EXPECT_TRUE(client.texts.isEmpty());
  }
}

TEST(BareWebSocketPeer, DropAndStopListeningForReconnects) {
  BareWebSocketPeer peer;
  Client client;
  ASSERT_TRUE(client.open(peer.url(u"/ws")));
  peer.drop();
  ASSERT_TRUE(pumpUntil([&] { return client.disconnects == 1; }));
  ASSERT_TRUE(pumpUntil([&] { return peer.openCount() == 0; }));

  peer.stopListening();
  Client refused;
  EXPECT_FALSE(refused.open(peer.url(u"/ws")));
  peer.resumeListening();
  Client again;
  ASSERT_TRUE(again.open(peer.url(u"/ws")));
  EXPECT_EQ(peer.connectionCount(), 2);
  EXPECT_EQ(peer.openCount(), 1);
}

}  // namespace
}  // namespace kw::test
