#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {
class WebSocketService;
}

// The socket login of Bybit v5, one rule for the account's private socket
// and the trade sockets: the frames, the tests of their answers and one
// login exchange on a connected socket.
namespace kw::bybit {

// How long a login waits for its answer.
inline constexpr qint64 kWsAuthWaitMs = 3000;
// How far ahead of the local clock the login's "expires" lies.
inline constexpr qint64 kWsAuthExpiresAheadMs = 10000;

// 64 lower-case hex digits of HMAC-SHA256 under the secret of
// "GET/realtime" + expires.
QString wsAuthSignature(const QString& expires, const SecretText& apiSecret);
// {"op": "auth", "args": [apiKey, expires, signature]} as the text sent,
// expires = nowMs + kWsAuthExpiresAheadMs. It carries the key in clear: it
// goes to the socket and nowhere else.
QString buildWsAuthFrame(const SecretText& apiKey, const SecretText& apiSecret, qint64 nowMs);
// The REST-style form Bybit also takes: {"op": "auth", "args": [apiKey,
// timestamp, "5000", the REST signature over timestamp + key + "5000"]}.
QString buildWsAuthRetryFrame(const SecretText& apiKey, const SecretText& apiSecret, qint64 nowMs);

// A map whose trimmed "op" is "auth".
bool isWsAuthReply(const Value& message);
// "success" true; "retCode" (else "ret_code") the number 0 or the text "0";
// or "retMsg" (else "ret_msg", else "msg") naming "repeat auth" (the
// socket is logged in already).
bool isWsAuthSuccess(const Value& answer);
// A refusal of the arguments' form ("Params Error", any case): the
// REST-style form may pass.
bool isWsAuthParamsError(const Value& answer);

// Sends the frame on the key's socket, listening before it sends, and gives
// the first login answer; none when the key has no socket, the frame found
// no open socket, the socket closed or the wait ran out.
QCoro::Task<std::optional<Value>> exchangeWsAuth(WebSocketService& sockets, QString wsKey, QString frame,
                                                 qint64 waitMs = kWsAuthWaitMs);

}  // namespace kw::bybit
