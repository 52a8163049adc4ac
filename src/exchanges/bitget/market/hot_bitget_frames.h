#pragma once

#include "exchanges/bitget/market/bitget_market_frames.h"
#include "services/transport/web_socket_frame.h"

#include <optional>

namespace kw::market_frames {

// Bitget's "trade" pushes ({"action", "arg", "data": [trade, ...], "ts"},
// the last trade the one the rule reads) read straight from the frame's
// text with no decoded tree: exactly the trade the trade rule gives for
// that frame. None for every other frame and for anything unusual in one
// (escapes, non-ASCII text, numbers in other forms, a repeated key, a
// missing "side", a key another rule reads, a value that is no plain scalar
// where the rules read none...), which then goes to decodeFrame and the
// rules. Never throws.
std::optional<AggTradePayload> readHotBitgetTradeFrame(const WebSocketFrame& frame);

// Bitget's "ticker" pushes ({"action", "arg": {"channel": "ticker",
// "instId", ...}, "data": [ticker], "ts"}, one ticker) in the same way:
// exactly the ticker the ticker rule gives for that frame, its texts and
// numbers read once. None for every other frame and anything unusual in
// one, which then goes the long way. Never throws.
std::optional<SymbolTickerPayload> readHotBitgetTickerFrame(const WebSocketFrame& frame);

}  // namespace kw::market_frames
