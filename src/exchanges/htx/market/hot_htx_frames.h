#pragma once

#include "exchanges/htx/market/htx_market_frames.h"

#include <QByteArray>

#include <optional>

namespace kw::market_frames {

// HTX's pushes, once inflated, read straight from their bytes with no
// decoded tree: a "market.<symbol>.trade.detail" push ({"ch", "ts", "tick":
// {"id", "ts", "data": [trade, ...]}}, the last trade the one the rule
// reads) as exactly the trade the trade rule gives, and a
// "market.<symbol>.detail" push ({"ch", "ts", "tick": {...}}) as exactly
// the ticker the ticker rule gives. None for every other frame and for
// anything unusual in one (escapes, non-ASCII text, numbers with a sign or
// an exponent, numbers in texts, a repeated key, a key another rule
// reads...), which then goes to the decoder and the rules. Never throws.
std::optional<AggTradePayload> readHotHtxTradeText(const QByteArray& inflated);
std::optional<SymbolTickerPayload> readHotHtxTickerText(const QByteArray& inflated);

}  // namespace kw::market_frames
