#include "support/loopback_http_proxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace kw::test {

struct LoopbackHttpProxy::Session {
  QPointer<QTcpSocket> client;
  QPointer<QTcpSocket> upstream;
  QByteArray upstreamTarget;  // "host:port" the upstream socket is for
  QByteArray buffer;          // client bytes not yet handled
  QByteArray pending;         // for the upstream, until it is connected
  bool tunnel = false;
  bool upstreamConnected = false;
};

namespace {

bool isLoopbackHost(const QString& host) {
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// "host:port" or "[v6]:port" into its parts; port 0 when missing.
std::pair<QString, quint16> splitHostPort(const QByteArray& hostPort) {
  const QUrl url(QStringLiteral("//") + QString::fromLatin1(hostPort));
  return {url.host(), quint16(url.port(0))};
}

}  // namespace

QByteArray ProxiedRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

LoopbackHttpProxy::LoopbackHttpProxy(Mode mode, QObject* parent)
    : QObject(parent), mode_(Mode::Forward), server_(std::make_unique<QTcpServer>()) {
  if (!server_->listen(QHostAddress::LocalHost, 0))
    throw std::runtime_error("loopback proxy: cannot listen");
  port_ = server_->serverPort();
  connect(server_.get(), &QTcpServer::newConnection, this, [this] { accept(); });
  setMode(mode);
}

LoopbackHttpProxy::~LoopbackHttpProxy() {
  for (const auto& session : sessions_) {
    for (QTcpSocket* socket : {session->client.data(), session->upstream.data()}) {
      if (!socket) continue;
      socket->disconnect(this);
      socket->abort();
      delete socket;
    }
  }
}

void LoopbackHttpProxy::setMode(Mode mode) {
  mode_ = mode;
  if (mode_ == Mode::Refuse) {
    server_->close();
  } else if (!server_->isListening() && !server_->listen(QHostAddress::LocalHost, port_)) {
    throw std::runtime_error("loopback proxy: port taken meanwhile");
  }
}

QUrl LoopbackHttpProxy::url() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QNetworkProxy LoopbackHttpProxy::proxy() const {
  return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port_);
}

void LoopbackHttpProxy::accept() {
  while (QTcpSocket* client = server_->nextPendingConnection()) {
    client->setParent(nullptr);
    ++accepted_;
    auto session = std::make_shared<Session>();
    session->client = client;
    sessions_.append(session);
    if (mode_ == Mode::DropOnAccept) {
      client->abort();
      continue;
    }
    if (mode_ == Mode::Stall) {
      connect(client, &QTcpSocket::readyRead, this, [client] { client->readAll(); });
      continue;
    }
    std::weak_ptr<Session> weak = session;
    connect(client, &QTcpSocket::readyRead, this, [this, weak] {
      if (auto s = weak.lock()) readClient(s);
    });
    connect(client, &QTcpSocket::disconnected, this, [weak] {
      if (auto s = weak.lock(); s && s->upstream) s->upstream->disconnectFromHost();
    });
  }
}

void LoopbackHttpProxy::refuse(Session& session, const QByteArray& status) {
  session.client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  session.client->disconnectFromHost();
  session.buffer.clear();
}

void LoopbackHttpProxy::readClient(const std::shared_ptr<Session>& session) {
  session->buffer += session->client->readAll();
  if (session->tunnel) {
    if (session->upstream && session->upstream->state() == QAbstractSocket::ConnectedState)
      session->upstream->write(std::exchange(session->buffer, {}));
    else
      session->pending += std::exchange(session->buffer, {});
    return;
  }
  // One request head (and its Content-Length body) at a time.
  while (session->client && !session->tunnel) {
    const qsizetype headEnd = session->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = session->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    ProxiedRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    const qsizetype bodySize = request.header("Content-Length").toLongLong();
    if (session->buffer.size() < headEnd + 4 + bodySize) return;
    const QByteArray body = session->buffer.mid(headEnd + 4, bodySize);
    session->buffer.remove(0, headEnd + 4 + bodySize);
    requests_.append(request);
    Q_EMIT requestSeen(int(requests_.size() - 1));

    if (request.method == "CONNECT") {
      const auto [host, port] = splitHostPort(request.target);
      if (!isLoopbackHost(host) || port == 0) return refuse(*session, "502 Bad Gateway");
      openUpstream(session, request.target, {}, true);
      return;
    }
    const QUrl target(QString::fromLatin1(request.target));
    if (target.scheme() != u"http" || !isLoopbackHost(target.host()))
      return refuse(*session, "502 Bad Gateway");
    QByteArray forwarded = request.method + ' ' +
                           target.path(QUrl::FullyEncoded).toLatin1() +
                           (target.hasQuery() ? '?' + target.query(QUrl::FullyEncoded).toLatin1()
                                              : QByteArray()) +
                           " HTTP/1.1\r\n";
    for (const auto& [name, value] : request.headers) {
      if (name.startsWith("Proxy-")) continue;  // meant for us, not the origin
      forwarded += name + ": " + value + "\r\n";
    }
    forwarded += "\r\n" + body;
    const QByteArray hostPort =
        target.host().toLatin1() + ':' + QByteArray::number(target.port(80));
    openUpstream(session, hostPort, forwarded, false);
  }
}

void LoopbackHttpProxy::openUpstream(const std::shared_ptr<Session>& session,
                                     const QByteArray& hostPort, QByteArray firstBytes,
                                     bool tunnel) {
  if (session->upstream && session->upstreamTarget == hostPort && !tunnel) {
    if (session->upstream->state() == QAbstractSocket::ConnectedState)
      session->upstream->write(firstBytes);
    else
      session->pending += firstBytes;
    return;
  }
  if (session->upstream) {
    session->upstream->disconnect(this);
    session->upstream->abort();
    session->upstream->deleteLater();
  }
  auto* upstream = new QTcpSocket;
  session->upstream = upstream;
  session->upstreamTarget = hostPort;
  session->pending = std::move(firstBytes);
  session->upstreamConnected = false;
  std::weak_ptr<Session> weak = session;
  connect(upstream, &QTcpSocket::connected, this, [weak, tunnel] {
    auto s = weak.lock();
    if (!s || !s->client) return;
    s->upstreamConnected = true;
    if (tunnel) {
      s->tunnel = true;
      s->client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
      s->pending += std::exchange(s->buffer, {});
    }
    s->upstream->write(std::exchange(s->pending, {}));
  });
  connect(upstream, &QTcpSocket::readyRead, this, [weak] {
    auto s = weak.lock();
    if (s && s->client && s->upstream) s->client->write(s->upstream->readAll());
  });
  connect(upstream, &QTcpSocket::errorOccurred, this, [this, weak](QAbstractSocket::SocketError) {
    auto s = weak.lock();
    if (!s || !s->client) return;
    if (!s->upstreamConnected)
      refuse(*s, "502 Bad Gateway");  // the origin could not be reached
    else
      s->client->disconnectFromHost();
  });
  connect(upstream, &QTcpSocket::disconnected, this, [weak] {
    auto s = weak.lock();
    if (s && s->client) s->client->disconnectFromHost();
  });
  const auto [host, port] = splitHostPort(hostPort);
  const bool local = host.compare(u"localhost", Qt::CaseInsensitive) == 0;
  upstream->connectToHost(local ? QStringLiteral("127.0.0.1") : host, port);
}

}  // namespace kw::test
