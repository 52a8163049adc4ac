#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {
class WebSocketService;
}

// The login of Bitget's private socket: the frame, the tests of its reply
// and the awaited login itself.
namespace kw::bitget {

// Base64 HMAC-SHA256 of timestamp + "GET" + "/user/verify".
QString wsLoginSign(const SecretText& secret, const QString& timestamp);
// {"op": "login", "args": [{"apiKey", "passphrase", "timestamp", "sign"}]}
// as the JSON text sent. It carries the credentials in clear: it goes to
// the socket and nowhere else.
QString buildWsLoginFrame(const SecretText& apiKey, const SecretText& passphrase, const SecretText& secret,
                          const QString& timestamp);

// A reply the login waits for: a map whose "event" is "login" or "error".
bool isWsLoginReply(const Value& message);
// A "login" event whose "code" is missing, 0 or "0"; every "error" event
// is a refusal.
bool isWsLoginSuccess(const Value& message);

inline constexpr qint64 kWsLoginReplyWaitMs = 8000;

// Sends the login on the connected socket wsKey, signed on the server
// clock of the REST base, and awaits its answer. Throws kw::Error: with
// Bitget's error text for a refusal, when the key has no socket, when the
// socket closes first and when no answer came in time.
QCoro::Task<void> loginPrivateSocket(WebSocketService& sockets, QString wsKey, SecretText apiKey,
                                     SecretText passphrase, SecretText secret, QString restBase,
                                     qint64 replyWaitMs = kWsLoginReplyWaitMs);

}  // namespace kw::bitget
