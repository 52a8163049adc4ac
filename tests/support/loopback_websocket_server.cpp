#include "support/loopback_websocket_server.h"

#include "support/gzip.h"
#include "support/test_certificate.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

namespace kw::test {

LoopbackWebSocketServer::LoopbackWebSocketServer(Scheme scheme, QObject* parent)
    : QObject(parent), scheme_(scheme) {
  const auto mode =
      scheme_ == Scheme::Wss ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode;
  server_ = std::make_unique<QWebSocketServer>(QStringLiteral("kwelt-loopback"), mode);
  if (scheme_ == Scheme::Wss)
    server_->setSslConfiguration(TestCertificate::shared().serverConfiguration());
  if (!server_->listen(QHostAddress::LocalHost, 0))
    throw std::runtime_error("loopback websocket server: cannot listen");
  port_ = server_->serverPort();
  connect(server_.get(), &QWebSocketServer::newConnection, this, [this] { accept(); });
}

LoopbackWebSocketServer::~LoopbackWebSocketServer() {
  for (QWebSocket* socket : connections_) {
    socket->disconnect(this);
    socket->abort();
    delete socket;
  }
}

QUrl LoopbackWebSocketServer::url(QStringView pathAndQuery) const {
  const QString scheme = scheme_ == Scheme::Wss ? "wss" : "ws";
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port_).arg(pathAndQuery));
}

void LoopbackWebSocketServer::stopListening() { server_->close(); }

void LoopbackWebSocketServer::resumeListening() {
  if (server_->isListening()) return;
  if (!server_->listen(QHostAddress::LocalHost, port_))
    throw std::runtime_error("loopback websocket server: port taken meanwhile");
}

int LoopbackWebSocketServer::openCount() const {
  int count = 0;
  for (QWebSocket* socket : connections_)
    if (socket->state() == QAbstractSocket::ConnectedState) ++count;
  return count;
}

QNetworkRequest LoopbackWebSocketServer::openingRequest(int connection) const {
  QWebSocket* s = socket(connection);
  return s ? s->request() : QNetworkRequest();
}

QList<QByteArray> LoopbackWebSocketServer::texts(int connection) const {
  if (connection < 0) connection = connectionCount() - 1;
  QList<QByteArray> out;
  for (const auto& message : received_)
    if (!message.binary && message.connection == connection) out.append(message.data);
  return out;
}

void LoopbackWebSocketServer::sendText(const QString& text, int connection) {
  if (QWebSocket* s = socket(connection)) s->sendTextMessage(text);
}

void LoopbackWebSocketServer::sendBinary(const QByteArray& data, int connection) {
  if (QWebSocket* s = socket(connection)) s->sendBinaryMessage(data);
}

void LoopbackWebSocketServer::sendGzip(const QByteArray& payload, int connection) {
  sendBinary(gzip(payload), connection);
}

void LoopbackWebSocketServer::ping(const QByteArray& payload, int connection) {
  if (QWebSocket* s = socket(connection)) s->ping(payload);
}

void LoopbackWebSocketServer::close(QWebSocketProtocol::CloseCode code, const QString& reason,
                                    int connection) {
  if (QWebSocket* s = socket(connection)) s->close(code, reason);
}

void LoopbackWebSocketServer::drop(int connection) {
  if (QWebSocket* s = socket(connection)) s->abort();
}

QWebSocket* LoopbackWebSocketServer::socket(int connection) const {
  if (connection < 0) connection = connectionCount() - 1;
  if (connection < 0 || connection >= connectionCount()) return nullptr;
  return connections_[connection];
}

void LoopbackWebSocketServer::accept() {
  while (QWebSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(nullptr);  // owned here, kept after close for its index
    const int index = connectionCount();
    connections_.append(socket);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString& text) {
      received_.append({index, false, text.toUtf8()});
      Q_EMIT messageReceived(int(received_.size() - 1));
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, index](const QByteArray& data) {
              received_.append({index, true, data});
              Q_EMIT messageReceived(int(received_.size() - 1));
            });
    connect(socket, &QWebSocket::pong, this, [this] { ++pongs_; });
    connect(socket, &QWebSocket::disconnected, this, [this, index] { Q_EMIT disconnected(index); });
    Q_EMIT connected(index);
  }
}

}  // namespace kw::test
