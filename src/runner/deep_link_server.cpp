#include "runner/deep_link_server.h"

#include "foundation/diagnostics.h"
#include "runner/deep_link_forwarder.h"

#include <QLocalSocket>
#include <QStringDecoder>

#include <memory>
#include <optional>

namespace kw {
namespace {

constexpr int kProbeTimeoutMs = 500;

// Whether an instance is listening there right now.
bool instanceAnswers(const QString& socketPath) {
  QLocalSocket probe;
  probe.connectToServer(socketPath);
  const bool answered = probe.waitForConnected(kProbeTimeoutMs);
  probe.abort();
  return answered;
}

// The line as text: UTF-8 without control characters, not blank.
std::optional<QString> lineText(const QByteArray& line) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  const QString text = decoder.decode(line);
  if (decoder.hasError()) return std::nullopt;
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
  }
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

void reject(QLocalSocket* socket, const QString& why) {
  debugPrint(QStringLiteral("[deep-link][forward] a forwarded line was rejected: ") + why);
  socket->abort();
}

}  // namespace

DeepLinkServer::DeepLinkServer(QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &DeepLinkServer::acceptConnections);
}

DeepLinkServer::~DeepLinkServer() { server_.close(); }

bool DeepLinkServer::listen(const QString& socketPath) {
  if (socketPath.isEmpty()) return false;
  // Listening replaces whatever socket file is there, so a live instance's
  // socket is left alone; a file nobody answers is a leftover.
  if (instanceAnswers(socketPath)) return false;
  QLocalServer::removeServer(socketPath);
  return server_.listen(socketPath);
}

void DeepLinkServer::acceptConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    auto line = std::make_shared<PendingLine>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, line] { readLine(socket, *line); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) readLine(socket, *line);
  }
}

void DeepLinkServer::readLine(QLocalSocket* socket, PendingLine& line) {
  if (line.finished) return;  // one line per connection: what follows is not read
  line.bytes += socket->read(kMaxForwardedLinkLineBytes - line.bytes.size());
  const qsizetype end = line.bytes.indexOf('\n');
  if (end < 0) {
    if (line.bytes.size() >= kMaxForwardedLinkLineBytes) {
      line.finished = true;
      reject(socket, QStringLiteral("longer than %1 bytes").arg(kMaxForwardedLinkLineBytes - 1));
    }
    return;
  }
  line.finished = true;
  if (end == 0) {
    // A launch without a link.
    socket->disconnectFromServer();
    Q_EMIT launchHandedOver();
    return;
  }
  const std::optional<QString> text = lineText(line.bytes.left(end));
  if (!text) {
    reject(socket, QStringLiteral("not a line of text"));
    return;
  }
  socket->disconnectFromServer();
  Q_EMIT launchHandedOver();
  Q_EMIT linkReceived(*text);
}

}  // namespace kw
