#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>

#include <memory>

class QWebSocket;
class QWebSocketServer;

// A WebSocket server on 127.0.0.1 (QWebSocketServer). Every accepted
// connection gets an index in order; the commands act on the latest one
// unless given an index.
//
//   LoopbackWebSocketServer server;                // or Scheme::Wss
//   ... client opens server.url(u"/ws") ...
//   pumpUntil([&] { return server.openCount() == 1; });
//   server.sendText(R"({"e":"trade"})");
//   server.sendGzip(R"({"ping":1700000000000})");  // HTX-style ping
//   server.drop();                                 // TCP gone, no close frame
//   server.stopListening();                        // reconnects are refused
//
// QWebSocket answers pings by itself; for a missed pong use
// BareWebSocketPeer.
namespace kw::test {

struct ReceivedMessage {
  int connection = 0;
  bool binary = false;
  QByteArray data;
};

class LoopbackWebSocketServer : public QObject {
  Q_OBJECT

 public:
  enum class Scheme { Ws, Wss };

  // Wss serves TestCertificate::shared().
  explicit LoopbackWebSocketServer(Scheme scheme = Scheme::Ws, QObject* parent = nullptr);
  ~LoopbackWebSocketServer() override;

  quint16 port() const { return port_; }
  QUrl url(QStringView pathAndQuery = u"/") const;

  // Closes the listener (new connections are refused) and reopens it on the
  // same port; open connections are left alone.
  void stopListening();
  void resumeListening();

  int connectionCount() const { return int(connections_.size()); }
  int openCount() const;
  // The URL and headers of a connection's opening request.
  QNetworkRequest openingRequest(int connection = -1) const;

  const QList<ReceivedMessage>& received() const { return received_; }
  QList<QByteArray> texts(int connection = -1) const;
  int pongCount() const { return pongs_; }

  void sendText(const QString& text, int connection = -1);
  void sendBinary(const QByteArray& data, int connection = -1);
  // A binary frame holding gzip(payload).
  void sendGzip(const QByteArray& payload, int connection = -1);
  void ping(const QByteArray& payload = {}, int connection = -1);
  void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
             const QString& reason = {}, int connection = -1);
  // Drops the TCP connection without a close frame.
  void drop(int connection = -1);

 Q_SIGNALS:
  void connected(int connection);
  void messageReceived(int index);
  void disconnected(int connection);

 private:
  QWebSocket* socket(int connection) const;
  void accept();

  Scheme scheme_;
  std::unique_ptr<QWebSocketServer> server_;
  quint16 port_ = 0;
  QList<QWebSocket*> connections_;  // owned; kept after close for their index
  QList<ReceivedMessage> received_;
  int pongs_ = 0;
};

}  // namespace kw::test
