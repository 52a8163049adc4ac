#pragma once

#include "exchanges/okx/market/okx_market_frames.h"
#include "services/transport/web_socket_frame.h"

#include <optional>

namespace kw::market_frames {

// OKX's book pushes ("books" and "books5" of an OKX instrument, one book in
// "data") read straight from the frame's text with no decoded tree: exactly
// the update the book rule gives for that frame. None for every other frame
// and for anything unusual in one (escapes, non-ASCII text, numbers in
// other forms, a repeated key, a key another rule reads, a value that is no
// plain scalar where the rules read none...), which then goes to
// decodeFrame and the rules. Never throws.
std::optional<DepthPayload> readHotOkxBookFrame(const WebSocketFrame& frame);

// OKX's "trades" pushes ({"arg", "data": [trade, ...]}, the last trade the
// one the rule reads) in the same way: exactly the trade the trade rule
// gives for that frame, or none, on the same terms. Never throws.
std::optional<AggTradePayload> readHotOkxTradeFrame(const WebSocketFrame& frame);

// OKX's "tickers" pushes ({"arg", "data": [one ticker]}) in the same way:
// exactly the ticker the ticker rule gives for that frame, or none, on the
// same terms (and for a missing key or several tickers). Never throws.
std::optional<SymbolTickerPayload> readHotOkxTickerFrame(const WebSocketFrame& frame);

}  // namespace kw::market_frames
