/*
 * Plays the server side of the WebSocket protocol by hand on plain TCP sockets. accept() files
 * each socket in connections_ under an index that stays valid, since entries are appended and not
 * removed. Incoming bytes go through read(), which finishes the handshake before it cuts frames
 * from the connection's buffer. A frame is stored in received_ and announced before a ping or
 * close is answered. The send helpers all end in sendRaw(), which does nothing when socket() finds
 * no live connection.
 */
#include "support/bare_websocket_peer.h"

#include "support/gzip.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <stdexcept>

namespace kw::test {

namespace {

// Fixed by RFC 6455: the server hashes the client's key with this text appended, and a client
// rejects any other accept value.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

QByteArray headerValue(const QByteArray& head, const QByteArray& name) {
  // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off
  // the value. The first matching header wins; a missing one gives an empty array.
  for (const QByteArray& line : head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return line.mid(colon + 1).trimmed();
  }
  return {};
}

}  // namespace

BareWebSocketPeer::BareWebSocketPeer(QObject* parent)
    : QObject(parent), server_(std::make_unique<QTcpServer>()) {
  // Port 0 lets the system pick a free port. It is kept in port_ so that resumeListening() can
  // bind the same one and URLs handed out earlier still work.
  if (!server_->listen(QHostAddress::LocalHost, 0))
    throw std::runtime_error("bare websocket peer: cannot listen");
  port_ = server_->serverPort();
  connect(server_.get(), &QTcpServer::newConnection, this, [this] { accept(); });
}

BareWebSocketPeer::~BareWebSocketPeer() {
  for (const auto& connection : connections_) {
    if (!connection->socket) continue;
    // Disconnected first, because abort() emits disconnected at once and the handler would run on
    // an object being destroyed. The sockets have no parent, so they are deleted here.
    connection->socket->disconnect(this);
    connection->socket->abort();
    delete connection->socket.data();
  }
}

QUrl BareWebSocketPeer::url(QStringView pathAndQuery) const {
  return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
}

void BareWebSocketPeer::stopListening() { server_->close(); }

void BareWebSocketPeer::resumeListening() {
  if (server_->isListening()) return;
  if (!server_->listen(QHostAddress::LocalHost, port_))
    throw std::runtime_error("bare websocket peer: port taken meanwhile");
}

// A TCP connection counts only after its handshake. The state check leaves out sockets that are
// already closing but have not yet reported disconnected.
int BareWebSocketPeer::openCount() const {
  int count = 0;
  for (const auto& connection : connections_)
    if (connection->open && connection->socket &&
        connection->socket->state() == QAbstractSocket::ConnectedState)
      ++count;
  return count;
}

QByteArray BareWebSocketPeer::handshake(int connection) const {
  // With no connections the default stays -1 and the range check below returns an empty array.
  if (connection < 0) connection = connectionCount() - 1;
  return connection >= 0 && connection < connectionCount() ? connections_[connection]->handshake
                                                           : QByteArray();
}

QByteArray BareWebSocketPeer::requestPath(int connection) const {
  if (connection < 0) connection = connectionCount() - 1;
  return connection >= 0 && connection < connectionCount() ? connections_[connection]->path
                                                           : QByteArray();
}

QList<WebSocketFrame> BareWebSocketPeer::framesOf(quint8 opcode, int connection) const {
  if (connection < 0) connection = connectionCount() - 1;
  QList<WebSocketFrame> out;
  for (const auto& frame : received_)
    if (frame.opcode == opcode && frame.connection == connection) out.append(frame);
  return out;
}

QByteArray BareWebSocketPeer::frame(quint8 opcode, const QByteArray& payload, bool fin) {
  QByteArray out;
  out.append(char((fin ? 0x80 : 0x00) | (opcode & 0x0F)));
  // Lengths up to 125 fit the second byte; 126 and 127 announce a 16-bit or 64-bit big-endian
  // length instead. A 200-byte payload gives 126, 0x00, 0xC8. The mask bit stays clear.
  const quint64 size = quint64(payload.size());
  if (size < 126) {
    out.append(char(size));
  } else if (size <= 0xFFFF) {
    out.append(char(126));
    char length[2];
    qToBigEndian(quint16(size), length);
    out.append(length, 2);
  } else {
    out.append(char(127));
    char length[8];
    qToBigEndian(size, length);
    out.append(length, 8);
  }
  return out + payload;
}

void BareWebSocketPeer::sendText(const QByteArray& text, int connection) {
  sendFrame(Text, text, true, connection);
}

void BareWebSocketPeer::sendBinary(const QByteArray& data, int connection) {
  sendFrame(Binary, data, true, connection);
}

void BareWebSocketPeer::sendGzip(const QByteArray& payload, int connection) {
  sendFrame(Binary, gzip(payload), true, connection);
}

void BareWebSocketPeer::sendPing(const QByteArray& payload, int connection) {
  sendFrame(Ping, payload, true, connection);
}

void BareWebSocketPeer::sendPong(const QByteArray& payload, int connection) {
  sendFrame(Pong, payload, true, connection);
}

void BareWebSocketPeer::sendClose(quint16 code, const QByteArray& reason, int connection) {
  char body[2];
  qToBigEndian(code, body);
  if (connection < 0) connection = connectionCount() - 1;
  // Marked before sending, so that readFrame() takes the client's close as the answer to this one
  // and does not send a second.
  if (connection >= 0 && connection < connectionCount()) connections_[connection]->closeSent = true;
  sendFrame(Close, QByteArray(body, 2) + reason, true, connection);
}

void BareWebSocketPeer::sendFrame(quint8 opcode, const QByteArray& payload, bool fin,
                                  int connection) {
  sendRaw(frame(opcode, payload, fin), connection);
}

void BareWebSocketPeer::sendRaw(const QByteArray& bytes, int connection) {
  if (QTcpSocket* s = socket(connection)) s->write(bytes);
}

void BareWebSocketPeer::drop(int connection) {
  if (QTcpSocket* s = socket(connection)) s->abort();
}

QTcpSocket* BareWebSocketPeer::socket(int connection) const {
  if (connection < 0) connection = connectionCount() - 1;
  if (connection < 0 || connection >= connectionCount()) return nullptr;
  return connections_[connection]->socket;
}

void BareWebSocketPeer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    // The server is the parent of its pending sockets. Detaching them hands ownership to this
    // object, whose destructor deletes them.
    socket->setParent(nullptr);
    const int index = connectionCount();
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connections_.append(connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, index] { read(index); });
    connect(socket, &QTcpSocket::disconnected, this, [this, index] {
      connections_[index]->open = false;
      Q_EMIT disconnected(index);
    });
  }
}

void BareWebSocketPeer::read(int index) {
  Connection& connection = *connections_[index];
  if (!connection.socket) return;
  connection.buffer += connection.socket->readAll();
  // Bytes that arrived behind the request head stay in the buffer, so a frame sent right after the
  // handshake is read in the same pass.
  if (!connection.open && !readHandshake(index)) return;
  while (connections_[index]->socket && readFrame(index)) {
  }
}

bool BareWebSocketPeer::readHandshake(int index) {
  Connection& connection = *connections_[index];
  const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
  if (end < 0) return false;
  connection.handshake = connection.buffer.left(end + 4);
  connection.buffer.remove(0, end + 4);
  const QList<QByteArray> requestLine = connection.handshake.left(
      connection.handshake.indexOf("\r\n")).split(' ');
  // "GET /ws?x=1 HTTP/1.1" gives "/ws?x=1"; a request line without a space gives an empty path.
  connection.path = requestLine.size() > 1 ? requestLine[1] : QByteArray();
  const QByteArray key = headerValue(connection.handshake, "Sec-WebSocket-Key");
  if (key.isEmpty()) {
    connection.socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    connection.socket->disconnectFromHost();
    return false;
  }
  const QByteArray accept =
      QCryptographicHash::hash(key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
  connection.socket->write(
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
  // Set before the signal, so a slot on connected already finds the connection counted by
  // openCount() and can send frames after the 101 reply.
  connection.open = true;
  Q_EMIT connected(index);
  return true;
}

// Takes one complete frame off the buffer; false when none is complete.
bool BareWebSocketPeer::readFrame(int index) {
  Connection& connection = *connections_[index];
  const QByteArray& buffer = connection.buffer;
  if (buffer.size() < 2) return false;
  const auto* bytes = reinterpret_cast<const uchar*>(buffer.constData());
  const bool fin = bytes[0] & 0x80;
  const quint8 opcode = bytes[0] & 0x0F;
  const bool masked = bytes[1] & 0x80;
  quint64 size = bytes[1] & 0x7F;
  qsizetype at = 2;
  if (size == 126) {
    if (buffer.size() < at + 2) return false;
    size = qFromBigEndian<quint16>(bytes + at);
    at += 2;
  } else if (size == 127) {
    if (buffer.size() < at + 8) return false;
    size = qFromBigEndian<quint64>(bytes + at);
    at += 8;
  }
  const qsizetype maskAt = at;
  if (masked) at += 4;
  if (quint64(buffer.size() - at) < size) return false;

  WebSocketFrame frame;
  frame.connection = index;
  frame.opcode = opcode;
  frame.fin = fin;
  frame.masked = masked;
  frame.payload = buffer.mid(at, qsizetype(size));
  // Payload byte i is XORed with mask byte i % 4, so byte 5 uses mask byte 1. An unmasked frame
  // sets the error flag but is still recorded and handled like the others.
  if (masked)
    for (qsizetype i = 0; i < frame.payload.size(); ++i)
      frame.payload[i] = char(frame.payload[i] ^ buffer[maskAt + i % 4]);
  else
    protocolError_ = true;
  // Must follow the copy and the unmasking: buffer refers to this same array, and the mask is read
  // from it.
  connection.buffer.remove(0, at + qsizetype(size));

  received_.append(frame);
  Q_EMIT frameReceived(int(received_.size() - 1));

  if (opcode == Ping && answerPings_) {
    sendPong(frame.payload, index);
  } else if (opcode == Close) {
    // The echo carries just the two-byte status code, without the reason, and is empty when the
    // client sent no code.
    if (!connection.closeSent) {
      connection.closeSent = true;
      sendFrame(Close, frame.payload.left(2), true, index);
    }
    if (connection.socket) connection.socket->disconnectFromHost();
    return false;
  }
  return true;
}

}  // namespace kw::test
