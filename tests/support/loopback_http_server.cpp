#include "support/loopback_http_server.h"

#include "support/test_certificate.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QtHttpServer/QHttpServerRequest>

#include <stdexcept>

namespace kw::test {

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
  switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
  }
}

QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 418: return "I'm a teapot";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

bool sameName(const QByteArray& a, const QByteArray& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (sameName(key, name)) return value;
  return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
  for (const auto& header : headers)
    if (sameName(header.first, name)) return true;
  return false;
}

HttpAnswer HttpAnswer::json(QByteArray body, int status) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  return answer;
}

HttpAnswer HttpAnswer::text(QByteArray body, int status) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
  return answer;
}

HttpAnswer HttpAnswer::of(int status, QByteArray body) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

HttpAnswer HttpAnswer::chunked(QByteArray body, QList<int> sizes, int status) {
  HttpAnswer answer;
  answer.status = status;
  answer.headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
  qsizetype at = 0;
  for (const int size : sizes) {
    const QByteArray part = body.mid(at, size);
    at += part.size();
    answer.body += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
  }
  if (at < body.size()) answer.body += QByteArray::number(body.size() - at, 16) + "\r\n" + body.mid(at) + "\r\n";
  answer.body += "0\r\n\r\n";
  return answer;
}

HttpAnswer HttpAnswer::dropped() {
  HttpAnswer answer;
  answer.fault = Fault::DropBeforeAnswer;
  return answer;
}

HttpAnswer HttpAnswer::truncated(QByteArray body) {
  HttpAnswer answer = json(std::move(body));
  answer.fault = Fault::DropMidBody;
  return answer;
}

HttpAnswer HttpAnswer::malformed() { return json(R"({"code":0,"data":[1,2)"); }

HttpAnswer& HttpAnswer::withHeader(QByteArray name, QByteArray value) {
  headers.append(qMakePair(std::move(name), std::move(value)));
  return *this;
}

HttpAnswer& HttpAnswer::held() {
  hold = true;
  return *this;
}

// Hands every parsed request to the owner; the answer goes out as raw bytes
// so repeated headers and cut-off bodies are exactly what the test asked.
class LoopbackHttpServer::Server final : public QAbstractHttpServer {
 public:
  explicit Server(LoopbackHttpServer& owner) : owner_(owner) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    recorded.clientPort = socket->peerPort();
    owner_.handle(std::move(recorded), socket);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 private:
  LoopbackHttpServer& owner_;
};

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme, QObject* parent)
    : QObject(parent), scheme_(scheme), server_(std::make_unique<Server>(*this)) {
  if (scheme_ == Scheme::Https) server_->sslSetup(TestCertificate::shared().serverConfiguration());
  port_ = server_->listen(QHostAddress::LocalHost, 0);
  if (port_ == 0) throw std::runtime_error("loopback http server: cannot listen");
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

QUrl LoopbackHttpServer::url(QStringView pathAndQuery) const {
  const QString scheme = scheme_ == Scheme::Https ? "https" : "http";
  return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port_).arg(pathAndQuery));
}

void LoopbackHttpServer::answer(const QByteArray& method, const QString& path,
                                QList<HttpAnswer> answers) {
  scripts_[{method.toUpper(), path}] = Script{std::move(answers), 0};
}

void LoopbackHttpServer::answer(const QByteArray& method, const QString& path, HttpAnswer answer) {
  this->answer(method, path, QList<HttpAnswer>{std::move(answer)});
}

void LoopbackHttpServer::setHandler(Handler handler) { handler_ = std::move(handler); }

QList<RecordedRequest> LoopbackHttpServer::requestsTo(const QString& path) const {
  QList<RecordedRequest> out;
  for (const auto& request : requests_)
    if (request.path == path) out.append(request);
  return out;
}

int LoopbackHttpServer::heldCount() const {
  int count = 0;
  for (const auto& held : held_)
    if (held.socket && held.socket->state() == QAbstractSocket::ConnectedState) ++count;
  return count;
}

void LoopbackHttpServer::releaseHeld() {
  const QList<Held> held = std::exchange(held_, {});
  for (const auto& entry : held)
    if (entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState)
      send(entry.socket, entry.answer, entry.head);
}

HttpAnswer LoopbackHttpServer::answerFor(const RecordedRequest& request) {
  for (const QByteArray& method : {request.method, QByteArray()}) {
    auto found = scripts_.find({method, request.path});
    if (found == scripts_.end() || found->second.answers.isEmpty()) continue;
    Script& script = found->second;
    const qsizetype at = std::min(script.next, script.answers.size() - 1);
    ++script.next;
    return script.answers[at];
  }
  if (handler_) return handler_(request);
  return HttpAnswer::of(404);
}

void LoopbackHttpServer::handle(RecordedRequest request, QTcpSocket* socket) {
  HttpAnswer answer = answerFor(request);
  const bool head = request.method == "HEAD";
  requests_.append(std::move(request));
  if (answer.hold) {
    answer.hold = false;
    held_.append(Held{socket, std::move(answer), head});
  } else {
    send(socket, answer, head);
  }
  Q_EMIT requestReceived(int(requests_.size() - 1));
}

void LoopbackHttpServer::send(QTcpSocket* socket, const HttpAnswer& answer, bool head) {
  if (answer.fault == HttpAnswer::Fault::DropBeforeAnswer) {
    socket->disconnectFromHost();
    return;
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) +
                   "\r\n";
  bool hasLength = false;
  for (const auto& [name, value] : answer.headers) {
    hasLength = hasLength || sameName(name, "Content-Length") || sameName(name, "Transfer-Encoding");
    out += name + ": " + value + "\r\n";
  }
  if (!hasLength) out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
  out += "\r\n";
  if (answer.fault == HttpAnswer::Fault::DropMidBody) {
    socket->write(out + answer.body.left(answer.body.size() / 2));
    socket->disconnectFromHost();  // sends what is queued, then closes
    return;
  }
  if (!head) {
    out.reserve(out.size() + answer.body.size());
    out += answer.body;
  }
  socket->write(out);
}

}  // namespace kw::test
