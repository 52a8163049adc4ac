#pragma once

#include "exchanges/bybit/market/bybit_market_frames.h"
#include "services/transport/web_socket_frame.h"

#include <QString>

#include <optional>

namespace kw::market_frames {

// Bybit's "publicTrade" pushes ({"topic", "type", "ts", "data": [trade,
// ...]}, the last trade the one the rule reads) read straight from the
// frame's text with no decoded tree: exactly the trade the trade rule gives
// for that frame in that market mode. None for every other frame and for
// anything unusual in one (escapes, non-ASCII text, numbers in other forms,
// a repeated key, a missing symbol, a trade key the rule reads in another
// spelling, a value that is no plain scalar where the rules read none...),
// which then goes to decodeFrame and the rules. Never throws.
std::optional<AggTradePayload> readHotBybitTradeFrame(const WebSocketFrame& frame, const QString& marketMode);

}  // namespace kw::market_frames
