#pragma once

#include "services/market_data/market_frame_rules.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// How Bybit's market-socket frames become the hub's records: its rules, its
// fast paths (hot_bybit_frames.h) and the reader its registration installs.
namespace kw::market_frames {

// Bybit's interval names in the vocabulary ("1" .. "720", "D", "W", "M");
// "" for a name Bybit does not document (the frame then gives no candle).
QString normalizeBybitWsInterval(const QString& interval);

// Bybit's rules and fast paths, as its reader uses them.
const ExchangeFrameRules& bybitFrameRules();
// What Bybit's registration installs for the hub.
std::unique_ptr<MarketFrameReader> makeBybitMarketFrameReader();

}  // namespace kw::market_frames
