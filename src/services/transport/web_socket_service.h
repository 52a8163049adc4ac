#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkProxy>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <map>

class QUrl;

namespace kw {

class ProxyResolver;

// The frames of one key: raw text and bytes, errors as error events, the end
// when the key is closed. The same stream serves every reconnection.
using WebSocketFrameStream = BroadcastStream<WebSocketFrame>;

// A frame listener that parses: whatever it throws is reported as an
// unhandled error and the frame dropped; the stream goes on.
std::function<void(const WebSocketFrame&)> guardedFrameListener(std::function<void(const WebSocketFrame&)> onFrame);

// The optional arguments of WebSocketService::connect.
struct WebSocketConnectOptions {
  std::optional<std::chrono::milliseconds> appPingInterval{};
  std::optional<QString> appPingMessage{};
  std::optional<QString> appPongMessage{};
  std::optional<std::chrono::milliseconds> appPongTimeout{};
  bool forwardAppPongToStream = false;
  // Runs after every successful connection; what it throws is ignored.
  std::function<QCoro::Task<void>()> onConnected{};
  std::chrono::milliseconds reconnectBaseDelay{2000};
};

// How a connection attempt reaches the network and what a failed one tells
// the proxy choice. By default a ProxyResolver of this service's own answers
// them; a hook left empty connects directly.
struct WebSocketProxyHooks {
  // The proxy of one attempt: NoProxy for a direct connection, DefaultProxy
  // to leave the choice to the system.
  std::function<QNetworkProxy(const QUrl& target)> proxyForAttempt;
  // The error of a failed attempt.
  std::function<void(std::exception_ptr)> connectFailed;

  // Both from one resolver, which keeps this service's own proxy state.
  static WebSocketProxyHooks fromResolver(std::shared_ptr<ProxyResolver> resolver);
};

namespace detail {
class WsClient;
}

// Every WebSocket connection of the application, each under a key of its
// caller's choosing. A key's client keeps its socket open, reconnects with a
// doubling back-off after any loss, sends a protocol ping every 15 s and
// drops a socket whose pong does not come by the next one, optionally runs
// an application-level ping, answers the HTX server's pings itself, and
// hands every other frame unchanged to the key's stream. Logs nothing.
class WebSocketService : public Service {
 public:
  // With a proxy resolver of its own over the settings and the environment.
  WebSocketService();
  explicit WebSocketService(WebSocketProxyHooks proxy);
  ~WebSocketService() override;

  static WebSocketService& to() { return find<WebSocketService>(); }

  // Completes once the key's client is connected (after its onConnected) or
  // its first attempt has failed and a reconnect is scheduled. A client with
  // the same URL and ping options is kept; another one is replaced.
  QCoro::Task<void> connect(QString key, QString url, WebSocketConnectOptions options = {});
  // Text goes as it is, any other value as compact JSON text. An unknown key
  // does nothing; a disconnected client connects first; a message that finds
  // no open socket is dropped. True when the message was handed to an open
  // socket: an order sender tells "never left" from "left, no answer yet".
  QCoro::Task<bool> send(QString key, Value message);
  QCoro::Task<bool> send(QString key, QByteArray bytes);
  // The key's frame stream; null for an unknown key.
  std::shared_ptr<WebSocketFrameStream> stream(const QString& key) const;
  bool isConnected(const QString& key) const;
  QCoro::Task<void> close(QString key);
  QCoro::Task<void> closeAll();

  void onClose() override;

  void setProxyHooks(WebSocketProxyHooks proxy);

  // The URL as it is connected: http(s) becomes ws(s), no scheme becomes
  // wss, the fragment goes.
  static QString normalizeWsUrl(const QString& url);

  static constexpr std::chrono::milliseconds kProtocolPingInterval{15000};
  static constexpr std::chrono::milliseconds kMaxReconnectDelay{30000};

 private:
  static QString normalizedWsUrlOf(const QString& url);
  std::map<QString, std::shared_ptr<detail::WsClient>> clients_;
  std::shared_ptr<WebSocketProxyHooks> proxy_;
};

}  // namespace kw
