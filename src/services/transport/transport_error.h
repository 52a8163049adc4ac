#pragma once

#include "foundation/errors.h"
#include "foundation/socket_error.h"

#include <QAbstractSocket>
#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <exception>

class QWebSocket;

namespace kw {

// The errors of the transport (HTTP client, WebSocket, proxy choice). Qt's
// reply and socket errors are turned into these by the functions in
// kw::transport below, so that every caller recognises a failure by the
// same phrases whatever Qt said:
//
//   refused       "Connection refused, address = 127.0.0.1, port = 7890"
//   closed        "Reading from a closed socket, address = H, port = P"
//   timed out     "Connection timed out after 15000 ms, address = H, port = P"
//   host lookup   "Failed host lookup: 'H'"
//   cancelled     "Connection attempt cancelled, host: H, port: P"
//   certificate   "Handshake error in client (OS Error: CERTIFICATE_VERIFY_FAILED: ...)"
//   handshake end "Connection terminated during handshake, address = H, port = P"
//   HTTP framing  "Connection closed before full header was received, address = H, port = P"
//
// Texts name the peer (host and port) and never carry a request's headers,
// body or query string: Qt texts that quote a URL are cut down to its scheme,
// host and path first.

enum class TransportLayer { socket, tlsHandshake, httpProtocol };

// The peer a failure names: the proxy when the connection went through one,
// otherwise the server.
struct TransportEndpoint {
  QString host;
  int port = -1;

  bool isEmpty() const { return host.isEmpty(); }
  // Host and port of a URL; the port defaults by scheme (443 for https/wss,
  // 80 for http/ws, 1080 for socks*).
  static TransportEndpoint ofUrl(const QUrl& url);
  bool operator==(const TransportEndpoint&) const = default;
};

// What every transport error has, whatever its class:
//   catch (const TransportError& e) { e.layer(); }
class TransportError {
 public:
  virtual ~TransportError() = default;
  TransportLayer layer() const { return layer_; }
  const TransportEndpoint& endpoint() const { return endpoint_; }

 protected:
  TransportError(TransportLayer layer, TransportEndpoint endpoint)
      : layer_(layer), endpoint_(std::move(endpoint)) {}

 private:
  TransportLayer layer_;
  TransportEndpoint endpoint_;
};

// A socket failure: refused, closed, reset, timed out, host lookup, network
// down. It is a kw::SocketError, the platform's socket-error type.
class TransportSocketError final : public SocketError, public TransportError {
 public:
  TransportSocketError(const QString& text, TransportEndpoint endpoint)
      : SocketError(text), TransportError(TransportLayer::socket, std::move(endpoint)) {}
};

// A TLS handshake that failed, certificate verification included.
class TlsHandshakeError final : public Error, public TransportError {
 public:
  TlsHandshakeError(const QString& text, TransportEndpoint endpoint)
      : Error(text), TransportError(TransportLayer::tlsHandshake, std::move(endpoint)) {}
};

// An answer that broke HTTP: closed before its headers, a protocol or
// redirect failure, a proxy that would not tunnel, a refused upgrade.
class HttpProtocolError final : public Error, public TransportError {
 public:
  HttpProtocolError(const QString& text, TransportEndpoint endpoint)
      : Error(text), TransportError(TransportLayer::httpProtocol, std::move(endpoint)) {}
};

namespace transport {

// --- building ---------------------------------------------------------------

std::exception_ptr connectionRefused(const TransportEndpoint& peer);
std::exception_ptr closedSocket(const TransportEndpoint& peer);
std::exception_ptr connectTimedOut(const TransportEndpoint& peer, qint64 afterMs);
std::exception_ptr hostLookupFailed(const QString& host);
// The client was closed while this connection was being made or used.
std::exception_ptr connectionAttemptCancelled(const TransportEndpoint& peer);
std::exception_ptr certificateVerifyFailed(const QList<QSslError>& errors, const TransportEndpoint& peer);
std::exception_ptr handshakeTerminated(const TransportEndpoint& peer);
std::exception_ptr connectionClosedBeforeHeaders(const TransportEndpoint& peer);
std::exception_ptr connectionClosedWhileReceiving(const TransportEndpoint& peer);

// A socket error as QAbstractSocket (or QWebSocket) reports it. `peer` is the
// server, `proxy` the proxy in use (empty for none): proxy errors name the
// proxy. `duringTlsHandshake`: the connection was up but not yet encrypted,
// so a close there is a terminated handshake.
std::exception_ptr fromSocketError(QAbstractSocket::SocketError code, const QString& qtText,
                                   const TransportEndpoint& peer, const TransportEndpoint& proxy = {},
                                   bool duringTlsHandshake = false);

// The same for a QWebSocket: the peer is its request URL. A refusal whose
// text is not Qt's "Connection refused" is a refused WebSocket upgrade (an
// HTTP answer), not a socket refusal.
std::exception_ptr fromWebSocketError(const QWebSocket& socket, QAbstractSocket::SocketError code,
                                      const TransportEndpoint& proxy = {}, bool duringTlsHandshake = false);

// A network-level QNetworkReply error. Null for codes that are not transport
// failures (the HTTP status errors, cancellation, content errors).
// `headersReceived`: the reply's status line and headers had arrived.
std::exception_ptr fromReplyError(QNetworkReply::NetworkError code, const QString& qtText,
                                  const TransportEndpoint& peer, const TransportEndpoint& proxy,
                                  bool headersReceived);

// A Qt text with every URL in it cut to scheme, host, port and path (no user,
// query or fragment), since Qt quotes the request URL in some of its texts.
QString scrubUrls(const QString& text);

// --- recognising -------------------------------------------------------------

// kw::SocketError (of this helper or anyone else).
bool isSocketError(std::exception_ptr error);
bool isTlsHandshakeError(std::exception_ptr error);
bool isHttpProtocolError(std::exception_ptr error);

// A socket, TLS-handshake or HTTP-protocol error, or any error whose
// lower-cased text contains "connection closed before full header",
// "connection attempt cancelled" or "certificate_verify_failed".
bool isNetworkLayerError(std::exception_ptr error);

// A socket error whose lower-cased text contains "connection refused" and
// "address = 127.0.0.1" or "address = localhost": a local proxy (or server)
// that is not listening.
bool isLocalConnectionRefused(std::exception_ptr error);

// WebSocket noise: errors that end a socket without being shown to anyone.
bool isClosedSocketNoise(std::exception_ptr error);        // text has "closed socket"
bool isTransientHandshakeNoise(std::exception_ptr error);  // TLS, "connection terminated during handshake"
bool isIgnorableWebSocketConnectError(std::exception_ptr error);  // any of the three above

}  // namespace transport
}  // namespace kw
