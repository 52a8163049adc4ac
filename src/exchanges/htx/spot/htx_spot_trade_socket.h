#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// The protocol of HTX's spot trade socket ("/ws/trade"): its key and
// address, the signature 2.1 "auth" request, request ids, which answer
// belongs to which request, and how an answer reads. Frames are JSON text
// or gzip-compressed JSON (htx::decodeTradeFrame).
namespace kw::htx {

// "order_ws_HTX_spot_" and the account's part of a socket key
// (OrderWsSession::accountPart): never the API key itself.
QString buildSpotOrderWsKey(const OrderAccount& account);
// The exchange table's "spot_order_ws" of HTX, else HTX's "/ws/trade".
QString resolveSpotOrderWsUrl();
// {"action": "req", "ch": "auth", "params": {"authType": "api",
// "accessKey", "signatureMethod", "signatureVersion": "2.1", "timestamp",
// "signature"}}, signed with GET over the address's own host and path
// ("/ws/trade" when it has none). Never printed: it carries the key.
Value buildSpotOrderWsAuthPayload(const SecretText& apiKey, const SecretText& apiSecret, const QString& url);
// "htx-spot-<ms>-<µs mod 1e6>" from one reading of the clock, a
// microsecond later than the last id when the clock has not moved.
QString buildSpotRequestId();

// The "cid" of an answer; none when blank. Only an answer naming a
// request's cid answers it.
std::optional<QString> extractSpotOrderWsCid(const Value& answer);
// The answer to "auth" ("action" "req", "ch" "auth") and whether it let
// the socket in: code 200 or 0, status "ok", or a message saying it
// already is.
bool isSpotAuthAnswer(const Value& message);
bool isSpotAuthAccepted(const Value& answer);
// {"pong": n} for {"ping": n}; {"action": "pong", "data": {"ts"}} for
// {"action": "ping"}; none for anything else.
std::optional<Value> spotPingAnswer(const Value& message, qint64 nowMs);

// With a code ("code", "err-code", "err_code"): 0 or 200; without: status
// "ok".
bool isSpotOrderWsSuccess(const Value& answer);
// HTX does not offer the operation on the socket (invalid op or channel):
// nothing was placed.
bool isSpotOpNotOffered(const Value& answer);
// "message (code=c)", the message, or "htx_spot_trade_ws_request_failed".
QString extractSpotOrderWsMessage(const Value& answer);

}  // namespace kw::htx
