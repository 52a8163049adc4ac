#pragma once

#include "services/market_data/market_frame_rules.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// How OKX's market-socket frames become the hub's records: its rules, its
// fast paths (hot_okx_frames.h) and the reader its registration installs.
namespace kw::market_frames {

// OKX's margin tag: "" for instType "SPOT", else by "-USDT-", "-USDC-" or
// "-USD-" in the instrument, "" for none of them.
QString resolveOkxTickerMode(const QString& instId, const QString& instType);
// An OKX trade of the (upper-cased) instrument as the trade rule gives it,
// symbol and margin tag read from the id; none when the id names no symbol.
std::optional<AggTradePayload> okxTradeUpdate(const QString& instId, double price, double qty, qint64 time, bool sold);
// The numbers of an OKX ticker row ("last", "high24h", "low24h", "vol24h",
// "volCcy24h", "open24h") as the number rule reads them.
struct OkxTickerNumbers {
  std::optional<double> last, high24h, low24h, vol24h, volCcy24h, open24h;
};
// An OKX ticker of the (trimmed, upper-cased) instrument and its (trimmed)
// instType as the ticker rule gives it; none when the id names no symbol.
std::optional<SymbolTickerPayload> okxTickerOf(const QString& instId, const QString& instType,
                                               const OkxTickerNumbers& numbers);
// An OKX book update of the (upper-cased) instrument as the book rule
// gives it (its seqId, and the prevSeqId it follows on from where given),
// symbol, margin tag and sequence read from the id; none when the id names
// no symbol.
std::optional<DepthPayload> okxBookUpdate(const QString& instId, qint64 updateId,
                                          std::optional<qint64> previousUpdateId, std::vector<DepthLevel> bids,
                                          std::vector<DepthLevel> asks, bool snapshot);

// OKX's rules and fast paths, as its reader uses them.
const ExchangeFrameRules& okxFrameRules();
// What OKX's registration installs for the hub.
std::unique_ptr<MarketFrameReader> makeOkxMarketFrameReader();

}  // namespace kw::market_frames
