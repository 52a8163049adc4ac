#pragma once

#include "exchanges/binance/market/binance_market_frames.h"
#include "services/market_data/hot_frame_scanner.h"
#include "services/transport/web_socket_frame.h"

#include <QString>

#include <optional>

namespace kw::market_frames {

// Binance's hot candle-socket frames (kline, aggTrade and depthUpdate, raw
// or in the {"stream", "data"} wrapper) read straight from the frame's text
// with no decoded tree: exactly the record the rules give for that frame.
// None for every other frame and for anything unusual in one (escapes,
// non-ASCII text, null, numbers in other forms, a repeated key, a key
// another exchange's rules read...), which then goes to decodeFrame and the
// rules. Never throws.
std::optional<CandleSocketRecord> readHotBinanceFrame(const WebSocketFrame& frame, const QString& marketMode);
// The same, its symbols shared with the earlier frames' through `symbols`.
std::optional<CandleSocketRecord> readHotBinanceFrameSharing(const WebSocketFrame& frame, const QString& marketMode,
                                                             hot::RepeatedTexts& symbols);

}  // namespace kw::market_frames
