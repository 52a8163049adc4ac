#include "services/transport/transport_error.h"

#include "foundation/errors.h"
#include "foundation/socket_error.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

QString text(std::exception_ptr e) { return describeException(e); }

const TransportEndpoint kServer{QStringLiteral("api.example.com"), 443};
const TransportEndpoint kLocalProxy{QStringLiteral("127.0.0.1"), 7890};

TEST(TransportError, ReplyErrorsCarryTheRecognisedPhrases) {
  using R = QNetworkReply;
  struct Case {
    R::NetworkError code;
    TransportEndpoint proxy;
    bool headers;
    const char* text;
    TransportLayer layer;
  };
  const Case cases[] = {
      {R::ConnectionRefusedError, {}, false, "Connection refused, address = api.example.com, port = 443",
       TransportLayer::socket},
      // Qt names neither: through a proxy the refusal is the proxy's.
      {R::ConnectionRefusedError, kLocalProxy, false, "Connection refused, address = 127.0.0.1, port = 7890",
       TransportLayer::socket},
      {R::UnknownNetworkError, kLocalProxy, false, "Connection refused, address = 127.0.0.1, port = 7890",
       TransportLayer::socket},
      {R::RemoteHostClosedError, {}, false,
       "Connection closed before full header was received, address = api.example.com, port = 443",
       TransportLayer::httpProtocol},
      {R::RemoteHostClosedError, {}, true, "Connection closed while receiving data, address = api.example.com, port = 443",
       TransportLayer::httpProtocol},
      {R::HostNotFoundError, {}, false, "Failed host lookup: 'api.example.com'", TransportLayer::socket},
      {R::ProxyConnectionClosedError, kLocalProxy, false, "Reading from a closed socket, address = 127.0.0.1, port = 7890",
       TransportLayer::socket},
      {R::ProxyTimeoutError, kLocalProxy, false, "Connection timed out, address = 127.0.0.1, port = 7890",
       TransportLayer::socket},
  };
  for (const Case& c : cases) {
    const auto e = transport::fromReplyError(c.code, QStringLiteral("Qt says Proxy connection refused"), kServer,
                                             c.proxy, c.headers);
    ASSERT_TRUE(e) << c.code;
    EXPECT_EQ(text(e), QString::fromUtf8(c.text)) << c.code;
    EXPECT_TRUE(transport::isNetworkLayerError(e)) << c.code;
    EXPECT_EQ(transport::isSocketError(e), c.layer == TransportLayer::socket) << c.code;
    try {
      std::rethrow_exception(e);
    } catch (const TransportError& t) {
      EXPECT_EQ(t.layer(), c.layer);
    }
  }
  // The HTTP status errors are not transport failures.
  EXPECT_FALSE(transport::fromReplyError(R::ContentNotFoundError, {}, kServer, {}, true));
  EXPECT_FALSE(transport::fromReplyError(R::OperationCanceledError, {}, kServer, {}, false));
}

TEST(TransportError, SocketFailuresAreTheSocketErrorType) {
  const auto refused = transport::connectionRefused(kLocalProxy);
  try {
    std::rethrow_exception(refused);
  } catch (const SocketError& e) {
    EXPECT_TRUE(e.text().contains(QLatin1String("Connection refused")));
  }
  EXPECT_FALSE(transport::isSocketError(transport::certificateVerifyFailed({}, kServer)));
  EXPECT_TRUE(transport::isTlsHandshakeError(transport::certificateVerifyFailed({}, kServer)));
}

TEST(TransportError, SocketErrorsOfQAbstractSocket) {
  using S = QAbstractSocket;
  EXPECT_EQ(text(transport::fromSocketError(S::ConnectionRefusedError, {}, kServer)),
            QStringLiteral("Connection refused, address = api.example.com, port = 443"));
  EXPECT_EQ(text(transport::fromSocketError(S::ProxyConnectionRefusedError, {}, kServer, kLocalProxy)),
            QStringLiteral("Connection refused, address = 127.0.0.1, port = 7890"));
  EXPECT_TRUE(transport::isClosedSocketNoise(transport::fromSocketError(S::RemoteHostClosedError, {}, kServer)));
  const auto duringHandshake = transport::fromSocketError(S::RemoteHostClosedError, {}, kServer, {}, true);
  EXPECT_TRUE(transport::isTlsHandshakeError(duringHandshake));
  EXPECT_TRUE(transport::isTransientHandshakeNoise(duringHandshake));
  EXPECT_TRUE(text(transport::fromSocketError(S::SocketTimeoutError, {}, kServer)).contains(QLatin1String("timed out")));
}

TEST(TransportError, RecognisesTheIgnorableAndNetworkLayerTexts) {
  struct Case {
    std::exception_ptr error;
    bool networkLayer;
    bool localRefused;
    bool ignorableWs;
  };
  const TransportEndpoint localhost{QStringLiteral("localhost"), 8080};
  const Case cases[] = {
      {transport::connectionRefused(kLocalProxy), true, true, true},
      {transport::connectionRefused(localhost), true, true, true},
      {transport::connectionRefused(kServer), true, false, false},
      {transport::closedSocket(kServer), true, false, true},
      {transport::handshakeTerminated(kServer), true, false, true},
      {transport::certificateVerifyFailed({}, kServer), true, false, false},
      // Only the text speaks for these plain errors.
      {std::make_exception_ptr(Error(QStringLiteral("upstream: Connection closed before full header was received"))),
       true, false, false},
      {std::make_exception_ptr(Error(QStringLiteral("Connection attempt cancelled, host: h, port: 1"))), true, false, false},
      {std::make_exception_ptr(Error(QStringLiteral("x CERTIFICATE_VERIFY_FAILED y"))), true, false, false},
      // A refusal text on a plain error is not a socket error.
      {std::make_exception_ptr(Error(QStringLiteral("Connection refused, address = 127.0.0.1"))), false, false, false},
      {std::make_exception_ptr(Error(QStringLiteral("Invalid JSON"))), false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transport::isNetworkLayerError(c.error), c.networkLayer) << text(c.error).toStdString();
    EXPECT_EQ(transport::isLocalConnectionRefused(c.error), c.localRefused) << text(c.error).toStdString();
    EXPECT_EQ(transport::isIgnorableWebSocketConnectError(c.error), c.ignorableWs) << text(c.error).toStdString();
  }
  EXPECT_TRUE(text(transport::certificateVerifyFailed({}, kServer)).toLower().contains(QLatin1String("certificate_verify_failed")));
}

TEST(TransportError, QtTextsLoseTheQueryOfAnyUrlTheyQuote) {
  const QString qt = QStringLiteral(
      "Error transferring https://user:pw@api.example.com:8443/api/v3/order?symbol=BTC&signature=abc123#frag - "
      "server replied: Bad Request; see ws://h/p?listenKey=k");
  const QString scrubbed = transport::scrubUrls(qt);
  EXPECT_EQ(scrubbed, QStringLiteral("Error transferring https://api.example.com:8443/api/v3/order - server replied: "
                                     "Bad Request; see ws://h/p"));
  const auto e = transport::fromReplyError(QNetworkReply::ProtocolFailure, qt, kServer, {}, false);
  EXPECT_FALSE(text(e).contains(QLatin1String("signature")));
  EXPECT_FALSE(text(e).contains(QLatin1String("pw")));
}

}  // namespace
}  // namespace kw
