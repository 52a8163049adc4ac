#pragma once

#include "services/market_data/market_frame_rules.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// How Binance's market-socket frames become the hub's records: its rules, its
// fast paths (hot_binance_frames.h) and the reader its registration installs.
namespace kw::market_frames {

// Binance's rules and fast paths, as its reader uses them.
const ExchangeFrameRules& binanceFrameRules();
// One Binance ticker object (a socket element or a REST 24-hour row); none
// when it is no ticker. Throws MarketFrameError, also when the element is no
// map.
std::optional<SymbolTickerPayload> mapBinanceTicker(const Value& element);
// What Binance's registration installs for the hub: its rules' reader, which
// also reads the REST 24-hour rows the hub fetches where its sockets fall
// silent.
std::unique_ptr<MarketFrameReader> makeBinanceMarketFrameReader();

}  // namespace kw::market_frames
