#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QtHttpServer/QAbstractHttpServer>

#include <functional>
#include <map>
#include <memory>

class QTcpSocket;

// An HTTP(S) server on 127.0.0.1 whose answers the test scripts.
//
//   LoopbackHttpServer server;                       // or Scheme::Https
//   server.answer("GET", "/api/v3/time", {HttpAnswer::of(500),
//                                          HttpAnswer::json(R"({"t":1})")});
//   ... client calls server.url(u"/api/v3/time") ...
//   EXPECT_EQ(server.requests().size(), 2);           // every request recorded
//
// Answers for one method and path are used in order and the last repeats.
// A held answer ("delay past the time-out") keeps the request open until
// the test calls releaseHeld() or the client gives up and closes. Faults:
// HttpAnswer::dropped() closes the connection without an answer,
// truncated() closes it half-way through the body, malformed() answers 200
// with a body that is not JSON; closedLoopbackPort() gives a refused port.
// Note: QNetworkAccessManager resends a request once by itself when the
// connection closes before any answer byte, so one failed attempt against
// dropped() reaches the server twice (and takes two scripted answers).
// A client that verified this server keeps its pooled connection: use a
// fresh QNetworkAccessManager to see a TLS failure.
namespace kw::test {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
  QByteArray method;  // "GET", "POST", ...
  QString path;       // "/api/v3/order"
  QByteArray rawQuery;  // as sent, still percent-encoded
  QUrlQuery query;
  HttpHeaders headers;  // as sent
  QByteArray body;
  quint16 clientPort = 0;  // the client's end of the connection it came on

  // First value of a header, name compared without case; empty if absent.
  QByteArray header(const QByteArray& name) const;
  bool hasHeader(const QByteArray& name) const;
};

struct HttpAnswer {
  enum class Fault {
    None,
    DropBeforeAnswer,  // close the connection without answering
    DropMidBody,       // send status, headers and half the body, then close
  };

  int status = 200;
  HttpHeaders headers;  // sent in order; a name may repeat
  QByteArray body;
  Fault fault = Fault::None;
  bool hold = false;  // keep the request until releaseHeld()

  static HttpAnswer json(QByteArray body, int status = 200);
  static HttpAnswer text(QByteArray body, int status = 200);
  static HttpAnswer of(int status, QByteArray body = {});
  // The body in chunks of the given sizes ("Transfer-Encoding: chunked").
  static HttpAnswer chunked(QByteArray body, QList<int> sizes, int status = 200);
  static HttpAnswer dropped();
  static HttpAnswer truncated(QByteArray body);
  static HttpAnswer malformed();

  HttpAnswer& withHeader(QByteArray name, QByteArray value);
  HttpAnswer& held();
};

class LoopbackHttpServer : public QObject {
  Q_OBJECT

 public:
  enum class Scheme { Http, Https };
  using Handler = std::function<HttpAnswer(const RecordedRequest&)>;

  // Https serves TestCertificate::shared().
  explicit LoopbackHttpServer(Scheme scheme = Scheme::Http, QObject* parent = nullptr);
  ~LoopbackHttpServer() override;

  quint16 port() const { return port_; }
  // http(s)://127.0.0.1:<port><pathAndQuery>
  QUrl url(QStringView pathAndQuery = u"/") const;

  // An empty method matches any method.
  void answer(const QByteArray& method, const QString& path, QList<HttpAnswer> answers);
  void answer(const QByteArray& method, const QString& path, HttpAnswer answer);
  // Consulted for requests no script matches; the default answers 404.
  void setHandler(Handler handler);

  const QList<RecordedRequest>& requests() const { return requests_; }
  QList<RecordedRequest> requestsTo(const QString& path) const;
  void clearRequests() { requests_.clear(); }

  // Held requests whose client is still connected.
  int heldCount() const;
  // Sends every held request its answer now.
  void releaseHeld();

 Q_SIGNALS:
  void requestReceived(int index);

 private:
  class Server;
  struct Script {
    QList<HttpAnswer> answers;
    qsizetype next = 0;
  };
  struct Held {
    QPointer<QTcpSocket> socket;
    HttpAnswer answer;
    bool head = false;
  };

  void handle(RecordedRequest request, QTcpSocket* socket);
  HttpAnswer answerFor(const RecordedRequest& request);
  static void send(QTcpSocket* socket, const HttpAnswer& answer, bool head);

  Scheme scheme_;
  std::unique_ptr<Server> server_;
  quint16 port_ = 0;
  std::map<std::pair<QByteArray, QString>, Script> scripts_;
  Handler handler_;
  QList<RecordedRequest> requests_;
  QList<Held> held_;

  friend class Server;
};

}  // namespace kw::test
