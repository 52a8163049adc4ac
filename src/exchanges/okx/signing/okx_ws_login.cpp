#include "exchanges/okx/signing/okx_ws_login.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/signing/okx_signing.h"
#include "exchanges/shared/private_socket_login.h"
#include "foundation/async.h"
#include "foundation/completion.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/transport/web_socket_service.h"

#include <optional>

namespace kw::okx {

namespace {

using value_readers::valueText;

// A reply wait that ran out: the one failure a later attempt may mend.
class WsLoginTimeout : public Error {
 public:
  using Error::Error;
};

QString lowerText(const Value& message, const char* key) {
  return valueText(message.value(QLatin1String(key))).trimmed().toLower();
}

}  // namespace

QString wsLoginTimestamp() { return QString::number(kw::clock().nowMs() / 1000); }

QString wsLoginSign(const SecretText& secret, const QString& timestamp) {
  return signRequest(QString(), QStringLiteral("GET"), QStringLiteral("/users/self/verify"), secret, timestamp);
}

QString buildWsLoginFrame(const SecretText& apiKey, const SecretText& passphrase, const SecretText& secret,
                          const QString& timestamp) {
  return exchange_shared::passphraseLoginFrame(apiKey, passphrase, timestamp, wsLoginSign(secret, timestamp));
}

bool isWsLoginEvent(const Value& message) {
  if (!message.isMap()) return false;
  const QString event = lowerText(message, "event");
  if (event == QLatin1String("login") || event == QLatin1String("error")) return true;
  return lowerText(message, "op") == QLatin1String("login");
}

bool isWsLoginSuccess(const Value& message) {
  if (!message.isMap() || lowerText(message, "event") != QLatin1String("login")) return false;
  const QString code = valueText(message.value(QStringLiteral("code"))).trimmed();
  return code.isEmpty() || code == QLatin1String("0");
}

QString resolveWsEventMessage(const Value& message) {
  if (!message.isMap()) return tr(QStringLiteral("okx_ws_login_failed"));
  Value text = message.value(QStringLiteral("msg"));
  if (text.isNull()) text = message.value(QStringLiteral("message"));
  const QString msg = valueText(text).trimmed();
  if (!msg.isEmpty()) return msg;
  const QString code = valueText(message.value(QStringLiteral("code"))).trimmed();
  if (!code.isEmpty()) return tr(QStringLiteral("okx_ws_login_failed_with_code"), {{QStringLiteral("code"), code}});
  return tr(QStringLiteral("okx_ws_login_failed"));
}

struct OkxWsLogin::Flight {
  Completion done;
  Value reply;
};

OkxWsLogin::OkxWsLogin(WebSocketService& sockets) : sockets_(sockets) {}

OkxWsLogin::~OkxWsLogin() = default;

bool OkxWsLogin::isLoggingIn(const QString& wsKey) const {
  const auto found = flights_.find(wsKey);
  return found != flights_.end() && !found->second->done.isDone();
}

QCoro::Task<Value> OkxWsLogin::login(QString wsKey, SecretText apiKey, SecretText passphrase, SecretText secret,
                                     QString label, WsLoginLimits limits) {
  std::shared_ptr<Flight> flight;
  if (const auto found = flights_.find(wsKey); found != flights_.end() && !found->second->done.isDone()) {
    flight = found->second;
  } else {
    flight = std::make_shared<Flight>();
    flights_[wsKey] = flight;
    spawn(fly(this, lifetime_.guard(), wsKey, std::move(apiKey), std::move(passphrase), std::move(secret),
              std::move(label), limits, flight));
  }
  // The flight's own signal: a caller that goes away takes nothing with it.
  const Completion done = flight->done;
  co_await done.wait();
  const Value reply = flight->reply;
  co_return reply;
}

QCoro::Task<void> OkxWsLogin::fly(OkxWsLogin* self, LifetimeGuard guard, QString wsKey, SecretText apiKey,
                                  SecretText passphrase, SecretText secret, QString label, WsLoginLimits limits,
                                  std::shared_ptr<Flight> flight) {
  // Every way out settles the flight, so no joined caller waits for ever.
  CompletionSettler settler(flight->done, std::make_exception_ptr(Error(QStringLiteral("OKX WS login abandoned"))));
  std::exception_ptr error;
  for (int n = 1;; ++n) {
    if (!guard) {
      error = std::make_exception_ptr(Error(QStringLiteral("OKX WS login abandoned")));
      break;
    }
    try {
      auto trying = attempt(self->sockets_, wsKey, apiKey, passphrase, secret, label, limits.replyWaitMs);
      flight->reply = co_await std::move(trying);
      break;
    } catch (const WsLoginTimeout&) {
      if (n >= limits.attempts) {
        error = std::current_exception();
        break;
      }
    } catch (...) {
      error = std::current_exception();
      break;
    }
  }
  if (guard) {
    if (const auto found = self->flights_.find(wsKey); found != self->flights_.end() && found->second == flight)
      self->flights_.erase(found);
  }
  settler.complete(error);
}

QCoro::Task<Value> OkxWsLogin::attempt(WebSocketService& sockets, QString wsKey, const SecretText& apiKey,
                                       const SecretText& passphrase, const SecretText& secret, QString label,
                                       qint64 replyWaitMs) {
  const Value frame(buildWsLoginFrame(apiKey, passphrase, secret, wsLoginTimestamp()));
  auto waiting = exchange_shared::sendAndAwaitReply(sockets, wsKey, frame, isWsLoginEvent, replyWaitMs);
  const exchange_shared::WsReplyOutcome heard = co_await std::move(waiting);
  if (heard.noStream) throw Error(QStringLiteral("OKX ") + label + QStringLiteral(" WS has no message stream"));
  if (heard.reply) {
    if (!isWsLoginSuccess(*heard.reply)) throw Error(resolveWsEventMessage(*heard.reply));
    const Value reply = *heard.reply;
    co_return reply;
  }
  if (heard.closed) throw Error(QStringLiteral("OKX ") + label + QStringLiteral(" WS closed before the login answer"));
  throw WsLoginTimeout(QStringLiteral("OKX ") + label + QStringLiteral(" WS login timed out"));
}

}  // namespace kw::okx
