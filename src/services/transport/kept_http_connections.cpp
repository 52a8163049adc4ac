/*
 * Sends HTTP/1.1 requests over sockets that stay open between requests and gives each caller its
 * outcome as an End. send() builds the request's bytes, takes an idle connection or opens one, and
 * suspends on an Exchange shared with that connection. Socket signals feed the answer reader; an
 * answer, a socket error, a time limit or an abort takes the exchange off its connection, then
 * keeps or closes the connection, and only then completes the exchange, which resumes send().
 * Closed connections stay in the list, marked dead, until the next send() sweeps them out.
 */
#include "services/transport/kept_http_connections.h"

#include <QNetworkProxy>
#include <QSslSocket>

#include <algorithm>
#include <utility>

namespace kw {

namespace {

// Translates socket errors into the reply errors callers already handle. Three TLS errors fold
// into one handshake failure, and a code without a case becomes UnknownNetworkError. Cancels and
// time-outs set by the limits do not pass through here.
QNetworkReply::NetworkError replyErrorOf(QAbstractSocket::SocketError error) {
  using S = QAbstractSocket;
  using R = QNetworkReply;
  switch (error) {
    case S::ConnectionRefusedError: return R::ConnectionRefusedError;
    case S::RemoteHostClosedError: return R::RemoteHostClosedError;
    case S::HostNotFoundError: return R::HostNotFoundError;
    case S::SocketTimeoutError: return R::TimeoutError;
    case S::SslHandshakeFailedError:
    case S::SslInternalError:
    case S::SslInvalidUserDataError: return R::SslHandshakeFailedError;
    case S::NetworkError: return R::TemporaryNetworkFailureError;
    default: return R::UnknownNetworkError;
  }
}

bool holdsLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Headers the connection writes itself.
bool isFramingHeader(const QString& name) {
  return name.compare(QLatin1String("Host"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("Content-Length"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("Transfer-Encoding"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("Connection"), Qt::CaseInsensitive) == 0;
}

int defaultPort(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80; }

// The request's bytes; empty when a header would break the framing.
QByteArray requestBytes(const KeptHttpConnections::Request& request, const KeptHttpConnections::Address& address) {
  // An empty result can only mean refusal, since a request that is built has at least its request
  // line. send() relies on that.
  QByteArray out;
  out.reserve(320 + request.body.size());
  out.append(request.method).append(' ').append(address.target).append(" HTTP/1.1\r\nHost: ").append(address.host);
  out.append("\r\n");
  bool agent = false;
  for (const auto& [name, value] : request.headers) {
    // Runs before framing headers are skipped, so a Host header holding a line break refuses the
    // whole request rather than being dropped. A line break let through would end the header early
    // and turn the rest into further header lines.
    if (name.isEmpty() || name.contains(QLatin1Char(':')) || holdsLineBreak(name) || holdsLineBreak(value)) return {};
    if (isFramingHeader(name)) continue;
    agent = agent || name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0;
    out.append(name.toUtf8()).append(": ").append(value.toUtf8()).append("\r\n");
  }
  if (!agent) out.append("User-Agent: Mozilla/5.0\r\n");  // what Qt's client sends
  // A POST, PUT or PATCH without a body still announces "Content-Length: 0", so the server need
  // not guess whether one follows; a GET without a body sends no length.
  const bool withBody = !request.body.isEmpty() || request.method == "POST" || request.method == "PUT" ||
                        request.method == "PATCH";
  if (withBody) out.append("Content-Length: ").append(QByteArray::number(request.body.size())).append("\r\n");
  out.append("Connection: keep-alive\r\n\r\n").append(request.body);
  return out;
}

}  // namespace

// State shared by the suspended send(), the connection and the limit timers. It ends once: whoever
// ends it first takes it off the connection, fills in end and calls complete().
struct KeptHttpConnections::Exchange {
  std::coroutine_handle<> waiter;
  bool done = false;
  bool closedBeforeAnswer = false;  // the connection closed before any answer byte
  End end;
  TimerHandle connectTimer;
  TimerHandle answerTimer;

  // The last thing any path does: the resumed caller may send again at once,
  // on this exchange's connection too.
  void complete() {
    done = true;
    connectTimer.cancel();
    answerTimer.cancel();
    // The handle is cleared before resuming, so it cannot be resumed a second time.
    if (const std::coroutine_handle<> resumed = std::exchange(waiter, {})) resumed.resume();
  }
};

// Resumes its coroutine when the exchange completes; a frame destroyed
// while it waits lets go of the exchange. A copy (g++ 12 copies some
// awaiters) is not waiting.
class KeptHttpConnections::Wait {
 public:
  explicit Wait(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
  Wait(const Wait& other) : exchange_(other.exchange_) {}
  Wait& operator=(const Wait&) = delete;
  ~Wait() {
    // Without this, a later complete() would resume a destroyed frame. The exchange itself carries
    // on, and its answer is simply not collected.
    if (waiting_) exchange_->waiter = {};
  }
  // True when the exchange ended while it was still being started; suspending then would wait for
  // a resume that has already happened.
  bool await_ready() const noexcept { return exchange_->done; }
  void await_suspend(std::coroutine_handle<> waiter) {
    waiting_ = true;
    exchange_->waiter = waiter;
  }
  void await_resume() noexcept { waiting_ = false; }

 private:
  std::shared_ptr<Exchange> exchange_;
  bool waiting_ = false;
};

// One socket and at most one exchange. It is idle when ready, not dead and without a current
// exchange, so taking current_ away is what frees it for reuse. Once dead it never comes back.
class KeptHttpConnections::Connection {
 public:
  Connection(KeptHttpConnections& owner, QString origin) : origin(std::move(origin)), owner_(owner) {}
  ~Connection() { close(); }

  const QString origin;
  qint64 idleSinceMs = 0;

  bool dead() const { return dead_; }
  bool idle() const { return !dead_ && ready_ && !current_; }
  bool connectedNow() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  bool carries(const Exchange* exchange) const { return current_.get() == exchange; }

  // Opens the connection for its first exchange.
  void open(const QUrl& url, std::shared_ptr<Exchange> exchange, QByteArray bytes, bool headRequest) {
    begin(std::move(exchange), std::move(bytes), headRequest);
    socket_ = new QSslSocket;
    socket_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    tls_ = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // For https this fires before the TLS handshake, so the request waits for encrypted instead;
    // plain http is ready here.
    QObject::connect(socket_, &QSslSocket::connected, [this] {
      socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      if (!tls_) onReady();
    });
    QObject::connect(socket_, &QSslSocket::encrypted, [this] { onReady(); });
    // The errors are only recorded, not ignored, so Qt still fails the handshake; endWith() then
    // passes them to the caller.
    QObject::connect(socket_, &QSslSocket::sslErrors, [this](const QList<QSslError>& errors) { sslErrors_ = errors; });
    QObject::connect(socket_, &QSslSocket::readyRead, [this] { onBytes(); });
    QObject::connect(socket_, &QSslSocket::errorOccurred, [this](QAbstractSocket::SocketError error) { onBroken(error); });
    QObject::connect(socket_, &QSslSocket::disconnected, [this] { onBroken(QAbstractSocket::RemoteHostClosedError); });
    const QString host = url.host();
    const quint16 port = quint16(url.port(defaultPort(url)));
    if (tls_) socket_->connectToHostEncrypted(host, port);
    else socket_->connectToHost(host, port);
  }

  // The next exchange on this idle connection.
  void reuse(std::shared_ptr<Exchange> exchange, QByteArray bytes, bool headRequest) {
    begin(std::move(exchange), std::move(bytes), headRequest);
    current_->end.connected = true;
    write();
  }

  // The exchange on the wire, ended: the caller completes it.
  std::shared_ptr<Exchange> endWith(QNetworkReply::NetworkError error, const QString& text) {
    // Moving current_ out is what marks the exchange as ended for this connection: later signals
    // find none, and carries() turns false for its timers. The result is null when nothing was on
    // the wire.
    std::shared_ptr<Exchange> exchange = std::move(current_);
    if (exchange) {
      exchange->end.error = error;
      exchange->end.errorString = text;
      exchange->end.sslErrors = sslErrors_;
      exchange->end.headersReceived = reader_.headersRead();
      exchange->end.status = reader_.headersRead() ? reader_.status() : 0;
    }
    return exchange;
  }

  void close() {
    if (dead_) return;
    dead_ = true;
    if (!socket_) return;
    QSslSocket* socket = std::exchange(socket_, nullptr);
    // Signals are cut before abort(), which would otherwise report the disconnection back to
    // onBroken(). The deletion is deferred because close() can run inside one of this socket's own
    // signals.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
  }

 private:
  void begin(std::shared_ptr<Exchange> exchange, QByteArray bytes, bool headRequest) {
    current_ = std::move(exchange);
    pending_ = std::move(bytes);
    // A fresh reader per exchange keeps one answer's state out of the next. It must know about
    // HEAD, whose answer may state a length but carries no body.
    reader_ = HttpAnswerReader(headRequest);
    answerBytes_ = false;
  }

  void write() {
    if (pending_.isEmpty()) return;
    // Out now, not on the next turn of the event loop.
    socket_->write(pending_);
    socket_->flush();
    pending_.clear();
  }

  // The request goes out here on a new connection. Cancelling the connect timer leaves only the
  // answer limit running.
  void onReady() {
    ready_ = true;
    if (!current_) return;
    current_->end.connected = true;
    current_->connectTimer.cancel();
    write();
  }

  void onBytes() {
    const QByteArray bytes = socket_->readAll();
    if (!current_) {
      owner_.retire(this);  // an idle connection has nothing to say
      return;
    }
    answerBytes_ = answerBytes_ || !bytes.isEmpty();
    reader_.feed(bytes);
    if (reader_.state() == HttpAnswerReader::State::complete) {
      finishAnswer();
    } else if (reader_.state() == HttpAnswerReader::State::malformed) {
      std::shared_ptr<Exchange> exchange =
          endWith(QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer could not be read"));
      owner_.retire(this);
      // Must stay last: the resumed caller may send again, and that sweep destroys this
      // connection, already dead, while this method is still on the stack.
      exchange->complete();
    }
  }

  void onBroken(QAbstractSocket::SocketError error) {
    if (dead_) return;
    if (!current_) {
      owner_.retire(this);
      return;
    }
    // An answer without a stated length ends when the server closes, so a close may be a normal
    // finish. The reader decides, once it has the last bytes and the end of the stream.
    if (error == QAbstractSocket::RemoteHostClosedError) {
      const QByteArray last = socket_->readAll();  // what came just before the close
      answerBytes_ = answerBytes_ || !last.isEmpty();
      reader_.feed(last);
      reader_.endOfStream();
      if (reader_.state() == HttpAnswerReader::State::complete) {
        finishAnswer();
        return;
      }
    }
    // Marks the case send() may repeat: the connection was ready, yet the server closed it without
    // one answer byte, as when it drops a kept connection just as a request goes out. A refused
    // connect or a half-read answer does not count.
    const bool beforeAnswer = ready_ && !answerBytes_ && error == QAbstractSocket::RemoteHostClosedError;
    // The error text is read before retire(), which sets socket_ to null.
    std::shared_ptr<Exchange> exchange = endWith(replyErrorOf(error), socket_->errorString());
    exchange->closedBeforeAnswer = beforeAnswer;
    owner_.retire(this);
    exchange->complete();
  }

  void finishAnswer() {
    std::shared_ptr<Exchange> exchange = endWith(QNetworkReply::NoError, QString());
    exchange->end.headers = reader_.headers();
    exchange->end.body = reader_.body();
    // Settled before completing, so that a caller who sends again at once finds this connection
    // idle. The headers and body are taken first, because the next exchange replaces the reader.
    owner_.settle(this, reader_.keepsConnection() && connectedNow());
    exchange->complete();
  }

  KeptHttpConnections& owner_;
  QSslSocket* socket_ = nullptr;
  bool tls_ = false;
  bool ready_ = false;  // connected, and encrypted for https
  bool dead_ = false;
  bool answerBytes_ = false;
  QByteArray pending_;
  std::shared_ptr<Exchange> current_;
  HttpAnswerReader reader_;
  QList<QSslError> sslErrors_;
};

KeptHttpConnections::KeptHttpConnections() = default;

KeptHttpConnections::~KeptHttpConnections() { abortAll(); }

QString KeptHttpConnections::originOf(const QUrl& url) {
  return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(url.port(defaultPort(url)));
}

// The reference points at the single kept address, so a call with another URL changes what it
// refers to; use it or copy from it before suspending.
const KeptHttpConnections::Address& KeptHttpConnections::addressOf(const QUrl& url) {
  if (lastAddress_.url == url && !lastAddress_.origin.isEmpty()) return lastAddress_;
  Address address;
  address.url = url;
  address.target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  if (address.target.isEmpty()) address.target = "/";
  const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  // An IPv6 host needs brackets to keep its colons apart from the port's: host ::1 on port 8080
  // becomes "[::1]:8080". A default port is left out.
  address.host = host.contains(':') ? '[' + host + ']' : host;
  const int port = url.port(defaultPort(url));
  if (port != defaultPort(url)) address.host.append(':').append(QByteArray::number(port));
  address.origin = originOf(url);
  lastAddress_ = std::move(address);
  return lastAddress_;
}

// Closes without erasing, because callers may be looping over connections_ or running inside this
// very connection.
void KeptHttpConnections::retire(Connection* connection) { connection->close(); }

void KeptHttpConnections::sweep() {
  std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->dead(); });
}

void KeptHttpConnections::settle(Connection* connection, bool reusable) {
  if (!reusable) {
    retire(connection);
    return;
  }
  connection->idleSinceMs = clock().nowMs();
  // The connection just settled has already given up its exchange, so it counts itself. With
  // kIdlePerOrigin at 2, a third idle connection to the origin brings the count to 3 and is
  // closed, while the two older ones stay.
  const auto idleHere = std::count_if(connections_.begin(), connections_.end(), [&](const auto& c) {
    return c->idle() && c->origin == connection->origin;
  });
  if (idleHere > kIdlePerOrigin) retire(connection);
}

KeptHttpConnections::Connection* KeptHttpConnections::idleConnectionTo(const QString& origin) {
  const qint64 now = clock().nowMs();
  Connection* found = nullptr;
  for (const std::unique_ptr<Connection>& c : connections_) {
    if (!c->idle() || c->origin != origin) continue;
    // Idle since 10,000 ms, a connection is still reused at 59,999 and closed at 60,000. The loop
    // goes on after a match so that other stale connections to this origin are closed too.
    if (!c->connectedNow() || now - c->idleSinceMs >= kIdleLimitMs) {
      retire(c.get());
      continue;
    }
    if (!found) found = c.get();
  }
  return found;
}

void KeptHttpConnections::closeIdle() {
  for (const std::unique_ptr<Connection>& c : connections_)
    if (c->idle()) retire(c.get());
}

void KeptHttpConnections::abortAll() {
  // Exchanges are collected first and completed after the loop, since a resumed caller may send
  // again and change connections_ while it is being walked.
  std::vector<std::shared_ptr<Exchange>> ended;
  for (const std::unique_ptr<Connection>& c : connections_) {
    if (std::shared_ptr<Exchange> exchange = c->endWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled")))
      ended.push_back(std::move(exchange));
    c->close();
  }
  for (const std::shared_ptr<Exchange>& exchange : ended) exchange->complete();
}

std::function<void()> KeptHttpConnections::limitEnding(Connection* connection, const std::shared_ptr<Exchange>& exchange,
                                                       bool End::*flag, bool onlyBeforeSent) {
  return [this, connection, flag, onlyBeforeSent, weak = std::weak_ptr<Exchange>(exchange)] {
    // An exchange not yet ended still has its connection.
    const std::shared_ptr<Exchange> timed = weak.lock();
    if (!timed || timed->done || (onlyBeforeSent && timed->end.connected) || !connection->carries(timed.get())) return;
    connection->endWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    // abortAll() ends exchanges with the same error and text, so this flag is what tells a
    // time-out from a cancel. It must be set before complete() resumes the reader of end.
    timed->end.*flag = true;
    retire(connection);
    timed->complete();
  };
}

QCoro::Task<KeptHttpConnections::End> KeptHttpConnections::send(Request request) {
  // Read before anything waits: a later request may replace the address.
  const Address& address = addressOf(request.url);
  const QString origin = address.origin;
  const QByteArray bytes = requestBytes(request, address);
  if (bytes.isEmpty()) {
    End refused;
    refused.error = QNetworkReply::ProtocolInvalidOperationError;
    refused.errorString = QStringLiteral("A header name or value holds a line break or is not a header");
    co_return refused;
  }
  const bool headRequest = request.method == "HEAD";
  for (int round = 0;; ++round) {
    sweep();
    auto exchange = std::make_shared<Exchange>();
    Connection* connection = idleConnectionTo(origin);
    if (!connection) {
      connections_.push_back(std::make_unique<Connection>(*this, origin));
      connection = connections_.back().get();
      if (request.connectLimitMs > 0) {
        // Armed before open(), so that the connection can cancel it on becoming ready. A reused
        // connection is already connected and gets no connect limit.
        exchange->connectTimer = scheduler().singleShot(
            request.connectLimitMs, limitEnding(connection, exchange, &End::connectTimedOut, true));
      }
      connection->open(request.url, exchange, bytes, headRequest);
    } else {
      connection->reuse(exchange, bytes, headRequest);
    }
    // Starting the exchange may already have ended it, and a timer armed then would have nothing
    // left to cancel it. On a new connection this limit also covers the time spent connecting, and
    // a second round arms its own.
    if (request.answerLimitMs > 0 && !exchange->done) {
      exchange->answerTimer = scheduler().singleShot(
          request.answerLimitMs, limitEnding(connection, exchange, &End::answerTimedOut, false));
    }
    co_await Wait(exchange);
    // At most two rounds. A repeatable request closed on unanswered in both rounds returns
    // RemoteHostClosedError; an unrepeatable one goes out once and returns ContentReSendError,
    // telling the caller that no answer came and no second attempt was made.
    if (exchange->closedBeforeAnswer && !request.unrepeatable && round == 0) continue;
    End end = std::move(exchange->end);
    if (exchange->closedBeforeAnswer && request.unrepeatable) end.error = QNetworkReply::ContentReSendError;
    co_return end;
  }
}

}  // namespace kw
