#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QTcpServer;
class QTcpSocket;

// A WebSocket peer on 127.0.0.1 with its own handshake and framing (RFC
// 6455), for what QWebSocketServer does not let a test do: leave a ping
// unanswered, send a malformed frame, see the client's control frames.
//
//   BareWebSocketPeer peer;
//   peer.setAnswerPings(false);                    // the client's pong deadline passes
//   ... client opens peer.url(u"/ws") ...
//   pumpUntil([&] { return peer.openCount() == 1; });
//   peer.sendPing("hb");
//   pumpUntil([&] { return !peer.framesOf(BareWebSocketPeer::Pong).isEmpty(); });
//   peer.sendRaw(BareWebSocketPeer::frame(0x3, "x"));  // a reserved opcode
//
// Connections are numbered in order; commands act on the latest one unless
// given an index. A close frame from the client is echoed and the connection
// closed, as the protocol asks.
namespace kw::test {

struct WebSocketFrame {
  int connection = 0;
  quint8 opcode = 0;
  bool fin = true;
  bool masked = false;  // clients must mask every frame
  QByteArray payload;   // unmasked
};

class BareWebSocketPeer : public QObject {
  Q_OBJECT

 public:
  enum Opcode : quint8 {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
  };

  explicit BareWebSocketPeer(QObject* parent = nullptr);
  ~BareWebSocketPeer() override;

  quint16 port() const { return port_; }
  QUrl url(QStringView pathAndQuery = u"/") const;

  // Closes the listener (new connections are refused) and reopens it on the
  // same port; open connections are left alone.
  void stopListening();
  void resumeListening();

  // On by default; off makes the client's pings go unanswered.
  void setAnswerPings(bool answer) { answerPings_ = answer; }

  int connectionCount() const { return int(connections_.size()); }
  int openCount() const;
  // The client's opening request (request line and headers).
  QByteArray handshake(int connection = -1) const;
  QByteArray requestPath(int connection = -1) const;  // path and query

  // Every frame the clients sent, control frames included, in order.
  const QList<WebSocketFrame>& received() const { return received_; }
  QList<WebSocketFrame> framesOf(quint8 opcode, int connection = -1) const;
  // True when a client frame broke the protocol (e.g. arrived unmasked).
  bool sawProtocolError() const { return protocolError_; }

  void sendText(const QByteArray& text, int connection = -1);
  void sendBinary(const QByteArray& data, int connection = -1);
  void sendGzip(const QByteArray& payload, int connection = -1);
  void sendPing(const QByteArray& payload = {}, int connection = -1);
  void sendPong(const QByteArray& payload = {}, int connection = -1);
  void sendClose(quint16 code = 1000, const QByteArray& reason = {}, int connection = -1);
  // Any frame, unmasked as a server sends it.
  void sendFrame(quint8 opcode, const QByteArray& payload, bool fin = true, int connection = -1);
  // Bytes as they stand, for malformed frames.
  void sendRaw(const QByteArray& bytes, int connection = -1);
  // Drops the TCP connection without a close frame.
  void drop(int connection = -1);

  static QByteArray frame(quint8 opcode, const QByteArray& payload, bool fin = true);

 Q_SIGNALS:
  void connected(int connection);
  void frameReceived(int index);
  void disconnected(int connection);

 private:
  struct Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    QByteArray handshake;
    QByteArray path;
    bool open = false;
    bool closeSent = false;
  };

  void accept();
  void read(int index);
  bool readHandshake(int index);
  bool readFrame(int index);
  QTcpSocket* socket(int connection) const;

  std::unique_ptr<QTcpServer> server_;
  quint16 port_ = 0;
  bool answerPings_ = true;
  bool protocolError_ = false;
  QList<std::shared_ptr<Connection>> connections_;
  QList<WebSocketFrame> received_;
};

}  // namespace kw::test
