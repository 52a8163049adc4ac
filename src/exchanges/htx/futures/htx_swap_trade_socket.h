#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QString>

#include <optional>

// The protocol of HTX's swap trade socket ("/linear-swap-trade"): its key
// and address, the signed "auth" request, request ids, which answer
// belongs to which request, and how an answer reads.
namespace kw::htx {

inline constexpr qint64 kTradeAuthTimeoutMs = 5000;
inline constexpr qint64 kTradeAckTimeoutMs = 8000;

// "order_ws_HTX_futures_" and the account's part of a socket key
// (OrderWsSession::accountPart): its trimmed account key, else a digest of
// the API key, so that key-less accounts never share one login.
QString buildOrderWsKey(const OrderAccount& account);
// The exchange table's "futures_order_ws" of HTX, else HTX's documented
// USDT-margined swap trade address.
QString resolveFuturesOrderWsUrl();
// The path an address is signed with: its own, "/linear-swap-trade" when
// it has none, one trailing "/" dropped.
QString signedTradePath(const QString& url);
// {"op": "auth", "type": "api", "AccessKeyId", "SignatureMethod",
// "SignatureVersion", "Timestamp", "Signature"}, signed with GET over the
// address's own host and path. Never printed: it carries the key.
Value buildOrderWsAuthPayload(const SecretText& apiKey, const SecretText& apiSecret, const QString& url);
// "htx-<ms>-<µs mod 1e6>" from one reading of the clock.
QString buildRequestId();

// The "cid" of an answer, else of its "data"; none when blank.
std::optional<QString> extractOrderWsCid(const Value& answer);
// An answer belongs to a request only when it names the request's cid: a
// frame without one answers no request.
bool isOrderWsAckForRequest(const Value& answer, const QString& requestId);
// {"pong": n} for {"ping": n}; {"op": "pong", "ts"} for {"op": "ping"};
// none for anything else.
std::optional<Value> pingAnswer(const Value& message, qint64 nowMs);
// The answer to "auth" (its "op"), and whether it let the socket in: code
// 0, 200 or 2005, status "ok", or a message saying it already is.
bool isAuthAnswer(const Value& message);
bool isAuthAccepted(const Value& answer);

// A frame of the socket: JSON text, or gzip-compressed JSON; null for
// anything else.
Value decodeTradeFrame(const WebSocketFrame& frame);

// None stays none, a number's integer part (none beyond an integer's range),
// text read as an integer.
std::optional<qint64> parseIntOrNull(const Value& value);
// With a code (answer, then "data"): 0 or 200; without: status "ok".
bool isOrderWsSuccess(const Value& answer);
// Code 2001 with "invalid.op/ch": the socket does not know the op.
bool isInvalidWsOpError(const Value& answer);
// "message (code=n)", the message, or the translated failure texts.
QString extractOrderWsMessage(const Value& answer);

}  // namespace kw::htx
