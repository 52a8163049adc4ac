/*
 * Turns the error codes of Qt's sockets, WebSockets and network replies into exceptions with fixed
 * wording, and later recognises those exceptions by type and by that wording. A from... function
 * picks a builder by error code; the builder composes the text, adds the endpoint and returns an
 * exception_ptr without throwing it. Qt's own text passes through scrubUrls before it is quoted.
 * The is... predicates rethrow the pointer to test its type or search its lower-cased text, so the
 * phrases in the builders and in the predicates must change together. No state is kept between
 * calls.
 */
#include "services/transport/transport_error.h"

#include <QRegularExpression>
#include <QWebSocket>

namespace kw {

TransportEndpoint TransportEndpoint::ofUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  int fallback = 80;
  if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) fallback = 443;
  else if (scheme.startsWith(QLatin1String("socks"))) fallback = 1080;
  return TransportEndpoint{url.host(), url.port(fallback)};
}

namespace transport {
namespace {

// Gives an empty string when there is no host, and leaves the port out when it is 0 or the unset
// -1. namesLocalRefusal searches for this exact "address = " spelling, so a change here would stop
// local refusals from being recognised.
QString where(const TransportEndpoint& peer) {
  if (peer.isEmpty()) return {};
  QString text = QStringLiteral(", address = ") + peer.host;
  if (peer.port > 0) text += QStringLiteral(", port = ") + QString::number(peer.port);
  return text;
}

// E must be the concrete class: make_exception_ptr stores the static type it is given, and holds
// can later match that type or its public bases.
template <class E>
std::exception_ptr make(const QString& text, const TransportEndpoint& peer) {
  return std::make_exception_ptr(E(text, peer));
}

std::exception_ptr socketError(const QString& text, const TransportEndpoint& peer) {
  return make<TransportSocketError>(text + where(peer), peer);
}

QString lowerText(std::exception_ptr error) { return describeException(error).toLower(); }

// Catching by reference to E also accepts classes derived from it, so holds<SocketError> is true
// for a TransportSocketError.
template <class E>
bool holds(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so null is answered before the try.
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Expects text that is already lower-cased. Both parts must be present, so a refusal by a remote
// host does not match.
bool namesLocalRefusal(const QString& lower) {
  return lower.contains(QLatin1String("connection refused")) &&
         (lower.contains(QLatin1String("address = 127.0.0.1")) ||
          lower.contains(QLatin1String("address = localhost")));
}

}  // namespace

std::exception_ptr connectionRefused(const TransportEndpoint& peer) {
  return socketError(QStringLiteral("Connection refused"), peer);
}

std::exception_ptr closedSocket(const TransportEndpoint& peer) {
  return socketError(QStringLiteral("Reading from a closed socket"), peer);
}

std::exception_ptr connectTimedOut(const TransportEndpoint& peer, qint64 afterMs) {
  return socketError(QStringLiteral("Connection timed out after %1 ms").arg(afterMs), peer);
}

// The endpoint carries only the host; its port stays -1, and the text has no address part.
std::exception_ptr hostLookupFailed(const QString& host) {
  return make<TransportSocketError>(QStringLiteral("Failed host lookup: '%1'").arg(host), TransportEndpoint{host});
}

// Written with "host:" and "port:" instead of the address suffix from where(). The type is still a
// socket error, so isNetworkLayerError accepts it by type.
std::exception_ptr connectionAttemptCancelled(const TransportEndpoint& peer) {
  QString text = QStringLiteral("Connection attempt cancelled");
  if (!peer.isEmpty()) text += QStringLiteral(", host: ") + peer.host + QStringLiteral(", port: ") + QString::number(peer.port);
  return make<TransportSocketError>(text, peer);
}

std::exception_ptr certificateVerifyFailed(const QList<QSslError>& errors, const TransportEndpoint& peer) {
  // Only the first complaint is quoted; an empty list still gives a readable reason.
  QString reason = errors.isEmpty() ? QStringLiteral("certificate rejected") : errors.first().errorString();
  return make<TlsHandshakeError>(
      QStringLiteral("Handshake error in client (OS Error: CERTIFICATE_VERIFY_FAILED: %1)").arg(reason) + where(peer),
      peer);
}

// isTransientHandshakeNoise looks for this phrase on a TlsHandshakeError. With other wording or
// another type, WebSocket listeners would start to see these errors.
std::exception_ptr handshakeTerminated(const TransportEndpoint& peer) {
  return make<TlsHandshakeError>(QStringLiteral("Connection terminated during handshake") + where(peer), peer);
}

std::exception_ptr connectionClosedBeforeHeaders(const TransportEndpoint& peer) {
  return make<HttpProtocolError>(QStringLiteral("Connection closed before full header was received") + where(peer),
                                 peer);
}

std::exception_ptr connectionClosedWhileReceiving(const TransportEndpoint& peer) {
  return make<HttpProtocolError>(QStringLiteral("Connection closed while receiving data") + where(peer), peer);
}

QString scrubUrls(const QString& text) {
  // scheme://[user@]host[:port][/path][?query][#fragment]
  static const QRegularExpression url(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.-]*://)([^\s/?#@]*@)?([^\s/?#]*)([^\s?#]*)(\?[^\s#]*)?(#\S*)?)"));
  QString out;
  qsizetype last = 0;
  auto it = url.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    out += m.captured(1) + m.captured(3) + m.captured(4);
    last = m.capturedEnd();
  }
  out += text.mid(last);
  return out;
}

std::exception_ptr fromSocketError(QAbstractSocket::SocketError code, const QString& qtText,
                                   const TransportEndpoint& peer, const TransportEndpoint& proxy,
                                   bool duringTlsHandshake) {
  // Falls back to the server, so a proxy error code still names an endpoint when the caller passed
  // no proxy.
  const TransportEndpoint viaProxy = proxy.isEmpty() ? peer : proxy;
  const QString detail = scrubUrls(qtText);
  using S = QAbstractSocket;
  switch (code) {
    // The plain refusal code names the server even when a proxy is given; only the proxy codes use
    // viaProxy.
    case S::ConnectionRefusedError:
      return connectionRefused(peer);
    case S::ProxyConnectionRefusedError:
      return connectionRefused(viaProxy);
    case S::RemoteHostClosedError:
      // The same code gives two types: a TLS error while the handshake runs, a socket error after
      // it.
      return duringTlsHandshake ? handshakeTerminated(peer) : closedSocket(peer);
    case S::ProxyConnectionClosedError:
      return closedSocket(viaProxy);
    case S::HostNotFoundError:
      return hostLookupFailed(peer.host);
    case S::ProxyNotFoundError:
      return hostLookupFailed(viaProxy.host);
    case S::SocketTimeoutError:
      return socketError(QStringLiteral("Connection timed out"), peer);
    case S::ProxyConnectionTimeoutError:
      return socketError(QStringLiteral("Connection timed out"), viaProxy);
    case S::SslHandshakeFailedError:
    case S::SslInternalError:
    case S::SslInvalidUserDataError:
      // A close during the handshake can also arrive under a TLS code, so the text decides. Other
      // TLS failures keep Qt's reason and are not treated as noise by the handshake test.
      if (duringTlsHandshake && detail.contains(QLatin1String("closed"), Qt::CaseInsensitive))
        return handshakeTerminated(peer);
      return make<TlsHandshakeError>(QStringLiteral("Handshake error in client (OS Error: %1)").arg(detail) + where(peer),
                                     peer);
    case S::ProxyAuthenticationRequiredError:
    case S::ProxyProtocolError:
      return make<HttpProtocolError>(QStringLiteral("Proxy failed to establish tunnel (%1)").arg(detail) +
                                         where(viaProxy),
                                     viaProxy);
    case S::NetworkError:
    case S::TemporaryError:
      return socketError(QStringLiteral("Network is unreachable (%1)").arg(detail), peer);
    // Codes without a case still give an error, never null. WsClient depends on this: it reads a
    // null attempt error as a socket that opened.
    default:
      return socketError(QStringLiteral("Socket error (%1)").arg(detail), peer);
  }
}

std::exception_ptr fromWebSocketError(const QWebSocket& socket, QAbstractSocket::SocketError code,
                                      const TransportEndpoint& proxy, bool duringTlsHandshake) {
  const TransportEndpoint peer = TransportEndpoint::ofUrl(socket.requestUrl());
  const QString qtText = socket.errorString();
  // QWebSocket reports a refused upgrade (an HTTP answer other than 101) with
  // the refusal code; Qt's own text for a real refusal is "Connection refused".
  if (code == QAbstractSocket::ConnectionRefusedError && !qtText.contains(QLatin1String("refused"), Qt::CaseInsensitive)) {
    // As an HttpProtocolError this fails the socket-type test in isLocalConnectionRefused, so a
    // refused upgrade from a local server is not silenced as a local refusal.
    return make<HttpProtocolError>(QStringLiteral("Connection was not upgraded to websocket (%1)").arg(scrubUrls(qtText)) +
                                       where(peer),
                                   peer);
  }
  return fromSocketError(code, qtText, peer, proxy, duringTlsHandshake);
}

std::exception_ptr fromReplyError(QNetworkReply::NetworkError code, const QString& qtText,
                                  const TransportEndpoint& peer, const TransportEndpoint& proxy,
                                  bool headersReceived) {
  // Through a proxy every connection-level failure is the proxy's: Qt 6.4
  // reports a refused proxy on a plain request as a plain refusal, and on a
  // tunnel as an unknown network error "Proxy connection refused".
  const TransportEndpoint at = proxy.isEmpty() ? peer : proxy;
  const QString detail = scrubUrls(qtText);
  using R = QNetworkReply;
  switch (code) {
    case R::ConnectionRefusedError:
    case R::ProxyConnectionRefusedError:
      return connectionRefused(at);
    case R::RemoteHostClosedError:
      // Tells an answer that never began from one cut off in its body.
      return headersReceived ? connectionClosedWhileReceiving(at) : connectionClosedBeforeHeaders(at);
    case R::HostNotFoundError:
    case R::ProxyNotFoundError:
      return hostLookupFailed(at.host);
    case R::TimeoutError:
    case R::ProxyTimeoutError:
      return socketError(QStringLiteral("Connection timed out"), at);
    // Names the server even through a proxy, unlike the connection failures above.
    case R::SslHandshakeFailedError:
      return make<TlsHandshakeError>(QStringLiteral("Handshake error in client (OS Error: %1)").arg(detail) + where(peer),
                                     peer);
    case R::TemporaryNetworkFailureError:
    case R::NetworkSessionFailedError:
    case R::BackgroundRequestNotAllowedError:
      return socketError(QStringLiteral("Network is unreachable (%1)").arg(detail), at);
    case R::UnknownNetworkError:
      // Must come before the generic return, or a refused tunnel through a local proxy would not
      // be recognised by isLocalConnectionRefused.
      if (detail.contains(QLatin1String("refused"), Qt::CaseInsensitive)) return connectionRefused(at);
      return socketError(QStringLiteral("Socket error (%1)").arg(detail), at);
    case R::ProxyConnectionClosedError:
      return closedSocket(at);
    case R::ProxyAuthenticationRequiredError:
    case R::UnknownProxyError:
      return make<HttpProtocolError>(QStringLiteral("Proxy failed to establish tunnel (%1)").arg(detail) + where(at),
                                     at);
    case R::TooManyRedirectsError:
    case R::InsecureRedirectError:
      return make<HttpProtocolError>(QStringLiteral("Redirect failed (%1)").arg(detail) + where(peer), peer);
    case R::ProtocolUnknownError:
    case R::ProtocolInvalidOperationError:
    case R::ProtocolFailure:
      return make<HttpProtocolError>(QStringLiteral("HTTP protocol error (%1)").arg(detail) + where(peer), peer);
    // An HTTP status error such as 404 ends here, so callers must test for null before rethrowing
    // the result.
    default:
      return nullptr;
  }
}

bool isSocketError(std::exception_ptr error) { return holds<SocketError>(error); }
bool isTlsHandshakeError(std::exception_ptr error) { return holds<TlsHandshakeError>(error); }
bool isHttpProtocolError(std::exception_ptr error) { return holds<HttpProtocolError>(error); }

bool isNetworkLayerError(std::exception_ptr error) {
  if (!error) return false;
  // The type test settles errors built here; the text search below is for errors of other classes
  // that carry the same phrases.
  if (isSocketError(error) || isTlsHandshakeError(error) || isHttpProtocolError(error)) return true;
  const QString lower = lowerText(error);
  return lower.contains(QLatin1String("connection closed before full header")) ||
         lower.contains(QLatin1String("connection attempt cancelled")) ||
         lower.contains(QLatin1String("certificate_verify_failed"));
}

bool isLocalConnectionRefused(std::exception_ptr error) {
  // The type test comes first and is false for null, so lowerText is reached only with a real
  // error.
  return isSocketError(error) && namesLocalRefusal(lowerText(error));
}

// Goes by text alone, whatever the error's class.
bool isClosedSocketNoise(std::exception_ptr error) {
  return error && lowerText(error).contains(QLatin1String("closed socket"));
}

bool isTransientHandshakeNoise(std::exception_ptr error) {
  return isTlsHandshakeError(error) && lowerText(error).contains(QLatin1String("connection terminated during handshake"));
}

// WsClient uses this to decide what its listeners see; a match hides the error but does not stop
// the reconnect. Null gives false.
bool isIgnorableWebSocketConnectError(std::exception_ptr error) {
  return isClosedSocketNoise(error) || isLocalConnectionRefused(error) || isTransientHandshakeNoise(error);
}

}  // namespace transport
}  // namespace kw
