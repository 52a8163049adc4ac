#pragma once

#include "services/market_data/market_frame_rules.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// How HTX's market-socket frames become the hub's records: its rules, its
// fast paths (hot_htx_frames.h) and the reader its registration installs.
namespace kw::market_frames {

// HTX's interval names in the vocabulary ("1min" .. "1mon", any case); ""
// for a name HTX does not document (the frame then gives no candle).
QString normalizeHtxWsInterval(const QString& period);
// The symbol between "market." and ".trade.detail", ".kline." or ".detail";
// "" when the channel has none of them after the symbol.
QString extractHtxChannelSymbol(const QString& channel);
// The symbol between "market." and the first ".depth."; "" when empty.
QString extractHtxDepthChannelSymbol(const QString& channel);
// HTX's margin tag: "" for a spot symbol (no "-"), else "USDT", "USDC" or
// "COIN" by the quote in the channel's symbol.
QString resolveHtxWsMode(const QString& channelSymbol);
// An HTX trade of the (trimmed) channel as the trade rule gives it, symbol
// and margin tag read from the channel; none when it names no symbol.
std::optional<AggTradePayload> htxTradeUpdate(const QString& ch, double price, double qty, qint64 time, bool sold);
// The numbers of an HTX "detail" tick as the number rule reads them;
// "amount" is the first present of "amount" and "vol".
struct HtxTickerNumbers {
  std::optional<double> close, high, low, amount, vol, open;
};
// An HTX ticker of the (trimmed) channel as the ticker rule gives it; none
// when the channel names no symbol.
std::optional<SymbolTickerPayload> htxTickerOf(const QString& ch, const HtxTickerNumbers& numbers);

// HTX's rules and fast paths, as its reader uses them.
const ExchangeFrameRules& htxFrameRules();
// What HTX's registration installs for the hub.
std::unique_ptr<MarketFrameReader> makeHtxMarketFrameReader();

}  // namespace kw::market_frames
