#pragma once

// An HTTP/1.1 peer on a thread of its own that reads requests off its
// kept connections with no framework between: a request has arrived once
// its head and its "Content-Length" bytes are in, which is when answer()
// sees it. The trade-socket peers are as bare, so that a REST road and a
// socket road are measured to the same moment.
#include "order_socket_peer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kw::bench {

class BareHttpPeerThread : public PeerThread {
 protected:
  // On the peer's thread, for each whole request: the JSON body to answer
  // with status 200.
  virtual QByteArray answer(const QByteArray& method, const QByteArray& path, const QByteArray& body) = 0;

  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          while (serveOne(*socket, *buffer)) {
          }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
          delete buffer;
          socket->deleteLater();
        });
      }
    });
    listening(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())));
    exec();
  }

 private:
  // Serves the first request of the buffer when it is whole.
  bool serveOne(QTcpSocket& socket, QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(headEnd).split('\n')) {
      if (line.size() > 15 && line.left(15).compare("Content-Length:", Qt::CaseInsensitive) == 0)
        length = line.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < headEnd + 4 + length) return false;
    const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QByteArray body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    QByteArray path = parts.value(1);
    if (const qsizetype query = path.indexOf('?'); query >= 0) path.truncate(query);
    const QByteArray json = answer(parts.value(0), path, body);
    socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(json.size()) + "\r\n\r\n" + json);
    return true;
  }
};

}  // namespace kw::bench
