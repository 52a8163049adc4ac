#include "services/platform/order_ws_session.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"

#include <QCoreApplication>
#include <QCryptographicHash>

namespace kw {

namespace {

// What one exchange heard on the stream.
struct ReplyWait {
  Completion done;
  std::optional<Value> reply;
  std::optional<Value> push;
  bool ended = false;
};

// Resumed from the event loop, not from inside the stream's own delivery.
void completeLater(const std::shared_ptr<ReplyWait>& wait) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [wait] { wait->done.complete(); }, Qt::QueuedConnection);
}

}  // namespace

QString OrderWsSession::accountPart(const OrderAccount& account) {
  const QString accountKey = account.accountKey.trimmed();
  if (!accountKey.isEmpty()) return accountKey;
  const QByteArray digest = QCryptographicHash::hash(account.apiKey.reveal().toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("key-") + QString::fromLatin1(digest.toHex().left(16));
}

struct OrderWsSession::Flight {
  Completion done;
  bool loggedIn = false;
};

OrderWsSession::OrderWsSession(WebSocketService& ws, OrderWsSessionFormat format)
    : ws_(ws), format_(std::move(format)) {}

OrderWsSession::~OrderWsSession() = default;

QCoro::Task<bool> OrderWsSession::open(QString key, QString url, WebSocketConnectOptions options, Login login) {
  const LifetimeGuard guard = lifetime_.guard();
  keys_[key].login = std::move(login);
  options.onConnected = [this, key, guard]() -> QCoro::Task<void> {
    if (!guard) return []() -> QCoro::Task<void> { co_return; }();
    return connected(key, guard);
  };
  co_await ws_.connect(key, std::move(url), std::move(options));
  if (!guard) co_return false;
  co_return isReady(key);
}

QCoro::Task<void> OrderWsSession::connected(QString key, LifetimeGuard guard) {
  Key& state = keys_[key];
  // A new connection: the former login, and a login still under way on the
  // former connection, count for nothing here.
  ++state.connection;
  state.authed = false;
  state.flight.reset();
  const bool loggedIn = co_await ensureLoggedIn(key);
  if (!guard) co_return;
  const auto found = keys_.find(key);
  if (found == keys_.end() || !found->second.login.afterLogin) co_return;
  const auto afterLogin = found->second.login.afterLogin;
  co_await afterLogin(loggedIn);
}

bool OrderWsSession::isReady(const QString& key) const {
  const auto found = keys_.find(key);
  return found != keys_.end() && found->second.authed && ws_.isConnected(key);
}

QCoro::Task<bool> OrderWsSession::ensureLoggedIn(QString key) {
  const auto found = keys_.find(key);
  if (found == keys_.end() || !found->second.login.login) co_return false;
  Key& state = found->second;
  if (!ws_.isConnected(key)) state.authed = false;
  if (state.authed) co_return true;
  if (!ws_.isConnected(key)) co_return false;
  std::shared_ptr<Flight> flight = state.flight;
  if (!flight || flight->done.isDone()) {
    flight = std::make_shared<Flight>();
    state.flight = flight;
    spawn(fly(this, lifetime_.guard(), key, state.connection, flight));
  }
  const Completion done = flight->done;
  co_await done.wait();
  const bool loggedIn = flight->loggedIn;
  co_return loggedIn;
}

QCoro::Task<void> OrderWsSession::fly(OrderWsSession* self, LifetimeGuard guard, QString key, quint64 connection,
                                      std::shared_ptr<Flight> flight) {
  CompletionSettler settler(flight->done, {});
  bool loggedIn = false;
  try {
    const auto login = self->keys_[key].login.login;
    loggedIn = co_await login();
  } catch (...) {
    loggedIn = false;
  }
  flight->loggedIn = loggedIn;
  if (guard) {
    const auto found = self->keys_.find(key);
    // Only the connection it logged in on counts the login.
    if (found != self->keys_.end() && found->second.connection == connection) {
      found->second.authed = loggedIn && self->ws_.isConnected(key);
      if (found->second.flight == flight) found->second.flight.reset();
    }
  }
  settler.complete();
}

QCoro::Task<bool> OrderWsSession::sendUnanswered(QString key, Value frame) {
  if (!ws_.isConnected(key)) co_return false;
  try {
    co_return co_await ws_.send(std::move(key), std::move(frame));
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<OrderWsSessionExchange> OrderWsSession::exchange(QString key, Value frame, QString requestId,
                                                             QString clientId, qint64 timeoutMs,
                                                             std::function<bool(const Value&)> settles) {
  OrderWsSessionExchange out;
  const std::shared_ptr<WebSocketFrameStream> stream = ws_.stream(key);
  if (!isReady(key) || !stream) {
    out.failure = tr(QStringLiteral("order_ws_stream_not_established"));
    co_return out;
  }
  auto wait = std::make_shared<ReplyWait>();
  // Listening before the frame leaves, so no reply can slip past.
  Lifetime listening;
  stream->listen(WebSocketFrameStream::Listener{
                     [this, wait, requestId, clientId, settles](const WebSocketFrame& incoming) {
                       if (wait->reply || wait->push || wait->done.isDone()) return;
                       const Value decoded = format_.decode ? format_.decode(incoming) : decode(incoming);
                       const std::optional<QString> id = format_.replyId(decoded);
                       if ((id && *id == requestId) || (!id && settles && settles(decoded))) {
                         wait->reply = decoded;
                         completeLater(wait);
                         return;
                       }
                       if (!clientId.isEmpty() && format_.pushedClientIds &&
                           format_.pushedClientIds(decoded).contains(clientId)) {
                         wait->push = decoded;
                         completeLater(wait);
                       }
                     },
                     [](std::exception_ptr) {},
                     [wait] {
                       wait->ended = true;
                       completeLater(wait);
                     }},
                 listening);

  bool sent = false;
  try {
    sent = co_await ws_.send(key, std::move(frame));
  } catch (...) {
    out.failure = describeException(std::current_exception());
    co_return out;
  }
  if (!sent) {
    out.failure = tr(QStringLiteral("order_ws_frame_not_sent"));
    co_return out;
  }
  out.delivery = OrderWsDelivery::sentUnanswered;

  TimerHandle timeout = scheduler().singleShot(timeoutMs, [wait] { wait->done.complete(); });
  co_await wait->done.wait();
  timeout.cancel();
  listening.release();

  if (wait->reply) {
    out.delivery = OrderWsDelivery::answered;
    out.reply = std::move(wait->reply);
  } else if (wait->push) {
    out.pushSeen = true;
    out.pushFrame = std::move(wait->push);
  } else if (wait->ended) {
    out.failure = tr(QStringLiteral("order_ws_stream_closed_before_reply"));
  } else {
    out.failure = tr(QStringLiteral("order_response_timeout_seconds"),
                     {{QStringLiteral("seconds"), QString::number(timeoutMs / 1000)}});
  }
  co_return out;
}

}  // namespace kw
