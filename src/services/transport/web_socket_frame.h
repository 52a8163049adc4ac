#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QString>

#include "foundation/gzip.h"

#include <optional>
#include <variant>

namespace kw {

// One received WebSocket message, exactly as it arrived: text for a text
// frame, bytes for a binary frame.
using WebSocketFrame = std::variant<QString, QByteArray>;


// The JSON value a frame carries: a text frame parsed as JSON; a binary frame
// inflated as gzip and parsed, else parsed as it is. None when neither holds.
// Every listener of a socket reads the frame it was handed: the last frame
// read on this thread is kept with its value and not read again.
std::optional<Value> decodeFrameJson(const WebSocketFrame& frame);

}  // namespace kw
