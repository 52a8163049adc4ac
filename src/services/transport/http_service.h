#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "services/transport/call_context.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service_response.h"
#include "services/transport/http_session_hook.h"
#include "services/transport/kept_http_connections.h"
#include "services/transport/proxy_resolver.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kw {

// A query key or value in the form the client sends it and exchanges sign
// it: unreserved characters kept, a blank as "+", everything else %XX of
// its UTF-8. The result holds no "&", "=", "#" or bare "%".
QString encodeQueryComponent(const QString& text);

// The one HTTP client of the terminal: every REST call to the exchanges and
// to the maker's service. Two rules hold for every request, with no caller
// having to ask for them:
// - A request that changes something (POST, PUT, DELETE) makes one attempt
//   and is never resent, by this client or by Qt on a closed connection: a
//   second arrival could place, cancel or move money twice, so a lost answer
//   is the caller's to settle (status 0). Only a request whose context is
//   marked idempotent() (a read sent as POST, a renewal) is repeated.
// - A GET, or a marked request, is retried after a network failure (three
//   attempts, 200 and 400 ms apart); sentOnce() makes even a GET go once.
// - Every attempt has an answer limit: kDefaultAnswerLimitMs unless the
//   context sets another (a long download a longer one). An attempt whose
//   whole answer has not arrived by then is a receive time-out.
// A final network failure is answered with status 0 instead of an error.
// The client picks the proxy before every attempt (rebuilding its
// QNetworkAccessManager when the choice changes), and tells the session hook
// when the maker's service answers 401 to a request that carried the current
// token. It logs nothing.
//
//   auto r = co_await HttpService::to().get<ValueMap>(url, headers, query, ctx);
//   if (r.statusCode == 0) ...  // the network failed three times
//
// Headers and query parameters are maps (text -> any value, sent as its
// text form; a secret goes out in plain on the wire only); null for none.
// The arguments are plain parameters, not an options struct: g++ 12
// destroys an aggregate temporary made inside a co_await operand twice.
//
// A status outside 200-299 throws HttpFailure (kind bad response) with the
// response attached; so do cancellations and errors that are not network
// failures.
//
// The login token goes only to the maker's service (the session hook's
// maker origin): a header carrying it is left out of a request to any other
// origin, and only that origin's 401 reaches the hook. Without a hook no
// header is left out and a 401 is an error status like any other.
//
// A context made onKeptConnection() sends its requests, when they go out
// directly, on a keep-alive connection of this thread (KeptHttpConnections)
// with the same attempts, limits and failures; a redirect comes back there
// as its status, where Qt's client would follow it.
//
// Limits of Qt 6.4: the idle time-out of pooled connections cannot be set
// (Qt keeps its own) and the per-host limit is Qt's fixed 6. The 15 s
// connect time-out is timed here, on kw::scheduler(); Qt shows no end of
// the connect of a plain-http request without a body on a new connection,
// so such a request must begin its answer within those 15 s.
class HttpService : public Service {
 public:
  HttpService();
  ~HttpService() override;

  static HttpService& to() { return find<HttpService>(); }

  // The login, installed by start-up. The client uses the hook while
  // hookAlive holds (its owner's close or end expires it); null clears it.
  void setSessionHook(HttpSessionHook* hook, LifetimeGuard hookAlive);
  // Null when none is installed or its owner is gone.
  HttpSessionHook* sessionHook() const { return hookAlive_ ? sessionHook_ : nullptr; }

  // Ends every request on the wire as cancelled, so that no caller waits on
  // a reply the network manager would free unanswered.
  void onClose() override;

  // Back to an empty base address and the JSON content type, and a freshly
  // built client; needs no network.
  virtual QCoro::Task<HttpService*> init();

  template <class T = Value>
  QCoro::Task<HttpServiceResponse<T>> get(QString url, Value headers = {}, Value queryParameters = {},
                                          CallContext context = {});
  // data is the body: a map or list as JSON text, a text as it is, null for none.
  template <class T = Value>
  QCoro::Task<HttpServiceResponse<T>> post(QString url, Value data = {}, Value headers = {},
                                           Value queryParameters = {}, CallContext context = {});
  // No body is sent.
  template <class T = Value>
  QCoro::Task<HttpServiceResponse<T>> put(QString url, Value headers = {}, Value queryParameters = {},
                                          CallContext context = {});
  // DELETE, with neither body nor query.
  template <class T = Value>
  QCoro::Task<HttpServiceResponse<T>> deleteRequest(QString url, Value headers = {}, CallContext context = {});

  // Runs action with a call context whose requests report the HTTP error
  // statuses they met; onStatusCodes receives them (in order, repeats kept)
  // when there were any, whether the action succeeded or failed. Returns the
  // action's result or rethrows its failure.
  //
  //   co_await HttpService::runWithHttpStatusErrorProbe(
  //       [&](CallContext ctx) { return refreshOrders(ctx); },
  //       [&](const QList<int>& statuses) { keepOldRows = true; });
  template <class Action, class Result = typename std::invoke_result_t<Action&, CallContext>::value_type>
  static QCoro::Task<Result> runWithHttpStatusErrorProbe(Action action,
                                                         std::function<void(const QList<int>&)> onStatusCodes,
                                                         CallContext context = {});

  const QString& baseUrl() const { return baseUrl_; }
  const QHash<QString, QString>& headers() const { return headers_; }
  // The cache key of the proxy choice the current client was built for;
  // empty before init and after a proxy failure dropped the client.
  const QString& currentProxyKey() const { return currentProxyKey_; }
  bool hasClient() const { return static_cast<bool>(client_); }
  // Attempts on the wire now (waits between attempts not counted).
  int requestsInFlight() const { return requestsInFlight_; }
  ProxyResolver& proxyResolver() { return resolver_; }

  // The data rules: the decoded body when it is already a T; the body text
  // for QString; none for an empty body; the decoded value for Value; an
  // integer for double; otherwise none.
  template <class T>
  static std::optional<T> castData(const Value& decoded, const QString& body);
  // The JSON value of a body, the body itself when it is not JSON, null when empty.
  static Value decodeOrRaw(const QString& body);

  static constexpr int kAttempts = 3;
  static constexpr qint64 kRetryStepMs = 200;
  static constexpr qint64 kConnectTimeoutMs = 15'000;
  // The answer limit of a request whose context sets none.
  static constexpr qint64 kDefaultAnswerLimitMs = 30'000;
  // Whether a request of this method, in this context, makes one attempt only.
  static bool sendsOnce(const QByteArray& method, const CallContext& context);

 private:
  struct Client;
  struct AttemptState;
  struct AttemptOutcome;
  struct AttemptEnd;
  struct Pause;
  class PauseAwaiter;
  using HeaderList = QList<QPair<QString, QString>>;

  QCoro::Task<HttpServiceResponse<Value>> request(QString method, QString url, Value headers, Value query,
                                                  Value data, CallContext context);
  QCoro::Task<AttemptOutcome> sendOnce(std::shared_ptr<Client> client, QByteArray method, QUrl url,
                                       HeaderList headers, QByteArray body, bool unrepeatable,
                                       qint64 answerLimitMs, bool rawAnswer);
  QCoro::Task<AttemptOutcome> sendKept(QByteArray method, QUrl url, HeaderList headers, QByteArray body,
                                       bool unrepeatable, qint64 answerLimitMs, bool rawAnswer);
  static AttemptOutcome outcomeOf(const AttemptEnd& end, const QUrl& url, const TransportEndpoint& proxy,
                                  bool unrepeatable);
  QCoro::Task<void> reportUnauthorized(HeaderList headers, QUrl url);

  std::shared_ptr<Client> ensureClient(bool force);
  void closeClientNow();
  void abortInFlightNow();
  // The wait between attempts; the client's close ends it at once.
  PauseAwaiter pause(qint64 ms);
  QUrl buildUrl(const QString& url, const Value& query) const;
  HeaderList mergeHeaders(const Value& headers) const;
  void resetDefaults();

  template <class T>
  static HttpServiceResponse<T> castResponse(HttpServiceResponse<Value> raw);

  QString baseUrl_;
  // The last address built, kept with its text: an order road asks for
  // one address again and again.
  mutable QString lastUrlText_;
  mutable QUrl lastUrl_;
  QHash<QString, QString> headers_;
  QString currentProxyKey_;
  std::shared_ptr<Client> client_;
  // Every client that may still carry attempts: the current one and those a
  // new proxy choice replaced while their attempts finish.
  std::vector<std::weak_ptr<Client>> clients_;
  std::vector<std::weak_ptr<Pause>> pauses_;
  KeptHttpConnections kept_;
  int requestsInFlight_ = 0;
  // Set by onClose, cleared by init: a request made on a closed client
  // (a caller resumed by the close itself) ends cancelled, unsent.
  bool closed_ = false;
  ProxyResolver resolver_;
  HttpSessionHook* sessionHook_ = nullptr;
  LifetimeGuard hookAlive_;
  Lifetime lifetime_;
};

// --- templates ------------------------------------------------------------------

template <class T>
std::optional<T> HttpService::castData(const Value& decoded, const QString& body) {
  if constexpr (std::is_same_v<T, Value>) {
    if (decoded.isNull()) return std::nullopt;
    return decoded;
  } else if constexpr (std::is_same_v<T, QString>) {
    if (decoded.isString()) return decoded.stringRef();
    return body;
  } else if constexpr (std::is_same_v<T, ValueMap>) {
    if (decoded.isMap()) return decoded.asMap();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, ValueList>) {
    if (decoded.isList()) return decoded.asList();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, qint64>) {
    if (decoded.isInt()) return decoded.toInt();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, double>) {
    if (decoded.isNumber()) return decoded.toDouble();
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (decoded.isBool()) return decoded.toBool();
    return std::nullopt;
  } else {
    static_assert(std::is_same_v<T, Value>, "HttpService reads Value, QString, ValueMap, ValueList, qint64, double or bool");
  }
}

template <class T>
HttpServiceResponse<T> HttpService::castResponse(HttpServiceResponse<Value> raw) {
  HttpServiceResponse<T> out;
  out.statusCode = raw.statusCode;
  out.headers = std::move(raw.headers);
  out.setCookies = std::move(raw.setCookies);
  out.body = std::move(raw.body);
  out.rawBody = std::move(raw.rawBody);
  if (raw.statusCode != 0) out.data = castData<T>(raw.data.value_or(Value()), out.body);
  return out;
}

template <class T>
QCoro::Task<HttpServiceResponse<T>> HttpService::get(QString url, Value headers, Value queryParameters,
                                                     CallContext context) {
  auto requestTask = request(QStringLiteral("GET"), std::move(url), std::move(headers), std::move(queryParameters),
                             Value(), std::move(context));
  auto raw = co_await std::move(requestTask);
  co_return castResponse<T>(std::move(raw));
}

template <class T>
QCoro::Task<HttpServiceResponse<T>> HttpService::post(QString url, Value data, Value headers, Value queryParameters,
                                                      CallContext context) {
  auto requestTask = request(QStringLiteral("POST"), std::move(url), std::move(headers), std::move(queryParameters),
                             std::move(data), std::move(context));
  auto raw = co_await std::move(requestTask);
  co_return castResponse<T>(std::move(raw));
}

template <class T>
QCoro::Task<HttpServiceResponse<T>> HttpService::put(QString url, Value headers, Value queryParameters,
                                                     CallContext context) {
  auto requestTask = request(QStringLiteral("PUT"), std::move(url), std::move(headers), std::move(queryParameters),
                             Value(), std::move(context));
  auto raw = co_await std::move(requestTask);
  co_return castResponse<T>(std::move(raw));
}

template <class T>
QCoro::Task<HttpServiceResponse<T>> HttpService::deleteRequest(QString url, Value headers, CallContext context) {
  auto requestTask =
      request(QStringLiteral("DELETE"), std::move(url), std::move(headers), Value(), Value(), std::move(context));
  auto raw = co_await std::move(requestTask);
  co_return castResponse<T>(std::move(raw));
}

template <class Action, class Result>
QCoro::Task<Result> HttpService::runWithHttpStatusErrorProbe(Action action,
                                                             std::function<void(const QList<int>&)> onStatusCodes,
                                                             CallContext context) {
  auto collected = std::make_shared<QList<int>>();
  const CallContext inner = context.withHttpStatusProbe([collected](int status) { collected->append(status); });
  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    try {
      co_await action(inner);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!collected->isEmpty() && onStatusCodes) onStatusCodes(QList<int>(*collected));
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    try {
      result.emplace(co_await action(inner));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!collected->isEmpty() && onStatusCodes) onStatusCodes(QList<int>(*collected));
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
  }
}

}  // namespace kw
