#pragma once

#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QByteArray>

#include <optional>
#include <variant>

// Decoding shared by the Binance market-data, order and user-stream code.
// Free functions: they hold no service state, and the row mappers and
// their tests call them without a service.
namespace kw::binance {

// A number as it is; text read as a decimal number; none for null, other
// kinds and text that does not parse. One reader with toDouble.
std::optional<double> parseDouble(const Value& value);

// A socket message's JSON value, or the message itself when it is none:
// text that does not parse stays a text value, bytes that are no strict
// UTF-8 JSON stay the bytes.
using WsPayload = exchange_shared::WsPayload;
WsPayload decodeWsPayload(const WebSocketFrame& raw);

// The event object of a user-stream message: the inner object where the
// WebSocket API wraps it under "event", else the message's object; none
// when the message is no JSON object.
std::optional<Value> binanceUserEventPayload(const WebSocketFrame& raw);

}  // namespace kw::binance
