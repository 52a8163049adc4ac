#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <memory>

class QTcpServer;
class QTcpSocket;

// An HTTP proxy on 127.0.0.1 that records what went through it, so a test
// can check a request really took the proxy route.
//
//   LoopbackHttpProxy proxy;
//   ... point the client at proxy.url() / proxy.proxy() ...
//   ASSERT_EQ(proxy.requests().size(), 1);
//   EXPECT_EQ(proxy.requests()[0].method, "CONNECT");   // https and wss tunnel
//
// Plain http requests (absolute URI, GET/POST with Content-Length bodies) are
// forwarded; CONNECT opens a tunnel. Only loopback targets are reached: any
// other host is recorded and answered 502, so a test never leaves the
// machine. The failing modes: Refuse (the port is closed), DropOnAccept
// (accept, then close at once), Stall (accept and never answer; also serves
// as a silent peer for connect and handshake time-outs). What Qt 6.4 reports
// for a failing proxy depends on the route: see FailingProxyModes in
// support_tests/http_peers_test.cpp.
namespace kw::test {

struct ProxiedRequest {
  QByteArray method;  // "GET", "POST", "CONNECT"
  QByteArray target;  // "http://127.0.0.1:8080/x" or "127.0.0.1:8443"
  QList<QPair<QByteArray, QByteArray>> headers;

  QByteArray header(const QByteArray& name) const;  // name without case
};

class LoopbackHttpProxy : public QObject {
  Q_OBJECT

 public:
  enum class Mode { Forward, Refuse, DropOnAccept, Stall };

  explicit LoopbackHttpProxy(Mode mode = Mode::Forward, QObject* parent = nullptr);
  ~LoopbackHttpProxy() override;

  // The port stays the same across modes.
  void setMode(Mode mode);
  Mode mode() const { return mode_; }

  quint16 port() const { return port_; }
  QUrl url() const;  // http://127.0.0.1:<port>
  QNetworkProxy proxy() const;

  const QList<ProxiedRequest>& requests() const { return requests_; }
  int acceptedCount() const { return accepted_; }

 Q_SIGNALS:
  void requestSeen(int index);

 private:
  struct Session;

  void accept();
  void readClient(const std::shared_ptr<Session>& session);
  void openUpstream(const std::shared_ptr<Session>& session, const QByteArray& hostPort,
                    QByteArray firstBytes, bool tunnel);
  void refuse(Session& session, const QByteArray& status);

  Mode mode_;
  std::unique_ptr<QTcpServer> server_;
  quint16 port_ = 0;
  int accepted_ = 0;
  QList<std::shared_ptr<Session>> sessions_;
  QList<ProxiedRequest> requests_;
};

}  // namespace kw::test
