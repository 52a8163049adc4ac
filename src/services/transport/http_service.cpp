#include "services/transport/http_service.h"

#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/transport/reply_finished.h"
#include "services/transport/transport_error.h"

#include <QCoreApplication>
#include <QHash>
#include <QIODevice>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslError>

#include <algorithm>
#include <coroutine>
#include <cstring>

namespace kw {

// One QNetworkAccessManager and the attempts running on it. Attempts hold
// the client while they run, so a client replaced by a new proxy choice
// lets them finish; the manager goes once the last of them is done.
struct HttpService::Client {
  struct DeleteLater {
    void operator()(QNetworkAccessManager* m) const { m->deleteLater(); }
  };
  std::unique_ptr<QNetworkAccessManager, DeleteLater> manager;
  TransportEndpoint proxy;  // for error texts
  QStringList noProxy;
  QHash<QNetworkReply*, std::shared_ptr<AttemptState>> inFlight;
  // Origins ("https://host:port") this manager holds a finished connection
  // to, so that a request which opens no socket of its own rides one.
  QSet<QString> connectedOrigins;
};

struct HttpService::AttemptState {
  TimerHandle connectTimer;
  TimerHandle answerTimer;
  bool answerTimedOut = false;  // aborted by the context's answer limit
  bool connected = false;       // the request went out: connect (and TLS) done
  bool startedSocket = false;   // Qt opened a socket for this request
  bool timedOut = false;        // aborted by our connect time-out
  bool closedByClient = false;  // aborted because the client was closed
  QList<QSslError> sslErrors;
};

// A request waiting between two attempts. The timer or the client's close
// resumes it, whichever comes first: a request must not stay suspended on a
// timer that nobody will run once the client is gone.
struct HttpService::Pause {
  std::coroutine_handle<> waiter;
  TimerHandle timer;
  bool over = false;
  void end() {
    if (over) return;
    over = true;
    timer.cancel();
    waiter.resume();
  }
};

class HttpService::PauseAwaiter {
 public:
  PauseAwaiter(HttpService& http, qint64 ms) : http_(http), ms_(ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    // The waiting frame owns the pause, not the timer: a scheduler that goes
    // before the close (its timers with it) cannot hide the pause from it.
    pause_ = std::make_shared<Pause>();
    pause_->waiter = waiter;
    std::erase_if(http_.pauses_, [](const std::weak_ptr<Pause>& p) { return p.expired(); });
    http_.pauses_.push_back(pause_);
    pause_->timer = scheduler().singleShot(ms_, [weak = std::weak_ptr<Pause>(pause_)] {
      if (const std::shared_ptr<Pause> pause = weak.lock()) pause->end();
    });
  }
  void await_resume() const noexcept {}

 private:
  HttpService& http_;
  qint64 ms_;
  std::shared_ptr<Pause> pause_;
};

struct HttpService::AttemptOutcome {
  std::optional<HttpServiceResponse<Value>> response;  // status 200-299
  std::optional<HttpFailure> failure;
};

// How an attempt ended, on Qt's client or a kept connection alike.
struct HttpService::AttemptEnd {
  QNetworkReply::NetworkError code = QNetworkReply::NoError;
  QString errorString;
  bool headersReceived = false;
  int status = 0;
  bool connected = false;       // the request went out
  bool answerTimedOut = false;  // aborted by the context's answer limit
  bool timedOut = false;        // aborted by the connect time-out
  bool closedByClient = false;  // aborted because the client was closed
  QList<QSslError> sslErrors;
  std::function<HttpServiceResponse<Value>(bool withBody)> read;  // the answer, whole or as an error's
};

namespace {

const QString kContentType = QStringLiteral("Content-Type");

// A header, query or form value as it goes on the wire. Secrets are sent in
// plain here and nowhere else: this is the request itself.
QString wireText(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::string: return v.stringRef();
    case Value::Kind::secret: return v.revealSecret();
    case Value::Kind::null: return QStringLiteral("null");
    default: return json::writeText(v);
  }
}

QByteArray encodeBody(const Value& data) {
  if (data.isNull()) return {};
  if (data.isString()) return data.stringRef().toUtf8();
  return json::write(data);
}

// Trim; a leading "bearer " in any letter case removed and the rest trimmed.
QString normalizeAuthTokenValue(const QString& value) {
  QString v = value.trimmed();
  if (v.isEmpty()) return v;
  if (v.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive)) v = v.mid(7).trimmed();
  return v;
}

bool isLoginHeaderName(const QString& name) {
  const QString n = name.trimmed().toLower();
  return n == QLatin1String("authorization") || n == QLatin1String("x-auth-token") ||
         n == QLatin1String("access-token") || n == QLatin1String("token");
}

bool headerCarriesToken(const QPair<QString, QString>& header, const QString& normalizedToken) {
  return !normalizedToken.isEmpty() && isLoginHeaderName(header.first) &&
         normalizeAuthTokenValue(header.second) == normalizedToken;
}

QString currentAuthToken(const HttpSessionHook& hook) {
  const std::optional<SecretText> token = hook.sessionToken();
  return token ? token->reveal().trimmed() : QString();
}

// The maker's service is one origin: scheme, host and port.
bool isMakerOrigin(const QUrl& url, const QUrl& base) {
  if (!base.isValid() || base.host().isEmpty()) return false;
  return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
         url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
         TransportEndpoint::ofUrl(url).port == TransportEndpoint::ofUrl(base).port;
}

bool isContentOrServerError(QNetworkReply::NetworkError e) {
  return e == QNetworkReply::NoError || (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
         (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError) ||
         e == QNetworkReply::ProtocolInvalidOperationError || e == QNetworkReply::AuthenticationRequiredError;
}

// decodeOrRaw(body), from the parse of the bytes the body text was made of,
// which spares encoding that text again. The two agree except where the text
// dropped a leading byte order mark or replaced invalid UTF-8, on which the
// bytes fail to parse: then the text decides.
Value decodedBody(json::ParseResult parsed, const QByteArray& bytes, const QString& body) {
  if (body.isEmpty()) return Value();
  if (parsed.ok()) return std::move(parsed.value);
  if (bytes.startsWith("\xEF\xBB\xBF") || body.contains(QChar::ReplacementCharacter)) {
    return HttpService::decodeOrRaw(body);
  }
  return Value(body);
}

// The response of an answer's status, body bytes and head (repeated
// names as they came, or joined by Qt).
HttpServiceResponse<Value> responseOf(int status, const QByteArray& bytes,
                                      const QList<QPair<QByteArray, QByteArray>>& rawHeaders, bool raw) {
  HttpServiceResponse<Value> r;
  r.statusCode = status;
  if (raw) r.rawBody = bytes;
  // Parsed before the text is made. In the other order glibc gave the value
  // tree's pages back to the kernel after each large answer and faulted them
  // in again for the next (measured: some 500 page faults per 1,500-candle
  // answer, against a few in this order).
  json::ParseResult parsed = raw ? json::ParseResult{} : json::parse(bytes);
  if (!raw) r.body = QString::fromUtf8(bytes);
  for (const auto& [rawName, rawValue] : rawHeaders) {
    if (rawValue.isEmpty()) continue;
    const QString name = QString::fromLatin1(rawName).toLower();
    const QString value = QString::fromUtf8(rawValue);
    if (name == QLatin1String("set-cookie")) {
      // Qt joins repeated Set-Cookie headers with a line break.
      for (const QString& cookie : value.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) r.setCookies.append(cookie);
      r.headers[name] = r.setCookies.join(QLatin1Char(','));
    } else if (r.headers.contains(name)) {
      r.headers[name] += QLatin1Char(',') + value;
    } else {
      r.headers[name] = value;
    }
  }
  if (!raw) r.data = decodedBody(std::move(parsed), bytes, r.body);
  return r;
}

// Repeated header names joined as Qt's client joins them: values with
// ", ", cookies with a line break.
QList<QPair<QByteArray, QByteArray>> joinedAsQtDoes(const QList<QPair<QByteArray, QByteArray>>& headers) {
  QList<QPair<QByteArray, QByteArray>> joined;
  for (const auto& header : headers) {
    // Named, not a structured binding: clang 14 cannot capture one.
    const QByteArray& name = header.first;
    const QByteArray& value = header.second;
    auto same = std::find_if(joined.begin(), joined.end(),
                             [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (same == joined.end()) {
      joined.append({name, value});
    } else {
      same->second += name.compare("set-cookie", Qt::CaseInsensitive) == 0 ? QByteArray("\n") : QByteArray(", ");
      same->second += value;
    }
  }
  return joined;
}

HttpServiceResponse<Value> readResponse(QNetworkReply& reply, int status, bool raw = false) {
  return responseOf(status, reply.readAll(), reply.rawHeaderPairs(), raw);
}

// The body of a request that must not go out twice. Qt resends a request by
// itself when its connection closes before the answer begins, rewinding the
// body first; this body cannot be rewound, so Qt fails the request with
// ContentReSendError instead (Qt 6.4 has no attribute that turns the resend
// off). Random access, so that Qt sends it unbuffered with its length.
class UnrewindableBody final : public QIODevice {
 public:
  explicit UnrewindableBody(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return bytes_.size(); }
  bool reset() override { return false; }
  bool seek(qint64 pos) override { return pos == this->pos() && QIODevice::seek(pos); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min<qint64>(maxSize, bytes_.size() - read_);
    if (n <= 0) return read_ >= bytes_.size() ? -1 : 0;
    std::memcpy(data, bytes_.constData() + read_, size_t(n));
    read_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 read_ = 0;
};

bool isRetriable(const HttpFailure& f) {
  switch (f.kind()) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
    case HttpFailureKind::badCertificate:
    case HttpFailureKind::connectionError:
      return true;
    case HttpFailureKind::badResponse:
    case HttpFailureKind::unknown:
      return transport::isNetworkLayerError(f.error());
    case HttpFailureKind::cancelled:
      return false;
  }
  return false;
}

}  // namespace

QString encodeQueryComponent(const QString& text) {
  static const char* hex = "0123456789ABCDEF";
  QString out;
  for (const char c : text.toUtf8()) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += QLatin1Char(static_cast<char>(b));
    } else if (b == ' ') {
      out += QLatin1Char('+');
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(hex[b >> 4]);
      out += QLatin1Char(hex[b & 0xF]);
    }
  }
  return out;
}

HttpService::HttpService() { resetDefaults(); }

HttpService::~HttpService() {
  lifetime_.release();
  // Destroyed at the program's exit (the application already gone), no
  // caller may run again: what they hold ends with the process.
  if (QCoreApplication::instance()) abortInFlightNow();
  closeClientNow();
}

HttpService::PauseAwaiter HttpService::pause(qint64 ms) { return PauseAwaiter(*this, ms); }

void HttpService::onClose() {
  closed_ = true;
  setSessionHook(nullptr, {});
  lifetime_.release();
  abortInFlightNow();
}

// At once, not queued: after a close no turn of the event loop may come,
// and each caller must resume before its service and the manager are gone.
// The callers resume as cancelled and end on their own guards.
void HttpService::abortInFlightNow() {
  kept_.abortAll();
  const std::vector<std::weak_ptr<Pause>> pauses = std::move(pauses_);
  pauses_.clear();
  for (const std::weak_ptr<Pause>& weak : pauses) {
    if (const std::shared_ptr<Pause> pause = weak.lock()) pause->end();
  }
  const std::vector<std::weak_ptr<Client>> clients = std::move(clients_);
  clients_.clear();
  for (const std::weak_ptr<Client>& weak : clients) {
    const std::shared_ptr<Client> client = weak.lock();
    if (!client) continue;
    // A copy: each abort resumes its attempt, which leaves the map.
    QList<QPointer<QNetworkReply>> replies;
    for (auto it = client->inFlight.cbegin(); it != client->inFlight.cend(); ++it) replies.append(it.key());
    for (const QPointer<QNetworkReply>& reply : replies) {
      if (reply) reply->abort();
    }
  }
}

void HttpService::setSessionHook(HttpSessionHook* hook, LifetimeGuard hookAlive) {
  sessionHook_ = hook;
  hookAlive_ = hook ? std::move(hookAlive) : LifetimeGuard();
}

void HttpService::resetDefaults() {
  baseUrl_.clear();
  headers_ = {{kContentType, QStringLiteral("application/json")}};
}

QCoro::Task<HttpService*> HttpService::init() {
  closed_ = false;
  resetDefaults();
  ensureClient(true);
  co_return this;
}

Value HttpService::decodeOrRaw(const QString& body) {
  if (body.isEmpty()) return Value();
  auto parsed = json::parseText(body);
  if (parsed.ok()) return parsed.value;
  return Value(body);
}

std::shared_ptr<HttpService::Client> HttpService::ensureClient(bool force) {
  const ResolvedProxySetting choice = resolver_.resolveProxySetting();
  const QString key = choice.cacheKey();
  if (!force && client_ && key == currentProxyKey_ && client_->noProxy == choice.noProxy) return client_;
  auto client = std::make_shared<Client>();
  client->manager.reset(new QNetworkAccessManager);
  ProxyResolver::installOn(*client->manager, choice);
  client->proxy = ProxyResolver::proxyEndpoint(choice);
  client->noProxy = choice.noProxy;
  std::erase_if(clients_, [](const std::weak_ptr<Client>& c) { return c.expired(); });
  clients_.push_back(client);
  client_ = std::move(client);
  currentProxyKey_ = key;
  return client_;
}

void HttpService::closeClientNow() {
  kept_.closeIdle();
  std::shared_ptr<Client> client = std::move(client_);
  client_.reset();
  currentProxyKey_.clear();
  if (!client) return;
  // Queued, so that the attempts this ends take their failure path from the
  // event loop and not from inside the failure report that closed them.
  for (auto it = client->inFlight.cbegin(); it != client->inFlight.cend(); ++it) {
    it.value()->closedByClient = true;
    QMetaObject::invokeMethod(it.key(), &QNetworkReply::abort, Qt::QueuedConnection);
  }
  client->manager->clearConnectionCache();
}

QUrl HttpService::buildUrl(const QString& url, const Value& query) const {
  QString full = (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
                     ? url
                     : baseUrl_ + url;
  if (query.isMap() && query.size() > 0) {
    QString encoded;
    for (const auto& [key, value] : query.asMap()) {
      if (!encoded.isEmpty()) encoded += QLatin1Char('&');
      encoded += encodeQueryComponent(key) + QLatin1Char('=') + encodeQueryComponent(wireText(value));
    }
    const qsizetype hash = full.indexOf(QLatin1Char('#'));
    const QString fragment = hash >= 0 ? full.mid(hash) : QString();
    if (hash >= 0) full.truncate(hash);
    full += (full.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + encoded + fragment;
  }
  if (full != lastUrlText_ || lastUrlText_.isNull()) {
    lastUrl_ = QUrl(full, QUrl::TolerantMode);
    lastUrlText_ = full;
  }
  return lastUrl_;
}

HttpService::HeaderList HttpService::mergeHeaders(const Value& headers) const {
  HeaderList merged;
  for (auto it = headers_.cbegin(); it != headers_.cend(); ++it) merged.append({it.key(), it.value()});
  if (!headers.isMap()) return merged;
  for (const auto& header : headers.asMap()) {
    // Named, not a structured binding: clang 14 cannot capture one.
    const QString& name = header.first;
    const QString text = wireText(header.second);
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (same != merged.end()) *same = {name, text};
    else merged.append({name, text});
  }
  return merged;
}

bool HttpService::sendsOnce(const QByteArray& method, const CallContext& context) {
  if (context.isSentOnce()) return true;
  const bool reads = method == "GET" || method == "HEAD" || method == "OPTIONS";
  return !reads && !context.isIdempotent();
}

QCoro::Task<HttpServiceResponse<Value>> HttpService::request(QString method, QString url, Value headers, Value query,
                                                             Value data, CallContext context) {
  // Nothing would end it: the close has already ended what was on the wire.
  if (closed_) throw HttpFailure(HttpFailureKind::cancelled, nullptr, std::nullopt);
  const LifetimeGuard guard = lifetime_.guard();
  const QUrl target = buildUrl(url, query);
  HeaderList sent = mergeHeaders(headers);
  // The login token goes to the maker's service only.
  if (const HttpSessionHook* hook = sessionHook()) {
    if (!isMakerOrigin(target, hook->makerOrigin())) {
      const QString token = normalizeAuthTokenValue(currentAuthToken(*hook));
      sent.removeIf([&](const auto& h) { return headerCarriesToken(h, token); });
    }
  }
  const QByteArray body = encodeBody(data);
  const QByteArray verb = method.toLatin1();

  const bool once = sendsOnce(verb, context);
  const qint64 answerLimitMs = context.answerLimitMs() > 0 ? context.answerLimitMs() : kDefaultAnswerLimitMs;
  const int attempts = once ? 1 : kAttempts;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::shared_ptr<Client> client = ensureClient(false);
    auto sendOnceTask =
        context.isOnKeptConnection() && currentProxyKey_ == QLatin1String("direct")
            ? sendKept(verb, target, sent, body, once, answerLimitMs, context.wantsRawAnswer())
            : sendOnce(std::move(client), verb, target, sent, body, once, answerLimitMs, context.wantsRawAnswer());
    AttemptOutcome outcome = co_await std::move(sendOnceTask);
    if (!guard) throw HttpFailure(HttpFailureKind::cancelled, nullptr, std::nullopt);
    if (outcome.response) co_return std::move(*outcome.response);

    HttpFailure failure = std::move(*outcome.failure);
    if (failure.kind() == HttpFailureKind::cancelled) throw failure;
    const int status = failure.statusCode();
    if (status > 0) context.noteHttpErrorStatus(status);
    if (status == 401) {
      co_await reportUnauthorized(sent, target);
      if (!guard) throw failure;
    }
    if (!isRetriable(failure)) throw failure;

    const std::exception_ptr reported = failure.error() ? failure.error() : std::make_exception_ptr(failure);
    if (resolver_.handleRetriableNetworkError(reported, failure.kind() == HttpFailureKind::connectionTimeout,
                                              currentProxyKey_)) {
      closeClientNow();
    }
    if (attempt == attempts) break;
    auto pausing = pause(attempt * kRetryStepMs);
    co_await std::move(pausing);
    if (!guard) throw HttpFailure(HttpFailureKind::cancelled, nullptr, std::nullopt);
  }
  co_return HttpServiceResponse<Value>{};
}

QCoro::Task<HttpService::AttemptOutcome> HttpService::sendOnce(std::shared_ptr<Client> client, QByteArray method,
                                                               QUrl url, HeaderList headers, QByteArray body,
                                                               bool unrepeatable, qint64 answerLimitMs,
                                                               bool rawAnswer) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) request.setRawHeader(name.toUtf8(), value.toUtf8());

  auto state = std::make_shared<AttemptState>();
  QNetworkReply* reply = nullptr;
  if (unrepeatable) {
    // Unbuffered, so that the resend must rewind the body itself (and cannot).
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* device = new UnrewindableBody(body);
    reply = client->manager->sendCustomRequest(request, method, device);
    device->setParent(reply);
  } else if (method == "GET" && body.isEmpty()) {
    // Qt's own GET: a custom request carries an upload device, even empty,
    // which Qt's network thread reads back from this one.
    reply = client->manager->get(request);
  } else {
    reply = client->manager->sendCustomRequest(request, method, body);
  }
  client->inFlight.insert(reply, state);
  const QPointer<QNetworkReply> guard(reply);
  if (answerLimitMs > 0) {
    state->answerTimer = scheduler().singleShot(answerLimitMs, [state, guard] {
      if (!guard || guard->isFinished()) return;
      state->answerTimedOut = true;
      guard->abort();
    });
  }

  // Qt 6.4 has no connect time-out: time it from the send to the request
  // going out (TCP, proxy tunnel and TLS handshake included). Timing from
  // the socket's own start would miss a request that Qt attaches to a
  // connection still being made, which never starts a socket of its own.
  // Qt 6.4 emits requestSent only for a request with a body, and nothing at
  // all for one sent on a pooled connection: a request that opened no
  // socket while its origin has a finished connection rides that one.
  // The connection Qt pools a request on (the proxy is the client's own).
  const QString origin = KeptHttpConnections::originOf(url);
  const std::weak_ptr<Client> owner = client;
  state->connectTimer = scheduler().singleShot(kConnectTimeoutMs, [state, guard, owner, origin] {
    if (!guard || guard->isFinished() || state->connected) return;
    const auto c = owner.lock();
    if (!state->startedSocket && c && c->connectedOrigins.contains(origin)) {
      state->connected = true;
      return;
    }
    // The origin cannot be reached now: later requests open their own.
    if (c) c->connectedOrigins.remove(origin);
    state->timedOut = true;
    guard->abort();
  });
  auto connected = [state, owner, origin] {
    state->connected = true;
    state->connectTimer.cancel();
    if (const auto c = owner.lock()) c->connectedOrigins.insert(origin);
  };
  QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [state] { state->startedSocket = true; });
  QObject::connect(reply, &QNetworkReply::encrypted, reply, connected);  // TLS done, the end of the connect phase
  QObject::connect(reply, &QNetworkReply::requestSent, reply, connected);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, connected);
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [connected](qint64 sent, qint64) {
    if (sent > 0) connected();  // a long body is being written: the connection is up
  });
  QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                   [state](const QList<QSslError>& errors) { state->sslErrors = errors; });

  ++requestsInFlight_;
  const LifetimeGuard alive = lifetime_.guard();
  ReplyFinished finished(reply);
  co_await finished;
  if (alive) --requestsInFlight_;

  state->connectTimer.cancel();
  state->answerTimer.cancel();
  client->inFlight.remove(reply);
  AttemptOutcome outcome;
  if (!guard) {
    outcome.failure.emplace(HttpFailureKind::cancelled, nullptr, std::nullopt);
    co_return outcome;
  }
  reply->deleteLater();

  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  AttemptEnd end;
  end.code = reply->error();
  end.errorString = reply->errorString();
  end.headersReceived = statusAttr.isValid();
  end.status = statusAttr.toInt();
  end.connected = state->connected;
  end.answerTimedOut = state->answerTimedOut;
  end.timedOut = state->timedOut;
  end.closedByClient = state->closedByClient;
  end.sslErrors = state->sslErrors;
  end.read = [reply, status = end.status, rawAnswer](bool whole) { return readResponse(*reply, status, whole && rawAnswer); };
  const TransportEndpoint proxy =
      ProxyResolver::noProxyMatches(client->noProxy, url.host()) ? TransportEndpoint{} : client->proxy;
  co_return outcomeOf(end, url, proxy, unrepeatable);
}

QCoro::Task<HttpService::AttemptOutcome> HttpService::sendKept(QByteArray method, QUrl url, HeaderList headers,
                                                               QByteArray body, bool unrepeatable,
                                                               qint64 answerLimitMs, bool rawAnswer) {
  KeptHttpConnections::Request request;
  request.method = std::move(method);
  request.url = url;
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.unrepeatable = unrepeatable;
  request.connectLimitMs = kConnectTimeoutMs;
  request.answerLimitMs = answerLimitMs;
  ++requestsInFlight_;
  const LifetimeGuard alive = lifetime_.guard();
  auto sending = kept_.send(std::move(request));
  KeptHttpConnections::End kept = co_await std::move(sending);
  if (alive) --requestsInFlight_;
  AttemptOutcome outcome;
  if (!alive) {
    outcome.failure.emplace(HttpFailureKind::cancelled, nullptr, std::nullopt);
    co_return outcome;
  }
  if (kept.error == QNetworkReply::ProtocolInvalidOperationError && !kept.connected) {
    // Refused before it was sent: no attempt would do better.
    outcome.failure.emplace(HttpFailureKind::unknown, std::make_exception_ptr(Error(kept.errorString)), std::nullopt);
    co_return outcome;
  }
  AttemptEnd end;
  end.code = kept.error;
  end.errorString = kept.errorString;
  end.headersReceived = kept.headersReceived;
  end.status = kept.status;
  end.connected = kept.connected;
  end.answerTimedOut = kept.answerTimedOut;
  end.timedOut = kept.connectTimedOut;
  end.sslErrors = kept.sslErrors;
  end.read = [&kept, rawAnswer](bool whole) {
    return responseOf(kept.status, kept.body, joinedAsQtDoes(kept.headers), whole && rawAnswer);
  };
  co_return outcomeOf(end, url, TransportEndpoint{}, unrepeatable);
}

HttpService::AttemptOutcome HttpService::outcomeOf(const AttemptEnd& end, const QUrl& url,
                                                   const TransportEndpoint& proxy, bool unrepeatable) {
  AttemptOutcome outcome;
  const QNetworkReply::NetworkError code = end.code;
  const bool headersReceived = end.headersReceived;
  const int status = end.status;
  const TransportEndpoint peer = TransportEndpoint::ofUrl(url);

  // Only an error status comes with its response: a transfer that broke
  // off is a network failure, whatever status line it began with.
  auto fail = [&](HttpFailureKind kind, std::exception_ptr error, bool withResponse = false) {
    std::optional<HttpServiceResponse<Value>> response;
    if (withResponse) response = end.read(false);
    outcome.failure.emplace(kind, std::move(error), std::move(response));
  };

  if (code == QNetworkReply::OperationCanceledError && end.answerTimedOut) {
    // An answer time-out whatever the phase: it says nothing of the proxy.
    fail(HttpFailureKind::receiveTimeout,
         transport::fromReplyError(QNetworkReply::TimeoutError, end.errorString, peer, proxy, headersReceived));
  } else if (code == QNetworkReply::ContentReSendError && unrepeatable && !headersReceived) {
    // Qt would have resent it: the connection closed before the answer.
    fail(HttpFailureKind::connectionError, transport::connectionClosedBeforeHeaders(proxy.isEmpty() ? peer : proxy));
  } else if (code == QNetworkReply::OperationCanceledError && end.timedOut) {
    fail(HttpFailureKind::connectionTimeout, transport::connectTimedOut(proxy.isEmpty() ? peer : proxy, kConnectTimeoutMs));
  } else if (code == QNetworkReply::OperationCanceledError && end.closedByClient) {
    fail(HttpFailureKind::connectionError, transport::connectionAttemptCancelled(peer));
  } else if (code == QNetworkReply::OperationCanceledError) {
    fail(HttpFailureKind::cancelled, nullptr);
  } else if (headersReceived && status >= 200 && status <= 299 && code == QNetworkReply::NoError) {
    outcome.response = end.read(true);
  } else if (headersReceived && isContentOrServerError(code)) {
    fail(HttpFailureKind::badResponse, nullptr, true);
  } else if (!end.sslErrors.isEmpty()) {
    fail(HttpFailureKind::badCertificate, transport::certificateVerifyFailed(end.sslErrors, peer));
  } else if (auto error = transport::fromReplyError(code, end.errorString, peer, proxy, headersReceived)) {
    HttpFailureKind kind = HttpFailureKind::connectionError;
    if (code == QNetworkReply::TimeoutError || code == QNetworkReply::ProxyTimeoutError)
      kind = end.connected ? HttpFailureKind::receiveTimeout : HttpFailureKind::connectionTimeout;
    else if (transport::isHttpProtocolError(error) && code != QNetworkReply::RemoteHostClosedError)
      kind = HttpFailureKind::unknown;
    fail(kind, std::move(error));
  } else {
    fail(HttpFailureKind::unknown,
         std::make_exception_ptr(Error(transport::scrubUrls(end.errorString))));
  }
  return outcome;
}

QCoro::Task<void> HttpService::reportUnauthorized(HeaderList headers, QUrl url) {
  HttpSessionHook* hook = sessionHook();
  // Only the maker's service can end its own session.
  if (!hook || !isMakerOrigin(url, hook->makerOrigin())) co_return;
  const QString token = normalizeAuthTokenValue(currentAuthToken(*hook));
  const bool carries =
      std::any_of(headers.cbegin(), headers.cend(), [&](const auto& h) { return headerCarriesToken(h, token); });
  if (!carries) co_return;
  try {
    co_await hook->onUnauthorized();
  } catch (...) {
    // The session's own errors do not change the answer of this request.
  }
}

}  // namespace kw
