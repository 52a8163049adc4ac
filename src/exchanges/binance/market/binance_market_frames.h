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
// What Binance's registration installs for the hub.
std::unique_ptr<MarketFrameReader> makeBinanceMarketFrameReader();

}  // namespace kw::market_frames
