#pragma once

#include "exchanges/bitget/market/bitget_book_checksum.h"
#include "services/market_data/market_frame_rules.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// How Bitget's market-socket frames become the hub's records: its rules, its
// fast paths (hot_bitget_frames.h) and the reader its registration installs.
namespace kw::market_frames {

// A Bitget trade of the (upper-cased) instrument as the trade rule gives
// it, with no margin tag; none when the id names no symbol.
std::optional<AggTradePayload> bitgetTradeUpdate(const QString& instId, double price, double qty, qint64 time,
                                                 bool sold);
// The symbol of a Bitget push's "arg" from its (trimmed) "instId": the one
// a ticker row that names none stands for.
QString bitgetArgSymbol(const QString& instId);
// A Bitget ticker row (a map, or null) as the ticker rule gives it; none
// for a row that names no symbol and a push whose "arg" names none. Throws
// MarketFrameError as the number rule does.
std::optional<SymbolTickerPayload> bitgetTickerOf(const Value& element, const QString& argSymbol);
// Bitget's book rule for a decoded frame. Throws MarketFrameError.
std::optional<DepthPayload> parseBitgetDepth(const Value& decoded, const QString& marketMode);

// Bitget's rules and fast paths, as its reader uses them.
const ExchangeFrameRules& bitgetFrameRules();
// What Bitget's registration installs for the hub.
std::unique_ptr<MarketFrameReader> makeBitgetMarketFrameReader();
// Bitget's candle-socket frame, a book update held to its checksum by
// `books` (a mismatch reads as a gap); its texts are in the decoded frame,
// so books take no fast path. Throws MarketFrameError.
CandleSocketRecord readBitgetCandleSocketFrame(const WebSocketFrame& frame, const QString& marketMode,
                                               BitgetBookChecksum& books);

}  // namespace kw::market_frames
