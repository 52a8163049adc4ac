#include "services/transport/web_socket_service.h"

#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/gzip.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/shared_run.h"
#include "services/transport/proxy_resolver.h"
#include "services/transport/transport_error.h"

#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QHash>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

namespace kw {

std::function<void(const WebSocketFrame&)> guardedFrameListener(std::function<void(const WebSocketFrame&)> onFrame) {
  return [onFrame = std::move(onFrame)](const WebSocketFrame& frame) {
    try {
      onFrame(frame);
    } catch (...) {
      reportZoneError(std::current_exception());
    }
  };
}

namespace detail {
namespace {

qint64 millis(std::chrono::milliseconds d) { return static_cast<qint64>(d.count()); }

TransportEndpoint endpointOfProxy(const QNetworkProxy& proxy) {
  if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy) return {};
  return TransportEndpoint{proxy.hostName(), proxy.port()};
}

struct QObjectLaterDeleter {
  void operator()(QWebSocket* socket) const {
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->deleteLater();
  }
};
using SocketPtr = std::unique_ptr<QWebSocket, QObjectLaterDeleter>;

}  // namespace

// One key's managed connection. Coroutines and timers hold it by a shared or
// weak pointer, so it outlives neither them nor its service unsafely.
class WsClient : public std::enable_shared_from_this<WsClient> {
 public:
  WsClient(QString key, QString url, WebSocketConnectOptions options, std::shared_ptr<WebSocketProxyHooks> proxy)
      : key_(std::move(key)),
        url_(std::move(url)),
        options_(std::move(options)),
        appPong_(options_.appPongMessage.value_or(QString()).trimmed().toLower()),
        proxy_(std::move(proxy)),
        answersHtxPings_(key_.toUpper().startsWith(QLatin1String("HTX_"))),
        stream_(std::make_shared<WebSocketFrameStream>()) {}

  ~WsClient() { releaseSocket(); }

  // Equal URL and ping options; the back-off base and the hook do not count.
  bool matches(const QString& url, const WebSocketConnectOptions& o) const {
    return url_ == url && options_.appPingMessage == o.appPingMessage && options_.appPongMessage == o.appPongMessage &&
           options_.forwardAppPongToStream == o.forwardAppPongToStream &&
           options_.appPingInterval == o.appPingInterval && options_.appPongTimeout == o.appPongTimeout;
  }

  const std::function<QCoro::Task<void>()>& onConnected() const { return options_.onConnected; }
  void setOnConnected(std::function<QCoro::Task<void>()> hook) { options_.onConnected = std::move(hook); }
  const std::shared_ptr<WebSocketFrameStream>& stream() const { return stream_; }

  bool isConnected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

  QCoro::Task<void> ensureConnected() {
    auto self = shared_from_this();
    if (isConnected()) co_return;
    // The opening under way is past its socket, which dropped while the
    // connect hook runs: waiting for that opening would wait for ever when
    // the hook itself sends. The caller finds no socket; the reconnect
    // follows the opening's end.
    if (inConnectHook_) co_return;
    // One opening at a time, run on its own: a caller destroyed while it
    // waits leaves the others waiting for the same socket, never for ever.
    const Completion opened = opening_.join([self] { return self->open(); });
    co_await opened.wait();
  }

  // False when there was no open socket to hand the frame to. The frame
  // goes to the network at once rather than when the event loop next turns
  // to the socket: a paint queued meanwhile (a dropped chart line) would
  // otherwise hold an order back for a whole frame.
  bool sendText(const QString& text) {
    if (!isConnected()) return false;
    socket_->sendTextMessage(text);
    socket_->flush();
    return true;
  }
  bool sendBinary(const QByteArray& bytes) {
    if (!isConnected()) return false;
    socket_->sendBinaryMessage(bytes);
    socket_->flush();
    return true;
  }

  // Final: no reconnect after this, and the stream ends.
  void dispose() {
    auto self = shared_from_this();
    closed_ = true;
    reconnectTimer_.cancel();
    stopAppPing();
    protocolPingTimer_.cancel();
    if (attempt_) {
      // The attempt under way ends as cancelled; its coroutine finishes on its own.
      auto attempt = std::exchange(attempt_, nullptr);
      if (!attempt->done.isDone()) {
        attempt->error = transport::connectionAttemptCancelled(TransportEndpoint::ofUrl(QUrl(url_)));
        attempt->done.complete();
      }
    }
    if (socket_) {
      socket_->close(QWebSocketProtocol::CloseCodeNormal);
      releaseSocket();
    }
    stream_->close();
  }

 private:
  // The wait for one socket to open.
  struct Attempt {
    QWebSocket* socket = nullptr;
    Completion done;
    std::exception_ptr error;  // null when it opened
  };

  QCoro::Task<void> open() {
    auto self = shared_from_this();
    if (closed_) co_return;
    releaseSocket();
    const QNetworkProxy proxy = proxyForAttempt(QUrl(url_));
    auto attempt = std::make_shared<Attempt>();
    SocketPtr socket(new QWebSocket());
    socket->setProxy(proxy);
    attempt->socket = socket.get();
    attempt_ = attempt;
    wire(socket.get(), proxy);
    QNetworkRequest request{QUrl(url_)};
    // Certificates are always verified: the default configuration, never an ignore.
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    socket->open(request);
    co_await attempt->done.wait();
    if (attempt_ == attempt) attempt_ = nullptr;

    std::exception_ptr failure = attempt->error;
    if (!failure && closed_) failure = transport::connectionAttemptCancelled(TransportEndpoint::ofUrl(QUrl(url_)));
    if (!failure) {
      socket_ = std::move(socket);
      reconnectAttempts_ = 0;
      startProtocolPing();
      startAppPing();
      // A copy: a connect that sets another hook meanwhile must not free this one.
      if (auto hook = options_.onConnected) {
        inConnectHook_ = true;
        try {
          co_await hook();
        } catch (...) {
          // The connection stays up whatever the hook does.
        }
        inConnectHook_ = false;
        // A drop during the hook found this opening under way and joined
        // it: its reconnect comes now.
        if (!closed_ && !isConnected()) scheduleReconnect();
      }
    } else {
      socket.reset();
      reportConnectFailure(failure);
      scheduleReconnect();
    }
  }

  QNetworkProxy proxyForAttempt(const QUrl& target) const {
    if (proxy_ && proxy_->proxyForAttempt) return proxy_->proxyForAttempt(target);
    return QNetworkProxy(QNetworkProxy::NoProxy);
  }

  void reportConnectFailure(std::exception_ptr failure) {
    if (proxy_ && proxy_->connectFailed) {
      try {
        proxy_->connectFailed(failure);
      } catch (...) {
        // The proxy choice stays as it was; the attempt's own error still
        // reaches the listeners below.
        debugPrint(QStringLiteral("[websocket][proxy-hook-failed] key=") + key_ + QStringLiteral(" error=") +
                   describeException(std::current_exception()));
      }
    }
    showError(failure);
  }

  // Errors reach listeners unless they are noise or nobody is left to hear.
  void showError(std::exception_ptr error) {
    if (transport::isIgnorableWebSocketConnectError(error)) return;
    if (closed_ || stream_->isClosed() || stream_->listenerCount() == 0) return;
    stream_->addError(error);
  }

  void wire(QWebSocket* socket, const QNetworkProxy& proxy) {
    std::weak_ptr<WsClient> weak = weak_from_this();
    const TransportEndpoint proxyEndpoint = endpointOfProxy(proxy);
    const bool secure = QUrl(url_).scheme() == QLatin1String("wss");
    // The certificate complaints of this socket's handshake, for the error text.
    auto sslErrors = std::make_shared<QList<QSslError>>();
    QObject::connect(socket, &QWebSocket::sslErrors, socket,
                     [sslErrors](const QList<QSslError>& errors) { *sslErrors += errors; });
    QObject::connect(socket, &QWebSocket::connected, socket, [weak, socket] {
      auto self = weak.lock();
      if (self && self->attempt_ && self->attempt_->socket == socket) self->attempt_->done.complete();
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [weak, socket, proxyEndpoint, secure, sslErrors](QAbstractSocket::SocketError code) {
                       auto self = weak.lock();
                       if (!self) return;
                       const bool opening = self->attempt_ && self->attempt_->socket == socket;
                       // A secure socket that closes before it is up most likely fell in the TLS handshake.
                       const bool inHandshake = opening && secure && code == QAbstractSocket::RemoteHostClosedError;
                       auto error =
                           code == QAbstractSocket::SslHandshakeFailedError && !sslErrors->isEmpty()
                               ? transport::certificateVerifyFailed(*sslErrors, TransportEndpoint::ofUrl(QUrl(self->url_)))
                               : transport::fromWebSocketError(*socket, code, proxyEndpoint, inHandshake);
                       if (opening) {
                         self->attempt_->error = error;
                         self->attempt_->done.complete();
                       } else if (self->socket_.get() == socket) {
                         self->showError(error);
                         self->handleDone(socket);
                       }
                     });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [weak, socket, proxyEndpoint] {
      auto self = weak.lock();
      if (!self) return;
      if (self->attempt_ && self->attempt_->socket == socket) {
        // Qt may tell of the end before the error that caused it.
        const auto code = socket->error();
        self->attempt_->error = code == QAbstractSocket::UnknownSocketError
                                    ? transport::closedSocket(TransportEndpoint::ofUrl(QUrl(self->url_)))
                                    : transport::fromWebSocketError(*socket, code, proxyEndpoint);
        self->attempt_->done.complete();
      } else {
        self->handleDone(socket);
      }
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [weak, socket](const QString& text) {
      if (auto self = weak.lock()) self->onFrame(socket, WebSocketFrame(text));
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [weak, socket](const QByteArray& bytes) {
      if (auto self = weak.lock()) self->onFrame(socket, WebSocketFrame(bytes));
    });
    QObject::connect(socket, &QWebSocket::pong, socket, [weak, socket](quint64, const QByteArray&) {
      auto self = weak.lock();
      if (self && self->socket_.get() == socket) self->startProtocolPing();
    });
  }

  void onFrame(QWebSocket* socket, const WebSocketFrame& frame) {
    if (socket_.get() != socket || closed_ || stream_->isClosed()) return;
    try {
      if (answersHtxPings_ && answerHtxPing(frame)) return;
    } catch (...) {
      reportZoneError(std::current_exception());
      return;
    }
    if (const auto* text = std::get_if<QString>(&frame); text && isAppPong(*text)) {
      lastPongMs_ = clock().nowMs();
      if (!options_.forwardAppPongToStream) return;
    }
    try {
      stream_->add(frame);
    } catch (...) {
      // A listener that let its error escape loses this frame, not the socket.
      reportZoneError(std::current_exception());
    }
  }

  // HTX pings are answered with {"pong": the same value}. A ping counts as
  // answered also when no socket is open to answer it.
  bool answerHtxPing(const WebSocketFrame& frame) {
    if (!mayBeHtxPing(frame)) return false;
    const auto decoded = decodeFrameJson(frame);
    if (!decoded || !decoded->isMap() || !decoded->contains(QStringLiteral("ping"))) return false;
    const Value ping = decoded->value(QStringLiteral("ping"));
    if (ping.isNull()) return false;
    if (!isConnected()) return true;
    const QString answer = json::writeText(Value::object({{QStringLiteral("pong"), ping}}));
    return socket_->sendTextMessage(answer) == answer.toUtf8().size();
  }

  // A ping is a few bytes ({"ping": 1700000000123}); the market frames,
  // far longer, are neither inflated nor parsed here, only once by their
  // readers. A short text without the word (an order's answer) is no ping
  // either.
  static bool mayBeHtxPing(const WebSocketFrame& frame) {
    constexpr qsizetype kLongestPing = 128;
    if (const auto* text = std::get_if<QString>(&frame)) {
      return text->size() <= kLongestPing && text->contains(QLatin1String("ping"));
    }
    const QByteArray& bytes = std::get<QByteArray>(frame);
    if (const std::optional<quint32> inflated = gzipDeclaredSize(bytes)) return *inflated <= kLongestPing;
    return bytes.size() <= kLongestPing;
  }

  bool isAppPong(const QString& text) const {
    // Lower-casing never shortens a text: a longer frame (every market
    // frame) is no pong, and is not copied to be lowered.
    if (appPong_.isEmpty() || QStringView(text).trimmed().size() > appPong_.size()) return false;
    return text.trimmed().toLower() == appPong_;
  }

  // The end of the socket, however it came: back to disconnected.
  void handleDone(QWebSocket* socket) {
    if (!socket || socket_.get() != socket) return;
    releaseSocket();
    protocolPingTimer_.cancel();
    stopAppPing();
    if (!closed_) scheduleReconnect();
  }

  void releaseSocket() { socket_.reset(); }

  // A protocol ping after each quiet interval; when its pong has not come by
  // the next interval the connection counts as lost.
  void startProtocolPing() {
    protocolPingTimer_.cancel();
    std::weak_ptr<WsClient> weak = weak_from_this();
    const qint64 interval = millis(WebSocketService::kProtocolPingInterval);
    protocolPingTimer_ = scheduler().singleShot(interval, [weak, interval] {
      auto self = weak.lock();
      if (!self || !self->isConnected()) return;
      self->socket_->ping();
      self->protocolPingTimer_ = scheduler().singleShot(interval, [weak] {
        auto self = weak.lock();
        if (!self || !self->socket_) return;
        self->dropStalledSocket();
      });
    });
  }

  void dropStalledSocket() {
    QWebSocket* socket = socket_.get();
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    handleDone(socket);
  }

  void startAppPing() {
    stopAppPing();
    lastPongMs_.reset();
    const QString message = options_.appPingMessage.value_or(QString()).trimmed();
    if (message.isEmpty()) return;
    const qint64 interval = millis(options_.appPingInterval.value_or(std::chrono::milliseconds(30000)));
    const qint64 timeout = options_.appPongTimeout
                               ? millis(*options_.appPongTimeout)
                               : std::max<qint64>((interval / 1000 + 10) * 1000, 10000);
    lastPongMs_ = clock().nowMs();
    std::weak_ptr<WsClient> weak = weak_from_this();
    appPingTimer_ = scheduler().periodic(interval, [weak, message, timeout] {
      auto self = weak.lock();
      if (!self || !self->isConnected()) return;
      if (!self->lastPongMs_ || clock().nowMs() - *self->lastPongMs_ <= timeout) {
        self->socket_->sendTextMessage(message);
      } else {
        self->dropStalledSocket();
      }
    });
  }

  void stopAppPing() { appPingTimer_.cancel(); }

  void scheduleReconnect() {
    if (stream_->isClosed() || closed_ || reconnectTimer_.isActive()) return;
    ++reconnectAttempts_;
    const qint64 base = millis(options_.reconnectBaseDelay);
    const qint64 cap = millis(WebSocketService::kMaxReconnectDelay);
    qint64 delay = base;
    for (int i = 1; i < reconnectAttempts_ && delay < cap; ++i) delay *= 2;
    delay = std::min(delay, cap);
    std::weak_ptr<WsClient> weak = weak_from_this();
    reconnectTimer_ = scheduler().singleShot(delay, [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->reconnectTimer_ = {};
      if (self->closed_ || self->stream_->isClosed() || self->isConnected()) return;
      self->opening_.join([self] { return self->open(); });
    });
  }

  const QString key_;
  const QString url_;
  WebSocketConnectOptions options_;
  const QString appPong_;  // the app's pong text, trimmed and lower-cased once
  std::shared_ptr<WebSocketProxyHooks> proxy_;
  const bool answersHtxPings_;
  std::shared_ptr<WebSocketFrameStream> stream_;

  SocketPtr socket_;
  std::shared_ptr<Attempt> attempt_;
  bool closed_ = false;
  bool inConnectHook_ = false;
  SharedRun opening_;
  int reconnectAttempts_ = 0;
  TimerHandle reconnectTimer_;
  TimerHandle protocolPingTimer_;
  TimerHandle appPingTimer_;
  std::optional<qint64> lastPongMs_;
};

}  // namespace detail

WebSocketProxyHooks WebSocketProxyHooks::fromResolver(std::shared_ptr<ProxyResolver> resolver) {
  return WebSocketProxyHooks{
      [resolver](const QUrl& target) { return resolver->webSocketProxy(target); },
      [resolver](std::exception_ptr error) { resolver->handleClientConnectError(error); },
  };
}

WebSocketService::WebSocketService()
    : proxy_(std::make_shared<WebSocketProxyHooks>(WebSocketProxyHooks::fromResolver(std::make_shared<ProxyResolver>()))) {}

WebSocketService::WebSocketService(WebSocketProxyHooks proxy)
    : proxy_(std::make_shared<WebSocketProxyHooks>(std::move(proxy))) {}

WebSocketService::~WebSocketService() {
  for (auto& [key, client] : clients_) client->dispose();
}

void WebSocketService::setProxyHooks(WebSocketProxyHooks proxy) { *proxy_ = std::move(proxy); }

QString WebSocketService::normalizeWsUrl(const QString& url) {
  // Every request over a kept socket names its address again, and parsing
  // it costs a request's worth of work: the forms met are kept.
  static thread_local QHash<QString, QString> known;
  if (const auto found = known.constFind(url); found != known.cend()) return *found;
  if (known.size() >= 64) known.clear();
  const QString normal = normalizedWsUrlOf(url);
  known.insert(url, normal);
  return normal;
}

QString WebSocketService::normalizedWsUrlOf(const QString& url) {
  QString text = url.trimmed();
  if (text.isEmpty()) return text;
  const qsizetype hash = text.indexOf(QLatin1Char('#'));
  if (hash >= 0) text.truncate(hash);
  QUrl parsed(text, QUrl::StrictMode);
  if (!parsed.isValid()) return text;
  const QString scheme = parsed.scheme();
  if (scheme == QLatin1String("https") || scheme.isEmpty()) {
    parsed.setScheme(QStringLiteral("wss"));
  } else if (scheme == QLatin1String("http")) {
    parsed.setScheme(QStringLiteral("ws"));
  }
  if (parsed.port() <= 0) parsed.setPort(-1);
  parsed.setFragment(QString());
  return parsed.toString();
}

QCoro::Task<void> WebSocketService::connect(QString key, QString url, WebSocketConnectOptions options) {
  const QString normalized = normalizeWsUrl(url);
  if (!options.onConnected) {
    if (auto it = clients_.find(key); it != clients_.end()) options.onConnected = it->second->onConnected();
  }
  if (auto it = clients_.find(key); it != clients_.end() && !it->second->matches(normalized, options)) {
    auto replaced = it->second;
    clients_.erase(it);
    replaced->dispose();
  }
  std::shared_ptr<detail::WsClient> client;
  if (auto it = clients_.find(key); it != clients_.end()) {
    client = it->second;
    if (options.onConnected) client->setOnConnected(options.onConnected);
  } else {
    client = std::make_shared<detail::WsClient>(key, normalized, std::move(options), proxy_);
    clients_.emplace(key, client);
  }
  co_await client->ensureConnected();
}

QCoro::Task<bool> WebSocketService::send(QString key, Value message) {
  auto it = clients_.find(key);
  if (it == clients_.end()) co_return false;
  auto client = it->second;
  co_await client->ensureConnected();
  co_return client->sendText(message.isString() ? message.stringRef() : json::writeText(message));
}

QCoro::Task<bool> WebSocketService::send(QString key, QByteArray bytes) {
  auto it = clients_.find(key);
  if (it == clients_.end()) co_return false;
  auto client = it->second;
  co_await client->ensureConnected();
  co_return client->sendBinary(bytes);
}

std::shared_ptr<WebSocketFrameStream> WebSocketService::stream(const QString& key) const {
  auto it = clients_.find(key);
  return it == clients_.end() ? nullptr : it->second->stream();
}

bool WebSocketService::isConnected(const QString& key) const {
  auto it = clients_.find(key);
  return it != clients_.end() && it->second->isConnected();
}

QCoro::Task<void> WebSocketService::close(QString key) {
  auto it = clients_.find(key);
  if (it == clients_.end()) co_return;
  auto client = it->second;
  clients_.erase(it);
  client->dispose();
}

QCoro::Task<void> WebSocketService::closeAll() {
  auto clients = std::move(clients_);
  clients_.clear();
  for (auto& [key, client] : clients) client->dispose();
  co_return;
}

void WebSocketService::onClose() { spawn(closeAll()); }

}  // namespace kw
