#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace kw {

// One received WebSocket message, exactly as it arrived: text for a text
// frame, bytes for a binary frame.
using WebSocketFrame = std::variant<QString, QByteArray>;

// gzip (with its header and trailer) inflated; none when the bytes are not a
// complete gzip stream.
std::optional<QByteArray> gunzip(const QByteArray& compressed);

// The JSON value a frame carries: a text frame parsed as JSON; a binary frame
// inflated as gzip and parsed, else parsed as it is. None when neither holds.
std::optional<Value> decodeFrameJson(const WebSocketFrame& frame);

}  // namespace kw
