#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>

namespace kw {
class WebSocketService;
}

// The socket login of OKX v5, one rule for every private socket of the
// terminal (the account's user and business sockets, the trade sockets):
// the frame, the tests of its reply and the login itself.
namespace kw::okx {

// The login frame's time: whole seconds since the epoch, as decimal text.
QString wsLoginTimestamp();
// Base64 HMAC-SHA256 of timestamp + "GET" + "/users/self/verify".
QString wsLoginSign(const SecretText& secret, const QString& timestamp);
// {"op": "login", "args": [{"apiKey", "passphrase", "timestamp", "sign"}]}
// as the JSON text sent. It carries the credentials in clear: it goes to
// the socket and nowhere else.
QString buildWsLoginFrame(const SecretText& apiKey, const SecretText& passphrase, const SecretText& secret,
                          const QString& timestamp);

// A reply the login waits for: a map whose "event" is "login" or "error"
// (any case), or whose "op" is "login".
bool isWsLoginEvent(const Value& message);
// A "login" event whose trimmed "code" is empty or "0". Any "error" event
// is a refusal.
bool isWsLoginSuccess(const Value& message);
// Why a login failed: the reply's "msg" (else "message") when not blank,
// else the translated "okx_ws_login_failed_with_code" with its code, else
// the translated "okx_ws_login_failed".
QString resolveWsEventMessage(const Value& message);

// How long one login frame waits for its reply, and how many frames a
// login sends before its time-out is final.
struct WsLoginLimits {
  qint64 replyWaitMs = 8000;
  int attempts = 2;
};

// Logs in on the connected sockets of a WebSocketService, one login at a
// time per socket key: a caller that comes while a login of the key is
// under way sends nothing and gets that login's outcome.
class OkxWsLogin {
 public:
  explicit OkxWsLogin(WebSocketService& sockets);
  ~OkxWsLogin();
  OkxWsLogin(const OkxWsLogin&) = delete;
  OkxWsLogin& operator=(const OkxWsLogin&) = delete;

  // The successful login reply. Throws kw::Error: at once, "OKX " + label
  // + " WS 未建立消息流", when the key has no socket; with
  // resolveWsEventMessage of a refusal, never repeated; after a reply wait
  // ran out on the last attempt, a time-out naming the label. Each attempt
  // signs afresh and listens before it sends.
  QCoro::Task<Value> login(QString wsKey, SecretText apiKey, SecretText passphrase, SecretText secret, QString label,
                           WsLoginLimits limits = {});

  bool isLoggingIn(const QString& wsKey) const;

 private:
  struct Flight;
  static QCoro::Task<void> fly(OkxWsLogin* self, LifetimeGuard guard, QString wsKey, SecretText apiKey,
                               SecretText passphrase, SecretText secret, QString label, WsLoginLimits limits,
                               std::shared_ptr<Flight> flight);
  static QCoro::Task<Value> attempt(WebSocketService& sockets, QString wsKey, const SecretText& apiKey,
                                    const SecretText& passphrase, const SecretText& secret, QString label,
                                    qint64 replyWaitMs);

  WebSocketService& sockets_;
  std::map<QString, std::shared_ptr<Flight>> flights_;
  Lifetime lifetime_;
};

}  // namespace kw::okx
