#pragma once

#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QByteArray>

#include <variant>

namespace kw::exchange_shared {

// A socket message's JSON value, or the message itself when it is none:
// text that does not parse stays a text value, bytes that are no strict
// UTF-8 JSON stay the bytes.
using WsPayload = std::variant<Value, QByteArray>;
WsPayload decodeWsPayload(const WebSocketFrame& raw);

}  // namespace kw::exchange_shared
